// The overlay's timeline bar: pixel columns to ticks and back.
#include "app/authoring/timeline_bar.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace vantorel;

TEST(TimelineBar, EveryTickMapsToItsColumnAndBack) {
    // Wider and narrower than the timeline, at odd offsets and sizes.
    for (const TimelineBar bar : {TimelineBar{8, 1264, 1067}, TimelineBar{0.5f, 333.3f, 12000}, TimelineBar{17, 90, 7}}) {
        for (std::int32_t tick = 0; tick < bar.totalTicks; ++tick) {
            ASSERT_EQ(timelineTickAt(bar, timelineX(bar, tick)), tick) << bar.width << " " << tick;
        }
        EXPECT_FLOAT_EQ(timelineX(bar, 0), bar.left);
        EXPECT_FLOAT_EQ(timelineX(bar, bar.totalTicks), bar.left + bar.width);
        // Each column lies within its tick: the tick's start is at or left of it, the next's right.
        for (float x = bar.left; x < bar.left + bar.width; x += 0.37f) {
            const std::int32_t tick = timelineTickAt(bar, x);
            EXPECT_LE(timelineX(bar, tick), x + 0.01f) << x;
            EXPECT_GT(timelineX(bar, tick + 1), x - 0.01f) << x;
        }
    }
}

TEST(TimelineBar, ColumnsOutsideTheBarClampToItsEnds) {
    const TimelineBar bar{100, 500, 250};
    EXPECT_EQ(timelineTickAt(bar, 99), 0);
    EXPECT_EQ(timelineTickAt(bar, -1e9f), 0);
    EXPECT_EQ(timelineTickAt(bar, 600), 249);
    EXPECT_EQ(timelineTickAt(bar, 1e9f), 249);
    EXPECT_EQ(timelineTickAt(bar, std::nanf("")), 0);
    EXPECT_EQ(timelineTickAt({100, 500, 0}, 300), 0);  // no ticks
    EXPECT_EQ(timelineTickAt({100, 500, -40}, 300), 0); // hostile lengths summed below zero
    EXPECT_EQ(timelineTickAt({100, 0, 250}, 300), 0);   // a window too narrow for the bar
    EXPECT_FLOAT_EQ(timelineX({100, 500, 0}, 3), 100);
}

} // namespace
