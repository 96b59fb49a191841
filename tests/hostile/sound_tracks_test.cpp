// Sound tracks whose Info tag lies about their length: the song is what its frames decode to.
#include "hostile/hostile_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace vantorel::test;

namespace {

constexpr std::uint64_t MiB = 1 << 20;
// tools/make_test_sounds.sh: 100019 sample frames in 88 MPEG frames of 1152, behind an Info tag.
constexpr std::uint64_t SineFrames = 100019;

std::string sineWithStatedFrames(std::uint32_t mpegFrames) {
    std::ifstream stream(std::string(VANTOREL_SOURCE_DIR) + "/tests/data/music/sine_44100_stereo.mp3",
                         std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    const std::size_t tag = bytes.find("Xing");
    EXPECT_NE(tag, std::string::npos);
    for (int i = 0; i < 4; ++i) {
        bytes[tag + 8 + static_cast<std::size_t>(i)] = static_cast<char>(mpegFrames >> (24 - 8 * i));
    }
    return bytes;
}

// An ID3v2 tag header announcing `size` bytes of tag body (sizes are 7 bits per byte).
std::string id3Header(std::uint32_t size) {
    std::string header = "ID3\x03";
    header += std::string(2, '\0');
    for (int shift = 21; shift >= 0; shift -= 7) {
        header += static_cast<char>((size >> shift) & 0x7F);
    }
    return header;
}

struct SoundTrackDemo : HostileDemo {
    // Captures four seconds at one frame a second with Data/m.mp3 as the sound track: audio.wav
    // holds the song and silence after it.
    MeasuredRun captureWithSong() const {
        dir.write("Data/s.txt", "Scene { music = \"m.mp3\" }\nSegment { length = 5 }\n");
        return runMeasured(dir.path(), {"-width", "32", "-height", "16", "-capture", "cap", "-fps", "1", "-frames",
                                        "4", "-scene", "s.txt"});
    }
    // Sample frames of audio.wav up to the last one that is not silent.
    std::uint64_t wavePcmFrames() const {
        std::ifstream stream(dir.path() / "cap/audio.wav", std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
        std::uint64_t frames = (bytes.size() - 44) / 4;
        while (frames > 0 && bytes.compare(44 + (frames - 1) * 4, 4, std::string(4, '\0')) == 0) {
            --frames;
        }
        return frames;
    }
};

// Standard error without the capture's progress lines.
std::string messages(const MeasuredRun& run) {
    std::istringstream lines(run.err);
    std::string line, kept;
    while (std::getline(lines, line)) {
        if (line.find(" frames, ") == std::string::npos) {
            kept += line + "\n";
        }
    }
    return kept;
}

TEST(HostileSoundTracks, StatedLengthBeyondTheFramesDecodesWhatIsThere) {
    SoundTrackDemo demo;
    // 870000 frames stated (over 6 hours, 4 GB of sound) behind a 30 MB tag of zeros.
    writeWithHole(demo.data("m.mp3"), id3Header(30 * MiB), 30 * MiB, sineWithStatedFrames(870000));
    const MeasuredRun run = demo.captureWithSong();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(messages(run), "");
    expectBounded(run, 30 * MiB);
    // The frames hold the song and at most the encoder's padding at its end.
    EXPECT_GE(demo.wavePcmFrames(), SineFrames);
    EXPECT_LE(demo.wavePcmFrames(), SineFrames + 1152);
}

TEST(HostileSoundTracks, InfoTagWithoutUsableLengthPlaysEveryFrame) {
    SoundTrackDemo demo;
    // 1 frame cannot hold the encoder delay and padding; 0 frames states nothing (and the 30 MB
    // tag in front would make a length estimated from the file size a half-hour song).
    for (const std::uint32_t stated : {1u, 0u}) {
        writeWithHole(demo.data("m.mp3"), id3Header(30 * MiB), 30 * MiB, sineWithStatedFrames(stated));
        const MeasuredRun run = demo.captureWithSong();
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(messages(run), "") << stated;
        expectBounded(run, 30 * MiB);
        EXPECT_GE(demo.wavePcmFrames(), 88u * 1152) << stated;
        EXPECT_LE(demo.wavePcmFrames(), 89u * 1152) << stated;
    }
}

} // namespace
