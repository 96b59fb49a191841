#pragma once

namespace vantorel {

struct GraphicsDevice;
class ShaderProgramCache;

// The bound-box lines and the "line.hlsl" program that draws them.
void createLineHelper(GraphicsDevice& graphics, ShaderProgramCache& programs);

} // namespace vantorel
