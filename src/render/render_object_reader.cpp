// Render objects from "Mesh" declarations.
#include "decl/attribute_readers.h"
#include "decl/value_readers.h"
#include "error.h"
#include "gpu/program_layout.h"
#include "math/angles.h"
#include "render/grid.h"
#include "render/mesh.h"
#include "render/render_context.h"
#include "render/texture_store.h"
#include "shaders/shader_programs.h"

#include <algorithm>
#include <cstring>

namespace vantorel {
namespace {

// Lower bound of the lod clamp. CoarsestGridLevel is the upper bound.
constexpr int FinestLevel = 0;

// Only the exact text "0" is false, so "false" or "00" read as true.
bool readBoolean(const char* value) { return std::strcmp(value, "0") != 0; }

// The product is built as translation(-0.5) · scale · rotX · rotZ · translation(pos). The rotation
// attributes are given in degrees and converted here.
Mat4 worldMatrix(const float* scale, const float* pos, const float* rot) {
    Mat4 world = translationMatrix(-0.5f, -0.5f, -0.5f);
    world = multiply(world, scalingMatrix(scale[0], scale[1], scale[2]));
    world = multiply(world, rotationXMatrix(rot[0] * DegreesToRadians));
    world = multiply(world, rotationZMatrix(rot[1] * DegreesToRadians));
    return multiply(world, translationMatrix(pos[0], pos[1], pos[2]));
}

} // namespace

// Starts as additive blending (One, One, Add). "normal" switches to
// source-alpha/inverse-source-alpha. "subtract", "revsubtract", "max" and "min" change only the
// operation. Any other name, a misspelling included, stays additive. Alpha always takes the source
// alpha (One, Zero, Add), and all four channels are written.
gpu::BlendDesc blendStateFor(const std::string& mode) {
    gpu::BlendDesc blend;
    blend.enabled = true;
    blend.srcColor = gpu::BlendFactor::One;
    blend.dstColor = gpu::BlendFactor::One;
    blend.colorOp = gpu::BlendOp::Add;
    if (mode == "normal") {
        blend.srcColor = gpu::BlendFactor::SrcAlpha;
        blend.dstColor = gpu::BlendFactor::InvSrcAlpha;
    } else if (mode == "subtract") {
        blend.colorOp = gpu::BlendOp::Subtract;
    } else if (mode == "revsubtract") {
        blend.colorOp = gpu::BlendOp::ReverseSubtract;
    } else if (mode == "max") {
        blend.colorOp = gpu::BlendOp::Max;
    } else if (mode == "min") {
        blend.colorOp = gpu::BlendOp::Min;
    }
    blend.srcAlpha = gpu::BlendFactor::One;
    blend.dstAlpha = gpu::BlendFactor::Zero;
    blend.alphaOp = gpu::BlendOp::Add;
    blend.writeMask = 0x0F;
    return blend;
}

void readObjectAttributes(const Declaration& declaration, RenderObject& object) {
    // Starting values of scale 512 and zero position and rotation.
    float scale[3] = {512, 512, 512};
    float pos[3] = {0, 0, 0};
    float rot[3] = {0, 0, 0};
    readAttributeFloats(declaration, "scale", scale, 3);
    readAttributeFloats(declaration, "pos", pos, 3);
    readAttributeFloats(declaration, "rot", rot, 3);
    object.world = worldMatrix(scale, pos, rot);

    if (const char* value = findAttribute(declaration, "segment")) {
        splitList(value, object.segmentNames);
    }
    if (const char* value = findAttribute(declaration, "postprocess")) {
        object.postprocess = readBoolean(value);
    }
    if (const char* value = findAttribute(declaration, "doubleface")) {
        object.doubleface = readBoolean(value);
    }
    readAttributeFloat(declaration, "particle", object.particle);
    const char* depthWrite = findAttribute(declaration, "depthwrite");
    // Depth testing is always on with LessEqual. Depth writes are on unless "depthwrite" is "0".
    object.depthState = {true, depthWrite ? readBoolean(depthWrite) : true, gpu::CompareOp::LessEqual};
    if (const char* value = findAttribute(declaration, "blend")) {
        // Without a "blend" attribute blendState stays empty.
        object.blendState = blendStateFor(value);
    }
    if (const char* value = findAttribute(declaration, "lod")) {
        // Out-of-range levels are clamped: for example, -3 becomes 0, and anything above
        // CoarsestGridLevel becomes CoarsestGridLevel.
        object.lod = std::clamp(convertInt(value), FinestLevel, CoarsestGridLevel);
    }
    readAttributeFloat(declaration, "texscale", object.texscale);
    readAttributeFloat(declaration, "gamma", object.gamma);
    readAttributeFloat(declaration, "brightness", object.brightness);
    readAttributeFloat(declaration, "saturation", object.saturation);
    readAttributeFloat(declaration, "jitter", object.jitter);
    readAttributeFloat(declaration, "blurfade", object.blurfade);
    readAttributeFloat(declaration, "fogdist", object.fogdist);
    if (const char* value = findAttribute(declaration, "fogcolor")) {
        // The colour is given as three 0..255 components: 255 128 0 becomes 1, about 0.502, and 0.
        // The alpha stays at its initial 1.
        readFloats(value, object.fogcolor, 3);
        for (int i = 0; i < 3; ++i) {
            object.fogcolor[i] /= 255.0f;
        }
    }
}

// Tessellation is always requested. A particle value above 0.001 also adds the geometry stage.
StageFlags programStageFlags(const RenderObject& object) {
    return object.particle > 0.001f ? StageFlags::Tessellation | StageFlags::Geometry : StageFlags::Tessellation;
}

void readRenderObject(const Declaration& declaration, MeshContext& context, RenderObject& object) {
    // Attributes are read first because the stage flags depend on particle.
    readObjectAttributes(declaration, object);
    const char* shader = findAttribute(declaration, "shader");
    if (!shader) {
        throw Error("Render object " + declaration.name + " is missing the shader attribute");
    }
    // The program cache keeps the stage flags of the first request for each shader name.
    object.program = context.programs.getShaderProgram(shader, programStageFlags(object));
    // Only the textureN attributes present are bound, each keeping its own slot, so gaps such as
    // texture0 and texture3 alone are allowed.
    for (int slot = 0; slot < gpu::TextureSlots; ++slot) {
        const std::string name = "texture" + std::to_string(slot);
        if (const char* value = findAttribute(declaration, name.c_str())) {
            object.textures.push_back({context.textures.getTexture(value), slot});
        }
    }
}

std::unique_ptr<Mesh> buildMesh(const Declaration& declaration, MeshContext& context) {
    auto mesh = std::make_unique<Mesh>();
    readRenderObject(declaration, context, *mesh);
    RenderContext& graphics = context.graphics;
    // One 128-byte object constant buffer is created by the first mesh and shared by every later
    // one.
    if (!graphics.objectConstantBuffer) {
        graphics.objectConstantBuffer = graphics.device->createBuffer(gpu::BufferKind::Constant, 128, nullptr);
        if (!graphics.objectConstantBuffer) {
            throw Error("Cannot create mesh constant buffer");
        }
    }
    // Runs after the program is known, since readRenderObject sets it.
    prepareObjectPipelines(graphics, *mesh);
    return mesh;
}

} // namespace vantorel
