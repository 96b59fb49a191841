// Sound tracks: decodeMp3 of the file bytes.

#include "error.h"
#include "fuzz_support.h"
#include "music/mp3_decoder.h"
#include "music/pcm_format.h"

#include <cmath>

using namespace vantorel;
using vantorel::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DecodedSong song;
    try {
        // A decode that throws ends the run; only decoded songs are checked.
        song = decodeMp3(fuzz::makeDataFile("music.mp3", data, size));
    } catch (const Error&) {
        return 0;
    }
    check(song.pcm.size() % PcmFormat::BytesPerFrame == 0, "whole sample frames");
    const double frames = static_cast<double>(song.pcm.size() / PcmFormat::BytesPerFrame);
    // The duration in seconds times the sample rate must be within half a frame of the counted
    // frames.
    check(std::fabs(song.duration * PcmFormat::SampleRate - frames) < 0.5, "duration matches the PCM");
    return 0;
}
