/*
 * Keeps shader programs by name. Each is built on first request from the stage code its
 * ShaderStageSource gives, with a device program and a constant buffer for its Tracks block. In a
 * live run, installProgram puts in a program staged off the main thread. programs_ is a std::map,
 * so each record keeps its address; loadOrder_ holds pointers to them in order of first build.
 * Both paths check creation with checkProgramCreated and size the Tracks buffer with
 * tracksBufferFor.
 */
#include "shaders/shader_programs.h"

#include "assets/data_files.h"
#include "error.h"
#include "shaders/program_checks.h"

#include <chrono>
#include <span>

namespace vantorel {
namespace {

// A stage with no file gives an empty span.
std::span<const std::uint8_t> bytesOf(const DataFile* file) {
    return file ? std::span<const std::uint8_t>(file->bytes, file->size) : std::span<const std::uint8_t>();
}

} // namespace

ShaderProgramCache::ShaderProgramCache(DataFiles& files, gpu::Device& device, std::unique_ptr<ShaderStageSource> stages)
    : files_(files), device_(device), stages_(std::move(stages)) {
    // The source learns the driver when the cache is made, before any program is asked of it.
    stages_->setDriverIdentity(device_.driverIdentity());
}

const ShaderProgram* ShaderProgramCache::getShaderProgram(const std::string& name, StageFlags stageFlags) {
    // A later request with other stage flags gets the cached program unchanged.
    if (const auto found = programs_.find(name); found != programs_.end()) {
        return &found->second;
    }
    ShaderProgram program = buildShaderProgram(name, stageFlags);
    // Map nodes do not move, so this pointer stays valid as other programs are added, both for
    // callers and in loadOrder_.
    const ShaderProgram* added = &programs_.emplace(name, std::move(program)).first->second;
    loadOrder_.push_back(added);
    return added;
}

gpu::Buffer* ShaderProgramCache::tracksBufferFor(const TracksBlock& block, gpu::Buffer* current,
                                                 const std::string& name) {
    if (block.empty()) {
        return nullptr;
    }
    // A buffer at least as large is reused. With a 256-byte buffer, a 64-byte block keeps it and a
    // 512-byte block gets a new one.
    if (current && gpu::Device::sizeOf(current) >= block.size) {
        return current;
    }
    gpu::Buffer* buffer = device_.createBuffer(gpu::BufferKind::Constant, block.size, nullptr);
    if (!buffer) {
        throw Error("Cannot create the Tracks constant buffer of " + name);
    }
    return buffer;
}

// Every shader is created from its registered stage file, so that an export carries exactly
// what the program ran.
ShaderProgram ShaderProgramCache::buildShaderProgram(const std::string& name, StageFlags stageFlags) {
    const auto start = std::chrono::steady_clock::now();
    // Only getting the stage code is timed (compiling or reading the registry), not creating the
    // device program.
    const ShaderBytecode code = stages_->stages(name, stageFlags, files_);
    stageSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gpu::ProgramStages stages;
    for (const gpu::ProgramStage stage : programStages(stageFlags)) {
        stages[stage] = bytesOf(code[stage]);
    }
    gpu::ProgramStage failed = gpu::ProgramStage::Vertex;
    gpu::Program* program = device_.createProgram(stages, &failed);
    checkProgramCreated(program != nullptr, failed, stages[gpu::ProgramStage::Vertex], name);
    // Aggregate order: program, hasTessellation, hasGeometry, sources, tracks; tracksBuffer is set
    // after.
    ShaderProgram result{program, hasStages(stageFlags, StageFlags::Tessellation),
                         hasStages(stageFlags, StageFlags::Geometry), code.sources,
                         programTracksBlock(stages.code, name)};
    result.tracksBuffer = tracksBufferFor(result.tracks, nullptr, name);
    return result;
}

const ShaderProgram* ShaderProgramCache::installProgram(StagedShaderProgram staged) {
    // Checked before any file is replaced, so a refused install leaves the registry as it was.
    if (!replaceable_) {
        throw Error("Shader programs are replaced only in a live run: " + staged.name);
    }
    for (const gpu::ProgramStage stage : programStages(staged.flags)) {
        const std::vector<std::uint32_t>& words = staged.code.stages[gpu::stageIndex(stage)];
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(words.data());
        // Only the stages of staged.flags are replaced; a program built without Geometry keeps any
        // _gs file it had.
        files_.replaceDataFile(stageFileName(staged.name, stage),
                               std::vector<std::uint8_t>(bytes, bytes + words.size() * sizeof(std::uint32_t)));
    }
    if (const auto found = programs_.find(staged.name); found != programs_.end()) {
        ShaderProgram& program = found->second;
        // Sized from the new block before tracks is overwritten; if this throws, the record keeps
        // its old tracks and program, though its stage files are already replaced.
        program.tracksBuffer = tracksBufferFor(staged.tracks, program.tracksBuffer, staged.name);
        program.tracks = std::move(staged.tracks);
        // The gpu::Program keeps its address, so holders of program.program draw the new code.
        device_.replaceProgram(program.program, std::move(staged.program));
        program.sources = std::move(staged.code.sources);
        return &program;
    }
    // A name not built yet gets a record built like buildShaderProgram's, its program adopted
    // after.
    ShaderProgram program{nullptr, hasStages(staged.flags, StageFlags::Tessellation),
                          hasStages(staged.flags, StageFlags::Geometry), std::move(staged.code.sources),
                          std::move(staged.tracks)};
    program.tracksBuffer = tracksBufferFor(program.tracks, nullptr, staged.name);
    program.program = device_.adoptProgram(std::move(staged.program));
    const ShaderProgram* added = &programs_.emplace(staged.name, std::move(program)).first->second;
    loadOrder_.push_back(added);
    return added;
}

} // namespace vantorel
