/*
 * Checks loadCameraPath, which reads rows of space-separated numbers into keys one time unit
 * apart, and sampleCameraPath, which interpolates those keys into at most seven output channels.
 * Tests load their text through makeDataFile under the name cam.txt, so every error message ends
 * with that name. The loading cases cover row endings, the exact error for each malformed layout,
 * the row cap, atof-like value parsing and very wide rows. The sampling cases cover interpolation,
 * clamping after the last key, extrapolation before the first and which output entries are left
 * untouched.
 */
#include "error.h"
#include "scene/camera_path.h"
#include "test_support.h"

#include <gtest/gtest.h>

using vantorel::test::errorText;

using namespace vantorel;
using vantorel::test::makeDataFile;

namespace {

CameraPath load(std::string_view text) { return loadCameraPath(makeDataFile("cam.txt", text)); }

std::string errorFor(std::string_view text) {
    return errorText([&] { load(text); });
}

// Also checks that key i has time i. It copies only the stored channels, because each key keeps at
// most CameraChannels values even when channelCount is larger.
std::vector<std::vector<float>> rows(const CameraPath& path) {
    std::vector<std::vector<float>> result;
    for (std::size_t i = 0; i < path.keys.size(); ++i) {
        EXPECT_EQ(path.keys[i].time, static_cast<float>(i));
        const auto kept = static_cast<std::size_t>(std::min(path.channelCount, CameraChannels));
        result.emplace_back(path.keys[i].values.begin(), path.keys[i].values.begin() + kept);
    }
    return result;
}

float sampleOne(const CameraPath& path, float t) {
    float out[7] = {};
    sampleCameraPath(path, t, out);
    return out[0];
}

} // namespace

TEST(LoadCameraPath, AcceptsEveryRowEnding) {
    const std::vector<std::vector<float>> expected = {{1, 2, 3}, {4, 5, 6}};
    // LF, a missing final newline, one trailing space after the last value, and CRLF all parse to
    // the same two rows.
    for (const char* text : {"1 2 3\n4 5 6\n", "1 2 3\n4 5 6", "1 2 3\n4 5 6 ", "1 2 3\r\n4 5 6\r\n"}) {
        const CameraPath path = load(text);
        EXPECT_EQ(path.channelCount, 3) << text;
        EXPECT_EQ(rows(path), expected) << text;
    }
}

TEST(LoadCameraPath, EmptyFileGivesAPathWithoutKeys) {
    const CameraPath path = load("");
    EXPECT_EQ(path.channelCount, 0);
    EXPECT_TRUE(path.keys.empty());
    float out[7] = {9, 9, 9, 9, 9, 9, 9};
    sampleCameraPath(path, 3.0f, out);
    // With no keys, the output keeps whatever the caller put there.
    EXPECT_EQ(out[0], 9.0f);
}

TEST(LoadCameraPath, ReportsEachFormatErrorWithTheFileName) {
    EXPECT_EQ(errorFor("1 2 3\n4 5\n"), "Inconsistent number of channels in cam.txt");
    EXPECT_EQ(errorFor("1 2\n4 5 6\n"), "Inconsistent number of channels in cam.txt");
    // Double spaces, empty lines, leading spaces, a space before a newline and a lone newline all
    // count as an unexpected end.
    for (const char* text : {"1  2\n", "1 2\n\n", " 1 2\n", "\n", "1 \n2 \n", "1 2\n\n3 4\n"}) {
        EXPECT_EQ(errorFor(text), "Unexpected end in cam.txt") << text;
    }
    // Over-long digit strings are refused as invalid values, whether they stand alone or follow
    // another value.
    EXPECT_EQ(errorFor(std::string(34, '1')), "Invalid value in cam.txt");
    EXPECT_EQ(errorFor("1 " + std::string(40, '2') + "\n"), "Invalid value in cam.txt");
}

TEST(LoadCameraPath, RowCountIsCapped) {
    std::string rows;
    for (std::size_t i = 0; i < MaxCameraPathRows; ++i) {
        rows += "0\n";
    }
    EXPECT_EQ(load(rows).keys.size(), MaxCameraPathRows);
    // The extra row has no newline, but it still counts and pushes the total past the cap.
    EXPECT_EQ(errorFor(rows + "1"), "Too many rows in camera path file cam.txt");
}

