#include "app/sync/track_frame.h"

#include "app/playback/timeline_navigation.h"
#include "scene/row_clock.h"
#include "shaders/shader_programs.h"

namespace vantorel {

double currentRow(const AppState& app) {
    return rowAt(rowClockOf(app.scenes.front()), timelinePosition(app));
}

void prepareTrackFrame(AppState& app, gpu::Device& device) {
    app.tracks.evaluate(currentRow(app));
    app.trackBlocks.fill(app.tracks, device);
}

void bindTrackBlocks(AppState& app, const ShaderProgramCache& programs) {
    app.trackBlocks.bind(app.tracks, programs.loadOrder());
}

} // namespace vantorel
