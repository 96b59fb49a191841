#pragma once

#include "assets/data_files.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace vantorel::test {

// A fresh directory under the system temp folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `contents` to path()/relative, creating folders on the way.
    std::filesystem::path write(const std::string& relative, std::string_view contents) const {
        const auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream stream(file, std::ios::binary);
        stream.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        return file;
    }

    std::string read(const std::string& relative) const {
        std::ifstream stream(path_ / relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path path_;
};

// A DataFile over `text`, registered under `name`, for readers that take one.
inline DataFile makeDataFile(const std::string& name, std::string_view text) {
    DataFile file;
    file.storage.assign(text.begin(), text.end());
    file.bytes = file.storage.data();
    file.size = static_cast<std::uint32_t>(file.storage.size());
    file.name = name;
    return file;
}

} // namespace vantorel::test
