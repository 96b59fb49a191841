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

const gpu::RasterizerDesc& rasterizerFor(const RenderContext& graphics, const RenderObject& object,
                                         const DrawSettings& settings) {
    if (settings.wireframe) {
        return graphics.rasterWireframe;
    }
    return object.doubleface ? graphics.rasterSolidTwoSided : graphics.rasterSolid;
}

} // namespace

void RenderObject::applyState(RenderContext& graphics, const DrawSettings& settings) const {
    for (const TextureBinding& binding : textures) {
        graphics.device->setShaderResource(binding.slot, binding.record->texture);
    }
    graphics.device->setRasterizer(rasterizerFor(graphics, *this, settings));
}

bool RenderObject::isVisibleIn(const std::string& segmentName) const {
    return segmentNames.empty() || std::find(segmentNames.begin(), segmentNames.end(), segmentName) != segmentNames.end();
}

ObjectConstants objectConstants(const RenderObject& object, int screenWidth, int screenHeight) {
    ObjectConstants constants{};
    const Mat4 transposed = transpose(object.world);
    std::memcpy(constants.world, transposed.m, sizeof(constants.world));
    constants.particle = object.particle;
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

void Mesh::draw(RenderContext& graphics, const DrawSettings& settings) const {
    gpu::Device& device = *graphics.device;
    applyState(graphics, settings);
    const ObjectConstants constants = objectConstants(*this, graphics.width, graphics.height);
    device.updateSubresource(graphics.objectConstantBuffer, &constants, sizeof(constants));
    device.setDepthStencil(&depthState);
    device.setBlend(blendState ? &*blendState : nullptr);
    const int level = std::clamp(lod + settings.gridLevelBias, 0, CoarsestGridLevel);
    const GridLevel& grid = graphics.gridLevels[static_cast<std::size_t>(level)];
    drawWithProgram(graphics, *program, grid.vertices, grid.indices, gpu::Topology::PatchList4);
    if (settings.showBounds && !postprocess && graphics.lineHelper.program) {
        device.setDepthStencil(&graphics.depthDefault);
        drawWithProgram(graphics, *graphics.lineHelper.program, graphics.lineHelper.vertices,
                        graphics.lineHelper.indices, gpu::Topology::LineList);
    }
}

void prepareObjectPipelines(RenderContext& graphics, const RenderObject& object) {
    gpu::Device& device = *graphics.device;
    const gpu::RasterizerDesc& raster = object.doubleface ? graphics.rasterSolidTwoSided : graphics.rasterSolid;
    const gpu::BlendDesc* blend = object.blendState ? &*object.blendState : nullptr;
    const gpu::Format back = device.backBufferFormat();
    const gpu::Format depth = gpu::Device::formatOf(graphics.depthTexture);
    if (object.postprocess) {
        device.preparePipeline(object.program->program, raster, nullptr, blend, gpu::Topology::PatchList4, back,
                               gpu::Format::Undefined);
        return;
    }
    const gpu::Format offscreen = gpu::Device::formatOf(graphics.colorTexture);
    device.preparePipeline(object.program->program, raster, &object.depthState, blend, gpu::Topology::PatchList4,
                           offscreen, depth);
    if (back != offscreen) {
        device.preparePipeline(object.program->program, raster, &object.depthState, blend,
                               gpu::Topology::PatchList4, back, depth);
    }
}

} // namespace vantorel
