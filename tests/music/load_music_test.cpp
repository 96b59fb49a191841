/*
 * Tests loadMusic against a temporary data directory. The fixture routes file reads through a
 * DataFiles registry and sends log lines to a captured console. The scripted FakeAudio stands in
 * for the sound device, so the tests can check that loading decodes the song without ever opening
 * a device. Error cases are compared as the exact text of the thrown error.
 */
#include "music/load_music.h"

#include "assets/data_files.h"
#include "error.h"
#include "music/fake_audio.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>

using vantorel::test::errorText;

using namespace vantorel;
using vantorel::test::FakeAudio;
using vantorel::test::TempDir;

namespace {

struct LoadMusicTest : ::testing::Test {
    TempDir dir;
    std::ostringstream console;
    // Declared after dir and console because it is built from both, and members are constructed in
    // declaration order.
    DataFiles dataFiles{dir.path(), console};
    FakeAudio audio;

    void addSong(const std::string& source, const std::string& name) {
        std::filesystem::copy_file(std::string(VANTOREL_SOURCE_DIR) + "/tests/data/music/" + source,
                                   dir.path() / name);
    }

    std::string loadError(const std::string& name) {
        // Each call hands loadMusic a fresh MusicOutput bound to the same FakeAudio.
        return errorText([&] { loadMusic(name, dataFiles, console, audio.output()); });
    }
};

TEST_F(LoadMusicTest, DecodesTheSongThroughTheRegistry) {
    addSong("sine_44100_stereo.mp3", "song.mp3");
    const auto music = loadMusic("song.mp3", dataFiles, console, audio.output());
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(console.str(), "Loading music file: song.mp3\nLoading file: song.mp3\n");
    // 100019 stereo 16-bit frames at 4 bytes each give 400076 bytes, about 2.27 s at 44100 Hz.
    EXPECT_EQ(music->pcmSize(), 100019u * 4);
    EXPECT_EQ(music->duration(), 100019 / 44100.0);
    EXPECT_FALSE(music->started());
    EXPECT_EQ(audio.opened, 0); // loading plays nothing
    ASSERT_EQ(dataFiles.entries().size(), 1u);
    EXPECT_EQ(dataFiles.entries().begin()->first, "song.mp3");
}

TEST_F(LoadMusicTest, NoMusicNameIsAnErrorUnlessOptional) {
    addSong("sine_44100_stereo.mp3", "song.mp3");
    EXPECT_EQ(loadError(""), "No music file defined!");
    EXPECT_EQ(loadMusic("", dataFiles, console, audio.output(), MusicRequirement::Optional), nullptr);
    // An optional empty name logs nothing and registers no file.
    EXPECT_EQ(console.str(), "");
    EXPECT_TRUE(dataFiles.entries().empty());
}

TEST_F(LoadMusicTest, FileErrorsNameTheSong) {
    EXPECT_EQ(loadError("missing.mp3"), "Cannot open missing.mp3");
    // A name that climbs out of the data directory gets the same message as a missing file.
    EXPECT_EQ(loadError("../song.mp3"), "Cannot open ../song.mp3");
    addSong("sine_48000_stereo.mp3", "fast.mp3");
    EXPECT_EQ(loadError("fast.mp3"),
              "musicplayer: inputFormat->nSamplesPerSec == 44100 failed: fast.mp3 is 48000 Hz; "
              "the sound track must be 44100 Hz stereo");
}

} // namespace
