/*
 * Turns window messages into changes of AppState. windowProcedure dispatches by message kind. Key
 * presses go first to authoringKeyDown and reach keyDown only when it declines them, and releases
 * go to keyUp. Mouse messages fill the InputState that advanceFreeFlight consumes each frame. Held
 * keys set a movement field to ±1 on press and back to 0 on release, and losing focus clears every
 * one of them. Work on the window, the clipboard and the sound goes through context.actions and
 * AppState.
 */
#include "app/controls/window_procedure.h"

#include "app/controls/authoring_keys.h"
#include "app/controls/camera_text.h"
#include "app/controls/free_flight.h"
#include "app/controls/recording.h"
#include "app/playback/playback.h"
#include "render/grid.h"
#include "scene/camera.h"

#include <algorithm>

namespace vantorel {
namespace {

using platform::MessageKind;
using platform::VirtualKey::letter;
namespace VirtualKey = platform::VirtualKey;

void keyDown(WindowContext& context, const platform::WindowMessage& message) {
    AppState& app = context.app;
    InputState& input = app.input;
    const std::uint32_t key = message.key;
    // Shift gives fast movement while it is held; keyUp clears it.
    if (key == VirtualKey::Shift) {
        input.fastMove = true;
    } else if (key == VirtualKey::Escape) {
        // The program ends at once for the user: the recording is closed, the window and the
        // sound go now, and the main loop stops before another frame, so that the program ends
        // the ordinary way, writing what it still has to write (the -timings report).
        closeRecording(app.recording, context.errors);
        context.actions.leaveFullScreen();
        context.actions.hideWindow();
        app.music.reset();
        app.quitPosted = true;
    } else if (key == letter('A')) {
        // A and D write the same field, so the last key pressed wins, and releasing either one
        // stops sideways movement even while the other is still held.
        input.moveSide = 1;
    } else if (key == letter('B')) {
        app.showBounds = !app.showBounds;
    } else if (key == letter('C')) {
        // Ctrl+C copies the camera's pos and rot lines instead of toggling free flight.
        if (message.control) {
            context.actions.copyTextToClipboard(cameraClipboardText(context.camera));
        } else {
            toggleFreeFlight(app);
        }
    } else if (key == letter('D')) {
        input.moveSide = -1;
    } else if (key == letter('E')) {
        // E moves down and Q moves up, along the camera's up vector in advanceFreeFlight.
        input.moveUp = -1;
    } else if (key == letter('F')) {
        app.paused = !app.paused;
    } else if (key == letter('M')) {
        togglePlayback(app, context.counterNow);
    } else if (key == letter('P')) {
        app.postProcessing = !app.postProcessing;
    } else if (key == letter('Q')) {
        input.moveUp = 1;
    } else if (key == letter('R')) {
        // toggleRecording throws Error for a refused or unopenable file; the exception leaves this
        // procedure and goes to its caller.
        toggleRecording(app, context.recordPath, context.counterNow, context.errors);
    } else if (key == letter('S')) {
        input.moveForward = -1;
    } else if (key == letter('W')) {
        input.moveForward = 1;
    } else if (key == VirtualKey::Add) {
        // The bias stays within 0..MaxGridLevelBias; a press past either end leaves it unchanged.
        app.gridLevelBias = std::min(app.gridLevelBias + 1, MaxGridLevelBias);
    } else if (key == VirtualKey::Subtract) {
        app.gridLevelBias = std::max(app.gridLevelBias - 1, 0);
    }
}

void keyUp(AppState& app, std::uint32_t key) {
    InputState& input = app.input;
    if (key == VirtualKey::Shift) {
        input.fastMove = false;
    } else if (key == letter('A') || key == letter('D')) {
        input.moveSide = 0;
    } else if (key == letter('E') || key == letter('Q')) {
        input.moveUp = 0;
    } else if (key == letter('S') || key == letter('W')) {
        input.moveForward = 0;
    } else if (key == VirtualKey::F1) {
        app.wireframe = !app.wireframe;
    }
}

// Each message replaces the deltas and does not add to them: a move from x=100 to x=104 with the
// button down gives mouseDeltaX 4, and when several moves come in one frame only the last step
// remains.
void mouseMove(InputState& input, std::int32_t x, std::int32_t y) {
    input.previousMouseX = input.currentMouseX;
    input.previousMouseY = input.currentMouseY;
    input.currentMouseX = x;
    input.currentMouseY = y;
    if (input.mouseDown) {
        input.mouseDeltaX = static_cast<float>(input.currentMouseX - input.previousMouseX);
        input.mouseDeltaY = static_cast<float>(input.currentMouseY - input.previousMouseY);
    } else {
        input.mouseDeltaX = 0;
        input.mouseDeltaY = 0;
    }
}

// Releases that happen while the window is not focused are never reported: nothing stays held.
void releaseEverything(InputState& input) {
    input.moveForward = 0;
    input.moveSide = 0;
    input.moveUp = 0;
    input.fastMove = false;
    input.mouseDown = false;
    input.mouseDeltaX = 0;
    input.mouseDeltaY = 0;
}

} // namespace

bool windowProcedure(WindowContext& context, const platform::WindowMessage& message) {
    InputState& input = context.app.input;
    switch (message.kind) {
    // Destroy only posts the quit; the main loop sees quitPosted and stops.
    case MessageKind::Destroy: context.app.quitPosted = true; return true;
    case MessageKind::Paint: return true;
    case MessageKind::KeyDown:
        if (!authoringKeyDown(context.app, message, context.counterNow)) {
            keyDown(context, message);
        }
        return true;
    case MessageKind::KeyUp: keyUp(context.app, message.key); return true;
    case MessageKind::MouseMove: mouseMove(input, message.x, message.y); return true;
    case MessageKind::LeftButtonDown:
        input.mouseDown = true;
        input.previousMouseX = input.currentMouseX;
        input.previousMouseY = input.currentMouseY;
        return true;
    case MessageKind::LeftButtonUp:
    // Leaving the window ends a drag, because a release outside the window may never be reported
    // here.
    case MessageKind::MouseLeave: input.mouseDown = false; return true;
    case MessageKind::FocusLost: releaseEverything(input); return true;
    case MessageKind::SystemKey:
        // Alt+Enter arrives as a system key; auto-repeat is ignored, so holding the keys toggles
        // full screen only once. Any other system key returns false and goes to the platform.
        if (message.down && !message.repeat && message.key == VirtualKey::Return) {
            context.actions.toggleFullScreen();
            return true;
        }
        return false;
    // None and Snapshot are left to the platform.
    case MessageKind::None:
    case MessageKind::Snapshot: return false;
    }
    return false;
}

} // namespace vantorel
