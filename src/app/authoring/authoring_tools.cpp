/*
 * Sits between the window's messages, the frame loop and the overlay: passToControls filters each
 * message before the controls get it, drawOverlay draws over the finished frame, and afterFrame
 * does the work that follows present. A Snapshot message only stores a path; afterFrame writes the
 * snapshot and clears that path, and frameDue reports that it is pending. Frame and CPU times go
 * into history_, which drawOverlay hands to the overlay.
 */
#include "app/authoring/authoring_tools.h"

#include "app/authoring/overlay.h"
#include "app/authoring/snapshot.h"
#include "app/controls/input_routing.h"
#include "app/controls/window_procedure.h"
#include "app/playback/timeline_navigation.h"
#include "app/sync/track_writer.h"
#include "gpu/device.h"
#include "platform/clock.h"
#include "platform/event_script.h"
#include "platform/window.h"

namespace vantorel {

// The CPU clock is read here so that the first afterFrame measures from construction.
AuthoringTools::AuthoringTools(WindowContext& controls, gpu::Device& device, platform::Window* window,
                               const platform::EventScript* script, const TrackWriter* trackWriter)
    : controls_(controls), device_(device), script_(script), trackWriter_(trackWriter),
      overlay_(createOverlay(device, window)), cpuAtLastFrame_(platform::threadCpuSeconds()) {
    // Without a window there is nothing to retitle, so title_ stays empty and afterFrame skips it.
    if (window) {
        title_.emplace([window](const char* title) { window->setTitle(title); });
    }
}

AuthoringTools::~AuthoringTools() = default;

bool AuthoringTools::passToControls(const platform::WindowMessage& message) {
    if (message.kind == platform::MessageKind::Snapshot) {
        // The message's x picks a path from the script; with no script, or no path for that x, a
        // pending path is left as it is.
        if (const std::string* path = script_ ? script_->snapshotPath(message.x) : nullptr) {
            snapshotPath_ = *path;
        }
        return false;
    }
    const bool saveKey = message.kind == platform::MessageKind::KeyDown && message.control &&
                         message.key == platform::VirtualKey::letter('S');
    // Ctrl+S is taken only while an overlay exists and shows; otherwise it reaches the controls
    // like any other key.
    if (saveKey && overlay_ && controls_.app.authoring.overlayVisible) {
        if (trackWriter_) {
            trackWriter_->save(controls_.app);
        }
        return false;
    }
    // Without an overlay the controls get a value-initialised OverlayFocus.
    return controlsReceive(message, overlay_ ? overlay_->focus() : OverlayFocus{});
}

void AuthoringTools::drawOverlay() {
    if (overlay_) {
        OverlayView view{controls_, history_, device_.gpuFrameMilliseconds()};
        view.trackWriter = trackWriter_;
        overlay_->draw(view);
    }
}

void AuthoringTools::afterFrame(std::int32_t previousTick) {
    AppState& app = controls_.app;
    const std::int64_t now = controls_.counterNow();
    wrapLoop(app, previousTick, now);
    const double cpu = platform::threadCpuSeconds();
    // The thread's CPU time since the previous afterFrame, in milliseconds: 0.012 s elapsed gives
    // 12.
    history_.add(app.frameMilliseconds, static_cast<float>((cpu - cpuAtLastFrame_) * 1000));
    cpuAtLastFrame_ = cpu;
    if (title_) {
        title_->update(app, now);
    }
    // The snapshot is written after present, so it shows the frame just drawn; resetting the path
    // turns frameDue false again.
    if (snapshotPath_) {
        writeSnapshot(device_, *snapshotPath_);
        snapshotPath_.reset();
    }
}

} // namespace vantorel
