#pragma once

#include "decl/declarations.h"
#include "render/render_object.h"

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
std::unique_ptr<Mesh> buildMesh(const Declaration& declaration, MeshContext& context);

// The blend state of a "blend" attribute value.
gpu::BlendDesc blendStateFor(const std::string& mode);

ObjectConstants objectConstants(const RenderObject& object, int screenWidth, int screenHeight);

// Creates the pipelines the object's draws use in normal playback, so no frame creates one.
void prepareObjectPipelines(RenderContext& graphics, const RenderObject& object);

} // namespace vantorel
