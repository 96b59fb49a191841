// The music textures as shaders see them in real captures: a post-processing shader writes the
// bits of every texel of "#spectrum", "#fft" and "#fftsmoothed" into the picture, which the
// test decodes from the captured PNG files.
#include "test_support.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>

using vantorel::test::TempDir;

namespace {

// Texel x of each texture row goes to pixel column x of two picture rows: the first holds the
// float's bytes 0 .. 2 as red, green, blue, the second byte 3 as red.
constexpr const char* TexelBitsShader = R"(
#include "include/fullscreen.hlsl"
Texture2D<float> spectrum : register(t0);
Texture2D<float> fft : register(t1);
Texture2D<float> smoothed : register(t2);
float4 PS(ScreenOut i) : SV_Target {
    const int2 p = int2(i.position.xy);
    const int row = p.y / 2;
    float v = 0;
    if (row < 2) {
        v = p.x < 512 ? spectrum.Load(int3(p.x, row, 0)) : 0;
    } else {
        v = row == 2 ? fft.Load(int3(p.x, 0, 0)) : smoothed.Load(int3(p.x, 0, 0));
    }
    const uint bits = asuint(v);
    const float4 bytes = float4(bits & 255, (bits >> 8) & 255, (bits >> 16) & 255, bits >> 24) / 255;
    return p.y % 2 == 0 ? float4(bytes.xyz, 1) : float4(bytes.w, 0, 0, 1);
}
)";

constexpr unsigned Width = 1024;
constexpr unsigned Height = 8;

// The texels read back from a frame: the spectrum row, the waveform row, #fft, #fftsmoothed.
struct Texels {
    std::vector<float> spectrum, waveform, fft, smoothed;
    bool operator==(const Texels&) const = default;
};

std::size_t peakOf(const std::vector<float>& values) {
    return static_cast<std::size_t>(std::max_element(values.begin() + 1, values.end()) - values.begin());
}

struct MusicTexturesCaptureTest : ::testing::Test {
    TempDir dir;

    void SetUp() override {
        const std::filesystem::path source = VANTOREL_SOURCE_DIR;
        dir.write("Data/line.hlsl", "float4 VS(float3 p : POSITION) : SV_Position { return float4(p, 1); }\n"
                                    "float4 PS() : SV_Target { return 1; }\n");
        std::filesystem::copy(source / "Data/include", dir.path() / "Data/include");
        std::filesystem::copy_file(source / "tests/data/music/sine_1khz.mp3", dir.path() / "Data/song.mp3");
        dir.write("Data/bits.hlsl", TexelBitsShader);
        // 35 ticks: 3 s of timeline over a 2 s song of 1 kHz at half scale.
        dir.write("Data/s.txt", R"(Scene { music = "song.mp3" }
Mesh { shader = "bits.hlsl" postprocess = 1 lod = 6 texture0 = "#spectrum" texture1 = "#fft" texture2 = "#fftsmoothed" }
Segment { length = 35 })");
    }

    void capture(const std::string& folder, const std::string& arguments) {
        const std::string command = "cd '" + dir.path().string() +
                                    "' && env -u DISPLAY -u WAYLAND_DISPLAY '" + VANTOREL_BINARY +
                                    "' -scene s.txt -width 1024 -height 8 -capture " + folder + " " +
                                    arguments + " > out.log 2> err.log";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << dir.read("err.log");
    }

    Texels texels(const std::string& frameFile) {
        std::vector<unsigned char> rgb;
        unsigned width = 0, height = 0;
        const unsigned error =
            lodepng::decode(rgb, width, height, (dir.path() / frameFile).string(), LCT_RGB, 8);
        EXPECT_EQ(error, 0u) << frameFile;
        EXPECT_EQ(width, Width);
        EXPECT_EQ(height, Height);
        Texels result;
        std::vector<float>* rows[] = {&result.spectrum, &result.waveform, &result.fft, &result.smoothed};
        for (unsigned row = 0; row < 4 && error == 0; ++row) {
            const unsigned texelCount = row < 2 ? 512 : 1024;
            for (unsigned x = 0; x < texelCount; ++x) {
                const unsigned char* first = &rgb[((2 * row) * Width + x) * 3];
                const unsigned char* second = &rgb[((2 * row + 1) * Width + x) * 3];
                const std::uint32_t bits =
                    first[0] | first[1] << 8 | first[2] << 16 | std::uint32_t{second[0]} << 24;
                float value;
                std::memcpy(&value, &bits, sizeof(value));
                rows[row]->push_back(value);
            }
        }
        return result;
    }
};

TEST_F(MusicTexturesCaptureTest, OneMomentGivesTheSameTexelsAtAnyFrameRateStartAndShard) {
    capture("a", "-fps 30 -start 1 -frames 1");    // frame 30, started there
    capture("b", "-fps 60 -start 1 -frames 1");    // frame 60, started there
    capture("c", "-fps 60 -frames 61");            // played up to frame 60
    capture("d", "-fps 60 -frames 61 -shard 1/2"); // the second half of it
    const Texels moment = texels("c/frame_00060.png");
    EXPECT_EQ(texels("a/frame_00030.png"), moment);
    EXPECT_EQ(texels("b/frame_00060.png"), moment);
    EXPECT_EQ(texels("d/frame_00060.png"), moment);

    // 1 kHz is bin 46.4 of 21.5 Hz bins.
    const std::size_t fftPeak = peakOf(moment.fft);
    EXPECT_TRUE(fftPeak == 46 || fftPeak == 47) << fftPeak;
    EXPECT_GT(moment.fft[fftPeak], 0.25f); // half scale, between two bins: about 0.5 x 0.7
    EXPECT_LT(moment.fft[fftPeak], 0.45f);
    EXPECT_EQ(peakOf(moment.smoothed), fftPeak);
    // The spectrum row reaches the -30 dB ceiling (1) around the same bins: -20 dB at the peak.
    const auto first =
        std::find(moment.spectrum.begin(), moment.spectrum.end(), 1.0f) - moment.spectrum.begin();
    const auto last =
        std::find(moment.spectrum.rbegin(), moment.spectrum.rend(), 1.0f) - moment.spectrum.rbegin();
    const double centre = (static_cast<double>(first) + static_cast<double>(511 - last)) / 2;
    EXPECT_NEAR(centre, 46.5, 1.0) << first << " to " << 511 - last;
    EXPECT_LT(511 - last - first, 8);
    EXPECT_LT(moment.spectrum[400], 0.2f); // 8.6 kHz: the encoder's noise at most
    // The waveform: a sine between 0.25 and 0.75, 44.1 frames a period.
    const auto [low, high] = std::minmax_element(moment.waveform.begin(), moment.waveform.end());
    EXPECT_NEAR(*low, 0.25f, 0.02f);
    EXPECT_NEAR(*high, 0.75f, 0.02f);
    EXPECT_NEAR(moment.waveform[0], moment.waveform[441], 0.02f);

    // Well past the song's end (2 s): silence in every texture.
    capture("e", "-fps 60 -start 2.6 -frames 1");
    const Texels after = texels("e/frame_00156.png");
    EXPECT_EQ(*std::max_element(after.fft.begin(), after.fft.end()), 0.0f);
    EXPECT_EQ(*std::max_element(after.smoothed.begin(), after.smoothed.end()), 0.0f);
    EXPECT_EQ(*std::max_element(after.spectrum.begin(), after.spectrum.end()), 0.0f);
    EXPECT_TRUE(std::all_of(after.waveform.begin(), after.waveform.end(), [](float v) { return v == 0.5f; }));
}

} // namespace
