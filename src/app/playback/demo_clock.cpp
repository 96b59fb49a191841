#include "app/playback/demo_clock.h"

#include "music/music_player.h"

namespace vantorel {

void advanceDemoClock(AppState& app, std::int64_t now) {
    const std::int64_t elapsedMilliCounts = (now - app.lastFrameCounter) * 1000;
    app.frameMilliseconds = static_cast<float>(static_cast<double>(elapsedMilliCounts) /
                                               static_cast<double>(app.counterFrequency));
    if (!app.paused) {
        if (app.music && app.playing) {
            app.timeSeconds = static_cast<float>(musicSeconds(*app.music));
        } else {
            app.timeSeconds = static_cast<float>(static_cast<double>(now - app.startCounter) *
                                                 app.authoring.speed / static_cast<double>(app.counterFrequency));
        }
        app.currentTick = tickAt(app.timeSeconds, app.totalTicks);
    }
    app.lastFrameCounter = now;
}

void chooseCurrentScene(AppState& app) { app.currentSceneIndex = sceneIndexAt(app.scenes, app.currentTick); }

} // namespace vantorel
