/*
 * Reads the back buffer from the device, encodes it as a PNG in memory with PngWriter, and
 * replaces the file at `path` with the result.
 */
#include "app/authoring/snapshot.h"

#include "assets/png_writer.h"
#include "gpu/device.h"
#include "platform/file_replacement.h"

#include <vector>

namespace vantorel {

void writeSnapshot(gpu::Device& device, const std::string& path) {
    std::vector<std::uint8_t> png;
    PngWriter().encode(device.readBackBuffer(), device.width(), device.height(), PixelOrder::Rgba, png);
    platform::replaceFile(path, png);
}

} // namespace vantorel
