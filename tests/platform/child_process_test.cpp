/*
 * Runs real programs through sh to check the child process wrapper. Data written to the child's
 * input arrives whole, and finish() returns the exit code while output() holds what the child
 * printed on both streams. Writes to a child that has already ended report failure, a child killed
 * by a signal is reported as 128 plus the signal, and a program that cannot be found is neither
 * found by findProgram nor started.
 */
#include "platform/child_process.h"

#include "error.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <vector>

using vantorel::test::errorText;

using namespace vantorel;
using vantorel::test::TempDir;

TEST(ChildProcess, FeedsTheProgramAndKeepsWhatItPrints) {
    TempDir dir;
    const std::string file = (dir.path() / "received").string();
    platform::ChildProcess child({"sh", "-c", "cat > '" + file + "'; echo said; echo complained >&2; exit 3"});
    // The byte at i is i × 7 truncated to eight bits, so a dropped or shifted byte shows up in the
    // comparison below.
    std::vector<std::uint8_t> data(3 << 20); // more than a pipe holds
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 7);
    }
    EXPECT_TRUE(child.write(data));
    EXPECT_EQ(child.finish(), 3);
    // Standard output and standard error end up together in one string, in the order the child
    // printed them.
    EXPECT_EQ(child.output(), "said\ncomplained\n");
    const std::string received = dir.read("received");
    ASSERT_EQ(received.size(), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), received.begin(), [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
}

// A program that stops reading makes the writes fail instead of ending this process.
TEST(ChildProcess, WritesToAProgramThatEndedFail) {
    platform::ChildProcess child({"sh", "-c", "exit 0"});
    const std::vector<std::uint8_t> data(4 << 20, 1);
    EXPECT_FALSE(child.write(data));
    EXPECT_EQ(child.finish(), 0);
    platform::ChildProcess killed({"sh", "-c", "kill -9 $$"});
    // A child killed by SIGKILL reports 128 + 9 = 137.
    EXPECT_EQ(killed.finish(), 128 + 9);
}

TEST(ChildProcess, MissingProgramsAreFoundNowhereAndCannotStart) {
    EXPECT_TRUE(platform::findProgram("sh").has_value());
    EXPECT_FALSE(platform::findProgram("vantorel-no-such-program").has_value());
    EXPECT_FALSE(platform::findProgram("/nonexistent/sh").has_value());
    // Constructing a child for a program that cannot be found throws, and the message names the
    // program.
    EXPECT_EQ(errorText([&] {
                  platform::ChildProcess child({"vantorel-no-such-program", "-x"});
              }),
              "Cannot start vantorel-no-such-program");
}
