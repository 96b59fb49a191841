#pragma once

#include <bit>
#include <cstdint>

namespace vantorel {

// The one PCM format of the sound track, of the audio device and of the capture file:
// signed 16-bit little-endian samples, two channels interleaved (left, right), 44100 Hz.
struct PcmFormat {
    static constexpr std::uint32_t SampleRate = 44100;
    static constexpr std::uint16_t Channels = 2;
    static constexpr std::uint16_t BitsPerSample = 16;
    static constexpr std::uint16_t BytesPerFrame = Channels * BitsPerSample / 8;
    static constexpr std::uint32_t BytesPerSecond = SampleRate * BytesPerFrame;
};

static_assert(PcmFormat::BytesPerSecond == 176400);
// The decoder writes native-endian samples that the device and the wave file take as little-endian.
static_assert(std::endian::native == std::endian::little, "PCM handling assumes a little-endian host");

// The picture runs this far ahead of the audio position (a single-precision constant).
inline constexpr float MusicLeadSeconds = 0.016f;

} // namespace vantorel
