/*
 * Checks the declaration tokenizer by feeding it text, draining next() until it yields nothing,
 * and comparing the kinds and copied texts with an expected list. The cases fix how bytes are
 * grouped into names, numbers, strings, punctuation, operators and single-byte tokens. They also
 * fix where the four comment forms begin and end, and how byte offsets and 1-based line numbers
 * are recorded, up to the clamp at the largest 32-bit line. Positions are checked on full Token
 * values; the other cases compare only kind and text.
 */
#include "decl/tokenizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using K = TokenKind;

// Kind and text only, so a case can list its tokens without their positions.
struct Expected {
    TokenKind kind;
    std::string text;
};

// Every token of `text`, copied out of it.
std::vector<Token> tokens(std::string_view text) {
    std::vector<Token> result;
    Tokenizer tokenizer(text);
    while (const std::optional<TokenView> token = tokenizer.next()) {
        // The view's text is copied into an owned string, so the returned tokens hold their own
        // bytes; the loop ends at the first empty optional from next().
        result.push_back({token->kind, std::string(token->text), token->offset, token->line});
    }
    return result;
}

std::vector<Expected> kindsAndTexts(std::string_view text) {
    std::vector<Expected> result;
    for (const Token& token : tokens(text)) {
        result.push_back({token.kind, token.text});
    }
    return result;
}

// Needed for EXPECT_EQ on vectors of Expected; kinds compare exactly and texts byte for byte.
bool operator==(const Expected& a, const Expected& b) {
    return a.kind == b.kind && a.text == b.text;
}

// Lets googletest print a mismatching element, with the kind shown as its integer value.
void PrintTo(const Expected& e, std::ostream* os) {
    *os << "{" << static_cast<int>(e.kind) << ", \"" << e.text << "\"}";
}

struct Case {
    const char* input;
    std::vector<Expected> expected;
};

// Every failure carries its input, since one test runs many cases.
void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(kindsAndTexts(c.input), c.expected) << "input: " << c.input;
    }
}

// A name keeps digits, dots and underscores; a token starting with a digit is a Number and runs on
// through letters; each bracket or separator is its own Punctuation token; a run of operator
// characters is one Operator; any other byte, including each byte of a two-byte UTF-8 letter, is
// an Other token of its own.
TEST(Tokenizer, ClassifiesEachKind) {
    expectCases({
        {"Scene{name='x'}",
         {{K::Name, "Scene"},
          {K::Punctuation, "{"},
          {K::Name, "name"},
          {K::Operator, "="},
          {K::String, "'x'"},
          {K::Punctuation, "}"}}},
        {"texture0 a.b _x1 9a",
         {{K::Name, "texture0"}, {K::Name, "a.b"}, {K::Name, "_x1"}, {K::Number, "9a"}}},
        {"{{[]()),;:",
         {{K::Punctuation, "{"},
          {K::Punctuation, "{"},
          {K::Punctuation, "["},
          {K::Punctuation, "]"},
          {K::Punctuation, "("},
          {K::Punctuation, ")"},
          {K::Punctuation, ")"},
          {K::Punctuation, ","},
          {K::Punctuation, ";"},
          {K::Punctuation, ":"}}},
        {"== =/ += +*/%=!|&><~^@",
         {{K::Operator, "=="}, {K::Operator, "=/"}, {K::Operator, "+="}, {K::Operator, "+*/%=!|&><~^@"}}},
        {"$?`\\", {{K::Other, "$"}, {K::Other, "?"}, {K::Other, "`"}, {K::Other, "\\"}}},
        {"\xc3\xa9", {{K::Other, "\xc3"}, {K::Other, "\xa9"}}},
        {"end", {{K::Name, "end"}}},
    });
}

// A minus sign starts a Number even on its own, and letters such as x, e and F stay inside one,
// but g and + end it, so "1e+5" becomes "1e", "+" and "5"; the form is not checked, so "1.2.3" and
// "1-2" are single tokens.
TEST(Tokenizer, NumbersAreTakenAsWritten) {
    expectCases({
        {"a = -1.5", {{K::Name, "a"}, {K::Operator, "="}, {K::Number, "-1.5"}}},
        {"a = - 1", {{K::Name, "a"}, {K::Operator, "="}, {K::Number, "-"}, {K::Number, "1"}}},
        {"1.2.3 0x1F 1e5 1-2 - .",
         {{K::Number, "1.2.3"},
          {K::Number, "0x1F"},
          {K::Number, "1e5"},
          {K::Number, "1-2"},
          {K::Number, "-"},
          {K::Number, "."}}},
        {"1e+5", {{K::Number, "1e"}, {K::Operator, "+"}, {K::Number, "5"}}},
        {"12g", {{K::Number, "12"}, {K::Name, "g"}}},
    });
}

