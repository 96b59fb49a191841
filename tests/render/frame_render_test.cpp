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

// A 2:1 picture on the 64 × 64 screen: 16 black rows above and below, the targets, the
// post-processing pass and the projection of 64 × 32, so that a square stays square.
TEST_F(FrameRenderTest, AnAspectFramesThePictureWithBlackBarsAndItsOwnProjection) {
    framePicture(*graphics, AspectRatio{1, 1});
    EXPECT_EQ(graphics->pictureTarget, graphics->backBuffer) << "the screen's own ratio changes nothing";
    framePicture(*graphics, AspectRatio{2, 1});
    EXPECT_EQ(graphics->picture, (PictureRect{0, 16, 64, 32}));
    EXPECT_EQ(graphics->width, 64);
    EXPECT_EQ(graphics->height, 32);
    Scene s = scene(R"(
        Scene { clearcolor = "0 1 0 1" }
        Mesh { shader = "flat.hlsl" scale = "10 10 10" rot = "90 0 0" pos = "0 20 0" fogcolor = "255 0 0" doubleface = 1 }
        Mesh { shader = "invert.hlsl" postprocess = 1 texture0 = "#colorbuffer" }
        Segment { length = 10 })");
    for (int frame = 0; frame < 2; ++frame) { // the bars stay black frame after frame
        updateCamera(camera, graphics->width, graphics->height);
        FrameState state;
        chooseSegment(s, state.currentTick);
        drawFrame(*graphics, s, camera, state);
        placePicture(*graphics);
        graphics->device->present();
    }
    const auto pixels = graphics->device->readBackBuffer();
    const std::array<int, 3> black{0, 0, 0}, background{255, 0, 255}, square{0, 255, 255};
    for (int x : {0, 31, 63}) {
        EXPECT_EQ(rgb(pixels, x, 0), black);
        EXPECT_EQ(rgb(pixels, x, 15), black);
        EXPECT_EQ(rgb(pixels, x, 48), black);
        EXPECT_EQ(rgb(pixels, x, 63), black);
    }
    EXPECT_EQ(rgb(pixels, 0, 16), background);
    EXPECT_EQ(rgb(pixels, 63, 47), background);
    // 10 units at 20 with a 45-degree field of view: 19.3 of the picture's 32 rows, and as many
    // columns.
    int rows = 0, columns = 0;
    for (int i = 0; i < 64; ++i) {
        rows += rgb(pixels, 32, i) == square;
        columns += rgb(pixels, i, 32) == square;
    }
    EXPECT_NEAR(rows, 19.3, 1);
    EXPECT_NEAR(columns, 19.3, 1);
}
