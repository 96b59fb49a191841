#include "platform/cache_folder.h"

#include <cstdlib>

namespace vantorel::platform {

std::optional<std::filesystem::path> userCacheFolder() {
    // A relative XDG_CACHE_HOME is invalid and ignored, as the base directory specification says.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && std::filesystem::path(cache).is_absolute()) {
        return std::filesystem::path(cache);
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".cache";
    }
    return std::nullopt;
}

} // namespace vantorel::platform
