#pragma once

#include <cstdint>
#include <optional>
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

// A token that points into the text it was read from.
struct TokenView {
    TokenKind kind;
    std::string_view text;
    std::uint32_t offset;
    std::int32_t line;
};

// Reads the tokens of a text one at a time, skipping white space and comments, so that a reader
// that stops early never looks at the rest. The text must outlive the tokenizer.
// Line numbers beyond the 32-bit range stay at its largest value.
class Tokenizer {
public:
    explicit Tokenizer(std::string_view text) : text_(text) {}

    // The next token, or none at the end of the text. Never fails.
    std::optional<TokenView> next();

private:
    std::string_view text_;
    std::size_t position_ = 0;
    std::size_t counted_ = 0; // newlines before `counted_` are included in `line_`
    std::int64_t line_ = 1;   // a text near 4 GiB can hold more lines than a token records
};

} // namespace vantorel
