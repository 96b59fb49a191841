#include "music/playback_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using vantorel::PlaybackClock;

namespace {

constexpr std::int64_t Frequency = 44100; // one counter tick per sample frame keeps the sums exact

TEST(PlaybackClock, ConsumedLessBufferPlusTimeSinceFill) {
    PlaybackClock clock(441000, 1024, Frequency);
    EXPECT_EQ(clock.framesPlayed(500), 0u); // nothing before the first fill
    clock.deviceFilled(3072, 1000);
    EXPECT_EQ(clock.framesPlayed(1000), 2048u);
    EXPECT_EQ(clock.framesPlayed(1500), 2548u);
    // A late fill does not let the reading pass what the device was given.
    EXPECT_EQ(clock.framesPlayed(1000 + 1024), 3072u);
    EXPECT_EQ(clock.framesPlayed(1000 + 5000), 3072u);
}

TEST(PlaybackClock, ReadingsNeverRunBackwards) {
    PlaybackClock clock(441000, 1024, Frequency);
    clock.deviceFilled(2048, 0);
    EXPECT_EQ(clock.framesPlayed(900), 1924u);
    // The next fill comes early: its own estimate (2560 - 1024 + 100) is below the last reading.
    clock.deviceFilled(2560, 800);
    EXPECT_EQ(clock.framesPlayed(900), 1924u);
    EXPECT_EQ(clock.framesPlayed(700), 1924u); // a counter read before the fill's stamp
    EXPECT_EQ(clock.framesPlayed(1300), 2036u);
}

TEST(PlaybackClock, FollowsTheDeviceBetweenFills) {
    // The device takes 512 frames every 512 frames of time; read every 100 frames.
    PlaybackClock clock(441000, 512, Frequency);
    std::int64_t nextFill = 0;
    std::uint32_t previous = 0;
    for (std::int64_t now = 0; now < 44100; now += 100) {
        for (; nextFill <= now; nextFill += 512) {
            clock.deviceFilled(static_cast<std::uint64_t>(nextFill) + 512, nextFill);
        }
        const std::uint32_t played = clock.framesPlayed(now);
        EXPECT_EQ(played, static_cast<std::uint32_t>(now));
        if (now > 0) {
            EXPECT_GT(played, previous);
        }
        previous = played;
    }
}

TEST(PlaybackClock, HoldsAtTheSongsEnd) {
    PlaybackClock clock(44100, 1024, Frequency);
    // The device goes on taking silence after the song.
    clock.deviceFilled(44100 + 4096, 50000);
    EXPECT_EQ(clock.framesPlayed(50000), 44100u);
    EXPECT_EQ(clock.framesPlayed(90000), 44100u);
    clock.deviceFilled(44100 + 8192, 60000);
    EXPECT_EQ(clock.framesPlayed(1'000'000), 44100u);
}

TEST(PlaybackClock, ConcurrentFillsAndReadingsStayOrdered) {
    PlaybackClock clock(2'000'000, 256, Frequency);
    std::atomic<bool> done{false};
    std::thread device([&] {
        for (std::uint64_t fill = 1; fill <= 4000; ++fill) {
            clock.deviceFilled(fill * 256, static_cast<std::int64_t>(fill * 256));
        }
        done = true;
    });
    std::uint32_t previous = 0;
    for (int reading = 0; reading < 200000 && !done; ++reading) {
        const std::uint32_t played = clock.framesPlayed(static_cast<std::int64_t>(reading));
        ASSERT_GE(played, previous);
        ASSERT_LE(played, 4000u * 256);
        previous = played;
    }
    device.join();
    EXPECT_EQ(clock.framesPlayed(4000 * 256 + 256), 4000u * 256);
}

} // namespace
