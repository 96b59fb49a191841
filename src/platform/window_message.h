#pragma once

#include <cstdint>

namespace vantorel::platform {

// What the window reports, in the terms of the window procedure: keys carry virtual-key codes,
// positions are client coordinates.
enum class MessageKind {
    None,           // nothing the program handles
    Destroy,        // the window was closed
    Paint,          // the window needs drawing (the frame loop draws anyway)
    KeyDown,        // also for each auto-repeat
    KeyUp,
    SystemKey,      // a key pressed or released with Alt: left to the platform
    MouseMove,
    LeftButtonDown,
    LeftButtonUp,
    MouseLeave,
    FocusLost,      // later key and button releases will not be seen
    Snapshot,       // scripted input asks for a picture of the next frame (x: the script's event)
};

struct WindowMessage {
    MessageKind kind = MessageKind::None;
    std::uint32_t key = 0;   // virtual-key code for key messages
    bool control = false;    // Ctrl was held when the key went down
    std::int32_t x = 0, y = 0;
    bool shift = false;      // Shift was held, for key messages
    bool down = false;       // key messages: the key went down (SystemKey carries both)
    bool repeat = false;     // a key down that the keyboard's auto-repeat sent
};

// Virtual-key codes of the keys the program reads.
namespace VirtualKey {
inline constexpr std::uint32_t Shift = 0x10;
inline constexpr std::uint32_t Control = 0x11;
inline constexpr std::uint32_t Return = 0x0D;
inline constexpr std::uint32_t Escape = 0x1B;
inline constexpr std::uint32_t Add = 0x6B;      // numeric keypad +
inline constexpr std::uint32_t Subtract = 0x6D; // numeric keypad -
inline constexpr std::uint32_t F1 = 0x70;
// Keys only the authoring tools read.
inline constexpr std::uint32_t Tab = 0x09;
inline constexpr std::uint32_t PageUp = 0x21;
inline constexpr std::uint32_t PageDown = 0x22;
inline constexpr std::uint32_t Home = 0x24;
inline constexpr std::uint32_t Left = 0x25;
inline constexpr std::uint32_t Right = 0x27;
inline constexpr std::uint32_t OpenBracket = 0xDB;  // [
inline constexpr std::uint32_t Backslash = 0xDC;    // the backslash key
inline constexpr std::uint32_t CloseBracket = 0xDD; // ]
// Digits are their ASCII codes.
inline constexpr std::uint32_t digit(int value) { return 0x30 + static_cast<std::uint32_t>(value); }
// Letters are their upper-case ASCII codes.
inline constexpr std::uint32_t letter(char upper) { return static_cast<std::uint32_t>(upper); }
} // namespace VirtualKey

} // namespace vantorel::platform
