#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

namespace vantorel {

struct FrameTimingSummary {
    std::size_t frames = 0;
    double seconds = 0;
    double framesPerSecond = 0;
    double medianMilliseconds = 0;
    double p99Milliseconds = 0;
    double maxMilliseconds = 0;
    double cpuMillisecondsPerFrame = 0; // the main thread's own CPU time
};

// Frame durations of a run, kept in room reserved up front so that recording never allocates.
class FrameTimings {
public:
    explicit FrameTimings(std::size_t capacity) { milliseconds_.reserve(capacity); }

    // Frames beyond the reserved room are counted in the time but not in the percentiles.
    void add(float milliseconds) {
        total_ += milliseconds;
        if (milliseconds_.size() < milliseconds_.capacity()) {
            milliseconds_.push_back(milliseconds);
        }
    }

    // Median and 99th percentile by nearest rank.
    FrameTimingSummary summarize(double mainThreadCpuSeconds) const;

private:
    std::vector<float> milliseconds_;
    double total_ = 0;
};

// One "name value" line per figure, plus the playback counters given.
void writeTimingReport(std::ostream& out, const FrameTimingSummary& summary, std::uint64_t pipelinesCreated,
                       std::uint32_t bytesLoaded);

} // namespace vantorel
