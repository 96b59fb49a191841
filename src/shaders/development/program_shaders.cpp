// The development program compiles the HLSL files under Data/ at run time, each stage within the
// compile budget.
#include "shaders/compiled_shader_stages.h"
#include "shaders/shader_programs.h"

namespace vantorel {

std::unique_ptr<ShaderStageSource> programShaderStages(std::ostream& console, std::ostream& diagnostics) {
    return std::make_unique<CompiledShaderStages>(console, diagnostics, StageCompileBudget);
}

ShaderProgramCache::ShaderProgramCache(DataFiles& files, gpu::Device& device, std::ostream& console,
                                       std::ostream& diagnostics)
    : ShaderProgramCache(files, device, std::make_unique<CompiledShaderStages>(console, diagnostics)) {}

} // namespace vantorel
