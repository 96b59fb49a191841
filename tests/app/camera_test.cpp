/*
 * Checks the camera maths: updateCamera turns a position, a pitch and yaw (rotation[0] and [1],
 * with roll ignored) and a clamped field of view into a view-projection matrix for a given size,
 * and advanceFreeFlight moves and turns the camera from an InputState over a span of milliseconds.
 * Points are projected by multiplying with viewProjection and dividing by w, so x and y are screen
 * positions with 0 at the centre, and depth runs from 0 at the near plane to 1 at the far one.
 * With zero angles the camera looks along +Y, with +Z up and +X to the right.
 */
#include "app/app_state.h"
#include "app/camera.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantorel;

namespace {

struct Projected {
    float x, y, depth;
};

// Perspective divide: x and y become screen positions and z the depth.
Projected project(const CameraState& camera, Vec4 point) {
    const Vec4 clip = transformPoint(point, camera.viewProjection);
    return {clip.x / clip.w, clip.y / clip.w, clip.z / clip.w};
}

// Builds the camera at 1920 × 1080, a fixed aspect for every test that uses it.
CameraState cameraAt(Vec4 position, float pitch = 0, float yaw = 0) {
    CameraState camera;
    camera.position = position;
    camera.rotation[0] = pitch;
    camera.rotation[1] = yaw;
    updateCamera(camera, 1920, 1080);
    return camera;
}

// Directions must carry w = 0 exactly; positions checked with it must keep w at 0 too.
void expectDirection(const Vec4& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5);
    EXPECT_NEAR(v.y, y, 1e-5);
    EXPECT_NEAR(v.z, z, 1e-5);
    EXPECT_EQ(v.w, 0.0f);
}

} // namespace

TEST(UpdateCamera, PointsAheadRightAndAboveLandWhereExpected) {
    const CameraState camera = cameraAt({0, 0, 0, 0});
    const Projected ahead = project(camera, {0, 10, 0, 0});
    EXPECT_NEAR(ahead.x, 0, 1e-6);
    EXPECT_NEAR(ahead.y, 0, 1e-6);
    // A point ahead lands between the near and far planes.
    EXPECT_GT(ahead.depth, 0);
    EXPECT_LT(ahead.depth, 1);
    EXPECT_GT(project(camera, {1, 10, 0, 0}).x, 0.01f);
    EXPECT_NEAR(project(camera, {1, 10, 0, 0}).y, 0, 1e-6);
    EXPECT_GT(project(camera, {0, 10, 1, 0}).y, 0.01f);
    EXPECT_NEAR(project(camera, {0, 10, 1, 0}).x, 0, 1e-6);
}

TEST(UpdateCamera, DepthRangeRunsFromNearToFarPlane) {
    const CameraState camera = cameraAt({0, 0, 0, 0});
    // Depth is 0 at 0.1 units ahead and 1 at 10000, so those are the near and far planes.
    EXPECT_NEAR(project(camera, {0, 0.1f, 0, 0}).depth, 0.0f, 1e-5);
    EXPECT_NEAR(project(camera, {0, 10000, 0, 0}).depth, 1.0f, 1e-5);
    // A zero here means w comes from the view depth alone, as in a perspective projection.
    EXPECT_EQ(camera.viewProjection.m[3][3], 0.0f);
}

TEST(UpdateCamera, YawAndPitchTurnTheView) {
    const CameraState yawed = cameraAt({0, 0, 0, 0}, 0, 90);
    // Yaw 90 turns forward from +Y to -X, a counter-clockwise turn seen from +Z.
    expectDirection(yawed.forward, -1, 0, 0);
    EXPECT_NEAR(project(yawed, {-10, 0, 0, 0}).x, 0, 1e-5);
    EXPECT_NEAR(project(yawed, {-10, 0, 0, 0}).y, 0, 1e-5);

    const CameraState pitched = cameraAt({0, 0, 0, 0}, 90, 0);
    expectDirection(pitched.forward, 0, 0, 1);
    EXPECT_NEAR(project(pitched, {0, 0, 10, 0}).x, 0, 1e-5);
    EXPECT_NEAR(project(pitched, {0, 0, 10, 0}).y, 0, 1e-5);

    const CameraState both = cameraAt({0, 0, 0, 0}, 30, 40);
    const float p = 30 * DegreesToRadians, y = 40 * DegreesToRadians;
    // Forward is (-sin yaw · cos pitch, cos yaw · cos pitch, sin pitch); a point 50 units along it
    // must still project to the centre.
    expectDirection(both.forward, -std::sin(y) * std::cos(p), std::cos(y) * std::cos(p), std::sin(p));
    const Projected along = project(both, both.forward * 50);
    EXPECT_NEAR(along.x, 0, 1e-5);
    EXPECT_NEAR(along.y, 0, 1e-5);
}

