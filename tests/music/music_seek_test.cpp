// Seeking the playing sound track to an exact sample frame, and playing it at other speeds.
#include "music/music_player.h"

#include "music/fake_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vantorel;
using vantorel::test::countingSong;
using vantorel::test::FakeAudio;

namespace {

// Unlike the player test, this takes the lead from the library's own constant.
constexpr double Lead = static_cast<double>(MusicLeadSeconds);

// Left and right samples of output frame `frame` in `bytes`.
std::pair<std::int16_t, std::int16_t> frameOf(const std::vector<std::uint8_t>& bytes, std::size_t frame) {
    // memcpy reads two int16 samples without assuming the byte vector's alignment.
    std::int16_t samples[2];
    std::memcpy(samples, bytes.data() + frame * PcmFormat::BytesPerFrame, sizeof(samples));
    return {samples[0], samples[1]};
}

// Counting-song frame k holds the samples 2k and 2k + 1.
std::pair<std::int16_t, std::int16_t> songFrame(std::uint32_t k) {
    // For example, frame 100 holds the samples 200 and 201, so any frame read back names its
    // source frame.
    return {static_cast<std::int16_t>(2 * k), static_cast<std::int16_t>(2 * k + 1)};
}

// After playFrom the clock holds at the target until the fake's counter shows the new audio being
// heard, and only then runs on from there.
TEST(MusicSeek, TheOutputRestartsAtTheExactSampleAndTheClockWaitsUntilItIsHeard) {
    FakeAudio audio;
    const DecodedSong song = countingSong(44100 * 4);
    MusicPlayer player(song, audio.output());
    startMusic(&player);
    audio.play(10 * 1024);
    ASSERT_GT(player.framesPlayed(), 8000u);

    // 88207 is two seconds plus 7 frames, off any 1024-frame buffer boundary.
    const std::uint32_t target = 88200 + 7;
    player.playFrom(target, 1);
    EXPECT_EQ(player.framesPlayed(), target); // the old buffer still sounds; the clock holds there
    const std::vector<std::uint8_t> next = audio.pull(1024);
    EXPECT_EQ(0, std::memcmp(next.data(), song.pcm.data() + std::size_t{target} * 4, next.size()));
    EXPECT_EQ(player.framesPlayed(), target);
    // 512 frames of counter time after the new buffer's fill move the clock exactly 512 frames.
    audio.advanceSeconds(512.0 / 44100);
    EXPECT_EQ(player.framesPlayed(), target + 512);
    EXPECT_NEAR(musicSeconds(player), (target + 512) / 44100.0 + Lead, 1e-9);

    // Backwards: the clock follows at once instead of holding at the later reading.
    player.playFrom(100, 1);
    EXPECT_EQ(player.framesPlayed(), 100u);
    EXPECT_EQ(frameOf(audio.pull(1024), 0), songFrame(100));

    // Near the end: the rest of the song, then silence, and the clock stops at the last frame.
    player.playFrom(player.songFrames() - 10, 1);
    const std::vector<std::uint8_t> tail = audio.pull(1024);
    EXPECT_EQ(frameOf(tail, 9), songFrame(player.songFrames() - 1));
    // The 10 remaining song frames fill the first 40 bytes, and everything after them is zero.
    EXPECT_TRUE(std::all_of(tail.begin() + 40, tail.end(), [](std::uint8_t b) { return b == 0; }));
    audio.advanceSeconds(1);
    EXPECT_EQ(player.framesPlayed(), player.songFrames());
    // A target beyond the song is clamped to its last frame count.
    player.playFrom(player.songFrames() + 5000, 1); // past the end: held at the end
    EXPECT_EQ(player.framesPlayed(), player.songFrames());
}

TEST(MusicSeek, OtherSpeedsResampleTheSongAndTheClockMovesAsFast) {
    FakeAudio audio;
    MusicPlayer player(countingSong(44100 * 2), audio.output());
    startMusic(&player);

    player.playFrom(1000, 2);
    EXPECT_EQ(player.speed(), 2);
    const std::vector<std::uint8_t> fast = audio.pull(1024);
    for (std::uint32_t i : {0u, 1u, 511u, 1023u}) {
        // At speed 2, output frame i is song frame 1000 + 2i with no blending.
        EXPECT_EQ(frameOf(fast, i), songFrame(1000 + 2 * i)) << i; // every other frame, exactly
    }
    audio.advanceSeconds(1024.0 / 44100);
    // 1024 output frames heard at double speed advance the song clock 2048 frames.
    EXPECT_EQ(player.framesPlayed(), 1000u + 2048u);

    player.playFrom(5000, 0.5);
    const std::vector<std::uint8_t> slow = audio.pull(1024);
    EXPECT_EQ(frameOf(slow, 0), songFrame(5000));
    // Midway between frame 5000 (10000, 10001) and frame 5001 (10002, 10003) lies (10001, 10002),
    // so half speed interpolates linearly.
    const std::pair<std::int16_t, std::int16_t> halfway{2 * 5000 + 1, 2 * 5000 + 2};
    EXPECT_EQ(frameOf(slow, 1), halfway);
    EXPECT_EQ(frameOf(slow, 2), songFrame(5001));
    audio.advanceSeconds(1024.0 / 44100);
    // At half speed, 1024 heard output frames cover 512 song frames.
    EXPECT_EQ(player.framesPlayed(), 5000u + 512u);
}

TEST(MusicSeek, TheCounterStandInJumpsAndRunsAtTheSpeed) {
    FakeAudio audio;
    audio.audible = false;
    MusicPlayer player(countingSong(44100 * 10), audio.output());
    startMusic(&player);
    audio.advanceSeconds(1);
    EXPECT_EQ(player.framesPlayed(), 44100u);
    player.playFrom(3 * 44100, 1);
    EXPECT_EQ(player.framesPlayed(), 3u * 44100);
    audio.advanceSeconds(0.5);
    EXPECT_EQ(player.framesPlayed(), 3u * 44100 + 22050);
    player.playFrom(player.framesPlayed(), 2);
    audio.advanceSeconds(1);
    // One second at speed 2 adds 88200 frames to the 3 × 44100 + 22050 already reached.
    EXPECT_EQ(player.framesPlayed(), 3u * 44100 + 22050 + 88200);
    audio.advanceSeconds(100);
    // 100 s would overshoot, so the count stops at the song's 441000 frames.
    EXPECT_EQ(player.framesPlayed(), player.songFrames());
}

TEST(MusicSeek, FrameForATimeIsTheFirstThatReadsThatLate) {
    const std::uint32_t songFrames = 44100 * 100;
    for (double seconds = 0.02; seconds < 99; seconds += 0.37311) {
        const std::uint32_t frame = musicFrameAt(seconds, songFrames);
        ASSERT_GT(frame, 0u) << seconds;
        // The frame is the smallest whose time plus the lead reaches the requested seconds,
        // checked from both sides.
        EXPECT_GE(frame / 44100.0 + Lead, seconds) << seconds;
        EXPECT_LT((frame - 1) / 44100.0 + Lead, seconds) << seconds;
    }
    // 441000 / 44100 + 0.016 = 10.016, so that time maps back to frame 441000 exactly.
    EXPECT_EQ(musicFrameAt(10.016, songFrames), 441000u);
    EXPECT_EQ(musicFrameAt(0, songFrames), 0u);
    EXPECT_EQ(musicFrameAt(-5, songFrames), 0u);
    // Negative and NaN times give frame 0, and times past the song give its frame count.
    EXPECT_EQ(musicFrameAt(std::nan(""), songFrames), 0u);
    EXPECT_EQ(musicFrameAt(1000, songFrames), songFrames);
}

} // namespace
