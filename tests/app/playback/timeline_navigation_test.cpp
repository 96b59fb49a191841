// Seeking on the timeline: the music follows to the exact sample, the ends clamp, the segment and
// scene keys jump across scenes, speed scales the clock, and a loop wraps with the music.
#include "app/controls/window_procedure.h"
#include "app/playback/demo_clock.h"
#include "app/playback/timeline_navigation.h"
#include "app/recording_actions.h"
#include "app/startup.h"
#include "music/fake_audio.h"
#include "scene/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

namespace {

using namespace vantorel;
using platform::MessageKind;
using platform::WindowMessage;
namespace VirtualKey = platform::VirtualKey;
using test::countingSong;
using test::FakeAudio;

constexpr std::int64_t Frequency = FakeAudio::Frequency;

// Scenes "a" (segments of 10 and 20 ticks), "b" (5) and "c" (7 and 3): 45 ticks, about 3.9 s.
struct TimelineTest : ::testing::Test {
    FakeAudio audio;
    AppState app;
    CameraState camera;
    test::RecordingActions actions;
    std::ostringstream errors;
    WindowContext context{app, camera, "record.txt", actions, [this] { return audio.now; }, errors};

    void SetUp() override {
        addScene("a", {10, 20});
        addScene("b", {5});
        addScene("c", {7, 3});
        app.totalTicks = layScenesOnTimeline(app.scenes);
        app.counterFrequency = Frequency;
        app.startCounter = app.lastFrameCounter = audio.now;
    }

    void addScene(const std::string& name, const std::vector<std::int32_t>& lengths) {
        Scene scene;
        scene.name = name;
        for (std::int32_t length : lengths) {
            Segment segment;
            segment.name = name + std::to_string(scene.segments.size() + 1);
            segment.startTick = scene.length;
            segment.length = length;
            scene.length += length;
            scene.segments.push_back(segment);
        }
        app.scenes.push_back(std::move(scene));
    }

    void playWithMusic(double songSeconds) {
        app.music = std::make_unique<MusicPlayer>(countingSong(static_cast<std::uint32_t>(songSeconds * 44100)),
                                                  audio.output());
        app.playing = true;
        startMusic(app.music.get());
    }

    void key(std::uint32_t code, bool shift = false) {
        WindowMessage message{MessageKind::KeyDown, code};
        message.shift = shift;
        windowProcedure(context, message);
    }

