#pragma once

#include "app/state/app_state.h"

namespace vantorel {

namespace gpu {
class Device;
}

class ShaderProgramCache;

// The row of the music at the timeline position of `timeSeconds` on the demo clock.
double rowAtTime(const AppState& app, double timeSeconds);
// The row playback shows now.
double currentRow(const AppState& app);

// Before a frame is drawn, played or captured alike: every track evaluated at the row of
// `timeSeconds` and every program's Tracks block filled. Allocates nothing.
void prepareTrackFrame(AppState& app, gpu::Device& device, double timeSeconds);

// Ties the programs' Tracks blocks to the tracks again, after programs were built or replaced.
void bindTrackBlocks(AppState& app, const ShaderProgramCache& programs);

} // namespace vantorel
