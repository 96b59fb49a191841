/*
 * Checks that MusicPlayer hands its decoded song to the fake audio device and that musicSeconds
 * reports the heard position plus a fixed lead. startMusic opens the device once, and each pull of
 * the fake device then copies the next song bytes, padding with zero bytes past the end. When the
 * device fails to open or plays nothing, the player closes it again and keeps time by the fake's
 * counter, still held at the song's end. stopMusic closes the device and resets the owning
 * pointer, and replaceSong swaps the song's bytes while playback carries on from the same frame.
 */
#include "music/music_player.h"

#include "music/fake_audio.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace vantorel;
using vantorel::test::countingSong;
using vantorel::test::FakeAudio;

namespace {

// The float 0.016 widened to double, so that the exact EXPECT_EQ checks of musicSeconds below
// compare against the same value bit for bit.
constexpr double Lead = static_cast<double>(0.016f);

TEST(MusicPlayer, StartHandsTheWholeSongToTheDeviceOnce) {
    FakeAudio audio;
    const DecodedSong song = countingSong(3000);
    MusicPlayer player(song, audio.output());
    EXPECT_EQ(audio.opened, 0);
    // 3000 frames of 16-bit stereo at 4 bytes each give 12000 bytes, and no device is opened
    // before startMusic.
    EXPECT_EQ(player.pcmSize(), 12000u);
    EXPECT_EQ(player.songFrames(), 3000u);

    startMusic(&player);
    ASSERT_TRUE(audio.started);
    EXPECT_TRUE(player.playsAudibly());
    const auto first = audio.pull(1024);
    const auto second = audio.pull(1024);
    // This pull covers frames 2048 .. 3071, of which only 3000 - 2048 = 952 exist.
    const auto third = audio.pull(1024); // 952 song frames, then silence
    const auto after = audio.pull(1024);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), song.pcm.begin()));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), song.pcm.begin() + 4096));
    EXPECT_TRUE(std::equal(third.begin(), third.begin() + 952 * 4, song.pcm.begin() + 8192));
    EXPECT_TRUE(std::all_of(third.begin() + 952 * 4, third.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](std::uint8_t b) { return b == 0; }));

    // A second start must leave the open count at 1, and a null player must simply be ignored.
    startMusic(&player); // no restart
    EXPECT_EQ(audio.opened, 1);
    startMusic(nullptr);
}

TEST(MusicPlayer, ClockFollowsADeviceThatPlaysInRealTime) {
    FakeAudio audio;
    MusicPlayer player(countingSong(44100 * 12), audio.output());
    // Before any fill the reading is the lead alone.
    EXPECT_EQ(musicSeconds(player), Lead); // not started
    startMusic(&player);
    EXPECT_EQ(musicSeconds(player), Lead);
    const std::int64_t start = audio.now;
    for (int fill = 0; fill < 200; ++fill) {
        audio.pull(1024);
        // Read at several moments of each buffer period.
        for (int step = 0; step < 4; ++step) {
            const double elapsed = static_cast<double>(audio.now - start) / FakeAudio::Frequency;
            // The tolerance is one sample frame, so the clock must move between fills as well as
            // at them.
            EXPECT_NEAR(musicSeconds(player), elapsed + Lead, 1.0 / 44100) << fill << " " << step;
            audio.advanceSeconds(256.0 / 44100);
        }
    }
}

TEST(MusicPlayer, TenSecondsOfFramesReadTenPointZeroSixteen) {
    FakeAudio audio;
    // Buffers of 441 frames make every fill exactly a hundredth of a second.
    audio.bufferFrames = 441;
    MusicPlayer player(countingSong(44100 * 12), audio.output());
    startMusic(&player);
    // 1001 pulls take 441441 frames, but the last buffer is only queued, so 441000 frames (10 s)
    // count as heard.
    for (int fill = 0; fill < 1001; ++fill) { // 441441 frames consumed, 441000 heard
        audio.pull(441);
    }
    EXPECT_EQ(player.framesPlayed(), 441000u);
    EXPECT_EQ(musicSeconds(player), 441000 / 44100.0 + Lead);
    // Also checked in single precision, where 10 + 0.016 must come out as the float 10.016.
    EXPECT_EQ(static_cast<float>(musicSeconds(player)), 10.016f);
}

