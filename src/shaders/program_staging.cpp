/*
 * Compiles a program and asks the device to stage it, then each of its pipelines. The calls run in
 * that order, so a compile or creation failure throws before any pipeline is staged. The result
 * waits in StagedShaderProgram for installProgram.
 */
#include "shaders/program_staging.h"

#include "shaders/program_checks.h"

namespace vantorel {
namespace {

// A view of the words as bytes without copying; it is valid only while `words`, here staged.code,
// lives.
std::span<const std::uint8_t> bytesOf(const std::vector<std::uint32_t>& words) {
    return {reinterpret_cast<const std::uint8_t*>(words.data()), words.size() * sizeof(std::uint32_t)};
}

} // namespace

void stageShaderProgram(ProgramCompiler& compiler, gpu::Device& device, const std::filesystem::path& dataDirectory,
                        std::span<const gpu::PipelineDesc> pipelines, std::ostream& diagnostics,
                        StagedShaderProgram& staged) {
    compiler.compile(staged.name, staged.flags, dataDirectory, diagnostics, staged.code);
    gpu::ProgramStages stages;
    for (const gpu::ProgramStage stage : programStages(staged.flags)) {
        // Only the stages of programStages(flags) are set; the others stay empty.
        stages[stage] = bytesOf(staged.code.stages[gpu::stageIndex(stage)]);
    }
    gpu::ProgramStage failed = gpu::ProgramStage::Vertex;
    staged.program = device.stageProgram(stages, &failed);
    // Throws here before the Tracks block is read or any pipeline is staged.
    checkProgramCreated(static_cast<bool>(staged.program), failed, stages[gpu::ProgramStage::Vertex], staged.name);
    staged.tracks = programTracksBlock(stages.code, staged.name);
    // Every pipeline is staged on the same staged program.
    for (const gpu::PipelineDesc& desc : pipelines) {
        device.stagePipeline(staged.program, desc);
    }
}

} // namespace vantorel
