// The music analysis behind "#spectrum", "#fft" and "#fftsmoothed": what a hop holds, silence
// around the song, the smoothing rule, and texels that depend on the hop alone.
#include "music/music_analysis.h"

#include "music/pcm_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <vector>

using namespace vantorel;

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Rate = PcmFormat::SampleRate;

// Stereo PCM of `frames` frames whose left and right samples are given in -1 .. 1.
std::vector<std::uint8_t> stereoPcm(std::size_t frames, const std::function<double(std::size_t)>& left,
                                    const std::function<double(std::size_t)>& right) {
    std::vector<std::uint8_t> pcm(frames * PcmFormat::BytesPerFrame);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const std::int16_t samples[2] = {static_cast<std::int16_t>(std::lround(left(frame) * 32767)),
                                         static_cast<std::int16_t>(std::lround(right(frame) * 32767))};
        std::memcpy(pcm.data() + frame * PcmFormat::BytesPerFrame, samples, sizeof(samples));
    }
    return pcm;
}

std::vector<std::uint8_t> sinePcm(std::size_t frames, double hertz, double amplitude) {
    const auto sine = [=](std::size_t frame) { return amplitude * std::sin(2 * Pi * hertz * frame / Rate); };
    return stereoPcm(frames, sine, sine);
}

