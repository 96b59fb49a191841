/*
 * Converts declaration text into numbers and lists with C-like rules but a defined result for any
 * input. The scanning helpers isolate the decimal prefix that strtod may read, convertInt
 * saturates in its own digit loop, readFloats splits number lists with the declaration Tokenizer,
 * and readWholeNumber applies a strict all-digits test before from_chars.
 */
#include "decl/value_readers.h"

#include "decl/tokenizer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

namespace vantorel {
namespace {

// convertFloat narrows a double; with IEC 559 floats a value such as 1e300 becomes infinity.
static_assert(std::numeric_limits<float>::is_iec559, "out-of-range values must convert to infinity");

bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t skipCSpace(std::string_view text, std::size_t p) {
    while (p < text.size() && isCSpace(text[p])) {
        ++p;
    }
    return p;
}

std::size_t skipSign(std::string_view text, std::size_t p) {
    return p < text.size() && (text[p] == '+' || text[p] == '-') ? p + 1 : p;
}

std::size_t skipDigits(std::string_view text, std::size_t p) {
    while (p < text.size() && isDigit(text[p])) {
        ++p;
    }
    return p;
}

// The longest prefix of `text` from `p` that is a decimal floating number: sign, digits with
// at most one point, and an exponent only when it has digits. Empty when there is no digit.
std::string_view decimalPrefix(std::string_view text, std::size_t start) {
    std::size_t p = skipSign(text, start);
    const std::size_t integerEnd = skipDigits(text, p);
    std::size_t digitCount = integerEnd - p;
    p = integerEnd;
    if (p < text.size() && text[p] == '.') {
        const std::size_t fractionEnd = skipDigits(text, p + 1);
        digitCount += fractionEnd - (p + 1);
        p = fractionEnd;
    }
    // A sign and a point alone, as in "-.e5", hold no digit, so the prefix is empty and the caller
    // returns 0.
    if (digitCount == 0) {
        return {};
    }
    // An exponent marker without digits stays outside the prefix: "1.5e+x" gives "1.5".
    if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
        const std::size_t exponentDigits = skipSign(text, p + 1);
        const std::size_t exponentEnd = skipDigits(text, exponentDigits);
        if (exponentEnd > exponentDigits) {
            p = exponentEnd;
        }
    }
    return text.substr(start, p - start);
}

} // namespace

float convertFloat(std::string_view text) { return static_cast<float>(convertDouble(text)); }

double convertDouble(std::string_view text) {
    // strtod needs a terminated string, so the prefix is copied, and strtod sees only what
    // decimalPrefix accepted.
    const std::string prefix(decimalPrefix(text, skipCSpace(text, 0)));
    if (prefix.empty()) {
        return 0.0;
    }
    return std::strtod(prefix.c_str(), nullptr);
}

int convertInt(std::string_view text) {
    constexpr std::int64_t Max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t Min = std::numeric_limits<std::int32_t>::min();
    std::size_t p = skipCSpace(text, 0);
    const bool negative = p < text.size() && text[p] == '-';
    p = skipSign(text, p);
    std::int64_t magnitude = 0;
    for (; p < text.size() && isDigit(text[p]); ++p) {
        // Capping at Max + 1 keeps long digit runs from overflowing and still lets "-2147483648"
        // reach Min exactly, while "2147483648" clamps to Max.
        magnitude = std::min(magnitude * 10 + (text[p] - '0'), Max + 1);
    }
    return static_cast<int>(negative ? std::max(-magnitude, Min) : std::min(magnitude, Max));
}

void readFloats(std::string_view text, float* out, int count) {
    if (count <= 0) {
        return;
    }
    // Zeroing first makes missing numbers and non-number tokens read as 0: "1 x" with count 3
    // gives 1, 0, 0.
    std::fill(out, out + count, 0.0f);
    // Only the first `count` tokens are read, however long the text.
    Tokenizer tokens(text);
    for (int i = 0; i < count; ++i) {
        const std::optional<TokenView> token = tokens.next();
        if (!token) {
            return;
        }
        if (token->kind == TokenKind::Number) {
            out[i] = convertFloat(token->text);
        }
    }
}

void splitList(std::string_view text, std::vector<std::string>& pieces) {
    std::size_t start = 0;
    // Trace of "a;;b;": pieces "a" and "b" are kept and the empty ones skipped; once no ';' is
    // left, end is the text size and end + 1 ends the loop.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        if (end > start) {
            pieces.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
}

std::optional<std::int64_t> readWholeNumber(std::string_view text, std::int64_t low, std::int64_t high) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    // The all-digits test rejects the '-' that from_chars accepts for signed types, and any blank:
    // "007" in [0, 10] gives 7, while "+7" and "7 " give none.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos ||
        std::from_chars(text.data(), end, value).ptr != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

} // namespace vantorel
