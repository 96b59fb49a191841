/*
 * Sums up the frame durations that FrameTimings kept and writes them as a plain-text report.
 * summarize sorts a copy of the kept durations and reads the median and the 99th percentile from
 * it by nearest rank. The frame count is the number of kept durations, while seconds comes from
 * the full total, which also counts frames past the reserved room.
 */
#include "app/frame_timings.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace vantorel {
namespace {

double nearestRank(const std::vector<float>& sorted, double fraction) {
    // The rank is ceil(fraction * n), clamped to 1..n and then made zero-based: with 10 frames,
    // the median is the 5th smallest duration and p99 is the 10th.
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

} // namespace

FrameTimingSummary FrameTimings::summarize(double mainThreadCpuSeconds) const {
    FrameTimingSummary summary;
    // With no kept frames every figure stays zero, and no division by the frame count happens.
    if (milliseconds_.empty()) {
        return summary;
    }
    std::vector<float> sorted = milliseconds_;
    std::sort(sorted.begin(), sorted.end());
    summary.frames = sorted.size();
    summary.seconds = total_ / 1000.0;
    summary.framesPerSecond = summary.seconds > 0 ? static_cast<double>(summary.frames) / summary.seconds : 0;
    summary.medianMilliseconds = nearestRank(sorted, 0.5);
    summary.p99Milliseconds = nearestRank(sorted, 0.99);
    summary.maxMilliseconds = sorted.back();
    // The CPU time is divided by the kept frames only.
    summary.cpuMillisecondsPerFrame = mainThreadCpuSeconds * 1000.0 / static_cast<double>(summary.frames);
    return summary;
}

void writeTimingReport(std::ostream& out, const FrameTimingSummary& summary, std::uint64_t pipelinesCreated,
                       std::uint32_t bytesLoaded) {
    out << "frames " << summary.frames << '\n'
        << "seconds " << summary.seconds << '\n'
        << "fps " << summary.framesPerSecond << '\n'
        << "median_ms " << summary.medianMilliseconds << '\n'
        << "p99_ms " << summary.p99Milliseconds << '\n'
        << "max_ms " << summary.maxMilliseconds << '\n'
        << "main_thread_cpu_ms_per_frame " << summary.cpuMillisecondsPerFrame << '\n'
        << "pipelines_created_during_playback " << pipelinesCreated << '\n'
        << "bytes_loaded_during_playback " << bytesLoaded << '\n';
}

} // namespace vantorel
