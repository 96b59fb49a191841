#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>

namespace vantorel {

struct AppState;
struct CameraState;
struct RenderContext;
struct WindowContext;
class FrameTimings;
class AuthoringTools;
class LiveReload;
class SyncClient;

namespace platform {
class Window;
class EventScript;
} // namespace platform

struct MainLoop {
    WindowContext& controls; // the state and the camera, with what the keys do
    RenderContext& graphics;
    platform::Window& window;
    platform::EventScript* script = nullptr; // scripted input, for automated runs
    FrameTimings* timings = nullptr;         // frame durations, when measured
    AuthoringTools* tools = nullptr;         // overlay, title, loop; none: the described loop alone
    LiveReload* live = nullptr;              // -live: reloads swapped in before each frame
    SyncClient* sync = nullptr;              // -sync: the editor heard before each frame
};

// Handles every waiting window message, and draws a frame whenever none waits, until the window
// is destroyed (or, with -once, the timeline has ended); then closes an open recording.
void runMainLoop(MainLoop& loop);

// One frame: free flight, the recording sample, the camera update, the segment choice and its
// camera path, the tracks at the frame's row, drawing, the overlay (with tools), present and the
// clock step.
void produceFrame(AppState& app, CameraState& camera, RenderContext& graphics, std::ostream& errors,
                  const std::function<std::int64_t()>& counterNow, AuthoringTools* tools = nullptr);

} // namespace vantorel
