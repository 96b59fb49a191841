#pragma once

// What the harnesses share: the input as a DataFile, scratch directories, and a check that
// reports a broken invariant as a crash libFuzzer records.

#include "assets/data_files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <unistd.h>

namespace vantorel::fuzz {

// Stops the run with `what` when `condition` is false; libFuzzer keeps the input.
inline void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

inline DataFile makeDataFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
    DataFile file;
    file.storage.assign(data, data + size);
    file.bytes = file.storage.data();
    file.size = static_cast<std::uint32_t>(file.storage.size());
    file.name = name;
    return file;
}

// Swallows everything: the progress lines of the code under test.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

inline std::ostream& nullConsole() {
    static NullBuffer buffer;
    static std::ostream stream(&buffer);
    return stream;
}

// A directory under the temp folder for the whole run, removed at exit.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-fuzz-XXXXXX").string();
        check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace vantorel::fuzz
