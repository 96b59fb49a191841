#pragma once

#include "shaders/shader_compiler.h"
#include "shaders/shader_stage_source.h"

#include <iosfwd>

namespace vantorel {

// Compiles each program's HLSL file from the registry's data folder and registers its stages.
class CompiledShaderStages : public ShaderStageSource {
public:
    // Compiles in this process.
    CompiledShaderStages(std::ostream& console, std::ostream& diagnostics)
        : console_(console), diagnostics_(diagnostics) {}
    // Compiles each stage within `budget` (see ShaderCompiler).
    CompiledShaderStages(std::ostream& console, std::ostream& diagnostics, const CompileBudget& budget)
        : compiler_(budget), console_(console), diagnostics_(diagnostics) {}

    ShaderBytecode stages(const std::string& name, StageFlags flags, DataFiles& files) override {
        return compiler_.compileStages(name, flags, files, console_, diagnostics_);
    }

private:
    ShaderCompiler compiler_; // one for the run: the compiler's start-up is costly
    std::ostream& console_;
    std::ostream& diagnostics_;
};

} // namespace vantorel
