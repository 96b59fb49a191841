#include "assets/png_image.h"

#include "error.h"
#include "printable_text.h"

#include <lodepng.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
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

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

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

// Bytes the decoded texture takes, from the header alone: RGB and palette images become RGBA,
// and no sample takes less than a byte. Never less than what the decoder allocates for it.
std::uint64_t decodedBytes(std::uint32_t width, std::uint32_t height, const LodePNGColorMode& mode) {
    const unsigned channels = mode.colortype == LCT_RGB || mode.colortype == LCT_PALETTE
                                  ? 4
                                  : std::max(channelCount(mode.colortype), 1u);
    const unsigned sampleBytes = mode.colortype != LCT_PALETTE && mode.bitdepth == 16 ? 2 : 1;
    return std::uint64_t{width} * height * channels * sampleBytes;
}

std::string megabytes(std::uint64_t bytes) {
    return std::to_string((bytes + MiB - 1) / MiB) + " MiB";
}

// Refuses an image whose decoded size does not fit what is left of the budget.
void checkBudget(const DataFile& file, std::uint32_t width, std::uint32_t height, std::uint64_t bytes,
                 const TextureBudget& budget) {
    const std::string size = "Unsupported texture size " + std::to_string(width) + "x" +
                             std::to_string(height) + " in " + file.name;
    if (bytes > budget.perTexture) {
        throw Error(size + ": " + megabytes(bytes) + " decoded, more than the " +
                    megabytes(budget.perTexture) + " a texture may take");
    }
    if (bytes > budget.allTextures || budget.used > budget.allTextures - bytes) {
        throw Error(size + ": " + megabytes(bytes) + " decoded, more than the " +
                    megabytes(budget.allTextures - std::min(budget.used, budget.allTextures)) +
                    " left of the " + megabytes(budget.allTextures) + " all textures may take together");
    }
}

struct FreeDeleter {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};
using DecoderBuffer = std::unique_ptr<unsigned char, FreeDeleter>;

// Every index must name a palette entry: an index beyond it has no colour.
bool indicesInPalette(const unsigned char* indices, std::uint64_t count, std::size_t paletteSize) {
    return std::all_of(indices, indices + count, [&](unsigned char index) { return index < paletteSize; });
}

} // namespace

PngImage decodePngImage(const DataFile& file, std::ostream& console, TextureBudget& budget) {
    console << "Loading texture: " << printable(file.name) << std::endl;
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
    const std::uint64_t budgetBytes = decodedBytes(width, height, state.info_png.color);
    checkBudget(file, width, height, budgetBytes, budget);

    // The decoder's own buffer: converted or copied once, then freed.
    unsigned char* decoded = nullptr;
    const unsigned error = lodepng_decode(&decoded, &width, &height, &state, file.bytes, file.size);
    const DecoderBuffer raw(decoded);
    if (error != 0 || !raw) {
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
    if (colorType == LCT_PALETTE && !indicesInPalette(raw.get(), pixelCount, pngMode.palettesize)) {
        throw Error(decoderError);
    }

    std::vector<std::uint8_t> pixels;
    if (colorType == LCT_RGB || colorType == LCT_PALETTE) {
        const LodePNGColorMode rgbaMode = lodepng_color_mode_make(LCT_RGBA, bitDepth);
        pixels.resize(static_cast<std::size_t>(pixelCount * 4 * bitDepth / 8));
        if (lodepng_convert(pixels.data(), raw.get(), &rgbaMode, &pngMode, width, height) != 0) {
            throw Error(decoderError);
        }
        colorType = LCT_RGBA;
    } else {
        pixels.assign(raw.get(), raw.get() + pixelCount * channelCount(colorType) * bitDepth / 8);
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
    budget.used += budgetBytes;
    return image;
}

PngImage decodePngImage(const DataFile& file, std::ostream& console) {
    TextureBudget budget;
    budget.allTextures = std::numeric_limits<std::uint64_t>::max();
    return decodePngImage(file, console, budget);
}

} // namespace vantorel
