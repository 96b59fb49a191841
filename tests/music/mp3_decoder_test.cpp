#include "music/mp3_decoder.h"

#include "assets/data_files.h"
#include "error.h"
#include "music/pcm_format.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>

using vantorel::test::errorText;

using namespace vantorel;

namespace {

const std::string MusicData = std::string(VANTOREL_SOURCE_DIR) + "/tests/data/music/";

// tools/make_test_sounds.sh: left 441 Hz, right 882 Hz, amplitude 0.5, 100019 frames.
constexpr std::uint32_t SineFrames = 100019;

DataFile readData(const std::string& file, const std::string& name) {
    std::ifstream stream(MusicData + file, std::ios::binary);
    EXPECT_TRUE(stream) << file;
    const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    return test::makeDataFile(name, bytes);
}

std::string decodeError(const DataFile& file) {
    return errorText([&] { decodeMp3(file); });
}

float sampleAt(const DecodedSong& song, std::size_t frame, int channel) {
    std::int16_t value;
    std::memcpy(&value, song.pcm.data() + frame * PcmFormat::BytesPerFrame + channel * 2, 2);
    return static_cast<float>(value) / 32768.0f;
}

TEST(Mp3Decoder, LengthIsExactToTheSample) {
    const DecodedSong song = decodeMp3(readData("sine_44100_stereo.mp3", "sine.mp3"));
    EXPECT_EQ(song.duration, SineFrames / 44100.0);
    // Whole frames: 176400 x duration taken literally would truncate to 400075 here.
    EXPECT_EQ(song.pcm.size(), std::size_t{SineFrames} * 4);
}

TEST(Mp3Decoder, SineKeepsFrequencyLevelChannelsAndTiming) {
    const DecodedSong song = decodeMp3(readData("sine_44100_stereo.mp3", "sine.mp3"));
    ASSERT_EQ(song.pcm.size(), std::size_t{SineFrames} * 4);
    const struct {
        int channel;
        double frequency;
    } channels[] = {{0, 441.0}, {1, 882.0}};
    for (const auto& [channel, frequency] : channels) {
        // Compared with the source wave sample by sample: gapless decoding keeps it in phase
        // from the first frame on (an encoder or decoder delay would shift it by over 500 frames).
        double worst = 0;
        double squares = 0;
        int crossings = 0;
        const std::size_t first = 2000;
        const std::size_t last = SineFrames - 2000;
        for (std::size_t frame = first; frame < last; ++frame) {
            const double expected = 0.5 * std::sin(2 * std::numbers::pi * frequency * frame / 44100.0);
            const double actual = sampleAt(song, frame, channel);
            worst = std::max(worst, std::abs(actual - expected));
            squares += actual * actual;
            crossings += (sampleAt(song, frame - 1, channel) < 0) != (actual < 0);
        }
        const double seconds = static_cast<double>(last - first) / 44100.0;
        EXPECT_LT(worst, 0.02) << "channel " << channel;
        EXPECT_NEAR(std::sqrt(squares / static_cast<double>(last - first)), 0.5 / std::sqrt(2.0), 0.005)
            << "channel " << channel;
        EXPECT_NEAR(crossings / (2 * seconds), frequency, 1.0) << "channel " << channel;
    }
}

TEST(Mp3Decoder, TruncatedFileEndsWhereItsDataEnds) {
    const DataFile whole = readData("sine_44100_stereo.mp3", "sine.mp3");
    const DecodedSong full = decodeMp3(whole);
    const std::string half(reinterpret_cast<const char*>(whole.bytes), whole.size / 2);
    const DecodedSong song = decodeMp3(test::makeDataFile("half.mp3", half));
    // The stated length is not made up with silence: the song is what the frames hold.
    EXPECT_GT(song.pcm.size(), full.pcm.size() * 4 / 10);
    EXPECT_LT(song.pcm.size(), full.pcm.size() * 6 / 10);
    EXPECT_EQ(song.duration, static_cast<double>(song.pcm.size() / 4) / 44100.0);
    // Still gapless from its first frame on.
    EXPECT_TRUE(std::equal(song.pcm.begin(), song.pcm.begin() + 176400, full.pcm.begin()));
}

TEST(Mp3Decoder, AppendedStreamIsCutAtTheStatedLength) {
    const DataFile once = readData("sine_44100_stereo.mp3", "sine.mp3");
    std::string twice(reinterpret_cast<const char*>(once.bytes), once.size);
    twice += twice;
    const DecodedSong song = decodeMp3(test::makeDataFile("twice.mp3", twice));
    EXPECT_EQ(song.duration, SineFrames / 44100.0);
    EXPECT_EQ(song.pcm, decodeMp3(once).pcm);
}

// The sine file with the frame count of its Xing tag replaced.
DataFile withStatedFrames(std::uint32_t mpegFrames, const std::string& name) {
    const DataFile whole = readData("sine_44100_stereo.mp3", name);
    std::string bytes(reinterpret_cast<const char*>(whole.bytes), whole.size);
    const std::size_t tag = bytes.find("Xing");
    EXPECT_NE(tag, std::string::npos);
    for (int i = 0; i < 4; ++i) {
        bytes[tag + 8 + i] = static_cast<char>(mpegFrames >> (24 - 8 * i));
    }
    return test::makeDataFile(name, bytes);
}

TEST(Mp3Decoder, StatedLengthNeverOutlastsTheDecodedSound) {
    const DecodedSong honest = decodeMp3(readData("sine_44100_stereo.mp3", "sine.mp3"));
    // 900000 frames are over 6 hours, twice the real 88 frames still fits the bytes: both decode
    // to what the 88 frames hold, the encoder delay cut, only the padding left at the end.
    for (const std::uint32_t stated : {900000u, 176u}) {
        const DecodedSong song = decodeMp3(withStatedFrames(stated, "long.mp3"));
        EXPECT_GE(song.pcm.size(), std::size_t{SineFrames} * 4) << stated;
        EXPECT_LE(song.pcm.size(), std::size_t{SineFrames + 1152} * 4) << stated;
        EXPECT_LE(song.pcm.capacity(), song.pcm.size() * 9 / 8) << stated;
        EXPECT_TRUE(std::equal(honest.pcm.begin(), honest.pcm.end(), song.pcm.begin())) << stated;
    }
}

TEST(Mp3Decoder, InfoTagWithoutUsableLengthIsDecodedWithoutIt) {
    // 1 frame cannot hold the encoder delay and padding the tag states, and 0 frames states
    // no length: either way every frame of the file plays (88 and the tag's own, undelayed).
    for (const std::uint32_t stated : {1u, 0u}) {
        const DecodedSong song = decodeMp3(withStatedFrames(stated, "short.mp3"));
        EXPECT_GE(song.pcm.size(), std::size_t{88} * 1152 * 4) << stated;
        EXPECT_LE(song.pcm.size(), std::size_t{89} * 1152 * 4) << stated;
        EXPECT_EQ(song.duration, static_cast<double>(song.pcm.size() / 4) / 44100.0) << stated;
    }
}

TEST(Mp3Decoder, FileWithoutInfoTagIsScannedFrameByFrame) {
    // No encoder tag: no gapless trimming, every one of the 23 frames of 1152 samples counts
    // (a length estimated from the first frame's bit rate would be off for this VBR file).
    const DecodedSong song = decodeMp3(readData("sine_untagged.mp3", "untagged.mp3"));
    EXPECT_EQ(song.pcm.size(), 23u * 1152 * 4);
    EXPECT_EQ(song.duration, 23 * 1152 / 44100.0);
    double squares = 0;
    for (std::size_t frame = 22000; frame < 24000; ++frame) {
        squares += sampleAt(song, frame, 0) * sampleAt(song, frame, 0);
    }
    EXPECT_NEAR(std::sqrt(squares / 2000), 0.5 / std::sqrt(2.0), 0.01);
}

TEST(Mp3Decoder, EachFailedCheckNamesFileAndProblem) {
    const struct {
        std::string file;
        std::string name;
        std::string message;
    } cases[] = {
        {"sine_48000_stereo.mp3", "soundtrack.mp3",
         "musicplayer: inputFormat->nSamplesPerSec == 44100 failed: soundtrack.mp3 is 48000 Hz; "
         "the sound track must be 44100 Hz stereo"},
        {"sine_44100_mono.mp3", "mono.mp3",
         "musicplayer: inputFormat->nChannels == 2 failed: mono.mp3 has 1 channel (mono); "
         "the sound track must be 44100 Hz stereo"},
        {"sine_44100_layer2.mp2", "layer2.mp3",
         "musicplayer: inputFormat->wFormatTag == WAVE_FORMAT_MPEGLAYER3 failed: layer2.mp3 is MPEG layer 2; "
         "the sound track must be MPEG layer 3 (MP3)"},
        {"not_mp3.wav", "song.mp3",
         "musicplayer: mediaType->majortype == WMMEDIATYPE_Audio failed: song.mp3 holds no MPEG audio "
         "stream; "
         "the sound track must be an MP3 file"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(decodeError(readData(entry.file, entry.name)), entry.message) << entry.file;
    }
}

// Sound tracks in other formats (made by ffmpeg when it is installed) get the same explanation
// after the decoder's check text.
TEST(Mp3Decoder, OtherAudioFormatsAreNamedAsNotMp3) {
    if (std::system("command -v ffmpeg > /dev/null") != 0) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    test::TempDir dir;
    for (const char* extension : {"ogg", "flac", "m4a", "wav"}) {
        const std::string file = (dir.path() / (std::string("s.") + extension)).string();
        const std::string command =
            "ffmpeg -v error -y -f lavfi -i sine=sample_rate=44100:duration=1 -ac 2 '" + file + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream stream(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
        EXPECT_EQ(
            decodeError(test::makeDataFile("song.mp3", bytes)),
            "musicplayer: mediaType->majortype == WMMEDIATYPE_Audio failed: song.mp3 holds no MPEG audio "
            "stream; the sound track must be an MP3 file")
            << extension;
    }
}

TEST(Mp3Decoder, EmptyOrTextFileIsNotMp3) {
    const std::string notMp3 =
        "musicplayer: mediaType->majortype == WMMEDIATYPE_Audio failed: x.mp3 holds no MPEG "
        "audio stream; the sound track must be an MP3 file";
    EXPECT_EQ(decodeError(test::makeDataFile("x.mp3", "")), notMp3);
    EXPECT_EQ(decodeError(test::makeDataFile("x.mp3", "Scene { music = \"x.mp3\" }\n")), notMp3);
    EXPECT_EQ(decodeError(test::makeDataFile("x.mp3", std::string(5000, '\xff'))), notMp3);
}

} // namespace
