// One frame of the main loop on a headless device: flight, recording, drawing and the clock,
// without heap allocation once playing.
#include "allocation_counter.h"
#include "app/controls/recording.h"
#include "app/main_loop.h"
#include "app/playback/playback.h"
#include "assets/data_files.h"
#include "decl/declarations.h"
#include "music/fake_audio.h"
#include "music/music_analysis.h"
#include "render/line_helper.h"
#include "render/mesh.h"
#include "render/quad_patch_shader.h"
#include "render/render_context.h"
#include "render/texture_store.h"
#include "scene/camera.h"
#include "shaders/shader_programs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>


namespace {

using namespace vantorel;
using vantorel::test::makeDataFile;
using vantorel::test::TempDir;

constexpr std::int64_t Frequency = 1'000'000;

// `seconds` of a 220 Hz tone whose loudness swells, as the music analysis reads a song.
std::vector<float> swellingTone(double seconds) {
    std::vector<float> mono(static_cast<std::size_t>(seconds * 44100));
    for (std::size_t i = 0; i < mono.size(); ++i) {
        const double t = static_cast<double>(i) / 44100;
        mono[i] = static_cast<float>(0.5 * std::sin(t * 2 * 3.14159265 * 220) * std::sin(t * 3));
    }
    return mono;
}

// A full-screen quad patch in the object's fog colour, with a texture read and a post pass.
const std::string QuadShader = test::quadPatchStages("triangle_cw") + R"(
Texture2D scene : register(t0);
struct DO { float4 pos : SV_Position; };
[domain("quad")]
DO DS(PC c, float2 uv : SV_DomainLocation, const OutputPatch<CP, 4> patch) {
    float2 p = lerp(lerp(patch[0].p.xy, patch[1].p.xy, uv.x), lerp(patch[3].p.xy, patch[2].p.xy, uv.x), uv.y);
    DO o; o.pos = float4(p * 2 - 1, 0.5, 1); return o;
}
float4 PS(DO i) : SV_Target { return fogColor * 0.5 + scene.Load(int3(i.pos.xy, 0)) * 0.5; }
)";

struct MainLoopTest : ::testing::Test {
    TempDir dir;
    std::ostringstream console, errors;
    DataFiles files{dir.path(), console};
    TextureStore textures{files, console};
    std::unique_ptr<RenderContext> graphics;
    std::unique_ptr<ShaderProgramCache> programs;
    AppState app;
    CameraState camera;
    std::int64_t counter = 0;
    std::function<std::int64_t()> counterNow = [this] { return counter; };

    void SetUp() override {
        dir.write("quad.hlsl", QuadShader);
        dir.write("line.hlsl", "float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1); }\n"
                               "float4 PS() : SV_Target { return 1; }\n");
        // No validation layer: it allocates on every call, and the frames' allocations are counted.
        graphics = createRenderContext({32, 32, false}, textures);
        programs = std::make_unique<ShaderProgramCache>(files, *graphics->device, console, errors);
        buildGridLevels(*graphics);
        createLineHelper(*graphics, *programs);

        DeclarationTree tree;
        parseDeclarations(makeDataFile("scene.txt", R"(
            Scene { clearcolor = "0 0 1 1" }
            Mesh { shader = "quad.hlsl" fogcolor = "255 0 0" doubleface = 1 texture0 = "#depthbuffer" }
            Mesh { shader = "quad.hlsl" postprocess = 1 texture0 = "#colorbuffer" }
            Segment { length = 100 })"),
                          tree);
        MeshContext meshes{*graphics, *programs, textures};
        SceneReadContext context{files, camera,
                                 [&](const Declaration& declaration) { return buildMesh(declaration, meshes); }};
        app.scenes.push_back(readScene(tree, context));
        graphics->device->finishPipelines(); // as start-up ends
        app.totalTicks = 100;
        app.counterFrequency = Frequency;
    }

    void frameAfter(std::int64_t microseconds) {
        counter += microseconds;
        produceFrame(app, camera, *graphics, errors, counterNow);
    }
};

