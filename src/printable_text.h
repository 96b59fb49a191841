#pragma once

#include <string>
#include <string_view>

namespace vantorel {

// `text` as it may be written on one line of a terminal: control bytes (C0, DEL and the C1
// controls' UTF-8 forms) and bytes that are not valid UTF-8 are written as "\xNN", line feed,
// carriage return and tab as "\n", "\r" and "\t". Everything else, valid UTF-8 letters
// included, stays as it is, so a printable text comes back unchanged.
std::string printable(std::string_view text);

} // namespace vantorel
