// The overlay's draw path: blended, clipped triangles on the back buffer, scaled from display
// pixels, without disturbing the context's bindings; and GPU frame timing.
#include "gpu/device.h"
#include "gpu/overlay_renderer.h"
#include "gpu_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

using namespace vantorel;
using namespace vantorel::gpu;

namespace {

// The back buffer size; pixel() and the full-screen clips rely on it.
constexpr std::uint32_t Width = 64;
constexpr std::uint32_t Height = 32;

// The vertex shader passes positions straight through, and the pixel shader returns the b0 colour.
const char* ContextShader = R"(
cbuffer Frame : register(b0) { float4 color; };
float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1); }
float4 PS() : SV_Target { return color; }
)";

// Packs r into the low byte and a into the high byte, so on a little-endian machine the bytes lie
// in memory as r, g, b, a.
std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 | std::uint32_t{a} << 24;
}

// Two triangles over [x0, x1] x [y0, y1] in display pixels.
void addQuad(std::vector<OverlayVertex>& vertices, std::vector<std::uint16_t>& indices, float x0, float y0, float x1,
             float y1, std::uint32_t colour) {
    // Indices are relative to this vector's start, so quads in one list share one vertex
    // numbering; 16-bit indices limit a list to 65536 vertices.
    const auto first = static_cast<std::uint16_t>(vertices.size());
    // Corners go top-left, top-right, bottom-right, bottom-left and are split into triangles 0-1-2
    // and 0-2-3; every vertex samples the texture's centre at uv 0.5.
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
        vertices.push_back({x, y, 0.5f, 0.5f, colour});
    }
    for (const int i : {0, 1, 2, 0, 2, 3}) {
        indices.push_back(static_cast<std::uint16_t>(first + i));
    }
}

struct OverlayRendererTest : ::testing::Test {
    Device device{test::testDeviceConfig(Width, Height)};
    // A 2 x 2 font of four bytes per texel, all set to 255, so every sample is white.
    std::array<std::uint8_t, 16> white{};
    std::unique_ptr<OverlayRenderer> overlay;

    void SetUp() override {
        white.fill(255);
        overlay = std::make_unique<OverlayRenderer>(device, OverlayFont{2, 2, white.data()});
    }
    void TearDown() override { EXPECT_EQ(device.stats().validationMessages, 0u); }

    void clear(float r, float g, float b) {
        const float colour[] = {r, g, b, 1};
        device.clearColor(device.backBuffer(), colour);
    }

    std::array<int, 3> pixel(const std::vector<std::uint8_t>& image, std::uint32_t x, std::uint32_t y) {
        // Three channels only; alpha is never compared.
        const std::size_t i = (std::size_t{y} * Width + x) * 4;
        return {image[i], image[i + 1], image[i + 2]};
    }
};

TEST_F(OverlayRendererTest, DrawsBlendedClippedListsScaledOntoTheBackBuffer) {
    clear(0, 0, 1);
    // The display is half the back buffer's size: everything doubles.
    std::vector<OverlayVertex> first, second;
    std::vector<std::uint16_t> firstIndices, secondIndices;
    addQuad(first, firstIndices, 0, 0, 16, 16, rgba(255, 0, 0, 128)); // the left half, clipped to its top
    addQuad(second, secondIndices, 0, 0, 1, 1, 0);                     // a list's own vertex 0 ...
    addQuad(second, secondIndices, 16, 0, 32, 16, rgba(0, 255, 0, 255)); // ... and the right half, opaque
    // begin takes the display size, 32 x 16 here, and the total vertex and index counts of the
    // lists to be appended.
    overlay->begin(32, 16, static_cast<std::uint32_t>(first.size() + second.size()),
                   static_cast<std::uint32_t>(firstIndices.size() + secondIndices.size()));
    const OverlayListStart a = overlay->append(std::as_bytes(std::span(first)), firstIndices);
    const OverlayListStart b = overlay->append(std::as_bytes(std::span(second)), secondIndices);
    // append places each list after the previous one, which had 4 vertices and 6 indices.
    EXPECT_EQ(b.firstVertex, 4u);
    // The second draw starts 6 indices into list b, at its second quad, and adds b's firstVertex
    // 4, so its list-relative indices 4..7 reach vertices 8..11; the transparent first quad of b
    // is never drawn.
    EXPECT_EQ(b.firstIndex, 6u);
    // The clip is given as corners in display pixels: display rows 0 to 8, which are back buffer
    // rows 0 to 16.
    overlay->draw({0, 0, 32, 8}, 6, a.firstIndex, a.firstVertex);
    // The second quad's indices are 4..7 of its list; drawn with the list's vertex offset.
    overlay->draw({-100, -100, 100, 100}, 6, b.firstIndex + 6, b.firstVertex);
    // x1 equals x0, so the clip has no width.
    overlay->draw({10, 10, 10, 30}, 6, a.firstIndex, a.firstVertex); // empty clip: nothing
    overlay->end();
    device.present();
    const std::vector<std::uint8_t> image = device.readBackBuffer();

    // Red at alpha 128 over blue gives 255 x 128/255 = 128 red and 255 x 127/255 = 127 blue.
    EXPECT_EQ(pixel(image, 5, 3), (std::array<int, 3>{128, 0, 127})); // half red over blue
    EXPECT_EQ(pixel(image, 31, 15), (std::array<int, 3>{128, 0, 127}));
    EXPECT_EQ(pixel(image, 5, 16), (std::array<int, 3>{0, 0, 255})); // below the clip
    EXPECT_EQ(pixel(image, 5, 31), (std::array<int, 3>{0, 0, 255}));
    // Display x 16 to 32 becomes back buffer x 32 to 64 over the full height, all of it inside the
    // unlimited clip.
    EXPECT_EQ(pixel(image, 32, 0), (std::array<int, 3>{0, 255, 0})); // opaque green, twice as large
    EXPECT_EQ(pixel(image, 63, 31), (std::array<int, 3>{0, 255, 0}));
}

