/*
 * Adapts one long-lived ShaderCompiler to the ShaderStageSource interface, handing each request
 * through with the stored console and diagnostics streams; when built with a pool it also keeps
 * that pool for the driver identity and for live-reload compilers.
 */
#include "shaders/development/compiled_shader_stages.h"

#include "shaders/development/stage_compile_pool.h"

namespace vantorel {

CompiledShaderStages::CompiledShaderStages(std::ostream& console, std::ostream& diagnostics)
    : console_(console), diagnostics_(diagnostics) {}

// pool_ is declared before compiler_, so it copies the pointer before compiler_ takes the moved
// one; reversing the declarations would leave pool_ null.
CompiledShaderStages::CompiledShaderStages(std::ostream& console, std::ostream& diagnostics,
                                           std::shared_ptr<StageCompilePool> pool)
    : pool_(pool), compiler_(std::move(pool)), console_(console), diagnostics_(diagnostics) {}

ShaderBytecode CompiledShaderStages::stages(const std::string& name, StageFlags flags, DataFiles& files) {
    return compiler_.compileStages(name, flags, files, console_, diagnostics_);
}

void CompiledShaderStages::prefetch(const std::string& name, StageFlags flags, const DataFiles& files) {
    // Without a data directory there is nothing to read ahead from, so the request is dropped.
    if (files.dataDirectory()) {
        compiler_.prefetch(name, flags, *files.dataDirectory());
    }
}

void CompiledShaderStages::dropPrefetched() { compiler_.dropPrefetched(); }

void CompiledShaderStages::setDriverIdentity(const std::string& identity) {
    // The in-process constructor leaves pool_ null, so the identity is then ignored.
    if (pool_) {
        pool_->setDriverIdentity(identity);
    }
}

std::unique_ptr<ProgramCompiler> CompiledShaderStages::makeProgramCompiler() {
    return vantorel::makeProgramCompiler(pool_);
}

} // namespace vantorel
