#pragma once

#include <filesystem>
#include <string_view>

namespace vantorel::platform {

// Writes `bytes` as the file `path` without ever writing through what stands there: the bytes go
// to a new file in the same folder that then takes the name's place, so an existing symbolic
// link (or hard link) is replaced, never followed. False when the file cannot be written or
// cannot take the name (a folder stands there, for instance); nothing is left behind then.
bool replaceFile(const std::filesystem::path& path, std::string_view bytes);

} // namespace vantorel::platform
