// Textures: decodePngImage from the file bytes to the pixel buffer.

#include "assets/png_image.h"
#include "error.h"
#include "fuzz_support.h"

#include <lodepng.h>

using namespace vantorel;
using vantorel::fuzz::check;

namespace {

// Headers above this many pixels are left out: the size cap has its unit tests, and buffers of
// gigabytes only slow the search down without reaching other code.
constexpr std::uint64_t MaxFuzzedPixels = 2048 * 2048;

std::uint32_t bytesPerPixel(gpu::Format format) {
    switch (format) {
    case gpu::Format::R8Unorm:
        return 1;
    case gpu::Format::R16Unorm:
        return 2;
    case gpu::Format::R8G8B8A8Unorm:
        return 4;
    case gpu::Format::R16G16B16A16Unorm:
        return 8;
    default:
        return 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    unsigned width = 0;
    unsigned height = 0;
    lodepng::State state;
    if (lodepng_inspect(&width, &height, &state, data, size) == 0 &&
        std::uint64_t{width} * height > MaxFuzzedPixels) {
        return -1;
    }

    PngImage image;
    try {
        image = decodePngImage(fuzz::makeDataFile("texture.png", data, size), fuzz::nullConsole());
    } catch (const Error&) {
        return 0;
    }
    check(image.width > 0 && image.height > 0, "empty image");
    check(image.width <= MaxTextureSize && image.height <= MaxTextureSize, "size cap");
    const std::uint32_t pixelBytes = bytesPerPixel(image.format);
    check(pixelBytes != 0, "format");
    check(image.rowPitch == image.width * pixelBytes, "row pitch");
    check(image.pixels.size() == std::size_t{image.rowPitch} * image.height, "pixel buffer size");
    check(image.pixels.size() <= MaxTextureBytes, "texture budget");
    return 0;
}
