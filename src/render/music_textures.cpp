/*
 * Creates and refreshes the three one-channel float textures that carry the song's spectrum,
 * waveform and FFT data to the shaders. createMusicTextures must run once, after the device
 * exists, and before any uploadMusicTextures. It stores the textures in RenderContext::music,
 * fills them with silence and registers them by name in the TextureStore. Each upload then
 * rewrites all three from the caller's texel spans and counts the upload and its bytes.
 */
#include "render/music_textures.h"

#include "error.h"
#include "render/render_context.h"
#include "render/texture_store.h"

#include <algorithm>
#include <array>

namespace vantorel {
namespace {

// Used only for the second (waveform) row. The spectrum row and both FFT textures start at 0.
constexpr float SilentWaveform = 0.5f; // (1 + 0) / 2

// One float per texel, so the row pitch is width * 4 bytes: 2048 for the 512-wide spectrum, 4096
// for the 1024-wide FFTs. A null texture from the device becomes an Error, so callers never see
// null.
gpu::Texture* createMusicTexture(gpu::Device& device, std::uint32_t width, std::uint32_t height,
                                 const float* texels) {
    gpu::Texture* texture = device.createStreamingTexture(
        {width, height, gpu::Format::R32Float, false, false}, texels, width * sizeof(float));
    if (!texture) {
        throw Error("Cannot create the music textures");
    }
    return texture;
}

} // namespace

void createMusicTextures(RenderContext& graphics, TextureStore& textures) {
    gpu::Device& device = *graphics.device;
    std::array<float, SpectrumTexelCount> spectrum{};
    // Texels 0..511 are the spectrum row and stay 0. Texels 512..1023 are the waveform row and are
    // set to the silent level.
    std::fill(spectrum.begin() + SpectrumTextureWidth, spectrum.end(), SilentWaveform);
    // One zero array serves as the initial data for both FFT textures.
    const std::array<float, FftTexelCount> fft{};
    MusicTextures& music = graphics.music;
    music.spectrum = createMusicTexture(device, SpectrumTextureWidth, SpectrumTextureHeight, spectrum.data());
    music.fft = createMusicTexture(device, FftTextureWidth, 1, fft.data());
    music.fftSmoothed = createMusicTexture(device, FftTextureWidth, 1, fft.data());
    // Names are registered only after all three textures exist. A creation failure throws before
    // any of them is added to the store.
    textures.addTexture("#spectrum", music.spectrum);
    textures.addTexture("#fft", music.fft);
    textures.addTexture("#fftsmoothed", music.fftSmoothed);
}

void uploadMusicTextures(RenderContext& graphics, const MusicTexelSpans& texels) {
    gpu::Device& device = *graphics.device;
    MusicTextures& music = graphics.music;
    // The && chain stops at the first failed update, so later textures are not touched. The Error
    // is then thrown before the counters change.
    const bool updated =
        device.updateTexture(music.spectrum, texels.spectrum.data(), SpectrumTextureWidth * sizeof(float)) &&
        device.updateTexture(music.fft, texels.fft.data(), FftTextureWidth * sizeof(float)) &&
        device.updateTexture(music.fftSmoothed, texels.fftSmoothed.data(), FftTextureWidth * sizeof(float));
    if (!updated) {
        throw Error("Cannot update the music textures");
    }
    // Counted only when all three updates succeed. Every upload adds the same (1024 + 1024 + 1024)
    // floats * 4 = 12288 bytes, because the spans have fixed sizes.
    music.uploads++;
    music.bytesUploaded +=
        texels.spectrum.size_bytes() + texels.fft.size_bytes() + texels.fftSmoothed.size_bytes();
}

} // namespace vantorel
