/*
 * Checks that decodePngImage turns PNG bytes held in a DataFile into a PngImage with width,
 * height, GPU format, row pitch and pixel bytes. Inputs are built with lodepng-based encoders, and
 * withHeaderSize rewrites the header to fake sizes. The tests pin the format table: grey 8 and 16
 * bit become R8 and R16, RGB, RGBA and palette images become RGBA, and 16-bit samples are swapped
 * to little-endian. Each decode first prints a loading line to the fixture's console, which
 * collects the lines of every decode in one test. Refusals for format, size, memory budget or
 * broken data are thrown after that line.
 */
#include "assets/png_image.h"
#include "error.h"
#include "test_support.h"

#include "png_encoding.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using vantorel::test::errorText;

using namespace vantorel;

namespace {

using Bytes = std::vector<std::uint8_t>;

using test::encodePng;
using test::PaletteEntry;

// Writes a new width and height into the IHDR chunk and fixes its CRC.
Bytes withHeaderSize(Bytes png, std::uint32_t width, std::uint32_t height) {
    // The IHDR width sits at bytes 16 to 19 and its height at bytes 20 to 23, after the 8-byte
    // signature and the chunk's length and type. Both are big-endian, so k = 0 writes the top
    // byte, shifted down by 24.
    for (int k = 0; k < 4; ++k) {
        png[16 + k] = static_cast<std::uint8_t>(width >> (24 - 8 * k));
        png[20 + k] = static_cast<std::uint8_t>(height >> (24 - 8 * k));
    }
    // Offset 8 is where the IHDR chunk starts. lodepng recomputes its CRC, so only the faked
    // sizes, and not a checksum failure, can cause a refusal.
    lodepng_chunk_generate_crc(png.data() + 8);
    return png;
}

struct PngImageTest : ::testing::Test {
    std::ostringstream console;

    // Omitting the budget argument makes the decode use the default TextureBudget.
    PngImage decode(const std::string& name, const Bytes& png) {
        const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
        return decodePngImage(test::makeDataFile(name, bytes), console);
    }

    std::string errorFor(const std::string& name, const Bytes& png) {
        return errorText([&] { decode(name, png); });
    }
};

} // namespace

TEST_F(PngImageTest, Grey8OfOddWidthKeepsOneByteRowsWithoutPadding) {
    const Bytes raw{1, 2, 3, 4, 5, 6, 7, 8, 9};
    const PngImage image = decode("tex/grey.png", encodePng(raw, 3, 3, LCT_GREY, 8));
    EXPECT_EQ(console.str(), "Loading texture: tex/grey.png\n");
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 3u);
    EXPECT_EQ(image.format, gpu::Format::R8Unorm);
    // The pitch is width times one byte, with rows packed tightly and no alignment padding.
    EXPECT_EQ(image.rowPitch, 3u);
    EXPECT_EQ(image.pixels, raw);
}

TEST_F(PngImageTest, Grey16SamplesBecomeLittleEndian) {
    const Bytes raw{0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF}; // 0x1234, 0xABCD, 0x00FF big-endian
    const PngImage image = decode("g16.png", encodePng(raw, 3, 1, LCT_GREY, 16));
    EXPECT_EQ(image.format, gpu::Format::R16Unorm);
    EXPECT_EQ(image.rowPitch, 6u);
    // Each two-byte sample has its bytes swapped, so 0x1234 is stored as 0x34, 0x12.
    EXPECT_EQ(image.pixels, (Bytes{0x34, 0x12, 0xCD, 0xAB, 0xFF, 0x00}));
}

