#include "platform/file_replacement.h"

#include "error.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorel::platform {
namespace {

// Keeps "." + name + ".XXXXXX" within the 255 bytes a file name may have.
constexpr std::size_t MaxNameBytesKept = 200;
constexpr std::string_view SuffixCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string randomSuffix() {
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, SuffixCharacters.size() - 1);
    std::string suffix(6, ' ');
    for (char& c : suffix) {
        c = SuffixCharacters[pick(random)];
    }
    return suffix;
}

// Creates a file no one holds beside `target`; -1 when none can be made. O_EXCL never opens an
// existing file or link, and the mode given is reduced by the umask as for any new file.
int createSibling(const std::filesystem::path& target, std::filesystem::path& created) {
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const std::string name = "." + target.filename().string().substr(0, MaxNameBytesKept) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = folder / (name + randomSuffix());
        const int fd = open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Why `target` cannot be replaced by a file as it stands, or nothing: a missing name and a
// symbolic link are replaceable, and so is a regular file.
std::optional<std::string> standingInTheWay(const std::filesystem::path& target) {
    struct stat status {};
    if (lstat(target.c_str(), &status) != 0) {
        return std::nullopt;
    }
    if (S_ISDIR(status.st_mode)) {
        return "it is a folder";
    }
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
        return "not a regular file";
    }
    return std::nullopt;
}

} // namespace

FileReplacement::FileReplacement(std::filesystem::path target) : target_(std::move(target)) {
    std::filesystem::path created;
    fd_ = createSibling(target_, created);
    if (fd_ < 0) {
        fail();
    }
    temporary_ = std::move(created);
}

FileReplacement::~FileReplacement() {
    // Dropped while a failure unwinds: errno still says why it failed.
    const int failure = errno;
    if (fd_ >= 0) {
        close(fd_);
    }
    if (!committed_ && !temporary_.empty()) {
        unlink(temporary_.c_str());
    }
    errno = failure;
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
    if (close(fd) != 0 || standingInTheWay(target_) ||
        std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        fail();
    }
    committed_ = true;
}

void checkReplaceable(const std::filesystem::path& target) {
    const std::string name = target.string();
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    struct stat status {};
    if (!target.has_filename()) {
        throw Error("Cannot write " + name + ": not a file name");
    }
    if (stat(folder.c_str(), &status) != 0) {
        throw Error("Cannot write " + name + ": the folder " + folder.string() + " does not exist");
    }
    if (!S_ISDIR(status.st_mode)) {
        throw Error("Cannot write " + name + ": " + folder.string() + " is not a folder");
    }
    if (const std::optional<std::string> reason = standingInTheWay(target)) {
        throw Error("Cannot write " + name + ": " + *reason);
    }
    FileReplacement probe(target); // creates the temporary file, removed again when dropped
}

void replaceFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    FileReplacement file(target);
    file.write(bytes);
    file.commit();
}

} // namespace vantorel::platform
