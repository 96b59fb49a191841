#pragma once

// PNG files made in the tests, in exactly the colour type and bit depth asked for.
#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdint>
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

} // namespace vantorel::test
