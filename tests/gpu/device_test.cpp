/*
 * Drives a validating 64 x 32 device through a full-screen triangle, whose pixel shader returns
 * the frame colour constant plus a sample from texture slot 3, and reads back the back buffer
 * bytes. The fixture creates and binds every resource before each test, and each test then sets
 * constants and targets and draws. TearDown fails any test that raised a validation message. The
 * tests cover clears, per-draw constants beyond the constant ring, pipeline caching, rendering to
 * a texture and sampling it, replacing a program and texture staged on another thread, and
 * streaming texture updates across frames.
 */
#include "gpu/device.h"
#include "gpu_test_support.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vantorel;
using namespace vantorel::gpu;

namespace {

// b0 holds the colour, and b1 holds an offset whose x and y move the triangle while z and w are
// unused; uv maps clip space -1..1 to 0..1.
const char* FullScreenShader = R"(
cbuffer Frame : register(b0) { float4 color; };
cbuffer Object : register(b1) { float4 offset; };
Texture2D tex : register(t3);
SamplerState clampSampler : register(s0);
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
VsOut VS(float3 p : POSITION) {
    VsOut o;
    o.pos = float4(p.xy + offset.xy, p.z, 1);
    o.uv = p.xy * 0.5 + 0.5;
    return o;
}
float4 PS(VsOut i) : SV_Target {
    return color + tex.SampleLevel(clampSampler, i.uv, 0);
}
)";

struct DeviceTest : ::testing::Test {
    // The size matches the 64-pixel row stride assumed by pixel().
    Device device{test::testDeviceConfig(64, 32)};
    Texture* color = nullptr;
    Texture* depth = nullptr;
    Program* program = nullptr;
    Buffer* vertices = nullptr;
    Buffer* indices = nullptr;
    Buffer* frame = nullptr;
    Buffer* object = nullptr;

    void SetUp() override {
        color = device.createTexture({64, 32, Format::B8G8R8A8Unorm, true, false}, nullptr, 0);
        depth = device.createTexture({64, 32, Format::D24UnormS8Uint, false, true}, nullptr, 0);
        const auto vs = test::compileHlsl(FullScreenShader, shaderc_vertex_shader, "VS");
        const auto ps = test::compileHlsl(FullScreenShader, shaderc_fragment_shader, "PS");
        program = device.createProgram({vs, ps, {}, {}, {}}, nullptr);
        // One triangle covering the screen at depth 0.5.
        const float positions[] = {-1, -1, 0.5f, 3, -1, 0.5f, -1, 3, 0.5f};
        // Four 16-bit indices make an 8-byte buffer; drawIndexed(3) uses only the first three.
        const std::uint16_t triangle[] = {0, 2, 1, 0};
        vertices = device.createBuffer(BufferKind::Vertex, sizeof(positions), positions);
        indices = device.createBuffer(BufferKind::Index, sizeof(triangle), triangle);
        frame = device.createBuffer(BufferKind::Constant, 16, nullptr);
        object = device.createBuffer(BufferKind::Constant, 16, nullptr);
        // A fatal failure in SetUp makes googletest skip the test body.
        ASSERT_TRUE(color && depth && program && vertices && indices && frame && object);
        device.setVertexBuffer(vertices);
        device.setIndexBuffer(indices);
        device.setTopology(Topology::TriangleList);
        device.setProgram(program);
        device.setConstantBuffer(0, frame);
        device.setConstantBuffer(1, object);
        device.setRasterizer({FillMode::Solid, CullMode::None, true, false});
    }

    // Runs after every test, so a validation message fails it even when the pixels match.
    void TearDown() override { EXPECT_EQ(device.stats().validationMessages, 0u); }

    void setColor(float r, float g, float b, float a) {
        const float rgba[] = {r, g, b, a};
        device.updateSubresource(frame, rgba, sizeof(rgba));
    }

