// Blend modes, face culling, wireframe and bound boxes of meshes, rendered and read back.
#include "frame_render_support.h"

#include <algorithm>
#include <cmath>

using namespace vantorel;
using namespace vantorel::test;

namespace {

// Only the grid's first patch, stretched over the object's unit square: one quad of two
// triangles. Every other patch lies outside the screen.
std::string singleQuadShader(const std::string& topology, const std::string& pixelStage) {
    return quadPatchStages(topology) + R"(
struct DO { float4 pos : SV_Position; };
[domain("quad")]
DO DS(PC c, float2 uv : SV_DomainLocation, const OutputPatch<CP, 4> patch) {
    DO o;
    const float3 p = corner(patch, uv);
    o.pos = any(patch[0].p.xy > 0) ? float4(3, 3, 0.5, 1) : clipPosition(p.xy / patch[0].p.z);
    return o;
}
)" + pixelStage;
}

const char* FogColourOpaque = "float4 PS(DO i) : SV_Target { return float4(fogColor.rgb, 1); }\n";

struct FrameStatesTest : FrameRenderFixture {
    void SetUp() override {
        FrameRenderFixture::SetUp();
        dir.write("colour.hlsl", clipSpaceShader(FogColourPixelStage));
        dir.write("facing.hlsl", singleQuadShader("triangle_cw", FogColourOpaque));
        dir.write("away.hlsl", singleQuadShader("triangle_ccw", FogColourOpaque));
        dir.write("hidden.hlsl",
                  singleQuadShader("triangle_cw", "float4 PS(DO i) : SV_Target { discard; return 0; }\n"));
        dir.write("fullscreen.hlsl", quadPatchStages("triangle_cw") + R"(
struct DO { float4 pos : SV_Position; };
[domain("quad")]
DO DS(PC c, float2 uv : SV_DomainLocation, const OutputPatch<CP, 4> patch) {
    DO o; o.pos = float4(corner(patch, uv).xy * 2 - 1, 0.5, 1); return o;
}
float4 PS(DO i) : SV_Target { return float4(0, 0, 1, 1); }
)");
    }

    static int countPixels(const std::vector<std::uint8_t>& rgba, const Pixel& colour) {
        int count = 0;
        for (int y = 0; y < RenderSize; ++y) {
            for (int x = 0; x < RenderSize; ++x) {
                count += pixel(rgba, x, y) == colour ? 1 : 0;
            }
        }
        return count;
    }
};

constexpr float Source[3] = {0.6f, 0.2f, 0.8f};
constexpr float SourceAlpha = 0.4f;
constexpr float Background[3] = {0.2f, 0.4f, 0.6f};

// The colour equation of each "blend" value, applied to one channel.
float blendChannel(const std::string& mode, float s, float d) {
    if (mode.empty()) {
        return s; // no "blend": opaque
    }
    if (mode == "normal") {
        return s * SourceAlpha + d * (1 - SourceAlpha);
    }
    if (mode == "subtract") {
        return s - d;
    }
    if (mode == "revsubtract") {
        return d - s;
    }
    if (mode == "max") {
        return std::max(s, d);
    }
    if (mode == "min") {
        return std::min(s, d);
    }
    return s + d;
}

int toByte(float value) {
    return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
}

} // namespace

// Eight 8-pixel columns over a known background, one per "blend" value; the last has none.
TEST_F(FrameStatesTest, EachBlendModeCombinesTheObjectWithTheBackground) {
    const std::vector<std::string> modes{"normal", "subtract", "revsubtract", "max",
                                         "min",    "add",      "Normal",      ""};
    std::string text = "Scene { clearcolor = \"0.2 0.4 0.6 1\" }\n";
    for (std::size_t i = 0; i < modes.size(); ++i) {
        text += "Mesh { shader = \"colour.hlsl\" fogcolor = \"153 51 204\" gamma = 0.4 lod = 6 scale = "
                "\"0.25 0.5 1\" pos = \"" +
                std::to_string(-0.875 + 0.25 * static_cast<double>(i)) + " 0 0\"";
        if (!modes[i].empty()) {
            text += " blend = \"" + modes[i] + "\"";
        }
        text += " }\n";
    }
    text += "Segment { length = 10 }\n";
    Scene s = scene(text);
    const auto rgba = render(s);
    for (std::size_t i = 0; i < modes.size(); ++i) {
        // Alpha is never blended: source alpha times one plus destination alpha times zero.
        const Pixel expected{toByte(blendChannel(modes[i], Source[0], Background[0])),
                             toByte(blendChannel(modes[i], Source[1], Background[1])),
                             toByte(blendChannel(modes[i], Source[2], Background[2])), toByte(SourceAlpha)};
        EXPECT_TRUE(near(pixel(rgba, 8 * static_cast<int>(i) + 4, 32), expected))
            << "blend \"" << modes[i] << "\"";
    }
    EXPECT_TRUE(near(pixel(rgba, 4, 8), {51, 102, 153, 255}, 0)); // above the columns: the background
}

