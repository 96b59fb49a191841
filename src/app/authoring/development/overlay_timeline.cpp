// The overlay's timeline: scenes and segments as blocks in proportion to their lengths, the
// playhead and the loop range; pressing or dragging on the blocks seeks, dragging on the strip
// below them sets a loop range and a click there ends the loop.
#include "app/authoring/overlay_panels.h"

#include "app/authoring/time_text.h"
#include "app/authoring/timeline_bar.h"
#include "app/controls/window_procedure.h"
#include "app/playback/timeline_navigation.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace vantorel {
namespace {

// Two rows of blocks, scenes above segments, with a gap between form the seek area; the loop strip
// lies below.
constexpr float RowHeight = 20;
constexpr float RowGap = 2;
constexpr float LoopStripHeight = 14;
// Neighbouring scenes and segments alternate fills by index so they can be told apart.
constexpr ImU32 SceneColours[2] = {IM_COL32(52, 84, 140, 255), IM_COL32(40, 66, 112, 255)};
constexpr ImU32 SegmentColours[2] = {IM_COL32(70, 110, 90, 255), IM_COL32(56, 92, 74, 255)};
constexpr ImU32 CurrentSegmentColour = IM_COL32(112, 170, 120, 255);
constexpr ImU32 BorderColour = IM_COL32(20, 20, 24, 255);
constexpr ImU32 LabelColour = IM_COL32(235, 235, 235, 255);
// The loop shade is translucent, so the blocks under it still show.
constexpr ImU32 LoopShade = IM_COL32(255, 210, 60, 60);
constexpr ImU32 LoopColour = IM_COL32(255, 210, 60, 255);
constexpr ImU32 StripColour = IM_COL32(60, 60, 66, 255);
constexpr ImU32 PlayheadColour = IM_COL32(255, 70, 60, 255);

// A span of ticks from startTick to endTick, drawn RowHeight tall from top.
struct Block {
    std::int32_t startTick;
    std::int32_t endTick;
    float top;
};

void drawBlock(ImDrawList& draw, const TimelineBar& bar, const Block& block, ImU32 fill, const char* label) {
    const float x0 = timelineX(bar, block.startTick);
    const float x1 = timelineX(bar, block.endTick);
    // Empty or reversed spans draw nothing; with no ticks on the bar both edges are bar.left.
    if (!(x1 > x0)) {
        return;
    }
    const ImVec2 min(x0, block.top);
    const ImVec2 max(x1, block.top + RowHeight);
    draw.AddRectFilled(min, max, fill);
    draw.AddRect(min, max, BorderColour);
    // Labels are clipped to their block so long names do not run into the next one.
    draw.PushClipRect(min, max, true);
    draw.AddText(ImVec2(x0 + 4, block.top + 3), LabelColour, label);
    draw.PopClipRect();
}

void drawBlocks(ImDrawList& draw, const TimelineBar& bar, const AppState& app, float top) {
    // Found once here so the segment under the current tick can be highlighted in the loop below.
    const std::optional<SegmentPlace> current = segmentAt(app, app.currentTick);
    for (std::uint32_t i = 0; i < app.scenes.size(); ++i) {
        const Scene& scene = app.scenes[i];
        const char* file = i < app.authoring.sceneFiles.size() ? app.authoring.sceneFiles[i].c_str() : scene.name.c_str();
        drawBlock(draw, bar, {scene.startTick, addTicks(scene.startTick, scene.length), top}, SceneColours[i % 2], file);
        for (std::uint32_t j = 0; j < scene.segments.size(); ++j) {
            const LoopRange range = segmentRange(app, {i, j});
            // The current segment takes its own colour instead of the alternating one.
            const ImU32 fill = current == SegmentPlace{i, j} ? CurrentSegmentColour : SegmentColours[j % 2];
            drawBlock(draw, bar, {range.startTick, range.endTick, top + RowHeight + RowGap}, fill,
                      scene.segments[j].name.c_str());
        }
    }
}

void drawLoopAndPlayhead(ImDrawList& draw, const TimelineBar& bar, const AppState& app, float top, float bottom) {
    // The strip is the bottom LoopStripHeight of the area.
    const float stripTop = bottom - LoopStripHeight;
    draw.AddRectFilled(ImVec2(bar.left, stripTop), ImVec2(bar.left + bar.width, bottom), StripColour);
    if (app.authoring.loop) {
        const float x0 = timelineX(bar, app.authoring.loop->startTick);
        const float x1 = timelineX(bar, app.authoring.loop->endTick);
        // The loop shades the blocks above the strip and fills its own part of the strip.
        draw.AddRectFilled(ImVec2(x0, top), ImVec2(x1, stripTop), LoopShade);
        draw.AddRectFilled(ImVec2(x0, stripTop), ImVec2(x1, bottom), LoopColour);
    } else {
        draw.AddText(ImVec2(bar.left + 4, stripTop - 1), LabelColour, "drag here to loop a range");
    }
    // The playhead uses the fractional position in ticks, held to the bar's last tick so it never
    // draws past the end.
    const double position = timelinePosition(app) * static_cast<double>(TicksPerSecond);
    const float x = timelineX(bar, std::min(position, static_cast<double>(bar.totalTicks)));
    draw.AddLine(ImVec2(x, top - 3), ImVec2(x, bottom + 3), PlayheadColour, 2.0f);
}

void hoverTip(const AppState& app, std::int32_t tick) {
    char time[32];
    formatTimelineTime(tickStartSeconds(tick), time, sizeof(time));
    const std::optional<SegmentPlace> place = segmentAt(app, tick);
    const char* segment = place ? app.scenes[place->scene].segments[place->segment].name.c_str() : "";
    ImGui::SetTooltip("%s  tick %d  %s", time, static_cast<int>(tick), segment);
}

// The invisible button covers both rows and takes the mouse; while held, each new tick under the
// cursor seeks once.
void seekArea(OverlayView& view, OverlayPanelState& state, const TimelineBar& bar, float height) {
    ImGui::InvisibleButton("##seek", ImVec2(bar.width, height));
    const std::int32_t tick = timelineTickAt(bar, ImGui::GetIO().MousePos.x);
    if (ImGui::IsItemHovered()) {
        hoverTip(view.controls.app, tick);
    }
    if (!ImGui::IsItemActive()) {
        // timelineTickAt returns 0 or more, so -1 matches no tick and the next press seeks even on
        // the tick seeked last.
        state.lastSeekTick = -1;
    } else if (tick != state.lastSeekTick) {
        seekToTick(view.controls.app, tick, view.controls.counterNow());
        state.lastSeekTick = tick;
    }
}

// A press stores its tick; while held, a drag sets a loop from the lower to the higher tick with
// an exclusive end, so dragging from 40 back to 25 gives 25 to 41.
void loopStrip(OverlayView& view, OverlayPanelState& state, const TimelineBar& bar) {
    ImGui::InvisibleButton("##loop", ImVec2(bar.width, LoopStripHeight));
    const std::int32_t tick = timelineTickAt(bar, ImGui::GetIO().MousePos.x);
    std::optional<LoopRange>& loop = view.controls.app.authoring.loop;
    if (ImGui::IsItemActivated()) {
        state.loopDragStart = tick;
    }
    if (!state.loopDragStart) {
        return;
    }
    const std::int32_t from = std::min(*state.loopDragStart, tick);
    const std::int32_t to = std::max(*state.loopDragStart, tick);
    if (ImGui::IsItemActive() && to > from) {
        loop = LoopRange{from, to + 1};
    }
    if (ImGui::IsItemDeactivated()) {
        // A release with the cursor back on the starting tick also counts as a click.
        if (to == from) {
            loop.reset(); // a click without a drag
        }
        state.loopDragStart.reset();
    }
}

} // namespace