TEST_F(PngImageTest, Rgb8GainsOpaqueAlpha) {
    const Bytes raw{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    const PngImage image = decode("rgb.png", encodePng(raw, 2, 2, LCT_RGB, 8));
    EXPECT_EQ(image.format, gpu::Format::R8G8B8A8Unorm);
    EXPECT_EQ(image.rowPitch, 8u);
    EXPECT_EQ(image.pixels, (Bytes{10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255}));
}

TEST_F(PngImageTest, Rgb8ColourKeyBecomesTransparent) {
    const Bytes raw{1, 2, 3, 4, 5, 6};
    lodepng::State state;
    // Turning off auto_convert keeps the file as RGB with a colour key, rather than letting the
    // encoder pick another colour type.
    state.encoder.auto_convert = 0;
    state.info_raw.colortype = LCT_RGB;
    state.info_png.color.colortype = LCT_RGB;
    state.info_png.color.key_defined = 1;
    state.info_png.color.key_r = 4;
    state.info_png.color.key_g = 5;
    state.info_png.color.key_b = 6;
    Bytes png;
    ASSERT_EQ(lodepng::encode(png, raw, 2, 1, state), 0u);
    const PngImage image = decode("key.png", png);
    // Only the pixel that equals the key (4, 5, 6) gets alpha 0, and the other pixel gets alpha
    // 255.
    EXPECT_EQ(image.pixels, (Bytes{1, 2, 3, 255, 4, 5, 6, 0}));
}

TEST_F(PngImageTest, Rgb16GainsFullAlphaAndKeepsSampleValues) {
    // Two pixels: (0x0102, 0x0304, 0xFFFE) and (0x8000, 0x00FF, 0x1234), big-endian.
    const Bytes raw{0x01, 0x02, 0x03, 0x04, 0xFF, 0xFE, 0x80, 0x00, 0x00, 0xFF, 0x12, 0x34};
    const PngImage image = decode("rgb16.png", encodePng(raw, 2, 1, LCT_RGB, 16));
    EXPECT_EQ(image.format, gpu::Format::R16G16B16A16Unorm);
    EXPECT_EQ(image.rowPitch, 16u);
    ASSERT_EQ(image.pixels.size(), 16u);
    // The added alpha is the 16-bit maximum, 65535, and every colour sample keeps its value.
    const std::array<std::uint16_t, 8> expected{0x0102, 0x0304, 0xFFFE, 65535, 0x8000, 0x00FF, 0x1234, 65535};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        // The samples are read back little-endian, low byte first.
        const auto sample = static_cast<std::uint16_t>(image.pixels[2 * k] | image.pixels[2 * k + 1] << 8);
        EXPECT_EQ(sample, expected[k]) << "sample " << k;
    }
}

