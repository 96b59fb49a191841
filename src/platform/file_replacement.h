#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace vantorel::platform {

// The one way this program writes a file whole. The bytes go to a new file beside `target`,
// named "." + its name + "." + six random characters and created exclusively with the
// permissions of any new file (0666 less the umask); commit() renames it over the target. So a
// symbolic or hard link at `target` is replaced, never written through, and a failed or
// abandoned write leaves neither a half-written file nor the temporary one behind. What is
// neither a file nor a link (a FIFO, a device) is never replaced. Failures throw
// Error("Cannot write " + target).
class FileReplacement {
public:
    explicit FileReplacement(std::filesystem::path target);
    ~FileReplacement(); // removes the temporary file unless committed, leaving errno as it was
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

// Throws what a FileReplacement of `target` would, before any work is done for it: "Cannot write
// " + target + a reason when its folder is missing, when a folder, FIFO, device or socket stands
// there (a link is fine: it would be replaced), or when no file can be created beside it.
void checkReplaceable(const std::filesystem::path& target);

// Writes `bytes` as the file `target` through a FileReplacement.
void replaceFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

inline std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace vantorel::platform
