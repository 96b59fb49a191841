#pragma once

#include "app/state/app_state.h"

#include <cstdint>

namespace vantorel {

// Makes the last scene whose startTick is not greater than currentTick the current scene.
void chooseCurrentScene(AppState& app);

// The clock step at the end of each frame, with the performance counter read as `now`:
// frameMilliseconds since the previous frame; unless paused, timeSeconds from the music while it
// plays or from the counter since startCounter (times the authoring speed), and currentTick from
// it; lastFrameCounter = now.
void advanceDemoClock(AppState& app, std::int64_t now);

} // namespace vantorel
