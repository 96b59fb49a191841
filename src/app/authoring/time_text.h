#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vantorel {

// "m:ss.mmm" (minutes unbounded, milliseconds truncated) into `out`; negative times read 0.
void formatTimelineTime(double seconds, char* out, std::size_t size);

// Reads "m:ss.mmm", "m:ss" or plain seconds ("75.5"), blanks around allowed; none for other text.
std::optional<double> parseTimelineTime(std::string_view text);

} // namespace vantorel
