#pragma once

#include "assets/data_files.h"
#include "shaders/program_compiler.h"
#include "shaders/shader_stage_source.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

// Compiles HLSL files from the data directory into registered SPIR-V stages.
// Keep one for the whole run: glslang builds its built-in symbol tables (about 20 ms) while any
// compiler object exists and frees them when the last one goes.
class ShaderCompiler {
public:
    ShaderCompiler();
    ~ShaderCompiler();
    ShaderCompiler(const ShaderCompiler&) = delete;
    ShaderCompiler& operator=(const ShaderCompiler&) = delete;

    // Compiles Data/<name> for the entry point of each stage of programStages(flags), in that
    // order. Stage inputs and outputs are linked by semantic across the program. Each stage's code
    // is registered in `files` under its stageFileName as soon as it is compiled.
    // Progress lines go to `console`, the compiler's messages (with file and line) to
    // `diagnostics`. Throws Error("Cannot compile <stage> shader in " + name) at the first
    // failure ("Cannot compile pixel shader " + name for the pixel stage); a missing file fails
    // the vertex stage, and so does a registry that reads no data folder. The source and its
    // includes are read from files.dataDirectory() directly; they are not registered.
    ShaderBytecode compileStages(const std::string& name, StageFlags flags, DataFiles& files, std::ostream& console,
                                 std::ostream& diagnostics);

    // The same from `dataDirectory` (none: fails like a registry without a folder), registering
    // nothing: the words of each stage go to `program.stages` and, as each stage is done, to
    // `compiled`. `program.sources` receives the data names read — the file and every include at
    // any depth, also those that could not be opened — whether or not it throws.
    using StageCompiled = std::function<void(gpu::ProgramStage, const std::vector<std::uint32_t>&)>;
    void compileProgram(const std::string& name, StageFlags flags,
                        const std::optional<std::filesystem::path>& dataDirectory, std::ostream& console,
                        std::ostream& diagnostics, CompiledProgram& program, const StageCompiled& compiled = {});

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// The same with a compiler made for this one program.
ShaderBytecode compileShaderStages(const std::string& name, StageFlags flags, DataFiles& files,
                                   std::ostream& console, std::ostream& diagnostics);

} // namespace vantorel
