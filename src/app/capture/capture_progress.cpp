#include "app/capture/capture_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace vantorel {
namespace {

constexpr double TerminalInterval = 0.25; // seconds between rewrites of the line

std::string minutesAndSeconds(double seconds) {
    const long long whole = std::llround(seconds);
    char text[32];
    std::snprintf(text, sizeof(text), "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

} // namespace

std::string progressLine(std::int64_t done, std::int64_t total, double elapsedSeconds, double recentRate) {
    std::string line = std::to_string(done) + " / " + std::to_string(total) + " frames";
    if (done > 0 && elapsedSeconds > 0) {
        const double rate = static_cast<double>(done) / elapsedSeconds;
        char text[64];
        std::snprintf(text, sizeof(text), ", %.1f frames per second", rate);
        line += text;
        const double leftRate = recentRate > 0 ? recentRate : rate;
        line += ", " + minutesAndSeconds(static_cast<double>(total - done) / leftRate) + " left";
    }
    return line;
}

CaptureProgress::CaptureProgress(std::ostream& out, bool terminal, std::int64_t total)
    : out_(out), terminal_(terminal), total_(total) {}

CaptureProgress::~CaptureProgress() { finish(); }

void CaptureProgress::keepSample(std::int64_t done, double elapsedSeconds) {
    const std::int64_t step = std::max<std::int64_t>(total_ / static_cast<std::int64_t>(SampleCount - 1), 1);
    if (sampled_ < SampleCount && done >= samples_[sampled_ - 1].done + step) {
        samples_[sampled_++] = {done, elapsedSeconds};
    }
}

// The speed since the latest sample at or before half the time so far; 0 when there is none.
double CaptureProgress::recentRate(std::int64_t done, double elapsedSeconds) const {
    for (std::size_t i = sampled_; i-- > 0;) {
        const Sample& sample = samples_[i];
        if (sample.seconds <= elapsedSeconds / 2) {
            const double span = elapsedSeconds - sample.seconds;
            return span > 0 && done > sample.done ? static_cast<double>(done - sample.done) / span : 0;
        }
    }
    return 0;
}

void CaptureProgress::update(std::int64_t done, double elapsedSeconds) {
    keepSample(done, elapsedSeconds);
    const double rate = recentRate(done, elapsedSeconds);
    if (terminal_) {
        if (done < total_ && shownAt_ >= 0 && elapsedSeconds - shownAt_ < TerminalInterval) {
            return;
        }
        shownAt_ = elapsedSeconds;
        out_ << '\r' << progressLine(done, total_, elapsedSeconds, rate) << "\x1b[K" << std::flush;
        lineOpen_ = true;
        return;
    }
    const std::int64_t tenths = total_ > 0 ? done * 10 / total_ : 10;
    if (tenths > tenthsShown_) {
        tenthsShown_ = tenths;
        out_ << progressLine(done, total_, elapsedSeconds, rate) << std::endl;
    }
}

void CaptureProgress::finish() {
    if (lineOpen_) {
        out_ << std::endl;
        lineOpen_ = false;
    }
}

} // namespace vantorel
