/*
 * Reports capture progress as frames are written. progressLine formats the count, the average rate
 * and the time left. CaptureProgress decides when to show it: on a terminal it rewrites one line
 * at most every quarter second and always shows the last frame; elsewhere it prints a new line at
 * each tenth of the total. The time left uses the rate since the first update, or the average rate
 * when that is not yet known. finish, also run by the destructor, ends an open terminal line.
 */
#include "app/capture/capture_progress.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace vantorel {
namespace {

constexpr double TerminalInterval = 0.25; // seconds between rewrites of the line

std::string minutesAndSeconds(double seconds) {
    // Rounded to whole seconds first, so 89.6 s shows as 1:30.
    const long long whole = std::llround(seconds);
    char text[32];
    std::snprintf(text, sizeof(text), "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

} // namespace

std::string progressLine(std::int64_t done, std::int64_t total, double elapsedSeconds, double leftRate) {
    std::string line = std::to_string(done) + " / " + std::to_string(total) + " frames";
    // With no frame done or no time elapsed there is no rate, so only the count shows.
    if (done > 0 && elapsedSeconds > 0) {
        const double rate = static_cast<double>(done) / elapsedSeconds;
        char text[64];
        std::snprintf(text, sizeof(text), ", %.1f frames per second", rate);
        line += text;
        line += ", " +
                minutesAndSeconds(static_cast<double>(total - done) / (leftRate > 0 ? leftRate : rate)) +
                " left";
    }
    return line;
}

CaptureProgress::CaptureProgress(std::ostream& out, bool terminal, std::int64_t total)
    : out_(out), terminal_(terminal), total_(total) {}

CaptureProgress::~CaptureProgress() { finish(); }

double CaptureProgress::rateSinceFirst(std::int64_t done, double elapsedSeconds) const {
    const double span = elapsedSeconds - firstSeconds_;
    // Counts only frames and time after the first update, leaving out whatever time came before
    // it; 0 until a later update adds both.
    return firstSeconds_ >= 0 && span > 0 && done > firstDone_ ? static_cast<double>(done - firstDone_) / span
                                                               : 0;
}

void CaptureProgress::update(std::int64_t done, double elapsedSeconds) {
    if (firstSeconds_ < 0) {
        firstDone_ = done;
        firstSeconds_ = elapsedSeconds;
    }
    const double rate = rateSinceFirst(done, elapsedSeconds);
    if (terminal_) {
        // Updates are throttled, but the one reaching the total always shows.
        if (done < total_ && shownAt_ >= 0 && elapsedSeconds - shownAt_ < TerminalInterval) {
            return;
        }
        shownAt_ = elapsedSeconds;
        // The carriage return goes back to the start of the line, and ESC [K clears what a longer
        // earlier line left behind.
        out_ << '\r' << progressLine(done, total_, elapsedSeconds, rate) << "\x1b[K" << std::flush;
        lineOpen_ = true;
        return;
    }
    // Integer tenths: with a total of 250, 24 done gives 0 and 25 gives 1, so a line appears as
    // each tenth is reached; a total of 0 counts as all done.
    const std::int64_t tenths = total_ > 0 ? done * 10 / total_ : 10;
    if (tenths > tenthsShown_) {
        tenthsShown_ = tenths;
        out_ << progressLine(done, total_, elapsedSeconds, rate) << std::endl;
    }
}

void CaptureProgress::finish() {
    // The terminal line has no newline until here, so later output starts on a fresh line.
    if (lineOpen_) {
        out_ << std::endl;
        lineOpen_ = false;
    }
}

} // namespace vantorel
