#pragma once

#include "math/matrix.h"

namespace vantorel {

struct Scene;
struct Segment;

// The one camera: its pose and the view derived from it.
struct CameraState {
    Vec4 position{1, 0, 0, 0};
    Vec4 forward{0, 1, 0, 0};
    Vec4 up{0, 0, 1, 0};
    Mat4 viewProjection;
    float rotation[3] = {0, 0, 0}; // pitch, yaw, roll in degrees
    float fov = 45;
};

// Clamps fov and rebuilds forward and viewProjection for a screen of the given size.
void updateCamera(CameraState& camera, int screenWidth, int screenHeight);

// Moves the camera to the segment's path at `timeSeconds` on the timeline; channels the path
// lacks keep the camera's values, and a path without keys is skipped.
void applyCameraPath(const Scene& scene, const Segment& segment, float timeSeconds, CameraState& camera);

} // namespace vantorel
