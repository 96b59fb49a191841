#pragma once

#include <filesystem>
#include <optional>

namespace vantorel::platform {

// The user's folder for caches: $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache;
// none when neither is set.
std::optional<std::filesystem::path> userCacheFolder();

} // namespace vantorel::platform
