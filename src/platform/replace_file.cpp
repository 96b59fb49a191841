/*
 * Writes bytes to a new, randomly named hidden file in the target's folder, then renames it over
 * the target; after a write, close or rename failure the temporary file is unlinked.
 */
#include "platform/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

namespace vantorel::platform {
namespace {

// Creates a new file beside `path` under a name nobody holds; -1 when none can be made.
int createSibling(const std::filesystem::path& path, std::string& name) {
    std::random_device random;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = (folder / (".vantorel-" + std::to_string(random()) + ".tmp")).string();
        // O_EXCL with O_NOFOLLOW never reuses an existing name, even a link; only EEXIST moves on
        // to another random name, up to 100 tries, and any other error stops at once.
        const int file = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file >= 0 || errno != EEXIST) {
            return file;
        }
    }
    return -1;
}

bool writeAll(int file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(file, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

bool replaceFile(const std::filesystem::path& path, std::string_view bytes) {
    std::string sibling;
    const int file = createSibling(path, sibling);
    if (file < 0) {
        return false;
    }
    const bool written = writeAll(file, bytes);
    // close is checked because a write error may only show up there.
    const bool closed = close(file) == 0;
    if (written && closed && std::rename(sibling.c_str(), path.c_str()) == 0) {
        return true;
    }
    unlink(sibling.c_str());
    return false;
}

} // namespace vantorel::platform
