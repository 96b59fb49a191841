#pragma once

#include "gpu/device.h"
#include "render/graphics_device.h"
#include "render/shader_stage_source.h"

#include <iosfwd>
#include <map>
#include <memory>
#include <string>

namespace vantorel {

struct ShaderProgram {
    gpu::Program* program = nullptr;
    bool hasTessellation = false;
    bool hasGeometry = false;
};

// Shader programs by file name, built once from their registered stage code; the first
// request's stage flags decide.
class ShaderProgramCache {
public:
    ShaderProgramCache(DataFiles& files, GraphicsDevice& graphics, std::unique_ptr<ShaderStageSource> stages)
        : files_(files), graphics_(graphics), stages_(std::move(stages)) {}

    // Compiles each program's HLSL file from the registry's data folder (progress lines to
    // `console`, compiler messages to `diagnostics`). Only in builds that carry the compiler.
    ShaderProgramCache(DataFiles& files, GraphicsDevice& graphics, std::ostream& console, std::ostream& diagnostics);

    const ShaderProgram* getShaderProgram(const std::string& name, int stageFlags);
    const std::map<std::string, ShaderProgram>& programs() const { return programs_; }
    // Time spent getting stage code so far: compiling HLSL, or reading the registered stages.
    double stageSeconds() const { return stageSeconds_; }

private:
    ShaderProgram buildShaderProgram(const std::string& name, int stageFlags);

    DataFiles& files_;
    GraphicsDevice& graphics_;
    std::unique_ptr<ShaderStageSource> stages_;
    std::map<std::string, ShaderProgram> programs_;
    double stageSeconds_ = 0;
};

// Binds the program with the shared constant buffers and samplers and draws the geometry.
void drawWithProgram(GraphicsDevice& graphics, const ShaderProgram& program, const VertexBufferRecord& vertices,
                     const IndexBufferRecord& indices, gpu::Topology topology);

} // namespace vantorel
