#include "app/live/live_timeline.h"

#include "app/playback/demo_clock.h"
#include "app/playback/timeline_navigation.h"
#include "scene/timeline.h"

#include <algorithm>

namespace vantorel {

void relayTimeline(AppState& app, std::int64_t now) {
    app.totalTicks = layScenesOnTimeline(app.scenes);
    const std::int32_t lastTick = std::max(app.totalTicks - 1, 0);
    if (app.timeSeconds * TicksPerSecond >= static_cast<float>(app.totalTicks)) {
        // The music, the counter clock and a paused picture all move back to the last tick.
        seekToTick(app, lastTick, now);
        return;
    }
    app.currentTick = std::clamp(app.currentTick, 0, lastTick);
    chooseCurrentScene(app);
}

} // namespace vantorel
