/*
 * Maps stage flags to the ordered stages a program builds and names each stage's registry file. It
 * also indexes ShaderBytecode by stage and gives the defaults of ShaderStageSource and the
 * registry-only source. programStages and stageFileName fix both the order and the file names that
 * every stage source uses.
 */
#include "shaders/shader_stage_source.h"

#include "shaders/program_compiler.h"

namespace vantorel {
namespace {

// Indexed by gpu::stageIndex, so each suffix sits at its stage's index.
constexpr std::array<const char*, gpu::ProgramStageCount> StageFileSuffixes = {"_vs", "_ps", "_hs", "_ds", "_gs"};

} // namespace

StageList programStages(StageFlags flags) {
    StageList list;
    // At most five stages are added, so count stays within ProgramStageCount.
    // Tessellation|Geometry gives vertex, pixel, hull, domain, geometry.
    const auto add = [&list](gpu::ProgramStage stage) { list.stages[list.count++] = stage; };
    add(gpu::ProgramStage::Vertex);
    add(gpu::ProgramStage::Pixel);
    if (hasStages(flags, StageFlags::Tessellation)) {
        add(gpu::ProgramStage::Hull);
        add(gpu::ProgramStage::Domain);
    }
    if (hasStages(flags, StageFlags::Geometry)) {
        add(gpu::ProgramStage::Geometry);
    }
    return list;
}

std::string stageFileName(const std::string& program, gpu::ProgramStage stage) {
    return program + StageFileSuffixes[gpu::stageIndex(stage)];
}

const DataFile*& ShaderBytecode::operator[](gpu::ProgramStage stage) {
    switch (stage) {
    case gpu::ProgramStage::Vertex: return vertex;
    case gpu::ProgramStage::Pixel: return pixel;
    case gpu::ProgramStage::Hull: return hull;
    case gpu::ProgramStage::Domain: return domain;
    // Geometry breaks to the final return, which any value outside the enum also reaches.
    case gpu::ProgramStage::Geometry: break;
    }
    return geometry;
}

const DataFile* ShaderBytecode::operator[](gpu::ProgramStage stage) const {
    // Reads through the non-const overload and returns the pointer by value, so nothing is written
    // through it.
    return const_cast<ShaderBytecode&>(*this)[stage];
}

// The default source carries no compiler.
std::unique_ptr<ProgramCompiler> ShaderStageSource::makeProgramCompiler() { return nullptr; }

ShaderBytecode RegisteredShaderStages::stages(const std::string& name, StageFlags flags, DataFiles& files) {
    ShaderBytecode code;
    for (const gpu::ProgramStage stage : programStages(flags)) {
        // For example `sky` with Geometry reads sky_vs, sky_ps and sky_gs; hull and domain stay
        // nullptr.
        code[stage] = &files.getDataFile(stageFileName(name, stage));
    }
    return code;
}

} // namespace vantorel
