// Linked into every test program: each test process, and every program it runs, keeps compiled
// shaders in a cache folder of its own, so that tests running side by side never share one and
// none reads what another left. The graphics driver's own cache stays where it was.
#include "platform/helper_process.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

class OwnCacheFolder {
public:
    OwnCacheFolder() {
        if (std::getenv(vantorel::platform::HelperChannelVariable)) {
            return; // a compile helper: it caches nothing
        }
        const char* cache = std::getenv("XDG_CACHE_HOME");
        const char* home = std::getenv("HOME");
        const std::filesystem::path driverCache =
            cache && *cache ? std::filesystem::path(cache)
                            : std::filesystem::path(home ? home : "/tmp") / ".cache";
        setenv("MESA_SHADER_CACHE_DIR", (driverCache / "mesa_shader_cache").c_str(), 0);
        std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-cache-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            folder_ = pattern;
            setenv("XDG_CACHE_HOME", folder_.c_str(), 1);
        }
    }
    ~OwnCacheFolder() {
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

private:
    std::filesystem::path folder_;
};

const OwnCacheFolder ownCacheFolder;

} // namespace
