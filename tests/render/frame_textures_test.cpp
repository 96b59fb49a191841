// PNG textures through a mesh's texture slots, the two samplers, and the depth buffer as a
// texture, rendered and read back.
#include "frame_render_support.h"
#include "png_encoding.h"

#include <lodepng.h>

#include <cmath>

using namespace vantorel;
using namespace vantorel::test;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Texel = std::array<std::uint32_t, 4>; // red, green, blue, alpha as 16-bit values

// Shows texel (x, y) of t0 as a block; the left half of the object shows the high byte of
// each 16-bit channel value (an 8-bit value v reads as v · 257), the right half the low byte.
const std::string TexelPixelStage = R"(
Texture2D tex : register(t0);
float4 PS(DO i) : SV_Target {
    uint w, h;
    tex.GetDimensions(w, h);
    const bool low = i.uv.x >= 0.5;
    const float u = low ? i.uv.x * 2 - 1 : i.uv.x * 2;
    const float4 bits = round(tex.Load(int3(int(u * w), int((1 - i.uv.y) * h), 0)) * 65535);
    const float4 high = floor(bits / 256);
    return (low ? bits - high * 256 : high) / 255;
}
)";


std::string asText(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

constexpr unsigned TextureWidth = 4;
constexpr unsigned TextureHeight = 2;
constexpr unsigned TexelCount = TextureWidth * TextureHeight;

// One PNG of a supported kind with the texels a shader must read from it.
struct TextureCase {
    std::string name;
    Bytes png;
    std::vector<Texel> texels;
};

// Sample values that differ per texel, channel and case, with different high and low bytes.
std::uint32_t sample16(unsigned texel, unsigned channel, unsigned kind) {
    return (0x1357u * (texel + 1) + 0x2468u * channel + 0x0F1u * kind) & 0xFFFFu;
}
std::uint32_t sample8(unsigned texel, unsigned channel, unsigned kind) {
    return (37u * texel + 71u * channel + 11u * kind + 5u) & 0xFFu;
}

// Raw PNG samples of `channels` channels (big-endian at 16 bits) and the texels they give:
// missing colour channels read 0 (one-channel formats) and missing alpha reads one.
TextureCase directCase(const std::string& name, LodePNGColorType type, unsigned depth, unsigned channels,
                       unsigned kind) {
    TextureCase c{name, {}, {}};
    Bytes raw;
    for (unsigned t = 0; t < TexelCount; ++t) {
        Texel texel{0, 0, 0, 0xFFFF};
        for (unsigned ch = 0; ch < channels; ++ch) {
            if (depth == 16) {
                const std::uint32_t v = sample16(t, ch, kind);
                raw.push_back(static_cast<std::uint8_t>(v >> 8));
                raw.push_back(static_cast<std::uint8_t>(v & 0xFF));
                texel[ch] = v;
            } else {
                const std::uint32_t v = sample8(t, ch, kind);
                raw.push_back(static_cast<std::uint8_t>(v));
                texel[ch] = v * 257;
            }
        }
        c.texels.push_back(texel);
    }
    c.png = encodePng(raw, TextureWidth, TextureHeight, type, depth);
    return c;
}

// An 8-bit palette image using each of four entries; with `transparency` the entries carry
// alpha below 255 (a tRNS chunk), otherwise every texel is opaque.
TextureCase paletteCase(const std::string& name, bool transparency) {
    const std::vector<PaletteEntry> palette{
        {200, 10, 30, transparency ? std::uint8_t{0} : std::uint8_t{255}},
        {17, 250, 99, transparency ? std::uint8_t{64} : std::uint8_t{255}},
        {3, 141, 222, transparency ? std::uint8_t{199} : std::uint8_t{255}},
        {128, 77, 1, 255}};
    TextureCase c{name, {}, {}};
    Bytes raw;
    for (unsigned t = 0; t < TexelCount; ++t) {
        const unsigned index = (t * 3 + 1) % 4;
        raw.push_back(static_cast<std::uint8_t>(index));
        const PaletteEntry& e = palette[index];
        c.texels.push_back({e.r * 257u, e.g * 257u, e.b * 257u, e.a * 257u});
    }
    c.png = encodePng(raw, TextureWidth, TextureHeight, LCT_PALETTE, 8, palette);
    return c;
}

struct FrameTexturesTest : FrameRenderFixture {};

} // namespace

