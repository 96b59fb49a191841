#pragma once

#include "app/state/app_state.h"
#include "platform/clock.h"

#include <cstdint>
#include <functional>

namespace vantorel {

// Starts the demo when it is stopped and stops it when it plays.
//
//   start: playing, not paused, camera paths, post-processing; the music (if any) starts from
//          its beginning, then startCounter = now.
//   stop:  free flight, no post-processing, `paused` kept; the music (if any) stops and is
//          released for good, so a later start runs silently on the performance counter.
void togglePlayback(AppState& app, const std::function<std::int64_t()>& counterNow = platform::counterNow);

} // namespace vantorel
