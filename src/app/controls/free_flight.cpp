/*
 * Drives the camera the user flies: the mode cannot be toggled while a recording is open. Each
 * frame, advanceFreeFlight first turns the camera by the mouse deltas and clears them. It then
 * moves the camera by the held movement keys, scaled by the frame time.
 */
#include "app/controls/free_flight.h"

#include "app/state/app_state.h"
#include "scene/camera.h"

namespace vantorel {
namespace {

constexpr float SlowSpeed = 0.15f; // world units per millisecond
constexpr float FastSpeed = 1.0f;
constexpr float MouseDegreesPerPixel = 0.1f;

} // namespace

bool canToggleFreeFlight(const AppState& app) {
    return !app.recording.isOpen();
}

void toggleFreeFlight(AppState& app) {
    if (canToggleFreeFlight(app)) {
        app.freeFlight = !app.freeFlight;
    }
}

void advanceFreeFlight(CameraState& camera, InputState& input, float frameMilliseconds) {
    // Yaw (rotation[1]) follows horizontal mouse motion and pitch (rotation[0]) follows vertical
    // motion: 10 pixels to the right change yaw by -1 degree.
    camera.rotation[1] -= MouseDegreesPerPixel * input.mouseDeltaX;
    camera.rotation[0] -= MouseDegreesPerPixel * input.mouseDeltaY;
    // The deltas are cleared so that one mouse step turns the camera once, even when no new mouse
    // message arrives before the next frame.
    input.mouseDeltaX = 0;
    input.mouseDeltaY = 0;

    const float speed = input.fastMove ? FastSpeed : SlowSpeed;
    // For example, a 16 ms frame moves 2.4 units per unit of input at the slow speed, and 16 units
    // with Shift held.
    const float step = frameMilliseconds * speed;
    Vec4 side = cross3(camera.up, camera.forward);
    // Zeroing w makes the side term add nothing to position.w.
    side.w = 0;
    const Vec4 motion =
        camera.forward * input.moveForward + side * input.moveSide + camera.up * input.moveUp;
    camera.position = camera.position + motion * step;
}

} // namespace vantorel
