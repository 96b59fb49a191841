#pragma once

#include "gpu/device.h"
#include "math/aspect_ratio.h"
#include "render/grid.h"
#include "render/music_textures.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vantorel {

class DataFiles;
class TextureStore;

struct VertexBufferRecord {
    gpu::Buffer* buffer = nullptr;
    std::uint32_t stride = 12;
    std::uint32_t offset = 0;
    std::uint32_t vertexCount = 0;
};

struct IndexBufferRecord {
    gpu::Buffer* buffer = nullptr;
    std::uint32_t indexCount = 0;
};

struct GridLevel {
    VertexBufferRecord vertices;
    IndexBufferRecord indices;
};

struct ShaderProgram;

// Bound-box geometry: the twelve unit-cube edges and a line from its centre to its top face.
struct LineHelper {
    VertexBufferRecord vertices;
    IndexBufferRecord indices;
    const ShaderProgram* program = nullptr;
};

// The device, the frame's targets and the resources every draw shares.
struct RenderContext {
    std::unique_ptr<gpu::Device> device;
    // The picture the demo draws: its size (the targets, the viewport, the projection's aspect),
    // the whole back buffer unless framePicture put bars around it.
    int width = 0;
    int height = 0;
    PictureRect picture;
    gpu::Texture* pictureTarget = nullptr; // the back buffer, or the picture's own target
    gpu::Texture* backBuffer = nullptr;
    gpu::Texture* colorTexture = nullptr;
    gpu::Texture* depthTexture = nullptr;
    gpu::Buffer* frameConstantBuffer = nullptr;
    gpu::Buffer* objectConstantBuffer = nullptr;
    gpu::RasterizerDesc rasterSolid;
    gpu::RasterizerDesc rasterSolidTwoSided;
    gpu::RasterizerDesc rasterWireframe;
    gpu::DepthStencilDesc depthDefault;
    gpu::Sampler* samplerClamp = nullptr;
    gpu::Sampler* samplerWrap = nullptr;
    std::array<GridLevel, GridLevelCount> gridLevels{};
    LineHelper lineHelper;
    MusicTextures music;
    // A few pixels with the formats of the frame's targets, for draws nobody sees (warmUpDraws).
    gpu::Texture* warmUpColor = nullptr;
    gpu::Texture* warmUpDepth = nullptr;
};

struct RenderContextSettings {
    int width = 0;
    int height = 0;
    bool validation = false;
    const gpu::PresentationSurface* surface = nullptr; // the window; none for a headless device
};

// Creates the device and the shared resources, and registers "#colorbuffer", "#depthbuffer" and
// the music textures ("#spectrum", "#fft", "#fftsmoothed").
std::unique_ptr<RenderContext> createRenderContext(const RenderContextSettings& settings, TextureStore& textures);

// Draws the demo in the largest centred rectangle of `ratio` on the back buffer: the colour and
// depth targets and a picture target take that size, and placePicture puts the picture there
// with black around it. Nothing changes where the screen has that ratio. Before the first frame.
void framePicture(RenderContext& graphics, AspectRatio ratio);

// After a frame was drawn: the picture onto the back buffer, black around it (nothing to do
// when the picture is the back buffer).
void placePicture(RenderContext& graphics);

// Clears the back buffer to the loading grey for `loadedBytes` and presents it.
void showLoadingProgress(RenderContext& graphics, std::uint32_t loadedBytes);

// A position-only vertex buffer; throws "Cannot create vertex buffer".
VertexBufferRecord createVertexBuffer(RenderContext& graphics, std::uint32_t count, const float* positions);
// A 16-bit index buffer; throws "Cannot create index buffer".
IndexBufferRecord createIndexBuffer(RenderContext& graphics, std::uint32_t count, const std::uint16_t* indices);

// The GridLevelCount grid levels, of 64 down to 9 cells per side.
void buildGridLevels(RenderContext& graphics);

} // namespace vantorel
