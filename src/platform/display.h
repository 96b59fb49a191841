#pragma once

#include <cstdint>
#include <optional>

namespace vantorel::platform {

struct DisplaySize {
    std::int32_t width;
    std::int32_t height;
};

// Size of the primary desktop, or none when no display can be opened. When there is one, the
// video subsystem stays initialised for the window that follows.
std::optional<DisplaySize> desktopSize();

} // namespace vantorel::platform
