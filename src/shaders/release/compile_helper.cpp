// The release program carries compiled shaders and starts no compile helper.
#include "shaders/compile_helper.h"

namespace vantorel {

std::optional<int> serveShaderCompileHelper() {
    return std::nullopt;
}

} // namespace vantorel
