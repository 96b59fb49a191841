// Memory, buffers, textures, samplers and shader programs.
#include "error.h"
#include "gpu/vulkan_device.h"

#include <cstring>

namespace vantorel::gpu {

// Unlisted formats, Format::Undefined among them, map to VK_FORMAT_UNDEFINED. createTextureObjects
// rejects that value, and createPipeline reads it as "no attachment".
VkFormat toVkFormat(Format format) {
    switch (format) {
    case Format::R8Unorm: return VK_FORMAT_R8_UNORM;
    case Format::R16Unorm: return VK_FORMAT_R16_UNORM;
    case Format::R8G8B8A8Unorm: return VK_FORMAT_R8G8B8A8_UNORM;
    case Format::R16G16B16A16Unorm: return VK_FORMAT_R16G16B16A16_UNORM;
    case Format::B8G8R8A8Unorm: return VK_FORMAT_B8G8R8A8_UNORM;
    case Format::R32Float: return VK_FORMAT_R32_SFLOAT;
    case Format::D24UnormS8Uint: return VK_FORMAT_D32_SFLOAT;
    default: return VK_FORMAT_UNDEFINED;
    }
}

// Every format not listed counts as 4 bytes per pixel, including the 8-bit four-channel formats
// and R32Float.
std::uint32_t bytesPerPixel(Format format) {
    switch (format) {
    case Format::R8Unorm: return 1;
    case Format::R16Unorm: return 2;
    case Format::R16G16B16A16Unorm: return 8;
    default: return 4;
    }
}

// Returns the lowest memory type index that the resource allows (its bit is set in typeBits) and
// that has every wanted property flag. Returns UINT32_MAX when nothing matches. Example: with
// typeBits 0b0110 and types 1 and 2 both matching, the result is 1.
std::uint32_t DeviceImpl::memoryType(std::uint32_t typeBits, VkMemoryPropertyFlags wanted) const {
    for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        if ((typeBits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & wanted) == wanted) {
            return i;
        }
    }
    return UINT32_MAX;
}

bool DeviceImpl::allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags wanted, bool map,
                          Allocation& allocation) {
    // Device-local memory is tried first and dropped only if no allowed type also has the wanted
    // flags. Textures pass wanted 0, so they get device-local memory whenever an allowed type has
    // it, else any allowed type.
    std::uint32_t type = memoryType(requirements.memoryTypeBits, wanted | VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (type == UINT32_MAX) {
        type = memoryType(requirements.memoryTypeBits, wanted);
    }
    if (type == UINT32_MAX) {
        return false;
    }
    VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    // Each resource gets its own allocation, bound at offset 0. Nothing is sub-allocated.
    info.allocationSize = requirements.size;
    info.memoryTypeIndex = type;
    if (vkAllocateMemory(device, &info, nullptr, &allocation.memory) != VK_SUCCESS) {
        return false;
    }
    // Maps the whole allocation. createBuffer, createBufferObjects and uploadTexture then write
    // straight through allocation.mapped.
    if (map && vkMapMemory(device, allocation.memory, 0, VK_WHOLE_SIZE, 0, &allocation.mapped) != VK_SUCCESS) {
        return false;
    }
    return true;
}

bool DeviceImpl::createBufferObjects(Buffer& buffer, VkBufferUsageFlags usage) {
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    // A zero-sized buffer is created with 4 bytes, because Vulkan rejects size 0. buffer.size
    // still records 0.
    info.size = buffer.size == 0 ? 4 : buffer.size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(device, &info, nullptr, &buffer.buffer) != VK_SUCCESS) {
        return false;
    }
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(device, buffer.buffer, &requirements);
    const VkMemoryPropertyFlags hostVisible =
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // Buffers always live in host-visible, coherent memory, so CPU writes through the mapping need
    // no flush.
    if (!allocate(requirements, hostVisible, true, buffer.allocation) ||
        vkBindBufferMemory(device, buffer.buffer, buffer.allocation.memory, 0) != VK_SUCCESS) {
        return false;
    }
    // Clears the whole allocation, which can be larger than the requested size, so any bytes not
    // written later read as zero.
    std::memset(buffer.allocation.mapped, 0, requirements.size);
    buffer.boundBuffer = buffer.buffer;
    return true;
}

// The record joins buffers before its Vulkan objects exist. On failure it stays in the list, so
// destroy() still releases whatever handles were made, and the caller gets nullptr.
Buffer* DeviceImpl::makeBuffer(BufferKind kind, std::uint32_t size, VkBufferUsageFlags usage) {
    auto buffer = std::make_unique<Buffer>();
    buffer->kind = kind;
    buffer->size = size;
    buffers.push_back(std::move(buffer));
    Buffer* result = buffers.back().get();
    return createBufferObjects(*result, usage) ? result : nullptr;
}

