// The release program carries its shaders compiled: every stage comes from the export.
#include "shaders/shader_stage_source.h"

namespace vantorel {

std::unique_ptr<ShaderStageSource> programShaderStages(std::ostream&, std::ostream&,
                                                       const std::optional<std::filesystem::path>&) {
    return std::make_unique<RegisteredShaderStages>();
}

} // namespace vantorel
