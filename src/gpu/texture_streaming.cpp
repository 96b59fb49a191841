// Streaming textures: contents replaced while frames are drawn, through a staging buffer per
// frame in flight.
#include "gpu/vulkan_device.h"

#include <cstring>

namespace vantorel::gpu {

Texture* Device::createStreamingTexture(const TextureDesc& desc, const void* pixels, std::uint32_t rowPitch) {
    if (desc.renderTarget || desc.depthTarget) {
        return nullptr;
    }
    Texture* texture = createTexture(desc, pixels, rowPitch);
    if (!texture) {
        return nullptr;
    }
    const std::uint64_t size = std::uint64_t{desc.width} * bytesPerPixel(desc.format) * desc.height;
    for (Buffer*& staging : texture->streamStaging) {
        staging = impl_->makeBuffer(BufferKind::Vertex, static_cast<std::uint32_t>(size),
                                    VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
        if (!staging) {
            return nullptr;
        }
    }
    return texture;
}

bool Device::updateTexture(Texture* texture, const void* pixels, std::uint32_t rowPitch) {
    DeviceImpl& d = *impl_;
    if (!texture || !texture->streamStaging[0] || !pixels) {
        return false;
    }
    const std::uint64_t tightPitch = std::uint64_t{texture->desc.width} * bytesPerPixel(texture->desc.format);
    if (rowPitch < tightPitch) {
        return false;
    }
    if (texture->streamedFrame == d.frameSerial) {
        // This frame's earlier copy has not run yet and reads the same staging buffer.
        d.submit(true);
    }
    // Begins the frame's recording, which waits for the slot's previous frame: the last reader of
    // the slot's staging buffer.
    d.commands();
    Buffer& staging = *texture->streamStaging[static_cast<std::size_t>(d.frameIndex)];
    auto* out = static_cast<std::uint8_t*>(staging.allocation.mapped);
    const auto* in = static_cast<const std::uint8_t*>(pixels);
    for (std::uint32_t y = 0; y < texture->desc.height; ++y) {
        std::memcpy(out + y * tightPitch, in + std::uint64_t{y} * rowPitch, tightPitch);
    }
    d.uploadPixels(*texture, staging);
    texture->streamedFrame = d.frameSerial;
    return true;
}

} // namespace vantorel::gpu
