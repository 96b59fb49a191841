/*
 * Decides, from what the overlay wanted at its last frame, whether a window message also reaches
 * the controls.
 */
#include "app/controls/input_routing.h"

namespace vantorel {

bool controlsReceive(const platform::WindowMessage& message, const OverlayFocus& focus) {
    if (!focus.visible) {
        return true;
    }
    using platform::MessageKind;
    namespace VirtualKey = platform::VirtualKey;
    switch (message.kind) {
    case MessageKind::LeftButtonDown: return !focus.wantsMouse;
    case MessageKind::KeyDown: return !focus.wantsKeyboard || message.key == VirtualKey::Escape;
    // keyUp toggles wireframe on F1's release, so that release is held back while a text field has
    // the keyboard.
    case MessageKind::KeyUp: return !focus.wantsKeyboard || message.key != VirtualKey::F1;
    default: return true;
    }
}

} // namespace vantorel
