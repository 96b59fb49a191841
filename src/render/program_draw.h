#pragma once

#include "gpu/states.h"

namespace vantorel {

struct RenderContext;
struct ShaderProgram;
struct VertexBufferRecord;
struct IndexBufferRecord;

// Binds the program with the shared constant buffers and samplers and draws the geometry.
void drawWithProgram(RenderContext& graphics, const ShaderProgram& program, const VertexBufferRecord& vertices,
                     const IndexBufferRecord& indices, gpu::Topology topology);

} // namespace vantorel
