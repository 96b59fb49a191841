// Tracks on screen, on a headless device: a Tracks block of mixed members filled every frame,
// keys an editor sets and deletes showing in the next frame, and a capture reading the same
// values as a played frame at the same time.
#include "app/capture/capture.h"
#include "app/main_loop.h"
#include "app/playback/playback.h"
#include "app/playback/timeline_navigation.h"
#include "app/sync/fake_editor.h"
#include "app/sync/sync_client.h"
#include "app/sync/track_frame.h"
#include "render/frame_render_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace vantorel;
using namespace vantorel::test;

namespace {

// A post-processing quad whose colour is three members of a mixed Tracks block.
const std::string TracksShader = clipSpaceShader(R"(
cbuffer Tracks : register(b2) { float fade; float3 tint; float2 pan; float level; float2 drift; float4 colour; float cam__fov; }
float4 PS(DO i) : SV_Target { return float4(tint.z, drift.y, cam__fov, 1); }
)");

// Two rows a second.
const char* SceneText = R"(
Scene { bpm = 60 rowsperbeat = 2 }
Mesh { shader = "tracks.hlsl" postprocess = 1 scale = "2 2 2" doubleface = 1 }
Segment { length = 1160 }
)";

// Sets up one scene whose only mesh is a post-processing quad drawn with TracksShader, plays it on
// a counter of 1000 ticks a second that the test moves by hand, and binds the shader's Tracks
// block to the app's tracks.
struct TrackFrameTest : FrameRenderFixture {
    AppState app;
    std::int64_t counter = 0;
    std::ostringstream errors;

    void SetUp() override {
        FrameRenderFixture::SetUp();
        // Written first, since the scene text names tracks.hlsl.
        dir.write("tracks.hlsl", TracksShader);
        app.scenes.push_back(scene(SceneText));
        app.totalTicks = layScenesOnTimeline(app.scenes);
        app.counterFrequency = 1000;
        togglePlayback(app, [this] { return counter; });
        app.freeFlight = true; // the camera plays no part
        bindTrackBlocks(app, *programs);
    }

    // Turns a track name into its position in the shader track order, the index an editor puts in
    // SET_KEY; "tint.z" is 3 by the order the first test checks. A name not in the order gives the
    // order's size.
    std::uint32_t shaderIndex(const char* name) {
        const auto& order = app.tracks.shaderTracks();
        return static_cast<std::uint32_t>(std::find(order.begin(), order.end(), *app.tracks.find(name)) -
                                          order.begin());
    }

    // A played frame at the clock as it stands, paused so that it stays there.
    std::vector<std::uint8_t> playedFrame() {
        // Pausing keeps produceFrame from moving the clock, so the frame shows the time as set.
        app.paused = true;
        produceFrame(app, camera, *graphics, errors, [this] { return counter; });
        return graphics->device->readBackBuffer();
    }

    Pixel centre(const std::vector<std::uint8_t>& frame) {
        return pixel(frame, RenderSize / 2, RenderSize / 2);
    }
};

TEST_F(TrackFrameTest, EveryMemberOfTheBlockIsATrackInDeclarationOrder) {
    std::vector<std::string> names;
    for (const std::uint32_t index : app.tracks.shaderTracks()) {
        names.push_back(app.tracks.track(index).name);
    }
    // Vector members split into one track per component, and the member cam__fov becomes the track
    // cam:fov.
    EXPECT_EQ(names, (std::vector<std::string>{"fade", "tint.x", "tint.y", "tint.z", "pan.x", "pan.y",
                                               "level", "drift.x", "drift.y", "colour.x", "colour.y",
                                               "colour.z", "colour.w", "cam:fov"}));
    // The pixel is (tint.z, drift.y, cam__fov, 1), so with every track at 0 it is opaque black.
    EXPECT_TRUE(near(centre(playedFrame()), {0, 0, 0, 255})); // no keys: every track reads 0
}

TEST_F(TrackFrameTest, KeysAnEditorSetsShowInTheNextFrameAndGoWithDeleteKey) {
    FakeEditor editor;
    TrackWriter writer{dir.path(), errors, errors};
    SyncClient client(SyncContext{app, parseSyncAddress(editor.address()), writer, errors, errors,
                                  [this] { return counter; }});
    const auto pumpUntil = [&](auto done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            client.poll();
            editor.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    ASSERT_TRUE(pumpUntil([&] { return editor.received.size() >= 19; }));
    editor.send("hello, demo!");
    ASSERT_TRUE(pumpUntil([&] { return client.connected(); })) << errors.str();

    editor.send(FakeEditor::setKey(shaderIndex("tint.z"), 0, 0.5f, 0));
    editor.send(FakeEditor::setKey(shaderIndex("drift.y"), 0, 1.0f, 0));
    editor.send(FakeEditor::setKey(shaderIndex("cam:fov"), 0, 0.25f, 0));
    // Waits until all three keys are applied, so the frame sees them together.
    ASSERT_TRUE(pumpUntil([&] { return client.messagesApplied() == 3; }));
    // 0.5, 1.0 and 0.25 scale to about 128, 255 and 64.
    EXPECT_TRUE(near(centre(playedFrame()), {128, 255, 64, 255}));

    // drift.y loses its only key and reads 0 again, so the green channel drops to 0.
    editor.send(FakeEditor::deleteKey(shaderIndex("drift.y"), 0));
    ASSERT_TRUE(pumpUntil([&] { return client.messagesApplied() == 4; }));
    EXPECT_TRUE(near(centre(playedFrame()), {128, 0, 64, 255}));
    // errors takes both the console and the error output, so anything beyond the connection line
    // would mean a failure.
    EXPECT_EQ(errors.str(), "Sync: connected to the editor at " + editor.address() + "\n");
}

TEST_F(TrackFrameTest, ACaptureReadsTheValuesOfAPlayedFrameAtTheSameTime) {
    // tint.z rises linearly from row 10 to row 20: 5 s to 10 s.
    app.tracks.replaceAllKeys({{"tint.z", {{10, 0, Interpolation::Linear}, {20, 1, Interpolation::Step}}}});
    // 7.5 s is row 15 (0.5, red about 128), 6.25 s is row 12.5 (0.25, about 64), and 12 s is past
    // the last key (1, 255).
    for (const double seconds : {7.5, 6.25, 12.0}) {
        SCOPED_TRACE(seconds);
        seekTo(app, seconds, counter);
        const std::vector<std::uint8_t> played = playedFrame();
        // Each time is picked so that seconds * 4 is whole: 30, 25 and 48.
        renderCaptureFrame(static_cast<std::int64_t>(seconds * 4), 4, app, camera, *graphics);
        graphics->device->present();
        const std::vector<std::uint8_t> captured = graphics->device->readBackBuffer();
        EXPECT_EQ(played, captured);
        // The row is seconds * 2; the linear ramp is (row - 10) / 10, clamped to 0 through 1
        // outside the keys, then scaled to a byte.
        const double expected = std::clamp((seconds * 2 - 10) / 10, 0.0, 1.0) * 255;
        EXPECT_NEAR(centre(captured)[0], expected, 1.0);
    }
}

} // namespace
