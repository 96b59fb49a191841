/*
 * Uploads the analysis of the frame's time into the music textures, only when analyse reports a
 * new hop.
 */
#include "app/playback/music_feed.h"

#include "music/music_analysis.h"
#include "render/music_textures.h"
#include "render/render_context.h"

namespace vantorel {

// Each texture's width must equal the analysis size it carries.
static_assert(SpectrumTextureWidth == SpectrumBins && SpectrumTextureWidth == WaveformFrames &&
              FftTextureWidth == FftBins);

void feedMusicTextures(MusicAnalysis& analysis, RenderContext& graphics, float timeSeconds) {
    if (analysis.analyse(analysisHopAt(timeSeconds))) {
        const MusicTexels& texels = analysis.texels();
        uploadMusicTextures(graphics, {texels.spectrum, texels.fft, texels.fftSmoothed});
    }
}

} // namespace vantorel
