#pragma once

#include <cstdint>
#include <string>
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

} // namespace vantorel
