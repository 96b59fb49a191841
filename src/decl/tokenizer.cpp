#include "decl/tokenizer.h"

#include <algorithm>
#include <limits>

namespace vantorel {
namespace {

constexpr std::string_view WhiteSpace = " \t\n\r";
constexpr std::string_view NameStart = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
constexpr std::string_view NameContinuation =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890_.";
constexpr std::string_view PunctuationChars = "{}[](),;:";
constexpr std::string_view OperatorChars = "+*/%=!|&><~^@";
constexpr std::string_view NumberStart = "1234567890.-";
constexpr std::string_view NumberContinuation = "1234567890abcdefABCDEFxX.-";

bool isIn(std::string_view set, char c) {
    return set.find(c) != std::string_view::npos;
}

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

// First position at or after `from` whose character is not in `set`.
std::size_t skipSet(std::string_view text, std::size_t from, std::string_view set) {
    while (from < text.size() && isIn(set, text[from])) {
        ++from;
    }
    return from;
}

// Position after the quote that closes the string opened at `start`; the end of the text when unclosed.
std::size_t stringEnd(std::string_view text, std::size_t start) {
    const char quote = text[start];
    for (std::size_t q = start + 1; q < text.size(); ++q) {
        if (text[q] == quote && text[q - 1] != '\\') {
            return q + 1;
        }
    }
    return text.size();
}

// Position just past the comment that starts at `p`, `p` itself when none starts there,
// or the end of the text when the comment is not closed.
std::size_t skipComment(std::string_view text, std::size_t p) {
    const std::string_view rest = text.substr(p);
    if (rest.starts_with("//") || rest.starts_with("#")) {
        return std::min(text.find('\n', p), text.size());
    }
    std::string_view closer;
    if (rest.starts_with("/*")) {
        closer = "*/";
    } else if (rest.starts_with("</")) {
        closer = "/>";
    } else {
        return p;
    }
    const std::size_t found = text.find(closer, p);
    return found == std::string_view::npos ? text.size() : found + closer.size();
}

// Kind and end of the token that starts at `p`.
std::pair<TokenKind, std::size_t> scanToken(std::string_view text, std::size_t p) {
    const char c = text[p];
    if (isIn(NameStart, c)) {
        return {TokenKind::Name, skipSet(text, p + 1, NameContinuation)};
    }
    if (isIn(PunctuationChars, c)) {
        return {TokenKind::Punctuation, p + 1};
    }
    if (isIn(OperatorChars, c)) {
        return {TokenKind::Operator, skipSet(text, p, OperatorChars)};
    }
    if (isIn(NumberStart, c)) {
        return {TokenKind::Number, skipSet(text, p, NumberContinuation)};
    }
    if (isQuote(c)) {
        return {TokenKind::String, stringEnd(text, p)};
    }
    return {TokenKind::Other, p + 1};
}

} // namespace

std::optional<TokenView> Tokenizer::next() {
    constexpr std::int64_t MaxLine = std::numeric_limits<std::int32_t>::max();
    while (true) {
        position_ = skipSet(text_, position_, WhiteSpace);
        if (position_ >= text_.size()) {
            return std::nullopt;
        }
        const std::size_t after = skipComment(text_, position_);
        if (after == position_) {
            break;
        }
        position_ = after;
    }
    line_ += std::count(text_.begin() + counted_, text_.begin() + position_, '\n');
    counted_ = position_;

    const auto [kind, end] = scanToken(text_, position_);
    const TokenView token{kind, text_.substr(position_, end - position_),
                          static_cast<std::uint32_t>(position_),
                          static_cast<std::int32_t>(std::min(line_, MaxLine))};
    position_ = end;
    return token;
}

} // namespace vantorel
