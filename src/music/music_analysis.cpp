/*
 * Computes the music textures for one hop of a song. monoSamples turns stereo PCM into the mono
 * floats that setSong stores, and setSong also empties the cache. analyse(hop) then gets the
 * spectra of that hop and the SmoothingHops - 1 hops before it through spectraOf. spectraOf keeps
 * a ring of per-hop spectra and calls transformHop only for hops it does not hold. analyse mixes
 * those spectra with the exponential weights, writes the fft, spectrum and waveform rows, and
 * remembers the hop so that asking for the same hop again does no work.
 */
#include "music/music_analysis.h"

#include "music/pcm_format.h"
#include "music/real_fft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vantorel {
namespace {

// Marks an empty cache slot. analysisHopAt clamps to ±FarthestHop, so no hop taken from a time can
// equal it.
constexpr std::int64_t NoHop = std::numeric_limits<std::int64_t>::min();
// Far beyond any song, yet far from overflowing a frame index.
constexpr double FarthestHop = 1e12;
// The waveform row stores (1 + v) / 2, so 0.5 is a sample of 0.
constexpr float SilentWaveform = 0.5f;
constexpr float WindowScale = 1.0f / static_cast<float>(AnalysisWindowFrames);

// The smoothing weights by age, normalised.
const std::array<float, SmoothingHops>& smoothingWeights() {
    // The weights are built once, on first use. With a hop of 512 / 44100 ≈ 0.0116 s, age 0 gets
    // raw weight 1 and age 1 gets exp(-0.0774) ≈ 0.926, before all 32 are divided by their sum.
    static const std::array<float, SmoothingHops> weights = [] {
        const double hopSeconds = static_cast<double>(AnalysisHopFrames) / PcmFormat::SampleRate;
        std::array<double, SmoothingHops> raw{};
        double sum = 0;
        for (std::size_t age = 0; age < SmoothingHops; ++age) {
            raw[age] = std::exp(-static_cast<double>(age) * hopSeconds / SmoothingSeconds);
            sum += raw[age];
        }
        std::array<float, SmoothingHops> normalised{};
        for (std::size_t age = 0; age < SmoothingHops; ++age) {
            normalised[age] = static_cast<float>(raw[age] / sum);
        }
        return normalised;
    }();
    return weights;
}

float spectrumLevel(float magnitude) {
    constexpr float Floor = SpectrumFloorDecibels;
    constexpr float Range = SpectrumCeilingDecibels - SpectrumFloorDecibels;
    // The negated test also sends NaN to 0. A magnitude of 1e-3 is -60 dB, which maps to (-60 +
    // 100) / 70 ≈ 0.571.
    if (!(magnitude > 1e-5f)) { // -100 dB and below, silence included
        return 0;
    }
    return std::clamp((20 * std::log10(magnitude) - Floor) / Range, 0.0f, 1.0f);
}

// X[k] of a real signal's transform for any k within the Nyquist range, the negative ones too.
std::complex<float> binAt(const std::vector<std::complex<float>>& bins, std::int64_t k) {
    // A real signal's transform has X[-k] = conj(X[k]). The Blackman sum needs this for k = 0 and
    // k = 1, where k - 1 and k - 2 go negative.
    return k < 0 ? std::conj(bins[static_cast<std::size_t>(-k)]) : bins[static_cast<std::size_t>(k)];
}

float magnitude(std::complex<float> x) {
    return std::sqrt(x.real() * x.real() + x.imag() * x.imag());
}

} // namespace

std::vector<float> monoSamples(std::span<const std::uint8_t> pcm) {
    // A trailing partial frame, if any, is dropped.
    std::vector<float> mono(pcm.size() / PcmFormat::BytesPerFrame);
    for (std::size_t frame = 0; frame < mono.size(); ++frame) {
        std::int16_t channels[2];
        std::memcpy(channels, pcm.data() + frame * PcmFormat::BytesPerFrame, sizeof(channels));
        // The two int16 values are added as int, so the sum cannot overflow. 32767 + 32767 gives
        // 65534 × 0.5 / 32768 ≈ 0.99997.
        mono[frame] = static_cast<float>(channels[0] + channels[1]) * (0.5f / 32768.0f);
    }
    return mono;
}

std::int64_t analysisHopAt(double seconds) {
    // One second gives 44100 / 512 ≈ 86.13, so hop 86. Negative times floor toward the earlier
    // hop.
    double hop = std::floor(seconds * PcmFormat::SampleRate / static_cast<double>(AnalysisHopFrames));
    // Written as a negated test so that NaN also lands on -FarthestHop.
    if (!(hop > -FarthestHop)) {
        hop = -FarthestHop;
    }
    return static_cast<std::int64_t>(std::min(hop, FarthestHop));
}

float smoothingWeight(std::size_t age) {
    return age < SmoothingHops ? smoothingWeights()[age] : 0.0f;
}

MusicAnalysis::MusicAnalysis()
    : transform_(std::make_unique<RealFft>(AnalysisWindowFrames)), window_(AnalysisWindowFrames),
      bins_(AnalysisWindowFrames / 2 + 1), cache_(SmoothingHops) {
    for (HopSpectra& entry : cache_) {
        entry.hop = NoHop;
    }
    // Row 0 (the spectrum) starts at 0. Row 1 starts as a silent waveform.
    std::fill(texels_.spectrum.begin() + SpectrumBins, texels_.spectrum.end(), SilentWaveform);
}

