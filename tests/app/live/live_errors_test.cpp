/*
 * Checks how compiler diagnostics become standing live errors, and how those errors become the
 * window title: the first error shapes the title and a count of the rest is added to it.
 */
#include "app/authoring/window_title.h"
#include "app/live/diagnostics.h"

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

TEST(LiveErrors, CompilerErrorLinesBecomeEntriesAndTheFirstNamesTheTitle) {
    const std::vector<LiveError> errors = parseDiagnostics(
        "Data/shaders/live.hlsl:10: error: 'colour' : undeclared identifier\n"
        "Data/include/common.hlsl:3: warning: implicit truncation\n"
        "Data/shaders/live.hlsl: error: entry point PS failed to compile\n"
        "Data/include/a:b.hlsl:7: error: 'x' : syntax error\r\n"
        "note: 12: not a file\n"
        "Data/x.hlsl:0: error: no line\n");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].file, "Data/shaders/live.hlsl");
    EXPECT_EQ(errors[0].line, 10);
    EXPECT_EQ(errors[0].message, "error: 'colour' : undeclared identifier");
    // The colon inside "a:b.hlsl" stays part of the file name, and only the final number is taken
    // as the line.
    EXPECT_EQ(errors[1].file, "Data/include/a:b.hlsl");
    EXPECT_EQ(errors[1].line, 7);

    const auto title = [](const LiveErrors& standing) {
        char text[64];
        formatErrorTitle(standing, text, sizeof(text));
        return std::string(text);
    };
    LiveErrors standing;
    EXPECT_EQ(title(standing), "Vantorel");
    standing.entries = errors;
    // The title shows only the base name of the first entry and its line, and counts the other
    // entries as "(+1 more)".
    EXPECT_EQ(title(standing), "Vantorel \u2014 live.hlsl:10: error (+1 more)");
    standing.entries = {{"Data/scene01.txt", 0, "Error in scene01.txt : } expected"}};
    EXPECT_EQ(title(standing), "Vantorel \u2014 scene01.txt: error");
}

} // namespace
