/*
 * Writes a PCM wave file with the standard 44-byte header for a span of song frames, padding with
 * zeroed frames where the span lies outside the song. waveHeader builds the header from PcmFormat
 * using explicit little-endian byte writes. writeWaveFile splits the span into silence, song and
 * silence. All output goes through a FileReplacement that is committed only after the last write.
 */
#include "music/wave_file.h"

#include "error.h"
#include "music/pcm_format.h"
#include "platform/file_replacement.h"

#include <algorithm>
#include <array>
#include <limits>

namespace vantorel {
namespace {

constexpr std::uint32_t HeaderBytes = 44;
// The RIFF size field holds 36 plus the data bytes in 32 bits, so the data may be at most
// UINT32_MAX - 36 bytes.
constexpr std::uint64_t MaxDataBytes = std::numeric_limits<std::uint32_t>::max() - (HeaderBytes - 8);

void putU16(std::uint8_t*& at, std::uint16_t value) {
    *at++ = static_cast<std::uint8_t>(value);
    *at++ = static_cast<std::uint8_t>(value >> 8);
}

void putU32(std::uint8_t*& at, std::uint32_t value) {
    putU16(at, static_cast<std::uint16_t>(value));
    putU16(at, static_cast<std::uint16_t>(value >> 16));
}

void putTag(std::uint8_t*& at, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) {
        *at++ = static_cast<std::uint8_t>(tag[i]);
    }
}

std::array<std::uint8_t, HeaderBytes> waveHeader(std::uint32_t dataBytes) {
    std::array<std::uint8_t, HeaderBytes> header{};
    std::uint8_t* at = header.data();
    putTag(at, "RIFF");
    // The RIFF chunk size counts everything after its own 8-byte tag and size field.
    putU32(at, HeaderBytes - 8 + dataBytes);
    putTag(at, "WAVE");
    putTag(at, "fmt ");
    // 16 is the size of the PCM fmt chunk body that follows.
    putU32(at, 16);
    putU16(at, 1); // PCM
    putU16(at, PcmFormat::Channels);
    putU32(at, PcmFormat::SampleRate);
    putU32(at, PcmFormat::BytesPerSecond);
    putU16(at, PcmFormat::BytesPerFrame);
    putU16(at, PcmFormat::BitsPerSample);
    putTag(at, "data");
    putU32(at, dataBytes);
    return header;
}

void writeSilence(platform::FileReplacement& file, std::uint64_t bytes) {
    static const std::array<std::uint8_t, 64 * 1024> Zeros{};
    for (std::uint64_t left = bytes; left > 0;) {
        const std::uint64_t chunk = std::min<std::uint64_t>(left, Zeros.size());
        file.write(std::span(Zeros).first(static_cast<std::size_t>(chunk)));
        left -= chunk;
    }
}

} // namespace

void writeWaveFile(const std::filesystem::path& file, std::span<const std::uint8_t> pcm, SampleSpan span) {
    const std::int64_t songFrames = static_cast<std::int64_t>(pcm.size() / PcmFormat::BytesPerFrame);
    const std::int64_t frames = std::max<std::int64_t>(0, span.end - span.first);
    // A reversed or oversized span throws here, before any FileReplacement is made or anything is
    // written.
    if (span.end < span.first || static_cast<std::uint64_t>(frames) > MaxDataBytes / PcmFormat::BytesPerFrame) {
        throw Error("Cannot write " + file.string() + ": the sound does not fit a wave file");
    }
    // [first, end) split into silence before the song, the song's part, and silence after it.
    const std::int64_t songFirst = std::clamp<std::int64_t>(span.first, 0, songFrames);
    const std::int64_t songEnd = std::clamp<std::int64_t>(span.end, songFirst, songFrames);
    const std::int64_t before = std::clamp<std::int64_t>(songFirst - span.first, 0, frames);
    const std::int64_t during = songEnd - songFirst;
    // Example: for a 100-frame song and span [-10, 120), the parts are before 10, during 100 and
    // after 10. For span [150, 200), the parts are before 0, during 0 and after 50.
    const std::int64_t after = frames - before - during;

    platform::FileReplacement out(file);
    // The MaxDataBytes check above keeps this byte count within 32 bits.
    const auto header = waveHeader(static_cast<std::uint32_t>(frames * PcmFormat::BytesPerFrame));
    out.write(header);
    writeSilence(out, static_cast<std::uint64_t>(before) * PcmFormat::BytesPerFrame);
    out.write(pcm.subspan(static_cast<std::size_t>(songFirst) * PcmFormat::BytesPerFrame,
                          static_cast<std::size_t>(during) * PcmFormat::BytesPerFrame));
    writeSilence(out, static_cast<std::uint64_t>(after) * PcmFormat::BytesPerFrame);
    // Until commit, everything written sits under the temporary name described in the header.
    out.commit();
}

void writeCaptureAudio(const std::filesystem::path& directory, std::span<const std::uint8_t> pcm, SampleSpan span) {
    writeWaveFile(directory / "audio.wav", pcm, span);
}

} // namespace vantorel