TEST(MusicPlayer, WithoutAudibleDeviceTheCounterKeepsTimeAndSaysSoOnce) {
    // One device fails to open with a message, and one opens but is inaudible; each must name its
    // reason on the console exactly once.
    const struct {
        std::string failure;
        bool audible;
        std::string reason;
    } cases[] = {{"no audio device found", true, "no audio device found"},
                 {"", false, "the audio driver plays nothing"}};
    for (const auto& entry : cases) {
        FakeAudio audio;
        audio.failure = entry.failure;
        audio.audible = entry.audible;
        std::ostringstream console;
        MusicPlayer player(countingSong(44100 * 2), audio.output(&console));
        startMusic(&player);
        EXPECT_FALSE(player.playsAudibly());
        EXPECT_EQ(audio.opened, audio.closed); // an inaudible device is closed again
        EXPECT_EQ(musicSeconds(player), Lead);
        audio.advanceSeconds(0.5);
        EXPECT_EQ(musicSeconds(player), 0.5 + Lead);
        audio.advanceSeconds(10);
        // The song lasts 2 s, so 10.5 s of counter time still reads 2 s plus the lead.
        EXPECT_EQ(musicSeconds(player), 2.0 + Lead); // held at the song's end
        // Starting again must not print a second line, which the single-line console check below
        // proves.
        startMusic(&player);
        EXPECT_EQ(console.str(),
                  "No audio output (" + entry.reason + "): the demo keeps time by the performance counter\n");
    }
}

TEST(MusicPlayer, StopClosesTheDeviceAndReleasesThePlayer) {
    FakeAudio audio;
    auto music = std::make_unique<MusicPlayer>(countingSong(44100), audio.output());
    startMusic(music.get());
    audio.pull(1024);
    stopMusic(music);
    EXPECT_EQ(music, nullptr);
    EXPECT_EQ(audio.closed, 1);
    // After the stop the fake no longer holds a fill callback.
    EXPECT_FALSE(audio.fill); // the device can no longer reach the freed song
    stopMusic(music);         // nothing left to stop
    EXPECT_EQ(audio.closed, 1);
}

} // namespace

TEST(MusicPlayer, ReplacedSongPlaysOnFromTheSamePositionAndTheClockStopsAtItsEnd) {
    FakeAudio audio;
    MusicPlayer player(countingSong(44100), audio.output());
    startMusic(&player);
    audio.play(8192); // 8192 frames taken by the device
    const double before = musicSeconds(player);

    DecodedSong louder = countingSong(12000);
    // XOR with 0x5A makes each byte of the new song differ from the counting song at the same
    // position, so the next pull shows which song was read.
    for (std::uint8_t& byte : louder.pcm) {
        byte = static_cast<std::uint8_t>(byte ^ 0x5A);
    }
    const DecodedSong expected = louder;
    player.replaceSong(std::move(louder));
    EXPECT_EQ(player.songFrames(), 12000u);
    EXPECT_GE(musicSeconds(player), before) << "the clock does not jump back";

    const auto next = audio.pull(1024); // frames 8192 .. 9215 of the new song
    EXPECT_TRUE(std::equal(next.begin(), next.end(), expected.pcm.begin() + 8192 * 4));
    audio.advanceSeconds(1024.0 / 44100);
    // 8192 + 1024 + 8192 frames lie well past the new song's 12000, so this buffer and all later
    // ones are silent.
    audio.play(8192); // past the new song's end: silence, and the clock holds at it
    const auto after = audio.pull(1024);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](std::uint8_t b) { return b == 0; }));
    audio.advanceSeconds(1.0);
    // The clock holds at the new song's 12000 frames, not the old song's 44100.
    EXPECT_NEAR(musicSeconds(player), 12000.0 / 44100 + Lead, 1e-6);
}
