// Names with control bytes: every message and progress line stays one line of plain text.
#include "hostile/hostile_run.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vantorel::test;

namespace {

// No byte that a terminal acts on: lines end in line feeds and hold no other control byte.
bool plainLines(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\n') || byte == 0x7F;
    });
}

TEST(HostileNames, ControlBytesInNamesAreEscapedInMessagesAndProgressLines) {
    HostileDemo demo;
    // Sets the terminal title, clears the screen and breaks the line.
    const MeasuredRun texture = demo.capture(meshScene({"a\x1b]0;X\x07\x1b[2J\nb"}));
    expectRefused(texture, "Cannot open a\\x1b]0;X\\x07\\x1b[2J\\nb");
    EXPECT_NE(texture.out.find("Loading file: a\\x1b]0;X\\x07\\x1b[2J\\nb\n"), std::string::npos)
        << texture.out;
    EXPECT_TRUE(plainLines(texture.out)) << texture.out;

    const MeasuredRun scene = runMeasured(demo.dir.path(), {"-capture", "cap", "-scene", "a\nb\rc\td\x7f"});
    expectRefused(scene, "Cannot open a\\nb\\rc\\td\\x7f");
    EXPECT_EQ(scene.out, "Loading file: a\\nb\\rc\\td\\x7f\n");

    // Text that is printable already, UTF-8 letters included, is written as it is.
    const MeasuredRun letters = runMeasured(demo.dir.path(), {"-capture", "cap", "-scene", "szene_ä\\ö.txt"});
    expectRefused(letters, "Cannot open szene_ä\\ö.txt");

    // A lone byte that is not UTF-8, and a C1 control (U+009B opens a sequence like ESC [).
    const MeasuredRun bytes = runMeasured(demo.dir.path(), {"-capture", "cap", "-scene",
                                                            "x\xff\xc2\x9b"
                                                            "2J"});
    expectRefused(bytes, "Cannot open x\\xff\\xc2\\x9b2J");
}

} // namespace
