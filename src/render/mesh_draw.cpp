// Drawing one render object: states, object constants, grid level and bound box.
#include "render/mesh.h"
#include "render/program_draw.h"
#include "render/render_context.h"
#include "render/texture_store.h"
#include "shaders/shader_programs.h"

#include <algorithm>
#include <cstring>

namespace vantorel {
namespace {

// Wireframe mode overrides the object's doubleface choice.
const gpu::RasterizerDesc& rasterizerFor(const RenderContext& graphics, const RenderObject& object,
                                         const DrawSettings& settings) {
    if (settings.wireframe) {
        return graphics.rasterWireframe;
    }
    return object.doubleface ? graphics.rasterSolidTwoSided : graphics.rasterSolid;
}

} // namespace

// Binds each texture record to its slot, then sets the rasterizer for the current settings.
void RenderObject::applyState(RenderContext& graphics, const DrawSettings& settings) const {
    for (const TextureBinding& binding : textures) {
        graphics.device->setShaderResource(binding.slot, binding.record->texture);
    }
    graphics.device->setRasterizer(rasterizerFor(graphics, *this, settings));
}

// An object that names no segments is visible in every segment.
bool RenderObject::isVisibleIn(const std::string& segmentName) const {
    return segmentNames.empty() || std::find(segmentNames.begin(), segmentNames.end(), segmentName) != segmentNames.end();
}

// Fills constant buffer b1. The world matrix is transposed so the shader receives its columns.
ObjectConstants objectConstants(const RenderObject& object, int screenWidth, int screenHeight) {
    ObjectConstants constants{};
    const Mat4 transposed = transpose(object.world);
    std::memcpy(constants.world, transposed.m, sizeof(constants.world));
    constants.particle = object.particle;
    // The particle size is scaled by the aspect ratio: 0.1 at 1920 × 1080 gives 0.1 × 1920 / 1080
    // ≈ 0.178.
    constants.particleAspect = object.particle * static_cast<float>(screenWidth) / static_cast<float>(screenHeight);
    constants.one = 1.0f;
    constants.texscale = object.texscale;
    std::memcpy(constants.fogcolor, object.fogcolor, sizeof(constants.fogcolor));
    constants.gamma = object.gamma;
    constants.brightness = object.brightness;
    constants.saturation = object.saturation;
    constants.jitter = object.jitter;
    constants.blurfade = object.blurfade;
    constants.reserved = object.reserved;
    constants.fogdist = object.fogdist;
    constants.unused = 0;
    return constants;
}

// Binds state, object constants, depth and blend in turn, then draws the grid level as four-point
// patches. It may draw the bound box afterwards.
void Mesh::draw(RenderContext& graphics, const DrawSettings& settings) const {
    gpu::Device& device = *graphics.device;
    applyState(graphics, settings);
    const ObjectConstants constants = objectConstants(*this, graphics.width, graphics.height);
    device.updateSubresource(graphics.objectConstantBuffer, &constants, sizeof(constants));
    device.setDepthStencil(&depthState);
    // An object without a blend state passes null.
    device.setBlend(blendState ? &*blendState : nullptr);
    // lod plus the bias is clamped to the built levels: lod 5 with bias 3 gives 8, which becomes
    // 6.
    const int level = std::clamp(lod + settings.gridLevelBias, 0, CoarsestGridLevel);
    const GridLevel& grid = graphics.gridLevels[static_cast<std::size_t>(level)];
    drawWithProgram(graphics, *program, grid.vertices, grid.indices, gpu::Topology::PatchList4);
    // The bound box is drawn only for scene objects, and only once the line program exists. It
    // uses the default depth state, not the object's own.
    if (settings.showBounds && !postprocess && graphics.lineHelper.program) {
        device.setDepthStencil(&graphics.depthDefault);
        drawWithProgram(graphics, *graphics.lineHelper.program, graphics.lineHelper.vertices,
                        graphics.lineHelper.indices, gpu::Topology::LineList);
    }
}

PipelineTargets pipelineTargets(const RenderContext& graphics) {
    PipelineTargets targets;
    targets.backBuffer = graphics.device->backBufferFormat();
    targets.offscreen = gpu::Device::formatOf(graphics.colorTexture);
    targets.depth = gpu::Device::formatOf(graphics.depthTexture);
    targets.solid = graphics.rasterSolid;
    targets.solidTwoSided = graphics.rasterSolidTwoSided;
    return targets;
}

// A post-process object gets one pipeline, for the back buffer, with no depth. A scene object gets
// one for the offscreen target with depth. It gets a second, for the back buffer, only when that
// format differs from the offscreen one.
ObjectPipelines objectPipelines(const PipelineTargets& targets, const RenderObject& object) {
    gpu::PipelineDesc desc;
    desc.rasterizer = object.doubleface ? targets.solidTwoSided : targets.solid;
    desc.blend = object.blendState;
    desc.topology = gpu::Topology::PatchList4;
    ObjectPipelines pipelines;
    if (object.postprocess) {
        desc.colorFormat = targets.backBuffer;
        pipelines.add(desc);
        return pipelines;
    }
    desc.depth = object.depthState;
    desc.colorFormat = targets.offscreen;
    desc.depthFormat = targets.depth;
    pipelines.add(desc);
    if (targets.backBuffer != targets.offscreen) {
        desc.colorFormat = targets.backBuffer;
        pipelines.add(desc);
    }
    return pipelines;
}

// Each description is handed to preparePipeline with the object's program, so a frame does not
// have to create one.
void prepareObjectPipelines(RenderContext& graphics, const RenderObject& object) {
    for (const gpu::PipelineDesc& desc : objectPipelines(pipelineTargets(graphics), object)) {
        graphics.device->preparePipeline(object.program->program, desc);
    }
}

} // namespace vantorel
