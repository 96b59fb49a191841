#pragma once

#include "app/capture/capture.h"
#include "app/command_line.h"

#include <iosfwd>

namespace vantorel {

// The capture the command line asks for. Before anything loads, it refuses -frames 0 and a
// video without ffmpeg, and says on `status` which options a capture ignores.
CaptureSettings captureSettings(const StartupSettings& settings, std::ostream& status);

} // namespace vantorel
