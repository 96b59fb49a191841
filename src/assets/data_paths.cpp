/*
 * Checks names against a directory: a name must be relative, hold no ".." component or zero byte,
 * and resolve, after following links, to a path that begins with the directory's own resolved
 * path. Read names are checked whole; output names only up to their folder.
 */
#include "assets/data_paths.h"

#include <system_error>

namespace vantorel {
namespace fs = std::filesystem;

bool staysInside(const fs::path& directory, const fs::path& relative) {
    std::error_code error;
    // weakly_canonical follows links in the part that exists and normalizes the rest; any
    // filesystem error counts as leaving the directory.
    const fs::path root = fs::weakly_canonical(directory, error);
    if (error) {
        return false;
    }
    const fs::path resolved = fs::weakly_canonical(directory / relative, error);
    if (error) {
        return false;
    }
    auto resolvedPart = resolved.begin();
    // Each root component must match in order: root /w/Data passes /w/Data/maps/a.bin, while a
    // link Data/out to /tmp resolves to /tmp/... and fails at the second component.
    for (auto rootPart = root.begin(); rootPart != root.end(); ++rootPart, ++resolvedPart) {
        if (resolvedPart == resolved.end() || *rootPart != *resolvedPart) {
            return false;
        }
    }
    return true;
}

bool isPlainRelative(const fs::path& path) {
    return !path.empty() && !path.is_absolute() && !path.has_root_name() && !path.has_root_directory();
}

namespace {

// Relative, without a ".." component, and without a zero byte, at which the system calls would
// stop and open a name other than the one checked.
bool hasSafeForm(const std::string& name) {
    if (name.find('\0') != std::string::npos) {
        return false;
    }
    const fs::path relative(name);
    if (!isPlainRelative(relative)) {
        return false;
    }
    for (const auto& component : relative) {
        if (component == "..") {
            return false;
        }
    }
    return true;
}

} // namespace

bool isSafeDataName(const fs::path& directory, const std::string& name) {
    return hasSafeForm(name) && staysInside(directory, fs::path(name));
}

bool isSafeOutputName(const fs::path& directory, const std::string& name) {
    // A bare name has an empty parent_path, so only the directory itself is resolved.
    return hasSafeForm(name) && staysInside(directory, fs::path(name).parent_path());
}

} // namespace vantorel
