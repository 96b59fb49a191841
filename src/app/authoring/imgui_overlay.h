#pragma once

#include "app/authoring/overlay.h"

#include <memory>

struct ImGuiContext;

namespace vantorel {

namespace gpu {
class OverlayRenderer;
} // namespace gpu

namespace platform {
class ImGuiPlatform;
} // namespace platform

// The overlay as Dear ImGui panels drawn over the finished frame through the gpu layer's
// OverlayRenderer. Hidden, it costs nothing: no ImGui frame is built and nothing is drawn. One
// exists at a time (ImGui's context is global).
class ImGuiOverlay final : public Overlay {
public:
    // With a window it takes the window's input and size; without one (tests) it covers the back
    // buffer and takes no input. Must not outlive the device or the window.
    ImGuiOverlay(gpu::Device& device, platform::Window* window);
    ~ImGuiOverlay() override;
    ImGuiOverlay(const ImGuiOverlay&) = delete;
    ImGuiOverlay& operator=(const ImGuiOverlay&) = delete;

    void draw(OverlayView& view) override;
    OverlayFocus focus() const override { return focus_; }
    double cpuMilliseconds() const override { return cpuMilliseconds_; }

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