// Only the opening kind of quote closes a string, and a doubled quote closes one string and opens
// the next. A quote right after a backslash never closes, even when that backslash follows another
// backslash. An unclosed string, or a lone quote, runs to the end of the text and hides any
// comment marker inside it.
TEST(Tokenizer, StringsEndAtTheSameUnescapedQuote) {
    expectCases({
        {"'it''s'", {{K::String, "'it'"}, {K::String, "'s'"}}},
        {"\"a\\\"b\"", {{K::String, "\"a\\\"b\""}}},
        {"\"it's\" 'say \"hi\"'", {{K::String, "\"it's\""}, {K::String, "'say \"hi\"'"}}},
        {"\"\" x", {{K::String, "\"\""}, {K::Name, "x"}}},
        {"'a\\\\' b'", {{K::String, "'a\\\\' b'"}}},
        {"x \"open // not a comment", {{K::Name, "x"}, {K::String, "\"open // not a comment"}}},
        {"'", {{K::String, "'"}}},
    });
}

TEST(Tokenizer, SkipsCommentsOfEachForm) {
    expectCases({
        {"", {}},
        {" \t\r\n ", {}},
        {"a // comment\nb", {{K::Name, "a"}, {K::Name, "b"}}},
        {"a # comment\nb", {{K::Name, "a"}, {K::Name, "b"}}},
        {"a /* x \n y */ b", {{K::Name, "a"}, {K::Name, "b"}}},
        {"a </ x \n y /> b", {{K::Name, "a"}, {K::Name, "b"}}},
        {"/*/ a", {{K::Name, "a"}}},
        {"</> a", {{K::Name, "a"}}},
        {"a//b", {{K::Name, "a"}}},
        {"1#2\n3", {{K::Number, "1"}, {K::Number, "3"}}},
        {"a // last line", {{K::Name, "a"}}},
        {"a /* never closed \n b", {{K::Name, "a"}}},
        {"a </ never closed", {{K::Name, "a"}}},
        {"// a\n# b\n/* c */</ d />", {}},
    });
}

TEST(Tokenizer, CommentsStartOnlyAtATokenStart) {
    expectCases({
        {"=//x", {{K::Operator, "=//"}, {K::Name, "x"}}},
        {"a=/*b*/", {{K::Name, "a"}, {K::Operator, "=/*"}, {K::Name, "b"}, {K::Operator, "*/"}}},
        {"a =# 1", {{K::Name, "a"}, {K::Operator, "="}}},
        {"x=</y", {{K::Name, "x"}, {K::Operator, "=</"}, {K::Name, "y"}}},
        {"x</y/>z", {{K::Name, "x"}, {K::Name, "z"}}},
    });
}

TEST(Tokenizer, RecordsOffsetsAndLines) {
    const auto result = tokens("a  bc\n\n  \"x\ny\" z // c\n/* \n */ w");
    ASSERT_EQ(result.size(), 5u);
    const std::vector<std::pair<std::uint32_t, std::int32_t>> expected = {
        {0, 1}, {3, 1}, {9, 3}, {15, 4}, {30, 6}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(result[i].offset, expected[i].first) << "token " << i;
        EXPECT_EQ(result[i].line, expected[i].second) << "token " << i;
    }
}

TEST(Tokenizer, LineNumbersOfHugeTextsStopAtTheLargest32BitValue) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "a 2 GiB text is too much for the sanitizer build";
#endif
    // Data files may hold up to 4 GiB: 2^31 - 1 newlines put "a" on the last representable line.
    // They stand in one block comment, which is skipped in one search.
    constexpr std::size_t Newlines = std::numeric_limits<std::int32_t>::max() - 1;
    std::string text;
    // Reserving once keeps the 2 GiB string from reallocating as it is appended.
    text.reserve(Newlines + 16);
    text += "/*";
    text.append(Newlines, '\n');
    text += "*/a\n\nb";
    const auto result = tokens(text);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].line, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(result[1].line, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(result[1].offset, Newlines + 7);
}

TEST(Tokenizer, ReadsOnlyTheGivenBytes) {
    // The view covers 5 bytes: a newline, b, a NUL, c and a space. The NUL is an ordinary Other
    // token rather than an end mark, and the d beyond the length is never read.
    const std::vector<Token> list = tokens(std::string_view("\nb\0c d", 5));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].text, "b");
    EXPECT_EQ(list[0].offset, 1u);
    EXPECT_EQ(list[0].line, 2);
    EXPECT_EQ(list[1].kind, TokenKind::Other);
    EXPECT_EQ(list[1].text, std::string(1, '\0'));
    EXPECT_EQ(list[2].text, "c");
}

} // namespace
} // namespace vantorel
