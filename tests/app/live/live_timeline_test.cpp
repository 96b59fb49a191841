// The playing time across a scene edit that changes the timeline's length.
#include "app/live/live_timeline.h"
#include "app/playback/demo_clock.h"
#include "music/fake_audio.h"

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

constexpr std::int64_t Frequency = 1000;

AppState appWithScenes(std::initializer_list<std::int32_t> lengths) {
    AppState app;
    app.counterFrequency = Frequency;
    for (const std::int32_t length : lengths) {
        Scene scene;
        scene.length = length;
        app.scenes.push_back(std::move(scene));
    }
    app.totalTicks = layScenesOnTimeline(app.scenes);
    return app;
}

// The clock plays on the counter to `seconds`, as the main loop would have it.
void playTo(AppState& app, double seconds, std::int64_t now) {
    app.playing = true;
    app.startCounter = now - static_cast<std::int64_t>(seconds * Frequency);
    advanceDemoClock(app, now);
    chooseCurrentScene(app);
}

TEST(LiveTimeline, TimeIsKeptWithinTheNewEndAndClampedPastIt) {
    // 100 + 200 ticks; playing at 20 s = tick 232, in the second scene.
    AppState app = appWithScenes({100, 200});
    std::int64_t now = 50'000;
    playTo(app, 20.0, now);
    ASSERT_EQ(app.currentTick, 232);
    ASSERT_EQ(app.currentSceneIndex, 1u);

    // The first scene grows to 150 ticks: time and tick stay, the scene starts later.
    app.scenes[0].length = 150;
    relayTimeline(app, now);
    EXPECT_EQ(app.totalTicks, 350);
    EXPECT_EQ(app.scenes[1].startTick, 150);
    EXPECT_EQ(app.currentTick, 232);
    EXPECT_EQ(app.currentSceneIndex, 1u);
    now += 100;
    advanceDemoClock(app, now);
    EXPECT_NEAR(app.timeSeconds, 20.1f, 1e-3f) << "the counter clock runs on undisturbed";

    // The second scene shrinks to 20 ticks: the end is tick 170, so time stops at its last tick
    // and runs on from there.
    app.scenes[1].length = 20;
    relayTimeline(app, now);
    EXPECT_EQ(app.totalTicks, 170);
    EXPECT_EQ(app.currentTick, 169);
    EXPECT_EQ(tickAt(app.timeSeconds, app.totalTicks), 169);
    EXPECT_EQ(app.currentSceneIndex, 1u);
    advanceDemoClock(app, now);
    EXPECT_EQ(app.currentTick, 169) << "the counter was moved back with the time";
}

TEST(LiveTimeline, PausedTimeAndAPlayingSongAreClampedToo) {
    AppState paused = appWithScenes({100, 200});
    playTo(paused, 20.0, 9'000);
    paused.paused = true;
    paused.scenes[1].length = 10;
    relayTimeline(paused, 9'500);
    EXPECT_EQ(paused.currentTick, 109);
    EXPECT_EQ(tickAt(paused.timeSeconds, paused.totalTicks), 109);
    advanceDemoClock(paused, 20'000);
    EXPECT_EQ(paused.currentTick, 109) << "the picture stays while paused";

    // With the song playing, the song goes back to the sample of the last tick.
    test::FakeAudio audio;
    AppState song = appWithScenes({100, 200});
    song.music = std::make_unique<MusicPlayer>(test::countingSong(44100 * 30), audio.output());
    song.music->start();
    song.playing = true;
    song.timeSeconds = 20.0f;
    song.currentTick = 232;
    song.scenes[1].length = 10;
    relayTimeline(song, 0);
    EXPECT_EQ(song.currentTick, 109);
    EXPECT_EQ(song.totalTicks, 110);
    advanceDemoClock(song, 0);
    EXPECT_EQ(song.currentTick, 109) << "the clock reads the song's new position";
}

TEST(LiveTimeline, AfterAWrapTheTickIsKeptNotTheSecondsPlayed) {
    // 100 + 50 ticks (12.93 s); playing at 15.0 s = tick 174, wrapped to tick 24.
    AppState app = appWithScenes({100, 50});
    std::int64_t now = 80'000;
    playTo(app, 15.0, now);
    ASSERT_EQ(app.currentTick, 24);

    // Saved unchanged: the tick and its place in the tick stay, the clock runs on from there.
    relayTimeline(app, now);
    EXPECT_EQ(app.currentTick, 24);
    EXPECT_NEAR(app.timeSeconds, 15.0f - 150 / TicksPerSecond, 1e-3f);
    now += 500;
    advanceDemoClock(app, now);
    EXPECT_EQ(app.currentTick, tickAt(15.5f - 150 / TicksPerSecond, 150));

    // The second scene grows: the tick stays although the seconds played now lie elsewhere.
    playTo(app, 16.0, now);
    const std::int32_t shown = app.currentTick;
    app.scenes[1].length = 300;
    relayTimeline(app, now);
    EXPECT_EQ(app.totalTicks, 400);
    EXPECT_EQ(app.currentTick, shown);
    EXPECT_EQ(app.currentSceneIndex, 0u);
    advanceDemoClock(app, now);
    EXPECT_EQ(app.currentTick, shown) << "the counter clock was moved with the tick";

    // On a later pass, with the song playing, the song moves to the kept tick too.
    test::FakeAudio audio;
    AppState song = appWithScenes({100, 50});
    song.music = std::make_unique<MusicPlayer>(test::countingSong(44100 * 30), audio.output());
    song.music->start();
    song.playing = true;
    song.timeSeconds = 27.0f; // tick 313, the third pass: tick 13
    song.currentTick = tickAt(song.timeSeconds, song.totalTicks);
    ASSERT_EQ(song.currentTick, 13);
    relayTimeline(song, 0);
    EXPECT_EQ(song.currentTick, 13);
    advanceDemoClock(song, 0);
    EXPECT_EQ(song.currentTick, 13) << "the clock reads the song's new position";
}

} // namespace
