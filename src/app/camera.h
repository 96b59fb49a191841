#pragma once

#include "math/matrix.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace vantorel {

struct InputState;

// Degrees to radians, as the camera and world matrices convert them.
inline constexpr float DegreesToRadians = 0.0174532925f;

// The one camera: pose, derived view, and the recording stream.
struct CameraState {
    Vec4 position{1, 0, 0, 0};
    Vec4 forward{0, 1, 0, 0};
    Vec4 up{0, 0, 1, 0};
    Mat4 viewProjection;
    float rotation[3] = {0, 0, 0}; // pitch, yaw, roll in degrees
    float fov = 45;
    std::ofstream recordStream;
    std::int64_t lastSampleCounter = 0;
    std::string recordPath;           // where the open recording goes
    bool recordFailureReported = false;
};

// Free flight for one frame: mouse turn, then movement along forward, side and world up.
void advanceFreeFlight(CameraState& camera, InputState& input, float frameMilliseconds);

// Clamps fov and rebuilds forward and viewProjection for a screen of the given size.
void updateCamera(CameraState& camera, int screenWidth, int screenHeight);

} // namespace vantorel
