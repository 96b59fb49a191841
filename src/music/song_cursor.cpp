/*
 * Fills audio output from the song at the cursor. readSong uses a plain copy when the cursor sits
 * on a whole frame at speed 1 and linear interpolation otherwise. Both paths move the cursor
 * forward by the number of frames written times the speed.
 */
#include "music/song_cursor.h"

#include "music/pcm_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantorel {
namespace {

std::int16_t sampleAt(std::span<const std::uint8_t> pcm, std::uint64_t frame, int channel) {
    std::int16_t value = 0;
    // memcpy is used instead of a cast because the byte span gives no alignment guarantee for
    // int16 samples.
    std::memcpy(&value, pcm.data() + frame * PcmFormat::BytesPerFrame + channel * 2, 2);
    return value;
}

void copyExact(std::span<const std::uint8_t> pcm, SongCursor& cursor, std::uint8_t* out, std::uint32_t frameCount) {
    const std::uint64_t songFrames = pcm.size() / PcmFormat::BytesPerFrame;
    const auto from = static_cast<std::uint64_t>(cursor.frame);
    // Example: with a 1000-frame song, the cursor at 990 and 64 frames asked, 10 frames are copied
    // and 54 zeroed. From frame 1000 on, nothing is copied.
    const std::uint64_t copied = from < songFrames ? std::min<std::uint64_t>(frameCount, songFrames - from) : 0;
    if (copied > 0) {
        std::memcpy(out, pcm.data() + from * PcmFormat::BytesPerFrame, copied * PcmFormat::BytesPerFrame);
    }
    std::memset(out + copied * PcmFormat::BytesPerFrame, 0, (frameCount - copied) * PcmFormat::BytesPerFrame);
    cursor.frame += frameCount;
}

void resample(std::span<const std::uint8_t> pcm, SongCursor& cursor, std::uint8_t* out, std::uint32_t frameCount) {
    const std::uint64_t songFrames = pcm.size() / PcmFormat::BytesPerFrame;
    for (std::uint32_t i = 0; i < frameCount; ++i, cursor.frame += cursor.speed) {
        const double whole = std::floor(cursor.frame);
        const auto index = static_cast<std::uint64_t>(whole);
        // weight is the fraction past the whole frame: frame 10.25 blends samples 10 and 11 with
        // weights 0.75 and 0.25.
        const double weight = cursor.frame - whole;
        for (int channel = 0; channel < PcmFormat::Channels; ++channel) {
            std::int16_t value = 0;
            if (index < songFrames) {
                const double a = sampleAt(pcm, index, channel);
                // The last song frame blends toward silence instead of reading past the buffer.
                const double b = index + 1 < songFrames ? sampleAt(pcm, index + 1, channel) : 0.0;
                value = static_cast<std::int16_t>(std::lround(a + (b - a) * weight));
            }
            std::memcpy(out + std::size_t{i} * PcmFormat::BytesPerFrame + channel * 2, &value, 2);
        }
    }
}

} // namespace

void readSong(std::span<const std::uint8_t> pcm, SongCursor& cursor, std::uint8_t* out, std::uint32_t frameCount) {
    if (cursor.speed == 1 && cursor.frame == std::floor(cursor.frame)) {
        copyExact(pcm, cursor, out, frameCount);
    } else {
        resample(pcm, cursor, out, frameCount);
    }
}

} // namespace vantorel
