/*
 * Tests for the render constant blocks and the helpers that pick what gets drawn. objectConstants
 * and frameConstants are read back float by float at fixed byte offsets, so any change to a
 * block's field order shows up as a failure at a specific offset. Other tests cover the choice of
 * the active segment, camera paths, the blend-mode table and per-segment visibility of render
 * objects. TestObject is a render object with an empty draw, so that object fields can be set
 * without a device.
 */
#include "app/app_state.h"
#include "app/camera.h"
#include "render/frame.h"
#include "render/mesh.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

using namespace vantorel;

namespace {

struct TestObject : RenderObject {
    void draw(GraphicsDevice&, const DrawSettings&) const override {}
};

// memcpy reads the 4 bytes at any offset without alignment or aliasing problems.
float at(const void* block, std::size_t offset) {
    float value;
    std::memcpy(&value, static_cast<const std::uint8_t*>(block) + offset, 4);
    return value;
}

} // namespace

TEST(ObjectConstants, LayoutMatchesTheShaderBlock) {
    TestObject object;
    object.world = translationMatrix(7, 8, 9);
    object.particle = 2;
    object.texscale = 3;
    object.fogcolor[0] = 0.25f;
    object.gamma = 4;
    object.brightness = 5;
    object.saturation = 6;
    object.jitter = 7;
    object.blurfade = 8;
    object.fogdist = 9;
    // At offset 68 the expected value equals 2 × 1920 / 1080.
    const ObjectConstants c = objectConstants(object, 1920, 1080);
    // Transposed: the translation is the fourth column's top, so it lands at 12, 28 and 44.
    EXPECT_EQ(at(&c, 12), 7.0f);
    EXPECT_EQ(at(&c, 28), 8.0f);
    EXPECT_EQ(at(&c, 44), 9.0f);
    // Offset 60 is the 16th float, the matrix's last element, which is 1 for a translation.
    EXPECT_EQ(at(&c, 60), 1.0f);
    EXPECT_EQ(at(&c, 64), 2.0f);
    EXPECT_NEAR(at(&c, 68), 3.5556f, 1e-4);
    EXPECT_EQ(at(&c, 72), 1.0f);
    EXPECT_EQ(at(&c, 76), 3.0f);
    EXPECT_EQ(at(&c, 80), 0.25f);
    EXPECT_EQ(at(&c, 92), 1.0f); // fog alpha
    EXPECT_EQ(at(&c, 96), 4.0f);
    EXPECT_EQ(at(&c, 100), 5.0f);
    EXPECT_EQ(at(&c, 104), 6.0f);
    EXPECT_EQ(at(&c, 108), 7.0f);
    EXPECT_EQ(at(&c, 112), 8.0f);
    // The test sets nothing at offsets 116 and 124, and both are expected to be 0.
    EXPECT_EQ(at(&c, 116), 0.0f);
    EXPECT_EQ(at(&c, 120), 9.0f);
    EXPECT_EQ(at(&c, 124), 0.0f);
}

TEST(FrameConstants, LayoutMatchesTheShaderBlockAndZeroLengthSegmentsGiveNoProgress) {
    Scene scene;
    scene.startTick = 100;
    scene.length = 50;
    scene.light0Dir[0] = 0.5f;
    scene.ambientColor[3] = 0.75f;
    Segment segment;
    segment.startTick = 10;
    segment.length = 20;
    segment.fadeIn = 3;
    segment.fadeOut = 4;
    CameraState camera;
    camera.position = {1, 2, 3, 0};
    updateCamera(camera, 100, 100);
    FrameState state;
    state.currentTick = 115;
    state.timeSeconds = 10;
    FrameConstants c = frameConstants(scene, segment, camera, state);
    // Offset 4 holds m[1][0], so consecutive floats walk down a column of the view-projection
    // matrix.
    EXPECT_EQ(at(&c, 0), camera.viewProjection.m[0][0]);
    EXPECT_EQ(at(&c, 4), camera.viewProjection.m[1][0]);
    EXPECT_EQ(at(&c, 64), 1.0f);
    EXPECT_EQ(at(&c, 76), 1.0f);
    EXPECT_FLOAT_EQ(at(&c, 80), 116.0f);
    EXPECT_FLOAT_EQ(at(&c, 84), 16.0f);
    EXPECT_EQ(at(&c, 88), 50.0f);
    // The value 5 is 115 − 100 − 10: the tick measured from the scene start and then from the
    // segment start. Offset 100 is the progress 5/20 = 0.25.
    EXPECT_EQ(at(&c, 92), 5.0f);
    EXPECT_EQ(at(&c, 96), 20.0f);
    EXPECT_EQ(at(&c, 100), 0.25f);
    EXPECT_EQ(at(&c, 104), 3.0f);
    EXPECT_EQ(at(&c, 108), 4.0f);
    EXPECT_EQ(at(&c, 112), 0.5f);
    EXPECT_EQ(at(&c, 188), 0.75f);
    // With length 0 the progress is expected to be 0 rather than a division by zero.
    segment.length = 0;
    c = frameConstants(scene, segment, camera, state);
    EXPECT_EQ(at(&c, 100), 0.0f);
}

