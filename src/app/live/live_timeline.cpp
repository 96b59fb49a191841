#include "app/live/live_timeline.h"

#include "app/playback/demo_clock.h"
#include "app/playback/timeline_navigation.h"
#include "scene/timeline.h"

#include <algorithm>

namespace vantorel {
namespace {

// The playing time within the current pass of the timeline, on the tick the picture shows.
double timeOnCurrentPass(const AppState& app) {
    const double position = timelinePosition(app);
    return tickAt(static_cast<float>(position), 0) == app.currentTick ? position
                                                                      : secondsAtTick(app.currentTick);
}

} // namespace

void relayTimeline(AppState& app, std::int64_t now) {
    const bool wrapped =
        static_cast<double>(app.timeSeconds) >= timelineSeconds(app.totalTicks) && app.totalTicks > 0;
    const double kept = wrapped ? timeOnCurrentPass(app) : static_cast<double>(app.timeSeconds);
    app.totalTicks = layScenesOnTimeline(app.scenes);
    const std::int32_t lastTick = std::max(app.totalTicks - 1, 0);
    if (wrapped || kept * TicksPerSecond >= static_cast<double>(app.totalTicks)) {
        // After a wrap the tick is kept, not the seconds played since the start; past the new end
        // the time goes back to the last tick. The music, the counter clock and a paused picture
        // all move with it.
        seekTo(app, kept, now);
        return;
    }
    app.currentTick = std::clamp(app.currentTick, 0, lastTick);
    chooseCurrentScene(app);
}

} // namespace vantorel
