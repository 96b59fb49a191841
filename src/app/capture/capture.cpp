/*
 * Captures a range of frames into a video file or a folder of PNG frames. planCapture turns the
 * start, the frame count and the part into a range. runCapture renders each frame, copies the back
 * buffer into a readback slot, and passes slots to a CapturePipeline once FramesOnDevice frames
 * are in flight, so rendering overlaps device work and encoding. An interrupt stops the loop
 * between frames; the finished frames are kept and reported, then CaptureInterrupted is thrown.
 */
#include "app/capture/capture.h"

#include "app/capture/capture_folder.h"
#include "app/capture/capture_pipeline.h"
#include "app/capture/capture_progress.h"
#include "app/capture/capture_video.h"
#include "app/playback/music_feed.h"
#include "app/state/app_state.h"
#include "app/sync/track_frame.h"
#include "error.h"
#include "music/music_player.h"
#include "music/wave_file.h"
#include "platform/interrupt_signals.h"
#include "printable_text.h"
#include "render/render_context.h"
#include "scene/camera.h"
#include "scene/frame.h"
#include "scene/timeline.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <ostream>
#include <thread>

namespace vantorel {
namespace {

// Frames rendered but not yet read back: the device works on one while the next is recorded.
constexpr std::size_t FramesOnDevice = 2;

// Prints `digits` significant digits: 2.5 gives "2.5". The -start error uses 7 digits.
std::string secondsText(double seconds, int digits = 3) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.*g", digits, seconds);
    return text;
}

std::string framesText(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " frame" : " frames");
}

// hardware_concurrency may report 0, so at least one worker is used.
std::size_t workerCount() { return std::max(1u, std::thread::hardware_concurrency()); }

// The output the target names, with the sound of the frames where the demo has a sound track.
std::unique_ptr<CaptureOutput> openOutput(const CaptureSettings& settings, FrameRange range, const AppState& app,
                                          const RenderContext& graphics, std::ostream& status) {
    const std::uint32_t width = graphics.device->width();
    const std::uint32_t height = graphics.device->height();
    // The sound span follows the range's frames at fps, so the audio lines up with the frames
    // written.
    const SampleSpan sound = soundSpan(range, settings.fps);
    // A target naming a video container goes to a video file. Any other target is a frame folder,
    // whose audio.wav is written separately.
    if (const std::optional<VideoContainer> container = videoContainerOf(settings.target)) {
        std::optional<VideoSound> videoSound;
        if (app.music) {
            videoSound = VideoSound{app.music->pcm(), sound};
        }
        return std::make_unique<VideoFileOutput>(VideoSettings{settings.target, *container, width, height, settings.fps},
                                                 videoSound, status);
    }
    auto folder = std::make_unique<FrameFolderOutput>(settings.target, width, height, workerCount());
    if (app.music) {
        writeCaptureAudio(settings.target, app.music->pcm(), sound);
    }
    return folder;
}

// "frame_00003.png to frame_00009.png", or one name.
std::string frameNamesText(FrameRange range) {
    std::string text = frameFileName(range.first);
    if (range.count > 1) {
        text += " to " + frameFileName(range.first + range.count - 1);
    }
    return text;
}

void reportResult(const CaptureSettings& settings, FrameRange range, bool withSound, std::ostream& console) {
    console << "Captured " << framesText(range.count) << " to " << printable(settings.target);
    // A video result takes one line. A folder result also lists the frame names, audio.wav and an
    // ffmpeg command.
    if (videoContainerOf(settings.target)) {
        console << std::endl;
        return;
    }
    console << ": " << frameNamesText(range) << (withSound ? " and audio.wav" : "") << "\n"
            << "Make a video with: "
            << folderVideoCommand(settings.target, settings.fps, range.first, withSound) << std::endl;
}

// After an interruption: the output keeps the `kept` frames written, a folder's audio.wav is cut
// to their sound, and one line says what stays.
void keepFinishedPart(const CaptureSettings& settings, FrameRange asked, FrameRange kept, const AppState& app,
                      CaptureOutput& sink, std::ostream& status) {
    // The sink is told how many frames to keep before the folder's audio is adjusted.
    sink.finishPart(kept.count);
    const bool folder = !videoContainerOf(settings.target);
    const std::filesystem::path audio = std::filesystem::path(settings.target) / "audio.wav";
    if (folder && app.music) {
        // With kept frames, audio.wav is rewritten to their sound. With none, it is removed, and a
        // failed removal is ignored.
        if (kept.count > 0) {
            writeCaptureAudio(settings.target, app.music->pcm(), soundSpan(kept, settings.fps));
        } else {
            std::error_code ignored;
            std::filesystem::remove(audio, ignored);
        }
    }
    status << "Interrupted: ";
    if (kept.count == 0) {
        status << "no frame was finished, nothing kept" << std::endl;
        return;
    }
    status << "kept " << kept.count << " of " << framesText(asked.count) << " in "
           << printable(settings.target);
    if (folder) {
        status << ": " << frameNamesText(kept) << (app.music ? " and audio.wav" : "");
    }
    status << std::endl;
}

} // namespace

