#pragma once

#include "gpu/device.h"
#include "shaders/program_compiler.h"
#include "shaders/shader_stage_source.h"
#include "shaders/tracks_block.h"

#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>

namespace vantorel {

// A shader program compiled and made off the main thread, waiting to be installed in the cache.
struct StagedShaderProgram {
    std::string name;
    StageFlags flags = StageFlags::None;
    CompiledProgram code;
    gpu::StagedProgram program;
    TracksBlock tracks; // read from the compiled stages
};

// Compiles staged.name for staged.flags from `dataDirectory` and makes its program, with a
// pipeline for each of `pipelines`. Reads only the data folder and registers nothing, so it may
// run on a thread of its own (with a compiler of its own). Throws Error with the text start-up
// gives, the compiler's messages written to `diagnostics`; staged.code.sources is filled also
// then.
void stageShaderProgram(ProgramCompiler& compiler, gpu::Device& device, const std::filesystem::path& dataDirectory,
                        std::span<const gpu::PipelineDesc> pipelines, std::ostream& diagnostics,
                        StagedShaderProgram& staged);

} // namespace vantorel
