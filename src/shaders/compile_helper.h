#pragma once

#include <optional>

namespace vantorel {

// When this process was started as the shader compiler's helper (see BudgetedStageCompiler),
// serves compile requests until the program that started it closes the channel, and returns the
// exit status; nothing when it was started otherwise. A program that compiles within a budget
// calls it first thing in main, before anything else runs. The release program compiles nothing
// and is never started as a helper.
std::optional<int> serveShaderCompileHelper();

} // namespace vantorel
