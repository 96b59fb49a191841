/*
 * Formats and parses the overlay's timeline times. Parsing trims blanks, splits at the first
 * colon, and reads each side with a number reader that accepts only digits and dots and ignores
 * the global locale.
 */
#include "app/authoring/time_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <locale>
#include <sstream>

namespace vantorel {
namespace {

std::string_view trimmed(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// A non-negative decimal number, all of `text`, read the same in every locale.
std::optional<double> readNumber(std::string_view text) {
    // The character filter rejects signs, exponents and inner blanks before the stream reads
    // anything. Text made only of dots passes the filter but fails the read.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos) {
        return std::nullopt;
    }
    std::istringstream in{std::string(text)};
    // The classic locale makes '.' the decimal point whatever the global locale is.
    in.imbue(std::locale::classic());
    double value = 0;
    // The whole text must be consumed: "1.2.3" reads 1.2 and leaves ".3", so it is rejected.
    if (!(in >> value) || in.peek() != std::char_traits<char>::eof()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

void formatTimelineTime(double seconds, char* out, std::size_t size) {
    // Clamping to 1e9 s keeps the millisecond count within int64. For example, 75.5 gives 75500
    // ms, which prints as "1:15.500".
    const double clamped = seconds > 0 ? std::min(seconds, 1e9) : 0.0;
    const auto milliseconds = static_cast<std::int64_t>(std::floor(clamped * 1000));
    std::snprintf(out, size, "%lld:%02lld.%03lld", static_cast<long long>(milliseconds / 60000),
                  static_cast<long long>(milliseconds / 1000 % 60), static_cast<long long>(milliseconds % 1000));
}

std::optional<double> parseTimelineTime(std::string_view text) {
    text = trimmed(text);
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return readNumber(text);
    }
    const std::optional<double> minutes = readNumber(text.substr(0, colon));
    const std::optional<double> seconds = readNumber(text.substr(colon + 1));
    // Minutes must be whole, but the seconds part is not limited to 60: "1:75" gives 135.
    if (!minutes || !seconds || *minutes != std::floor(*minutes)) {
        return std::nullopt;
    }
    return *minutes * 60 + *seconds;
}

} // namespace vantorel
