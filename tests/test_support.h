#pragma once

#include "assets/data_files.h"

#include "error.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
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

// The text of the Error that `action` throws; "no error" when it throws none.
template <typename Action> std::string errorText(Action&& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.text();
    }
    return "no error";
}

// A DataFile over `text`, registered under `name`, for readers that take one.
inline DataFile makeDataFile(const std::string& name, std::string_view text) {
    DataFile file;
    file.storage.assign(text.begin(), text.end());
    file.bytes = file.storage.data();
    file.size = static_cast<std::uint32_t>(file.storage.size());
    file.name = name;
    return file;
}

// Runs `work` in a child process whose address space may grow by only `extraBytes`, and returns
// the text of the Error it throws ("no error" when it throws none, "crashed" when the child does
// not finish normally). None under AddressSanitizer, which reserves far more address space than
// any such limit allows.
inline std::optional<std::string> errorWithMemoryLimit(std::uint64_t extraBytes,
                                                       const std::function<void()>& work) {
#if defined(__SANITIZE_ADDRESS__)
    (void)extraBytes;
    (void)work;
    return std::nullopt;
#else
    std::uint64_t pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    int channel[2];
    if (pages == 0 || pipe(channel) != 0) {
        return "no limit";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + extraBytes;
        const rlimit space{limit, limit};
        std::string text = "no error";
        if (setrlimit(RLIMIT_AS, &space) != 0) {
            text = "no limit";
        } else {
            try {
                work();
            } catch (const Error& error) {
                text = error.text();
            }
        }
        (void)!write(channel[1], text.data(), text.size());
        _exit(0);
    }
    close(channel[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "crashed";
#endif
}

// Runs a command on a virtual display of its own (tools/xvfb_run.sh: Xvfb picks a free display
// and is stopped with the command), so that window tests can run side by side.
inline std::string virtualDisplayRunner() { return std::string(VANTOREL_SOURCE_DIR) + "/tools/xvfb_run.sh"; }
inline bool haveVirtualDisplay() { return access("/usr/bin/Xvfb", X_OK) == 0; }

} // namespace vantorel::test
