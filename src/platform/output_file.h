#pragma once

#include <filesystem>
#include <fstream>
#include <memory>

namespace vantorel::platform {

// Opens `path` for writing from its start: a new file, or the regular file there emptied. Never
// writes through what stands there: a symbolic link, or a file with other hard links, is first
// replaced by a new empty file (what it pointed at is left as it was), and anything else that is
// not a regular file (a FIFO, a device, a folder) is refused without waiting for it. Null when
// refused or when the file cannot be opened.
std::unique_ptr<std::filebuf> openOutputFile(const std::filesystem::path& path);

} // namespace vantorel::platform
