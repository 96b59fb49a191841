// The development program compiles the HLSL files under Data/ at run time.
#include "render/compiled_shader_stages.h"
#include "render/shader_programs.h"

namespace vantorel {

std::unique_ptr<ShaderStageSource> programShaderStages(std::ostream& console, std::ostream& diagnostics) {
    return std::make_unique<CompiledShaderStages>(console, diagnostics);
}

ShaderProgramCache::ShaderProgramCache(DataFiles& files, GraphicsDevice& graphics, std::ostream& console,
                                       std::ostream& diagnostics)
    : ShaderProgramCache(files, graphics, std::make_unique<CompiledShaderStages>(console, diagnostics)) {}

} // namespace vantorel
