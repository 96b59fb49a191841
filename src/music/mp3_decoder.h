#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace vantorel {

struct DataFile;

// A whole sound track decoded to PcmFormat.
struct DecodedSong {
    double duration = 0;           // seconds: the decoded sample frames / 44100
    std::vector<std::uint8_t> pcm; // duration x 176400 bytes
};

// Decodes an MPEG layer 3, 44100 Hz, stereo file, gapless: the encoder delay and padding that
// an Info tag states are cut. The song is as long as what its frames decode to; a stated length
// only ends it earlier (at the end of an encoder's last frame) and is never trusted beyond what
// the file holds. Throws an Error starting with "musicplayer: " that names the file and the failed check
// when the file is not such a stream. Setting `cancelled` (from another thread) ends the decoding
// early with an Error.
DecodedSong decodeMp3(const DataFile& file, const std::atomic<bool>* cancelled = nullptr);

} // namespace vantorel