// Eight objects of 32 × 16 pixels, two per row, each showing one texture's 4 × 2 texels as
// 4 × 8 blocks: high bytes in the left half, low bytes in the right half.
TEST_F(FrameTexturesTest, EachSupportedPngFormatReachesTheShaderWithItsValues) {
    const std::vector<TextureCase> cases{
        directCase("grey8.png", LCT_GREY, 8, 1, 0), directCase("grey16.png", LCT_GREY, 16, 1, 1),
        directCase("rgb8.png", LCT_RGB, 8, 3, 2),   directCase("rgb16.png", LCT_RGB, 16, 3, 3),
        paletteCase("palette.png", false),          paletteCase("palette_trns.png", true),
        directCase("rgba8.png", LCT_RGBA, 8, 4, 6), directCase("rgba16.png", LCT_RGBA, 16, 4, 7),
    };
    dir.write("texel.hlsl", clipSpaceShader(TexelPixelStage));
    std::string text = "Scene { clearcolor = \"0 0 0 1\" }\n";
    for (std::size_t k = 0; k < cases.size(); ++k) {
        dir.write(cases[k].name, asText(cases[k].png));
        const double x = -0.5 + static_cast<double>(k % 2);
        const double y = 0.75 - 0.5 * static_cast<double>(k / 2);
        text += "Mesh { shader = \"texel.hlsl\" lod = 6 scale = \"1 0.5 1\" pos = \"" + std::to_string(x) +
                " " + std::to_string(y) + " 0\" texture0 = \"" + cases[k].name + "\" }\n";
    }
    text += "Segment { length = 10 }\n";
    Scene s = scene(text);
    const auto rgba = render(s);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const int left = 32 * static_cast<int>(k % 2);
        const int top = 16 * static_cast<int>(k / 2);
        for (unsigned t = 0; t < TexelCount; ++t) {
            const Texel& texel = cases[k].texels[t];
            const int x = left + 4 * static_cast<int>(t % TextureWidth) + 2;
            const int y = top + 8 * static_cast<int>(t / TextureWidth) + 4;
            const Pixel high{static_cast<int>(texel[0] >> 8), static_cast<int>(texel[1] >> 8),
                             static_cast<int>(texel[2] >> 8), static_cast<int>(texel[3] >> 8)};
            const Pixel low{static_cast<int>(texel[0] & 0xFF), static_cast<int>(texel[1] & 0xFF),
                            static_cast<int>(texel[2] & 0xFF), static_cast<int>(texel[3] & 0xFF)};
            EXPECT_TRUE(near(pixel(rgba, x, y), high, 0)) << cases[k].name << " texel " << t << " high bytes";
            EXPECT_TRUE(near(pixel(rgba, x + 16, y), low, 0))
                << cases[k].name << " texel " << t << " low bytes";
        }
    }
}

TEST_F(FrameTexturesTest, UnsupportedAndBrokenPngsFailTheMeshWithTheirMessage) {
    dir.write("texel.hlsl", clipSpaceShader(TexelPixelStage));
    struct Case {
        std::string name;
        LodePNGColorType type;
        unsigned depth;
    };
    const std::vector<Case> cases{{"grey1.png", LCT_GREY, 1},
                                  {"grey2.png", LCT_GREY, 2},
                                  {"grey4.png", LCT_GREY, 4},
                                  {"greyalpha8.png", LCT_GREY_ALPHA, 8},
                                  {"greyalpha16.png", LCT_GREY_ALPHA, 16},
                                  {"palette1.png", LCT_PALETTE, 1},
                                  {"palette2.png", LCT_PALETTE, 2},
                                  {"palette4.png", LCT_PALETTE, 4}};
    const std::vector<PaletteEntry> palette{{0, 0, 0, 255}, {255, 255, 255, 255}};
    for (const Case& c : cases) {
        const Bytes raw(8 * 8 * 4, 1);
        dir.write(c.name, asText(encodePng(raw, 8, 8, c.type, c.depth,
                                           c.type == LCT_PALETTE ? palette : std::vector<PaletteEntry>{})));
        const std::string mesh = "Mesh { shader = \"texel.hlsl\" texture2 = \"" + c.name + "\" }";
        EXPECT_EQ(sceneError(mesh), "Unsupported format in " + c.name);
        // Nothing was stored: the next object naming the file decodes it again and fails again.
        console.str("");
        EXPECT_EQ(sceneError(mesh), "Unsupported format in " + c.name);
        EXPECT_EQ(console.str(), "Loading texture: " + c.name + "\n");
    }
    Bytes broken = encodePng(Bytes(8 * 8, 1), 8, 8, LCT_GREY, 8);
    broken[broken.size() / 2] ^= 0xFF;
    dir.write("broken.png", asText(broken));
    EXPECT_EQ(sceneError("Mesh { shader = \"texel.hlsl\" texture0 = \"broken.png\" }"),
              "PNG decoder error in broken.png");
}