    // Row-major, 64 pixels to a row and 4 bytes per pixel in R, G, B, A order, the order the clear
    // test confirms.
    std::array<int, 4> pixel(const std::vector<std::uint8_t>& rgba, int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * 64 + static_cast<std::size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

} // namespace

TEST_F(DeviceTest, ClearsAndReadsBackTheBackBuffer) {
    const float grey[] = {0.5f, 0.25f, 1.0f, 1.0f};
    device.clearColor(device.backBuffer(), grey);
    device.present();
    const auto rgba = device.readBackBuffer();
    // 0.5 and 0.25 of 255 are 127.5 and 63.75, which round to 128 and 64.
    EXPECT_EQ(pixel(rgba, 10, 10), (std::array<int, 4>{128, 64, 255, 255}));
}

TEST_F(DeviceTest, EachDrawSeesTheConstantsSetBeforeIt) {
    device.setRenderTargets(device.backBuffer(), nullptr);
    const float black[] = {0, 0, 0, 1};
    device.clearColor(device.backBuffer(), black);
    setColor(1, 0, 0, 1);
    const float left[] = {-1, 0, 0, 0};
    device.updateSubresource(object, left, sizeof(left));
    device.drawIndexed(3);
    setColor(0, 1, 0, 1);
    // Shifted one clip unit left, the triangle still reaches nearly across the middle row; shifted
    // right, it covers only x >= 0, pixels 32 to 63. So pixel 60 ends green and pixel 5 keeps the
    // red.
    const float right[] = {1, 0, 0, 0};
    device.updateSubresource(object, right, sizeof(right));
    device.drawIndexed(3);
    device.present();
    const auto rgba = device.readBackBuffer();
    EXPECT_EQ(pixel(rgba, 5, 16), (std::array<int, 4>{255, 0, 0, 255}));  // only the first draw
    EXPECT_EQ(pixel(rgba, 60, 16), (std::array<int, 4>{0, 255, 0, 255})); // the second draws last
}

TEST_F(DeviceTest, TexturesReadZeroWhenUnboundAndSampleWhatWasRendered) {
    device.setRenderTargets(color, depth);
    const float black[] = {0, 0, 0, 0};
    device.clearColor(color, black);
    device.clearDepth(depth, 1.0f);
    setColor(0.25f, 0.5f, 0, 1); // tex slot 3 unbound: adds zero
    device.drawIndexed(3);

    device.setRenderTargets(device.backBuffer(), nullptr);
    device.setShaderResource(3, color);
    setColor(0, 0, 0.5f, 0);
    device.drawIndexed(3);
    device.present();
    auto rgba = device.readBackBuffer();
    // The second pass samples the first pass's output: 0.25 and 0.5, plus the constant's 0.5 blue,
    // give 64, 128, 128, and alpha 1 from the texture gives 255.
    EXPECT_EQ(pixel(rgba, 32, 16), (std::array<int, 4>{64, 128, 128, 255}));

    // The depth buffer is readable too: 0.5 written by the first pass.
    device.setShaderResource(3, depth);
    setColor(0, 0, 0, 1);
    device.drawIndexed(3);
    device.present();
    rgba = device.readBackBuffer();
    // 0.5 of 255 rounds to 128; only the red channel is checked.
    EXPECT_EQ(pixel(rgba, 32, 16)[0], 128);
}

// The first draw creates a pipeline and the second reuses it. The additive blend needs a second
// pipeline, and going back to no blend finds the first again, so the count stays at 2.
TEST_F(DeviceTest, PipelinesAreCachedByState) {
    device.setRenderTargets(device.backBuffer(), nullptr);
    device.drawIndexed(3);
    device.drawIndexed(3);
    EXPECT_EQ(device.stats().pipelinesCreated, 1u);
    const BlendDesc additive{true, BlendFactor::One, BlendFactor::One, BlendOp::Add};
    device.setBlend(&additive);
    device.drawIndexed(3);
    device.setBlend(nullptr);
    device.drawIndexed(3);
    EXPECT_EQ(device.stats().pipelinesCreated, 2u);
    device.present();
}

// More constant updates than one frame's ring holds: the ring is flushed and every draw still
// reads its own values.
TEST_F(DeviceTest, ConstantsSurviveAFullRing) {
    device.setRenderTargets(device.backBuffer(), nullptr);
    const BlendDesc additive{true, BlendFactor::One, BlendFactor::One, BlendOp::Add};
    device.setBlend(&additive);
    const float black[] = {0, 0, 0, 1};
    device.clearColor(device.backBuffer(), black);
    constexpr int Draws = 20000; // 2 x 20000 aligned copies exceed the 4 MiB ring
    for (int i = 0; i < Draws; ++i) {
        // Only the draws with i = 999, 1999 and so on add 1/255 of red; with additive blending
        // that makes 20 in all.
        const float step = (i % 1000 == 999) ? 1.0f / 255.0f : 0.0f;
        setColor(step, 0, 0, 0);
        // The shader reads only the offset's x and y, so w = i changes the bytes of every update
        // without moving the triangle.
        const float none[] = {0, 0, 0, static_cast<float>(i)};
        device.updateSubresource(object, none, sizeof(none));
        device.drawIndexed(3);
    }
    device.present();
    // Twenty draws each added one step of red; all the others added nothing.
    EXPECT_EQ(pixel(device.readBackBuffer(), 32, 16)[0], 20);
}

TEST_F(DeviceTest, ProgramAndTextureStagedOnAnotherThreadReplaceTheirTargetsUnderTheSameHandles) {
    const std::uint32_t red = 0xFF0000FF; // RGBA8 bytes: 255 0 0 255
    Texture* texture = device.createTexture({1, 1, Format::R8G8B8A8Unorm, false, false}, &red, 4);
    device.setShaderResource(3, texture);
    device.setRenderTargets(device.backBuffer(), nullptr);
    setColor(0, 0, 0.2f, 0);
    device.drawIndexed(3);
    device.present();
    // Constant blue 0.2 plus the red texel gives 255, 0, 51 (0.2 x 255), 255.
    EXPECT_EQ(pixel(device.readBackBuffer(), 10, 10), (std::array<int, 4>{255, 0, 51, 255}));
    // This recorded description is what the worker stages again, so after the replacement the draw
    // finds a pipeline instead of creating one.
    const std::vector<PipelineDesc> pipelines = device.pipelinesOf(program);
    ASSERT_EQ(pipelines.size(), 1u);
    EXPECT_EQ(pipelines[0].colorFormat, device.backBufferFormat());
    const std::uint64_t created = device.stats().pipelinesCreated;

    // The new code doubles the colour; the new texture is green, 2 x 2, in another format.
    std::string doubled = FullScreenShader;
    // "return color" is 12 characters long, replaced by "return color * 2".
    doubled.replace(doubled.find("return color"), 12, "return color * 2");
    const auto vs = test::compileHlsl(FullScreenShader, shaderc_vertex_shader, "VS");
    const auto ps = test::compileHlsl(doubled, shaderc_fragment_shader, "PS");
    // 2 x 2 texels of opaque RGBA16 unorm green; each row is two 8-byte texels, hence the 16-byte
    // pitch.
    const std::uint16_t green[4][4] = {
        {0, 65535, 0, 65535}, {0, 65535, 0, 65535}, {0, 65535, 0, 65535}, {0, 65535, 0, 65535}};
    StagedProgram stagedProgram;
    StagedTexture stagedTexture;
    // The worker only stages. Nothing it makes is drawn until the main thread calls replaceProgram
    // and replaceTexture after join().
    std::thread worker([&] {
        stagedProgram = device.stageProgram({vs, ps, {}, {}, {}}, nullptr);
        device.stagePipeline(stagedProgram, pipelines[0]);
        stagedTexture = device.stageTexture({2, 2, Format::R16G16B16A16Unorm, false, false}, green, 16);
    });
    // Frames go on meanwhile with the old program and texture.
    for (int frame = 0; frame < 3; ++frame) {
        device.drawIndexed(3);
        device.present();
    }
    worker.join();
    ASSERT_TRUE(stagedProgram && stagedTexture);

    device.replaceProgram(program, std::move(stagedProgram));
    device.replaceTexture(texture, std::move(stagedTexture));
    for (int frame = 0; frame < 3; ++frame) { // past the frames in flight: what was replaced goes
        device.drawIndexed(3);
        device.present();
    }
    // Doubled blue 0.4 gives 102 and the green texel gives 255; the draw still goes through the
    // old program handle and the texture bound to slot 3.
    EXPECT_EQ(pixel(device.readBackBuffer(), 10, 10), (std::array<int, 4>{0, 255, 102, 255}))
        << "the bindings of the old handles draw the new program and texture";
    EXPECT_EQ(device.stats().pipelinesCreated, created) << "the draw found the staged pipeline";
    EXPECT_EQ(device.stats().pipelinesStaged, 1u);
    EXPECT_EQ(device.pipelinesOf(program).size(), 1u);

    // A staged texture can also become a texture of its own; a failed staging gives nothing.
    Texture* added = device.adoptTexture(device.stageTexture({2, 2, Format::R16G16B16A16Unorm, false, false}, green, 16));
    device.setShaderResource(3, added);
    device.drawIndexed(3);
    device.present();
    EXPECT_EQ(pixel(device.readBackBuffer(), 10, 10), (std::array<int, 4>{0, 255, 102, 255}));
    // With a row pitch of 4 bytes, half of what one 2-texel RGBA8 row takes, staging returns a
    // value that tests false.
    EXPECT_FALSE(device.stageTexture({2, 2, Format::R8G8B8A8Unorm, false, false}, green, 4));
    const std::vector<std::uint8_t> truncated(ps.begin(), ps.end() - 1);
    // Starting at Vertex shows that the failing stage is written back: the shortened pixel shader
    // reports Pixel.
    ProgramStage failed = ProgramStage::Vertex;
    EXPECT_FALSE(device.stageProgram({vs, truncated, {}, {}, {}}, &failed));
    EXPECT_EQ(failed, ProgramStage::Pixel);
}

TEST_F(DeviceTest, AStreamingTextureGivesEachFrameTheTexelsUpdatedBeforeItsDraws) {
    const float zero = 0;
    // A 1 x 1 one-float texture starting at 0. A plain texture refuses updateTexture, and a
    // streaming texture with the same fourth flag as the colour target is not created.
    Texture* streamed = device.createStreamingTexture({1, 1, Format::R32Float, false, false}, &zero, 4);
    ASSERT_NE(streamed, nullptr);
    EXPECT_FALSE(device.updateTexture(color, &zero, 4)) << "not a streaming texture";
    EXPECT_EQ(device.createStreamingTexture({4, 4, Format::R32Float, true, false}, nullptr, 0), nullptr);

    // Every draw adds the texel to the back buffer's red, which no frame clears: frames in flight
    // must each keep their own texel, and a second update in a frame must not reach the draw
    // before it.
    const float black[] = {0, 0, 0, 0};
    device.clearColor(device.backBuffer(), black);
    device.setRenderTargets(device.backBuffer(), nullptr);
    device.setShaderResource(3, streamed);
    // Only enabled and dstColor are set, and the rest keep BlendDesc's defaults. Under them each
    // draw adds its output to the target, and that output is the texel alone since the colour
    // constant is zero.
    BlendDesc add;
    add.enabled = true;
    add.dstColor = BlendFactor::One;
    device.setBlend(&add);
    setColor(0, 0, 0, 0);
    for (const float texel : {13 / 255.0f, 25 / 255.0f, 38 / 255.0f}) {
        ASSERT_TRUE(device.updateTexture(streamed, &texel, 4));
        device.drawIndexed(3);
        device.present();
    }
    for (const float texel : {5 / 255.0f, 20 / 255.0f}) {
        ASSERT_TRUE(device.updateTexture(streamed, &texel, 4));
        device.drawIndexed(3);
    }
    device.present();
    // The three frames add 13, 25 and 38; the last frame's two draws add 5 and 20, each its own
    // update, for 101.
    EXPECT_EQ(pixel(device.readBackBuffer(), 10, 10)[0], 13 + 25 + 38 + 5 + 20);
}
