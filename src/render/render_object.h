#pragma once

#include "gpu/states.h"
#include "math/matrix.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

struct RenderContext;
struct ShaderProgram;
struct TextureRecord;

// The author's drawing toggles that change how objects are drawn.
struct DrawSettings {
    bool wireframe = false;
    bool showBounds = false;
    std::int32_t gridLevelBias = 0;
};

struct TextureBinding {
    const TextureRecord* record = nullptr;
    int slot = 0;
};

// A drawable object owned by its scene for the whole run, with what its shaders receive.
class RenderObject {
public:
    RenderObject() = default;
    RenderObject(const RenderObject&) = delete;
    RenderObject& operator=(const RenderObject&) = delete;
    virtual ~RenderObject() = default;

    // Binds the textures and selects the rasterizer state.
    void applyState(RenderContext& graphics, const DrawSettings& settings) const;
    virtual void draw(RenderContext& graphics, const DrawSettings& settings) const = 0;

    // True without a segment list, else when the list names the segment exactly.
    bool isVisibleIn(const std::string& segmentName) const;

    const ShaderProgram* program = nullptr;
    std::vector<TextureBinding> textures;
    Mat4 world = identityMatrix();
    std::vector<std::string> segmentNames;
    float particle = 0;
    bool postprocess = false;
    bool doubleface = false;
    std::int32_t lod = 0;
    float texscale = 1;
    float fogcolor[4] = {1, 1, 0, 1};
    float gamma = 1;
    float brightness = 1;
    float saturation = 0;
    float jitter = 0;
    float blurfade = 0;
    float reserved = 0;
    float fogdist = 1000;
    gpu::DepthStencilDesc depthState;
    std::optional<gpu::BlendDesc> blendState;
};

} // namespace vantorel
