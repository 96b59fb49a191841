#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace vantorel {

// "done / total frames, F frames per second, M:SS left" (the speed and time left once known): F
// is the average speed, the time left is the frames still to do at `leftRate` frames per second
// when it is above 0, else at the average.
std::string progressLine(std::int64_t done, std::int64_t total, double elapsedSeconds, double leftRate = 0);

// The progress of a capture on standard error: on a terminal one line rewritten in place (at
// most a few times a second), elsewhere a line at every tenth of the frames. The time left goes by
// the speed since the first frame was written: that one also waits for the device to warm up (a
// software renderer builds its shaders at the first frame), which would make the estimate long.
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
    double rateSinceFirst(std::int64_t done, double elapsedSeconds) const;

    std::int64_t firstDone_ = 0; // the first update
    double firstSeconds_ = -1;
    std::ostream& out_;
    bool terminal_;
    std::int64_t total_;
    std::int64_t tenthsShown_ = 0;
    double shownAt_ = -1;
    bool lineOpen_ = false;
};

} // namespace vantorel
