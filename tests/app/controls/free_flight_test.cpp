/*
 * Checks the free-flight camera step: movement inputs scale with the elapsed milliseconds, the
 * fast flag raises the speed, forward motion follows the camera's pitch while up and sideways
 * motion stay level, and mouse deltas turn the camera and are cleared once used. Each test builds
 * a CameraState and an InputState and calls advanceFreeFlight with a frame time.
 */
#include "app/controls/free_flight.h"

#include "app/state/app_state.h"
#include "scene/camera.h"
#include "scene/camera_support.h"

#include <gtest/gtest.h>

using namespace vantorel;
using vantorel::test::cameraAt;
using vantorel::test::expectDirection;

TEST(AdvanceFreeFlight, MovesAtTheDescribedSpeeds) {
    CameraState camera = cameraAt({0, 0, 0, 0});
    InputState input;
    input.moveForward = 1;
    advanceFreeFlight(camera, input, 1000);
    // Moving 150 units in 1000 ms means the normal speed is 150 units per second.
    expectDirection(camera.position, 0, 150, 0);

    input.fastMove = true;
    advanceFreeFlight(camera, input, 1000);
    // The fast second adds 1000 units, taking y from 150 to 1150, so the fast speed is 1000 per
    // second.
    EXPECT_NEAR(camera.position.y, 1150, 1e-3);
}

TEST(AdvanceFreeFlight, ForwardFollowsPitchWhileUpAndSideStayLevel) {
    CameraState camera = cameraAt({0, 0, 0, 0}, 90, 0);
    InputState input;
    input.moveForward = 1;
    advanceFreeFlight(camera, input, 100);
    expectDirection(camera.position, 0, 0, 15);

    camera = cameraAt({0, 0, 0, 0}, -45, 0);
    input = InputState{};
    input.moveUp = 1;
    advanceFreeFlight(camera, input, 100);
    // Up motion lifts z by 15 in 100 ms even though the camera is pitched at -45, so it ignores
    // pitch.
    expectDirection(camera.position, 0, 0, 15);
    input.moveUp = -1;
    advanceFreeFlight(camera, input, 200);
    // Moving down for 200 ms takes 30 off the previous 15, which ends at -15.
    expectDirection(camera.position, 0, 0, -15);

    camera = cameraAt({0, 0, 0, 0});
    input = InputState{};
    input.moveSide = 1; // A moves left
    advanceFreeFlight(camera, input, 100);
    expectDirection(camera.position, -15, 0, 0);
}

TEST(AdvanceFreeFlight, MouseTurnsAndDeltasAreConsumed) {
    CameraState camera;
    InputState input;
    input.mouseDeltaX = 30;
    input.mouseDeltaY = -20;
    advanceFreeFlight(camera, input, 16);
    // Turning is 0.1 degree per unit of delta with the sign flipped: 30 gives -3 for rotation[1],
    // and -20 gives 2 for rotation[0].
    EXPECT_FLOAT_EQ(camera.rotation[1], -3.0f);
    EXPECT_FLOAT_EQ(camera.rotation[0], 2.0f);
    EXPECT_EQ(input.mouseDeltaX, 0.0f);
    EXPECT_EQ(input.mouseDeltaY, 0.0f);
    // The position stays at its default because no axis is set.
    EXPECT_EQ(camera.position.x, 1.0f); // no movement keys held
}
