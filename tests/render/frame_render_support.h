#pragma once

// A headless 64 × 64 device with the shared resources, data files in a temporary folder, and
// scenes read from text and drawn with drawFrame; pixels are read back from the back buffer.
#include "assets/data_files.h"
#include "decl/declarations.h"
#include "error.h"
#include "render/line_helper.h"
#include "render/mesh.h"
#include "render/quad_patch_shader.h"
#include "render/render_context.h"
#include "render/texture_store.h"
#include "scene/camera.h"
#include "scene/frame.h"
#include "scene/scene.h"
#include "scene/timeline.h"
#include "shaders/shader_programs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vantorel::test {

inline constexpr int RenderSize = 64;

using Pixel = std::array<int, 4>; // red, green, blue, alpha in 0..255

// Domain stage placing the grid through the world matrix in clip space and handing on the
// grid position as UV; the pixel stage (added by the caller) sees `DO`.
inline std::string clipSpaceShader(const std::string& pixelStage,
                                   const std::string& topology = "triangle_cw") {
    return quadPatchStages(topology) + R"(
struct DO { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
[domain("quad")]
DO DS(PC c, float2 uv : SV_DomainLocation, const OutputPatch<CP, 4> patch) {
    DO o;
    const float2 xy = corner(patch, uv).xy;
    o.pos = clipPosition(xy);
    o.uv = xy;
    return o;
}
)" + pixelStage;
}

// The object's fog colour, with its gamma as alpha.
inline const char* FogColourPixelStage =
    "float4 PS(DO i) : SV_Target { return float4(fogColor.rgb, gamma.x); }\n";

// Bound boxes in clip space, like the grid: the unit cube through the world matrix, flattened.
inline const char* ClipSpaceLineShader = R"(
cbuffer Object : register(b1) { float4x4 world; };
float4 VS(float3 p : POSITION) : SV_Position { return float4(mul(float4(p, 1), world).xy, 0.5, 1); }
float4 PS() : SV_Target { return float4(1, 1, 0, 1); }
)";

struct FrameRenderFixture : ::testing::Test {
    TempDir dir;
    std::ostringstream console;
    std::ostringstream diagnostics;
    DataFiles files{dir.path(), console};
    TextureStore textures{files, console};
    std::unique_ptr<RenderContext> graphics;
    std::unique_ptr<ShaderProgramCache> programs;
    CameraState camera;

    void SetUp() override {
        dir.write("line.hlsl", ClipSpaceLineShader);
        graphics = createRenderContext({RenderSize, RenderSize, true}, textures);
        programs = std::make_unique<ShaderProgramCache>(files, *graphics->device, console, diagnostics);
        buildGridLevels(*graphics);
        createLineHelper(*graphics, *programs);
    }

    void TearDown() override {
        EXPECT_EQ(graphics->device->stats().validationMessages, 0u) << diagnostics.str();
    }

    Scene scene(const std::string& text) {
        DeclarationTree tree;
        parseDeclarations(makeDataFile("scene.txt", text), tree);
        MeshContext meshes{*graphics, *programs, textures};
        SceneReadContext context{
            files, camera, [&](const Declaration& declaration) { return buildMesh(declaration, meshes); }};
        Scene built = readScene(tree, context);
        graphics->device->finishPipelines(); // as start-up ends
        return built;
    }

    // The text of the Error that reading `text` as a scene throws, or "no error".
    std::string sceneError(const std::string& text) {
        return test::errorText([&] { scene(text); });
    }

    std::vector<std::uint8_t> render(Scene& s, const DrawSettings& draw = {}, bool postProcessing = false) {
        updateCamera(camera, RenderSize, RenderSize);
        FrameState state;
        state.postProcessing = postProcessing;
        state.draw = draw;
        chooseSegment(s, state.currentTick);
        drawFrame(*graphics, s, camera, state);
        graphics->device->present();
        return graphics->device->readBackBuffer();
    }

    // x to the right, y downwards from the top row.
    static Pixel pixel(const std::vector<std::uint8_t>& rgba, int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * RenderSize + static_cast<std::size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

// Whether every channel of `actual` is within `tolerance` of `expected`.
inline ::testing::AssertionResult near(const Pixel& actual, const Pixel& expected, int tolerance = 1) {
    for (std::size_t c = 0; c < 4; ++c) {
        if (std::abs(actual[c] - expected[c]) > tolerance) {
            return ::testing::AssertionFailure()
                   << "pixel (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", " << actual[3]
                   << "), expected (" << expected[0] << ", " << expected[1] << ", " << expected[2] << ", "
                   << expected[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace vantorel::test
