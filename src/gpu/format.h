#pragma once

#include <cstdint>

namespace vantorel::gpu {

// Pixel formats the layer creates textures and targets in.
enum class Format : std::uint32_t {
    Undefined,
    R8Unorm,
    R16Unorm,
    R8G8B8A8Unorm,
    R16G16B16A16Unorm,
    B8G8R8A8Unorm,
    R32Float,
    D24UnormS8Uint,
};

} // namespace vantorel::gpu
