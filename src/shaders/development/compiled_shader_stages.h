#pragma once

#include "shaders/shader_compiler.h"
#include "shaders/shader_stage_source.h"

#include <iosfwd>
#include <memory>

namespace vantorel {

class StageCompilePool;

// Compiles each program's HLSL file from the registry's data folder and registers its stages.
class CompiledShaderStages : public ShaderStageSource {
public:
    // Compiles in this process.
    CompiledShaderStages(std::ostream& console, std::ostream& diagnostics);
    // Compiles on the helpers of `pool` (see ShaderCompiler), with its cache.
    CompiledShaderStages(std::ostream& console, std::ostream& diagnostics, std::shared_ptr<StageCompilePool> pool);

    ShaderBytecode stages(const std::string& name, StageFlags flags, DataFiles& files) override;
    void prefetch(const std::string& name, StageFlags flags, const DataFiles& files) override;
    void dropPrefetched() override;
    void setDriverIdentity(const std::string& identity) override;
    std::unique_ptr<ProgramCompiler> makeProgramCompiler() override;

private:
    std::shared_ptr<StageCompilePool> pool_;
    ShaderCompiler compiler_; // one for the run: the compiler's start-up is costly
    std::ostream& console_;
    std::ostream& diagnostics_;
};

// A compiler for live reload that shares `pool` (its helpers and cache); in this process
// without one.
std::unique_ptr<ProgramCompiler> makeProgramCompiler(std::shared_ptr<StageCompilePool> pool);

} // namespace vantorel
