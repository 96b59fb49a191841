// The overlay's Tracks panel.
#include "app/authoring/overlay_panels.h"

#include "app/controls/window_procedure.h"
#include "app/sync/track_frame.h"
#include "app/sync/track_writer.h"
#include "scene/row_clock.h"
#include "scene/track_file.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace vantorel {
namespace {

// Panel flags: the window sizes itself to its content, is placed by the caller on every frame
// (NoMove), keeps nothing in ImGui's saved settings, and takes no focus when it appears.
constexpr ImGuiWindowFlags PanelFlags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoMove;
constexpr float TableHeight = 200;
constexpr int KeysAround = 4; // keys listed before and after the row, for the selected track
// The combo items are one string of NUL-separated entries. trackRow casts the chosen index
// straight to Interpolation and casts back the same way, so this order must follow that enum's
// values.
constexpr const char* InterpolationItems = "step\0linear\0smooth\0ramp\0";

// Shader tracks in the order they were found, then the tracks only the track file names.
void orderTracks(const TrackSet& tracks, std::vector<std::uint32_t>& order) {
    // The order is rebuilt only when its length differs from the track count; while the count
    // stays the same, the cached order is kept. For example, shader tracks [5, 2, 7] among 8
    // tracks give the order 5, 2, 7, 0, 1, 3, 4, 6.
    if (order.size() == tracks.size()) {
        return;
    }
    order = tracks.shaderTracks();
    for (std::uint32_t i = 0; i < tracks.size(); ++i) {
        if (!tracks.isShaderTrack(i)) {
            order.push_back(i);
        }
    }
}

// Draws one table row across five columns: the name (a selectable spanning the row), the evaluated
// value now, the key at `row` as a drag field, that key's interpolation, and a delete button. When
// `editable` is false, the last three are disabled.
void trackRow(AppState& app, OverlayPanelState& state, std::uint32_t index, std::uint32_t row,
              bool editable) {
    TrackSet& tracks = app.tracks;
    const Track& track = tracks.track(index);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    const bool selected = state.selectedTrack == static_cast<std::int64_t>(index);
    if (ImGui::Selectable(track.name.c_str(), selected,
                          ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap)) {
        // Clicking the selected row clears the selection (-1); clicking any other row selects it.
        // keysNearRow reads this selection.
        state.selectedTrack = selected ? -1 : static_cast<std::int64_t>(index);
    }
    if (!tracks.isShaderTrack(index) && ImGui::IsItemHovered()) {
        ImGui::SetTooltip("no shader reads this track");
    }
    ImGui::TableNextColumn();
    ImGui::Text("%.4f", static_cast<double>(tracks.value(index)));

    // A null key means there is no key at this row. The drag field then shows the track's current
    // value with a "(none)" prefix, and a drag creates a Step key at `row`.
    const TrackKey* key = trackKeyAt(track, row);
    ImGui::BeginDisabled(!editable);
    ImGui::TableNextColumn();
    float value = key ? key->value : tracks.value(index);
    ImGui::SetNextItemWidth(-1);
    // With min and max both 0 the drag is unbounded. Values that are not finite are dropped, so
    // NaN or infinity never becomes a key.
    if (ImGui::DragFloat("##value", &value, 0.01f, 0, 0, key ? "%.4f" : "(none) %.4f") &&
        std::isfinite(value)) {
        tracks.setKey(index, {row, value, key ? key->interpolation : Interpolation::Step});
        // The key is read again after setKey. The combo and the button below then act on the key
        // as it now stands, in the same frame.
        key = trackKeyAt(track, row);
    }
    ImGui::TableNextColumn();
    // This is a second, nested disabled scope: the combo and "x" stay disabled when there is no
    // key at this row. The two EndDisabled calls at the end close this scope and then the editable
    // one.
    ImGui::BeginDisabled(!key);
    int interpolation = key ? static_cast<int>(key->interpolation) : 0;
    ImGui::SetNextItemWidth(-1);
    // The `&& key` check guards the write. The key's value is kept and only its interpolation
    // changes.
    if (ImGui::Combo("##interpolation", &interpolation, InterpolationItems) && key) {
        tracks.setKey(index, {row, key->value, static_cast<Interpolation>(interpolation)});
    }
    ImGui::TableNextColumn();
    // Deleting does nothing when there is no key at this row.
    if (ImGui::SmallButton("x") && key) {
        tracks.deleteKey(index, row);
    }
    ImGui::EndDisabled();
    ImGui::EndDisabled();
}

// `after` is found with upper_bound, so the keys must be sorted by row. It points at the first key
// whose row is past `row`. For example, with keys at rows 0, 8, 16, 24, 32, 40 and row 20, `after`
// is the key at 24 (index 3). `from` is 3 - min(4, 3) = 0 and `to` is 3 + min(4, 3) = 6, so all
// six keys are listed.
void keysNearRow(const AppState& app, std::int64_t selected, std::uint32_t row) {
    // This also covers a selection left over from a track set that has since shrunk.
    if (selected < 0 || selected >= static_cast<std::int64_t>(app.tracks.size())) {
        ImGui::TextDisabled("select a track to list its keys near the row");
        return;
    }
    const Track& track = app.tracks.track(static_cast<std::uint32_t>(selected));
    const auto after = std::upper_bound(track.keys.begin(), track.keys.end(), row,
                                        [](std::uint32_t r, const TrackKey& key) { return r < key.row; });
    const auto from = after - std::min<std::ptrdiff_t>(KeysAround, after - track.keys.begin());
    const auto to = after + std::min<std::ptrdiff_t>(KeysAround, track.keys.end() - after);
    ImGui::Text("%s: %zu keys", track.name.c_str(), track.keys.size());
    for (auto key = from; key != to; ++key) {
        // The key just before `after` is the last key at or before the row, which is the one in
        // effect. It is marked with ">" and highlighted.
        const bool current = key + 1 == after;
        ImGui::TextColored(current ? ImVec4(1, 0.85f, 0.3f, 1) : ImVec4(0.8f, 0.8f, 0.8f, 1),
                           "%s row %u  %.4f  %s", current ? ">" : " ", key->row,
                           static_cast<double>(key->value), interpolationName(key->interpolation));
    }
}

} // namespace