TEST(ChooseSegment, TakesTheLastSegmentThatHasStarted) {
    Scene scene;
    scene.startTick = 100;
    // Two segments start at 10; at tick 110 (scene-relative 10) the later one, "b" at index 2,
    // must win.
    for (auto [start, name] : {std::pair{0, "a"}, {10, "zero"}, {10, "b"}, {30, "c"}}) {
        Segment segment;
        segment.startTick = start;
        segment.name = name;
        scene.segments.push_back(segment);
    }
    // Tick 99 is before the scene's start at 100, so no segment has begun.
    EXPECT_EQ(chooseSegment(scene, 99), nullptr);
    EXPECT_EQ(chooseSegment(scene, 105)->name, "a");
    EXPECT_EQ(chooseSegment(scene, 110)->name, "b");
    EXPECT_EQ(scene.currentSegmentIndex, 2);
    EXPECT_EQ(chooseSegment(scene, 500)->name, "c");
}

TEST(ApplyCameraPath, KeepsChannelsThePathLacksAndSkipsEmptyPaths) {
    Scene scene;
    Segment segment;
    segment.cameraPath = CameraPath{3, {{0, {1, 2, 3}}, {1, {3, 4, 5}}}};
    CameraState camera;
    camera.fov = 60;
    camera.rotation[1] = 33;
    FrameState state;
    state.timeSeconds = 0.5f / TicksPerSecond;
    // Half a tick falls halfway between the keys at 0 and 1: x = (1 + 3) / 2 = 2 and z = (3 + 5) /
    // 2 = 4.
    applyCameraPath(scene, segment, state, camera);
    EXPECT_FLOAT_EQ(camera.position.x, 2);
    EXPECT_FLOAT_EQ(camera.position.z, 4);
    // The path's keys carry only positions, so rotation and fov keep their earlier values.
    EXPECT_EQ(camera.rotation[1], 33.0f);
    EXPECT_EQ(camera.fov, 60.0f);

    segment.cameraPath = CameraPath{};
    // An empty path leaves the camera unchanged.
    applyCameraPath(scene, segment, state, camera);
    EXPECT_FLOAT_EQ(camera.position.x, 2);
    // In free flight even a non-empty path is ignored, so x stays 2.
    state.freeFlight = true;
    segment.cameraPath = CameraPath{3, {{0, {9, 9, 9}}}};
    applyCameraPath(scene, segment, state, camera);
    EXPECT_FLOAT_EQ(camera.position.x, 2);
}

TEST(BlendStates, FollowTheModeTable) {
    const auto normal = blendStateFor("normal");
    EXPECT_EQ(normal.srcColor, gpu::BlendFactor::SrcAlpha);
    EXPECT_EQ(normal.dstColor, gpu::BlendFactor::InvSrcAlpha);
    EXPECT_EQ(blendStateFor("subtract").colorOp, gpu::BlendOp::Subtract);
    EXPECT_EQ(blendStateFor("revsubtract").colorOp, gpu::BlendOp::ReverseSubtract);
    EXPECT_EQ(blendStateFor("max").colorOp, gpu::BlendOp::Max);
    EXPECT_EQ(blendStateFor("min").colorOp, gpu::BlendOp::Min);
    // Mode names are matched case-sensitively, so "Normal" gets the fallback: One + One added for
    // colour, and One, Zero for alpha.
    const auto other = blendStateFor("Normal");
    EXPECT_EQ(other.srcColor, gpu::BlendFactor::One);
    EXPECT_EQ(other.dstColor, gpu::BlendFactor::One);
    EXPECT_EQ(other.colorOp, gpu::BlendOp::Add);
    EXPECT_EQ(other.srcAlpha, gpu::BlendFactor::One);
    EXPECT_EQ(other.dstAlpha, gpu::BlendFactor::Zero);
}

TEST(RenderObject, VisibilityFollowsTheSegmentList) {
    TestObject object;
    // An empty segment list means the object is visible in every segment; listed names are
    // compared case-sensitively.
    EXPECT_TRUE(object.isVisibleIn("anything"));
    object.segmentNames = {"a", "b"};
    EXPECT_TRUE(object.isVisibleIn("b"));
    EXPECT_FALSE(object.isVisibleIn("B"));
    EXPECT_FALSE(object.isVisibleIn("c"));
}
