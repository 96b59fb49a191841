#pragma once

#include "app/state/app_state.h"

#include <cstdint>

namespace vantorel {

// The clock has passed the timeline's last tick (a timeline without ticks has ended at once).
bool pastTimelineEnd(const AppState& app);

// Once per frame after the clock step (and the loop range's wrap): while the demo plays, and
// with -once or -loop, the end of the timeline ends the main loop or starts the demo again from
// tick 0 with the music from its start. Returns true when it did either.
bool handleTimelineEnd(AppState& app, std::int64_t now);

} // namespace vantorel
