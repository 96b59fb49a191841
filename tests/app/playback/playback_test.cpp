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

// The clock follows the music while it plays, then the counter; a stop releases the song for
// good, so a second start plays nothing and restarts the counter at zero.
TEST_F(PlaybackTest, TheClockFollowsTheMusicUntilStoppedThenTheCounter) {
    toggle();
    EXPECT_TRUE(audio.started);
    audio.play(44100 * 2);
    advanceDemoClock(app, audio.now);
    EXPECT_EQ(app.currentTick, 23); // 2.02 s of music + 0.016 s

    toggle(); // stopped: the counter since the start keeps time
    EXPECT_EQ(audio.closed, 1);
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
