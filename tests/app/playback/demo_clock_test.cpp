#include "app/playback/demo_clock.h"
#include "app/playback/timeline_navigation.h"

#include "music/fake_audio.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace vantorel;
using vantorel::test::countingSong;
using vantorel::test::FakeAudio;

namespace {

constexpr std::int64_t Frequency = FakeAudio::Frequency;

AppState playingApp(std::int32_t totalTicks, std::int64_t start) {
    AppState app;
    app.counterFrequency = Frequency;
    app.totalTicks = totalTicks;
    app.startCounter = start;
    app.lastFrameCounter = start;
    app.playing = true;
    return app;
}

TEST(DemoClock, TicksAreTruncatedAndWrapped) {
    EXPECT_EQ(tickAt(0.0f, 820), 0);
    EXPECT_EQ(tickAt(10.016f, 820), 116);
    EXPECT_EQ(tickAt(100.0f, 1000), 160);
    EXPECT_EQ(tickAt(100.0f, 0), 1160); // no timeline length: not wrapped
    // Beyond the 32-bit tick range: still on the timeline, or held at the largest tick.
    for (const float seconds : {2e8f, 1e12f, 3e38f}) {
        EXPECT_GE(tickAt(seconds, 820), 0) << seconds;
        EXPECT_LT(tickAt(seconds, 820), 820) << seconds;
        EXPECT_EQ(tickAt(seconds, 0), std::numeric_limits<std::int32_t>::max()) << seconds;
    }
}

TEST(DemoClock, CounterTimeAndFrameDuration) {
    AppState app = playingApp(1000, 5'000'000);
    advanceDemoClock(app, app.startCounter + 100 * Frequency);
    EXPECT_EQ(app.timeSeconds, 100.0f);
    EXPECT_EQ(app.currentTick, 160);
    EXPECT_EQ(app.frameMilliseconds, 100000.0f);
    EXPECT_EQ(app.lastFrameCounter, app.startCounter + 100 * Frequency);
    advanceDemoClock(app, app.lastFrameCounter + 16'667);
    EXPECT_FLOAT_EQ(app.frameMilliseconds, 16.667f);
}

TEST(DemoClock, PauseFreezesTheTimelineThenJumpsToThePresent) {
    AppState app = playingApp(1000, 5'000'000);
    advanceDemoClock(app, app.startCounter + 43 * Frequency);
    EXPECT_EQ(app.currentTick, 498);
    app.paused = true;
    for (int frame = 0; frame < 10; ++frame) {
        advanceDemoClock(app, app.lastFrameCounter + Frequency);
        EXPECT_EQ(app.currentTick, 498);
        EXPECT_EQ(app.frameMilliseconds, 1000.0f); // frames are still timed
    }
    app.paused = false;
    advanceDemoClock(app, app.lastFrameCounter);
    EXPECT_EQ(app.timeSeconds, 53.0f);
    EXPECT_EQ(app.currentTick, 614);
}

TEST(DemoClock, PlayingMusicDrivesTheClockAndTheCounterCarriesItPastTheSongsEnd) {
    FakeAudio audio;
    AppState app = playingApp(150, audio.now); // 12.9 s: the 12 s song ends before the timeline
    audio.bufferFrames = 441;
    app.music = std::make_unique<MusicPlayer>(countingSong(44100 * 12), audio.output());
    startMusic(app.music.get());
    for (int fill = 0; fill < 1001; ++fill) { // 441441 frames taken, 441000 heard
        audio.pull(441);
    }
    advanceDemoClock(app, audio.now); // the counter has not moved: only the device counts
    EXPECT_EQ(app.timeSeconds, 10.016f);
    EXPECT_EQ(app.currentTick, 116);
    audio.play(44100); // one second in real time: what was handed over is heard by now
    advanceDemoClock(app, audio.now);
    EXPECT_FLOAT_EQ(app.timeSeconds, 11.026f);

    // The song ends at 12 s; the clock goes on by the counter from its last reading, and the
    // ticks wrap at the timeline's end instead of freezing on the song's last frame.
    std::vector<std::int32_t> ticks;
    for (int second = 0; second < 5; ++second) {
        audio.play(44100);
        advanceDemoClock(app, audio.now);
        EXPECT_NEAR(app.timeSeconds, 12.026 + second, 1e-4);
        ticks.push_back(app.currentTick);
    }
    EXPECT_EQ(ticks, (std::vector<std::int32_t>{139, 151 - 150, 162 - 150, 174 - 150, 185 - 150}));

    // A seek into the song plays it again from there: the music drives the clock once more.
    seekTo(app, 5.0, audio.now);
    advanceDemoClock(app, audio.now);
    EXPECT_NEAR(app.timeSeconds, 5.0, 1e-4);
    audio.play(44100);
    advanceDemoClock(app, audio.now);
    EXPECT_NEAR(app.timeSeconds, 6.0, 1e-3);

    app.playing = false; // not playing: the counter keeps time even while music exists
    advanceDemoClock(app, app.startCounter + 2 * Frequency);
    EXPECT_EQ(app.timeSeconds, 2.0f);
}

} // namespace

TEST(DemoClock, TheCurrentSceneIsTheLastThatHasStarted) {
    AppState app;
    for (std::int32_t start : {0, 100, 100, 250}) {
        app.scenes.emplace_back();
        app.scenes.back().startTick = start;
    }
    const std::pair<std::int32_t, std::uint32_t> cases[] = {{0, 0}, {99, 0}, {100, 2}, {249, 2}, {250, 3}, {999, 3}};
    for (const auto& [tick, scene] : cases) {
        app.currentTick = tick;
        chooseCurrentScene(app);
        EXPECT_EQ(app.currentSceneIndex, scene) << "tick " << tick;
    }
}
