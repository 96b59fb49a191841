#pragma once

#include "app/app_state.h"

#include <cstdint>

namespace vantorel {

// After a scene was replaced: lays the scenes on the timeline again and keeps the playing time,
// clamped to the last tick of the new timeline. The counter clock (no music playing) and a
// paused clock are moved back when they stand past the end; a playing song cannot be moved, so
// there the tick wraps as it does when the song outlasts the timeline. The current scene is
// chosen again; the camera is not touched.
void relayTimeline(AppState& app, std::int64_t now);

} // namespace vantorel
