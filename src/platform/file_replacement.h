#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace vantorel::platform {

// A file written under a fresh temporary name beside `target` and renamed over it on commit():
// a symbolic link at `target` is replaced, never followed, and a failed or abandoned write
// leaves no half-written file behind. Failures throw Error("Cannot write " + target).
class FileReplacement {
public:
    explicit FileReplacement(std::filesystem::path target);
    ~FileReplacement(); // removes the temporary file unless committed
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    const std::filesystem::path& target() const { return target_; }
    // The temporary file, for another program to write into before commit().
    const std::filesystem::path& temporaryPath() const { return temporary_; }

    void write(std::span<const std::uint8_t> bytes);
    // Closes the file and renames it over the target.
    void commit();

private:
    [[noreturn]] void fail() const;

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

// Writes `bytes` to `target` through a FileReplacement.
void replaceFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

} // namespace vantorel::platform
