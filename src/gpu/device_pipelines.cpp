// Graphics pipelines for a program and a set of states, for dynamic rendering.
#include "error.h"
#include "gpu/vulkan_device.h"

namespace vantorel::gpu {
namespace {

// Only Never, Less and LessEqual are mapped directly. Every other CompareOp value becomes
// VK_COMPARE_OP_ALWAYS.
VkCompareOp toVk(CompareOp op) {
    switch (op) {
    case CompareOp::Never: return VK_COMPARE_OP_NEVER;
    case CompareOp::Less: return VK_COMPARE_OP_LESS;
    case CompareOp::LessEqual: return VK_COMPARE_OP_LESS_OR_EQUAL;
    default: return VK_COMPARE_OP_ALWAYS;
    }
}

// Zero, One and SrcAlpha map directly. Any other factor falls through to one-minus-source-alpha.
VkBlendFactor toVk(BlendFactor factor) {
    switch (factor) {
    case BlendFactor::Zero: return VK_BLEND_FACTOR_ZERO;
    case BlendFactor::One: return VK_BLEND_FACTOR_ONE;
    case BlendFactor::SrcAlpha: return VK_BLEND_FACTOR_SRC_ALPHA;
    default: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    }
}

// Any BlendOp other than the four listed becomes VK_BLEND_OP_MAX.
VkBlendOp toVk(BlendOp op) {
    switch (op) {
    case BlendOp::Add: return VK_BLEND_OP_ADD;
    case BlendOp::Subtract: return VK_BLEND_OP_SUBTRACT;
    case BlendOp::ReverseSubtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
    case BlendOp::Min: return VK_BLEND_OP_MIN;
    default: return VK_BLEND_OP_MAX;
    }
}

// LineList and TriangleList map directly, and every other topology becomes a patch list.
// createPipeline settles the PatchList4 case itself and calls this only for other topologies.
VkPrimitiveTopology toVk(Topology topology) {
    switch (topology) {
    case Topology::LineList: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case Topology::TriangleList: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    default: return VK_PRIMITIVE_TOPOLOGY_PATCH_LIST;
    }
}

// Indexed by program stage slot. createPipeline reads entry i together with program->modules[i]
// and StageEntryPoints[i], so this order must match the ProgramStage slot order.
constexpr std::array<VkShaderStageFlagBits, ProgramStageCount> StageBits = {
    VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT, VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT,
    VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT, VK_SHADER_STAGE_GEOMETRY_BIT};

} // namespace

// Drops the depth-stencil state when there is no depth attachment, so unused depth settings do not
// make otherwise equal descriptions produce different keys. createPipeline then falls back to the
// default DepthStencilDesc, and it turns depth test and write off anyway without a depth format.
PipelineKey pipelineKey(const Program* program, const PipelineDesc& desc) {
    PipelineKey key{program, desc};
    if (desc.depthFormat == Format::Undefined) {
        key.desc.depth.reset();
    }
    return key;
}

// Builds each fixed-function state as a local and passes pointers to createGraphicsPipeline. That
// function uses them before it returns, so none of these locals need to outlive this call.
VkPipeline DeviceImpl::createPipeline(const PipelineKey& key) {
    const Program* program = key.program;
    const PipelineDesc& desc = key.desc;
    std::vector<VkPipelineShaderStageCreateInfo> stages;
    bool tessellated = false;
    for (std::size_t i = 0; i < ProgramStageCount; ++i) {
        // Empty slots are skipped, so stages holds only the stages the program supplied, in slot
        // order.
        if (program->modules[i] == VK_NULL_HANDLE) {
            continue;
        }
        VkPipelineShaderStageCreateInfo stage{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
        stage.stage = StageBits[i];
        stage.module = program->modules[i];
        stage.pName = StageEntryPoints[i];
        stages.push_back(stage);
        // Only a module in the Hull slot marks the program as tessellated. Modules in any other
        // slot leave the flag unchanged.
        tessellated = tessellated || i == stageIndex(ProgramStage::Hull);
    }
    // Tessellation stages consume patches only; without them a patch list cannot be drawn.
    const bool patches = desc.topology == Topology::PatchList4 && tessellated;
    // One vertex stream at binding 0 with a 12-byte stride, holding a three-float position at
    // location 0, offset 0. Every pipeline uses this vertex layout.
    const VkVertexInputBindingDescription binding{0, 12, VK_VERTEX_INPUT_RATE_VERTEX};
    const VkVertexInputAttributeDescription position{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0};
    VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &binding;
    vertexInput.vertexAttributeDescriptionCount = 1;
    vertexInput.pVertexAttributeDescriptions = &position;

    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    // With a Hull module, PatchList4 becomes a patch list with 4 control points. Without one, it
    // is assembled as a point list and gets no tessellation state. Any other topology goes through
    // toVk.
    assembly.topology = patches ? VK_PRIMITIVE_TOPOLOGY_PATCH_LIST
                                : (desc.topology == Topology::PatchList4 ? VK_PRIMITIVE_TOPOLOGY_POINT_LIST
                                                                         : toVk(desc.topology));
    VkPipelineTessellationStateCreateInfo tessellation{VK_STRUCTURE_TYPE_PIPELINE_TESSELLATION_STATE_CREATE_INFO};
    // Read only when patches is true, because the tessellation state is passed as null otherwise.
    tessellation.patchControlPoints = 4;

    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    // Depth clamp replaces disabled depth clipping only when the device feature was enabled.
    // Otherwise primitives are clipped as usual.
    raster.depthClampEnable = !desc.rasterizer.depthClip && enabledFeatures.depthClamp;
    // Wireframe falls back to solid fill on devices without fillModeNonSolid.
    raster.polygonMode = desc.rasterizer.fill == FillMode::Wireframe && enabledFeatures.fillModeNonSolid
                             ? VK_POLYGON_MODE_LINE
                             : VK_POLYGON_MODE_FILL;
    // Only back-face culling is expressed. Any other CullMode disables culling.
    raster.cullMode = desc.rasterizer.cull == CullMode::Back ? VK_CULL_MODE_BACK_BIT : VK_CULL_MODE_NONE;
    raster.frontFace =
        desc.rasterizer.frontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    raster.lineWidth = 1.0f;

    // Without a depth-stencil state object Direct3D's default applies: test LESS, write all.
    const DepthStencilDesc depthDesc = desc.depth.value_or(DepthStencilDesc{});
    // Stencil testing stays at its zero-initialised, disabled state.
    VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    // Without a depth format, both depth test and depth write stay off, whatever the description
    // asks for.
    const bool hasDepth = desc.depthFormat != Format::Undefined;
    depth.depthTestEnable = hasDepth && depthDesc.depthTest;
    depth.depthWriteEnable = hasDepth && depthDesc.depthWrite;
    depth.depthCompareOp = toVk(depthDesc.compare);

    // A missing blend state takes BlendDesc's defaults, including its write mask.
    const BlendDesc blendDesc = desc.blend.value_or(BlendDesc{});
    VkPipelineColorBlendAttachmentState attachment{};
    attachment.blendEnable = blendDesc.enabled;
    attachment.srcColorBlendFactor = toVk(blendDesc.srcColor);
    attachment.dstColorBlendFactor = toVk(blendDesc.dstColor);
    attachment.colorBlendOp = toVk(blendDesc.colorOp);
    attachment.srcAlphaBlendFactor = toVk(blendDesc.srcAlpha);
    attachment.dstAlphaBlendFactor = toVk(blendDesc.dstAlpha);
    attachment.alphaBlendOp = toVk(blendDesc.alphaOp);
    attachment.colorWriteMask = blendDesc.writeMask;
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    const bool hasColor = desc.colorFormat != Format::Undefined;
    // With no colour format, the pipeline declares no colour attachment, and pAttachments is then
    // unused.
    blend.attachmentCount = hasColor ? 1 : 0;
    blend.pAttachments = &attachment;

    const VkFormat colorFormat = toVkFormat(desc.colorFormat);
    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    // Must agree with blend.attachmentCount above, because both describe the same single colour
    // attachment.
    rendering.colorAttachmentCount = hasColor ? 1 : 0;
    rendering.pColorAttachmentFormats = &colorFormat;
    // Format::Undefined maps to VK_FORMAT_UNDEFINED, which declares that there is no depth
    // attachment.
    rendering.depthAttachmentFormat = toVkFormat(desc.depthFormat);

    return createGraphicsPipeline(device, {stages, &vertexInput, &assembly, patches ? &tessellation : nullptr,
                                           &raster, &depth, &blend, &rendering, pipelineLayout});
}

// Adds the states every pipeline shares: one viewport and one scissor, both set dynamically at
// draw time. It also sets single-sample rasterisation and uses no pipeline cache.
VkPipeline createGraphicsPipeline(VkDevice device, const GraphicsPipelineStates& states) {
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // Only the counts are set. pViewports and pScissors stay null because both are listed as
    // dynamic states below.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineMultisampleStateCreateInfo multisample{
        VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    const VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamicStates;

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    // Chains the dynamic-rendering attachment formats, which stand in for a render pass, so
    // renderPass stays null.
    info.pNext = states.rendering;
    info.stageCount = static_cast<std::uint32_t>(states.stages.size());
    info.pStages = states.stages.data();
    info.pVertexInputState = states.vertexInput;
    info.pInputAssemblyState = states.assembly;
    info.pTessellationState = states.tessellation;
    info.pViewportState = &viewport;
    info.pRasterizationState = states.raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = states.depth;
    info.pColorBlendState = states.blend;
    info.pDynamicState = &dynamic;
    info.layout = states.layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    // check throws on any result other than VK_SUCCESS, so the function returns only with a
    // created pipeline.
    check(vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline), "vkCreateGraphicsPipelines");
    return pipeline;
}

} // namespace vantorel::gpu
