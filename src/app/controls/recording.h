#pragma once

#include "app/state/app_state.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace vantorel {

struct CameraState;

// The folder that record file names are relative to.
inline constexpr const char* RecordFolder = "Data";

// Key R. With a recording open (app.recording): closes it. Without a `path` (a release program
// started without -record) it says so on `errors` and changes nothing. Otherwise stops a playing
// demo, gives the camera to the user and opens `path` (truncated or created), throwing
// "Cannot record to file: " + path when it cannot, or app.recording.refusal when that is set;
// the sample interval starts now. The file is never written through a link: a symbolic link at
// `path` is replaced by the new file, and what is not a regular file (a FIFO, a device) is refused.
void toggleRecording(AppState& app, const std::string& path, const std::function<std::int64_t()>& counterNow,
                     std::ostream& errors);

// Once per frame before the camera update: writes a row of `camera` when more than one tick of
// real time has passed since the last row (or the start) and returns whether it did. A failed
// write is reported once on `errors`.
bool recordCameraSample(CameraRecording& recording, const CameraState& camera, std::int64_t now,
                        std::int64_t counterFrequency, std::ostream& errors);

// Flushes and closes an open recording; a failure is reported on `errors`.
void closeRecording(CameraRecording& recording, std::ostream& errors);

// Record file names follow the rules of data names: relative, without "..", and not leading out
// of RecordFolder through a linked folder. Throws "Cannot record to file: Data/" + name otherwise.
void checkRecordName(const std::string& name);

// Before playback: the folder of the record file `path` exists, and what stands at it is a file,
// a link (which the recording replaces) or nothing. Throws "Cannot record to file: " + path
// otherwise. An empty path (recording off) passes.
void checkRecordFile(const std::string& path);

// The refusal for recording to `path` when it is one of the files the demo loaded, given by their
// paths (the same file under any name, a hard link included); empty otherwise. It says how to
// choose another file, by -record when the name was `named` with it.
std::string loadedFileRefusal(const std::string& path, const std::vector<std::filesystem::path>& loaded,
                              bool named);

} // namespace vantorel
