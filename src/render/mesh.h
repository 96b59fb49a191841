#pragma once

#include "decl/declarations.h"
#include "gpu/device.h"
#include "render/render_object.h"
#include "shaders/shader_stage_source.h"

#include <array>
#include <cstddef>
#include <memory>

namespace vantorel {

class ShaderProgramCache;
class TextureStore;

// The 128 bytes every shader reads in constant buffer b1.
struct ObjectConstants {
    float world[16]; // transposed: the columns of the world matrix
    float particle;
    float particleAspect;
    float one;
    float texscale;
    float fogcolor[4];
    float gamma;
    float brightness;
    float saturation;
    float jitter;
    float blurfade;
    float reserved;
    float fogdist;
    float unused;
};
static_assert(sizeof(ObjectConstants) == 128);
static_assert(offsetof(ObjectConstants, particle) == 64);
static_assert(offsetof(ObjectConstants, texscale) == 76);
static_assert(offsetof(ObjectConstants, fogcolor) == 80);
static_assert(offsetof(ObjectConstants, gamma) == 96);
static_assert(offsetof(ObjectConstants, fogdist) == 120);

class Mesh : public RenderObject {
public:
    void draw(RenderContext& graphics, const DrawSettings& settings) const override;
};

struct MeshContext {
    RenderContext& graphics;
    ShaderProgramCache& programs;
    TextureStore& textures;
};

// Reads every attribute of a "Mesh" declaration into `object`, compiling its program and
// loading its textures.
void readRenderObject(const Declaration& declaration, MeshContext& context, RenderObject& object);

// Reads the attributes that name no file: everything but the shader and the textures.
void readObjectAttributes(const Declaration& declaration, RenderObject& object);

// The stages the object's program is built with: tessellation, and geometry for particles.
StageFlags programStageFlags(const RenderObject& object);
std::unique_ptr<Mesh> buildMesh(const Declaration& declaration, MeshContext& context);

// The blend state of a "blend" attribute value.
gpu::BlendDesc blendStateFor(const std::string& mode);

ObjectConstants objectConstants(const RenderObject& object, int screenWidth, int screenHeight);

// What objects' pipelines are made for: the targets' formats and the shared rasterizer states.
struct PipelineTargets {
    gpu::Format backBuffer = gpu::Format::Undefined;
    gpu::Format offscreen = gpu::Format::Undefined;
    gpu::Format depth = gpu::Format::Undefined;
    gpu::RasterizerDesc solid;
    gpu::RasterizerDesc solidTwoSided;
};
PipelineTargets pipelineTargets(const RenderContext& graphics);

// The states of the pipelines an object's draws use in normal playback (one or two).
struct ObjectPipelines {
    std::array<gpu::PipelineDesc, 2> descs;
    std::size_t count = 0;

    void add(const gpu::PipelineDesc& desc) { descs[count++] = desc; }
    const gpu::PipelineDesc* begin() const { return descs.data(); }
    const gpu::PipelineDesc* end() const { return descs.data() + count; }
};
ObjectPipelines objectPipelines(const PipelineTargets& targets, const RenderObject& object);

// Creates the pipelines the object's draws use in normal playback, so no frame creates one.
void prepareObjectPipelines(RenderContext& graphics, const RenderObject& object);

} // namespace vantorel
