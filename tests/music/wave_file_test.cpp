/*
 * Checks writeCaptureAudio, which writes audio.wav into a directory holding the frames from first
 * up to end of a 16-bit stereo 44100 Hz song, with silence wherever the span leaves the song. Each
 * expected file is the 44-byte header built here followed by the expected sample bytes, compared
 * whole. Bad spans and unwritable paths throw Error, and an existing link at audio.wav is replaced
 * rather than followed.
 */
#include "music/wave_file.h"

#include "error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <vector>

using vantorel::test::errorText;

using namespace vantorel;
using vantorel::test::TempDir;

namespace {

// The 44-byte header of a 44100 Hz 16-bit stereo PCM wave file holding `dataBytes` bytes.
std::string header(std::uint32_t dataBytes) {
    // Four little-endian bytes, as the RIFF format stores its integers.
    auto u32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    // The RIFF size is 36 header bytes plus the data, followed by PCM format 1, 2 channels, 44100
    // Hz, 176400 bytes a second (44100 × 4), 4-byte frames and 16 bits.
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

TEST(WaveFile, CaptureAudioHoldsExactlyTheSpan) {
    TempDir dir;
    const auto pcm = tenFrames();
    writeCaptureAudio(dir.path(), pcm, {0, 10});
    EXPECT_EQ(dir.read("audio.wav"), header(40) + bytes(pcm, 0));
    // The span {3, 10} is frames 3 .. 9: 7 × 4 = 28 bytes starting at byte 12.
    writeCaptureAudio(dir.path(), pcm, {3, 10});
    EXPECT_EQ(dir.read("audio.wav"), header(28) + bytes(pcm, 12));
    writeCaptureAudio(dir.path(), pcm, {3, 5});
    EXPECT_EQ(dir.read("audio.wav"), header(8) + std::string(pcm.begin() + 12, pcm.begin() + 20));
    // An empty span still writes a valid header with no data.
    writeCaptureAudio(dir.path(), pcm, {4, 4});
    EXPECT_EQ(dir.read("audio.wav"), header(0));
}

// The span may reach past either end of the song: silence fills it, so the file always holds
// end - first frames.
TEST(WaveFile, SilenceFillsTheSpanOutsideTheSong) {
    TempDir dir;
    const auto pcm = tenFrames();
    // The two frames before the start become 8 zero bytes, followed by all 40 song bytes.
    writeCaptureAudio(dir.path(), pcm, {-2, 10});
    EXPECT_EQ(dir.read("audio.wav"), header(48) + std::string(8, '\0') + bytes(pcm, 0));
    // The span {8, 13} holds song frames 8 and 9, then 3 silent frames of 12 bytes.
    writeCaptureAudio(dir.path(), pcm, {8, 13});
    EXPECT_EQ(dir.read("audio.wav"), header(20) + bytes(pcm, 32) + std::string(12, '\0'));
    // 69980 frames, all past the song, give 279920 zero bytes.
    writeCaptureAudio(dir.path(), pcm, {20, 70000});
    EXPECT_EQ(dir.read("audio.wav"), header(279920) + std::string(279920, '\0'));
    // With an empty song, the span {-1, 1} is two silent frames.
    writeCaptureAudio(dir.path(), {}, {-1, 1});
    EXPECT_EQ(dir.read("audio.wav"), header(8) + std::string(8, '\0'));
}

TEST(WaveFile, FailuresNameTheFile) {
    TempDir dir;
    const auto pcm = tenFrames();
    // The expected message joins the directory path and "/audio.wav".
    const std::string missing = (dir.path() / "missing").string();
    EXPECT_EQ(errorText([&] {
                  writeCaptureAudio(dir.path() / "missing", pcm, {0, 10});
              }),
              "Cannot write " + missing + "/audio.wav");
    // 2^31 frames × 4 bytes is 2^33 bytes, past what the header's 32-bit size fields can hold.
    EXPECT_THROW(writeCaptureAudio(dir.path(), pcm, {0, std::int64_t{1} << 31}), Error); // past 4 GiB
    EXPECT_THROW(writeCaptureAudio(dir.path(), pcm, {5, 4}), Error);
}

// A link at audio.wav is replaced by the file, never written through.
TEST(WaveFile, ALinkAtTheFileIsReplaced) {
    TempDir dir;
    dir.write("elsewhere.txt", "keep");
    std::filesystem::create_symlink(dir.path() / "elsewhere.txt", dir.path() / "audio.wav");
    const auto pcm = tenFrames();
    // The one frame {0, 1} lands in a real file, while the link's old target keeps its text.
    writeCaptureAudio(dir.path(), pcm, {0, 1});
    EXPECT_EQ(dir.read("elsewhere.txt"), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "audio.wav"));
    EXPECT_EQ(dir.read("audio.wav"), header(4) + std::string(pcm.begin(), pcm.begin() + 4));
}

} // namespace
