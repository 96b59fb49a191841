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
};

// The program's compiler: `vantorel` compiles HLSL; `vantorel-release` carries none (nullptr).
std::unique_ptr<ProgramCompiler> makeProgramCompiler();

} // namespace vantorel