TEST(LoadCameraPath, ValuesFollowAtofAndTabsAreNotSeparators) {
    // Tokens split on spaces only. "1\t2" is one token read as 1, while "x" and "0x10" read as 0,
    // giving five channels.
    const CameraPath path = load("0.0000000000000000000000000000001 x 1\t2 -3e2 0x10\n");
    ASSERT_EQ(path.channelCount, 5);
    EXPECT_FLOAT_EQ(path.keys[0].values[0], 1e-31f);
    EXPECT_EQ(path.keys[0].values[1], 0.0f);
    EXPECT_EQ(path.keys[0].values[2], 1.0f);
    EXPECT_EQ(path.keys[0].values[3], -300.0f);
    EXPECT_EQ(path.keys[0].values[4], 0.0f);
}

TEST(LoadCameraPath, WideRowsKeepSevenValuesButCountThemAll) {
    std::string row;
    for (int i = 1; i <= 100000; ++i) {
        row += std::to_string(i % 10) + " ";
    }
    row.back() = '\n';
    const CameraPath path = load(row + row);
    EXPECT_EQ(path.channelCount, 100000);
    ASSERT_EQ(path.keys.size(), 2u);
    // The digits cycle as i % 10, so the first seven kept values are 1 to 7.
    EXPECT_EQ(path.keys[1].values, (std::array<float, 7>{1, 2, 3, 4, 5, 6, 7}));
    // Dropping the leading "1 " leaves 99999 values in the second row.
    EXPECT_EQ(errorFor(row + row.substr(2)), "Inconsistent number of channels in cam.txt");
    // Here the second row would hold 100001 values, yet the bad value past the seventh channel is
    // reported, not the count mismatch, so every token is validated as it is read.
    EXPECT_EQ(errorFor(row + row.substr(0, row.size() - 1) + " " + std::string(34, '1')),
              "Invalid value in cam.txt");
}

TEST(SampleCameraPath, InterpolatesClampsAndExtrapolates) {
    const CameraPath path = load("0\n10\n20\n");
    // Keys 0, 10 and 20 sit at times 0, 1 and 2. t = 1.25 lies a quarter into the second interval:
    // 10 + 0.25·10 = 12.5.
    EXPECT_FLOAT_EQ(sampleOne(path, 0.5f), 5.0f);
    EXPECT_FLOAT_EQ(sampleOne(path, 1.25f), 12.5f);
    EXPECT_FLOAT_EQ(sampleOne(path, 2.0f), 20.0f);
    // After the last key the value holds at 20. Before the first key it continues the first slope
    // of 10 per unit, so -0.5 gives -5 and -1e30 gives -1e31.
    EXPECT_FLOAT_EQ(sampleOne(path, 7.0f), 20.0f);
    EXPECT_FLOAT_EQ(sampleOne(path, -0.5f), -5.0f);
    EXPECT_FLOAT_EQ(sampleOne(path, -1e30f), -1e31f);
    EXPECT_FLOAT_EQ(sampleOne(path, 1e30f), 20.0f);
}

TEST(SampleCameraPath, OneRowHoldsForEveryTime) {
    const CameraPath path = load("4 5\n");
    for (float t : {-3.0f, 0.0f, 0.7f, 100.0f}) {
        float out[7] = {};
        sampleCameraPath(path, t, out);
        EXPECT_EQ(out[0], 4.0f);
        EXPECT_EQ(out[1], 5.0f);
    }
}

TEST(SampleCameraPath, WritesAtMostSevenChannelsAndLeavesTheRest) {
    const CameraPath nine = load("1 2 3 4 5 6 7 8 9\n");
    float out[9] = {0, 0, 0, 0, 0, 0, 0, -1, -1};
    // Only out[0] through out[6] are written, so out[7] keeps -1.
    sampleCameraPath(nine, 0, out);
    EXPECT_EQ(out[6], 7.0f);
    EXPECT_EQ(out[7], -1.0f);

    const CameraPath five = load("1 2 3 4 5\n");
    float partial[7] = {0, 0, 0, 0, 0, 45, 60};
    // A five-channel path writes out[0] through out[4] and leaves out[5] and out[6] as they were.
    sampleCameraPath(five, 0, partial);
    EXPECT_EQ(partial[4], 5.0f);
    EXPECT_EQ(partial[5], 45.0f);
    EXPECT_EQ(partial[6], 60.0f);
}
