#pragma once

#include "gpu/device.h"
#include "render/graphics_device.h"
#include "render/shader_compiler.h"

#include <iosfwd>
#include <map>
#include <string>

namespace vantorel {

class DataFiles;

struct ShaderProgram {
    gpu::Program* program = nullptr;
    bool hasTessellation = false;
    bool hasGeometry = false;
};

// Shader programs by file name, compiled once; the first request's stage flags decide.
class ShaderProgramCache {
public:
    ShaderProgramCache(DataFiles& files, GraphicsDevice& graphics, std::ostream& console, std::ostream& diagnostics)
        : files_(files), graphics_(graphics), console_(console), diagnostics_(diagnostics) {}

    const ShaderProgram* getShaderProgram(const std::string& name, int stageFlags);
    const std::map<std::string, ShaderProgram>& programs() const { return programs_; }

private:
    ShaderProgram compileShaderProgram(const std::string& name, int stageFlags);

    DataFiles& files_;
    GraphicsDevice& graphics_;
    ShaderCompiler compiler_; // one for the run: the compiler's start-up is costly
    std::ostream& console_;
    std::ostream& diagnostics_;
    std::map<std::string, ShaderProgram> programs_;
};

// Binds the program with the shared constant buffers and samplers and draws the geometry.
void drawWithProgram(GraphicsDevice& graphics, const ShaderProgram& program, const VertexBufferRecord& vertices,
                     const IndexBufferRecord& indices, gpu::Topology topology);

} // namespace vantorel
