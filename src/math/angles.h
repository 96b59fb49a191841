#pragma once

namespace vantorel {

// Degrees to radians, as the camera and world matrices convert them.
inline constexpr float DegreesToRadians = 0.0174532925f;

} // namespace vantorel
