#pragma once

#include <cstdint>
#include <span>

namespace vantorel {

// Where the audio output reads the song and how fast it moves through it.
struct SongCursor {
    double frame = 0; // song frame the next output frame starts at; fractional below normal speed
    double speed = 1; // song frames per output frame
};

// Writes `frameCount` output frames of PcmFormat to `out`, reading `pcm` (the song, in the same
// format) from the cursor on, and moves the cursor past them. At speed 1 from a whole frame the
// song is copied exactly; at other speeds it is resampled by linear interpolation, so the pitch
// follows the speed. Output past the end of the song is silence.
void readSong(std::span<const std::uint8_t> pcm, SongCursor& cursor, std::uint8_t* out, std::uint32_t frameCount);

} // namespace vantorel
