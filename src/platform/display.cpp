#include "platform/display.h"

#include <SDL.h>

namespace vantorel::platform {

std::optional<DisplaySize> desktopSize() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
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
