// Track files: reading keys, their errors, writing them back sorted, and the default file.
#include "assets/data_files.h"
#include "error.h"
#include "scene/scene.h"
#include "scene/track_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace vantorel;
using vantorel::test::makeDataFile;
using vantorel::test::TempDir;

namespace {

// Wraps the text as a data file named tracks.txt, which is the name every expected error below
// carries.
TrackKeys read(std::string_view text) {
    return readTrackFile(makeDataFile("tracks.txt", text));
}

// Returns the text of the Error that reading throws, or "no error" when the text reads without
// one.
std::string errorFor(std::string_view text) {
    try {
        read(text);
    } catch (const Error& error) {
        return error.text();
    }
    return "no error";
}

TEST(TrackFile, ReadsKeysSortedWithTheFirstOfARowKept) {
    // The Note is skipped, and of the two row-16 keys of cam:fov only the first is kept. The bare
    // fade Key gets row 0, value 0 and step.
    const TrackKeys keys = read(R"(
        // keys in any order
        Key { track = "cam:fov" row = 16 value = 0.5 interpolation = "smooth" }
        Key { track = "fade" row = 4 value = -2 }
        Key { track = "cam:fov" row = 2 value = 1e-3 interpolation = "ramp" }
        Key { track = "cam:fov" row = 16 value = 9 interpolation = "linear" }
        Note { track = "ignored" }
        Key { track = "fade" }
    )");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys.at("cam:fov"),
              (std::vector<TrackKey>{{2, 0.001f, Interpolation::Ramp}, {16, 0.5f, Interpolation::Smooth}}));
    EXPECT_EQ(keys.at("fade"),
              (std::vector<TrackKey>{{0, 0, Interpolation::Step}, {4, -2, Interpolation::Step}}));
}

TEST(TrackFile, BadKeysAreErrorsNamingTheFile) {
    EXPECT_EQ(errorFor("Key { row = 1 }"), "Error in tracks.txt : a Key names no track");
    EXPECT_EQ(errorFor("Key { track = \"\" }"), "Error in tracks.txt : a Key names no track");
    // Rows must lie from 0 to 2147483647, so both -1 and one past the top are refused.
    EXPECT_EQ(errorFor("Key { track = \"a\" row = -1 }"),
              "Error in tracks.txt : row -1 of track a is not from 0 to 2147483647");
    EXPECT_EQ(errorFor("Key { track = \"a\" row = 2147483648 }"),
              "Error in tracks.txt : row 2147483648 of track a is not from 0 to 2147483647");
    // 1e99 fits a double but is past the range of a float, and it is refused as not finite.
    EXPECT_EQ(errorFor("Key { track = \"a\" value = 1e99 }"),
              "Error in tracks.txt : value 1e99 of track a is not a finite number");
    // Interpolation names match only in lowercase, as they are written.
    EXPECT_EQ(errorFor("Key { track = \"a\" interpolation = \"cubic\" }"),
              "Error in tracks.txt : interpolation \"cubic\" of track a is not step, linear, smooth or ramp");
    // A missing = between a field and its value is a parse error with no track named.
    EXPECT_EQ(errorFor("Key { track = \"a\" row 1 }"), "Error in tracks.txt : = expected");
    std::string full;
    // Rows 0 through MaxTrackKeys make MaxTrackKeys + 1 keys, 65537, which is one over the limit.
    for (std::size_t row = 0; row <= MaxTrackKeys; ++row) {
        full += "Key { track = \"a\" row = " + std::to_string(row) + " }\n";
    }
    EXPECT_EQ(errorFor(full), "Error in tracks.txt : track a has 65537 keys, more than 65536");
    // Cutting off the last Key line leaves exactly MaxTrackKeys keys, which are accepted, so the
    // limit is inclusive.
    full.resize(full.rfind("Key"));
    EXPECT_EQ(read(full).at("a").size(), MaxTrackKeys);
}

TEST(TrackFile, WritesOneLinePerKeySortedByTrackThenRowAndReadsItBack) {
    const TrackKeys keys = {
        {"zoom", {{3, 1e20f, Interpolation::Step}}},
        {"cam:fov", {{0, 0.1f, Interpolation::Linear}, {16, -0.5f, Interpolation::Smooth}}},
        {"say \"hi\"", {{1, 2, Interpolation::Ramp}}},
        {"it's", {{5, 3, Interpolation::Step}}},
    };
    // Lines come out sorted by track name, then by row. A name holding double quotes is written in
    // single quotes, 1e20 is written as a quoted string, and reading the text back gives the same
    // keys.
    const std::string text = trackFileText(keys);
    EXPECT_EQ(text, "Key { track = \"cam:fov\" row = 0 value = 0.1 interpolation = \"linear\" }\n"
                    "Key { track = \"cam:fov\" row = 16 value = -0.5 interpolation = \"smooth\" }\n"
                    "Key { track = \"it's\" row = 5 value = 3 interpolation = \"step\" }\n"
                    "Key { track = 'say \"hi\"' row = 1 value = 2 interpolation = \"ramp\" }\n"
                    "Key { track = \"zoom\" row = 3 value = \"1e+20\" interpolation = \"step\" }\n");
    EXPECT_EQ(read(text), keys);
}

TEST(TrackFile, TheDefaultFileMayBeMissingANamedOneMayNot) {
    TempDir dir;
    std::ostringstream console;
    DataFiles files(dir.path(), console);
    // A default Scene reads tracks.txt, which may be absent: that gives no keys and registers no
    // entry.
    Scene first;
    EXPECT_TRUE(loadTrackFile(files, first).empty());
    EXPECT_FALSE(files.entries().contains("tracks.txt")); // nothing registered, nothing exported

    dir.write("tracks.txt", "Key { track = \"a\" row = 1 value = 2 }");
    // Once the file exists, the same call reads it and registers tracks.txt among the data file
    // entries.
    EXPECT_EQ(loadTrackFile(files, first).at("a").size(), 1u);
    EXPECT_TRUE(files.entries().contains("tracks.txt"));

    // A file that the scene names must exist, and its absence throws an Error naming it.
    first.tracks = "keys/missing.txt";
    try {
        loadTrackFile(files, first);
        ADD_FAILURE() << "loaded";
    } catch (const Error& error) {
        EXPECT_EQ(error.text(), "Cannot open keys/missing.txt");
    }
}

} // namespace
