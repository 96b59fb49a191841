#include "app/authoring/timeline_bar.h"

#include <algorithm>
#include <cmath>

namespace vantorel {
namespace {

// Ticks a column may lie short of a tick's start after float rounding and still belong to it.
constexpr double Tolerance = 1e-3;

} // namespace

float timelineX(const TimelineBar& bar, double tick) {
    if (bar.totalTicks <= 0) {
        return bar.left;
    }
    return bar.left + static_cast<float>(tick / bar.totalTicks * bar.width);
}

std::int32_t timelineTickAt(const TimelineBar& bar, float x) {
    if (bar.totalTicks <= 0 || !(bar.width > 0)) {
        return 0;
    }
    const double ticks = (static_cast<double>(x) - bar.left) / bar.width * bar.totalTicks;
    const double whole = std::floor(ticks + Tolerance);
    if (!(whole > 0)) {
        return 0;
    }
    return static_cast<std::int32_t>(std::min(whole, static_cast<double>(bar.totalTicks - 1)));
}

} // namespace vantorel
