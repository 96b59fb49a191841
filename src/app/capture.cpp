/*
 * Renders the timeline offline into numbered PNG files. runCapture creates the folder, picks a
 * frame count and writes the audio once. For each frame it sets the app's time and tick, chooses
 * the scene and camera path, draws, presents, reads the back buffer back and saves it. At the end
 * it prints an ffmpeg command.
 */
#include "app/capture.h"

#include "app/app_state.h"
#include "app/demo_clock.h"
#include "error.h"
#include "music/music_player.h"
#include "music/wave_file.h"
#include "render/render_context.h"
#include "scene/camera.h"
#include "scene/frame.h"
#include "scene/timeline.h"

#include <lodepng.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>

namespace vantorel {
namespace {

void writeFrame(const std::string& path, const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                std::uint32_t height, std::vector<std::uint8_t>& rgb) {
    // The rgb buffer is reused across frames. It is resized to 3 bytes per pixel, and each RGBA
    // pixel's alpha is dropped.
    rgb.resize(std::size_t{width} * height * 3);
    for (std::size_t i = 0, n = std::size_t{width} * height; i < n; ++i) {
        rgb[i * 3 + 0] = rgba[i * 4 + 0];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }
    // lodepng reports failure with a non-zero code, which becomes an Error.
    if (lodepng::encode(path, rgb, width, height, LCT_RGB, 8) != 0) {
        throw Error("Cannot write " + path);
    }
}

} // namespace

std::int32_t timelineFrames(std::int32_t totalTicks, float start, std::int32_t fps) {
    // The count is rounded up so a partial last frame is still rendered. For example, a 10 s
    // timeline from start 2 at 60 fps gives 480 frames; a start at or past the end gives 0.
    const double seconds = static_cast<double>(totalTicks) / TicksPerSecond - start;
    return seconds > 0 ? static_cast<std::int32_t>(std::ceil(seconds * fps)) : 0;
}

void runCapture(const CaptureSettings& settings, AppState& app, CameraState& camera, RenderContext& graphics,
                std::ostream& console) {
    std::error_code error;
    // The error code is not read here; the is_directory test below decides whether the capture
    // goes on.
    std::filesystem::create_directories(settings.directory, error);
    if (!std::filesystem::is_directory(settings.directory)) {
        throw Error("Cannot create capture folder " + settings.directory);
    }
    // A negative settings.frames means the whole timeline from `start`.
    const std::int32_t frames =
        settings.frames >= 0 ? settings.frames : timelineFrames(app.totalTicks, settings.start, settings.fps);
    if (app.music) {
        writeCaptureAudio(settings.directory, app.music->pcm(), settings.start);
    }
    FrameState state;
    state.postProcessing = true;
    std::vector<std::uint8_t> rgb;
    for (std::int32_t k = 0; k < frames; ++k) {
        // Each frame's time comes from its index, not from a running sum, so no rounding error
        // builds up across frames.
        const double seconds = settings.start + static_cast<double>(k) / settings.fps;
        state.timeSeconds = static_cast<float>(seconds);
        state.currentTick = tickAt(state.timeSeconds, app.totalTicks);
        // The app's time and tick are set too, so chooseCurrentScene and currentScene see this
        // frame.
        app.timeSeconds = state.timeSeconds;
        app.currentTick = state.currentTick;
        chooseCurrentScene(app);
        Scene& scene = app.currentScene();
        // This frame's path sample decides this frame's view.
        if (const Segment* segment = chooseSegment(scene, state.currentTick)) {
            applyCameraPath(scene, *segment, state.timeSeconds, camera);
        }
        updateCamera(camera, graphics.width, graphics.height);
        drawFrame(graphics, scene, camera, state);
        graphics.device->present();
        char name[32];
        // Five zero-padded digits, matching the frame_%05d.png pattern given to ffmpeg below.
        std::snprintf(name, sizeof(name), "frame_%05d.png", static_cast<int>(k));
        const std::string path = (std::filesystem::path(settings.directory) / name).string();
        writeFrame(path, graphics.device->readBackBuffer(), graphics.device->width(), graphics.device->height(), rgb);
        console << "Capturing frame: " << path << std::endl;
    }
    // No command is printed when nothing was captured.
    if (frames == 0) {
        return;
    }
    const std::string pattern = (std::filesystem::path(settings.directory) / "frame_%05d.png").string();
    console << "Make a video with: ffmpeg -framerate " << settings.fps << " -i " << pattern;
    // The audio input is added only when audio.wav was written above.
    if (app.music) {
        console << " -i " << (std::filesystem::path(settings.directory) / "audio.wav").string();
    }
    console << " -pix_fmt yuv420p video.mp4" << std::endl;
}

} // namespace vantorel
