/*
 * Formats a camera as text in two shapes: a record-file row written into a stream the caller owns,
 * and a clipboard snippet built in a stream of its own. Both write the position and the rotation
 * through writeTriple, so the two shapes use the same number format.
 */
#include "app/controls/camera_text.h"

#include "scene/camera.h"

#include <locale>
#include <sstream>

namespace vantorel {
namespace {

// Numbers as a default-formatted stream writes a float, whatever the user's locale.
std::ostringstream numberStream() {
    std::ostringstream out;
    // The classic locale keeps a decimal point, so 1.5 never comes out as "1,5" under a user
    // locale that uses a comma.
    out.imbue(std::locale::classic());
    return out;
}

void writeTriple(std::ostream& out, float x, float y, float z) { out << x << ' ' << y << ' ' << z; }

} // namespace

void writeCameraRow(std::ostream& out, const CameraState& camera) {
    writeTriple(out, camera.position.x, camera.position.y, camera.position.z);
    out << ' ';
    writeTriple(out, camera.rotation[0], camera.rotation[1], camera.rotation[2]);
    // The fov closes the row, so each row holds seven numbers.
    out << ' ' << camera.fov << '\n';
}

std::string cameraClipboardText(const CameraState& camera) {
    std::ostringstream out = numberStream();
    out << "\tpos = \"";
    writeTriple(out, camera.position.x, camera.position.y, camera.position.z);
    out << "\"\n\trot = \"";
    writeTriple(out, camera.rotation[0], camera.rotation[1], camera.rotation[2]);
    out << "\"\n";
    return out.str();
}

} // namespace vantorel
