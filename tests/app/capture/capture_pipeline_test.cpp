#include "app/capture/capture_pipeline.h"

#include "error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>

using namespace vantorel;

namespace {

// Encodes a frame as its first pixel byte after a random delay, so that workers finish out of
// order; records what is written, and which slots were in use at once.
struct RecordingOutput : CaptureOutput {
    std::mutex mutex;
    std::vector<std::int64_t> writtenFrames;
    std::vector<std::uint8_t> writtenBytes;
    std::atomic<int> encoding{0};
    std::atomic<int> mostEncodingAtOnce{0};
    std::int64_t failEncodingAt = -1;
    std::int64_t failWritingAt = -1;

    void encode(std::size_t worker, std::int64_t frame, std::span<const std::uint8_t> pixels,
                std::vector<std::uint8_t>& encoded) override {
        const int now = ++encoding;
        int most = mostEncodingAtOnce;
        while (now > most && !mostEncodingAtOnce.compare_exchange_weak(most, now)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds((frame * 7919 + worker * 31) % 3000));
        --encoding;
        if (frame == failEncodingAt) {
            throw Error("encoding failed");
        }
        encoded.assign(1, pixels[0]);
    }

    void write(std::int64_t frame, std::span<const std::uint8_t> pixels,
               const std::vector<std::uint8_t>& encoded) override {
        if (frame == failWritingAt) {
            throw Error("writing failed");
        }
        std::lock_guard lock(mutex);
        EXPECT_EQ(encoded.at(0), pixels[0]); // the pixels stay valid until written
        writtenFrames.push_back(frame);
        writtenBytes.push_back(encoded[0]);
    }
};

} // namespace

// Frames come out in the order they went in, however the workers finish; no more frames are in
// flight than there are slots; the callback counts every frame.
TEST(CapturePipeline, WritesInOrderWithBoundedSlots) {
    RecordingOutput output;
    constexpr std::size_t Slots = 5;
    std::vector<std::array<std::uint8_t, 4>> pixels(Slots);
    std::vector<std::int64_t> counts;
    {
        CapturePipeline pipeline(output, Slots, 3, [&](std::int64_t written) { counts.push_back(written); });
        for (std::int64_t frame = 100; frame < 160; ++frame) {
            const std::size_t slot = pipeline.acquire();
            ASSERT_LT(slot, Slots);
            pixels[slot][0] = static_cast<std::uint8_t>(frame);
            pipeline.submit(slot, frame, pixels[slot]);
        }
        pipeline.finish();
    }
    ASSERT_EQ(output.writtenFrames.size(), 60u);
    for (std::size_t i = 0; i < 60; ++i) {
        EXPECT_EQ(output.writtenFrames[i], static_cast<std::int64_t>(100 + i));
        EXPECT_EQ(output.writtenBytes[i], static_cast<std::uint8_t>(100 + i));
    }
    EXPECT_LE(output.mostEncodingAtOnce.load(), 3);
    ASSERT_EQ(counts.size(), 60u);
    EXPECT_EQ(counts.back(), 60);
}

// A failure on a worker or on the writing thread reaches the caller, which stops waiting.
TEST(CapturePipeline, FailuresReachTheCaller) {
    for (const bool inEncoding : {true, false}) {
        RecordingOutput output;
        (inEncoding ? output.failEncodingAt : output.failWritingAt) = 5;
        std::array<std::uint8_t, 4> pixels{};
        const std::string message = test::errorText([&] {
            CapturePipeline pipeline(output, 3, 2, nullptr);
            for (std::int64_t frame = 0; frame < 1000; ++frame) {
                pipeline.submit(pipeline.acquire(), frame, pixels);
            }
            pipeline.finish();
        });
        EXPECT_EQ(message, inEncoding ? "encoding failed" : "writing failed");
        EXPECT_LE(output.writtenFrames.size(), 5u);
    }
}

// Dropping a pipeline with frames still queued stops its threads: the frame being encoded is
// finished, the queued ones are neither encoded nor written.
TEST(CapturePipeline, StopsWithFramesQueued) {
    struct SlowOutput : CaptureOutput {
        std::atomic<int> encoded{0};
        std::atomic<int> written{0};
        void encode(std::size_t, std::int64_t, std::span<const std::uint8_t>,
                    std::vector<std::uint8_t>&) override {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ++encoded;
        }
        void write(std::int64_t, std::span<const std::uint8_t>, const std::vector<std::uint8_t>&) override {
            ++written;
        }
    } output;
    std::array<std::uint8_t, 4> pixels{};
    {
        CapturePipeline pipeline(output, 4, 1, nullptr);
        for (std::int64_t frame = 0; frame < 4; ++frame) {
            pipeline.submit(pipeline.acquire(), frame, pixels);
        }
    }
    // Each encode takes 300 ms, so only a pipeline that drained its queue gets to four.
    EXPECT_LT(output.encoded.load(), 4);
    EXPECT_LT(output.written.load(), 4);
}
