#include "shaders/shader_programs.h"

#include "assets/data_files.h"
#include "error.h"
#include "shaders/program_checks.h"

#include <chrono>
#include <span>

namespace vantorel {
namespace {

std::span<const std::uint8_t> bytesOf(const DataFile* file) {
    return file ? std::span<const std::uint8_t>(file->bytes, file->size) : std::span<const std::uint8_t>();
}

} // namespace

ShaderProgramCache::ShaderProgramCache(DataFiles& files, gpu::Device& device, std::unique_ptr<ShaderStageSource> stages)
    : files_(files), device_(device), stages_(std::move(stages)) {
    stages_->setDriverIdentity(device_.driverIdentity());
}

const ShaderProgram* ShaderProgramCache::getShaderProgram(const std::string& name, StageFlags stageFlags) {
    if (const auto found = programs_.find(name); found != programs_.end()) {
        return &found->second;
    }
    ShaderProgram program = buildShaderProgram(name, stageFlags);
    return &programs_.emplace(name, program).first->second;
}

// Every shader is created from its registered stage file, so that an export carries exactly
// what the program ran.
ShaderProgram ShaderProgramCache::buildShaderProgram(const std::string& name, StageFlags stageFlags) {
    const auto start = std::chrono::steady_clock::now();
    const ShaderBytecode code = stages_->stages(name, stageFlags, files_);
    stageSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gpu::ProgramStages stages;
    for (const gpu::ProgramStage stage : programStages(stageFlags)) {
        stages[stage] = bytesOf(code[stage]);
    }
    gpu::ProgramStage failed = gpu::ProgramStage::Vertex;
    gpu::Program* program = device_.createProgram(stages, &failed);
    checkProgramCreated(program != nullptr, failed, stages[gpu::ProgramStage::Vertex], name);
    return ShaderProgram{program, hasStages(stageFlags, StageFlags::Tessellation),
                         hasStages(stageFlags, StageFlags::Geometry), code.sources};
}

const ShaderProgram* ShaderProgramCache::installProgram(StagedShaderProgram staged) {
    if (!replaceable_) {
        throw Error("Shader programs are replaced only in a live run: " + staged.name);
    }
    for (const gpu::ProgramStage stage : programStages(staged.flags)) {
        const std::vector<std::uint32_t>& words = staged.code.stages[gpu::stageIndex(stage)];
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(words.data());
        files_.replaceDataFile(stageFileName(staged.name, stage),
                               std::vector<std::uint8_t>(bytes, bytes + words.size() * sizeof(std::uint32_t)));
    }
    if (const auto found = programs_.find(staged.name); found != programs_.end()) {
        device_.replaceProgram(found->second.program, std::move(staged.program));
        found->second.sources = std::move(staged.code.sources);
        return &found->second;
    }
    ShaderProgram program{device_.adoptProgram(std::move(staged.program)),
                          hasStages(staged.flags, StageFlags::Tessellation),
                          hasStages(staged.flags, StageFlags::Geometry), std::move(staged.code.sources)};
    return &programs_.emplace(staged.name, std::move(program)).first->second;
}

} // namespace vantorel
