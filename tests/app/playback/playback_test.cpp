#include "app/playback/playback.h"

#include "app/playback/demo_clock.h"
#include "music/fake_audio.h"

#include <gtest/gtest.h>

using namespace vantorel;
using vantorel::test::countingSong;
using vantorel::test::FakeAudio;

namespace {

struct PlaybackTest : ::testing::Test {
    FakeAudio audio;
    AppState app;

    void SetUp() override {
        app.counterFrequency = FakeAudio::Frequency;
        app.totalTicks = 820;
        app.music = std::make_unique<MusicPlayer>(countingSong(44100 * 5), audio.output());
    }

    void toggle() {
        togglePlayback(app, [this] { return audio.now; });
    }
};

TEST_F(PlaybackTest, StartAndStopSetTheTogglesAndTheMusic) {
    app.paused = true;
    toggle();
    EXPECT_TRUE(app.playing);
    EXPECT_FALSE(app.paused);
    EXPECT_FALSE(app.freeFlight);
    EXPECT_TRUE(app.postProcessing);
    EXPECT_TRUE(audio.started);
    EXPECT_EQ(app.startCounter, audio.now);

    app.paused = true;
    toggle();
    EXPECT_FALSE(app.playing);
    EXPECT_TRUE(app.paused); // kept
    EXPECT_TRUE(app.freeFlight);
    EXPECT_FALSE(app.postProcessing);
    EXPECT_EQ(app.music, nullptr);
    EXPECT_EQ(audio.closed, 1);
}

TEST_F(PlaybackTest, SecondStartPlaysNothingAndRestartsTheCounterAtZero) {
    toggle();
    audio.play(44100 * 2);
    advanceDemoClock(app, audio.now);
    EXPECT_EQ(app.currentTick, 23); // 2.02 s of music + 0.016 s

    toggle(); // stopped: the counter since the start keeps time
    audio.advanceSeconds(1);
    advanceDemoClock(app, audio.now);
    EXPECT_NEAR(app.timeSeconds, 3.02, 0.01);

    audio.advanceSeconds(4);
    toggle(); // started again, in silence
    EXPECT_EQ(audio.opened, 1);
    advanceDemoClock(app, audio.now);
    EXPECT_EQ(app.timeSeconds, 0.0f);
    EXPECT_EQ(app.currentTick, 0);
    audio.advanceSeconds(10);
    advanceDemoClock(app, audio.now);
    EXPECT_EQ(app.currentTick, 116);
}

} // namespace