// Quadrants: top left faces the viewer, top right faces away, bottom left faces away but is
// doubleface. Each quad spans pixel centres 0.5 to 31.5 of its quadrant.
TEST_F(FrameStatesTest, BackFacesNeedDoublefaceAndWireframeDrawsOnlyFrontEdges) {
    Scene s = scene(R"(
        Scene { clearcolor = "0 0 0 1" }
        Mesh { shader = "facing.hlsl" fogcolor = "255 0 0" scale = "0.96875 0.96875 1" pos = "-0.5 0.5 0" lod = 6 }
        Mesh { shader = "away.hlsl" fogcolor = "0 255 0" scale = "0.96875 0.96875 1" pos = "0.5 0.5 0" lod = 6 }
        Mesh { shader = "away.hlsl" fogcolor = "0 0 255" scale = "0.96875 0.96875 1" pos = "-0.5 -0.5 0" doubleface = 1 lod = 6 }
        Segment { length = 10 })");
    const Pixel clear{0, 0, 0, 255};
    const Pixel red{255, 0, 0, 255};
    const Pixel blue{0, 0, 255, 255};
    // Away from the outline and both diagonals of the quad.
    const std::array<std::array<int, 2>, 4> interior{{{16, 8}, {8, 16}, {24, 16}, {16, 24}}};
    const std::array<std::array<int, 2>, 4> outline{{{0, 16}, {31, 16}, {16, 0}, {16, 31}}};

    const auto solid = render(s);
    for (const auto& [x, y] : interior) {
        EXPECT_EQ(pixel(solid, x, y), red) << x << ", " << y;
        EXPECT_EQ(pixel(solid, x + 32, y), clear) << "back face drawn without doubleface";
        EXPECT_EQ(pixel(solid, x, y + 32), blue) << "doubleface back face not drawn";
    }

    DrawSettings wireframe;
    wireframe.wireframe = true;
    const auto lines = render(s, wireframe);
    for (const auto& [x, y] : interior) {
        EXPECT_EQ(pixel(lines, x, y), clear) << x << ", " << y;
    }
    for (const auto& [x, y] : outline) {
        EXPECT_EQ(pixel(lines, x, y), red) << x << ", " << y;
    }
    const int edgePixels = countPixels(lines, red);
    EXPECT_GE(edgePixels, 4 * 31);      // the outline
    EXPECT_LE(edgePixels, 4 * 32 + 40); // and one diagonal
    // The wireframe state culls back faces, doubleface or not.
    EXPECT_EQ(countPixels(lines, blue), 0);
    EXPECT_EQ(countPixels(lines, clear), RenderSize * RenderSize - edgePixels);
}

// The object's own patch draws nothing; its box is the unit cube through its world matrix,
// here pixel centres 16.5 to 48.5 across and rows 15.5 to 47.5 down, with the line from the
// centre up to the top face along column 32.
TEST_F(FrameStatesTest, BoundBoxesOutlineTheObjectButNotPostprocessObjects) {
    Scene s = scene(R"(
        Scene { clearcolor = "0 0 0 1" }
        Mesh { shader = "hidden.hlsl" scale = "1 1 1" pos = "0.015625 0.015625 0" depthwrite = 0 lod = 6 }
        Segment { length = 10 })");
    const Pixel clear{0, 0, 0, 255};
    const Pixel yellow{255, 255, 0, 255};
    const std::array<std::array<int, 2>, 5> box{{{16, 31}, {48, 31}, {24, 15}, {40, 47}, {32, 24}}};
    const std::array<std::array<int, 2>, 3> inside{{{24, 31}, {40, 40}, {40, 24}}};

    EXPECT_EQ(countPixels(render(s), clear), RenderSize * RenderSize);

    DrawSettings bounds;
    bounds.showBounds = true;
    const auto shown = render(s, bounds);
    for (const auto& [x, y] : box) {
        EXPECT_EQ(pixel(shown, x, y), yellow) << x << ", " << y;
    }
    for (const auto& [x, y] : inside) {
        EXPECT_EQ(pixel(shown, x, y), clear) << x << ", " << y;
    }
    EXPECT_EQ(pixel(shown, 8, 8), clear);
    EXPECT_EQ(pixel(shown, 56, 56), clear);

    // The same box on a postprocess object covering the screen: never drawn.
    Scene post = scene(R"(
        Scene { clearcolor = "0 0 0 1" }
        Mesh { shader = "fullscreen.hlsl" postprocess = 1 scale = "1 1 1" pos = "0.015625 0.015625 0" lod = 6 }
        Segment { length = 10 })");
    EXPECT_EQ(countPixels(render(post, bounds, true), {0, 0, 255, 255}), RenderSize * RenderSize);
}

// HLSL "discard" (a demote to helper invocation in SPIR-V) needs a device feature; without it
// the shader module is invalid.
TEST_F(FrameStatesTest, DiscardedPixelsKeepTheBackground) {
    dir.write("halfdiscard.hlsl", clipSpaceShader(R"(
float4 PS(DO i) : SV_Target {
    if (i.uv.x < 0.5) {
        discard;
    }
    return float4(1, 0, 0, 1);
}
)"));
    Scene s = scene(R"(
        Scene { clearcolor = "0 0 1 1" }
        Mesh { shader = "halfdiscard.hlsl" lod = 6 scale = "2 2 1" }
        Segment { length = 10 })");
    const auto rgba = render(s);
    EXPECT_EQ(pixel(rgba, 16, 32), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixel(rgba, 48, 32), (Pixel{255, 0, 0, 255}));
}
