#include "app/playback/timeline_end.h"

#include "app/playback/demo_clock.h"
#include "app/playback/playback.h"
#include "music/fake_audio.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vantorel;
using vantorel::test::countingSong;
using vantorel::test::FakeAudio;

namespace {

// A 46-tick timeline (3.97 s) under a 5 s song.
struct TimelineEndTest : ::testing::Test {
    FakeAudio audio;
    AppState app;
    DecodedSong song = countingSong(44100 * 5);

    void SetUp() override {
        audio.bufferFrames = 441;
        app.counterFrequency = FakeAudio::Frequency;
        app.totalTicks = 46;
        app.music = std::make_unique<MusicPlayer>(song, audio.output());
        togglePlayback(app, [this] { return audio.now; });
    }

    // Plays `seconds` of sound, then the clock step and the end check of one frame.
    bool frameAfter(double seconds) {
        audio.play(static_cast<std::uint32_t>(seconds * 44100));
        advanceDemoClock(app, audio.now);
        return handleTimelineEnd(app, audio.now);
    }
};

TEST_F(TimelineEndTest, OnceEndsRightAfterTheLastTick) {
    app.atEnd = TimelineEnd::Once;
    EXPECT_FALSE(frameAfter(3.9)); // 3.916 s: tick 45, the last one
    EXPECT_EQ(app.currentTick, 45);
    EXPECT_FALSE(app.quitPosted);
    EXPECT_TRUE(frameAfter(0.1)); // 4.016 s: tick 46, past the end
    EXPECT_TRUE(app.quitPosted);
}

TEST_F(TimelineEndTest, LoopTakesTheTickAndTheMusicBackToTheStartTogether) {
    app.atEnd = TimelineEnd::Loop;
    EXPECT_FALSE(frameAfter(3.9));
    EXPECT_TRUE(frameAfter(0.1));
    EXPECT_EQ(app.currentTick, 0);
    EXPECT_EQ(app.timeSeconds, 0.0f);
    EXPECT_EQ(app.currentSceneIndex, 0u);
    // The device is now fed from the song's first frame...
    const std::vector<std::uint8_t> heard = audio.pull(441);
    EXPECT_EQ(std::memcmp(heard.data(), song.pcm.data(), heard.size()), 0);
    // ...and the clock follows it from there.
    advanceDemoClock(app, audio.now);
    EXPECT_EQ(app.currentTick, 0);
    EXPECT_FALSE(frameAfter(1.0));
    EXPECT_NEAR(app.timeSeconds, 1.0, 0.03);
    EXPECT_EQ(app.currentTick, 11);
    EXPECT_FALSE(app.quitPosted);
}

TEST_F(TimelineEndTest, WithoutAnOptionTheTicksWrapAndTheMusicPlaysOn) {
    EXPECT_FALSE(frameAfter(3.9));
    EXPECT_FALSE(frameAfter(0.1));
    EXPECT_EQ(app.currentTick, 0); // 46 wrapped
    EXPECT_NEAR(app.timeSeconds, 4.016, 0.001);
    EXPECT_FALSE(frameAfter(0.5));
    EXPECT_NEAR(app.timeSeconds, 4.516, 0.001);
}

TEST_F(TimelineEndTest, NothingEndsWhilePausedOrStoppedAndAnEmptyTimelineCannotLoop) {
    app.atEnd = TimelineEnd::Once;
    app.paused = true;
    EXPECT_FALSE(frameAfter(4.5));
    app.paused = false;
    app.playing = false; // M: the author flies; the counter runs on past the end
    advanceDemoClock(app, audio.now + 10 * FakeAudio::Frequency);
    EXPECT_FALSE(handleTimelineEnd(app, audio.now));
    EXPECT_FALSE(app.quitPosted);

    app.playing = true;
    app.totalTicks = 0; // no ticks: over at once, and nothing to start again
    EXPECT_TRUE(handleTimelineEnd(app, audio.now));
    app.quitPosted = false;
    app.atEnd = TimelineEnd::Loop;
    EXPECT_FALSE(handleTimelineEnd(app, audio.now));
}

} // namespace
