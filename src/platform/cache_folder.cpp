#include "platform/cache_folder.h"

#include <cstdlib>

namespace vantorel::platform {

std::optional<std::filesystem::path> userCacheFolder() {
    // XDG_CACHE_HOME counts only when absolute; a relative one is ignored, as other programs do.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && std::filesystem::path(cache).is_absolute()) {
        return std::filesystem::path(cache);
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".cache";
    }
    return std::nullopt;
}

} // namespace vantorel::platform
