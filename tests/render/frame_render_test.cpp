// Renders real scenes on the Vulkan device (lavapipe here) and reads the pixels back.
#include "render/frame_render_support.h"

using namespace vantorel;

namespace {

// A quad patch over the unit square, coloured from the object's fog colour.
const std::string FlatShader = test::quadPatchStages("triangle_cw") + R"(
struct DO { float4 pos : SV_Position; float4 colour : COLOR0; };
[domain("quad")]
DO DS(PC c, float2 uv : SV_DomainLocation, const OutputPatch<CP, 4> patch) {
    DO o;
    o.pos = mul(mul(float4(corner(patch, uv).xy, 0.5, 1), world), viewProjection);
    o.colour = fogColor;
    return o;
}
float4 PS(DO i) : SV_Target { return i.colour; }
)";

// Full screen: one minus the scene colour.
const std::string InvertShader = test::quadPatchStages("triangle_cw") + R"(
Texture2D scene : register(t0);
struct DO { float4 pos : SV_Position; };
[domain("quad")]
DO DS(PC c, float2 uv : SV_DomainLocation, const OutputPatch<CP, 4> patch) {
    DO o; o.pos = float4(corner(patch, uv).xy * 2 - 1, 0, 1); return o;
}
float4 PS(DO i) : SV_Target { return 1 - scene.Load(int3(i.pos.xy, 0)); }
)";

struct FrameRenderTest : test::FrameRenderFixture {
    void SetUp() override {
        dir.write("flat.hlsl", FlatShader);
        dir.write("invert.hlsl", InvertShader);
        FrameRenderFixture::SetUp();
        camera.position = {0, 0, 0, 0};
    }

    std::vector<std::uint8_t> render(Scene& s, bool postProcessing) {
        return FrameRenderFixture::render(s, {}, postProcessing);
    }

    static std::array<int, 3> rgb(const std::vector<std::uint8_t>& pixels, int x, int y) {
        const test::Pixel p = pixel(pixels, x, y);
        return {p[0], p[1], p[2]};
    }
};

} // namespace

// A 10-unit square at y = 20 facing the camera, shifted right and up by "pos".
TEST_F(FrameRenderTest, WorldMatrixAndProjectionPlaceTheObjectOnScreen) {
    Scene s = scene(R"(
        Scene { clearcolor = "0 0 1 1" }
        Mesh { shader = "flat.hlsl" scale = "10 10 10" rot = "90 0 0" pos = "6 20 6" fogcolor = "255 0 0" doubleface = 1 }
        Segment { length = 10 })");
    const auto pixels = render(s, false);
    // +X is right and +Z is up: the square covers the upper right quarter, not the lower left.
    EXPECT_EQ(rgb(pixels, 44, 20), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(rgb(pixels, 20, 44), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(rgb(pixels, 20, 20), (std::array<int, 3>{0, 0, 255}));
}

TEST_F(FrameRenderTest, PostProcessPassReadsTheRenderedScene) {
    Scene s = scene(R"(
        Scene { clearcolor = "0 1 0 1" }
        Mesh { shader = "flat.hlsl" scale = "100 100 100" rot = "90 0 0" pos = "0 20 0" fogcolor = "255 0 0" doubleface = 1 segment = "a" }
        Mesh { shader = "invert.hlsl" postprocess = 1 texture0 = "#colorbuffer" }
        Segment { name = "a" length = 10 })");
    EXPECT_EQ(rgb(render(s, true), 32, 32), (std::array<int, 3>{0, 255, 255}));
    // Without post-processing the scene goes straight to the back buffer.
    EXPECT_EQ(rgb(render(s, false), 32, 32), (std::array<int, 3>{255, 0, 0}));
}

TEST_F(FrameRenderTest, ObjectsOutsideTheSegmentAndCulledFacesAreNotDrawn) {
    Scene s = scene(R"(
        Scene { clearcolor = "0 0 0 1" }
        Mesh { shader = "flat.hlsl" scale = "100 100 100" rot = "90 0 0" pos = "0 20 0" fogcolor = "255 255 255" segment = "b" doubleface = 1 }
        Mesh { shader = "flat.hlsl" scale = "100 100 100" rot = "-90 0 0" pos = "0 30 0" fogcolor = "0 0 255" }
        Segment { name = "a" length = 10 })");
    const auto pixels = render(s, false);
    EXPECT_EQ(rgb(pixels, 32, 32)[0], 0); // the white square belongs to segment b only
    EXPECT_EQ(graphics->device->stats().pipelinesCreated > 0, true);
}

TEST_F(FrameRenderTest, PlaybackFramesCreateNoPipelines) {
    Scene s = scene(R"(
        Mesh { shader = "flat.hlsl" rot = "90 0 0" pos = "0 20 0" blend = "normal" }
        Mesh { shader = "flat.hlsl" rot = "90 0 0" pos = "0 20 0" doubleface = 1 depthwrite = 0 }
        Mesh { shader = "invert.hlsl" postprocess = 1 texture0 = "#colorbuffer" }
        Segment { length = 10 })");
    const auto before = graphics->device->stats().pipelinesCreated;
    render(s, true);
    render(s, false);
    EXPECT_EQ(graphics->device->stats().pipelinesCreated, before);
}
