/*
 * Turns authoring key presses into changes to AppState's playback: the overlay, the segment loop,
 * seeking by seconds, segments or scenes, and the playback speed. authoringKeyDown returns false
 * for any other key so the caller can handle it. counterNow is called only in a branch that seeks
 * or changes the speed, and its time is handed to that change.
 */
#include "app/controls/authoring_keys.h"

#include "app/playback/timeline_navigation.h"

namespace vantorel {
namespace {

namespace VirtualKey = platform::VirtualKey;

// The target is the current position plus the offset; this helper applies no bounds itself.
void seekBy(AppState& app, double seconds, std::int64_t now) { seekTo(app, timelinePosition(app) + seconds, now); }

void seekToScene(AppState& app, std::uint32_t scene, std::int64_t now) {
    // An index with no scene does nothing; for example, key 9 with six scenes is ignored.
    if (scene < app.scenes.size()) {
        seekToTick(app, app.scenes[scene].startTick, now);
    }
}

void seekToSegmentStart(AppState& app, std::optional<std::int32_t> tick, std::int64_t now) {
    // When there is no segment before or after the current tick, the key does nothing.
    if (tick) {
        seekToTick(app, *tick, now);
    }
}

} // namespace

bool authoringKeyDown(AppState& app, const platform::WindowMessage& message,
                      const std::function<std::int64_t()>& counterNow) {
    const std::uint32_t key = message.key;
    const double step = message.shift ? 10.0 : 1.0;
    if (key == VirtualKey::Tab) {
        app.authoring.overlayVisible = !app.authoring.overlayVisible;
    } else if (key == VirtualKey::letter('L')) {
        toggleSegmentLoop(app);
    } else if (key == VirtualKey::Left) {
        seekBy(app, -step, counterNow());
    } else if (key == VirtualKey::Right) {
        seekBy(app, step, counterNow());
    } else if (key == VirtualKey::PageUp) {
        seekToSegmentStart(app, previousSegmentStart(app, app.currentTick), counterNow());
    } else if (key == VirtualKey::PageDown) {
        seekToSegmentStart(app, nextSegmentStart(app, app.currentTick), counterNow());
    } else if (key == VirtualKey::Home) {
        // Home seeks to the start of the scene being played.
        seekToScene(app, app.currentSceneIndex, counterNow());
    } else if (key >= VirtualKey::digit(1) && key <= VirtualKey::digit(9)) {
        // The digit codes run in order, so key 1 gives scene 0 and key 3 gives scene 2.
        seekToScene(app, key - VirtualKey::digit(1), counterNow());
    } else if (key == VirtualKey::OpenBracket) {
        // Each press halves or doubles the current speed; Backslash goes back to NormalSpeed.
        setSpeed(app, app.authoring.speed / 2, counterNow());
    } else if (key == VirtualKey::CloseBracket) {
        setSpeed(app, app.authoring.speed * 2, counterNow());
    } else if (key == VirtualKey::Backslash) {
        setSpeed(app, NormalSpeed, counterNow());
    } else {
        return false;
    }
    return true;
}

} // namespace vantorel
