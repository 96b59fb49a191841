#pragma once

#include "app/authoring/frame_history.h"
#include "app/authoring/window_title.h"
#include "platform/window_message.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vantorel {

class Overlay;
struct TrackWriter;
struct WindowContext;

namespace gpu {
class Device;
}

namespace platform {
class Window;
class EventScript;
} // namespace platform

// What the main loop adds for the author: the overlay, the window title, loop wrapping, frame
// times, and snapshots that scripted input asks for.
class AuthoringTools {
public:
    // `window` and `script` may be null (tests: no title, no input for the overlay); without
    // `trackWriter` the track file is not written (Ctrl+S, the Tracks panel's Save).
    AuthoringTools(WindowContext& controls, gpu::Device& device, platform::Window* window,
                   const platform::EventScript* script, const TrackWriter* trackWriter = nullptr);
    ~AuthoringTools();
    AuthoringTools(const AuthoringTools&) = delete;
    AuthoringTools& operator=(const AuthoringTools&) = delete;

    // Sees each window message first; false when the controls must not get it. Ctrl+S while the
    // overlay shows writes the track file and goes no further.
    bool passToControls(const platform::WindowMessage& message);
    // The frame is drawn and not yet presented.
    void drawOverlay();
    // The frame is presented and the clock has stepped from `previousTick`.
    void afterFrame(std::int32_t previousTick);
    // A snapshot waits for the next frame: messages after it wait too, so that it shows the state
    // the messages before it made, and no more.
    bool frameDue() const { return snapshotPath_.has_value(); }

    const Overlay* overlay() const { return overlay_.get(); } // none in vantorel-release

private:
    WindowContext& controls_;
    gpu::Device& device_;
    const platform::EventScript* script_;
    const TrackWriter* trackWriter_;
    std::unique_ptr<Overlay> overlay_;
    std::optional<TitleUpdater> title_;
    FrameHistory history_;
    double cpuAtLastFrame_;
    std::optional<std::string> snapshotPath_;
};

} // namespace vantorel