// A 32 × 4 texture, red in columns 0 to 11, blue in 12 to 19, green in 20 to 31, sampled at
// u = -0.25, 0.5 and 1.25 (rows of the screen) with sampler 0 (left half) and 1 (right half).
TEST_F(FrameTexturesTest, SamplerSlotZeroClampsAndSlotOneWraps) {
    Bytes raw;
    for (unsigned y = 0; y < 4; ++y) {
        for (unsigned x = 0; x < 32; ++x) {
            const Bytes colour = x < 12   ? Bytes{255, 0, 0, 255}
                                 : x < 20 ? Bytes{0, 0, 255, 255}
                                          : Bytes{0, 255, 0, 255};
            raw.insert(raw.end(), colour.begin(), colour.end());
        }
    }
    dir.write("bands.png", asText(encodePng(raw, 32, 4, LCT_RGBA, 8)));
    dir.write("address.hlsl", clipSpaceShader(R"(
Texture2D tex : register(t0);
SamplerState clampSampler : register(s0);
SamplerState wrapSampler : register(s1);
float4 PS(DO i) : SV_Target {
    const float u = i.uv.y > 2.0 / 3 ? -0.25 : i.uv.y > 1.0 / 3 ? 0.5 : 1.25;
    return i.uv.x < 0.5 ? tex.SampleLevel(clampSampler, float2(u, 0.5), 0)
                        : tex.SampleLevel(wrapSampler, float2(u, 0.5), 0);
}
)"));
    Scene s = scene(R"(
        Scene { clearcolor = "0 0 0 1" }
        Mesh { shader = "address.hlsl" lod = 6 scale = "2 2 1" texture0 = "bands.png" }
        Segment { length = 10 })");
    const auto rgba = render(s);
    const Pixel red{255, 0, 0, 255};
    const Pixel green{0, 255, 0, 255};
    const Pixel blue{0, 0, 255, 255};
    EXPECT_TRUE(near(pixel(rgba, 16, 8), red));   // clamp: u = -0.25 reads the first column
    EXPECT_TRUE(near(pixel(rgba, 48, 8), green)); // wrap: u = -0.25 reads u = 0.75
    EXPECT_TRUE(near(pixel(rgba, 16, 32), blue)); // inside 0..1 both agree
    EXPECT_TRUE(near(pixel(rgba, 48, 32), blue));
    EXPECT_TRUE(near(pixel(rgba, 16, 56), green)); // clamp: u = 1.25 reads the last column
    EXPECT_TRUE(near(pixel(rgba, 48, 56), red));   // wrap: u = 1.25 reads u = 0.25
}

// The scene pass writes depth 0.6 on the left half; the post-process pass reads "#depthbuffer"
// with Load (red), sampler 0 (green), sampler 1 one whole width to the right (blue: wrapped
// back to the same place) and sampler 0 one width to the right (alpha: clamped to the right
// edge, which keeps the cleared depth 1).
TEST_F(FrameTexturesTest, DepthBufferIsReadableWithLoadAndBothSamplers) {
    dir.write("depth.hlsl", quadPatchStages("triangle_cw") + R"(
struct DO { float4 pos : SV_Position; };
[domain("quad")]
DO DS(PC c, float2 uv : SV_DomainLocation, const OutputPatch<CP, 4> patch) {
    DO o;
    o.pos = float4(clipPosition(corner(patch, uv).xy).xy, 0.6, 1);
    return o;
}
float4 PS(DO i) : SV_Target { return float4(1, 1, 1, 1); }
)");
    dir.write("showdepth.hlsl", clipSpaceShader(R"(
Texture2D depth : register(t1);
SamplerState clampSampler : register(s0);
SamplerState wrapSampler : register(s1);
float4 PS(DO i) : SV_Target {
    const float2 uv = i.pos.xy / 64;
    return float4(depth.Load(int3(i.pos.xy, 0)).r, depth.SampleLevel(clampSampler, uv, 0).r,
                  depth.SampleLevel(wrapSampler, uv + float2(1, 0), 0).r,
                  depth.SampleLevel(clampSampler, uv + float2(1, 0), 0).r);
}
)"));
    Scene s = scene(R"(
        Scene { clearcolor = "0 0 0 1" }
        Mesh { shader = "depth.hlsl" lod = 6 scale = "1 2 1" pos = "-0.5 0 0" }
        Mesh { shader = "showdepth.hlsl" lod = 6 scale = "2 2 1" postprocess = 1 texture1 = "#depthbuffer" }
        Segment { length = 10 })");
    const auto rgba = render(s, {}, true);
    for (int y : {8, 32, 56}) {
        EXPECT_TRUE(near(pixel(rgba, 16, y), {153, 153, 153, 255})) << "row " << y;
        EXPECT_TRUE(near(pixel(rgba, 48, y), {255, 255, 255, 255})) << "row " << y;
    }
}

// "#spectrum", "#fft" and "#fftsmoothed" read silence until the first upload, then the uploaded
// floats, in a scene object (Load) and in a post-process object (sampled at the row centres
// v = 0.25 and 0.75 that spectrum shaders use).
TEST_F(FrameTexturesTest, MusicTexturesReadSilenceThenTheUploadedTexelsInAnyObject) {
    dir.write("music.hlsl", clipSpaceShader(R"(
Texture2D<float> spectrum : register(t2);
Texture2D<float> fft : register(t5);
Texture2D<float> smoothed : register(t15);
SamplerState clampSampler : register(s0);
float4 PS(DO i) : SV_Target {
    const int x = int(i.pos.x);
    if (particle.x > 0) {
        const float u = (x * 8 + 0.5) / 512;
        return float4(spectrum.SampleLevel(clampSampler, float2(u, 0.25), 0),
                      spectrum.SampleLevel(clampSampler, float2(u, 0.75), 0), 0, 1);
    }
    return float4(fft.Load(int3(x * 16, 0, 0)), spectrum.Load(int3(x * 8, 1, 0)), smoothed.Load(int3(x * 16, 0, 0)), 1);
}
)"));
    const std::string objects = R"(
        Scene { clearcolor = "0 0 0 1" }
        Mesh { shader = "music.hlsl" lod = 6 scale = "2 2 1" texture2 = "#spectrum" texture5 = "#fft"
               texture15 = "#fftsmoothed" }
        Segment { length = 10 })";
    Scene plain = scene(objects);
    EXPECT_TRUE(near(pixel(render(plain), 40, 20), {0, 128, 0, 255}));

    std::array<float, SpectrumTexelCount> spectrum{};
    std::array<float, FftTexelCount> fft{};
    std::array<float, FftTexelCount> smoothed{};
    for (std::size_t i = 0; i < 512; ++i) {
        spectrum[i] = static_cast<float>(i) / 511;
        spectrum[512 + i] = 1 - static_cast<float>(i) / 511;
    }
    for (std::size_t i = 0; i < 1024; ++i) {
        fft[i] = static_cast<float>(i) / 1023;
        smoothed[i] = static_cast<float>(i % 256) / 255;
    }
    uploadMusicTextures(*graphics, {spectrum, fft, smoothed});
    EXPECT_EQ(graphics->music.bytesUploaded, 3u * 4096);
    const auto rgba = render(plain);
    for (const int x : {0, 21, 40, 63}) {
        const auto i = static_cast<std::size_t>(x);
        const Pixel expected{static_cast<int>(std::lround(fft[i * 16] * 255)),
                             static_cast<int>(std::lround(spectrum[512 + i * 8] * 255)),
                             static_cast<int>(std::lround(smoothed[i * 16] * 255)), 255};
        EXPECT_TRUE(near(pixel(rgba, x, 30), expected)) << "x " << x;
    }

    std::string post = objects;
    post.replace(post.find("scale"), 5, "postprocess = 1 particle = 0.0001 scale");
    Scene postprocessed = scene(post);
    const auto sampled = render(postprocessed, {}, true);
    for (const int x : {3, 50}) {
        const auto i = static_cast<std::size_t>(x);
        EXPECT_TRUE(near(pixel(sampled, x, 30),
                         {static_cast<int>(std::lround(spectrum[i * 8] * 255)),
                          static_cast<int>(std::lround(spectrum[512 + i * 8] * 255)), 0, 255},
                         4)) // the anisotropic sampler blends a few neighbours along the row
            << "x " << x;
    }
}
