#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace vantorel {

// "done / total frames, F frames per second, M:SS left" (the speed and time left once known): F
// is the average speed, the time left is the frames still to do at `recentRate` frames per
// second when it is above 0, else at the average.
std::string progressLine(std::int64_t done, std::int64_t total, double elapsedSeconds, double recentRate = 0);

// The progress of a capture on standard error: on a terminal one line rewritten in place (at
// most a few times a second), elsewhere a line at every tenth of the frames. The time left goes by
// the speed over the latest half of the time so far: a capture speeds up once the device, the
// encoders and ffmpeg are warm, and the first frames would make the estimate too long.
class CaptureProgress {
public:
    CaptureProgress(std::ostream& out, bool terminal, std::int64_t total);
    ~CaptureProgress(); // ends an open line, so that a message after it starts on its own
    CaptureProgress(const CaptureProgress&) = delete;
    CaptureProgress& operator=(const CaptureProgress&) = delete;

    // `done` frames are finished after `elapsedSeconds`.
    void update(std::int64_t done, double elapsedSeconds);
    // Ends the in-place line.
    void finish();

private:
    struct Sample {
        std::int64_t done = 0;
        double seconds = 0;
    };
    static constexpr std::size_t SampleCount = 65; // one every 64th of the frames, and the start

    void keepSample(std::int64_t done, double elapsedSeconds);
    double recentRate(std::int64_t done, double elapsedSeconds) const;

    std::array<Sample, SampleCount> samples_{};
    std::size_t sampled_ = 1; // samples_[0] is the start
    std::ostream& out_;
    bool terminal_;
    std::int64_t total_;
    std::int64_t tenthsShown_ = 0;
    double shownAt_ = -1;
    bool lineOpen_ = false;
};

} // namespace vantorel
