#pragma once

#include "render/render_object.h"

namespace vantorel {

struct CameraState;
struct GraphicsDevice;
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

// What a frame reads of the player's state.
struct FrameState {
    std::int32_t currentTick = 0;
    float timeSeconds = 0;
    bool freeFlight = false;
    bool postProcessing = true;
    DrawSettings draw;
};

// Makes the last segment that has started at the current tick the scene's current segment.
const Segment* chooseSegment(Scene& scene, std::int32_t currentTick);

// Moves the camera along the current segment's path (not in free flight); channels the path
// lacks keep the camera's values, and a path without keys is skipped.
void applyCameraPath(const Scene& scene, const Segment& segment, const FrameState& state, CameraState& camera);

FrameConstants frameConstants(const Scene& scene, const Segment& segment, const CameraState& camera,
                              const FrameState& state);

// Draws the current scene: the scene pass, then with post-processing the post-process pass.
void drawFrame(GraphicsDevice& graphics, Scene& scene, CameraState& camera, const FrameState& state);

} // namespace vantorel
