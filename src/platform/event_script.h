#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantorel::platform {

// Input played into the window's event queue at set times, for automated runs. One event per
// line, the time in milliseconds since the main loop began first:
//   500 down W        key down (SDL key name: W, Left Shift, Left Ctrl, Escape, F1, Keypad +)
//   900 up W          key up
//   950 move 10 20    mouse move to client position (10, 20)
//   960 press         left button down; "release" for up
//   990 close         the window's close button
//   995 snapshot F    writes the next frame shown to the PNG file F (relative to the working folder)
// Blank lines and lines starting with # are skipped. The file is a regular file (not reached
// through a symbolic link) of at most MaxEventScriptBytes, with lines of at most MaxEventLineBytes.
inline constexpr std::size_t MaxEventScriptBytes = 1u << 20;
inline constexpr std::size_t MaxEventLineBytes = 4096;

struct ScriptedEvent {
    std::int64_t atMilliseconds = 0;
    enum class Kind { KeyDown, KeyUp, Move, Press, Release, Close, Snapshot } kind = Kind::KeyDown;
    std::int32_t key = 0; // SDL keycode
    std::int32_t x = 0, y = 0;
    std::string path; // snapshot file
};

class EventScript {
public:
    // Throws Error naming the file and line for anything it cannot read, and naming the file
    // for one that is missing, not a regular file, a symbolic link or too long.
    static EventScript load(const std::string& path);

    // Pushes every event due at `elapsedMilliseconds` onto the window's queue, in file order.
    void pushDue(std::int64_t elapsedMilliseconds);
    bool finished() const { return next_ >= events_.size(); }
    // The file of the snapshot event at `index` (a Snapshot message's x), or none.
    const std::string* snapshotPath(std::int32_t index) const;
    const std::vector<ScriptedEvent>& events() const { return events_; }

private:
    std::vector<ScriptedEvent> events_;
    std::size_t next_ = 0;
    std::uint16_t modifiers_ = 0; // Shift, Ctrl and Alt held by earlier events
};

} // namespace vantorel::platform
