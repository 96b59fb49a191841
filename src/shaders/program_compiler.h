#pragma once

#include "gpu/program_layout.h"
#include "shaders/shader_stage_source.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {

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

// One program compiled to SPIR-V, not registered anywhere.
struct CompiledProgram {
    std::array<std::vector<std::uint32_t>, gpu::ProgramStageCount> stages; // by stageIndex; empty: not built
    std::vector<std::string> sources; // data names read: the file and every include, at any depth
};

// Compiles programs from a data folder without touching any registry, so that it can run off the
// main thread. One per thread.
class ProgramCompiler {
public:
    virtual ~ProgramCompiler() = default;

    // Compiles Data/<name> for the stages of `flags`, linked by semantic. Throws Error with the
    // text start-up gives ("Cannot compile ... shader in NAME") after writing the compiler's
    // messages to `diagnostics`; `program.sources` is filled either way.
    virtual void compile(const std::string& name, StageFlags flags, const std::filesystem::path& dataDirectory,
                         std::ostream& diagnostics, CompiledProgram& program) = 0;

    // Starts compiling the stages of Data/<name> for `flags` now, from any thread, for a later
    // compile() of it to take; stages started ahead earlier and not taken yet are dropped (the
    // files may have changed since). Nothing where stages do not compile on helpers.
    virtual void compileAhead(const std::string& /*name*/, StageFlags /*flags*/,
                              const std::filesystem::path& /*dataDirectory*/) {}
};

// The program's compiler: `vantorel` compiles HLSL, each stage within `budget` when there is one
// (the program must then serve as the compile helper: serveShaderCompileHelper); `vantorel-release`
// carries none (nullptr).
std::unique_ptr<ProgramCompiler> makeProgramCompiler(const CompileBudget* budget = nullptr);

} // namespace vantorel
