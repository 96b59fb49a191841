#include "music/wave_file.h"

#include "error.h"
#include "music/pcm_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <vector>

namespace vantorel {
namespace {

constexpr std::uint32_t HeaderBytes = 44;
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
    putU32(at, HeaderBytes - 8 + dataBytes);
    putTag(at, "WAVE");
    putTag(at, "fmt ");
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

void writeWave(const std::filesystem::path& file, std::uint64_t silenceBytes,
               std::span<const std::uint8_t> pcm) {
    const std::uint64_t dataBytes = silenceBytes + pcm.size();
    if (dataBytes > MaxDataBytes) {
        throw Error("Cannot write " + file.string() + ": the sound does not fit a wave file");
    }
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    const auto header = waveHeader(static_cast<std::uint32_t>(dataBytes));
    stream.write(reinterpret_cast<const char*>(header.data()), header.size());
    const std::vector<char> zeros(64 * 1024, 0);
    for (std::uint64_t left = silenceBytes; left > 0 && stream;) {
        const std::uint64_t chunk = std::min<std::uint64_t>(left, zeros.size());
        stream.write(zeros.data(), static_cast<std::streamsize>(chunk));
        left -= chunk;
    }
    stream.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size()));
    stream.close();
    if (!stream) {
        throw Error("Cannot write " + file.string());
    }
}

} // namespace

void writeCaptureAudio(const std::filesystem::path& directory, std::span<const std::uint8_t> pcm,
                       double startSeconds) {
    const std::filesystem::path file = directory / "audio.wav";
    const double startFrame = std::round(startSeconds * PcmFormat::SampleRate);
    const double silenceBytes = std::max(0.0, -startFrame) * PcmFormat::BytesPerFrame;
    if (!std::isfinite(startFrame) || silenceBytes > static_cast<double>(MaxDataBytes)) {
        throw Error("Cannot write " + file.string() + ": no wave file holds the sound from " +
                    std::to_string(startSeconds) + " s");
    }
    const std::uint64_t songFrames = pcm.size() / PcmFormat::BytesPerFrame;
    const auto first =
        static_cast<std::uint64_t>(std::clamp(startFrame, 0.0, static_cast<double>(songFrames)));
    writeWave(file, static_cast<std::uint64_t>(silenceBytes),
              pcm.subspan(first * PcmFormat::BytesPerFrame, (songFrames - first) * PcmFormat::BytesPerFrame));
}

} // namespace vantorel
