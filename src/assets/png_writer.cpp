#include "assets/png_writer.h"

#include "error.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>

namespace vantorel {
namespace {

// Measured on 1280x720 frames of the bundled demo: level 1 with Z_RLE and the Sub filter is both
// faster and smaller than level 1's default matching with any filter.
constexpr int CompressionLevel = 1;
constexpr int CompressionStrategy = Z_RLE;
constexpr int RowFilter = PNG_FILTER_SUB;

struct Frame {
    const std::uint8_t* pixels;
    std::uint32_t width;
    std::uint32_t height;
    PixelOrder order;
    std::uint8_t* row; // width * 3 bytes
};

void appendBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void flushNothing(png_structp) {}

void toRgb(const std::uint8_t* in, std::uint32_t width, PixelOrder order, std::uint8_t* out) {
    const std::size_t red = order == PixelOrder::Bgra ? 2 : 0;
    const std::size_t blue = 2 - red;
    for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
        out[0] = in[red];
        out[1] = in[1];
        out[2] = in[blue];
    }
}

// libpng reports errors by longjmp: nothing here has a destructor to skip.
bool writeImage(png_structp png, png_infop info, const Frame& frame, std::vector<std::uint8_t>* out) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, out, appendBytes, flushNothing);
    png_set_compression_level(png, CompressionLevel);
    png_set_compression_strategy(png, CompressionStrategy);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, RowFilter);
    png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    const std::size_t pitch = std::size_t{frame.width} * 4;
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        toRgb(frame.pixels + y * pitch, frame.width, frame.order, frame.row);
        png_write_row(png, frame.row);
    }
    png_write_end(png, info);
    return true;
}

} // namespace

void PngWriter::encode(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                       PixelOrder order, std::vector<std::uint8_t>& png) {
    if (width == 0 || height == 0 || pixels.size() < std::size_t{width} * height * 4) {
        throw Error("Cannot encode PNG");
    }
    row_.resize(std::size_t{width} * 3);
    png.clear();
    // Room for an incompressible frame (stored blocks, chunk headers): no growing while writing.
    const std::size_t raw = (std::size_t{width} * 3 + 1) * height;
    png.reserve(raw + raw / 256 + 4096);
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = writer ? png_create_info_struct(writer) : nullptr;
    const bool written = info && writeImage(writer, info, {pixels.data(), width, height, order, row_.data()}, &png);
    png_destroy_write_struct(&writer, &info);
    if (!written) {
        throw Error("Cannot encode PNG");
    }
}

} // namespace vantorel
