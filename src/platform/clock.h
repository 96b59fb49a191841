#pragma once

#include <cstdint>

namespace vantorel::platform {

// The high-resolution counter: ticks per second (0 when there is none) and the current value.
std::int64_t counterFrequency();
std::int64_t counterNow();

// CPU time the calling thread has used, in seconds.
double threadCpuSeconds();

} // namespace vantorel::platform
