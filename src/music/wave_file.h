#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace vantorel {

// Writes DIRECTORY/audio.wav, 44100 Hz 16-bit stereo, for an offline capture whose first frame shows
// `startSeconds`: the song from that position on, so that the video and the sound start together. A negative
// start is preceded by that much silence; a start past the end gives an empty sound. Throws "Cannot write " +
// the file's path on any failure.
void writeCaptureAudio(const std::filesystem::path& directory, std::span<const std::uint8_t> pcm,
                       double startSeconds);

} // namespace vantorel
