/*
 * Converts demo time to a fractional row on the first scene's row clock, and evaluates the tracks
 * at that row before the programs' Tracks blocks are filled.
 */
#include "app/sync/track_frame.h"

#include "app/playback/timeline_navigation.h"
#include "scene/row_clock.h"
#include "shaders/shader_programs.h"

namespace vantorel {

double rowAtTime(const AppState& app, double timeSeconds) {
    return rowAt(rowClockOf(app.scenes.front()), timelinePosition(timeSeconds, app.totalTicks));
}

double currentRow(const AppState& app) {
    return rowAtTime(app, app.timeSeconds);
}

void prepareTrackFrame(AppState& app, gpu::Device& device, double timeSeconds) {
    // Evaluation comes before the fill, which reads app.tracks.
    app.tracks.evaluate(rowAtTime(app, timeSeconds));
    app.trackBlocks.fill(app.tracks, device);
}

void bindTrackBlocks(AppState& app, const ShaderProgramCache& programs) {
    app.trackBlocks.bind(app.tracks, programs.loadOrder());
}

} // namespace vantorel
