#pragma once

namespace vantorel {

struct Scene;

// Rows of the music per second: the first scene's bpm / 60 × rowsperbeat (4 rows per beat when
// only bpm is given), or one row per tick without a bpm.
struct RowClock {
    double rowsPerSecond = 0;
};

inline constexpr int DefaultRowsPerBeat = 4;

RowClock rowClockOf(const Scene& first);

// The row (fractional) at `seconds` of the timeline, and back.
double rowAt(const RowClock& clock, double seconds);
double secondsAtRow(const RowClock& clock, double row);

} // namespace vantorel
