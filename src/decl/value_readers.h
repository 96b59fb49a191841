#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// C library conversions of the declaration format: leading white space, the longest decimal
// prefix, 0 when there is none. Hexadecimal, "inf" and "nan" are not numbers here.
float convertFloat(std::string_view text);
// The same, without rounding to float.
double convertDouble(std::string_view text);
// Like atoi, but a value beyond the 32-bit range saturates instead of being undefined.
int convertInt(std::string_view text);

// The value of `text` when it is only decimal digits (no sign, point or blank) and lies in
// [low, high]; none otherwise.
std::optional<std::int64_t> readWholeNumber(std::string_view text, std::int64_t low, std::int64_t high);

// Fills out[0..count) from the blank-separated numbers of `text`; element i is token i.
void readFloats(std::string_view text, float* out, int count);

// Appends the non-empty pieces of `text` between ';' characters.
void splitList(std::string_view text, std::vector<std::string>& pieces);

} // namespace vantorel
