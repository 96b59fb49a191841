#pragma once

#include "app/input_routing.h"
#include "app/overlay_panels.h"

#include <memory>

struct ImGuiContext;

namespace vantorel {

namespace gpu {
class Device;
class OverlayRenderer;
} // namespace gpu

namespace platform {
class Window;
class ImGuiPlatform;
} // namespace platform

// The author's overlay: Dear ImGui panels drawn over the finished frame through the gpu layer.
// Hidden, it costs nothing: no ImGui frame is built and nothing is drawn. One exists at a time.
class Overlay {
public:
    // With a window it takes the window's input and size; without one (tests) it covers the back
    // buffer and takes no input. Must not outlive the device or the window.
    Overlay(gpu::Device& device, platform::Window* window);
    ~Overlay();
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    // Follows view.app.authoring.overlayVisible; when it is set, builds and draws the panels onto
    // the back buffer. Call after the frame is drawn and before it is presented.
    void draw(OverlayView& view);

    OverlayFocus focus() const { return focus_; }
    // CPU time of the last draw that showed the overlay.
    double cpuMilliseconds() const { return cpuMilliseconds_; }

private:
    void setShown(bool shown);
    void render();

    gpu::Device& device_;
    platform::Window* window_;
    ImGuiContext* context_ = nullptr;
    std::unique_ptr<platform::ImGuiPlatform> platform_;
    std::unique_ptr<gpu::OverlayRenderer> renderer_;
    OverlayPanelState panels_;
    OverlayFocus focus_;
    bool shown_ = false;
    double cpuMilliseconds_ = 0;
};

} // namespace vantorel
