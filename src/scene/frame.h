#pragma once

#include "render/render_object.h"

#include <cstddef>
#include <cstdint>

namespace vantorel {

struct CameraState;
struct RenderContext;
struct Scene;
struct Segment;

// The 192 bytes every shader reads in constant buffer b0.
struct FrameConstants {
    float viewProjection[16]; // transposed: the columns of the camera's matrix
    float cameraPosition[4];
    float timeTicks;
    float sceneTime;
    float sceneLength;
    float segmentTick;
    float segmentLength;
    float segmentProgress;
    float fadeIn;
    float fadeOut;
    float light0Dir[4];
    float light0Color[4];
    float light1Dir[4];
    float light1Color[4];
    float ambientColor[4];
};
static_assert(sizeof(FrameConstants) == 192);
static_assert(offsetof(FrameConstants, cameraPosition) == 64);
static_assert(offsetof(FrameConstants, timeTicks) == 80);
static_assert(offsetof(FrameConstants, segmentTick) == 92);
static_assert(offsetof(FrameConstants, fadeOut) == 108);
static_assert(offsetof(FrameConstants, light0Dir) == 112);
static_assert(offsetof(FrameConstants, ambientColor) == 176);

// What a frame reads of the player's state.
struct FrameState {
    std::int32_t currentTick = 0;
    float timeSeconds = 0;
    bool postProcessing = true;
    DrawSettings draw;
};

FrameConstants frameConstants(const Scene& scene, const Segment& segment, const CameraState& camera,
                              const FrameState& state);

// Draws the scene at its current segment (chooseSegment), with the camera as it stands, into the
// picture target: the scene pass, then with post-processing the post-process pass. Draws nothing
// before the first segment.
void drawFrame(RenderContext& graphics, const Scene& scene, const CameraState& camera, const FrameState& state);

// Draws, into a target of a few pixels nobody sees, each object the frame at scene-local `tick`
// of `scene` would draw (with post-processing), once, on the coarsest grid. A software driver
// (lavapipe) turns a pipeline's shaders into machine code at its first draw: done here, while
// start-up goes on loading, the first frame does not wait for it. Leaves no texture bound, as
// the frame found the slots before. False when it drew nothing (the tick is not in the scene).
bool warmUpDraws(RenderContext& graphics, Scene& scene, std::int32_t tick);

} // namespace vantorel
