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
};

struct WindowMessage {
    MessageKind kind = MessageKind::None;
    std::uint32_t key = 0;   // virtual-key code for key messages
    bool control = false;    // Ctrl was held when the key went down
    std::int32_t x = 0, y = 0;
};

// Virtual-key codes of the keys the program reads.
namespace VirtualKey {
inline constexpr std::uint32_t Shift = 0x10;
inline constexpr std::uint32_t Control = 0x11;
inline constexpr std::uint32_t Escape = 0x1B;
inline constexpr std::uint32_t Add = 0x6B;      // numeric keypad +
inline constexpr std::uint32_t Subtract = 0x6D; // numeric keypad -
inline constexpr std::uint32_t F1 = 0x70;
// Letters are their upper-case ASCII codes.
inline constexpr std::uint32_t letter(char upper) { return static_cast<std::uint32_t>(upper); }
} // namespace VirtualKey

} // namespace vantorel::platform
