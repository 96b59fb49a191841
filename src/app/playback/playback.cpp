/*
 * Switches the demo between playing and stopped, setting the play, pause, flight and
 * post-processing flags together with the music.
 */
#include "app/playback/playback.h"

#include "app/playback/demo_clock.h"
#include "music/music_player.h"

namespace vantorel {

void togglePlayback(AppState& app, const std::function<std::int64_t()>& counterNow) {
    if (app.playing) {
        app.playing = false;
        app.postProcessing = false;
        app.freeFlight = true;
        stopMusic(app.music);
        return;
    }
    app.playing = true;
    app.paused = false;
    app.freeFlight = false;
    app.postProcessing = true;
    startMusic(app.music.get());
    app.startCounter = counterNow();
    // Counter start and music anchor come from one reading, so both clocks agree at time 0.
    setMusicAnchor(app, musicSecondsAt(0), app.startCounter);
}

} // namespace vantorel
