#pragma once

#include "app/state/app_state.h"

#include <cstdint>

namespace vantorel {

// Makes the last scene whose startTick is not greater than currentTick the current scene.
void chooseCurrentScene(AppState& app);

// The clock step at the end of each frame, with the performance counter read as `now`:
// frameMilliseconds since the previous frame; unless paused, timeSeconds from the music while it
// plays (once the song has played out, from the counter since the music's last reading) or from
// the counter since startCounter (times the authoring speed), and currentTick from it;
// lastFrameCounter = now.
void advanceDemoClock(AppState& app, std::int64_t now);

// The music clock after the song's end: the last reading plus the counter since (times the speed).
double musicClockAt(const AppState& app, std::int64_t now);
// Where the music clock stands at counter value `now` (start, seek, speed change).
void setMusicAnchor(AppState& app, double seconds, std::int64_t now);

} // namespace vantorel
