#include "app/capture/capture_grid.h"

#include "app/state/app_state.h"
#include "music/pcm_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantorel {
namespace {

// The tick rate as a fraction: 11.6 ticks per second are 58 ticks per 5 seconds.
constexpr std::int64_t TicksPerFiveSeconds = 58;
static_assert(TicksPerSecond == 11.6f);

// 128-bit products: ticks x fps and frames x 44100 overflow 64 bits for extreme options.
__extension__ using Wide = __int128;

} // namespace

std::int64_t firstFrameAt(double startSeconds, std::int32_t fps) {
    const double exact = startSeconds * fps;
    const double slack = std::max(1e-9, exact * 1e-12); // far above double rounding, far below a frame
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil(exact - slack)));
}

std::int64_t framesToEnd(std::int64_t first, std::int32_t totalTicks, std::int32_t fps) {
    // Frame n is before the end when n / fps < totalTicks / 11.6, that is 58 n < 5 totalTicks fps.
    const Wide scaled = Wide{5} * totalTicks * fps;
    const auto end = static_cast<std::int64_t>((scaled + TicksPerFiveSeconds - 1) / TicksPerFiveSeconds);
    return std::max<std::int64_t>(0, end - first);
}

double frameSeconds(std::int64_t frame, std::int32_t fps) {
    return static_cast<double>(frame / fps) + static_cast<double>(frame % fps) / fps;
}

namespace {

// round(frame * 44100 / fps), halves rounded up, exactly.
std::int64_t sampleAt(std::int64_t frame, std::int32_t fps) {
    const Wide numerator = Wide{frame} * PcmFormat::SampleRate;
    return static_cast<std::int64_t>((2 * numerator + fps) / (Wide{2} * fps));
}

} // namespace

SampleSpan soundSpan(FrameRange range, std::int32_t fps) {
    return {sampleAt(range.first, fps), sampleAt(range.first + range.count, fps)};
}

FrameRange rangePart(FrameRange range, std::int32_t index, std::int32_t count) {
    const auto boundary = [&](std::int64_t part) {
        return range.first + static_cast<std::int64_t>(Wide{range.count} * part / count);
    };
    const std::int64_t first = boundary(index);
    return {first, boundary(index + 1) - first};
}

std::string frameFileName(std::int64_t frame) {
    char name[40];
    std::snprintf(name, sizeof(name), "frame_%05lld.png", static_cast<long long>(frame));
    return name;
}

} // namespace vantorel
