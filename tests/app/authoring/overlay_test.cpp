// The overlay on a headless device, through the main loop's frame: hidden it draws and allocates
// nothing; shown its pixels appear over the frame and vanish again; pressing on the timeline
// seeks, dragging on its strip sets a loop, and a press over a panel is kept from the camera.
#include "allocation_counter.h"
#include "app/authoring/authoring_tools.h"
#include "app/authoring/overlay.h"
#include "app/authoring/timeline_bar.h"
#include "app/controls/window_procedure.h"
#include "app/main_loop.h"
#include "app/recording_actions.h"
#include "app/sync/track_writer.h"
#include "assets/data_files.h"
#include "render/render_context.h"
#include "render/texture_store.h"
#include "scene/camera.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <new>
#include <sstream>


namespace {

using namespace vantorel;
using platform::MessageKind;

// The counter runs at a million counts per second, so each frame() step of Frequency / 60 advances
// it by 16,666 counts, about 16.7 ms.
constexpr std::int64_t Frequency = 1'000'000;
// The headless back buffer's size; bar() and the pixel indexing in the tests use the same numbers,
// so they must match the render context.
constexpr int Width = 1024;
constexpr int Height = 600;

// Members are built in declaration order and later ones take earlier ones (textures takes files,
// graphics takes textures, controls takes app, camera, actions and counterNow, tools takes
// controls, the device and writer), so reordering them would hand out unbuilt objects.
struct OverlayTest : ::testing::Test {
    test::TempDir dir;
    std::ostringstream console, errors;
    DataFiles files{dir.path(), console};
    TextureStore textures{files, console};
    std::unique_ptr<RenderContext> graphics = createRenderContext({Width, Height, false}, textures);
    AppState app;
    CameraState camera;
    test::RecordingActions actions;
    std::int64_t counter = 0;
    // The context and the frame read the test's own counter, so time moves only when frame() moves
    // it.
    std::function<std::int64_t()> counterNow = [this] { return counter; };
    WindowContext controls{app, camera, "record.txt", actions, counterNow, errors};
    TrackWriter writer{dir.path(), console, errors};
    AuthoringTools tools{controls, *graphics->device, nullptr, nullptr, &writer};

    // Scene one covers ticks 0 to 115 and scene two 116 to 173, so totalTicks ends at 174;
    // clearColor[2] = 1 makes the untouched picture pure blue, which the strip check relies on.
    void SetUp() override {
        // Two scenes of 116 and 58 ticks, cleared to blue; no objects.
        for (const std::int32_t length : {116, 58}) {
            Scene scene;
            scene.name = "scene" + std::to_string(app.scenes.size() + 1);
            scene.startTick = app.totalTicks;
            scene.length = length;
            Segment segment;
            segment.name = "only";
            segment.length = length;
            scene.segments.push_back(segment);
            scene.clearColor[2] = 1;
            app.totalTicks += length;
            app.scenes.push_back(std::move(scene));
        }
        app.counterFrequency = Frequency;
        app.paused = true; // the time moves by seeking only
    }

    // One pass of the main loop's frame.
    void frame() {
        counter += Frequency / 60;
        // Taken before the frame so afterFrame can compare it with the tick the frame leaves.
        const std::int32_t previousTick = app.currentTick;
        produceFrame(app, camera, *graphics, errors, counterNow, &tools);
        tools.afterFrame(previousTick);
    }

    // The heap allocations of `count` frames.
    std::uint64_t allocationsInFrames(int count) {
        // The counter is thread_local, so only this thread's allocations between the two flag
        // changes count; resetting it first leaves these frames' allocations alone in the result.
        allocations = 0;
        countingAllocations = true;
        for (int i = 0; i < count; ++i) {
            frame();
        }
        countingAllocations = false;
        return allocations;
    }

    // Runs a frame first so the back buffer holds the state just set, then reads it back as RGBA
    // bytes.
    std::vector<std::uint8_t> image() {
        frame();
        return graphics->device->readBackBuffer();
    }

