#pragma once

#include "app/authoring/overlay_panels.h"
#include "app/controls/input_routing.h"

#include <memory>

namespace vantorel {

namespace gpu {
class Device;
}

namespace platform {
class Window;
}

// The author's overlay: panels over the finished frame, shown while
// app.authoring.overlayVisible is set.
class Overlay {
public:
    virtual ~Overlay() = default;
    // Call after the frame is drawn and before it is presented: draws the panels onto the back
    // buffer when the overlay is to be shown.
    virtual void draw(OverlayView& view) = 0;
    // What the overlay wanted at its last frame; nothing while hidden.
    virtual OverlayFocus focus() const = 0;
    // CPU time of the last draw that showed the overlay (bench/overlay_bench).
    virtual double cpuMilliseconds() const = 0;
};

// This program's overlay: Dear ImGui panels in vantorel; none in vantorel-release, which leaves
// the overlay out. With a window it takes the window's input; without one (tests) it covers the
// back buffer and takes no input. Must not outlive the device or the window.
std::unique_ptr<Overlay> createOverlay(gpu::Device& device, platform::Window* window);

} // namespace vantorel
