#include "app/authoring/snapshot.h"

#include "error.h"
#include "gpu/device.h"

#include <lodepng.h>

#include <vector>

namespace vantorel {

void writeSnapshot(gpu::Device& device, const std::string& path) {
    const std::vector<std::uint8_t> rgba = device.readBackBuffer();
    std::vector<std::uint8_t> rgb(rgba.size() / 4 * 3);
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
        rgb[i * 3 + 0] = rgba[i * 4 + 0];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }
    if (lodepng::encode(path, rgb, device.width(), device.height(), LCT_RGB, 8) != 0) {
        throw Error("Cannot write " + path);
    }
}

} // namespace vantorel
