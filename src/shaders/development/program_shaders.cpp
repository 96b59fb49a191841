// The development program compiles the HLSL files under Data/ at run time.
#include "shaders/compiled_shader_stages.h"
#include "shaders/shader_programs.h"

namespace vantorel {

std::unique_ptr<ShaderStageSource> programShaderStages(std::ostream& console, std::ostream& diagnostics) {
    return std::make_unique<CompiledShaderStages>(console, diagnostics);
}

ShaderProgramCache::ShaderProgramCache(DataFiles& files, gpu::Device& device, std::ostream& console,
                                       std::ostream& diagnostics)
    : ShaderProgramCache(files, device, std::make_unique<CompiledShaderStages>(console, diagnostics)) {}

} // namespace vantorel