// Places and fills the Tracks window, then returns its height so the caller can stack panels.
float buildTracksPanel(OverlayView& view, OverlayPanelState& state, float x, float y, float pivotX) {
    AppState& app = view.controls.app;
    ImGui::SetNextWindowPos(ImVec2(x, y), ImGuiCond_Always, ImVec2(pivotX, 0));
    ImGui::Begin("Tracks", nullptr, PanelFlags);
    const double rowNow = app.tracks.evaluatedRow();
    // The fractional evaluated row is floored and clamped to [0, RowLimit - 1], so keys always
    // land on a whole, valid row. For example, 12.7 gives 12 and -0.3 gives 0.
    const auto row =
        static_cast<std::uint32_t>(std::clamp(std::floor(rowNow), 0.0, static_cast<double>(RowLimit - 1)));
    // The clock and file name come from the first scene, so `app.scenes` must not be empty.
    const Scene& first = app.scenes.front();
    ImGui::Text("row %.2f   %.4g rows/s%s", rowNow, rowClockOf(first).rowsPerSecond,
                first.bpm ? "" : " (ticks)");
    // While a sync editor is connected, every row is drawn with its key fields disabled.
    const bool editorOwnsKeys = app.authoring.editorConnected;
    if (editorOwnsKeys) {
        ImGui::TextDisabled("a sync editor is connected: it sets the keys");
    }
    ImGui::BeginDisabled(!view.trackWriter);
    // The null check repeats the disabled state, so a click never reaches a missing writer.
    if (ImGui::Button("Save (Ctrl+S)") && view.trackWriter) {
        view.trackWriter->save(app);
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::TextDisabled("%s", trackFileName(first).c_str());

    orderTracks(app.tracks, state.trackOrder);
    // An empty order means the track set has no tracks at all.
    if (state.trackOrder.empty()) {
        ImGui::TextDisabled("no shader reads a Tracks block");
    } else if (ImGui::BeginTable("##tracks", 5,
                                 ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg |
                                     ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingFixedFit,
                                 ImVec2(430, TableHeight))) {
        // Freezes the header row so it stays in place while the rows scroll.
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("track", ImGuiTableColumnFlags_WidthFixed, 120);
        ImGui::TableSetupColumn("now", ImGuiTableColumnFlags_WidthFixed, 60);
        ImGui::TableSetupColumn("key at row", ImGuiTableColumnFlags_WidthFixed, 110);
        ImGui::TableSetupColumn("interp.", ImGuiTableColumnFlags_WidthFixed, 70);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 16);
        ImGui::TableHeadersRow();
        // The clipper submits only the visible rows. PushID(i) gives each row's "##value" and
        // "##interpolation" widgets distinct IDs.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(state.trackOrder.size()));
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                ImGui::PushID(i);
                trackRow(app, state, state.trackOrder[static_cast<std::size_t>(i)], row, !editorOwnsKeys);
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }
    // The key list is drawn under the table, even when there are no tracks.
    keysNearRow(app, state.selectedTrack, row);
    // The size is read before End, while this window is still current.
    const float height = ImGui::GetWindowSize().y;
    ImGui::End();
    return height;
}

} // namespace vantorel
