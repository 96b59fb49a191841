#include "printable_text.h"

#include <cstdint>

namespace vantorel {
namespace {

bool isContinuation(std::uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence at text[p], or 0 when none starts there (overlong forms,
// surrogates and code points above U+10FFFF are not valid).
std::size_t utf8Length(std::string_view text, std::size_t p) {
    const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(text[p + k]); };
    const std::uint8_t lead = at(0);
    std::size_t length = 0;
    std::uint8_t low = 0x80; // range of the second byte
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (p + length > text.size() || at(1) < low || at(1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (!isContinuation(at(k))) {
            return 0;
        }
    }
    return length;
}

void appendEscaped(std::string& out, std::uint8_t byte) {
    static constexpr char Hex[] = "0123456789abcdef";
    switch (byte) {
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        out += "\\x";
        out += Hex[byte >> 4];
        out += Hex[byte & 15];
    }
}

} // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t p = 0;
    while (p < text.size()) {
        const auto byte = static_cast<std::uint8_t>(text[p]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += text[p++];
            continue;
        }
        const std::size_t length = byte >= 0x80 ? utf8Length(text, p) : 0;
        // U+0080..U+009F are the C1 controls: a terminal may act on them as on ESC sequences.
        const bool c1Control = length == 2 && byte == 0xC2 && static_cast<std::uint8_t>(text[p + 1]) < 0xA0;
        if (length > 0 && !c1Control) {
            out.append(text, p, length);
            p += length;
            continue;
        }
        for (const std::size_t end = p + (c1Control ? 2 : 1); p < end; ++p) {
            appendEscaped(out, static_cast<std::uint8_t>(text[p]));
        }
    }
    return out;
}

} // namespace vantorel
