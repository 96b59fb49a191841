#pragma once

// Cameras for the tests of the camera and of free flight.
#include "scene/camera.h"

#include <gtest/gtest.h>

namespace vantorel::test {

// A camera at `position` turned by `pitch` and `yaw` degrees, updated for a 1920 × 1080 screen.
inline CameraState cameraAt(Vec4 position, float pitch = 0, float yaw = 0) {
    CameraState camera;
    camera.position = position;
    camera.rotation[0] = pitch;
    camera.rotation[1] = yaw;
    updateCamera(camera, 1920, 1080);
    return camera;
}

inline void expectDirection(const Vec4& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5);
    EXPECT_NEAR(v.y, y, 1e-5);
    EXPECT_NEAR(v.z, z, 1e-5);
    EXPECT_EQ(v.w, 0.0f);
}

} // namespace vantorel::test
