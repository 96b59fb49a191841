#pragma once

#include "music/wave_file.h"

#include <cstdint>
#include <string>

namespace vantorel {

// The frames of a capture lie on the timeline's grid: frame n of a capture at `fps` frames per
// second shows n / fps seconds, whatever frame the capture starts with.
struct FrameRange {
    std::int64_t first = 0;
    std::int64_t count = 0;
};

// The first frame whose time is not before `startSeconds` (>= 0). A start less than a billionth
// of a frame after a frame's time counts as that frame's, so that decimal starts such as 0.1 at
// 30 frames per second land on the frame they name (3), not on the next.
std::int64_t firstFrameAt(double startSeconds, std::int32_t fps);

// How many frames from `first` on show a time before the end of a timeline of `totalTicks`
// ticks (11.6 per second); 0 when `first` is at or past the end.
std::int64_t framesToEnd(std::int64_t first, std::int32_t totalTicks, std::int32_t fps);

// The time frame n shows, n / fps seconds, from the integers.
double frameSeconds(std::int64_t frame, std::int32_t fps);

// The sample frames (44100 per second) that the frames of `range` last: from
// round(first * 44100 / fps) up to round((first + count) * 44100 / fps). Consecutive ranges give
// consecutive spans.
SampleSpan soundSpan(FrameRange range, std::int32_t fps);

// Part `index` (from 0) of `count` consecutive parts of `range`, as equal as whole frames allow.
FrameRange rangePart(FrameRange range, std::int32_t index, std::int32_t count);

// "frame_%05d.png": five digits at least, more when the number needs them.
std::string frameFileName(std::int64_t frame);

} // namespace vantorel
