#pragma once

#include <iosfwd>
#include <string>

namespace vantorel {

struct CameraState;

// Writes one record-file row: position, rotation (pitch, yaw, roll) and fov, blank-separated, with a
// line feed; numbers in %g style with six significant digits (the stream's default format).
void writeCameraRow(std::ostream& out, const CameraState& camera);

// The camera's pos and rot lines for a Camera declaration, each indented by a tab.
std::string cameraClipboardText(const CameraState& camera);

} // namespace vantorel
