/*
 * Lays scenes end to end on a 32-bit tick timeline and maps times to ticks, scenes and segments.
 * layScenesOnTimeline first checks every partial sum of lengths in 64 bits, then assigns each
 * scene's startTick. tickAt turns seconds into a wrapped tick. sceneIndexAt and chooseSegment scan
 * start ticks in order and stop at the first start past the tick, so they need ascending starts.
 */
#include "scene/timeline.h"

#include "error.h"
#include "scene/scene.h"

#include <cmath>
#include <limits>
#include <string>

namespace vantorel {
namespace {

constexpr std::int64_t HighestTick = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t LowestTick = std::numeric_limits<std::int32_t>::min();

Error belowZero(std::int64_t ticks) {
    return Error("Timeline length below zero: the segment lengths add up to " + std::to_string(ticks) +
                 " ticks");
}

// A start tick or length the timeline reaches must be a 32-bit count.
void checkTicks(std::int64_t ticks) {
    if (ticks > HighestTick) {
        throw Error("Timeline too long: the segment lengths add up to " + std::to_string(ticks) +
                    " ticks, at most " + std::to_string(HighestTick) + " are allowed");
    }
    // A sum below the lowest 32-bit value is reported as a negative length.
    if (ticks < LowestTick) {
        throw belowZero(ticks);
    }
}

// Every sum of lengths, segment by segment within a scene and across scenes, must fit, and the
// total may not be negative.
void checkTimelineLength(const std::vector<Scene>& scenes) {
    std::int64_t total = 0;
    for (const Scene& scene : scenes) {
        // A scene without segments contributes its own stored length.
        std::int64_t local = scene.segments.empty() ? scene.length : 0;
        for (const Segment& segment : scene.segments) {
            local += segment.length;
            // Checked after every segment, so a transient overflow throws even if later negative
            // lengths would bring the sum back.
            checkTicks(local);
            checkTicks(total + local);
        }
        total += local;
        checkTicks(total);
    }
    // Only the final total must be non-negative; negative partial sums within 32 bits pass.
    if (total < 0) {
        throw belowZero(total);
    }
}

} // namespace

std::int32_t addTicks(std::int32_t a, std::int32_t b) {
    // Unsigned addition wraps modulo 2^32, and converting back gives the wrapped signed value. For
    // example, 2147483647 + 1 gives -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t layScenesOnTimeline(std::vector<Scene>& scenes) {
    checkTimelineLength(scenes);
    // Lengths 100, 50 and 30 give starts 0, 100 and 150, and a return of 180.
    std::int32_t tick = 0;
    for (Scene& scene : scenes) {
        scene.startTick = tick;
        tick = addTicks(tick, scene.length);
    }
    return tick;
}

std::int32_t tickAt(float seconds, std::int32_t totalTicks) {
    // Truncates toward zero: 10 s gives 116, which wraps to 16 with totalTicks 100. fmod keeps the
    // sign, so -1 s gives -11.
    double ticks = std::trunc(static_cast<double>(TicksPerSecond) * static_cast<double>(seconds));
    if (totalTicks > 0) {
        ticks = std::fmod(ticks, static_cast<double>(totalTicks));
    }
    // NaN seconds, or infinite seconds with totalTicks above 0 (which fmod turns into NaN), give
    // tick 0.
    if (std::isnan(ticks)) {
        return 0;
    }
    constexpr double Lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double Highest = std::numeric_limits<std::int32_t>::max();
    // Other out-of-range values clamp to the 32-bit limits.
    return static_cast<std::int32_t>(std::fmin(std::fmax(ticks, Lowest), Highest));
}

std::uint32_t sceneIndexAt(const std::vector<Scene>& scenes, std::int32_t tick) {
    std::uint32_t index = 0;
    // With starts 0, 100 and 180, tick 150 gives 1. A tick before every start gives 0.
    for (std::uint32_t i = 0; i < scenes.size() && scenes[i].startTick <= tick; ++i) {
        index = i;
    }
    return index;
}

const Segment* chooseSegment(Scene& scene, std::int32_t tick) {
    scene.currentSegment = nullptr;
    // Made scene-local in 64 bits. currentSegmentIndex changes only when some segment has started,
    // so otherwise it keeps its old value.
    const std::int64_t local = std::int64_t{tick} - scene.startTick;
    for (std::size_t i = 0; i < scene.segments.size() && scene.segments[i].startTick <= local; ++i) {
        scene.currentSegment = &scene.segments[i];
        scene.currentSegmentIndex = static_cast<std::int32_t>(i);
    }
    return scene.currentSegment;
}

} // namespace vantorel
