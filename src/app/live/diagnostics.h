#pragma once

#include "app/state/live_errors.h"

#include <string_view>
#include <vector>

namespace vantorel {

// The `FILE:LINE: error...` lines of compiler diagnostics (warnings and other lines are skipped).
std::vector<LiveError> parseDiagnostics(std::string_view diagnostics);

} // namespace vantorel
