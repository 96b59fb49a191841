/*
 * Pins down the declaration value readers. convertFloat and convertInt parse like atof and atoi
 * within a given length, readFloats fills a fixed float array from the tokens of a text, and
 * splitList cuts a semicolon list into non-empty pieces. Each table pairs an input with its exact
 * expected result, covering signs, whitespace, partial numbers, range limits and counts.
 */
#include "decl/value_readers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vantorel {
namespace {

// Leading whitespace and one sign are skipped, and the exponent is used only when digits follow
// it; parsing stops at the first character that cannot continue the number. Unlike strtod, hex,
// infinity and nan words give 0, as does any text without a digit before its first other
// character, such as "-.e5" or "+-1".
TEST(ConvertFloat, FollowsAtofRules) {
    const std::vector<std::pair<std::string, float>> cases = {
        {"1.5", 1.5f},   {"-2", -2.0f},    {"+3", 3.0f},     {"  \t\n\v\f\r4", 4.0f},
        {".5", 0.5f},    {"5.", 5.0f},     {"-.25", -0.25f}, {"1e-3", 0.001f},
        {"2E2", 200.0f}, {"1e+2", 100.0f}, {"1e", 1.0f},     {"1e+", 1.0f},
        {"1e-x", 1.0f},  {"1.2.3", 1.2f},  {"1-2", 1.0f},    {"12abc", 12.0f},
        {"0x10", 0.0f},  {"0X1F", 0.0f},   {"inf", 0.0f},    {"-infinity", 0.0f},
        {"nan", 0.0f},   {"", 0.0f},       {"-", 0.0f},      {".", 0.0f},
        {"-.e5", 0.0f},  {"abc", 0.0f},    {"+-1", 0.0f},    {" - 1", 0.0f},
        {"0.1", 0.1f},   {"1,5", 1.0f},    {"007", 7.0f},    {"3.4e38", 3.4e38f},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_FLOAT_EQ(convertFloat(text), expected) << "text: \"" << text << "\"";
    }
}

// The length bounds the parse: the first two bytes of "1e5" are "1e", read as 1 with no exponent.
TEST(ConvertFloat, ReadsOnlyTheGivenLength) {
    const std::string buffer = "12345";
    EXPECT_FLOAT_EQ(convertFloat(std::string_view(buffer.data(), 2)), 12.0f);
    const std::string exponent = "1e5";
    EXPECT_FLOAT_EQ(convertFloat(std::string_view(exponent.data(), 2)), 1.0f);
}

// Overflow gives a signed infinity and underflow gives zero; "-0" keeps its sign bit, which
// EXPECT_EQ alone cannot tell apart from +0.
TEST(ConvertFloat, OutOfRangeGoesToInfinityOrZero) {
    EXPECT_EQ(convertFloat("1e999"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(convertFloat("-1e999"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(convertFloat("1e-999"), 0.0f);
    EXPECT_TRUE(std::signbit(convertFloat("-0")));
}

// Digits are read until the first non-digit, and the result is clamped to the int range rather
// than wrapping; leading zeros, however many, never count towards overflow.
TEST(ConvertInt, FollowsAtoiRulesAndSaturates) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"42", 42},
        {"-17", -17},
        {"+8", 8},
        {" \t\n\v\f\r9", 9},
        {"12abc", 12},
        {"1.9", 1},
        {"1e3", 1},
        {"0x10", 0},
        {"", 0},
        {"-", 0},
        {"abc", 0},
        {"+-3", 0},
        {"- 3", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 2147483647},
        {"-2147483649", -2147483647 - 1},
        {"99999999999999999999999999", 2147483647},
        {"-99999999999999999999999999", -2147483647 - 1},
        {"0000000000000000000000000042", 42},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(convertInt(text), expected) << "text: \"" << text << "\"";
    }
}

// The text is tokenized and token i is converted into element i. Separators such as commas take a
// slot and give 0, as do strings and non-numbers; comments are skipped, extra tokens are dropped,
// and missing ones leave 0.
TEST(ReadFloats, ElementIsTheTokenAtTheSameIndex) {
    struct Case {
        const char* text;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        {"1 0.5 -2", {1.0f, 0.5f, -2.0f}},
        {"1, 2, 3", {1.0f, 0.0f, 2.0f}},
        {"1 2", {1.0f, 2.0f, 0.0f}},
        {"5", {5.0f, 0.0f, 0.0f, 0.0f}},
        {"x 2 3", {0.0f, 2.0f, 3.0f}},
        {"1 2 3 4 5", {1.0f, 2.0f}},
        {"", {0.0f, 0.0f}},
        {"0x10 1e2 1.2.3 -", {0.0f, 100.0f, 1.2f, 0.0f}},
        {"'1' 2", {0.0f, 2.0f}},
        {"1 // 2\n3", {1.0f, 3.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        // Prefilling with 99 shows that every element up to the count is written, the missing ones
        // with 0.
        std::vector<float> out(c.expected.size(), 99.0f);
        readFloats(c.text, out.data(), static_cast<int>(out.size()));
        EXPECT_EQ(out, c.expected) << "text: \"" << c.text << "\"";
    }
}

// Elements past the count stay untouched, and a count of zero or below writes nothing at all.
TEST(ReadFloats, WritesNothingBeyondTheCount) {
    std::array<float, 4> out = {9.0f, 9.0f, 9.0f, 9.0f};
    readFloats("1 2 3 4", out.data(), 2);
    EXPECT_EQ(out, (std::array<float, 4>{1.0f, 2.0f, 9.0f, 9.0f}));
    readFloats("1 2 3 4", out.data(), 0);
    readFloats("1 2 3 4", out.data(), -1);
    EXPECT_EQ(out, (std::array<float, 4>{1.0f, 2.0f, 9.0f, 9.0f}));
}

// Pieces split on ';' keep their spaces, while empty pieces from leading, doubled or trailing
// separators are dropped.
TEST(SplitList, KeepsNonEmptyPiecesUntrimmed) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"a;;b;", {"a", "b"}},
        {"a; b", {"a", " b"}},
        {"", {}},
        {";;;", {}},
        {"single", {"single"}},
        {";x", {"x"}},
        {" ; ", {" ", " "}},
        {"tex/a.png;tex/b.png", {"tex/a.png", "tex/b.png"}},
    };
    for (const auto& [text, expected] : cases) {
        std::vector<std::string> pieces;
        splitList(text, pieces);
        EXPECT_EQ(pieces, expected) << "text: \"" << text << "\"";
    }
}

// The list is not cleared first: new pieces go after what it already holds.
TEST(SplitList, AppendsToTheList) {
    std::vector<std::string> pieces = {"kept"};
    splitList("a;b", pieces);
    EXPECT_EQ(pieces, (std::vector<std::string>{"kept", "a", "b"}));
}

} // namespace
} // namespace vantorel