TEST_F(PngImageTest, RgbaIsKeptAndSwappedAt16Bits) {
    const Bytes raw8{1, 2, 3, 4, 5, 6, 7, 8};
    const PngImage image8 = decode("rgba.png", encodePng(raw8, 1, 2, LCT_RGBA, 8));
    EXPECT_EQ(image8.format, gpu::Format::R8G8B8A8Unorm);
    EXPECT_EQ(image8.rowPitch, 4u);
    EXPECT_EQ(image8.pixels, raw8);

    const Bytes raw16{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    const PngImage image16 = decode("rgba16.png", encodePng(raw16, 1, 1, LCT_RGBA, 16));
    EXPECT_EQ(image16.format, gpu::Format::R16G16B16A16Unorm);
    EXPECT_EQ(image16.rowPitch, 8u);
    EXPECT_EQ(image16.pixels, (Bytes{0x22, 0x11, 0x44, 0x33, 0x66, 0x55, 0x88, 0x77}));
}

TEST_F(PngImageTest, Palette8BecomesRgbaWithTransparencyAsAlpha) {
    const std::vector<PaletteEntry> palette{{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}};
    // The first row, with indices 2, 0, 1, becomes transparent blue, opaque red, then green at
    // alpha 128.
    const Bytes indices{2, 0, 1, 1, 2, 0};
    const PngImage image = decode("pal.png", encodePng(indices, 3, 2, LCT_PALETTE, 8, palette));
    EXPECT_EQ(image.format, gpu::Format::R8G8B8A8Unorm);
    // Three pixels at 4 bytes each give 12 bytes per row.
    EXPECT_EQ(image.rowPitch, 12u);
    const Bytes expected{0, 0,   255, 0,   255, 0, 0,   255, 0,   255, 0, 128,
                         0, 255, 0,   128, 0,   0, 255, 0,   255, 0,   0, 255};
    EXPECT_EQ(image.pixels, expected);
}

TEST_F(PngImageTest, FormatsOutsideTheTableAreRefusedAfterTheLoadingLine) {
    struct Case {
        LodePNGColorType type;
        unsigned depth;
    };
    const std::array<Case, 7> cases{{{LCT_GREY, 1},
                                     {LCT_GREY, 2},
                                     {LCT_GREY, 4},
                                     {LCT_GREY_ALPHA, 8},
                                     {LCT_GREY_ALPHA, 16},
                                     {LCT_PALETTE, 1},
                                     {LCT_PALETTE, 2}}};
    const std::vector<PaletteEntry> palette{{0, 0, 0, 255}, {255, 255, 255, 255}};
    for (const Case& c : cases) {
        // The 256 bytes cover the widest case here, grey-alpha at 16 bits with 4 bytes per pixel.
        const Bytes raw(8 * 8 * 4, 0);
        const std::vector<PaletteEntry> entries =
            c.type == LCT_PALETTE ? palette : std::vector<PaletteEntry>{};
        EXPECT_EQ(errorFor("bad.png", encodePng(raw, 8, 8, c.type, c.depth, entries)),
                  "Unsupported format in bad.png")
            << "colour type " << c.type << ", depth " << c.depth;
    }
    const Bytes raw(8 * 8, 0);
    EXPECT_EQ(errorFor("pal4.png", encodePng(raw, 8, 8, LCT_PALETTE, 4, palette)),
              "Unsupported format in pal4.png");
    // The last two lines show that each loading line is printed before its refusal.
    EXPECT_TRUE(console.str().ends_with("Loading texture: bad.png\nLoading texture: pal4.png\n"));
}

TEST_F(PngImageTest, BrokenFilesAreDecoderErrors) {
    const Bytes png = encodePng(Bytes(16 * 16, 7), 16, 16, LCT_GREY, 8);

    const std::string text = "not a png at all";
    EXPECT_EQ(errorFor("text.png", Bytes(text.begin(), text.end())), "PNG decoder error in text.png");
    EXPECT_EQ(errorFor("empty.png", Bytes{}), "PNG decoder error in empty.png");
    // Half the file cuts off part of the image data and the chunks after it.
    EXPECT_EQ(errorFor("cut.png", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2))),
              "PNG decoder error in cut.png");
    // The first 20 bytes end inside the IHDR chunk.
    EXPECT_EQ(errorFor("header.png", Bytes(png.begin(), png.begin() + 20)),
              "PNG decoder error in header.png");

    Bytes corrupt = png;
    corrupt[png.size() - 20] ^= 0x5A; // inside the image data: its CRC no longer matches
    EXPECT_EQ(errorFor("crc.png", corrupt), "PNG decoder error in crc.png");

    // A width of 0 with a valid CRC is refused by the decoder, not by the size check.
    EXPECT_EQ(errorFor("zero.png", withHeaderSize(png, 0, 16)), "PNG decoder error in zero.png");
    EXPECT_EQ(console.str(),
              "Loading texture: text.png\nLoading texture: empty.png\nLoading texture: cut.png\n"
              "Loading texture: header.png\nLoading texture: crc.png\n"
              "Loading texture: zero.png\n");
}

TEST_F(PngImageTest, SidesAbove16384AreRefusedBeforeDecoding) {
    // 16384 is the largest side accepted, and 16385 is refused.
    const PngImage edge = decode("edge.png", encodePng(Bytes(16384, 1), 16384, 1, LCT_GREY, 8));
    EXPECT_EQ(edge.width, 16384u);
    EXPECT_EQ(edge.rowPitch, 16384u);

    EXPECT_EQ(errorFor("wide.png", encodePng(Bytes(16385, 1), 16385, 1, LCT_GREY, 8)),
              "Unsupported texture size 16385x1 in wide.png");
    EXPECT_EQ(errorFor("tall.png", encodePng(Bytes(16385, 1), 1, 16385, LCT_GREY, 8)),
              "Unsupported texture size 1x16385 in tall.png");

    // A header claiming a huge image over a few bytes of data must not reach the decoder.
    const Bytes small = encodePng(Bytes(4 * 4 * 8, 0), 4, 4, LCT_RGBA, 16);
    // Each side is 2^31 - 1, the largest a PNG header allows, and the size check refuses it with
    // the same message as the other oversized sides.
    EXPECT_EQ(errorFor("huge.png", withHeaderSize(small, 0x7FFFFFFF, 0x7FFFFFFF)),
              "Unsupported texture size 2147483647x2147483647 in huge.png");
}

