// Input goes to the overlay or the controls: what the window procedure still receives.
#include "app/controls/input_routing.h"

#include <gtest/gtest.h>

namespace {

using namespace vantorel;
using platform::MessageKind;
using platform::WindowMessage;
namespace VirtualKey = platform::VirtualKey;

// Builds a message that carries only a kind and a key code.
WindowMessage key(MessageKind kind, std::uint32_t code) { return WindowMessage{kind, code}; }

TEST(InputRouting, AHiddenOverlayTakesNothing) {
    const OverlayFocus hidden{false, true, true}; // stale wishes of a hidden overlay do not count
    // Every kind, whether a key or a mouse message, must reach the controls when the first flag is
    // false, whatever the other two flags hold.
    for (const MessageKind kind : {MessageKind::KeyDown, MessageKind::KeyUp, MessageKind::LeftButtonDown,
                                   MessageKind::MouseMove, MessageKind::LeftButtonUp}) {
        EXPECT_TRUE(controlsReceive(key(kind, VirtualKey::letter('W')), hidden));
    }
}

TEST(InputRouting, APressOverAPanelDoesNotTurnTheCamera) {
    // The second flag holds back only left-button presses, so moves, releases and keys still pass.
    // With that flag cleared, the press passes too.
    const OverlayFocus overPanel{true, true, false};
    EXPECT_FALSE(controlsReceive({MessageKind::LeftButtonDown}, overPanel));
    EXPECT_TRUE(controlsReceive({MessageKind::MouseMove}, overPanel));    // positions stay tracked
    EXPECT_TRUE(controlsReceive({MessageKind::LeftButtonUp}, overPanel)); // releases always arrive
    EXPECT_TRUE(controlsReceive(key(MessageKind::KeyDown, VirtualKey::letter('W')), overPanel));
    EXPECT_TRUE(controlsReceive({MessageKind::LeftButtonDown}, OverlayFocus{true, false, false}));
}

TEST(InputRouting, ATextFieldKeepsTheKeysButNotTheirReleasesOrEscape) {
    // The third flag holds back key presses of every sort listed: letters, Tab, arrows, digits and
    // function keys.
    const OverlayFocus typing{true, false, true};
    for (const std::uint32_t code : {VirtualKey::letter('W'), VirtualKey::letter('P'), VirtualKey::letter('R'),
                                     VirtualKey::Tab, VirtualKey::Right, VirtualKey::digit(3), VirtualKey::F1}) {
        EXPECT_FALSE(controlsReceive(key(MessageKind::KeyDown, code), typing)) << code;
    }
    // Escape gets through while typing. So do key releases, which lets a key held before the text
    // field took the keys come up again.
    EXPECT_TRUE(controlsReceive(key(MessageKind::KeyDown, VirtualKey::Escape), typing));
    EXPECT_TRUE(controlsReceive(key(MessageKind::KeyUp, VirtualKey::letter('W')), typing)); // flight stops
    EXPECT_TRUE(controlsReceive(key(MessageKind::KeyUp, VirtualKey::Shift), typing));
    EXPECT_FALSE(controlsReceive(key(MessageKind::KeyUp, VirtualKey::F1), typing)); // F1 toggles on release
    // The same F1 release reaches the controls once the overlay no longer holds the keys.
    EXPECT_TRUE(controlsReceive(key(MessageKind::KeyUp, VirtualKey::F1), OverlayFocus{true, false, false}));
}

} // namespace
