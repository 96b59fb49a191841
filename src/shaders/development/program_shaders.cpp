// The development program compiles the HLSL files under Data/ at run time, each stage within the
// compile budget, on helpers side by side, with the stages kept in the cache folder.
#include "shaders/development/compiled_shader_stages.h"
#include "shaders/development/stage_compile_pool.h"
#include "shaders/shader_programs.h"

namespace vantorel {

std::unique_ptr<ShaderStageSource> programShaderStages(std::ostream& console, std::ostream& diagnostics,
                                                       const std::optional<std::filesystem::path>& cacheFolder) {
    std::unique_ptr<ShaderCache> cache;
    if (cacheFolder) {
        cache = std::make_unique<ShaderCache>(*cacheFolder, shaderCompilerIdentity(), diagnostics);
    }
    return std::make_unique<CompiledShaderStages>(
        console, diagnostics, std::make_shared<StageCompilePool>(StageCompileBudget, std::move(cache)));
}

ShaderProgramCache::ShaderProgramCache(DataFiles& files, gpu::Device& device, std::ostream& console,
                                       std::ostream& diagnostics)
    : ShaderProgramCache(files, device, std::make_unique<CompiledShaderStages>(console, diagnostics)) {}

} // namespace vantorel
