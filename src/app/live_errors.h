#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// One error of a live reload: the file it is in (relative to the working directory, as
// "Data/shaders/sky.hlsl"), its line (0 when none is known) and the message.
struct LiveError {
    std::string file;
    std::int32_t line = 0;
    std::string message;
};

// The errors of live reloads that stand now, oldest failure first: while a file's last reload
// failed, its errors are here; they go when it loads again. Read `entries` in place each frame
// (nothing allocates); `version` changes whenever they do.
struct LiveErrors {
    std::vector<LiveError> entries;
    std::uint64_t version = 0;
};

// The `FILE:LINE: error...` lines of compiler diagnostics (warnings and other lines are skipped).
std::vector<LiveError> parseDiagnostics(std::string_view diagnostics);

// The start of the window title: "Vantorel" without errors, else "Vantorel — NAME:LINE: error"
// for the first one (NAME the file's last component; without a line "Vantorel — NAME: error"),
// followed by " (+N more)" when N more stand. Writes into `out` without allocating.
void formatErrorTitle(const LiveErrors& errors, char* out, std::size_t size);

} // namespace vantorel
