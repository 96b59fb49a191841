// The overlay's frame-time figures over the last seconds.
#include "app/authoring/frame_history.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace vantorel;

TEST(FrameHistory, FiguresCoverTheLatestFramesThatFitTheWindow) {
    FrameHistory history;
    EXPECT_EQ(history.summarize(3).frames, 0u);
    for (int i = 0; i < 100; ++i) {
        history.add(500, 50); // old, slow frames
    }
    for (int i = 1; i <= 99; ++i) {
        history.add(static_cast<float>(i % 3 == 0 ? 30 : 10), 2);
    }
    history.add(12, 4);
    // 2 s hold the last 100 frames (1,640 ms) and no more: the 500 ms frames are out.
    const FrameHistory::Summary summary = history.summarize(2);
    EXPECT_EQ(summary.frames, 100u);
    EXPECT_EQ(summary.medianMilliseconds, 10);
    EXPECT_EQ(summary.worstMilliseconds, 30);
    EXPECT_NEAR(summary.cpuMilliseconds, 2.02, 1e-4);

    std::vector<float> values(1024);
    ASSERT_EQ(history.recent(2, values), 100u);
    EXPECT_EQ(values[0], 10);  // oldest first
    EXPECT_EQ(values[99], 12); // the latest last
    std::vector<float> few(5);
    ASSERT_EQ(history.recent(2, few), 5u);

    // A single frame longer than the window still counts.
    history.add(5000, 1);
    EXPECT_EQ(history.summarize(3).frames, 1u);
    EXPECT_EQ(history.summarize(3).worstMilliseconds, 5000);
}

TEST(FrameHistory, KeepsTheLatestThousandFrames) {
    FrameHistory history;
    for (int i = 0; i < 5000; ++i) {
        history.add(static_cast<float>(i), 0);
    }
    const FrameHistory::Summary summary = history.summarize(1e9f);
    EXPECT_EQ(summary.frames, FrameHistory::Capacity);
    EXPECT_EQ(summary.worstMilliseconds, 4999);
    EXPECT_EQ(summary.medianMilliseconds, 4999 - 512);
}

} // namespace
