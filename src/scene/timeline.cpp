#include "scene/timeline.h"

#include "scene/scene.h"

#include <cmath>
#include <limits>

namespace vantorel {

std::int32_t addTicks(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t layScenesOnTimeline(std::vector<Scene>& scenes) {
    std::int32_t tick = 0;
    for (Scene& scene : scenes) {
        scene.startTick = tick;
        tick = addTicks(tick, scene.length);
    }
    return tick;
}

std::int32_t tickAt(float seconds, std::int32_t totalTicks) {
    double ticks = std::trunc(static_cast<double>(TicksPerSecond) * static_cast<double>(seconds));
    if (totalTicks > 0) {
        ticks = std::fmod(ticks, static_cast<double>(totalTicks));
    }
    if (std::isnan(ticks)) {
        return 0;
    }
    constexpr double Lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double Highest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::fmin(std::fmax(ticks, Lowest), Highest));
}

std::uint32_t sceneIndexAt(const std::vector<Scene>& scenes, std::int32_t tick) {
    std::uint32_t index = 0;
    for (std::uint32_t i = 0; i < scenes.size() && scenes[i].startTick <= tick; ++i) {
        index = i;
    }
    return index;
}

const Segment* chooseSegment(Scene& scene, std::int32_t tick) {
    scene.currentSegment = nullptr;
    const std::int64_t local = std::int64_t{tick} - scene.startTick;
    for (std::size_t i = 0; i < scene.segments.size() && scene.segments[i].startTick <= local; ++i) {
        scene.currentSegment = &scene.segments[i];
        scene.currentSegmentIndex = static_cast<std::int32_t>(i);
    }
    return scene.currentSegment;
}

} // namespace vantorel
