#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

enum class TokenKind : std::int32_t { Other = 0, Name = 1, Punctuation = 2, Operator = 3, Number = 4, String = 5 };

struct Token {
    TokenKind kind;
    std::string text;
    std::uint32_t offset;
    std::int32_t line;
};

// Appends the tokens of `text` to `tokens`, skipping white space and comments. Never fails.
// Line numbers beyond the 32-bit range stay at its largest value.
void tokenize(std::string_view text, std::vector<Token>& tokens);

} // namespace vantorel
