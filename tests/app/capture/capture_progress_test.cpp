#include "app/capture/capture_progress.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace vantorel;

TEST(CaptureProgress, LineShowsFramesSpeedAndTimeLeft) {
    EXPECT_EQ(progressLine(0, 2775, 0), "0 / 2775 frames");
    EXPECT_EQ(progressLine(300, 2775, 30), "300 / 2775 frames, 10.0 frames per second, 4:08 left");
    EXPECT_EQ(progressLine(2775, 2775, 100), "2775 / 2775 frames, 27.8 frames per second, 0:00 left");
}

// Without a terminal: one line at each tenth, none in between, and none twice.
TEST(CaptureProgress, WithoutATerminalALineAtEachTenth) {
    std::ostringstream out;
    {
        CaptureProgress progress(out, false, 20);
        for (int done = 1; done <= 20; ++done) {
            progress.update(done, done * 0.5);
        }
        progress.finish();
    }
    std::istringstream lines(out.str());
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) {
        all.push_back(line);
    }
    ASSERT_EQ(all.size(), 10u) << out.str();
    EXPECT_EQ(all.front(), "2 / 20 frames, 2.0 frames per second, 0:09 left");
    EXPECT_EQ(all.back(), "20 / 20 frames, 2.0 frames per second, 0:00 left");

    std::ostringstream few;
    CaptureProgress three(few, false, 3);
    three.update(1, 1);
    three.update(2, 2);
    three.update(3, 3);
    EXPECT_EQ(few.str(), "1 / 3 frames, 1.0 frames per second, 0:02 left\n2 / 3 frames, 1.0 frames per second, "
                         "0:01 left\n3 / 3 frames, 1.0 frames per second, 0:00 left\n");
}

// On a terminal one line is rewritten in place, at most four times a second, always at the end,
// and ended once.
TEST(CaptureProgress, OnATerminalOneLineRewrittenInPlace) {
    std::ostringstream out;
    {
        CaptureProgress progress(out, true, 100);
        for (int done = 1; done <= 100; ++done) {
            progress.update(done, done * 0.01);
        }
    }
    const std::string text = out.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 5); // at 0, 0.25, 0.5, 0.75 s and the end
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_EQ(text.substr(0, 16), "\r1 / 100 frames,");
    const std::string last = "\r100 / 100 frames, 100.0 frames per second, 0:00 left\x1b[K\n";
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

// The time left goes by the speed since the first frame: a first frame that took ten seconds
// (a software renderer builds its shaders) does not keep the estimate long.
TEST(CaptureProgress, TimeLeftLeavesOutTheFirstFrame) {
    std::ostringstream out;
    CaptureProgress progress(out, false, 100);
    for (int done = 1; done <= 50; ++done) {
        progress.update(done, 10 + (done - 1) * 0.1);
    }
    // 14.9 s so far: the average (3.4 frames per second) would say 0:15 left; 49 frames in 4.9 s.
    EXPECT_NE(out.str().find("50 / 100 frames, 3.4 frames per second, 0:05 left\n"), std::string::npos)
        << out.str();
}
