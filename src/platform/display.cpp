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
    std::optional<DisplaySize> size;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        size = DisplaySize{mode.w, mode.h};
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return size;
}

} // namespace vantorel::platform
