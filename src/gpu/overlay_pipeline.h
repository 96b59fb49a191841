#pragma once

// Internal to src/gpu: the overlay's one pipeline.

#include <vulkan/vulkan.h>

namespace vantorel::gpu {

struct DeviceImpl;

// Triangles of OverlayVertex (position, uv, RGBA8 colour) drawn onto a colour target of
// `colorFormat` without depth, both faces, blended by source alpha, viewport and scissor set
// per draw.
VkPipeline createOverlayPipeline(DeviceImpl& device, VkPipelineLayout layout, VkShaderModule vertex,
                                 VkShaderModule pixel, VkFormat colorFormat);

} // namespace vantorel::gpu
