#pragma once

#include "app/state/app_state.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace vantorel {

// Timeline length in seconds; 0 for a timeline without ticks.
double timelineSeconds(std::int32_t totalTicks);

// When tick `tick` begins, to the nearest millisecond, for display.
double tickStartSeconds(std::int32_t tick);

// A moment just after tick `tick` begins (tick >= 0) that tickAt maps back to `tick`.
double secondsAtTick(std::int32_t tick);

// `seconds` kept on the timeline: from 0 to inside its last tick (0 for an empty timeline).
double clampToTimeline(double seconds, std::int32_t totalTicks);

// Where `timeSeconds` of the demo clock is on the timeline, within [0, timelineSeconds): the
// clock runs on past the end while the ticks wrap.
double timelinePosition(double timeSeconds, std::int32_t totalTicks);
// Where playback is on the timeline now.
double timelinePosition(const AppState& app);

// A segment by its scene and its place in the scene.
struct SegmentPlace {
    std::uint32_t scene = 0;
    std::uint32_t segment = 0;
    bool operator==(const SegmentPlace&) const = default;
};

// The segment playing at `tick`, chosen as the player chooses it; none without scenes or segments.
std::optional<SegmentPlace> segmentAt(const AppState& app, std::int32_t tick);
// The segment's ticks on the timeline.
LoopRange segmentRange(const AppState& app, SegmentPlace place);

// Targets of Page Up and Page Down: the start of the segment before (the first one's own start)
// and after (none after the last) the one at `tick`, in timeline order across scenes.
std::optional<std::int32_t> previousSegmentStart(const AppState& app, std::int32_t tick);
std::optional<std::int32_t> nextSegmentStart(const AppState& app, std::int32_t tick);

// Moves playback to `seconds`, clamped to the timeline: the frame shows it at once, also while
// paused; playing music goes on from the sample of that time, else the counter clock jumps.
void seekTo(AppState& app, double seconds, std::int64_t now);
void seekToTick(AppState& app, std::int32_t tick, std::int64_t now);

// Plays at `speed` (clamped to [SlowestSpeed, FastestSpeed]) from where the clock is now.
void setSpeed(AppState& app, double speed, std::int64_t now);

// L: ends a loop, or loops the segment playing now.
void toggleSegmentLoop(AppState& app);

// Once per frame after the clock step: when playback was inside the loop at `previousTick` and
// has now reached its end (or wrapped at the timeline's end), returns it to the loop's start.
bool wrapLoop(AppState& app, std::int32_t previousTick, std::int64_t now);

} // namespace vantorel
