#pragma once

#include "assets/data_files.h"
#include "gpu/program_layout.h"
#include "shaders/shader_stage_source.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

class BudgetedStageCompiler;

// What compiling one stage may cost: hostile source (a macro that doubles thirty times, an
// unrolled loop of a million turns) would otherwise run for minutes and take gigabytes.
struct CompileBudget {
    double processorSeconds = 0;     // processor time of the compile
    std::uint64_t residentBytes = 0; // memory of the process that compiles, all of it
};

// The budget of the program's compiles: a thousand times what a large stage takes. Under
// AddressSanitizer the helper also holds the freed memory it keeps aside (up to 256 MB).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::uint64_t SanitizerMemory = std::uint64_t{256} << 20;
#else
inline constexpr std::uint64_t SanitizerMemory = 0;
#endif
inline constexpr CompileBudget StageCompileBudget{3.0, (std::uint64_t{256} << 20) + SanitizerMemory};

// Compiles HLSL files from the data directory into registered SPIR-V stages.
// Keep one for the whole run: glslang builds its built-in symbol tables (about 20 ms) while any
// compiler object exists and frees them when the last one goes.
class ShaderCompiler {
public:
    // Compiles in this process, without a budget.
    ShaderCompiler();
    // Compiles each stage in a helper process within `budget` (see BudgetedStageCompiler): the
    // program must serve as that helper (serveShaderCompileHelper, first thing in main). Use
    // each such compiler from one thread at a time; any thread will do.
    explicit ShaderCompiler(const CompileBudget& budget);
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

    // One stage of Data/<name>, registered nowhere and not linked: its SPIR-V words, or nothing
    // after writing the reason to `diagnostics`. Without a data folder nothing compiles.
    std::optional<std::vector<std::uint32_t>>
    compileStage(const std::optional<std::filesystem::path>& dataDirectory, const std::string& name,
                 gpu::ProgramStage stage, std::ostream& diagnostics);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;                      // compiling here
    std::unique_ptr<BudgetedStageCompiler> budgeted_; // or in a helper
};

// The same with a compiler made for this one program.
ShaderBytecode compileShaderStages(const std::string& name, StageFlags flags, DataFiles& files,
                                   std::ostream& console, std::ostream& diagnostics);

} // namespace vantorel