    // Counts pixels whose red, green or blue byte differs, stepping four bytes per pixel and
    // ignoring alpha; both buffers come from one device, so they have the same size.
    static std::size_t differingPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        std::size_t count = 0;
        for (std::size_t i = 0; i + 3 < a.size(); i += 4) {
            count += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
        }
        return count;
    }

    // The timeline bar as the panel lays it out on this display.
    TimelineBar bar() const {
        // The panel is inset by ImGui's window padding on each side, so the bar starts at padding
        // and spans Width - 2 × padding.
        const float padding = ImGui::GetStyle().WindowPadding.x;
        return {padding, Width - 2 * padding, app.totalTicks};
    }

    // Writes ImGui's input state directly; the move or press is only seen by the next frame().
    void mouse(float x, float y, bool down) {
        ImGui::GetIO().MousePos = ImVec2(x, y);
        ImGui::GetIO().MouseDown[0] = down;
    }
};

TEST_F(OverlayTest, HiddenItDrawsAndAllocatesNothingShownItAppearsAndVanishes) {
    ASSERT_NE(tools.overlay(), nullptr);
    const std::vector<std::uint8_t> plain = image();
    // Read after a hidden frame, so the equality at the end shows that showing and hiding the
    // overlay makes no new pipeline.
    const std::uint64_t pipelines = graphics->device->stats().pipelinesCreated;
    // Under AddressSanitizer the replacement operator new is left out and nothing is counted,
    // hence the guard below.
    [[maybe_unused]] const std::uint64_t allocated = allocationsInFrames(10);
#ifndef __SANITIZE_ADDRESS__
    EXPECT_EQ(allocated, 0u);
#endif
    EXPECT_EQ(differingPixels(image(), plain), 0u);

    app.authoring.overlayVisible = true;
    frame();
    const std::vector<std::uint8_t> shown = image();
    // More than a tenth of the 1024 × 600 pixels, 61,440, must change once the panels draw.
    EXPECT_GT(differingPixels(shown, plain), std::size_t{Width * Height / 10});
    // The timeline's strip across the bottom rows.
    const std::size_t row = Height - 12;
    // Byte 2 of a pixel is blue; over the plain blue clear the middle of row 588 would read 255,
    // so any other value means the strip covers it.
    EXPECT_NE(shown[(row * Width + Width / 2) * 4 + 2], 255);
    EXPECT_GT(tools.overlay()->cpuMilliseconds(), 0.0);

    app.authoring.overlayVisible = false;
    EXPECT_EQ(differingPixels(image(), plain), 0u);
    EXPECT_EQ(graphics->device->stats().pipelinesCreated, pipelines);
}

TEST_F(OverlayTest, PressingTheTimelineSeeksAndDraggingItsStripLoopsARange) {
    ASSERT_NE(tools.overlay(), nullptr);
    app.authoring.overlayVisible = true;
    frame();
    // Taken after a visible frame, so the style's padding matches the panel's layout.
    const TimelineBar timeline = bar();
    const float seekY = Height - 50;
    const float stripY = Height - 15;

    // Adding 0.5 aims at the middle of tick 130's columns; tick 130 lies in the second scene,
    // which spans ticks 116 to 173.
    mouse(timelineX(timeline, 130.5), seekY, true); // in the second scene
    frame();
    frame();
    EXPECT_EQ(app.currentTick, 130);
    EXPECT_EQ(app.currentSceneIndex, 1u);
    EXPECT_TRUE(tools.overlay()->focus().wantsMouse);
    EXPECT_FALSE(tools.passToControls({MessageKind::LeftButtonDown})); // the camera does not turn
    mouse(timelineX(timeline, 20.5), seekY, true);                   // dragged back
    frame();
    EXPECT_EQ(app.currentTick, 20);
    mouse(timelineX(timeline, 20.5), seekY, false);
    frame();

    mouse(timelineX(timeline, 40.5), stripY, true);
    frame();
    mouse(timelineX(timeline, 80.5), stripY, true);
    frame();
    mouse(timelineX(timeline, 80.5), stripY, false);
    frame();
    ASSERT_TRUE(app.authoring.loop);
    // The loop runs from the tick under the press to one past the tick under the release: pressing
    // at 40 and releasing at 80 gives {40, 81}.
    EXPECT_EQ(*app.authoring.loop, (LoopRange{40, 81}));
    EXPECT_EQ(app.currentTick, 20); // the strip does not seek

    mouse(timelineX(timeline, 60.5), stripY, true); // a click without a drag ends the loop
    frame();
    mouse(timelineX(timeline, 60.5), stripY, false);
    frame();
    EXPECT_FALSE(app.authoring.loop);

    mouse(Width / 2.0f, Height / 2.0f, false); // over the picture, away from the panels
    frame();
    EXPECT_FALSE(tools.overlay()->focus().wantsMouse);
    EXPECT_TRUE(tools.passToControls({MessageKind::LeftButtonDown}));
}

} // namespace

