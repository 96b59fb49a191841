#pragma once

#include "app/state/app_state.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace vantorel {

struct CameraState;

// The folder that record file names are relative to.
inline constexpr const char* RecordFolder = "Data";

// Key R. With a recording open (app.recording): closes it. Without a `path` (a release program
// started without -record) it says so on `errors` and changes nothing. Otherwise stops a playing
// demo, gives the camera to the user and opens `path` (truncated or created), throwing
// "Cannot record to file: " + path when it cannot; the sample interval starts now. The file is
// never written through a link: a symbolic link at `path` is replaced by the new file, and what
// is not a regular file (a FIFO, a device) is refused.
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

} // namespace vantorel
