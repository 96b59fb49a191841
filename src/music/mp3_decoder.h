#pragma once

#include <cstdint>
#include <vector>

namespace vantorel {

struct DataFile;

// A whole sound track decoded to PcmFormat.
struct DecodedSong {
    double duration = 0;           // seconds: the stream's exact sample count / 44100
    std::vector<std::uint8_t> pcm; // duration x 176400 bytes, zero where nothing was decoded
};

// Decodes an MPEG layer 3, 44100 Hz, stereo file, gapless, to the exact length that the stream
// reports. Throws an Error starting with "musicplayer: " that names the file and the failed check
// when the file is not such a stream.
DecodedSong decodeMp3(const DataFile& file);

} // namespace vantorel