TEST_F(OverlayTest, LiveReloadErrorsStandInRedUntilFixed) {
    ASSERT_NE(tools.overlay(), nullptr);
    app.authoring.overlayVisible = true;
    LiveErrors& live = app.authoring.liveErrors;
    // Counts strongly red pixels: red above 200 with green and blue under 120, which the blue
    // clear never meets.
    const auto redPixels = [](const std::vector<std::uint8_t>& rgba) {
        std::size_t count = 0;
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
            count += rgba[i] > 200 && rgba[i + 1] < 120 && rgba[i + 2] < 120;
        }
        return count;
    };
    frame();
    const std::size_t withoutErrors = redPixels(image());
    live.entries = {{"Data/shaders/live.hlsl", 10, "error: 'colour' : undeclared identifier"}};
    ++live.version;
    frame();
    EXPECT_GT(redPixels(image()), withoutErrors + 100);
    live.entries.clear();
    ++live.version;
    frame();
    // Back to exactly the baseline count: the errors leave no red once their entries are gone.
    EXPECT_EQ(redPixels(image()), withoutErrors);
}

TEST_F(OverlayTest, TheTracksPanelAllocatesNothingAndCtrlSWritesTheTrackFileWhileItShows) {
    // Three shader tracks, but keys go only on track 0, "fade", so the saved file holds just
    // fade's two keys.
    for (const char* name : {"fade", "tint.x", "tint.y"}) {
        app.tracks.addShaderTrack(name);
    }
    app.tracks.setKey(0, {0, 0.5f, Interpolation::Linear});
    app.tracks.setKey(0, {40, 1, Interpolation::Step});
    platform::WindowMessage save{MessageKind::KeyDown, platform::VirtualKey::letter('S'), true};

    // Hidden, Ctrl+S is the controls' (S flies back); nothing is written.
    EXPECT_TRUE(tools.passToControls(save));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "tracks.txt"));

    app.authoring.overlayVisible = true;
    for (int i = 0; i < 5; ++i) {
        frame(); // the panels' first frames make what they keep
    }
    [[maybe_unused]] const std::uint64_t allocated = allocationsInFrames(10);
#ifndef __SANITIZE_ADDRESS__
    EXPECT_EQ(allocated, 0u);
#endif
    // false means the tools took Ctrl+S themselves and wrote the file, instead of passing it on to
    // the camera controls as when hidden.
    EXPECT_FALSE(tools.passToControls(save));
    EXPECT_EQ(dir.read("tracks.txt"),
              "Key { track = \"fade\" row = 0 value = 0.5 interpolation = \"linear\" }\n"
              "Key { track = \"fade\" row = 40 value = 1 interpolation = \"step\" }\n");
    EXPECT_EQ(console.str(), "Saved 2 keys to Data/tracks.txt\n");
    EXPECT_EQ(errors.str(), "");
}
