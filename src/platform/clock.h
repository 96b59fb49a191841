#pragma once

#include <cstdint>

namespace vantorel::platform {

// The high-resolution counter: ticks per second (0 when there is none) and the current value.
std::int64_t counterFrequency();
std::int64_t counterNow();

} // namespace vantorel::platform
