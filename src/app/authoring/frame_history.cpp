/*
 * Keeps the latest frame and CPU durations in two fixed ring buffers. add writes at next_ and
 * wraps it, count_ stops growing at Capacity, and frameAgo maps an age back from next_ to a slot.
 * recentCount walks back from the latest frame while the summed durations fit the window.
 * summarize uses that count for median, worst and mean CPU time, and recent uses it for an
 * oldest-first copy.
 */
#include "app/authoring/frame_history.h"

#include <algorithm>

namespace vantorel {

void FrameHistory::add(float frameMilliseconds, float cpuMilliseconds) {
    frames_[next_] = frameMilliseconds;
    cpu_[next_] = cpuMilliseconds;
    next_ = (next_ + 1) % Capacity;
    count_ = std::min(count_ + 1, Capacity);
}

// Age 0 is the slot before next_. Adding Capacity keeps the unsigned arithmetic from wrapping:
// with next_ = 0, age 0 is slot 1023. The age must be below Capacity.
float FrameHistory::frameAgo(std::size_t age) const { return frames_[(next_ + Capacity - 1 - age) % Capacity]; }

std::size_t FrameHistory::recentCount(float seconds) const {
    const float limit = seconds * 1000;
    float total = 0;
    std::size_t n = 0;
    // The n == 0 case admits the latest frame even when it alone exceeds the limit. For example,
    // frames of 10, 20 and 30 ms (newest first) with 0.035 s give 10, then 30 ≤ 35, then 60 > 35,
    // so n = 2.
    while (n < count_ && (n == 0 || total + frameAgo(n) <= limit)) {
        total += frameAgo(n);
        ++n;
    }
    return n;
}

FrameHistory::Summary FrameHistory::summarize(float seconds) const {
    Summary summary;
    summary.frames = recentCount(seconds);
    if (summary.frames == 0) {
        return summary;
    }
    std::array<float, Capacity> sorted;
    float cpu = 0;
    for (std::size_t age = 0; age < summary.frames; ++age) {
        sorted[age] = frameAgo(age);
        cpu += cpu_[(next_ + Capacity - 1 - age) % Capacity];
    }
    const auto end = sorted.begin() + static_cast<std::ptrdiff_t>(summary.frames);
    // For an even count this picks the lower middle: with 4 frames, the sorted index is 1.
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>((summary.frames - 1) / 2);
    std::nth_element(sorted.begin(), middle, end);
    summary.medianMilliseconds = *middle;
    summary.worstMilliseconds = *std::max_element(sorted.begin(), end);
    summary.cpuMilliseconds = cpu / static_cast<float>(summary.frames);
    return summary;
}

std::size_t FrameHistory::recent(float seconds, std::span<float> out) const {
    const std::size_t n = std::min(recentCount(seconds), out.size());
    for (std::size_t i = 0; i < n; ++i) {
        // out[0] receives the oldest of the n frames (age n - 1). When `out` is shorter than the
        // window, only the newest out.size() frames are written.
        out[i] = frameAgo(n - 1 - i);
    }
    return n;
}

} // namespace vantorel
