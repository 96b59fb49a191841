/*
 * Runs this process as a shader-stage compile helper when the platform gives it a helper channel,
 * and otherwise returns nothing.
 */
#include "shaders/compile_helper.h"

#include "platform/helper_process.h"
#include "shaders/development/budgeted_stage_compiler.h"

namespace vantorel {

std::optional<int> serveShaderCompileHelper() {
    const int channel = platform::helperChannel();
    if (channel < 0) {
        return std::nullopt;
    }
    return serveStageCompiles(channel);
}

} // namespace vantorel
