#pragma once

// PNG files made in the tests, in exactly the colour type and bit depth asked for.
#include <gtest/gtest.h>
#include <lodepng.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantorel::test {

struct PaletteEntry {
    std::uint8_t r, g, b, a;
};

// Encodes `raw` exactly in the given colour type and depth (no automatic conversion).
inline std::vector<std::uint8_t> encodePng(const std::vector<std::uint8_t>& raw, unsigned width, unsigned height,
                                           LodePNGColorType type, unsigned depth,
                                           const std::vector<PaletteEntry>& palette = {}) {
    lodepng::State state;
    state.encoder.auto_convert = 0;
    state.info_raw.colortype = type;
    state.info_raw.bitdepth = depth;
    state.info_png.color.colortype = type;
    state.info_png.color.bitdepth = depth;
    for (const PaletteEntry& entry : palette) {
        lodepng_palette_add(&state.info_raw, entry.r, entry.g, entry.b, entry.a);
        lodepng_palette_add(&state.info_png.color, entry.r, entry.g, entry.b, entry.a);
    }
    std::vector<std::uint8_t> png;
    const unsigned error = lodepng::encode(png, raw, width, height, state);
    EXPECT_EQ(error, 0u) << lodepng_error_text(error);
    return png;
}

namespace detail {

inline void appendU32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>(value >> shift);
    }
}

inline void appendChunk(std::string& out, const char* type, const std::string& data) {
    appendU32(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = type + data;
    out += typed;
    appendU32(out, static_cast<std::uint32_t>(
                       crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// zlib compression of `rows` at once, ended with a full flush: a byte-aligned piece that
// decodes to those zero bytes whatever came before it.
inline std::string deflatePiece(z_stream& stream, std::size_t bytes) {
    std::vector<Bytef> zeros(bytes, 0);
    std::string out(compressBound(static_cast<uLong>(bytes)) + 64, '\0');
    stream.next_in = zeros.data();
    stream.avail_in = static_cast<uInt>(bytes);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FULL_FLUSH), Z_OK);
    EXPECT_EQ(stream.avail_in, 0u);
    out.resize(out.size() - stream.avail_out);
    return out;
}

} // namespace detail

// A valid PNG of `height` rows of zero bytes (filter 0, every sample 0), made without ever
// holding the image: a decompression bomb of a few hundred KB that decodes to gigabytes.
// `palette` holds RGB triples for colour type 3.
inline std::string encodeZeroPng(std::uint32_t width, std::uint32_t height, unsigned colorType, unsigned depth,
                                 const std::string& palette = {}) {
    const unsigned channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    const std::uint64_t rowBytes = 1 + (std::uint64_t{width} * channels * depth + 7) / 8;
    std::uint32_t rowsPerPiece = 1;
    for (std::uint32_t rows = 64; rows > 1; --rows) {
        if (height % rows == 0) {
            rowsPerPiece = rows;
            break;
        }
    }
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
    const std::size_t pieceBytes = static_cast<std::size_t>(rowBytes * rowsPerPiece);
    std::string data = detail::deflatePiece(stream, pieceBytes); // with the zlib header
    const std::string piece = detail::deflatePiece(stream, pieceBytes);
    deflateEnd(&stream);
    for (std::uint32_t done = rowsPerPiece; done < height; done += rowsPerPiece) {
        data += piece;
    }
    data += std::string("\x03\x00", 2); // an empty final block
    const std::uint64_t total = rowBytes * height;
    detail::appendU32(data, static_cast<std::uint32_t>((total % 65521) << 16 | 1)); // Adler-32 of zeros

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    detail::appendU32(header, width);
    detail::appendU32(header, height);
    header += static_cast<char>(depth);
    header += static_cast<char>(colorType);
    header += std::string(3, '\0');
    detail::appendChunk(png, "IHDR", header);
    if (!palette.empty()) {
        detail::appendChunk(png, "PLTE", palette);
    }
    detail::appendChunk(png, "IDAT", data);
    detail::appendChunk(png, "IEND", "");
    return png;
}

} // namespace vantorel::test
