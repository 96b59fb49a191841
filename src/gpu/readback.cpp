// Asynchronous readback: the back buffer is copied into host memory as part of a frame, and the
// copy is waited for only when its bytes are wanted, so several frames can be in flight.
#include "error.h"
#include "gpu/vulkan_device.h"

namespace vantorel::gpu {

// Host memory the CPU reads fast (cached where the device offers it).
Buffer* DeviceImpl::makeReadbackBuffer(std::uint32_t size) {
    auto buffer = std::make_unique<Buffer>();
    buffer->size = size;
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size == 0 ? 4 : size;
    info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(device, &info, nullptr, &buffer->buffer) != VK_SUCCESS) {
        return nullptr;
    }
    buffers.push_back(std::move(buffer));
    Buffer* result = buffers.back().get();
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(device, result->buffer, &requirements);
    const VkMemoryPropertyFlags visible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    std::uint32_t type = memoryType(requirements.memoryTypeBits, visible | VK_MEMORY_PROPERTY_HOST_CACHED_BIT);
    if (type == UINT32_MAX) {
        type = memoryType(requirements.memoryTypeBits, visible);
    }
    VkMemoryAllocateInfo allocation{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocation.allocationSize = requirements.size;
    allocation.memoryTypeIndex = type;
    if (type == UINT32_MAX ||
        vkAllocateMemory(device, &allocation, nullptr, &result->allocation.memory) != VK_SUCCESS ||
        vkMapMemory(device, result->allocation.memory, 0, VK_WHOLE_SIZE, 0, &result->allocation.mapped) != VK_SUCCESS ||
        vkBindBufferMemory(device, result->buffer, result->allocation.memory, 0) != VK_SUCCESS) {
        return nullptr;
    }
    return result;
}

// Waits for the submit numbered `submission` of frame slot `slot`, unless it is known to be done.
void DeviceImpl::waitForSubmission(std::size_t slotIndex, std::uint64_t submission) {
    if (recording && submission == submissions + 1 && slotIndex == static_cast<std::size_t>(frameIndex)) {
        submit(true); // the copy is in the frame being recorded
        return;
    }
    FrameSlot& slot = frames[slotIndex];
    if (!slot.submitted || slot.submission != submission) {
        return; // waited for already: a slot is waited for before it records again
    }
    check(vkWaitForFences(device, 1, &slot.fence, VK_TRUE, UINT64_MAX), "vkWaitForFences");
    check(vkResetFences(device, 1, &slot.fence), "vkResetFences");
    slot.submitted = false;
    slot.ringOffset = 0;
    submissionFinished(slot.submission);
}

Readback* Device::createReadback() {
    DeviceImpl& d = *impl_;
    Buffer* buffer = d.makeReadbackBuffer(d.config.width * d.config.height * bytesPerPixel(backBufferFormat()));
    if (!buffer) {
        return nullptr;
    }
    d.readbacks.push_back(std::make_unique<Readback>());
    d.readbacks.back()->buffer = buffer;
    return d.readbacks.back().get();
}

void Device::copyBackBuffer(Readback* readback) {
    DeviceImpl& d = *impl_;
    Texture& back = *d.backBuffer;
    VkCommandBuffer cmd = d.commands();
    d.endRendering();
    d.transition(back, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {back.desc.width, back.desc.height, 1};
    vkCmdCopyImageToBuffer(cmd, back.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback->buffer->buffer, 1, &region);
    // The host reads the bytes once the frame's fence has signalled.
    VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier, 0, nullptr,
                         0, nullptr);
    readback->slot = static_cast<std::size_t>(d.frameIndex);
    readback->submission = d.submissions + 1; // the submit that ends this recording
    readback->pending = true;
}

std::span<const std::uint8_t> Device::readbackPixels(Readback* readback) {
    DeviceImpl& d = *impl_;
    if (readback->pending) {
        d.waitForSubmission(readback->slot, readback->submission);
        readback->pending = false;
    }
    return {static_cast<const std::uint8_t*>(readback->buffer->allocation.mapped), readback->buffer->size};
}

} // namespace vantorel::gpu
