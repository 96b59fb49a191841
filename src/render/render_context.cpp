/*
 * Builds the RenderContext and the GPU resources every draw shares. createRenderContext makes the
 * device, gives it to the TextureStore, and registers the colour, depth and music textures by
 * name. framePicture, called before the first frame, can move drawing into a smaller picture
 * target. placePicture then copies that target onto the back buffer after each frame. The
 * remaining helpers upload position-only vertex buffers, 16-bit index buffers and the grid levels
 * built from them.
 */
#include "render/render_context.h"

#include "assets/data_files.h"
#include "error.h"
#include "render/texture_store.h"

namespace vantorel {

std::unique_ptr<RenderContext> createRenderContext(const RenderContextSettings& settings, TextureStore& textures) {
    auto graphics = std::make_unique<RenderContext>();
    graphics->width = settings.width;
    graphics->height = settings.height;
    gpu::DeviceConfig config;
    config.width = static_cast<std::uint32_t>(settings.width);
    config.height = static_cast<std::uint32_t>(settings.height);
    config.validation = settings.validation;
    config.surface = settings.surface;
    graphics->device = std::make_unique<gpu::Device>(config);
    gpu::Device& device = *graphics->device;
    // Must precede any addTexture or getTexture, because getTexture throws without a device.
    textures.setDevice(&device);
    graphics->backBuffer = device.backBuffer();
    // The picture target starts as the back buffer, so placePicture does nothing until
    // framePicture picks a different rectangle.
    graphics->pictureTarget = graphics->backBuffer;
    graphics->picture = {0, 0, settings.width, settings.height};

    graphics->colorTexture =
        device.createTexture({config.width, config.height, gpu::Format::B8G8R8A8Unorm, true, false}, nullptr, 0);
    if (!graphics->colorTexture) {
        throw Error("cannot create render target view");
    }
    textures.addTexture("#colorbuffer", graphics->colorTexture);
    graphics->depthTexture =
        device.createTexture({config.width, config.height, gpu::Format::D24UnormS8Uint, false, true}, nullptr, 0);
    if (!graphics->depthTexture) {
        throw Error("cannot create depth stencil texture");
    }
    textures.addTexture("#depthbuffer", graphics->depthTexture);
    // Runs here because it needs graphics->device and a store that already has the device.
    createMusicTextures(*graphics, textures);
    device.setViewport(0, 0, static_cast<float>(settings.width), static_cast<float>(settings.height));

    // Holds 192 bytes of per-frame constants. The per-object buffer is created separately, at 128
    // bytes, by the first buildMesh.
    graphics->frameConstantBuffer = device.createBuffer(gpu::BufferKind::Constant, 192, nullptr);
    if (!graphics->frameConstantBuffer) {
        throw Error("Cannot create constant buffer");
    }
    graphics->rasterSolid = {gpu::FillMode::Solid, gpu::CullMode::Back, true, false};
    graphics->rasterSolidTwoSided = {gpu::FillMode::Solid, gpu::CullMode::None, true, false};
    graphics->rasterWireframe = {gpu::FillMode::Wireframe, gpu::CullMode::Back, true, false};
    // Solid back-face culling is the initial state. depthDefault is only stored here and not
    // applied.
    device.setRasterizer(graphics->rasterSolid);
    graphics->depthDefault = {true, true, gpu::CompareOp::LessEqual};

    // The clamp and wrap samplers land in sampler slots 0 and 1 in drawWithProgram.
    graphics->samplerClamp = device.createSampler({gpu::AddressMode::Clamp, 16});
    graphics->samplerWrap = device.createSampler({gpu::AddressMode::Wrap, 16});
    if (!graphics->samplerClamp || !graphics->samplerWrap) {
        throw Error("Cannot create sampler state");
    }
    return graphics;
}

// Computes the rectangle from the device's own size. When it equals the current picture, for
// example full screen on a screen of that ratio, the function returns and the back buffer stays
// the target. Otherwise the colour and depth targets are resized and a picture target of the back
// buffer's format is created. width, height and picture change only after all three succeed, so a
// throw leaves the old size recorded.
void framePicture(RenderContext& graphics, AspectRatio ratio) {
    gpu::Device& device = *graphics.device;
    const PictureRect rect =
        pictureRect(static_cast<int>(device.width()), static_cast<int>(device.height()), ratio);
    if (rect == graphics.picture) {
        return;
    }
    const auto width = static_cast<std::uint32_t>(rect.width);
    const auto height = static_cast<std::uint32_t>(rect.height);
    if (!device.resizeTarget(graphics.colorTexture, width, height)) {
        throw Error("cannot create render target view");
    }
    if (!device.resizeTarget(graphics.depthTexture, width, height)) {
        throw Error("cannot create depth stencil texture");
    }
    graphics.pictureTarget =
        device.createTexture({width, height, device.backBufferFormat(), true, false}, nullptr, 0);
    if (!graphics.pictureTarget) {
        throw Error("cannot create render target view");
    }
    graphics.width = rect.width;
    graphics.height = rect.height;
    graphics.picture = rect;
}

void placePicture(RenderContext& graphics) {
    if (graphics.pictureTarget == graphics.backBuffer) {
        return;
    }
    // The whole back buffer is cleared to black first. The bars are whatever the copy at
    // picture.x, picture.y leaves uncovered.
    static constexpr float Black[4] = {0, 0, 0, 1};
    graphics.device->clearColor(graphics.backBuffer, Black);
    graphics.device->copyTexture(graphics.pictureTarget, graphics.backBuffer, graphics.picture.x,
                                 graphics.picture.y);
}

// Presents at once, so the grey for `loadedBytes` appears while loading continues.
void showLoadingProgress(RenderContext& graphics, std::uint32_t loadedBytes) {
    const float g = loadingGrey(loadedBytes);
    const float colour[] = {g, g, g, 1.0f};
    graphics.device->setRasterizer(graphics.rasterSolid);
    graphics.device->clearColor(graphics.backBuffer, colour);
    graphics.device->present();
}

// Each vertex takes 12 bytes (three floats), so 100 vertices need a 1200-byte buffer with stride
// 12 and offset 0.
VertexBufferRecord createVertexBuffer(RenderContext& graphics, std::uint32_t count, const float* positions) {
    gpu::Buffer* buffer = graphics.device->createBuffer(gpu::BufferKind::Vertex, count * 12, positions);
    if (!buffer) {
        throw Error("Cannot create vertex buffer");
    }
    return {buffer, 12, 0, count};
}

// Each index takes 2 bytes, so 300 indices need 600 bytes.
IndexBufferRecord createIndexBuffer(RenderContext& graphics, std::uint32_t count, const std::uint16_t* indices) {
    gpu::Buffer* buffer = graphics.device->createBuffer(gpu::BufferKind::Index, count * 2, indices);
    if (!buffer) {
        throw Error("Cannot create index buffer");
    }
    return {buffer, count};
}

// Each level's geometry is built on the CPU and then uploaded; the CPU copy is dropped at the end
// of the iteration. positions holds three floats per vertex, hence the division by 3. A failed
// buffer throws and leaves the earlier levels filled.
void buildGridLevels(RenderContext& graphics) {
    for (int level = 0; level < GridLevelCount; ++level) {
        const int cells = gridCellsForLevel(level);
        const GridGeometry grid = buildGridGeometry(cells, gridCellSize(cells));
        GridLevel& target = graphics.gridLevels[static_cast<std::size_t>(level)];
        target.vertices =
            createVertexBuffer(graphics, static_cast<std::uint32_t>(grid.positions.size() / 3), grid.positions.data());
        target.indices =
            createIndexBuffer(graphics, static_cast<std::uint32_t>(grid.indices.size()), grid.indices.data());
    }
}

} // namespace vantorel