TEST_F(OverlayRendererTest, TheContextDrawsAsBeforeAfterAnOverlayPass) {
    const auto vs = test::compileHlsl(ContextShader, shaderc_vertex_shader, "VS");
    const auto ps = test::compileHlsl(ContextShader, shaderc_fragment_shader, "PS");
    Program* program = device.createProgram({vs, ps, {}, {}, {}}, nullptr);
    const float positions[] = {-1, -1, 0.5f, 3, -1, 0.5f, -1, 3, 0.5f};
    const std::uint16_t triangle[] = {0, 2, 1, 0};
    Buffer* vertices = device.createBuffer(BufferKind::Vertex, sizeof(positions), positions);
    Buffer* indices = device.createBuffer(BufferKind::Index, sizeof(triangle), triangle);
    Buffer* constants = device.createBuffer(BufferKind::Constant, 16, nullptr);
    ASSERT_TRUE(program && vertices && indices && constants);
    device.setProgram(program);
    device.setVertexBuffer(vertices);
    device.setIndexBuffer(indices);
    device.setConstantBuffer(0, constants);
    device.setRasterizer({FillMode::Solid, CullMode::None, true, false});
    device.setRenderTargets(device.backBuffer(), nullptr);
    const float yellow[] = {1, 1, 0, 1};
    device.updateSubresource(constants, yellow, sizeof(yellow));

    std::vector<OverlayVertex> quad;
    std::vector<std::uint16_t> quadIndices;
    addQuad(quad, quadIndices, 0, 0, 64, 32, rgba(255, 255, 255, 255));
    // Each frame draws the context's triangle, runs an overlay pass over the left half, then draws
    // the triangle again. Yellow on the left shows that the second draw used the context's program
    // and bindings after the overlay pass.
    for (int frame = 0; frame < 3; ++frame) {
        clear(0, 0, 0);
        device.drawIndexed(3);
        // The display equals the back buffer here, so nothing is scaled.
        overlay->begin(Width, Height, 4, 6);
        overlay->append(std::as_bytes(std::span(quad)), quadIndices);
        overlay->draw({0, 0, 32, 32}, 6, 0, 0); // the left half white
        overlay->end();
        device.drawIndexed(3); // the context's own pipeline and bindings again: yellow on top
        device.present();
    }
    const std::vector<std::uint8_t> image = device.readBackBuffer();
    EXPECT_EQ(pixel(image, 3, 3), (std::array<int, 3>{255, 255, 0}));
    EXPECT_EQ(pixel(image, 60, 3), (std::array<int, 3>{255, 255, 0}));
}

TEST_F(OverlayRendererTest, BuffersGrowWithoutNewPipelinesAndTimingReadsTheGpu) {
    // Counted after the overlay is constructed, so any pipeline created while its buffers grow
    // would show.
    const std::uint64_t pipelines = device.stats().pipelinesCreated;
    std::vector<OverlayVertex> many;
    std::vector<std::uint16_t> manyIndices;
    // The 1-pixel-wide, full-height quads repeat over x 0 to 63, so the whole target ends blue;
    // 4000 quads need 24,000 indices.
    for (int i = 0; i < 4000; ++i) { // 16,000 vertices: 320 KB, more than the first buffers hold
        const float x = static_cast<float>(i % 64);
        addQuad(many, manyIndices, x, 0, x + 1, 32, rgba(0, 0, 255, 255));
    }
    device.setGpuTiming(true);
    for (int frame = 0; frame < 4; ++frame) {
        clear(1, 0, 0);
        // Room for only 6 indices while 24,000 are appended, and this pass draws nothing.
        overlay->begin(Width, Height, static_cast<std::uint32_t>(many.size()), 6);
        // Beyond the room begin() made: ignored, not written past the buffer.
        overlay->append(std::as_bytes(std::span(many)), manyIndices);
        overlay->end();
        overlay->begin(Width, Height, static_cast<std::uint32_t>(many.size()),
                       static_cast<std::uint32_t>(manyIndices.size()));
        overlay->append(std::as_bytes(std::span(many)), manyIndices);
        // One draw covers every index; the next starts exactly at the end and must draw nothing
        // and raise no validation message.
        overlay->draw({0, 0, Width, Height}, static_cast<std::uint32_t>(manyIndices.size()), 0, 0);
        overlay->draw({0, 0, Width, Height}, 6, static_cast<std::uint32_t>(manyIndices.size()), 0); // past the end
        overlay->end();
        device.present();
    }
    const std::vector<std::uint8_t> image = device.readBackBuffer();
    EXPECT_EQ(pixel(image, 40, 20), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(device.stats().pipelinesCreated, pipelines);
    // Checked after four timed frames; the range is loose, above 0 and below 10 seconds.
    ASSERT_TRUE(device.gpuFrameMilliseconds().has_value()); // lavapipe and GPUs have timestamps
    EXPECT_GT(*device.gpuFrameMilliseconds(), 0.0);
    EXPECT_LT(*device.gpuFrameMilliseconds(), 10000.0);
    device.setGpuTiming(false);
    // Once timing is off, no measurement is returned.
    EXPECT_FALSE(device.gpuFrameMilliseconds().has_value());
}

} // namespace
