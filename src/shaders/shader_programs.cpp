#include "shaders/shader_programs.h"

#include "assets/data_files.h"
#include "error.h"
#include "shaders/spirv_semantics.h"

#include <chrono>
#include <cstring>
#include <span>
#include <vector>

namespace vantorel {
namespace {

std::span<const std::uint8_t> bytesOf(const DataFile* file) {
    return file ? std::span<const std::uint8_t>(file->bytes, file->size) : std::span<const std::uint8_t>();
}

const char* createFailureText(gpu::ProgramStage stage) {
    switch (stage) {
    case gpu::ProgramStage::Vertex: return "Cannot create vertex shader in ";
    case gpu::ProgramStage::Pixel: return "Cannot create pixel shader in ";
    case gpu::ProgramStage::Hull: return "Cannot create hull shader in ";
    case gpu::ProgramStage::Domain: return "Cannot create domain shader in ";
    default: return "Cannot create geometry shader in ";
    }
}

// The input layout has one element, POSITION0 (three floats): the vertex stage may read nothing
// else from the vertex buffer. System values need no element.
bool fitsInputLayout(std::span<const std::uint8_t> vertexCode) {
    std::vector<std::uint32_t> words(vertexCode.size() / 4);
    std::memcpy(words.data(), vertexCode.data(), words.size() * 4);
    try {
        for (const spirv::InterfaceVariable& variable : spirv::readInterface(words).variables) {
            if (variable.output || variable.builtIn) {
                continue;
            }
            const spirv::Semantic semantic = spirv::parseSemantic(variable.semantic);
            if (semantic.name != "POSITION" || semantic.index != 0 || variable.locationCount != 1) {
                return false;
            }
        }
    } catch (const Error&) {
        return false;
    }
    return true;
}

} // namespace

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
    if (!program && failed == gpu::ProgramStage::Vertex) {
        throw Error(createFailureText(failed) + name);
    }
    if (!fitsInputLayout(stages[gpu::ProgramStage::Vertex])) {
        throw Error("Cannot create input layout in " + name);
    }
    if (!program) {
        throw Error(createFailureText(failed) + name);
    }
    return ShaderProgram{program, hasStages(stageFlags, StageFlags::Tessellation),
                         hasStages(stageFlags, StageFlags::Geometry)};
}

} // namespace vantorel
