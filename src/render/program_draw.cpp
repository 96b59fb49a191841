/*
 * Issues one indexed draw with a shader program. It binds the geometry, topology and program, the
 * frame and object constant buffers in slots 0 and 1, and the program's tracks buffer in
 * gpu::TracksSlot. It then binds the clamp and wrap samplers in sampler slots 0 and 1 and draws
 * indices.indexCount indices.
 */
#include "render/program_draw.h"

#include "render/render_context.h"
#include "shaders/shader_programs.h"

namespace vantorel {

void drawWithProgram(RenderContext& graphics, const ShaderProgram& program, const VertexBufferRecord& vertices,
                     const IndexBufferRecord& indices, gpu::Topology topology) {
    gpu::Device& device = *graphics.device;
    device.setVertexBuffer(vertices.buffer);
    device.setIndexBuffer(indices.buffer);
    device.setTopology(topology);
    device.setProgram(program.program);
    device.setConstantBuffer(0, graphics.frameConstantBuffer);
    // objectConstantBuffer stays null until the first buildMesh creates it.
    device.setConstantBuffer(1, graphics.objectConstantBuffer);
    device.setConstantBuffer(gpu::TracksSlot, program.tracksBuffer);
    device.setSampler(0, graphics.samplerClamp);
    device.setSampler(1, graphics.samplerWrap);
    device.drawIndexed(indices.indexCount);
}

} // namespace vantorel