// Something like music: two tones whose loudness moves, and noise.
std::vector<std::uint8_t> busyPcm(std::size_t frames) {
    std::uint32_t seed = 12345;
    const auto noise = [&seed](std::size_t) {
        seed = seed * 1664525u + 1013904223u;
        return (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 0.2;
    };
    const auto left = [&](std::size_t f) {
        return 0.4 * std::sin(2 * Pi * 110 * f / Rate) * (0.5 + 0.5 * std::sin(f / 3000.0)) + noise(f);
    };
    const auto right = [&](std::size_t f) { return 0.3 * std::sin(2 * Pi * 2500 * f / Rate) + noise(f); };
    return stereoPcm(frames, left, right);
}

// The analysis window of `hop` from the mono song, silence outside it.
std::vector<double> windowOf(const std::vector<float>& mono, std::int64_t hop) {
    std::vector<double> window(AnalysisWindowFrames);
    const std::int64_t start = hop * AnalysisHopFrames - static_cast<std::int64_t>(AnalysisWindowFrames);
    for (std::size_t i = 0; i < window.size(); ++i) {
        const std::int64_t frame = start + static_cast<std::int64_t>(i);
        window[i] = frame >= 0 && frame < static_cast<std::int64_t>(mono.size())
                        ? mono[static_cast<std::size_t>(frame)]
                        : 0.0;
    }
    return window;
}

// |DFT| of bin k of `window`, optionally through a Blackman window, directly.
double dftMagnitude(const std::vector<double>& window, std::size_t k, bool blackman) {
    const double n = static_cast<double>(window.size());
    std::complex<double> sum = 0;
    for (std::size_t i = 0; i < window.size(); ++i) {
        const double w =
            blackman ? 0.42 - 0.5 * std::cos(2 * Pi * i / n) + 0.08 * std::cos(4 * Pi * i / n) : 1.0;
        sum += window[i] * w * std::polar(1.0, -2 * Pi * static_cast<double>(k * i) / n);
    }
    return std::abs(sum);
}

double decibelLevel(double magnitude) {
    return std::clamp((20 * std::log10(magnitude) + 100) / 70, 0.0, 1.0);
}

std::size_t peakOf(const float* values, std::size_t count) {
    return static_cast<std::size_t>(std::max_element(values + 1, values + count) - values);
}

bool sameTexels(const MusicTexels& a, const MusicTexels& b) {
    return std::memcmp(&a, &b, sizeof(MusicTexels)) == 0;
}

TEST(MusicAnalysis, TheFrameTimeNamesTheHopEndingAtOrBeforeIt) {
    EXPECT_EQ(analysisHopAt(0), 0);
    EXPECT_EQ(analysisHopAt(511 / Rate), 0);
    EXPECT_EQ(analysisHopAt(512 / Rate), 1);
    EXPECT_EQ(analysisHopAt(1.0), 86); // 44100 / 512 = 86.13
    EXPECT_EQ(analysisHopAt(-0.001), -1);
    // Times no song reaches still name a hop, without overflowing.
    EXPECT_GT(analysisHopAt(1e30), analysisHopAt(1e6));
    EXPECT_LT(analysisHopAt(-1e30), 0);
    EXPECT_LT(analysisHopAt(std::nan("")), 0);
}

TEST(MusicAnalysis, ASineOf1kHzPeaksInBin46Or47OfTheFftAndTheSpectrum) {
    MusicAnalysis analysis;
    const std::vector<float> mono = monoSamples(sinePcm(88200, 1000, 0.02));
    analysis.setSong(mono);
    const std::int64_t hop = 100;
    ASSERT_TRUE(analysis.analyse(hop));
    const MusicTexels& texels = analysis.texels();

    const std::size_t fftPeak = peakOf(texels.fft.data(), FftBins);
    EXPECT_TRUE(fftPeak == 46 || fftPeak == 47) << fftPeak;
    EXPECT_EQ(peakOf(texels.fftSmoothed.data(), FftBins), fftPeak);
    const std::size_t spectrumPeak = peakOf(texels.spectrum.data(), SpectrumBins);
    EXPECT_TRUE(spectrumPeak == 46 || spectrumPeak == 47) << spectrumPeak;

    // Units: 2 |X| / 2048 for the FFT, |X windowed| / 2048 in decibels for the spectrum row (the
    // sine is steady, so smoothing keeps the main lobe's level).
    const std::vector<double> window = windowOf(mono, hop);
    for (std::size_t k = 40; k <= 53; ++k) {
        EXPECT_NEAR(texels.fft[k], 2 * dftMagnitude(window, k, false) / 2048, 1e-5) << k;
        EXPECT_NEAR(texels.spectrum[k], decibelLevel(dftMagnitude(window, k, true) / 2048), 0.01) << k;
    }
    // Far from the tone the plain window leaks little.
    EXPECT_LT(texels.fft[300], texels.fft[fftPeak] * 0.02f);
}

TEST(MusicAnalysis, AFullScaleSineOnABinReadsAboutOne) {
    MusicAnalysis analysis;
    analysis.setSong(monoSamples(sinePcm(44100, 20 * Rate / 2048, 1.0)));
    analysis.analyse(50);
    EXPECT_NEAR(analysis.texels().fft[20], 1.0, 0.01);
    EXPECT_NEAR(analysis.texels().spectrum[20], 1.0, 1e-6); // -13.5 dB, above the ceiling
}

TEST(MusicAnalysis, SilenceReadsZeroAndAFlatWaveform) {
    const auto expectSilence = [](const MusicTexels& texels, const char* what) {
        for (std::size_t k = 0; k < FftBins; ++k) {
            ASSERT_EQ(texels.fft[k], 0.0f) << what << " bin " << k;
            ASSERT_EQ(texels.fftSmoothed[k], 0.0f) << what << " bin " << k;
        }
        for (std::size_t i = 0; i < SpectrumBins; ++i) {
            ASSERT_EQ(texels.spectrum[i], 0.0f) << what << " bin " << i;
            ASSERT_EQ(texels.spectrum[SpectrumBins + i], 0.5f) << what << " frame " << i;
        }
    };
    MusicAnalysis analysis;
    expectSilence(analysis.texels(), "no song yet");
    analysis.analyse(40);
    expectSilence(analysis.texels(), "no song");

    analysis.setSong(monoSamples(std::vector<std::uint8_t>(44100 * 4, 0)));
    analysis.analyse(40);
    expectSilence(analysis.texels(), "a silent song");

    analysis.setSong(monoSamples(sinePcm(44100, 440, 0.5)));
    for (const std::int64_t hop : {-40, -1, 0}) {
        analysis.analyse(hop);
        expectSilence(analysis.texels(), "before the song");
    }
    // Once the window and every smoothed hop lie past the end.
    analysis.analyse((44100 + 2048) / 512 + 1 + 31);
    expectSilence(analysis.texels(), "after the song");
}

TEST(MusicAnalysis, TheWaveformRowIsTheHopsSamplesAndSilenceOutsideTheSong) {
    const std::vector<std::uint8_t> pcm = busyPcm(20000);
    const auto sampleAt = [&](std::int64_t frame) -> double {
        if (frame < 0 || frame >= 20000) {
            return 0;
        }
        std::int16_t lr[2];
        std::memcpy(lr, pcm.data() + frame * 4, sizeof(lr));
        return (lr[0] / 32768.0 + lr[1] / 32768.0) / 2;
    };
    MusicAnalysis analysis;
    analysis.setSong(monoSamples(pcm));
    // Before the song, its first hop, inside it, and across its end (frame 20000 is in hop 40).
    for (const std::int64_t hop : {0, 1, 17, 40}) {
        analysis.analyse(hop);
        for (std::size_t i = 0; i < WaveformFrames; ++i) {
            const std::int64_t frame = hop * 512 - 512 + static_cast<std::int64_t>(i);
            ASSERT_NEAR(analysis.texels().spectrum[SpectrumBins + i], (1 + sampleAt(frame)) / 2, 1e-6)
                << "hop " << hop << " frame " << frame;
        }
    }
}

TEST(MusicAnalysis, TheLastHopBeforeTheSongsEndAndTheFirstAfterIt) {
    // 30000 frames: hop 58 ends at frame 29696, inside the song; hop 59 at 30208, after its end.
    const std::vector<float> mono = monoSamples(sinePcm(30000, 1000, 0.5));
    MusicAnalysis analysis;
    analysis.setSong(mono);
    analysis.analyse(58);
    const MusicTexels before = analysis.texels();
    analysis.analyse(59);
    const MusicTexels& after = analysis.texels();
    // Before: the whole waveform row is song; after: song up to frame 30000, silence from there.
    EXPECT_NE(before.spectrum[SpectrumBins + WaveformFrames - 1], 0.5f);
    for (std::size_t i = 0; i < WaveformFrames; ++i) {
        const bool inSong = 59 * 512 - 512 + static_cast<std::int64_t>(i) < 30000;
        if (!inSong) {
            ASSERT_EQ(after.spectrum[SpectrumBins + i], 0.5f) << i;
        }
    }
    // Its window holds 1840 frames of the tone, then 208 of silence.
    const std::vector<double> window = windowOf(mono, 59);
    EXPECT_TRUE(std::all_of(window.begin() + 1840, window.end(), [](double v) { return v == 0; }));
    for (std::size_t k = 40; k <= 53; ++k) {
        EXPECT_NEAR(after.fft[k], 2 * dftMagnitude(window, k, false) / 2048, 1e-5) << k;
    }
    EXPECT_LT(after.fft[46], before.fft[46]);
    // Hop 62's window is the last to hold song (frames 29696 .. 29999); the smoothing holds it
    // for 31 hops more.
    analysis.analyse(62);
    EXPECT_GT(analysis.texels().fft[46], 0.0f);
    analysis.analyse(63);
    EXPECT_EQ(*std::max_element(analysis.texels().fft.begin(), analysis.texels().fft.end()), 0.0f);
    analysis.analyse(62 + 31);
    EXPECT_GT(analysis.texels().fftSmoothed[46], 0.0f);
    analysis.analyse(63 + 31);
    EXPECT_EQ(*std::max_element(analysis.texels().fftSmoothed.begin(), analysis.texels().fftSmoothed.end()),
              0.0f);
}

TEST(MusicAnalysis, SmoothingIsTheDocumentedWeightedMeanOfTheLast32Hops) {
    // A tone that starts at frame 40000 and stops at 60000: the smoothed values rise and fall.
    const auto burst = [](std::size_t f) {
        return f >= 40000 && f < 60000 ? 0.5 * std::sin(2 * Pi * 700 * f / Rate) : 0;
    };
    MusicAnalysis analysis;
    analysis.setSong(monoSamples(stereoPcm(100000, burst, burst)));
    std::vector<std::array<float, FftBins>> raw; // plain #fft of hops 0 ..
    for (std::int64_t hop = 0; hop <= 160; ++hop) {
        analysis.analyse(hop);
        raw.push_back(analysis.texels().fft);
    }
    double weightSum = 0;
    for (std::size_t age = 0; age < 32; ++age) {
        weightSum += std::exp(-(age * 512.0 / 44100) / 0.15);
    }
    for (const std::int64_t hop : {82, 90, 100, 120, 125, 140}) {
        analysis.analyse(hop);
        for (const std::size_t k : {16, 17, 33, 200}) {
            double expected = 0;
            for (std::size_t age = 0; age < 32; ++age) {
                expected += std::exp(-(age * 512.0 / 44100) / 0.15) / weightSum * raw[hop - age][k];
            }
            ASSERT_NEAR(analysis.texels().fftSmoothed[k], expected, 1e-5 + expected * 1e-4)
                << hop << " " << k;
        }
    }
    EXPECT_NEAR(smoothingWeight(0) / smoothingWeight(13), std::exp(13 * 512.0 / 44100 / 0.15), 1e-3);
    EXPECT_EQ(smoothingWeight(32), 0.0f);
}

TEST(MusicAnalysis, TheTexelsOfAHopAreTheSameWhicheverWayTheAnalysisReachedIt) {
    const std::vector<float> mono = monoSamples(busyPcm(44100 * 6));
    const std::int64_t moment = analysisHopAt(3.5f);
    const auto freshAt = [&](std::int64_t hop) {
        MusicAnalysis analysis;
        analysis.setSong(mono);
        analysis.analyse(hop);
        return analysis.texels();
    };
    const MusicTexels seeked = freshAt(moment);
    // Played at 60 and at 30 frames a second up to the moment, the frame times in single precision.
    for (const int fps : {60, 30, 8}) {
        MusicAnalysis played;
        played.setSong(mono);
        for (int frame = 0; frame <= static_cast<int>(3.5 * fps); ++frame) {
            played.analyse(analysisHopAt(static_cast<float>(frame) / static_cast<float>(fps)));
        }
        EXPECT_TRUE(sameTexels(played.texels(), seeked)) << fps << " fps";
        // Later hops transform only the windows they have not seen.
        const std::uint64_t transformed = played.hopsTransformed();
        played.analyse(moment + 1);
        EXPECT_EQ(played.hopsTransformed(), transformed + 1);
        // Back to the moment (a seek): the same texels again, the hop now reported as new.
        EXPECT_TRUE(played.analyse(moment));
        EXPECT_TRUE(sameTexels(played.texels(), seeked)) << fps << " fps, back";
        EXPECT_FALSE(played.analyse(moment)); // unchanged: nothing to upload
    }
    // From far ahead, where the cache holds nothing of the moment's hops.
    MusicAnalysis jumped;
    jumped.setSong(mono);
    jumped.analyse(moment + 200);
    jumped.analyse(moment);
    EXPECT_TRUE(sameTexels(jumped.texels(), seeked));
    // A new song forgets the old one's hops.
    jumped.setSong(monoSamples(sinePcm(44100 * 6, 1000, 0.5)));
    EXPECT_TRUE(jumped.analyse(moment));
    EXPECT_FALSE(sameTexels(jumped.texels(), seeked));
}

} // namespace
