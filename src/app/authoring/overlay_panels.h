#pragma once

#include "app/authoring/frame_history.h"
#include "app/state/app_state.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantorel {

struct TrackWriter;
struct WindowContext;

// What the overlay's panels show and change, for one frame.
struct OverlayView {
    WindowContext& controls; // the state, the camera and the actions the keys use
    const FrameHistory& history;
    std::optional<double> gpuMilliseconds;
    double overlayMilliseconds = 0; // CPU time of the overlay's previous frame
    float displayWidth = 0;
    float displayHeight = 0;
    const TrackWriter* trackWriter = nullptr; // the Tracks panel's Save; none: it writes nothing
};

// What the panels remember between frames.
struct OverlayPanelState {
    std::array<char, 32> goToText{};
    std::optional<std::int32_t> loopDragStart; // tick where a loop drag began
    std::int32_t lastSeekTick = -1;            // tick of the last seek by dragging
    std::int64_t selectedTrack = -1;           // the Tracks panel's track whose keys it lists
    std::vector<std::uint32_t> trackOrder;     // the panel's rows: shader tracks, then the file's others
};

// Builds every panel of one ImGui frame (between ImGui::NewFrame and ImGui::Render).
void buildOverlayPanels(OverlayView& view, OverlayPanelState& state);

// The timeline across the window: scenes and segments in proportion, playhead, loop range.
void buildTimelinePanel(OverlayView& view, OverlayPanelState& state);

// The Tracks panel, placed at (x, y) by its corner `pivotX` (0 left, 1 right): every track with
// its value now and its key at the current row to set, change or delete, the keys near the row of
// the selected track, and Save. Returns its height.
float buildTracksPanel(OverlayView& view, OverlayPanelState& state, float x, float y, float pivotX);

} // namespace vantorel
