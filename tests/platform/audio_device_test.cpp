// The SDL audio device on SDL's dummy driver, which runs its thread in real time but plays
// nothing, so no sound card is needed.
#include "platform/audio_device.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace vantorel::platform;

namespace {

// Each test starts with SDL pointed at the dummy driver, and the variable is removed afterwards so
// it is unset for whatever runs next.
struct AudioDeviceTest : ::testing::Test {
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
};

TEST_F(AudioDeviceTest, DummyDriverCallsFillWithWholeFramesAndIsNotAudible) {
    std::atomic<int> calls{0};
    std::atomic<std::uint32_t> lastBytes{0};
    // The callback runs on SDL's audio thread, so what it records goes through atomics. It zeroes
    // its buffer, keeps the last byte count and counts its calls.
    AudioDeviceOpening opening = openAudioDevice([&](std::uint8_t* out, std::uint32_t byteCount) {
        std::fill(out, out + byteCount, std::uint8_t{0});
        lastBytes = byteCount;
        ++calls;
    });
    ASSERT_TRUE(opening.device) << opening.failure;
    EXPECT_FALSE(opening.device->audible());
    const std::uint32_t frames = opening.device->bufferFrames();
    EXPECT_GT(frames, 0u);

    // Waiting 100 ms before start() shows that opening alone never calls the callback.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(calls, 0) << "filled before start";
    opening.device->start();
    // Waits at most 200 × 10 ms = 2 s for three calls, and stops early once they have happened.
    for (int wait = 0; wait < 200 && calls < 3; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(calls, 3);
    // Each callback is asked for whole frames at four bytes each; for example, 1024 frames give
    // 4096 bytes.
    EXPECT_EQ(lastBytes, frames * 4);

    // Destroying the device must stop the callbacks and also shut down SDL's audio subsystem.
    opening.device.reset();
    const int afterClose = calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(calls, afterClose);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST_F(AudioDeviceTest, UnknownDriverGivesNoDeviceAndAReason) {
    // This replaces the dummy driver set in SetUp. The failed open must still leave SDL audio
    // uninitialised.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    AudioDeviceOpening opening = openAudioDevice([](std::uint8_t*, std::uint32_t) {});
    EXPECT_EQ(opening.device, nullptr);
    EXPECT_FALSE(opening.failure.empty());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

} // namespace
