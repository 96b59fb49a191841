/*
 * Fills the per-frame constant block from the scene, its current segment, the camera and the
 * player state, then records the frame's draws. A frame clears its targets, uploads the constants
 * and draws the segment's visible scene objects. With post-processing, it then draws the
 * post-process objects into the picture target without depth. warmUpDraws replays the same passes
 * into small targets kept in the RenderContext. drawFrame depends on scene.currentSegment having
 * been set by chooseSegment.
 */
#include "scene/frame.h"

#include "render/grid.h"
#include "render/render_context.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/timeline.h"

#include <cstring>

namespace vantorel {
namespace {

// FilterSegment keeps objects visible in the current segment. FilterPostprocess selects
// post-process objects instead of scene objects.
constexpr int FilterSegment = 1;
constexpr int FilterPostprocess = 4;
// The side of the warm-up target: what the driver builds does not depend on the size.
constexpr std::uint32_t WarmUpSize = 4;

// The segment test is skipped without FilterSegment or without a current segment. Because
// postprocess must equal the FilterPostprocess bit, one call draws either scene objects or
// post-process objects, never both.
void drawSceneObjects(RenderContext& graphics, int filter, const Scene& scene, const DrawSettings& settings) {
    for (const auto& object : scene.renderObjects) {
        const bool visible = (filter & FilterSegment) == 0 || !scene.currentSegment ||
                             object->isVisibleIn(scene.currentSegment->name);
        const bool wantPostprocess = (filter & FilterPostprocess) != 0;
        if (visible && object->postprocess == wantPostprocess) {
            object->draw(graphics, settings);
        }
    }
}

} // namespace

FrameConstants frameConstants(const Scene& scene, const Segment& segment, const CameraState& camera,
                              const FrameState& state) {
    FrameConstants constants{};
    const Mat4 transposed = transpose(camera.viewProjection);
    std::memcpy(constants.viewProjection, transposed.m, sizeof(constants.viewProjection));
    constants.cameraPosition[0] = camera.position.x;
    constants.cameraPosition[1] = camera.position.y;
    constants.cameraPosition[2] = camera.position.z;
    constants.cameraPosition[3] = 1.0f;
    // Fractional ticks from the clock, for example 2 s gives 23.2. segmentTick instead uses the
    // integer currentTick.
    constants.timeTicks = TicksPerSecond * state.timeSeconds;
    constants.sceneTime = constants.timeTicks - static_cast<float>(scene.startTick);
    constants.sceneLength = static_cast<float>(scene.length);
    // Computed in 64 bits so start ticks near the 32-bit limits cannot overflow. For example,
    // currentTick 100 with scene start 60 and segment start 30 gives 10, and a length of 40 gives
    // progress 0.25.
    const std::int64_t segmentTick = std::int64_t{state.currentTick} - scene.startTick - segment.startTick;
    constants.segmentTick = static_cast<float>(segmentTick);
    constants.segmentLength = static_cast<float>(segment.length);
    // A zero-length segment reports progress 0 instead of dividing by zero.
    constants.segmentProgress = segment.length == 0 ? 0.0f : constants.segmentTick / constants.segmentLength;
    constants.fadeIn = segment.fadeIn;
    constants.fadeOut = segment.fadeOut;
    // 16 bytes is each light array's four floats.
    std::memcpy(constants.light0Dir, scene.light0Dir, 16);
    std::memcpy(constants.light0Color, scene.light0Color, 16);
    std::memcpy(constants.light1Dir, scene.light1Dir, 16);
    std::memcpy(constants.light1Color, scene.light1Color, 16);
    std::memcpy(constants.ambientColor, scene.ambientColor, 16);
    return constants;
}

void drawFrame(RenderContext& graphics, const Scene& scene, const CameraState& camera, const FrameState& state) {
    const Segment* segment = scene.currentSegment;
    // Before the first segment, nothing is cleared or drawn.
    if (!segment) {
        return;
    }
    const FrameConstants constants = frameConstants(scene, *segment, camera, state);

    gpu::Device& device = *graphics.device;
    // Without post-processing, the scene pass writes straight into the picture target.
    gpu::Texture* target = state.postProcessing ? graphics.colorTexture : graphics.pictureTarget;
    device.clearColor(target, scene.clearColor);
    device.clearDepth(graphics.depthTexture, 1.0f);
    device.setViewport(0, 0, static_cast<float>(graphics.width), static_cast<float>(graphics.height));
    device.setRenderTargets(target, graphics.depthTexture);
    // Uploaded before any draw, so every object in both passes reads this frame's values.
    device.updateSubresource(graphics.frameConstantBuffer, &constants, sizeof(constants));
    drawSceneObjects(graphics, FilterSegment, scene, state.draw);
    if (!state.postProcessing) {
        return;
    }
    // The post-process pass writes the picture target with no depth buffer bound.
    device.setRenderTargets(graphics.pictureTarget, nullptr);
    device.setDepthStencil(nullptr);
    drawSceneObjects(graphics, FilterSegment | FilterPostprocess, scene, state.draw);
}

bool warmUpDraws(RenderContext& graphics, Scene& scene, std::int32_t tick) {
    // chooseSegment also sets scene.currentSegment, which the segment filter in the draws below
    // reads.
    if (tick < 0 || tick >= scene.length || !chooseSegment(scene, tick)) {
        return false;
    }
    gpu::Device& device = *graphics.device;
    // Created on the first call and reused afterwards. Their formats copy the real colour and
    // depth textures.
    if (!graphics.warmUpColor) {
        graphics.warmUpColor = device.createTexture(
            {WarmUpSize, WarmUpSize, gpu::Device::formatOf(graphics.colorTexture), true, false}, nullptr, 0);
        graphics.warmUpDepth = device.createTexture(
            {WarmUpSize, WarmUpSize, gpu::Device::formatOf(graphics.depthTexture), false, true}, nullptr, 0);
        if (!graphics.warmUpColor || !graphics.warmUpDepth) {
            return false;
        }
    }
    // Default draw settings except the grid level bias, which is set to the coarsest level.
    DrawSettings coarsest;
    coarsest.gridLevelBias = CoarsestGridLevel;
    device.setViewport(0, 0, WarmUpSize, WarmUpSize);
    // The same states and target formats as the frame's two passes: the same pipelines.
    device.setRenderTargets(graphics.warmUpColor, graphics.warmUpDepth);
    drawSceneObjects(graphics, FilterSegment, scene, coarsest);
    // The post-process pass is replayed only when the warm-up colour format equals the back-buffer
    // format. Otherwise only the scene pass runs.
    if (gpu::Device::formatOf(graphics.warmUpColor) == device.backBufferFormat()) {
        device.setRenderTargets(graphics.warmUpColor, nullptr);
        device.setDepthStencil(nullptr);
        drawSceneObjects(graphics, FilterSegment | FilterPostprocess, scene, coarsest);
    }
    // Every texture slot and both targets are unbound, so no warm-up texture stays bound into the
    // next frame.
    for (int slot = 0; slot < gpu::TextureSlots; ++slot) {
        device.setShaderResource(slot, nullptr);
    }
    device.setRenderTargets(nullptr, nullptr);
    return true;
}

} // namespace vantorel
