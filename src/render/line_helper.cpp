/*
 * Creates the shared line geometry and the program that draw an object's bound box.
 */
#include "render/line_helper.h"

#include "render/render_context.h"
#include "shaders/shader_programs.h"

namespace vantorel {

void createLineHelper(RenderContext& graphics, ShaderProgramCache& programs) {
    // Ten points: the unit cube's corners, 0–3 at z = 0 and 4–7 at z = 1, then the cube's centre
    // and the middle of its y = 1 face.
    static const float positions[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1,
                                      1, 0, 1, 1, 1, 1, 0, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0.5f};
    // Thirteen line pairs: the twelve cube edges, then one line from the centre point to the y = 1
    // face middle.
    static const std::uint16_t indices[] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6,
                                            7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7, 8, 9};
    graphics.lineHelper.vertices = createVertexBuffer(graphics, 10, positions);
    graphics.lineHelper.indices = createIndexBuffer(graphics, 26, indices);
    graphics.lineHelper.program = programs.getShaderProgram("line.hlsl", StageFlags::None);
}

} // namespace vantorel