TEST(UpdateCamera, TranslationUsesThePosition) {
    const CameraState camera = cameraAt({5, -20, 3, 0});
    const Projected ahead = project(camera, {5, 0, 3, 0});
    EXPECT_NEAR(ahead.x, 0, 1e-6);
    EXPECT_NEAR(ahead.y, 0, 1e-6);
}

TEST(UpdateCamera, RollChangesNothing) {
    CameraState rolled;
    // A roll of 77 at the default position must give the same matrix as a camera at (1, 0, 0), so
    // the test relies on the default position being that point.
    rolled.rotation[2] = 77;
    updateCamera(rolled, 1920, 1080);
    const CameraState plain = cameraAt({1, 0, 0, 0});
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(rolled.viewProjection.m[i][j], plain.viewProjection.m[i][j]);
        }
    }
}

TEST(UpdateCamera, ProjectionUsesAspectClampedFovAndTheTwoDepthConstants) {
    CameraState camera;
    camera.position = {0, 0, 0, 0};
    camera.fov = 90;
    // An aspect of 1000 / 500 = 2 and a fov of 90 give tan(45°) = 1, so the y scale is 1 and the x
    // scale is 1 / 2 = 0.5.
    updateCamera(camera, 1000, 500);
    // With zero angles the view maps world Y to -view Z: P's h lands in row 2 of V x P.
    const Mat4& m = camera.viewProjection;
    EXPECT_NEAR(m.m[0][0], 0.5f, 1e-6);
    EXPECT_NEAR(m.m[2][1], 1.0f, 1e-6);
    EXPECT_EQ(m.m[1][3], 1.0f);
    // With near n = 0.1 and far f = 10000, f / (f − n) = 1.00001 is the depth scale and −n·f / (f
    // − n) = −0.100001 the depth offset.
    EXPECT_FLOAT_EQ(-m.m[1][2], -1.0000100135803223f);
    EXPECT_FLOAT_EQ(m.m[3][2], -0.10000099986791611f);

    camera.fov = 5;
    updateCamera(camera, 1000, 500);
    // The field of view is clamped to 10..100 degrees, and the clamped value is written back into
    // camera.fov.
    EXPECT_EQ(camera.fov, 10.0f);
    camera.fov = 120;
    updateCamera(camera, 1000, 500);
    EXPECT_EQ(camera.fov, 100.0f);
}

TEST(AdvanceFreeFlight, MovesAtTheDescribedSpeeds) {
    CameraState camera = cameraAt({0, 0, 0, 0});
    InputState input;
    input.moveForward = 1;
    // One second moving forward covers 150 units, so the normal speed is 150 units per second.
    advanceFreeFlight(camera, input, 1000);
    expectDirection(camera.position, 0, 150, 0);

    input.fastMove = true;
    advanceFreeFlight(camera, input, 1000);
    // fastMove adds 1000 units in the next second, from 150 to 1150.
    EXPECT_NEAR(camera.position.y, 1150, 1e-3);
}

TEST(AdvanceFreeFlight, ForwardFollowsPitchWhileUpAndSideStayLevel) {
    CameraState camera = cameraAt({0, 0, 0, 0}, 90, 0);
    InputState input;
    input.moveForward = 1;
    advanceFreeFlight(camera, input, 100);
    // At pitch 90 forward points along +Z: 100 ms gives 15 units.
    expectDirection(camera.position, 0, 0, 15);

    camera = cameraAt({0, 0, 0, 0}, -45, 0);
    input = InputState{};
    input.moveUp = 1;
    advanceFreeFlight(camera, input, 100);
    // moveUp goes along world +Z whatever the pitch, here -45.
    expectDirection(camera.position, 0, 0, 15);
    input.moveUp = -1;
    advanceFreeFlight(camera, input, 200);
    // 200 ms downward is -30 units, from 15 to -15.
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
    // Each mouse unit turns 0.1 degree, with both signs flipped: deltaX 30 gives yaw -3 and deltaY
    // -20 gives pitch +2.
    EXPECT_FLOAT_EQ(camera.rotation[1], -3.0f);
    EXPECT_FLOAT_EQ(camera.rotation[0], 2.0f);
    // The deltas are reset to zero, so the next call does not turn the camera again.
    EXPECT_EQ(input.mouseDeltaX, 0.0f);
    EXPECT_EQ(input.mouseDeltaY, 0.0f);
    EXPECT_EQ(camera.position.x, 1.0f); // no movement keys held
}
