#include "assets/png_writer.h"

#include "error.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <random>

using namespace vantorel;

namespace {

struct Decoded {
    unsigned width = 0, height = 0;
    LodePNGColorType type = LCT_GREY;
    unsigned depth = 0;
    std::vector<unsigned char> rgb;
};

// Decodes without conversion, to see the colour type and depth as written.
Decoded decode(const std::vector<std::uint8_t>& png) {
    Decoded out;
    lodepng::State state;
    state.decoder.color_convert = 0;
    const unsigned error = lodepng::decode(out.rgb, out.width, out.height, state, png);
    EXPECT_EQ(error, 0u) << lodepng_error_text(error);
    out.type = state.info_png.color.colortype;
    out.depth = state.info_png.color.bitdepth;
    return out;
}

} // namespace

// Whatever the picture (a flat colour would fit a palette or one bit), the file is 8-bit RGB
// with the pixels' colours, read in the order given.
TEST(PngWriter, WritesEightBitRgbOfThePixels) {
    const std::vector<std::uint8_t> bgra = {10, 20, 30, 255, 40, 50, 60, 0,   70, 80, 90, 128,
                                            1,  2,  3,  4,   250, 251, 252, 7, 0,  0,  0,  0};
    PngWriter writer;
    std::vector<std::uint8_t> png;
    writer.encode(bgra, 3, 2, PixelOrder::Bgra, png);
    Decoded decoded = decode(png);
    EXPECT_EQ(decoded.width, 3u);
    EXPECT_EQ(decoded.height, 2u);
    EXPECT_EQ(decoded.type, LCT_RGB);
    EXPECT_EQ(decoded.depth, 8u);
    EXPECT_EQ(decoded.rgb, (std::vector<unsigned char>{30, 20, 10, 60, 50, 40, 90, 80, 70, 3, 2, 1, 252, 251, 250, 0,
                                                       0, 0}));
    writer.encode(bgra, 3, 2, PixelOrder::Rgba, png);
    EXPECT_EQ(decode(png).rgb, (std::vector<unsigned char>{10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3, 250, 251, 252,
                                                           0, 0, 0}));

    const std::vector<std::uint8_t> black(64 * 48 * 4, 0);
    writer.encode(black, 64, 48, PixelOrder::Bgra, png);
    decoded = decode(png);
    EXPECT_EQ(decoded.type, LCT_RGB);
    EXPECT_EQ(decoded.depth, 8u);
    EXPECT_EQ(decoded.rgb, std::vector<unsigned char>(64 * 48 * 3, 0));
    EXPECT_LT(png.size(), 400u); // runs compress
}

// Noise cannot be compressed: the file holds it exactly, and the same pixels give the same bytes.
TEST(PngWriter, NoiseRoundTripsAndEncodingIsRepeatable) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> rgba(321 * 123 * 4);
    for (auto& byte : rgba) {
        byte = static_cast<std::uint8_t>(random());
    }
    PngWriter writer;
    std::vector<std::uint8_t> first, second;
    writer.encode(rgba, 321, 123, PixelOrder::Rgba, first);
    writer.encode(rgba, 321, 123, PixelOrder::Rgba, second);
    EXPECT_EQ(first, second);
    const Decoded decoded = decode(first);
    ASSERT_EQ(decoded.rgb.size(), 321u * 123u * 3u);
    for (std::size_t i = 0; i < 321u * 123u; ++i) {
        ASSERT_EQ(decoded.rgb[i * 3 + 2], rgba[i * 4 + 2]) << i;
        ASSERT_EQ(decoded.rgb[i * 3], rgba[i * 4]) << i;
    }
    EXPECT_THROW(writer.encode(std::span(rgba).first(100), 321, 123, PixelOrder::Rgba, first), Error);
    EXPECT_THROW(writer.encode(rgba, 0, 123, PixelOrder::Rgba, first), Error);
}
