/*
 * Builds the overlay's graphics pipeline for dynamic rendering from the given vertex and pixel
 * modules. It describes the OverlayVertex layout, unculled filled triangle lists, depth and
 * stencil off, and alpha blending onto a single color attachment of colorFormat. Every create-info
 * struct is a local that the others point to, so the create call must run while they are all in
 * scope. The device's pipeline counter is raised after the pipeline is made.
 */
#include "gpu/overlay_pipeline.h"

#include "gpu/overlay_renderer.h"
#include "gpu/vulkan_device.h"

#include <array>
#include <cstddef>

namespace vantorel::gpu {

VkPipeline createOverlayPipeline(DeviceImpl& device, VkPipelineLayout layout, VkShaderModule vertex,
                                 VkShaderModule pixel, VkFormat colorFormat) {
    std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
    stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertex;
    // Entry points are looked up by name in each SPIR-V module, so these strings must match the
    // functions compiled into them.
    stages[0].pName = "VS";
    stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = pixel;
    stages[1].pName = "PS";

    // One interleaved binding advanced per vertex. The offsets come from offsetof, so they follow
    // the fields of OverlayVertex if those move, and the rgba field is read as four normalized
    // bytes, giving colors in 0..1.
    const VkVertexInputBindingDescription binding{0, sizeof(OverlayVertex), VK_VERTEX_INPUT_RATE_VERTEX};
    const std::array<VkVertexInputAttributeDescription, 3> attributes{{
        {0, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(OverlayVertex, x)},
        {1, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(OverlayVertex, u)},
        {2, 0, VK_FORMAT_R8G8B8A8_UNORM, offsetof(OverlayVertex, rgba)},
    }};
    VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &binding;
    vertexInput.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(attributes.size());
    vertexInput.pVertexAttributeDescriptions = attributes.data();

    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    // Left zero beyond its type, so depth test, depth write and stencil are all off and the
    // overlay draws over whatever the attachment holds.
    VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};

    VkPipelineColorBlendAttachmentState attachment{};
    attachment.blendEnable = VK_TRUE;
    attachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
    attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    attachment.colorBlendOp = VK_BLEND_OP_ADD;
    // Color uses source-over; alpha becomes source alpha plus destination alpha times one minus
    // source alpha, so 0.5 over 0.5 gives 0.75.
    attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    attachment.alphaBlendOp = VK_BLEND_OP_ADD;
    attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    blend.attachmentCount = 1;
    blend.pAttachments = &attachment;

    // With no render pass, this format must equal the format of the image rendered to; the
    // renderer passes the back buffer's format.
    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachmentFormats = &colorFormat;

    VkPipeline pipeline =
        createGraphicsPipeline(device.device, {stages, &vertexInput, &assembly, nullptr, &raster, &depth,
                                               &blend, &rendering, layout});
    device.stats.pipelinesCreated++;
    return pipeline;
}

} // namespace vantorel::gpu