// Decoded sizes are rounded up to whole MiB: 8193 x 8192 x 4 = 268468224 bytes, just over 256 MiB,
// is shown as 257. The type codes 6, 3 and 0 are PNG's RGBA, palette and grey.
TEST_F(PngImageTest, DecodedSizeIsCheckedAgainstTheBudgetsBeforeDecoding) {
    const auto bytes = [](const std::string& png) { return Bytes(png.begin(), png.end()); };
    // 8193 x 8192 RGBA8 is just above the 256 MiB one texture may take.
    EXPECT_EQ(
        errorFor("wider.png", bytes(test::encodeZeroPng(8193, 8192, 6, 8))),
        "Unsupported texture size 8193x8192 in wider.png: 257 MiB decoded, more than the 256 MiB a texture "
        "may take");
    // Palette and RGB images count as the RGBA they become; 16-bit samples twice.
    EXPECT_EQ(errorFor("palette.png", bytes(test::encodeZeroPng(16384, 8192, 3, 8, std::string(3, '\0')))),
              "Unsupported texture size 16384x8192 in palette.png: 512 MiB decoded, more than the 256 MiB a "
              "texture "
              "may take");
    // Grey at 16 bits counts 2 bytes per pixel: 16384 x 16384 x 2 = 512 MiB.
    EXPECT_EQ(errorFor("grey16.png", bytes(test::encodeZeroPng(16384, 16384, 0, 16))),
              "Unsupported texture size 16384x16384 in grey16.png: 512 MiB decoded, more than the 256 MiB a "
              "texture may take");

    // All textures together: each decode counts, and the one that does not fit is refused.
    TextureBudget budget;
    // The image takes 16 x 16 x 4 = 1024 bytes as RGBA, one byte over this limit.
    budget.perTexture = 1023;
    budget.allTextures = 1500;
    const Bytes png = encodePng(Bytes(16 * 16 * 3, 9), 16, 16, LCT_RGB, 8); // 1024 bytes as RGBA
    const auto decodeWith = [&](const std::string& name) {
        const std::string_view text(reinterpret_cast<const char*>(png.data()), png.size());
        return errorText([&] { decodePngImage(test::makeDataFile(name, text), console, budget); });
    };
    // Both 1023 and 1024 bytes print as 1 MiB because of the rounding up.
    EXPECT_EQ(decodeWith("one.png"),
              "Unsupported texture size 16x16 in one.png: 1 MiB decoded, more than the "
              "1 MiB a texture may take");
    budget.perTexture = 1024;
    // errorText returns "no error" when nothing throws.
    EXPECT_EQ(decodeWith("one.png"), "no error");
    // A successful decode adds its 1024 bytes to used.
    EXPECT_EQ(budget.used, 1024u);
    // With 1024 already used, another 1024 would reach 2048, over the 1500 allowed for all
    // textures. The refusal leaves used unchanged.
    EXPECT_EQ(decodeWith("two.png"),
              "Unsupported texture size 16x16 in two.png: 1 MiB decoded, more than the "
              "1 MiB left of the 1 MiB all textures may take together");
    EXPECT_EQ(budget.used, 1024u);
}

TEST_F(PngImageTest, PaletteIndexBeyondThePaletteIsADecoderError) {
    Bytes indices(16 * 16);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // The indices run from 0 to 255, so most of them point past the two-entry palette.
        indices[i] = static_cast<std::uint8_t>(i);
    }
    const std::vector<PaletteEntry> two{{255, 0, 0, 255}, {0, 255, 0, 255}};
    EXPECT_EQ(errorFor("t.png", encodePng(indices, 16, 16, LCT_PALETTE, 8, two)),
              "PNG decoder error in t.png");
    // The last entry is still in the palette.
    const PngImage image = decode("edge.png", encodePng(Bytes{0, 1, 1, 0}, 2, 2, LCT_PALETTE, 8, two));
    // Indices 0, 1, 1, 0 map to red, green, green, red, all opaque.
    EXPECT_EQ(image.pixels, (Bytes{255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 255, 0, 0, 255}));
}
