/*
 * Derives the music's rows per second from the first scene's tempo and converts timeline seconds
 * to rows and back. For example, bpm 120 at 4 rows per beat gives 8 rows a second, so 2.5 s is row
 * 20.
 */
#include "scene/row_clock.h"

#include "scene/scene.h"
#include "scene/timeline.h"

namespace vantorel {

RowClock rowClockOf(const Scene& first) {
    if (!first.bpm) {
        return {static_cast<double>(TicksPerSecond)};
    }
    return {static_cast<double>(*first.bpm) / 60.0 * first.rowsPerBeat.value_or(DefaultRowsPerBeat)};
}

double rowAt(const RowClock& clock, double seconds) {
    return seconds * clock.rowsPerSecond;
}

double secondsAtRow(const RowClock& clock, double row) {
    // A zero rate maps every row to second 0.
    return clock.rowsPerSecond > 0 ? row / clock.rowsPerSecond : 0.0;
}

} // namespace vantorel
