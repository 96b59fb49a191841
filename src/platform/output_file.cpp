#include "platform/output_file.h"

#include "error.h"
#include "platform/file_replacement.h"

#include <cerrno>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorel::platform {
namespace {

// The regular file at `path` that nothing else links to, opened without following a link and
// without waiting for a FIFO's reader; -1 otherwise. `replaceable` is set when a link stands in
// the way.
int openOwnRegularFile(const std::filesystem::path& path, bool& replaceable) {
    replaceable = false;
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (file < 0) {
        replaceable = errno == ELOOP;
        return -1;
    }
    struct stat status {};
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink > 1) {
        replaceable = S_ISREG(status.st_mode) && status.st_nlink > 1;
        close(file);
        return -1;
    }
    return file;
}

} // namespace

std::unique_ptr<std::filebuf> openOutputFile(const std::filesystem::path& path) {
    bool replaceable = false;
    int file = openOwnRegularFile(path, replaceable);
    // A link is replaced by a new empty file, which is then opened like any other; should a link
    // stand there again by then, the file is refused.
    if (file < 0 && replaceable) {
        try {
            replaceFile(path, {});
        } catch (const Error&) {
            return nullptr;
        }
        file = openOwnRegularFile(path, replaceable);
    }
    if (file < 0) {
        return nullptr;
    }
    const int flags = fcntl(file, F_GETFL);
    if (flags < 0 || fcntl(file, F_SETFL, flags & ~O_NONBLOCK) != 0 || ftruncate(file, 0) != 0) {
        close(file);
        return nullptr;
    }
    // The buffer owns the descriptor from here and closes it with itself.
    return std::make_unique<__gnu_cxx::stdio_filebuf<char>>(file, std::ios::out);
}

} // namespace vantorel::platform
