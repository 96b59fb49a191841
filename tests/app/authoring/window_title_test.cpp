// Times as m:ss.mmm, the window title, and how often it changes.
#include "app/authoring/time_text.h"
#include "app/authoring/window_title.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vantorel;

// Formats into a 32-byte buffer, enough for times like 60:01.250, and returns a copy.
std::string formatted(double seconds) {
    char text[32];
    formatTimelineTime(seconds, text, sizeof(text));
    return text;
}

TEST(TimeText, FormatsAndReadsMinutesSecondsAndMilliseconds) {
    EXPECT_EQ(formatted(0), "0:00.000");
    EXPECT_EQ(formatted(75.5), "1:15.500");
    EXPECT_EQ(formatted(59.9999), "0:59.999"); // truncated, never rounded up into the next second
    // Minutes do not wrap into hours: 3601.25 s is 60 minutes and 1.25 s.
    EXPECT_EQ(formatted(3600 + 1.25), "60:01.250");
    EXPECT_EQ(formatted(-3), "0:00.000");

    EXPECT_EQ(parseTimelineTime("1:15.500"), 75.5);
    // Surrounding spaces are ignored and the milliseconds may be left out; a bare number is read
    // as seconds.
    EXPECT_EQ(parseTimelineTime(" 0:07 "), 7.0);
    EXPECT_EQ(parseTimelineTime("12.25"), 12.25);
    // Rejects an empty string, letters, a second colon, a sign, an exponent, a fraction in the
    // minutes, an empty side of the colon and a comma as the decimal mark.
    for (const char* bad : {"", "abc", "1:2:3", "-4", "1e3", "1.5:00", ":", "1:", "12,5"}) {
        EXPECT_FALSE(parseTimelineTime(bad).has_value()) << bad;
    }
}

TEST(WindowTitle, NamesFileSegmentAndTimeAFewTimesASecond) {
    AppState app;
    app.counterFrequency = 1000;
    Scene scene;
    scene.name = "intro";
    for (const char* name : {"approach", "orbit"}) {
        Segment segment;
        segment.name = name;
        // The segments start at ticks 0 and 50, so tick 60 below falls in orbit.
        segment.startTick = static_cast<std::int32_t>(scene.segments.size()) * 50;
        segment.length = 50;
        scene.segments.push_back(segment);
    }
    scene.length = 100;
    app.scenes.push_back(std::move(scene));
    app.totalTicks = 100;
    app.currentTick = 60;
    app.timeSeconds = 5.25f;

    char title[256];
    formatWindowTitle(app, title, sizeof(title));
    EXPECT_STREQ(title, "Vantorel - intro - orbit - 0:05.250"); // the scene's name where no file is known
    app.authoring.sceneFiles = {"scene01.txt"};
    formatWindowTitle(app, title, sizeof(title));
    EXPECT_STREQ(title, "Vantorel - scene01.txt - orbit - 0:05.250");
    LiveErrors& errors = app.authoring.liveErrors;
    formatWindowTitle(app, title, sizeof(title));
    EXPECT_STREQ(title, "Vantorel - scene01.txt - orbit - 0:05.250") << "no error stands";
    errors.entries = {{"Data/shaders/live.hlsl", 10, "error: 'x' : undeclared identifier"}};
    formatWindowTitle(app, title, sizeof(title));
    // While an error stands the title leads with it: the file's name without its directory, its
    // line, and "error".
    EXPECT_STREQ(title, "Vantorel \u2014 live.hlsl:10: error - scene01.txt - orbit - 0:05.250");
    errors.entries.clear();

    std::vector<std::string> titles;
    TitleUpdater updater([&](const char* text) { titles.emplace_back(text); });
    // counterFrequency is 1000, so now counts milliseconds; 101 calls 10 ms apart span one second.
    for (std::int64_t now = 0; now <= 1000; now += 10) { // a second of frames at 100 per second
        app.timeSeconds = 5.25f + static_cast<float>(now) / 1000;
        updater.update(app, now);
    }
    EXPECT_EQ(titles.size(), 5u); // at 0, 250, 500, 750 and 1000 ms
    // The last title shows 5.25 + 1000 / 1000 = 6.25 s.
    EXPECT_EQ(titles.back(), "Vantorel - scene01.txt - orbit - 0:06.250");
    app.paused = true; // unchanged text is not set again
    updater.update(app, 2000);
    EXPECT_EQ(titles.size(), 5u);
}

} // namespace
