#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace vantorel {

// Sample frames [first, end) of a song; what lies before its start or past its end is silence.
struct SampleSpan {
    std::int64_t first = 0;
    std::int64_t end = 0;
};

// Writes `file`, 44100 Hz 16-bit stereo, holding `span` of the song `pcm`. The file is made under a
// temporary name and renamed over `file`, so a link there is replaced, never followed. Throws
// "Cannot write " + the file's path on any failure, also when the sound does not fit a wave file.
void writeWaveFile(const std::filesystem::path& file, std::span<const std::uint8_t> pcm, SampleSpan span);

// The sound of an offline capture: DIRECTORY/audio.wav holding `span`.
void writeCaptureAudio(const std::filesystem::path& directory, std::span<const std::uint8_t> pcm, SampleSpan span);

} // namespace vantorel
