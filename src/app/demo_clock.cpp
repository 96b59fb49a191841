/*
 * Keeps the demo's clock. Each frame, advanceDemoClock measures the frame duration from the
 * performance counter. Unless the demo is paused, it then sets the demo time, either from the
 * music position or from the counter scaled by the authoring speed, and converts that time to the
 * current tick. chooseCurrentScene then picks the scene for that tick.
 */
#include "app/demo_clock.h"

#include "music/music_player.h"

#include <cmath>
#include <limits>

namespace vantorel {

std::int32_t tickAt(float seconds, std::int32_t totalTicks) {
    // trunc drops the fraction of a tick, and when totalTicks is positive fmod wraps time past the
    // end back to the start: with totalTicks 1000, a raw tick of 1250 becomes 250. NaN gives tick
    // 0, and any other value is clamped into the int32 range.
    double ticks = std::trunc(static_cast<double>(TicksPerSecond) * static_cast<double>(seconds));
    if (totalTicks > 0) {
        ticks = std::fmod(ticks, static_cast<double>(totalTicks));
    }
    if (std::isnan(ticks)) {
        return 0;
    }
    constexpr double Lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double Highest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::fmin(std::fmax(ticks, Lowest), Highest));
}

void advanceDemoClock(AppState& app, std::int64_t now) {
    // Counts are multiplied by 1000 in integers before the single division, which turns them into
    // milliseconds.
    const std::int64_t elapsedMilliCounts = (now - app.lastFrameCounter) * 1000;
    app.frameMilliseconds = static_cast<float>(static_cast<double>(elapsedMilliCounts) /
                                               static_cast<double>(app.counterFrequency));
    if (!app.paused) {
        if (app.music && app.playing) {
            app.timeSeconds = static_cast<float>(musicSeconds(*app.music));
        } else {
            // With speed 0.5, 10 s of counter time since startCounter gives a demo time of 5 s.
            app.timeSeconds = static_cast<float>(static_cast<double>(now - app.startCounter) *
                                                 app.authoring.speed / static_cast<double>(app.counterFrequency));
        }
        app.currentTick = tickAt(app.timeSeconds, app.totalTicks);
    }
    // lastFrameCounter advances even while paused, so the first frame after unpausing is not
    // reported as one long frame.
    app.lastFrameCounter = now;
}

void chooseCurrentScene(AppState& app) {
    app.currentSceneIndex = 0;
    // The loop stops at the first scene that starts after currentTick. With starts 0, 500 and 1200
    // and tick 700, it picks index 1; it picks index 0 when there are no scenes or the first one
    // starts later.
    for (std::uint32_t i = 0; i < app.scenes.size() && app.scenes[i].startTick <= app.currentTick; ++i) {
        app.currentSceneIndex = i;
    }
}

} // namespace vantorel
