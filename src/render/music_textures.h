#pragma once

#include "gpu/device.h"

#include <cstdint>
#include <span>

namespace vantorel {

class TextureStore;
struct RenderContext;

// The song's spectrum and waveform as every object may bind them, 32-bit float, one channel:
// "#spectrum" (512 x 2: spectrum row, then waveform row), "#fft" and "#fftsmoothed" (1024 x 1).
inline constexpr std::uint32_t SpectrumTextureWidth = 512;
inline constexpr std::uint32_t SpectrumTextureHeight = 2;
inline constexpr std::uint32_t FftTextureWidth = 1024;
inline constexpr std::size_t SpectrumTexelCount = SpectrumTextureWidth * SpectrumTextureHeight;
inline constexpr std::size_t FftTexelCount = FftTextureWidth;

struct MusicTextures {
    gpu::Texture* spectrum = nullptr;
    gpu::Texture* fft = nullptr;
    gpu::Texture* fftSmoothed = nullptr;
    std::uint64_t uploads = 0;       // updates of all three
    std::uint64_t bytesUploaded = 0; // in those updates
};

// Texels of the three textures, rows from the top.
struct MusicTexelSpans {
    std::span<const float, SpectrumTexelCount> spectrum;
    std::span<const float, FftTexelCount> fft;
    std::span<const float, FftTexelCount> fftSmoothed;
};

// Creates the three textures holding silence (spectrum 0, waveform 0.5, FFTs 0) and registers
// them as "#spectrum", "#fft" and "#fftsmoothed". Throws when the device cannot make them.
void createMusicTextures(RenderContext& graphics, TextureStore& textures);

// Replaces the three textures' contents; draws recorded from now on read the new texels.
void uploadMusicTextures(RenderContext& graphics, const MusicTexelSpans& texels);

} // namespace vantorel
