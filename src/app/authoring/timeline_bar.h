#pragma once

#include <cstdint>

namespace vantorel {

// The overlay's timeline: the whole timeline laid across `width` pixels from `left`.
struct TimelineBar {
    float left = 0;
    float width = 0;
    std::int32_t totalTicks = 0;
};

// Where (fractional) tick `tick` begins on the bar.
float timelineX(const TimelineBar& bar, double tick);

// The tick under pixel column `x`, clamped to the timeline's ticks (0 when it has none), so that
// timelineTickAt(bar, timelineX(bar, t)) == t for every tick t.
std::int32_t timelineTickAt(const TimelineBar& bar, float x);

} // namespace vantorel
