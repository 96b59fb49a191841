#pragma once

namespace vantorel {

struct CameraState;
struct InputState;

// Free flight for one frame: mouse turn, then movement along forward, side and world up.
void advanceFreeFlight(CameraState& camera, InputState& input, float frameMilliseconds);

} // namespace vantorel
