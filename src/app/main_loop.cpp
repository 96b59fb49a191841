/*
 * Drives the window's frame loop: each pass either hands one waiting window message to the
 * controls, or swaps in live reloads, hears the sync editor, draws one frame and checks the
 * timeline's end. A frame is drawn when no message waits or when the authoring tools say a frame
 * is due. produceFrame runs a frame's steps in a fixed order and ends with the clock step, so each
 * frame shows the time set at the end of the previous one. The current scene is chosen again at
 * the top of every pass, after the last clock step moved the tick.
 */
#include "app/main_loop.h"

#include "app/authoring/authoring_tools.h"
#include "app/controls/free_flight.h"
#include "app/controls/recording.h"
#include "app/controls/window_procedure.h"
#include "app/frame_timings.h"
#include "app/live/live_reload.h"
#include "app/playback/demo_clock.h"
#include "app/playback/music_feed.h"
#include "app/playback/timeline_end.h"
#include "app/state/app_state.h"
#include "app/sync/sync_client.h"
#include "app/sync/track_frame.h"
#include "platform/event_script.h"
#include "platform/window.h"
#include "render/render_context.h"
#include "scene/camera.h"
#include "scene/frame.h"

namespace vantorel {
namespace {

// drawFrame gets only these fields of the app state, copied once per frame.
FrameState frameStateOf(const AppState& app) {
    FrameState state;
    state.currentTick = app.currentTick;
    state.timeSeconds = app.timeSeconds;
    state.postProcessing = app.postProcessing;
    state.draw = {app.wireframe, app.showBounds, app.gridLevelBias};
    return state;
}

// The multiplication comes before the division: at a frequency of 10000000, a difference of
// 25000000 counts gives 2500 milliseconds, where dividing first would give 2000.
std::int64_t elapsedMilliseconds(std::int64_t from, std::int64_t to, std::int64_t frequency) {
    return (to - from) * 1000 / frequency;
}

} // namespace

void produceFrame(AppState& app, CameraState& camera, RenderContext& graphics, std::ostream& errors,
                  const std::function<std::int64_t()>& counterNow, AuthoringTools* tools) {
    if (app.freeFlight) {
        advanceFreeFlight(camera, app.input, app.frameMilliseconds);
    }
    // The sample is taken before the segment's camera path moves the camera, so a recording holds
    // the camera as the author flew it.
    recordCameraSample(app.recording, camera, counterNow(), app.counterFrequency, errors);
    updateCamera(camera, graphics.width, graphics.height);
    // The path's sample moves the camera after the view was built: it reaches the view in the
    // next frame, the camera position constant in this one.
    Scene& scene = app.currentScene();
    const Segment* segment = chooseSegment(scene, app.currentTick);
    // With free flight on, the segment is still chosen but its path is skipped, so the flown
    // camera stays where it is.
    if (segment && !app.freeFlight) {
        applyCameraPath(scene, *segment, app.timeSeconds, camera);
    }
    // The music textures and the tracks are brought to the frame's time before drawFrame reads
    // them.
    feedMusicTextures(app.musicAnalysis, graphics, app.timeSeconds);
    prepareTrackFrame(app, *graphics.device, app.timeSeconds);
    drawFrame(graphics, scene, camera, frameStateOf(app));
    placePicture(graphics);
    if (tools) {
        tools->drawOverlay();
    }
    graphics.device->present();
    // The clock is read after present, so the next frame's time includes this frame's present.
    advanceDemoClock(app, counterNow());
}

void runMainLoop(MainLoop& loop) {
    AppState& app = loop.controls.app;
    // The event script's due times are milliseconds counted from this reading.
    const std::int64_t loopStart = loop.controls.counterNow();
    platform::WindowMessage message;
    while (!app.quitPosted) {
        chooseCurrentScene(app);
        if (loop.script) {
            loop.script->pushDue(elapsedMilliseconds(loopStart, loop.controls.counterNow(), app.counterFrequency));
        }
        // While the tools ask for a frame, the queue is not polled, so a stream of messages cannot
        // hold a frame back.
        const bool frameDue = loop.tools && loop.tools->frameDue();
        if (!frameDue && loop.window.pollMessage(message)) {
            // The tools see each message first and decide whether the controls get it too.
            if (!loop.tools || loop.tools->passToControls(message)) {
                windowProcedure(loop.controls, message);
            }
            continue;
        }
        if (loop.live) {
            loop.live->betweenFrames();
        }
        if (loop.sync) {
            loop.sync->poll();
        }
        // Taken after the reloads and the sync poll, so afterFrame compares with the tick they
        // left.
        const std::int32_t previousTick = app.currentTick;
        produceFrame(app, loop.controls.camera, loop.graphics, loop.controls.errors, loop.controls.counterNow,
                     loop.tools);
        if (loop.tools) {
            loop.tools->afterFrame(previousTick);
        }
        handleTimelineEnd(app, loop.controls.counterNow());
        if (loop.timings) {
            loop.timings->add(app.frameMilliseconds);
        }
    }
    // Reached once quitPosted is set, for instance by handleTimelineEnd with TimelineEnd::Once.
    closeRecording(app.recording, loop.controls.errors);
}

} // namespace vantorel
