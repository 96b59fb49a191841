#pragma once

#include "app/capture/capture_grid.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace vantorel {

struct AppState;
struct CameraState;
struct RenderContext;

struct CaptureSettings {
    std::string target; // a folder, or a video file (.mp4, .mkv, .mov, .webm)
    std::int32_t fps = 60;
    std::optional<std::int32_t> frames; // none: to the end of the timeline
    double start = 0;
    std::int32_t shardIndex = 0;
    std::int32_t shardCount = 1;
    bool clearFolder = false; // remove the frames of another capture from the folder first
};

// Thrown by runCapture when SIGINT or SIGTERM stopped it, once it has kept the frames it finished
// and said so: the program ends with status 128 + `signal`.
struct CaptureInterrupted {
    int signal = 0;
};

// Where the capture's messages go: the result on `console`, progress and notes on `status`.
struct CaptureConsole {
    std::ostream& console;
    std::ostream& status;
    bool statusIsTerminal = false;
};

// The frames the capture takes on the grid; throws "Nothing to capture: ..." when there are none
// or the first lies at or past the end of the timeline (-frames may run on past the end).
FrameRange planCapture(const CaptureSettings& settings, std::int32_t totalTicks);

// Draws frame `frame` of the grid into the back buffer: the demo at frame / fps seconds as a
// playing demo shows it (camera paths and post-processing on). The capture keeps a clock of its
// own: it takes the scenes and the music analysis from `app`, whose clock it neither reads nor
// changes.
void renderCaptureFrame(std::int64_t frame, std::int32_t fps, AppState& app, CameraState& camera,
                        RenderContext& graphics);

// Renders the planned frames and writes them as 8-bit RGB PNG files DIR/frame_%05d.png with
// the sound of exactly those frames as DIR/audio.wav, or as one video file through ffmpeg.
// Several frames are in flight on the device and encoded on a pool of threads, written in order.
void runCapture(const CaptureSettings& settings, AppState& app, CameraState& camera, RenderContext& graphics,
                const CaptureConsole& output);

} // namespace vantorel
