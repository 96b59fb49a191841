// Textures that cost far more than their bytes: decompression bombs within the size cap, and a
// palette image whose indices reach beyond its palette.
#include "hostile/hostile_run.h"
#include "png_encoding.h"

#include <gtest/gtest.h>

using namespace vantorel::test;

namespace {

const std::string Black = std::string(3, '\0');

TEST(HostileTextures, DecompressionBombsAreRefusedBeforeDecoding) {
    HostileDemo demo;
    // 16384 x 16384 palette pixels of zero, 261 KB: 1 GiB as RGBA. The other slots hold a small
    // texture made the same way, which loads.
    demo.dir.write("Data/small.png", encodeZeroPng(64, 64, 3, 8, Black));
    const std::string palette = encodeZeroPng(16384, 16384, 3, 8, Black);
    EXPECT_LT(palette.size(), 300'000u);
    demo.dir.write("Data/bomb.png", palette);
    expectRefused(
        demo.capture(meshScene({"small.png", "small.png", "small.png", "bomb.png"})),
        "Unsupported texture size 16384x16384 in bomb.png: 1024 MiB decoded, more than the 256 MiB a "
        "texture may take");

    // RGBA at 16 bits, 2 MB: 2 GiB decoded. Sixteen of them stop at the first.
    const std::string deep = encodeZeroPng(16384, 16384, 6, 16);
    EXPECT_LT(deep.size(), 2'200'000u);
    std::vector<std::string> names;
    for (int slot = 0; slot < 16; ++slot) {
        names.push_back("deep" + std::to_string(slot) + ".png");
        demo.dir.write("Data/" + names.back(), deep);
    }
    expectRefused(
        demo.capture(meshScene({"deep0.png"})),
        "Unsupported texture size 16384x16384 in deep0.png: 2048 MiB decoded, more than the 256 MiB a "
        "texture may take");
    const MeasuredRun sixteen = demo.capture(meshScene(names));
    expectRefused(sixteen,
                  "Unsupported texture size 16384x16384 in deep0.png: 2048 MiB decoded, more than the "
                  "256 MiB a texture may take");
    EXPECT_EQ(sixteen.out.find("deep1.png"), std::string::npos) << sixteen.out;

    // The same kind of file within the limit is a texture like any other.
    demo.dir.write("Data/fits.png", encodeZeroPng(2048, 2048, 3, 8, Black));
    const MeasuredRun fits = demo.capture(meshScene({"fits.png"}));
    EXPECT_EQ(fits.status, 0) << fits.err;
    expectBounded(fits);
}

TEST(HostileTextures, PaletteIndexBeyondThePaletteIsADecoderError) {
    HostileDemo demo;
    // 16 x 16 pixels with the indices 0..255 over a palette of two entries.
    std::vector<std::uint8_t> indices(256);
    for (int i = 0; i < 256; ++i) {
        indices[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    const auto png = encodePng(indices, 16, 16, LCT_PALETTE, 8, {{255, 0, 0, 255}, {0, 255, 0, 255}});
    demo.dir.write("Data/t.png", std::string(png.begin(), png.end()));
    expectRefused(demo.capture(meshScene({"t.png"})), "PNG decoder error in t.png");

    // Indices within the palette load.
    std::vector<std::uint8_t> inside(256);
    for (int i = 0; i < 256; ++i) {
        inside[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % 2);
    }
    const auto good = encodePng(inside, 16, 16, LCT_PALETTE, 8, {{255, 0, 0, 255}, {0, 255, 0, 255}});
    demo.dir.write("Data/t.png", std::string(good.begin(), good.end()));
    EXPECT_EQ(demo.capture(meshScene({"t.png"})).status, 0);
}

} // namespace
