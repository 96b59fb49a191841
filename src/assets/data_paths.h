#pragma once

#include <filesystem>
#include <string>

namespace vantorel {

// True when `relative` names something inside `directory`, also after following symbolic links.
bool staysInside(const std::filesystem::path& directory, const std::filesystem::path& relative);

// True for a path that is neither absolute nor rooted.
bool isPlainRelative(const std::filesystem::path& path);

// A data name must stay inside the data directory: relative, without "..", and not leading out
// of it through a symbolic link. A name holding a zero byte is refused.
bool isSafeDataName(const std::filesystem::path& directory, const std::string& name);

// The same rules for a file about to be written: its folder must stay inside the data directory;
// the name itself may be a link, which the writer replaces rather than follows.
bool isSafeOutputName(const std::filesystem::path& directory, const std::string& name);

} // namespace vantorel
