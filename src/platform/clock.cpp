/*
 * Thin wrappers that return SDL's performance counter and its frequency as signed 64-bit values,
 * plus the calling thread's CPU time from clock_gettime.
 */
#include "platform/clock.h"

#include <SDL.h>

#include <ctime>

namespace vantorel::platform {

std::int64_t counterFrequency() { return static_cast<std::int64_t>(SDL_GetPerformanceFrequency()); }

std::int64_t counterNow() { return static_cast<std::int64_t>(SDL_GetPerformanceCounter()); }

double threadCpuSeconds() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

} // namespace vantorel::platform
