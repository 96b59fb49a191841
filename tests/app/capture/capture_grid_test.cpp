#include "app/capture/capture_grid.h"

#include <gtest/gtest.h>

using namespace vantorel;

// Frame n shows n / fps seconds: a start picks the first frame not before it, decimal starts
// land on the frame they name, and a timeline's end leaves out the frame that falls on it.
TEST(CaptureGrid, StartsPickTheFirstFrameOfTheGridNotBeforeThem) {
    EXPECT_EQ(firstFrameAt(0, 30), 0);
    EXPECT_EQ(firstFrameAt(0.5, 10), 5);
    EXPECT_EQ(firstFrameAt(0.51, 10), 6); // between two frames: the later one
    EXPECT_EQ(firstFrameAt(0.1, 30), 3);  // 0.1 * 30 is 3.0000000000000004 in doubles
    EXPECT_EQ(firstFrameAt(1.0 / 3.0, 3), 1);
    EXPECT_EQ(firstFrameAt(10.7, 30), 321);
    EXPECT_EQ(firstFrameAt(1.0000001 / 30, 30), 2); // a ten-millionth of a frame late is late
    EXPECT_EQ(firstFrameAt(999999.5, 60), 59999970);

    EXPECT_DOUBLE_EQ(frameSeconds(321, 30), 10.7);
    EXPECT_EQ(frameSeconds(3, 30), 0.1);
    EXPECT_EQ(frameSeconds(90, 30), 3.0);
    // Large frame numbers stay exact where a running sum of 1 / fps would drift.
    EXPECT_EQ(frameSeconds(4000000000LL * 7 + 3, 7), 4000000000.0 + 3.0 / 7);
    EXPECT_EQ(frameFileName(0), "frame_00000.png");
    EXPECT_EQ(frameFileName(99999), "frame_99999.png");
    EXPECT_EQ(frameFileName(123456), "frame_123456.png");
    EXPECT_EQ(frameFileName(60000000000LL), "frame_60000000000.png");
}

TEST(CaptureGrid, FramesToTheEndOfTheTimeline) {
    // 116 ticks are exactly 10 s: at 30 fps frames 0..299 show times before the end.
    EXPECT_EQ(framesToEnd(0, 116, 30), 300);
    EXPECT_EQ(framesToEnd(299, 116, 30), 1);
    EXPECT_EQ(framesToEnd(300, 116, 30), 0); // frame 300 shows the end itself
    EXPECT_EQ(framesToEnd(5000, 116, 30), 0);
    // 1 tick is 5/58 s: frame 0 and (at 30 fps) frames 1 and 2 (2/30 < 5/58 < 3/30).
    EXPECT_EQ(framesToEnd(0, 1, 30), 3);
    EXPECT_EQ(framesToEnd(0, 0, 30), 0);
    // 1072 ticks at 30 fps: 1072 * 150 / 58 = 2772.4 -> 2773 frames.
    EXPECT_EQ(framesToEnd(0, 1072, 30), 2773);
    // Extreme options do not overflow.
    EXPECT_EQ(framesToEnd(0, 2147483647, 2147483647), 397559139149346605LL);
}

// The sound of frames [first, first + count) at 44100 samples per second, rounded to the
// nearest sample; consecutive ranges share their boundary, so their files join exactly.
TEST(CaptureGrid, SoundSpansRoundAndJoin) {
    EXPECT_EQ(soundSpan({0, 30}, 30).first, 0);
    EXPECT_EQ(soundSpan({0, 30}, 30).end, 44100);
    // 1 frame at 60 fps is 735 samples; at 7 fps 6300; at 11 fps 4009.09 -> 4009.
    EXPECT_EQ(soundSpan({1, 1}, 60).first, 735);
    EXPECT_EQ(soundSpan({1, 1}, 11).first, 4009);
    // 1 frame at 88200 fps is half a sample: halves round up.
    EXPECT_EQ(soundSpan({1, 2}, 88200).first, 1);
    EXPECT_EQ(soundSpan({1, 2}, 88200).end, 2);
    // 2 frames at 3 fps: 29400 samples; 1 frame at 13 fps: 3392.3 -> 3392, 2 frames: 6784.6 -> 6785.
    EXPECT_EQ(soundSpan({1, 1}, 13).end, 6785);

    const FrameRange whole{17, 1001};
    std::int64_t next = soundSpan(whole, 13).first;
    for (std::int32_t part = 0; part < 7; ++part) {
        const FrameRange piece = rangePart(whole, part, 7);
        const SampleSpan span = soundSpan(piece, 13);
        EXPECT_EQ(span.first, next) << part;
        next = span.end;
    }
    EXPECT_EQ(next, soundSpan(whole, 13).end);
    // Frame numbers in the billions: exact.
    EXPECT_EQ(soundSpan({3000000000LL, 1}, 60).first, 2205000000000LL);
    EXPECT_EQ(soundSpan({3000000000LL, 1}, 60).end, 2205000000735LL);
}

TEST(CaptureGrid, PartsCoverTheRangeInOrder) {
    const FrameRange range{10, 7};
    EXPECT_EQ(rangePart(range, 0, 1).first, 10);
    EXPECT_EQ(rangePart(range, 0, 1).count, 7);
    std::int64_t expected = 10;
    std::int64_t total = 0;
    for (std::int32_t part = 0; part < 3; ++part) {
        const FrameRange piece = rangePart(range, part, 3);
        EXPECT_EQ(piece.first, expected);
        EXPECT_GE(piece.count, 2);
        EXPECT_LE(piece.count, 3);
        expected += piece.count;
        total += piece.count;
    }
    EXPECT_EQ(total, 7);
    // More parts than frames: some are empty.
    EXPECT_EQ(rangePart({0, 2}, 0, 4).count, 0);
    EXPECT_EQ(rangePart({0, 2}, 3, 4).count, 1);
}