bool DeviceImpl::createTextureObjects(Texture& texture) {
    const TextureDesc& desc = texture.desc;
    texture.vkFormat = toVkFormat(desc.format);
    // Depth targets use the depth aspect for their view and copies. All other textures use the
    // colour aspect.
    texture.aspect = desc.depthTarget ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = texture.vkFormat;
    info.extent = {desc.width, desc.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    // Every image can be a copy source and destination. Depth targets add depth attachment usage
    // but are never sampled directly. Colour images are always sampled and add colour attachment
    // usage only as render targets.
    info.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    if (desc.depthTarget) {
        info.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    } else {
        info.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
        if (desc.renderTarget) {
            info.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        }
    }
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // An undefined format or a zero width or height fails before vkCreateImage is reached, because
    // of short-circuit evaluation.
    if (texture.vkFormat == VK_FORMAT_UNDEFINED || desc.width == 0 || desc.height == 0 ||
        vkCreateImage(device, &info, nullptr, &texture.image) != VK_SUCCESS) {
        return false;
    }
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(device, texture.image, &requirements);
    // Images are not mapped, so they need no host flags and only the device-local preference
    // applies.
    if (!allocate(requirements, 0, false, texture.allocation) ||
        vkBindImageMemory(device, texture.image, texture.allocation.memory, 0) != VK_SUCCESS) {
        return false;
    }
    VkImageViewCreateInfo viewInfo{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    viewInfo.image = texture.image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = texture.vkFormat;
    // One mip level and one layer, matching the image created above.
    viewInfo.subresourceRange = {texture.aspect, 0, 1, 0, 1};
    return vkCreateImageView(device, &viewInfo, nullptr, &texture.view) == VK_SUCCESS;
}

// As with makeBuffer, the record joins textures before its objects exist, so destroy() still
// releases a texture that failed part way.
Texture* DeviceImpl::makeTexture(const TextureDesc& desc) {
    auto texture = std::make_unique<Texture>();
    texture->desc = desc;
    textures.push_back(std::move(texture));
    Texture* result = textures.back().get();
    if (!createTextureObjects(*result)) {
        return nullptr;
    }
    if (desc.depthTarget) {
        // Sampled through a float colour copy: depth formats cannot be filtered everywhere.
        TextureDesc copyDesc{desc.width, desc.height, Format::R32Float, false, false};
        // The copy is an R32Float colour texture, so this recursive call does not recurse again.
        // Example: a 640 by 480 depth target gets a 640 by 480 float copy and a 1,228,800-byte
        // staging buffer at 4 bytes per pixel.
        result->sampledCopy = makeTexture(copyDesc);
        result->copyStaging = makeBuffer(BufferKind::Vertex, desc.width * desc.height * 4,
                                         VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
        if (!result->sampledCopy || !result->copyStaging) {
            // A failed copy or staging buffer fails the whole depth texture. The records already
            // made stay in the device lists.
            return nullptr;
        }
    }
    return result;
}

// uploadTexture frees its staging buffer as soon as this returns. It therefore depends on the work
// recorded here being finished by the second submit(true) call.
void DeviceImpl::runOnce(const std::function<void(VkCommandBuffer)>& record) {
    submit(true);
    record(commands());
    submit(true);
}

bool DeviceImpl::uploadTexture(Texture& texture, const void* pixels, std::uint32_t rowPitch) {
    const std::uint32_t pixelBytes = bytesPerPixel(texture.desc.format);
    const std::uint64_t tightPitch = std::uint64_t{texture.desc.width} * pixelBytes;
    // A pitch shorter than one packed row would make source rows overlap, so it is refused.
    // Example: width 100 in R8G8B8A8Unorm needs at least 400 bytes per row.
    if (rowPitch < tightPitch) {
        return false;
    }
    // The staging buffer holds rows with no padding, so its size is the packed row size times the
    // height.
    const std::uint64_t size = tightPitch * texture.desc.height;
    Buffer* staging = makeBuffer(BufferKind::Vertex, static_cast<std::uint32_t>(size), VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    if (!staging) {
        return false;
    }
    auto* out = static_cast<std::uint8_t*>(staging->allocation.mapped);
    const auto* in = static_cast<const std::uint8_t*>(pixels);
    for (std::uint32_t y = 0; y < texture.desc.height; ++y) {
        // Reads each source row at the caller's pitch and writes it packed. With rowPitch 512 and
        // a packed pitch of 400, row 2 is read at byte 1024 and written at byte 800.
        std::memcpy(out + y * tightPitch, in + std::uint64_t{y} * rowPitch, tightPitch);
    }
    runOnce([&](VkCommandBuffer cmd) {
        transition(texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        VkBufferImageCopy region{};
        // Copies to the colour aspect, mip 0, layer 0. bufferRowLength and bufferImageHeight stay
        // 0, which tells Vulkan the staging rows are tightly packed.
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {texture.desc.width, texture.desc.height, 1};
        vkCmdCopyBufferToImage(cmd, staging->buffer, texture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        // Leaves the image in the layout used for sampling.
        transition(texture, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    });
    // The staging memory is no longer needed; its record stays with the device's list.
    vkDestroyBuffer(device, staging->buffer, nullptr);
    vkFreeMemory(device, staging->allocation.memory, nullptr);
    // The handles are reset so that destroy() later passes null handles for this record, which
    // Vulkan's destroy and free calls ignore.
    staging->buffer = VK_NULL_HANDLE;
    staging->allocation = {};
    return true;
}

// Uniform-buffer usage is the default. Only the Vertex and Index kinds choose other usage.
Buffer* Device::createBuffer(BufferKind kind, std::uint32_t size, const void* initialData) {
    VkBufferUsageFlags usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    if (kind == BufferKind::Vertex) {
        usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    } else if (kind == BufferKind::Index) {
        usage = VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    }
    Buffer* buffer = impl_->makeBuffer(kind, size, usage);
    if (!buffer) {
        return nullptr;
    }
    if (kind == BufferKind::Constant) {
        // Constant buffers also keep a CPU copy in contents. It is zeroed to size and then
        // overwritten with initialData when given.
        buffer->contents.assign(size, 0);
        if (initialData) {
            std::memcpy(buffer->contents.data(), initialData, size);
        }
    }
    // With initialData, the mapped device memory is written for every kind. Size 0 skips the copy,
    // though the 4-byte buffer still exists.
    if (initialData && size > 0) {
        std::memcpy(buffer->allocation.mapped, initialData, size);
    }
    return buffer;
}

Texture* Device::createTexture(const TextureDesc& desc, const void* pixels, std::uint32_t rowPitch) {
    Texture* texture = impl_->makeTexture(desc);
    if (!texture) {
        return nullptr;
    }
    // Upload is optional. On upload failure the caller gets nullptr, while the texture record
    // stays with the device.
    if (pixels && !impl_->uploadTexture(*texture, pixels, rowPitch)) {
        return nullptr;
    }
    return texture;
}

Sampler* Device::createSampler(const SamplerDesc& desc) {
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    const VkSamplerAddressMode mode =
        desc.address == AddressMode::Wrap ? VK_SAMPLER_ADDRESS_MODE_REPEAT : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeU = info.addressModeV = info.addressModeW = mode;
    // Anisotropy is used only when the feature was enabled and more than one sample is requested.
    // The count is capped at the device limit: 16 requested on a device limited to 8 gives 8.
    info.anisotropyEnable = impl_->enabledFeatures.samplerAnisotropy && desc.maxAnisotropy > 1;
    info.maxAnisotropy = std::min(desc.maxAnisotropy, impl_->properties.limits.maxSamplerAnisotropy);
    // compareEnable stays false, so this compare op has no effect.
    info.compareOp = VK_COMPARE_OP_NEVER;
    info.minLod = 0;
    info.maxLod = VK_LOD_CLAMP_NONE;
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    auto sampler = std::make_unique<Sampler>();
    // On failure the unique_ptr frees the Sampler record. Only samplers that were created join the
    // device list.
    if (vkCreateSampler(impl_->device, &info, nullptr, &sampler->sampler) != VK_SUCCESS) {
        return nullptr;
    }
    impl_->samplers.push_back(std::move(sampler));
    return impl_->samplers.back().get();
}

// Creates one module per non-empty stage and stops at the first failure. It reports that slot
// through failedStage when the pointer is non-null. Modules made before the failure stay in
// program for the caller to destroy.
bool DeviceImpl::createModules(Program& program, const ProgramStages& stages, ProgramStage* failedStage) {
    const auto& code = stages.code;
    for (std::size_t i = 0; i < ProgramStageCount; ++i) {
        if (code[i].empty()) {
            continue;
        }
        // Shader modules need 4-byte aligned words.
        std::vector<std::uint32_t> words((code[i].size() + 3) / 4);
        // The copy lands in uint32 words, so pCode is 4-byte aligned whatever the alignment of
        // code[i]. Rounding the word count up keeps the copy in bounds.
        std::memcpy(words.data(), code[i].data(), code[i].size());
        VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
        info.codeSize = code[i].size();
        info.pCode = words.data();
        // Example: 10 bytes of code give 3 words but fail this test, because codeSize must be a
        // multiple of 4. The short-circuit then skips vkCreateShaderModule.
        const bool sized = code[i].size() % 4 == 0;
        if (!sized || vkCreateShaderModule(device, &info, nullptr, &program.modules[i]) != VK_SUCCESS) {
            if (failedStage) {
                *failedStage = static_cast<ProgramStage>(i);
            }
            return false;
        }
    }
    return true;
}

// On failure, the partly built program's modules are destroyed here and the Program is dropped. On
// success the device owns it until destroy().
Program* Device::createProgram(const ProgramStages& stages, ProgramStage* failedStage) {
    auto program = std::make_unique<Program>();
    if (!impl_->createModules(*program, stages, failedStage)) {
        destroyProgramModules(impl_->device, *program);
        return nullptr;
    }
    impl_->programs.push_back(std::move(program));
    return impl_->programs.back().get();
}

} // namespace vantorel::gpu
