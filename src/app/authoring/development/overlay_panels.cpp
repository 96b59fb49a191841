/*
 * Builds the overlay's panels each ImGui frame: the timeline, Playback and Toggles down the left
 * edge, Frame time, Camera and Tracks down the right, and an Errors panel at the top centre only
 * while there are live errors. Panels write app state directly through checkboxes and the slider,
 * or through the playback and control helpers for seeking, speed, loops, free flight and
 * recording. A PanelColumn carries each column's next y from panel to panel, so the call order in
 * buildOverlayPanels is the order on screen.
 */
#include "app/authoring/overlay_panels.h"

#include "app/authoring/time_text.h"
#include "app/controls/camera_text.h"
#include "app/controls/free_flight.h"
#include "app/controls/recording.h"
#include "app/controls/window_procedure.h"
#include "app/playback/timeline_navigation.h"
#include "scene/camera.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace vantorel {
namespace {

// Panels size to their contents and are placed every frame; they cannot be dragged, nothing about
// them is saved, and appearing takes no focus.
constexpr ImGuiWindowFlags PanelFlags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoMove;
constexpr float Margin = 8;
constexpr float GraphSeconds = 3;
const ImVec4 ErrorColour{1.0f, 0.35f, 0.3f, 1.0f};

// Panels stack down the left and the right edge of the window, each under the one before.
struct PanelColumn {
    float x;
    float y;
    float pivotX; // 0: x is the left edge, 1: the right edge
};

// Places the next panel at the column's point; with pivotX 1 that point is its top-right corner.
void beginPanel(const char* name, const PanelColumn& column) {
    ImGui::SetNextWindowPos(ImVec2(column.x, column.y), ImGuiCond_Always, ImVec2(column.pivotX, 0));
    ImGui::Begin(name, nullptr, PanelFlags);
}

// The size is read before End, while this panel is still the current window: a 120 px panel moves
// y from 8 to 136.
void endPanel(PanelColumn& column) {
    column.y += ImGui::GetWindowSize().y + Margin;
    ImGui::End();
}

// The authoring file name comes first, then the scene's own name; an index past both gives an
// empty string.
const char* sceneFileName(const AppState& app, std::uint32_t scene) {
    if (scene < app.authoring.sceneFiles.size()) {
        return app.authoring.sceneFiles[scene].c_str();
    }
    return scene < app.scenes.size() ? app.scenes[scene].name.c_str() : "";
}

void segmentLines(const AppState& app) {
    const std::optional<SegmentPlace> place = segmentAt(app, app.currentTick);
    if (!place) {
        ImGui::TextUnformatted("segment: none");
        return;
    }
    const Segment& segment = app.scenes[place->scene].segments[place->segment];
    const LoopRange range = segmentRange(app, *place);
    // Ticks since the start of the segment's range.
    const std::int32_t into = app.currentTick - range.startTick;
    ImGui::Text("segment: %s (%d of %zu)", segment.name.c_str(), static_cast<int>(place->segment) + 1,
                app.scenes[place->scene].segments.size());
    // A zero-length segment shows no progress instead of dividing by zero; 30 of 120 ticks gives
    // 0.25, and clamping keeps a tick past the length at a full bar.
    const float progress = segment.length > 0 ? static_cast<float>(into) / static_cast<float>(segment.length) : 0.0f;
    char caption[48];
    std::snprintf(caption, sizeof(caption), "tick %d of %d", static_cast<int>(into), static_cast<int>(segment.length));
    ImGui::ProgressBar(std::clamp(progress, 0.0f, 1.0f), ImVec2(240, 0), caption);
    ImGui::Text("fade in %g  fade out %g ticks", static_cast<double>(segment.fadeIn),
                static_cast<double>(segment.fadeOut));
}

// goToText is a buffer kept in state across frames; Enter or the button parses it, and text that
// does not parse leaves the playhead where it is.
void goToField(OverlayView& view, OverlayPanelState& state) {
    ImGui::SetNextItemWidth(110);
    const bool entered = ImGui::InputTextWithHint("##goto", "m:ss.mmm", state.goToText.data(), state.goToText.size(),
                                                  ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    const bool pressed = ImGui::Button("Go to");
    if (entered || pressed) {
        if (const std::optional<double> seconds = parseTimelineTime(state.goToText.data())) {
            seekTo(view.controls.app, *seconds, view.controls.counterNow());
        }
    }
}

// Halving and doubling start from the current speed, so repeated presses go 1x, 0.5x, 0.25x.
void speedButtons(OverlayView& view) {
    AppState& app = view.controls.app;
    ImGui::Text("speed %gx", app.authoring.speed);
    ImGui::SameLine();
    if (ImGui::SmallButton("1/2x [")) {
        setSpeed(app, app.authoring.speed / 2, view.controls.counterNow());
    }
    ImGui::SameLine();
    if (ImGui::SmallButton("1x \\")) {
        setSpeed(app, NormalSpeed, view.controls.counterNow());
    }
    ImGui::SameLine();
    if (ImGui::SmallButton("2x ]")) {
        setSpeed(app, app.authoring.speed * 2, view.controls.counterNow());
    }
}

void loopLine(AppState& app) {
    // The checkbox gets a copy; a click goes through toggleSegmentLoop rather than writing the
    // loop itself.
    bool looping = app.authoring.loop.has_value();
    if (ImGui::Checkbox("loop (L)", &looping)) {
        toggleSegmentLoop(app);
    }
    if (app.authoring.loop) {
        char from[32], to[32];
        // The loop is shown as the start times of its first and end ticks.
        formatTimelineTime(tickStartSeconds(app.authoring.loop->startTick), from, sizeof(from));
        formatTimelineTime(tickStartSeconds(app.authoring.loop->endTick), to, sizeof(to));
        ImGui::SameLine();
        ImGui::Text("%s - %s", from, to);
    }
}

void playbackPanel(OverlayView& view, OverlayPanelState& state, PanelColumn& column) {
    AppState& app = view.controls.app;
    beginPanel("Playback", column);
    char time[32];
    formatTimelineTime(timelinePosition(app), time, sizeof(time));
    ImGui::Text("time %s   tick %d", time, static_cast<int>(app.currentTick));
    // The scene number is shown counting from 1.
    ImGui::Text("scene %u of %zu: %s", app.currentSceneIndex + 1, app.scenes.size(),
                sceneFileName(app, app.currentSceneIndex));
    segmentLines(app);
    speedButtons(view);
    loopLine(app);
    goToField(view, state);
    ImGui::TextDisabled("Tab hides the overlay");
    endPanel(column);
}

void togglesPanel(OverlayView& view, PanelColumn& column) {
    AppState& app = view.controls.app;
    beginPanel("Toggles", column);
    ImGui::Checkbox("post-processing (P)", &app.postProcessing);
    ImGui::Checkbox("wireframe (F1)", &app.wireframe);
    ImGui::Checkbox("bound boxes (B)", &app.showBounds);
    ImGui::SetNextItemWidth(120);
    // AlwaysClamp also holds a typed-in value to 0..MaxGridLevelBias.
    ImGui::SliderInt("grid bias (keypad +/-)", &app.gridLevelBias, 0, MaxGridLevelBias, "%d",
                     ImGuiSliderFlags_AlwaysClamp);
    ImGui::Checkbox("pause (F)", &app.paused);
    // A copy, so the checkbox never flips freeFlight itself; while canToggleFreeFlight is false
    // the box is greyed and takes no clicks.
    bool freeFlight = app.freeFlight;
    ImGui::BeginDisabled(!canToggleFreeFlight(app));
    if (ImGui::Checkbox("free flight (C)", &freeFlight)) {
        toggleFreeFlight(app);
    }
    ImGui::EndDisabled();
    // The label names what a press does next: stop while a recording is open, start otherwise.
    if (ImGui::Button(app.recording.isOpen() ? "Stop recording (R)" : "Record (R)")) {
        WindowContext& controls = view.controls;
        toggleRecording(app, controls.recordPath, controls.counterNow, controls.errors);
    }
    endPanel(column);
}

void cameraPanel(OverlayView& view, PanelColumn& column) {
    const CameraState& camera = view.controls.camera;
    beginPanel("Camera", column);
    ImGui::Text("pos %.2f %.2f %.2f", static_cast<double>(camera.position.x), static_cast<double>(camera.position.y),
                static_cast<double>(camera.position.z));
    ImGui::Text("rot %.2f %.2f %.2f  fov %.1f", static_cast<double>(camera.rotation[0]),
                static_cast<double>(camera.rotation[1]), static_cast<double>(camera.rotation[2]),
                static_cast<double>(camera.fov));
    if (ImGui::Button("Copy (Ctrl+C)")) {
        view.controls.actions.copyTextToClipboard(cameraClipboardText(camera));
    }
    // While recording, the target path is shown in the error colour.
    if (view.controls.app.recording.isOpen()) {
        ImGui::TextColored(ErrorColour, "recording to %s", view.controls.recordPath.c_str());
    } else {
        ImGui::TextDisabled("not recording");
    }
    endPanel(column);
}

void frameTimePanel(OverlayView& view, PanelColumn& column) {
    beginPanel("Frame time", column);
    // Left uninitialised: only the first count entries, those recent fills, are plotted.
    std::array<float, FrameHistory::Capacity> values;
    const std::size_t count = view.history.recent(GraphSeconds, values);
    const FrameHistory::Summary summary = view.history.summarize(GraphSeconds);
    ImGui::PlotLines("##frames", values.data(), static_cast<int>(count), 0, "last 3 s", 0.0f,
                     std::max(summary.worstMilliseconds * 1.1f, 1.0f), ImVec2(280, 60));
    ImGui::Text("median %.2f ms  worst %.2f ms", static_cast<double>(summary.medianMilliseconds),
                static_cast<double>(summary.worstMilliseconds));
    ImGui::Text("main loop CPU %.2f ms/frame", static_cast<double>(summary.cpuMilliseconds));
    // Empty when no GPU time was measured.
    if (view.gpuMilliseconds) {
        ImGui::Text("GPU %.2f ms/frame", *view.gpuMilliseconds);
    } else {
        ImGui::TextDisabled("GPU time: none measured");
    }
    ImGui::Text("overlay CPU %.3f ms", view.overlayMilliseconds);
    endPanel(column);
}

void errorsPanel(OverlayView& view) {
    if (view.controls.app.authoring.liveErrors.entries.empty()) {
        return;
    }
    // Centred on the display's width at the top margin, pivoting on its top middle.
    ImGui::SetNextWindowPos(ImVec2(view.displayWidth * 0.5f, Margin), ImGuiCond_Always, ImVec2(0.5f, 0));
    ImGui::Begin("Errors", nullptr, PanelFlags);
    for (const LiveError& error : view.controls.app.authoring.liveErrors.entries) {
        // A line of 0 or less means no line number, so only the file is shown.
        if (error.line > 0) {
            ImGui::TextColored(ErrorColour, "%s:%d: %s", error.file.c_str(), static_cast<int>(error.line),
                               error.message.c_str());
        } else {
            ImGui::TextColored(ErrorColour, "%s: %s", error.file.c_str(), error.message.c_str());
        }
    }
    ImGui::End();
}

} // namespace

void buildOverlayPanels(OverlayView& view, OverlayPanelState& state) {
    // The timeline places itself at the bottom edge, so it does not depend on either column.
    buildTimelinePanel(view, state);
    PanelColumn left{Margin, Margin, 0};
    playbackPanel(view, state, left);
    togglesPanel(view, left);
    // The right column's x is the right edge of its panels, one margin in from the display's edge.
    PanelColumn right{view.displayWidth - Margin, Margin, 1};
    frameTimePanel(view, right);
    cameraPanel(view, right);
    // buildTracksPanel places itself at the column's point and returns its height, which moves y
    // on as endPanel does.
    right.y += buildTracksPanel(view, state, right.x, right.y, right.pivotX) + Margin;
    errorsPanel(view);
}

} // namespace vantorel
