#pragma once

namespace vantorel {

class MusicAnalysis;
struct RenderContext;

// The music textures show the analysis of the frame's time `timeSeconds` (the timeline position
// the frame shows): called before each frame is drawn. Uploads only when the hop changed.
void feedMusicTextures(MusicAnalysis& analysis, RenderContext& graphics, float timeSeconds);

} // namespace vantorel
