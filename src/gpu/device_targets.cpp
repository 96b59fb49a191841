// Copying between images and resizing the frame's targets.
#include "error.h"
#include "gpu/vulkan_device.h"

namespace vantorel::gpu {
namespace {

// The handles are cleared only after retire has captured copies of them, so createTextureObjects
// starts from nothing. The layout is set to undefined because the new image has no defined
// contents yet.
void forgetObjects(Texture& texture) {
    texture.image = VK_NULL_HANDLE;
    texture.view = VK_NULL_HANDLE;
    texture.allocation = {};
    texture.layout = VK_IMAGE_LAYOUT_UNDEFINED;
}

} // namespace

// The whole source, colour aspect, mip 0, layer 0, is copied with its top-left at (x, y) in the
// target. Rendering is ended first, since copies must be recorded outside a pass.
void Device::copyTexture(Texture* source, Texture* target, std::int32_t x, std::int32_t y) {
    DeviceImpl& d = *impl_;
    VkCommandBuffer cmd = d.commands();
    d.endRendering();
    d.transition(*source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    d.transition(*target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkImageCopy region{};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.dstOffset = {x, y, 0};
    region.extent = {source->desc.width, source->desc.height, 1};
    vkCmdCopyImage(cmd, source->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target->image,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
}

// Throws for anything but a render or depth target. The old objects are retired before the new
// ones are made. Returns false as soon as any creation fails, leaving later parts unresized.
bool Device::resizeTarget(Texture* target, std::uint32_t width, std::uint32_t height) {
    if (!target || !(target->desc.renderTarget || target->desc.depthTarget)) {
        throw Error("resizeTarget: only a render or depth target can be resized");
    }
    DeviceImpl& d = *impl_;
    // The pass is ended only if it draws into this target, whose image is about to be replaced.
    if (d.rendering && (d.renderingColor == target || d.renderingDepth == target)) {
        d.endRendering();
    }
    d.retire([old = *target](VkDevice device) { destroyTextureObjects(device, old); });
    forgetObjects(*target);
    target->desc.width = width;
    target->desc.height = height;
    if (!d.createTextureObjects(*target)) {
        return false;
    }
    // A depth target is sampled through a float copy of its size, filled through a buffer.
    if (Texture* copy = target->sampledCopy) {
        d.retire([old = *copy](VkDevice device) { destroyTextureObjects(device, old); });
        forgetObjects(*copy);
        copy->desc.width = width;
        copy->desc.height = height;
        if (!d.createTextureObjects(*copy)) {
            return false;
        }
    }
    if (Buffer* staging = target->copyStaging) {
        d.retire([old = *staging](VkDevice device) { destroyBufferObjects(device, old); });
        staging->buffer = VK_NULL_HANDLE;
        staging->allocation = {};
        // The staging size is 4 bytes per pixel in 32-bit arithmetic; for example, 1920 x 1080
        // gives 8294400 bytes.
        staging->size = width * height * 4;
        if (!d.createBufferObjects(*staging,
                                   VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT)) {
            return false;
        }
    }
    target->copyStale = true;
    return true;
}

} // namespace vantorel::gpu
