/*
 * Keeps the demo clock: advanceDemoClock turns each frame's counter reading into the frame's
 * duration, timeSeconds and currentTick, taking time from the music while it plays and from the
 * counter otherwise. The music anchor, seconds paired with the counter value they were read at, is
 * shared with musicClockAt and setMusicAnchor, which seeks and speed changes use to restart that
 * clock.
 */
#include "app/playback/demo_clock.h"

#include "music/music_player.h"

namespace vantorel {
namespace {

// At frequency 1000 and speed 0.5, 2000 counts give 1 second.
double counterSeconds(std::int64_t from, std::int64_t to, const AppState& app) {
    return static_cast<double>(to - from) * app.authoring.speed / static_cast<double>(app.counterFrequency);
}

// The music's position while the song plays; after its end the counter goes on from the last
// reading, so the timeline keeps moving (and wrapping) in silence.
double musicClock(AppState& app, std::int64_t now) {
    MusicPlayer& music = *app.music;
    const std::uint32_t frames = music.framesPlayed();
    if (frames < music.songFrames()) {
        app.musicAnchorSeconds = musicSecondsAt(frames);
        app.musicAnchorCounter = now;
        return app.musicAnchorSeconds;
    }
    return musicClockAt(app, now);
}

} // namespace

double musicClockAt(const AppState& app, std::int64_t now) {
    return app.musicAnchorSeconds + counterSeconds(app.musicAnchorCounter, now, app);
}

void setMusicAnchor(AppState& app, double seconds, std::int64_t now) {
    app.musicAnchorSeconds = seconds;
    app.musicAnchorCounter = now;
}

void advanceDemoClock(AppState& app, std::int64_t now) {
    const std::int64_t elapsedMilliCounts = (now - app.lastFrameCounter) * 1000;
    app.frameMilliseconds = static_cast<float>(static_cast<double>(elapsedMilliCounts) /
                                               static_cast<double>(app.counterFrequency));
    // While paused, timeSeconds and the tick stay put; only frameMilliseconds and lastFrameCounter
    // move.
    if (!app.paused) {
        if (app.music && app.playing) {
            app.timeSeconds = static_cast<float>(musicClock(app, now));
        } else {
            app.timeSeconds = static_cast<float>(counterSeconds(app.startCounter, now, app));
        }
        app.currentTick = tickAt(app.timeSeconds, app.totalTicks);
    }
    app.lastFrameCounter = now;
}

void chooseCurrentScene(AppState& app) { app.currentSceneIndex = sceneIndexAt(app.scenes, app.currentTick); }

} // namespace vantorel
