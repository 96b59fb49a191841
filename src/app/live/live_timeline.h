#pragma once

#include "app/state/app_state.h"

#include <cstdint>

namespace vantorel {

// After a scene was replaced: lays the scenes on the timeline again and keeps the playing time,
// clamped to the last tick of the new timeline: past the end, playback seeks to the last tick
// (the music to its sample, or the counter clock), paused or not. After the timeline wrapped, the
// tick shown is kept: playback seeks to its place on the first pass. The current scene is chosen
// again; the camera is not touched.
void relayTimeline(AppState& app, std::int64_t now);

} // namespace vantorel
