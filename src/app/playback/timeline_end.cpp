/*
 * Acts on the timeline's end: nothing with Wrap, quitting with Once, otherwise a seek back to
 * second 0.
 */
#include "app/playback/timeline_end.h"

#include "app/playback/timeline_navigation.h"

namespace vantorel {

bool pastTimelineEnd(const AppState& app) {
    // Given 0 ticks, as in secondsAtTick, tickAt reads the tick of timeSeconds itself, which can
    // reach totalTicks.
    return tickAt(app.timeSeconds, 0) >= app.totalTicks;
}

bool handleTimelineEnd(AppState& app, std::int64_t now) {
    if (app.atEnd == TimelineEnd::Wrap || !app.playing || app.paused || !pastTimelineEnd(app)) {
        return false;
    }
    if (app.atEnd == TimelineEnd::Once) {
        app.quitPosted = true;
        return true;
    }
    if (app.totalTicks <= 0) {
        return false; // nothing to play again
    }
    seekTo(app, 0.0, now);
    return true;
}

} // namespace vantorel