TEST_F(MainLoopTest, FreeFlightMovesTheCameraByTheLastFrameDuration) {
    app.frameMilliseconds = 100;
    app.input.moveForward = 1;
    const float y = camera.position.y;
    frameAfter(0);
    EXPECT_GT(camera.position.y, y);
    const float step = camera.position.y - y;
    app.freeFlight = false; // camera paths only: the keys do nothing
    app.frameMilliseconds = 100;
    frameAfter(0);
    EXPECT_LE(camera.position.y - y, step * 1.0001f);
}

TEST_F(MainLoopTest, TheClockAdvancesAfterEachFrameAndPausingHoldsTheTick) {
    app.playing = true;
    frameAfter(2 * Frequency);
    EXPECT_EQ(app.frameMilliseconds, 2000.0f);
    EXPECT_EQ(app.currentTick, 23);
    app.paused = true;
    frameAfter(Frequency);
    EXPECT_EQ(app.currentTick, 23);
    EXPECT_EQ(app.frameMilliseconds, 1000.0f);
}

TEST_F(MainLoopTest, ARecordingGetsARowFromTheFrameWhenATickHasPassed) {
    const std::string path = (dir.path() / "rec.txt").string();
    toggleRecording(app, path, counterNow, errors);
    frameAfter(Frequency / 20); // 50 ms: too soon
    frameAfter(Frequency / 20);
    closeRecording(app.recording, errors);
    const std::string rows = dir.read("rec.txt");
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 1);
}

TEST_F(MainLoopTest, PlayingFramesAllocateNothingAndCreateNoPipelines) {
    app.musicAnalysis.setSong(swellingTone(4)); // each frame analyses a new hop and uploads it
    app.playing = true;
    app.freeFlight = false;
    app.postProcessing = true;
    frameAfter(Frequency / 60); // first frame: the driver's first use of everything
    const auto pipelines = graphics->device->stats().pipelinesCreated;
    allocations = 0;
    countingAllocations = true;
    for (int frame = 0; frame < 10; ++frame) {
        frameAfter(Frequency / 60);
    }
    countingAllocations = false;
#ifndef __SANITIZE_ADDRESS__
    EXPECT_EQ(allocations, 0u);
#endif
    EXPECT_GE(graphics->music.uploads, 10u);
    EXPECT_EQ(graphics->device->stats().pipelinesCreated, pipelines);
    app.showBounds = true; // bound-box pipelines may be made on first use, not afterwards
    frameAfter(Frequency / 60);
    const auto withBounds = graphics->device->stats().pipelinesCreated;
    frameAfter(Frequency / 60);
    EXPECT_EQ(graphics->device->stats().pipelinesCreated, withBounds);
}

// The music textures show the analysis of the frame's time: stopping the music (M) and other
// speeds leave them as they were at that time; an unchanged hop uploads nothing.
TEST_F(MainLoopTest, MusicTexturesFollowTheFrameTimeWhetherTheMusicPlaysOrNotAtAnySpeed) {
    test::FakeAudio audio;
    app.music = std::make_unique<MusicPlayer>(test::countingSong(44100 * 4), audio.output());
    app.musicAnalysis.setSong(swellingTone(4));
    togglePlayback(app, counterNow);
    app.paused = true; // F: the frames hold the time
    app.timeSeconds = 1.5f;
    frameAfter(0);
    const MusicTexels playing = app.musicAnalysis.texels();
    EXPECT_GT(*std::max_element(playing.fft.begin(), playing.fft.end()), 0.01f);
    const std::uint64_t uploads = graphics->music.uploads;
    frameAfter(Frequency / 60); // the same time again: nothing to upload
    EXPECT_EQ(graphics->music.uploads, uploads);

    togglePlayback(app, counterNow); // M: the music is released
    togglePlayback(app, counterNow); // M again: silent, on the counter
    ASSERT_EQ(app.music, nullptr);
    app.authoring.speed = 4;
    app.timeSeconds = 3.0f; // another time first
    frameAfter(Frequency);
    app.timeSeconds = 1.5f;
    frameAfter(0);
    EXPECT_GT(graphics->music.uploads, uploads);
    EXPECT_EQ(std::memcmp(&app.musicAnalysis.texels(), &playing, sizeof(MusicTexels)), 0);
}

} // namespace
