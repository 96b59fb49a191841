#include "music/wave_file.h"

#include "error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vantorel;
using vantorel::test::TempDir;

namespace {

// The 44-byte header of a 44100 Hz 16-bit stereo PCM wave file holding `dataBytes` bytes.
std::string header(std::uint32_t dataBytes) {
    auto u32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    return "RIFF" + u32(36 + dataBytes) + "WAVEfmt " + u32(16) + std::string("\x01\x00\x02\x00", 4) +
           u32(44100) + u32(176400) + std::string("\x04\x00\x10\x00", 4) + "data" + u32(dataBytes);
}

// Ten frames whose bytes are 0, 1, 2, ... 39.
std::vector<std::uint8_t> tenFrames() {
    std::vector<std::uint8_t> pcm(40);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = static_cast<std::uint8_t>(i);
    }
    return pcm;
}

std::string bytes(const std::vector<std::uint8_t>& pcm, std::size_t from) {
    return std::string(pcm.begin() + static_cast<std::ptrdiff_t>(from), pcm.end());
}

TEST(WaveFile, CaptureAudioStartsAtTheCapturesStartTime) {
    TempDir dir;
    const auto pcm = tenFrames();
    writeCaptureAudio(dir.path(), pcm, 0);
    EXPECT_EQ(dir.read("audio.wav"), header(40) + bytes(pcm, 0));
    writeCaptureAudio(dir.path(), pcm, 3 / 44100.0);
    EXPECT_EQ(dir.read("audio.wav"), header(28) + bytes(pcm, 12));
    writeCaptureAudio(dir.path(), pcm, 2.5 / 44100.0); // nearest frame
    EXPECT_EQ(dir.read("audio.wav"), header(28) + bytes(pcm, 12));
    writeCaptureAudio(dir.path(), pcm, 10 / 44100.0);
    EXPECT_EQ(dir.read("audio.wav"), header(0));
    writeCaptureAudio(dir.path(), pcm, 70.0);
    EXPECT_EQ(dir.read("audio.wav"), header(0));
}

TEST(WaveFile, StartBeforeTheSongIsPrecededBySilence) {
    TempDir dir;
    const auto pcm = tenFrames();
    writeCaptureAudio(dir.path(), pcm, -2 / 44100.0);
    EXPECT_EQ(dir.read("audio.wav"), header(48) + std::string(8, '\0') + bytes(pcm, 0));
}

TEST(WaveFile, FailuresNameTheFile) {
    TempDir dir;
    const auto pcm = tenFrames();
    const std::string missing = (dir.path() / "missing").string();
    try {
        writeCaptureAudio(dir.path() / "missing", pcm, 0);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.text(), "Cannot write " + missing + "/audio.wav");
    }
    EXPECT_THROW(writeCaptureAudio(dir.path(), pcm, std::nan("")), Error);
    EXPECT_THROW(writeCaptureAudio(dir.path(), pcm, -1e9), Error); // silence past 4 GiB
}

} // namespace
