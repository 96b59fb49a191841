/*
 * Builds the window title into fixed buffers with snprintf. formatErrorTitle gives its start, and
 * formatWindowTitle adds the scene file, the segment and the timeline time. TitleUpdater rebuilds
 * the text at most once per IntervalSeconds and calls the setter only when it differs from the
 * text last set.
 */
#include "app/authoring/window_title.h"

#include "app/authoring/time_text.h"
#include "app/playback/timeline_navigation.h"

#include <cstdio>
#include <cstring>

namespace vantorel {

void formatErrorTitle(const LiveErrors& errors, char* out, std::size_t size) {
    if (errors.entries.empty()) {
        std::snprintf(out, size, "Vantorel");
        return;
    }
    const LiveError& first = errors.entries.front();
    const std::size_t slash = first.file.find_last_of('/');
    // Points into first.file just past the last '/', without copying: "shaders/a.frag" gives
    // "a.frag".
    const char* name = first.file.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    char line[16] = "";
    if (first.line > 0) {
        std::snprintf(line, sizeof(line), ":%d", static_cast<int>(first.line));
    }
    char more[32] = "";
    if (errors.entries.size() > 1) {
        std::snprintf(more, sizeof(more), " (+%zu more)", errors.entries.size() - 1);
    }
    std::snprintf(out, size, "Vantorel \u2014 %s%s: error%s", name, line, more);
}

void formatWindowTitle(const AppState& app, char* out, std::size_t size) {
    const std::uint32_t index = app.currentSceneIndex;
    const char* file = "";
    // The scene's file is preferred, then the scene's own name; otherwise the field is left empty.
    if (index < app.authoring.sceneFiles.size()) {
        file = app.authoring.sceneFiles[index].c_str();
    } else if (index < app.scenes.size()) {
        file = app.scenes[index].name.c_str();
    }
    const std::optional<SegmentPlace> place = segmentAt(app, app.currentTick);
    // The segment name is empty when no segment plays at the current tick.
    const char* segment = place ? app.scenes[place->scene].segments[place->segment].name.c_str() : "";
    char time[32];
    formatTimelineTime(timelinePosition(app), time, sizeof(time));
    // The error start is written into 160 bytes, so a long file name is cut there before the whole
    // title is joined.
    char start[160];
    formatErrorTitle(app.authoring.liveErrors, start, sizeof(start));
    std::snprintf(out, size, "%s - %s - %s - %s", start, file, segment, time);
}

void TitleUpdater::update(const AppState& app, std::int64_t now) {
    // counterFrequency counts per second turn the counter difference into seconds. The first call
    // always goes through, because updated_ starts false.
    const double since = static_cast<double>(now - lastUpdate_) / static_cast<double>(app.counterFrequency);
    if (updated_ && since < IntervalSeconds) {
        return;
    }
    lastUpdate_ = now;
    updated_ = true;
    std::array<char, 256> title{};
    formatWindowTitle(app, title.data(), title.size());
    // When the text matches what was last set, the setter is not called.
    if (std::strcmp(title.data(), shown_.data()) != 0) {
        shown_ = title;
        setTitle_(shown_.data());
    }
}

} // namespace vantorel