FrameRange planCapture(const CaptureSettings& settings, std::int32_t totalTicks) {
    // The range starts at the frame at `start` seconds. The count comes from -frames when it is
    // given, otherwise from the frames left to the end.
    FrameRange range{firstFrameAt(settings.start, settings.fps), 0};
    const std::int64_t framesLeft = framesToEnd(range.first, totalTicks, settings.fps);
    range.count = settings.frames ? *settings.frames : framesLeft;
    // -frames may run on past the end, but the first frame must lie on the timeline.
    if (framesLeft <= 0 || range.count <= 0) {
        throw Error("Nothing to capture: -start " + secondsText(settings.start, 7) +
                    " is at or past the end of the timeline (" + secondsText(totalTicks / TicksPerSecond) +
                    " s)");
    }
    // The part is split from the whole range by shardIndex and shardCount. An empty part throws
    // instead of writing nothing.
    const FrameRange part = rangePart(range, settings.shardIndex, settings.shardCount);
    if (part.count <= 0) {
        throw Error("Nothing to capture: part " + std::to_string(settings.shardIndex) + "/" +
                    std::to_string(settings.shardCount) + " of " + framesText(range.count) + " is empty");
    }
    return part;
}

void renderCaptureFrame(std::int64_t frame, std::int32_t fps, AppState& app, CameraState& camera,
                        RenderContext& graphics) {
    FrameState state;
    state.postProcessing = true;
    // The scene is chosen directly from this frame's tick. This function writes neither
    // app.timeSeconds nor app.currentTick.
    state.timeSeconds = static_cast<float>(frameSeconds(frame, fps));
    state.currentTick = tickAt(state.timeSeconds, app.totalTicks);
    Scene& scene = app.scenes[sceneIndexAt(app.scenes, state.currentTick)];
    // This frame's path sample decides this frame's view.
    if (const Segment* segment = chooseSegment(scene, state.currentTick)) {
        applyCameraPath(scene, *segment, state.timeSeconds, camera);
    }
    updateCamera(camera, graphics.width, graphics.height);
    // Music textures and track values for this time are fed before drawFrame, so the shaders read
    // this frame's values.
    feedMusicTextures(app.musicAnalysis, graphics, state.timeSeconds);
    prepareTrackFrame(app, *graphics.device, state.timeSeconds);
    drawFrame(graphics, scene, camera, state);
    placePicture(graphics);
}

void runCapture(const CaptureSettings& settings, AppState& app, CameraState& camera, RenderContext& graphics,
                const CaptureConsole& output) {
    const FrameRange range = planCapture(settings, app.totalTicks);
    if (!videoContainerOf(settings.target)) {
        // The folder is checked before anything is written into it. A video target skips the
        // check.
        checkCaptureFolder(settings.target, range, app.music != nullptr, settings.clearFolder, output.status);
    }
    // The signal watch lasts the whole run. It is polled before each frame and twice after the
    // loop.
    const platform::InterruptSignals interrupts;
    gpu::Device& device = *graphics.device;
    // There is one slot per worker, plus FramesOnDevice in flight, plus the one being rendered.
    // All readbacks are created before the output is opened, so a failure here leaves no output
    // behind.
    const std::size_t slots = workerCount() + FramesOnDevice + 1;
    std::vector<gpu::Readback*> readbacks(slots);
    for (gpu::Readback*& readback : readbacks) {
        if (!(readback = device.createReadback())) {
            throw Error("Cannot create readback buffer");
        }
    }
    const std::unique_ptr<CaptureOutput> sink = openOutput(settings, range, app, graphics, output.status);
    CaptureProgress progress(output.status, output.statusIsTerminal, range.count);
    const auto start = std::chrono::steady_clock::now();
    // Reports the number of frames written and the seconds elapsed since the capture began.
    CapturePipeline pipeline(*sink, slots, workerCount(), [&](std::int64_t written) {
        progress.update(written, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    });

    struct OnDevice {
        std::int64_t frame;
        std::size_t slot;
    };
    std::deque<OnDevice> onDevice;
    // Hands over the oldest frame first, so frames reach the pipeline in render order along with
    // their slot.
    const auto handOver = [&] {
        const OnDevice oldest = onDevice.front();
        onDevice.pop_front();
        pipeline.submit(oldest.slot, oldest.frame, device.readbackPixels(readbacks[oldest.slot]));
    };
    std::int64_t frame = range.first;
    // After the loop, `frame` is the first frame not rendered, which gives the kept count when
    // interrupted.
    for (; frame < range.first + range.count && !interrupts.received(); ++frame) {
        const std::size_t slot = pipeline.acquire();
        renderCaptureFrame(frame, settings.fps, app, camera, graphics);
        device.copyBackBuffer(readbacks[slot]);
        device.present();
        onDevice.push_back({frame, slot});
        // A frame is handed over only once two are in flight. Frame 0 waits on the device, then
        // frame 1's push hands over frame 0.
        if (onDevice.size() >= FramesOnDevice) {
            handOver();
        }
    }
    // The frames still in flight are drained, including after an interrupt, so every rendered
    // frame reaches the pipeline.
    while (!onDevice.empty()) {
        handOver();
    }
    pipeline.finish();
    progress.finish();
    if (const int signal = interrupts.received()) {
        // For example, an interrupt after frames 10 to 14 of a range starting at 10 keeps {10, 5}.
        keepFinishedPart(settings, range, {range.first, frame - range.first}, app, *sink, output.status);
        throw CaptureInterrupted{signal};
    }
    // The output is finished whole only when no signal came during the loop.
    sink->finish();
    reportResult(settings, range, app.music != nullptr, output.console);
    if (const int signal = interrupts.received()) {
        throw CaptureInterrupted{signal}; // it came after the last frame: the capture is whole
    }
}

} // namespace vantorel
