#pragma once

namespace vantorel {

struct AppState;
struct CameraState;
struct InputState;

// C turns free flight on and off, except while a camera path is being recorded: the recording
// keeps the mode it started in.
bool canToggleFreeFlight(const AppState& app);
void toggleFreeFlight(AppState& app);

// Free flight for one frame: mouse turn, then movement along forward, side and world up.
void advanceFreeFlight(CameraState& camera, InputState& input, float frameMilliseconds);

} // namespace vantorel
