#pragma once

namespace vantorel::platform {

// True when standard error is a terminal, where a line can be rewritten in place.
bool standardErrorIsTerminal();

} // namespace vantorel::platform
