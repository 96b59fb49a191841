#pragma once

#include "app/authoring/frame_history.h"
#include "app/state/app_state.h"

#include <array>
#include <cstdint>
#include <optional>

namespace vantorel {

struct WindowContext;

// What the overlay's panels show and change, for one frame.
struct OverlayView {
    WindowContext& controls; // the state, the camera and the actions the keys use
    const FrameHistory& history;
    std::optional<double> gpuMilliseconds;
    double overlayMilliseconds = 0; // CPU time of the overlay's previous frame
    float displayWidth = 0;
    float displayHeight = 0;
};

// What the panels remember between frames.
struct OverlayPanelState {
    std::array<char, 32> goToText{};
    std::optional<std::int32_t> loopDragStart; // tick where a loop drag began
    std::int32_t lastSeekTick = -1;            // tick of the last seek by dragging
};

// Builds every panel of one ImGui frame (between ImGui::NewFrame and ImGui::Render).
void buildOverlayPanels(OverlayView& view, OverlayPanelState& state);

// The timeline across the window: scenes and segments in proportion, playhead, loop range.
void buildTimelinePanel(OverlayView& view, OverlayPanelState& state);

} // namespace vantorel
