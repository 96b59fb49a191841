/*
 * Checks updateCamera, which turns position, pitch, yaw and fov into a forward vector and a
 * view-projection matrix for a given screen size. It also checks applyCameraPath, which overwrites
 * camera channels from a segment's path. project divides the clip-space result by w to get screen
 * x, y and depth. At zero pitch and yaw the camera looks along +y, with +x to the right and +z up
 * on screen. Depth runs from 0 at the near plane, 0.1, to 1 at the far plane, 10000.
 */
#include "scene/camera.h"

#include "math/angles.h"
#include "scene/scene.h"
#include "scene/camera_support.h"
#include "scene/timeline.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantorel;
using vantorel::test::cameraAt;
using vantorel::test::expectDirection;

namespace {

struct Projected {
    float x, y, depth;
};

// Perspective divide: dividing x, y and z by w gives normalized device coordinates.
Projected project(const CameraState& camera, Vec4 point) {
    const Vec4 clip = transformPoint(point, camera.viewProjection);
    return {clip.x / clip.w, clip.y / clip.w, clip.z / clip.w};
}

} // namespace

TEST(UpdateCamera, PointsAheadRightAndAboveLandWhereExpected) {
    const CameraState camera = cameraAt({0, 0, 0, 0});
    const Projected ahead = project(camera, {0, 10, 0, 0});
    EXPECT_NEAR(ahead.x, 0, 1e-6);
    EXPECT_NEAR(ahead.y, 0, 1e-6);
    EXPECT_GT(ahead.depth, 0);
    EXPECT_LT(ahead.depth, 1);
    EXPECT_GT(project(camera, {1, 10, 0, 0}).x, 0.01f);
    EXPECT_NEAR(project(camera, {1, 10, 0, 0}).y, 0, 1e-6);
    EXPECT_GT(project(camera, {0, 10, 1, 0}).y, 0.01f);
    EXPECT_NEAR(project(camera, {0, 10, 1, 0}).x, 0, 1e-6);
}

TEST(UpdateCamera, DepthRangeRunsFromNearToFarPlane) {
    const CameraState camera = cameraAt({0, 0, 0, 0});
    EXPECT_NEAR(project(camera, {0, 0.1f, 0, 0}).depth, 0.0f, 1e-5);
    EXPECT_NEAR(project(camera, {0, 10000, 0, 0}).depth, 1.0f, 1e-5);
    // A zero in the bottom-right entry marks a perspective matrix rather than an affine one.
    EXPECT_EQ(camera.viewProjection.m[3][3], 0.0f);
}

TEST(UpdateCamera, YawAndPitchTurnTheView) {
    const CameraState yawed = cameraAt({0, 0, 0, 0}, 0, 90);
    // A yaw of 90 degrees turns forward from +y to -x, and a pitch of 90 turns it to +z.
    expectDirection(yawed.forward, -1, 0, 0);
    EXPECT_NEAR(project(yawed, {-10, 0, 0, 0}).x, 0, 1e-5);
    EXPECT_NEAR(project(yawed, {-10, 0, 0, 0}).y, 0, 1e-5);

    const CameraState pitched = cameraAt({0, 0, 0, 0}, 90, 0);
    expectDirection(pitched.forward, 0, 0, 1);
    EXPECT_NEAR(project(pitched, {0, 0, 10, 0}).x, 0, 1e-5);
    EXPECT_NEAR(project(pitched, {0, 0, 10, 0}).y, 0, 1e-5);

    const CameraState both = cameraAt({0, 0, 0, 0}, 30, 40);
    const float p = 30 * DegreesToRadians, y = 40 * DegreesToRadians;
    // Forward is (-sin yaw · cos pitch, cos yaw · cos pitch, sin pitch), and a point along it
    // projects to the screen center.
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
    // rotation[2] is the roll; the resulting matrix must match a camera without it.
    rolled.rotation[2] = 77;
    updateCamera(rolled, 1920, 1080);
    const CameraState plain = cameraAt({1, 0, 0, 0});
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(rolled.viewProjection.m[i][j], plain.viewProjection.m[i][j]);
        }
    }
}

TEST(UpdateCamera, FovIsClampedToTenAndAHundredDegrees) {
    CameraState camera;
    camera.fov = 5;
    updateCamera(camera, 1000, 500);
    // updateCamera writes the clamped fov back into the state.
    EXPECT_EQ(camera.fov, 10.0f);
    camera.fov = 120;
    updateCamera(camera, 1000, 500);
    EXPECT_EQ(camera.fov, 100.0f);
}

TEST(ApplyCameraPath, SamplesAtTheSegmentsTimeAndKeepsChannelsThePathLacks) {
    Scene scene;
    scene.startTick = 100;
    Segment segment;
    segment.startTick = 10;
    segment.camOffset = 2;
    segment.cameraPath = std::make_shared<const CameraPath>(
        CameraPath{3, {{0, {1, 2, 3}}, {1, {3, 4, 5}}, {2, {5, 6, 7}}, {3, {7, 8, 9}}}});
    CameraState camera;
    camera.fov = 60;
    camera.rotation[1] = 33;
    // Tick 108.5 on the timeline is 1.5 rows before the segment starts, 0.5 with the offset.
    applyCameraPath(scene, segment, 108.5f / TicksPerSecond, camera);
    // Sampling at 0.5 lies halfway between rows (1,2,3) and (3,4,5), so the position becomes
    // (2,3,4). The path has only three channels, so yaw and fov keep their values.
    EXPECT_NEAR(camera.position.x, 2, 1e-4);
    EXPECT_NEAR(camera.position.z, 4, 1e-4);
    EXPECT_EQ(camera.rotation[1], 33.0f);
    EXPECT_EQ(camera.fov, 60.0f);

    segment.cameraPath = std::make_shared<const CameraPath>();
    // An empty path leaves the camera as it was.
    applyCameraPath(scene, segment, 0, camera);
    EXPECT_NEAR(camera.position.x, 2, 1e-4);
}
