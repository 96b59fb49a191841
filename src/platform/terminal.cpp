/*
 * Reports whether standard error is a terminal by asking isatty about its descriptor.
 */
#include "platform/terminal.h"

#include <unistd.h>

namespace vantorel::platform {

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

} // namespace vantorel::platform
