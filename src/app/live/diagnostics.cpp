/*
 * Picks the errors out of compiler output. parseDiagnostics splits the text into lines and drops a
 * trailing carriage return from each. It keeps a line when parseLine can read a file, a positive
 * line number and a message from it, and the message starts with "error".
 */
#include "app/live/diagnostics.h"

#include <charconv>

namespace vantorel {
namespace {

// "FILE:LINE: message" with LINE a positive number.
bool parseLine(std::string_view line, LiveError& error) {
    for (std::size_t colon = line.find(':'); colon != std::string_view::npos; colon = line.find(':', colon + 1)) {
        const std::size_t digits = colon + 1;
        const std::size_t end = line.find(':', digits);
        // The search ends with no match at the first colon that has no later colon, or has another
        // colon right after it.
        if (end == std::string_view::npos || end == digits) {
            return false;
        }
        std::int32_t number = 0;
        const auto [stop, failure] = std::from_chars(line.data() + digits, line.data() + end, number);
        // colon > 0 requires a non-empty file name, and the number must fill the whole space
        // between the two colons.
        if (failure == std::errc() && stop == line.data() + end && number > 0 && colon > 0) {
            error.file = std::string(line.substr(0, colon));
            error.line = number;
            std::string_view message = line.substr(end + 1);
            while (!message.empty() && message.front() == ' ') {
                message.remove_prefix(1);
            }
            error.message = std::string(message);
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<LiveError> parseDiagnostics(std::string_view diagnostics) {
    std::vector<LiveError> errors;
    while (!diagnostics.empty()) {
        const std::size_t end = diagnostics.find('\n');
        std::string_view line = diagnostics.substr(0, end);
        // When no newline is left, the rest of the text is the last line.
        diagnostics.remove_prefix(end == std::string_view::npos ? diagnostics.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        LiveError error;
        // Only messages that start with "error" are kept, so warnings and notes are dropped.
        if (parseLine(line, error) && error.message.starts_with("error")) {
            errors.push_back(std::move(error));
        }
    }
    return errors;
}

} // namespace vantorel
