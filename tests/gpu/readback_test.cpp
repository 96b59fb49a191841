#include "gpu/device.h"
#include "gpu_test_support.h"

#include <gtest/gtest.h>

#include <array>

using namespace vantorel;
using namespace vantorel::gpu;

namespace {

struct ReadbackTest : ::testing::Test {
    Device device{test::testDeviceConfig(16, 8)};

    void TearDown() override { EXPECT_EQ(device.stats().validationMessages, 0u); }

    void clear(int grey) {
        const float value = static_cast<float>(grey) / 255.0f;
        const float rgba[] = {value, 0.0f, 1.0f, 1.0f};
        device.clearColor(device.backBuffer(), rgba);
    }

    // Every pixel of a readback is (B, G, R, A) = (255, 0, grey, 255).
    void expectFrame(std::span<const std::uint8_t> bytes, int grey, const char* what) {
        ASSERT_EQ(bytes.size(), 16u * 8u * 4u) << what;
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            ASSERT_EQ(bytes[i], 255) << what << " at byte " << i;
            ASSERT_EQ(bytes[i + 1], 0) << what << " at byte " << i;
            ASSERT_EQ(bytes[i + 2], grey) << what << " at byte " << i;
            ASSERT_EQ(bytes[i + 3], 255) << what << " at byte " << i;
        }
    }
};

} // namespace

// More frames in flight than the device has frame slots: each readback keeps its own frame,
// whichever order they are read in.
TEST_F(ReadbackTest, EachFrameLandsInItsOwnReadback) {
    std::array<Readback*, 5> readbacks{};
    for (std::size_t k = 0; k < readbacks.size(); ++k) {
        readbacks[k] = device.createReadback();
        ASSERT_NE(readbacks[k], nullptr);
        clear(static_cast<int>(40 * k + 10));
        device.copyBackBuffer(readbacks[k]);
        device.present();
    }
    expectFrame(device.readbackPixels(readbacks[4]), 170, "the last frame");
    for (std::size_t k = 0; k < readbacks.size(); ++k) {
        expectFrame(device.readbackPixels(readbacks[k]), static_cast<int>(40 * k + 10), "frame in order");
    }
    // A readback used again holds the new frame.
    clear(99);
    device.copyBackBuffer(readbacks[0]);
    device.present();
    expectFrame(device.readbackPixels(readbacks[0]), 99, "the reused readback");
    expectFrame(device.readbackPixels(readbacks[1]), 50, "an older frame, untouched");
}

// A copy read before the frame is presented holds the back buffer as it stood at the copy, and
// the frame goes on drawing afterwards.
TEST_F(ReadbackTest, CopyReadBeforePresentIsTheBackBufferAtTheCopy) {
    Readback* early = device.createReadback();
    Readback* late = device.createReadback();
    ASSERT_TRUE(early && late);
    clear(30);
    device.copyBackBuffer(early);
    expectFrame(device.readbackPixels(early), 30, "read inside the frame");
    clear(60);
    device.copyBackBuffer(late);
    device.present();
    expectFrame(device.readbackPixels(late), 60, "the rest of the frame");
    expectFrame(device.readbackPixels(early), 30, "the first copy");
    const auto whole = device.readBackBuffer();
    EXPECT_EQ(whole[0], 60); // the synchronous readback still sees the frame (RGBA)
}
