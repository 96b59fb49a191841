#include "assets/png_image.h"

#include "error.h"

#include <lodepng.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>

namespace vantorel {
namespace {

// With both sides capped, the largest buffer (RGBA 16) stays addressable and every row pitch
// fits 32 bits.
static_assert(std::uint64_t{MaxTextureSize} * MaxTextureSize * 8 <=
              std::numeric_limits<std::size_t>::max());
static_assert(std::uint64_t{MaxTextureSize} * 8 <= std::numeric_limits<std::uint32_t>::max());

unsigned channelCount(LodePNGColorType type) {
    switch (type) {
    case LCT_GREY:
    case LCT_PALETTE:
        return 1;
    case LCT_GREY_ALPHA:
        return 2;
    case LCT_RGB:
        return 3;
    case LCT_RGBA:
        return 4;
    default:
        return 0;
    }
}

bool isSupported(LodePNGColorType type, unsigned bitDepth) {
    switch (type) {
    case LCT_GREY:
    case LCT_RGB:
    case LCT_RGBA:
        return bitDepth == 8 || bitDepth == 16;
    case LCT_PALETTE:
        return bitDepth == 8;
    default:
        return false;
    }
}

} // namespace

PngImage decodePngImage(const DataFile& file, std::ostream& console) {
    console << "Loading texture: " << file.name << std::endl;
    const std::string decoderError = "PNG decoder error in " + file.name;

    lodepng::State state;
    state.decoder.color_convert = 0;

    // Read the header first so that an oversized image is refused before anything is allocated.
    // LodePNG itself rejects a zero width or height.
    unsigned width = 0;
    unsigned height = 0;
    if (lodepng_inspect(&width, &height, &state, file.bytes, file.size) != 0) {
        throw Error(decoderError);
    }
    if (width > MaxTextureSize || height > MaxTextureSize) {
        throw Error("Unsupported texture size " + std::to_string(width) + "x" + std::to_string(height) +
                    " in " + file.name);
    }

    std::vector<std::uint8_t> pixels;
    if (lodepng::decode(pixels, width, height, state, file.bytes, file.size) != 0) {
        throw Error(decoderError);
    }

    // Without colour conversion the raw mode is the PNG's own, palette and tRNS included.
    const LodePNGColorMode& pngMode = state.info_raw;
    LodePNGColorType colorType = pngMode.colortype;
    const unsigned bitDepth = pngMode.bitdepth;
    if (!isSupported(colorType, bitDepth)) {
        throw Error("Unsupported format in " + file.name);
    }

    const std::uint64_t pixelCount = std::uint64_t{width} * height;
    if (pixels.size() != pixelCount * channelCount(colorType) * bitDepth / 8) {
        throw Error(decoderError);
    }

    if (colorType == LCT_RGB || colorType == LCT_PALETTE) {
        const LodePNGColorMode rgbaMode = lodepng_color_mode_make(LCT_RGBA, bitDepth);
        std::vector<std::uint8_t> converted(static_cast<std::size_t>(pixelCount * 4 * bitDepth / 8));
        if (lodepng_convert(converted.data(), pixels.data(), &rgbaMode, &pngMode, width, height) != 0) {
            throw Error(decoderError);
        }
        pixels = std::move(converted);
        colorType = LCT_RGBA;
    }

    // PNG samples are big-endian; textures take them little-endian.
    if (bitDepth == 16) {
        for (std::size_t i = 0; i + 1 < pixels.size(); i += 2) {
            std::swap(pixels[i], pixels[i + 1]);
        }
    }

    PngImage image;
    image.width = width;
    image.height = height;
    const std::uint32_t bytesPerPixel = channelCount(colorType) * bitDepth / 8;
    image.rowPitch = width * bytesPerPixel;
    if (colorType == LCT_GREY) {
        image.format = bitDepth == 8 ? gpu::Format::R8Unorm : gpu::Format::R16Unorm;
    } else {
        image.format = bitDepth == 8 ? gpu::Format::R8G8B8A8Unorm : gpu::Format::R16G16B16A16Unorm;
    }
    image.pixels = std::move(pixels);
    return image;
}

} // namespace vantorel
