#pragma once

#include "app/state/app_state.h"
#include "platform/window_message.h"
#include "render/grid.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace vantorel {

struct CameraState;

// The coarsest grid bias keypad + reaches.
inline constexpr std::int32_t MaxGridLevelBias = CoarsestGridLevel;

// What the controls ask of the window and the process.
class WindowActions {
public:
    virtual ~WindowActions() = default;
    virtual void copyTextToClipboard(const std::string& text) = 0;
    virtual void leaveFullScreen() = 0;
    // Alt+Enter: full screen to a window and back.
    virtual void toggleFullScreen() = 0;
    // Takes the window off the screen now; it is destroyed when the program ends.
    virtual void hideWindow() = 0;
};

struct WindowContext {
    AppState& app;
    CameraState& camera;
    std::string recordPath; // "Data/" + the record file name (vantorel); empty: recording is off
    WindowActions& actions;
    std::function<std::int64_t()> counterNow;
    std::ostream& errors;
};

// The controls: turns one window message into the toggles and input fields of AppState.
// Returns false for messages it leaves to the platform.
bool windowProcedure(WindowContext& context, const platform::WindowMessage& message);

} // namespace vantorel