    void step(double seconds) {
        audio.advanceSeconds(seconds);
        advanceDemoClock(app, audio.now);
    }
};

TEST_F(TimelineTest, SeekTargetsStayInsideTheirTickAndTheTimeline) {
    for (std::int32_t tick = 0; tick < 100000; tick += 7) {
        const double seconds = secondsAtTick(tick);
        ASSERT_EQ(tickAt(static_cast<float>(seconds), 0), tick);
        ASSERT_LT(seconds - tick / 11.6, 0.002) << tick;
    }
    EXPECT_EQ(clampToTimeline(-3, 45), 0.0);
    EXPECT_EQ(clampToTimeline(std::nan(""), 45), 0.0);
    EXPECT_EQ(clampToTimeline(2.0, 45), 2.0);
    EXPECT_EQ(tickAt(static_cast<float>(clampToTimeline(1000, 45)), 45), 44); // inside the last tick
    EXPECT_EQ(clampToTimeline(5, 0), 0.0);
    EXPECT_EQ(clampToTimeline(5, -20), 0.0);
}

TEST_F(TimelineTest, SeekingMovesTheMusicToTheSampleOfTheNewTime) {
    playWithMusic(10);
    audio.play(44100); // a second in
    seekTo(app, 2.5, audio.now);
    EXPECT_FLOAT_EQ(app.timeSeconds, 2.5f);
    EXPECT_EQ(app.currentTick, 29);
    EXPECT_EQ(app.currentSceneIndex, 0u);
    const std::uint32_t frame = musicFrameAt(2.5, app.music->songFrames());
    EXPECT_EQ(frame, 109545u); // (2.5 - 0.016) s x 44100, rounded up
    EXPECT_EQ(app.music->framesPlayed(), frame);
    const std::vector<std::uint8_t> heard = audio.pull(1024);
    EXPECT_EQ(0, std::memcmp(heard.data(), app.music->pcm().data() + std::size_t{frame} * 4, heard.size()));
    audio.play(22050);
    advanceDemoClock(app, audio.now);
    // The clock reads the music again: all 23552 frames handed over since the seek are heard.
    EXPECT_NEAR(app.timeSeconds, 2.5 + 23552 / 44100.0, 1e-4);

    // Both ends clamp.
    seekTo(app, -4, audio.now);
    EXPECT_EQ(app.currentTick, 0);
    EXPECT_EQ(app.music->framesPlayed(), 0u);
    seekTo(app, 99, audio.now);
    EXPECT_EQ(app.currentTick, 44);
    EXPECT_EQ(app.currentSceneIndex, 2u);
}

TEST_F(TimelineTest, PausedTheFrameShowsTheJumpAndStoppedTheCounterClockJumps) {
    app.paused = true;
    seekTo(app, 1.5, audio.now);
    step(1);
    EXPECT_FLOAT_EQ(app.timeSeconds, 1.5f); // held by the pause, shown at once
    EXPECT_EQ(app.currentTick, 17);

    app.paused = false; // no music: the counter clock runs from the jump
    seekTo(app, 2, audio.now);
    step(0);
    EXPECT_NEAR(app.timeSeconds, 2.0, 1e-5);
    EXPECT_EQ(app.currentTick, tickAt(2.0f, 45));
    step(0.75);
    EXPECT_NEAR(app.timeSeconds, 2.75, 1e-5);
}

TEST_F(TimelineTest, KeysJumpBySecondsSegmentsAndScenes) {
    key(VirtualKey::Right);
    step(0);
    EXPECT_NEAR(app.timeSeconds, 1.0, 1e-4);
    for (int i = 0; i < 2; ++i) {
        key(VirtualKey::Right);
    }
    step(0);
    EXPECT_NEAR(app.timeSeconds, 3.0, 1e-4);
    key(VirtualKey::Left, true); // Shift: 10 s back, clamped at the start
    EXPECT_EQ(app.currentTick, 0);
    key(VirtualKey::Right, true); // 10 s on: clamped inside the last tick
    EXPECT_EQ(app.currentTick, 44);

    seekToTick(app, 32, audio.now); // in b1
    key(VirtualKey::PageUp);
    EXPECT_EQ(app.currentTick, 10); // a2, across the scene boundary
    key(VirtualKey::PageUp);
    EXPECT_EQ(app.currentTick, 0);
    key(VirtualKey::PageUp);
    EXPECT_EQ(app.currentTick, 0); // the first segment's own start
    key(VirtualKey::PageDown);
    key(VirtualKey::PageDown);
    EXPECT_EQ(app.currentTick, 30);
    key(VirtualKey::PageDown);
    key(VirtualKey::PageDown);
    EXPECT_EQ(app.currentTick, 42); // c2, the last
    key(VirtualKey::PageDown);
    EXPECT_EQ(app.currentTick, 42);

    seekToTick(app, 40, audio.now);
    key(VirtualKey::Home);
    EXPECT_EQ(app.currentTick, 35);
    key(VirtualKey::digit(2));
    EXPECT_EQ(app.currentTick, 30);
    EXPECT_EQ(app.currentSceneIndex, 1u);
    key(VirtualKey::digit(1));
    EXPECT_EQ(app.currentTick, 0);
    key(VirtualKey::digit(9)); // no ninth scene
    EXPECT_EQ(app.currentTick, 0);
    EXPECT_TRUE(app.freeFlight); // the described state is untouched
    EXPECT_FALSE(app.postProcessing);
    EXPECT_FALSE(app.paused);
}

TEST_F(TimelineTest, SpeedScalesTheClockFromWhereItIsAndResamplesTheMusic) {
    step(1);
    key(VirtualKey::CloseBracket);
    EXPECT_EQ(app.authoring.speed, 2);
    step(0);
    EXPECT_NEAR(app.timeSeconds, 1.0, 1e-5); // no jump at the change
    step(1);
    EXPECT_NEAR(app.timeSeconds, 3.0, 1e-5);
    key(VirtualKey::OpenBracket);
    key(VirtualKey::OpenBracket);
    step(1);
    EXPECT_NEAR(app.timeSeconds, 3.5, 1e-5);
    for (int i = 0; i < 10; ++i) {
        key(VirtualKey::OpenBracket);
    }
    EXPECT_EQ(app.authoring.speed, SlowestSpeed);
    key(VirtualKey::Backslash);
    EXPECT_EQ(app.authoring.speed, 1);

    playWithMusic(10);
    audio.play(44100);
    const std::uint32_t before = app.music->framesPlayed();
    key(VirtualKey::CloseBracket);
    EXPECT_EQ(app.music->speed(), 2);
    EXPECT_EQ(app.music->framesPlayed(), before);
    audio.play(4096);
    EXPECT_EQ(app.music->framesPlayed(), before + 2 * 4096);
}

TEST_F(TimelineTest, ALoopReturnsTimelineAndMusicToItsStartAtItsEnd) {
    playWithMusic(10);
    seekToTick(app, 12, audio.now); // in a2: ticks 10 to 30
    key(platform::VirtualKey::letter('L'));
    ASSERT_TRUE(app.authoring.loop);
    EXPECT_EQ(*app.authoring.loop, (LoopRange{10, 30}));

    audio.play(2 * 44100); // 2 s on: past tick 30
    std::int32_t previous = app.currentTick;
    advanceDemoClock(app, audio.now);
    ASSERT_GE(app.currentTick, 30);
    EXPECT_TRUE(wrapLoop(app, previous, audio.now));
    EXPECT_EQ(app.currentTick, 10);
    EXPECT_EQ(app.music->framesPlayed(), musicFrameAt(secondsAtTick(10), app.music->songFrames()));

    // Paused, or arriving from outside the loop, nothing wraps.
    previous = app.currentTick;
    app.paused = true;
    app.currentTick = 31;
    EXPECT_FALSE(wrapLoop(app, previous, audio.now));
    app.paused = false;
    EXPECT_FALSE(wrapLoop(app, 31, audio.now));

    // A loop over the timeline's last segment wraps when the ticks do.
    key(platform::VirtualKey::letter('L'));
    EXPECT_FALSE(app.authoring.loop);
    seekToTick(app, 43, audio.now);
    key(platform::VirtualKey::letter('L'));
    EXPECT_EQ(*app.authoring.loop, (LoopRange{42, 45}));
    previous = app.currentTick;
    app.currentTick = 1;
    EXPECT_TRUE(wrapLoop(app, previous, audio.now));
    EXPECT_EQ(app.currentTick, 42);
}

} // namespace
