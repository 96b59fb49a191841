#include "platform/display.h"

#include <SDL.h>

namespace vantorel::platform {

std::optional<DisplaySize> desktopSize() {
    const char* driver = SDL_getenv("SDL_VIDEODRIVER");
    const bool displayNamed = SDL_getenv("DISPLAY") || SDL_getenv("WAYLAND_DISPLAY") || driver;
    if (!displayNamed || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return std::nullopt;
    }
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return std::nullopt;
    }
    // The connection stays open for the window: an X server with no client left resets, and a
    // window opened during the reset would find no display.
    return DisplaySize{mode.w, mode.h};
}

} // namespace vantorel::platform