void buildTimelinePanel(OverlayView& view, OverlayPanelState& state) {
    const float seekHeight = 2 * RowHeight + RowGap;
    // Both rows, the gap, the strip, padding above and below, and the RowGap of item spacing
    // between the two buttons.
    const float panelHeight = seekHeight + LoopStripHeight + 2 * ImGui::GetStyle().WindowPadding.y + RowGap;
    // Pinned to the bottom edge at full width every frame.
    ImGui::SetNextWindowPos(ImVec2(0, view.displayHeight - panelHeight), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(view.displayWidth, panelHeight), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.8f);
    ImGui::Begin("Timeline", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // The bar spans the content width from the cursor; timelineX maps ticks to x and
    // timelineTickAt maps x back to ticks.
    const TimelineBar bar{origin.x, ImGui::GetContentRegionAvail().x, view.controls.app.totalTicks};
    // Vertical item spacing of RowGap puts the strip RowGap under the seek area, where
    // drawLoopAndPlayhead expects it.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, RowGap));
    seekArea(view, state, bar, seekHeight);
    loopStrip(view, state, bar);
    ImGui::PopStyleVar();

    // Drawn after the buttons into the window's list; invisible buttons draw nothing, so the
    // blocks show through.
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    drawBlocks(draw, bar, view.controls.app, origin.y);
    // The bottom is the seek area, the gap and the strip below the origin, matching the buttons'
    // layout.
    drawLoopAndPlayhead(draw, bar, view.controls.app, origin.y,
                        origin.y + seekHeight + RowGap + LoopStripHeight);
    ImGui::End();
}

} // namespace vantorel
