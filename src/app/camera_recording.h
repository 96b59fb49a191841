#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace vantorel {

// The camera recording: the open record file and when its last row was written.
struct CameraRecording {
    std::ofstream stream;
    std::int64_t lastSampleCounter = 0;
    std::string path; // where the open recording goes
    bool failureReported = false;

    bool isOpen() const { return stream.is_open(); }
};

} // namespace vantorel
