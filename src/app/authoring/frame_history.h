#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace vantorel {

// The durations of the latest frames and the main loop's CPU time in each, in fixed room.
class FrameHistory {
public:
    static constexpr std::size_t Capacity = 1024;

    void add(float frameMilliseconds, float cpuMilliseconds);

    struct Summary {
        std::size_t frames = 0;
        float medianMilliseconds = 0;
        float worstMilliseconds = 0;
        float cpuMilliseconds = 0; // mean per frame
    };
    // Over the latest frames that together last at most `seconds` (at least the latest one).
    Summary summarize(float seconds) const;

    // Writes those frames' durations, oldest first, into `out`; returns how many.
    std::size_t recent(float seconds, std::span<float> out) const;

private:
    std::size_t recentCount(float seconds) const;
    float frameAgo(std::size_t age) const; // 0: the latest

    std::array<float, Capacity> frames_{};
    std::array<float, Capacity> cpu_{};
    std::size_t next_ = 0;
    std::size_t count_ = 0;
};

} // namespace vantorel
