#include "platform/clock.h"

#include <SDL.h>

namespace vantorel::platform {

std::int64_t counterFrequency() { return static_cast<std::int64_t>(SDL_GetPerformanceFrequency()); }

std::int64_t counterNow() { return static_cast<std::int64_t>(SDL_GetPerformanceCounter()); }

} // namespace vantorel::platform
