#pragma once

namespace vantorel {

struct RenderContext;
class ShaderProgramCache;

// The bound-box lines and the "line.hlsl" program that draws them.
void createLineHelper(RenderContext& graphics, ShaderProgramCache& programs);

} // namespace vantorel
