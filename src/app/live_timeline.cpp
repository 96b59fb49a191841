#include "app/live_timeline.h"

#include "app/demo_clock.h"
#include "scene/timeline.h"

#include <algorithm>

namespace vantorel {

void relayTimeline(AppState& app, std::int64_t now) {
    app.totalTicks = layScenesOnTimeline(app.scenes);
    const std::int32_t lastTick = std::max(app.totalTicks - 1, 0);
    app.currentTick = std::clamp(app.currentTick, 0, lastTick);
    const bool songDrivesTime = app.music && app.playing && !app.paused;
    if (!songDrivesTime && app.timeSeconds * TicksPerSecond >= static_cast<float>(app.totalTicks)) {
        // Half a tick into the last one, so that the tick reads back as the last one.
        app.timeSeconds = (static_cast<float>(lastTick) + 0.5f) / TicksPerSecond;
        app.currentTick = lastTick;
        if (!app.paused) {
            app.startCounter = now - static_cast<std::int64_t>(static_cast<double>(app.timeSeconds) *
                                                               static_cast<double>(app.counterFrequency));
        }
    }
    chooseCurrentScene(app);
}

} // namespace vantorel
