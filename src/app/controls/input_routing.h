#pragma once

#include "platform/window_message.h"

namespace vantorel {

// What the overlay wanted at its last frame.
struct OverlayFocus {
    bool visible = false;
    bool wantsMouse = false;    // the pointer is over a panel, or a panel is being dragged
    bool wantsKeyboard = false; // a text field (or another widget) has the keyboard
};

// Whether the controls (the window procedure) get `message`. Everything reaches them while the
// overlay is hidden. While it shows: a press over a panel is the overlay's, so dragging there
// does not turn the camera; keys are the overlay's while it has the keyboard, except Escape, and
// key releases, which always arrive so that nothing stays held, except F1's, which toggles.
bool controlsReceive(const platform::WindowMessage& message, const OverlayFocus& focus);

} // namespace vantorel
