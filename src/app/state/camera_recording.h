#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

namespace vantorel {

// The record file while it is open: its buffer and the stream that writes rows into it.
struct RecordFile {
    explicit RecordFile(std::unique_ptr<std::filebuf> file) : buffer(std::move(file)), stream(buffer.get()) {}

    std::unique_ptr<std::filebuf> buffer;
    std::ostream stream;
};

// The camera recording: the open record file and when its last row was written.
struct CameraRecording {
    std::unique_ptr<RecordFile> file;
    std::int64_t lastSampleCounter = 0;
    std::string path; // where the open recording goes
    bool failureReported = false;
    // Set when the record file is one the demo loaded: key R then ends the program with it.
    std::string refusal;

    bool isOpen() const { return file != nullptr; }
};

} // namespace vantorel