MusicAnalysis::~MusicAnalysis() = default;
// These are defined here rather than in the header because the unique_ptr to RealFft needs RealFft
// to be a complete type where they are defined.
MusicAnalysis::MusicAnalysis(MusicAnalysis&&) noexcept = default;
MusicAnalysis& MusicAnalysis::operator=(MusicAnalysis&&) noexcept = default;

void MusicAnalysis::setSong(std::vector<float> mono) {
    song_ = std::move(mono);
    for (HopSpectra& entry : cache_) {
        entry.hop = NoHop;
    }
    // Clearing the shown hop makes the next analyse recompute, even for the same hop number.
    texelsHop_.reset();
}

bool MusicAnalysis::analyse(std::int64_t hop) {
    if (texelsHop_ == hop) {
        return false;
    }
    const std::array<float, SmoothingHops>& weights = smoothingWeights();
    texels_.fftSmoothed.fill(0);
    smoothedBlackman_.fill(0);
    // Oldest first, always in the same order: the sums do not depend on what was cached.
    for (std::size_t age = SmoothingHops; age-- > 0;) {
        const HopSpectra& spectra = spectraOf(hop - static_cast<std::int64_t>(age));
        const float weight = weights[age];
        for (std::size_t k = 0; k < FftBins; ++k) {
            texels_.fftSmoothed[k] += weight * spectra.fft[k];
        }
        for (std::size_t k = 0; k < SpectrumBins; ++k) {
            smoothedBlackman_[k] += weight * spectra.blackman[k];
        }
    }
    // The current hop was fetched at age 0 in the loop above, so this reads the cache and
    // transforms nothing.
    texels_.fft = spectraOf(hop).fft;
    for (std::size_t k = 0; k < SpectrumBins; ++k) {
        texels_.spectrum[k] = spectrumLevel(smoothedBlackman_[k]);
    }
    writeWaveform(hop);
    texelsHop_ = hop;
    return true;
}

const MusicAnalysis::HopSpectra& MusicAnalysis::spectraOf(std::int64_t hop) {
    // Adding SmoothingHops before the second modulo keeps the slot non-negative. Hop -1 gives -1 %
    // 32 = -1, then 31 % 32 = 31.
    const auto slot = static_cast<std::size_t>(
        ((hop % static_cast<std::int64_t>(SmoothingHops)) + static_cast<std::int64_t>(SmoothingHops)) %
        static_cast<std::int64_t>(SmoothingHops));
    HopSpectra& entry = cache_[slot];
    // On a miss, the hop that used this slot before is overwritten.
    if (entry.hop != hop) {
        entry.hop = hop;
        transformHop(entry);
    }
    return entry;
}

// The magnitudes of the hop's window: plain, and through a periodic Blackman window
// 0.42 - 0.5 cos(2 pi n / N) + 0.08 cos(4 pi n / N), applied to the transform as the
// equivalent three-term sum of neighbouring bins.
void MusicAnalysis::transformHop(HopSpectra& spectra) {
    // The window ends where hop h ends, at frame 512 h. For hop 1, start is -1536, so frames 0 ..
    // 511 are copied to offset 1536 and the rest of the window stays zero.
    const std::int64_t start =
        spectra.hop * AnalysisHopFrames - static_cast<std::int64_t>(AnalysisWindowFrames);
    const std::int64_t end = start + static_cast<std::int64_t>(AnalysisWindowFrames);
    const std::int64_t from = std::max<std::int64_t>(start, 0);
    const std::int64_t to = std::min(end, static_cast<std::int64_t>(song_.size()));
    // This covers a window wholly before frame 0, one past the song's end, and an empty song. The
    // result is zero spectra, and the transform counter does not advance.
    if (from >= to) {
        spectra.fft.fill(0);
        spectra.blackman.fill(0);
        return;
    }
    std::fill(window_.begin(), window_.end(), 0.0f);
    std::copy(song_.begin() + from, song_.begin() + to, window_.begin() + (from - start));
    transform_->transform(window_, bins_);
    ++hopsTransformed_;
    for (std::size_t k = 0; k < FftBins; ++k) {
        // The factor 2 / 2048 gives a one-sided amplitude: a full-scale sine centred on a bin
        // reads about 1.
        spectra.fft[k] = 2 * WindowScale * magnitude(bins_[k]);
    }
    for (std::size_t k = 0; k < SpectrumBins; ++k) {
        const auto i = static_cast<std::int64_t>(k);
        // The window's coefficients 0.42, -0.5 and 0.08 become 0.42, -0.25 and 0.04 on
        // neighbouring bins. k + 2 reaches at most 513, still within the 1025 bins.
        const std::complex<float> windowed = 0.42f * bins_[k] - 0.25f * (binAt(bins_, i - 1) + bins_[k + 1]) +
                                             0.04f * (binAt(bins_, i - 2) + bins_[k + 2]);
        spectra.blackman[k] = WindowScale * magnitude(windowed);
    }
}

void MusicAnalysis::writeWaveform(std::int64_t hop) {
    // Row 1 holds the 512 frames ending at frame 512 hop. Frames outside the song count as 0 and
    // so read as 0.5.
    const std::int64_t start = hop * AnalysisHopFrames - static_cast<std::int64_t>(WaveformFrames);
    const auto frames = static_cast<std::int64_t>(song_.size());
    for (std::size_t i = 0; i < WaveformFrames; ++i) {
        const std::int64_t frame = start + static_cast<std::int64_t>(i);
        const float v = frame >= 0 && frame < frames ? song_[static_cast<std::size_t>(frame)] : 0.0f;
        texels_.spectrum[SpectrumBins + i] = (1 + v) / 2;
    }
}

} // namespace vantorel
