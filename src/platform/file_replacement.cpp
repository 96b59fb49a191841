#include "platform/file_replacement.h"

#include "error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorel::platform {

FileReplacement::FileReplacement(std::filesystem::path target) : target_(std::move(target)) {
    std::string pattern = (target_.parent_path() / ("." + target_.filename().string() + ".XXXXXX")).string();
    // mkostemp creates the name exclusively: it never opens an existing file or link.
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        fail();
    }
    temporary_ = pattern;
    fchmod(fd_, 0644);
}

FileReplacement::~FileReplacement() {
    if (fd_ >= 0) {
        close(fd_);
    }
    if (!committed_ && !temporary_.empty()) {
        unlink(temporary_.c_str());
    }
}

void FileReplacement::fail() const { throw Error("Cannot write " + target_.string()); }

void FileReplacement::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            fail();
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

void FileReplacement::commit() {
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 || rename(temporary_.c_str(), target_.c_str()) != 0) {
        fail();
    }
    committed_ = true;
}

void replaceFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    FileReplacement file(target);
    file.write(bytes);
    file.commit();
}

} // namespace vantorel::platform
