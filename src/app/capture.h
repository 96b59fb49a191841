#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace vantorel {

struct AppState;
struct CameraState;
struct RenderContext;

struct CaptureSettings {
    std::string directory;
    std::int32_t fps = 60;
    std::int32_t frames = -1; // -1: the whole timeline from `start`
    float start = 0;
};

// Frames needed to show the timeline from `start` seconds at `fps`.
std::int32_t timelineFrames(std::int32_t totalTicks, float start, std::int32_t fps);

// Renders frame k at start + k / fps seconds with the state of a playing demo and writes
// DIR/frame_%05d.png (8-bit RGB).
void runCapture(const CaptureSettings& settings, AppState& app, CameraState& camera, RenderContext& graphics,
                std::ostream& console);

} // namespace vantorel
