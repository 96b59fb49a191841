#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vantorel {

class RealFft;

// The analysis shaders read as the music textures, a function of the song and the hop alone.
// Hop h is the 512 sample frames before frame 512 h; its window the 2048 frames before that
// frame. Frames outside the song are silence.
inline constexpr std::int64_t AnalysisHopFrames = 512; // 11.6 ms at 44100 Hz
inline constexpr std::size_t AnalysisWindowFrames = 2048;
inline constexpr std::size_t SpectrumBins = 512;   // #spectrum row 0: 0 .. 11 kHz
inline constexpr std::size_t WaveformFrames = 512; // #spectrum row 1: the hop itself
inline constexpr std::size_t FftBins = 1024;       // #fft: 0 .. 22 kHz, 21.5 Hz a bin
// Smoothing: a weighted mean of the last SmoothingHops hops' magnitudes, the weight of a hop
// falling as exp(-age / SmoothingSeconds), its age in seconds counted from the shown hop.
inline constexpr std::size_t SmoothingHops = 32; // 371 ms
inline constexpr double SmoothingSeconds = 0.15;
// The spectrum row maps these decibels to 0 .. 1.
inline constexpr float SpectrumFloorDecibels = -100;
inline constexpr float SpectrumCeilingDecibels = -30;

// The song's sample frames as the analysis reads them: left and right averaged, in -1 .. 1.
std::vector<float> monoSamples(std::span<const std::uint8_t> pcm);

// The hop a frame at `seconds` shows: the one that ends at the last hop boundary at or before
// that time. Clamped far outside any song, so every time has one.
std::int64_t analysisHopAt(double seconds);

// Weight of the hop `age` hops before the shown one in the smoothing (the weights sum to 1).
float smoothingWeight(std::size_t age);

// What the music textures hold at one hop, rows from the top.
struct MusicTexels {
    // Row 0: smoothed spectrum of the Blackman window, -100 .. -30 dB as 0 .. 1; row 1: (1 + v) / 2.
    std::array<float, SpectrumBins + WaveformFrames> spectrum{};
    std::array<float, FftBins> fft{};         // 2 |X| / 2048, no window
    std::array<float, FftBins> fftSmoothed{}; // fft, smoothed
};

// The analysis of one song, with a cache of the last SmoothingHops hops' spectra so that a frame
// transforms only the hops it has not seen. Allocates nothing once made, except in setSong.
class MusicAnalysis {
public:
    MusicAnalysis(); // silence until setSong
    ~MusicAnalysis();
    MusicAnalysis(MusicAnalysis&&) noexcept;
    MusicAnalysis& operator=(MusicAnalysis&&) noexcept;

    // The song to analyse, as monoSamples gives it; empty for silence. Forgets every hop.
    void setSong(std::vector<float> mono);
    std::size_t songFrames() const { return song_.size(); }

    // Makes texels() those of `hop`; false when they already were (nothing new to upload).
    bool analyse(std::int64_t hop);
    const MusicTexels& texels() const { return texels_; }
    // Windows transformed so far.
    std::uint64_t hopsTransformed() const { return hopsTransformed_; }

private:
    struct HopSpectra {
        std::int64_t hop = 0;
        std::array<float, FftBins> fft{};           // 2 |X| / 2048
        std::array<float, SpectrumBins> blackman{}; // |X windowed| / 2048
    };
    const HopSpectra& spectraOf(std::int64_t hop);
    void transformHop(HopSpectra& spectra);
    void writeWaveform(std::int64_t hop);

    std::vector<float> song_;
    std::unique_ptr<RealFft> transform_;
    std::vector<float> window_;
    std::vector<std::complex<float>> bins_;
    std::vector<HopSpectra> cache_; // hop h in entry h mod SmoothingHops
    std::array<float, SpectrumBins> smoothedBlackman_{};
    MusicTexels texels_;
    std::optional<std::int64_t> texelsHop_;
    std::uint64_t hopsTransformed_ = 0;
};

} // namespace vantorel
