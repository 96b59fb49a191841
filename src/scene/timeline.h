#pragma once

#include <cstdint>
#include <vector>

namespace vantorel {

struct Scene;
struct Segment;

// The timeline's unit: one tick lasts 1/11.6 s. Lengths and start ticks are in ticks.
inline constexpr float TicksPerSecond = 11.6f;

// Adds two tick counts with 32-bit wrap-around, so hostile lengths cannot overflow.
std::int32_t addTicks(std::int32_t a, std::int32_t b);

// Gives each scene its start tick, the running sum of the lengths before it, and returns the sum
// of all lengths. Throws "Timeline too long: ..." when a start tick or the sum does not fit 32
// bits, and "Timeline length below zero: ..." when the sum is negative; a sum of 0 is a timeline
// that does not wrap.
std::int32_t layScenesOnTimeline(std::vector<Scene>& scenes);

// Timeline position of `seconds`: 11.6 ticks per second, truncated toward zero, wrapped at
// `totalTicks` when that is greater than 0.
std::int32_t tickAt(float seconds, std::int32_t totalTicks);

// Index of the last scene whose startTick is not greater than `tick`; 0 when there is none.
std::uint32_t sceneIndexAt(const std::vector<Scene>& scenes, std::int32_t tick);

// Makes the last segment that has started at timeline `tick` the scene's current segment (none
// before the first) and returns it.
const Segment* chooseSegment(Scene& scene, std::int32_t tick);

} // namespace vantorel
