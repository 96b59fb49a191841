#include "printable_text.h"

#include <gtest/gtest.h>

using namespace vantorel;

TEST(Printable, EscapesWhatATerminalWouldActOnAndKeepsTheRest) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"Cannot open scene01.txt", "Cannot open scene01.txt"},
        {"a\\b \"q\" ~", "a\\b \"q\" ~"},
        {"a\x1b]0;X\x07\x1b[2J\nb", "a\\x1b]0;X\\x07\\x1b[2J\\nb"},
        {"tab\there\rcr", "tab\\there\\rcr"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        // UTF-8: letters stay; C1 controls, overlong forms, surrogates, stray and cut bytes do not.
        {"\xc3\xa4\xe2\x82\xac\xf0\x9f\x8e\xb5", "\xc3\xa4\xe2\x82\xac\xf0\x9f\x8e\xb5"},
        {"\xc2\xa0", "\xc2\xa0"},
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},
        {"\xc2\x85", "\\xc2\\x85"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xff\xfe", "\\xff\\xfe"},
        {"\x80x", "\\x80x"},
        {"\xe2\x82", "\\xe2\\x82"},
        {"\xe2\x82x", "\\xe2\\x82x"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(printable(text), expected) << expected;
        // Escaping twice changes nothing: a message may pass through more than one printer.
        EXPECT_EQ(printable(printable(text)), expected) << expected;
    }
}
