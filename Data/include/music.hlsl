// Reading the music textures. Bind "#spectrum", "#fft" or "#fftsmoothed" to any textureN and
// pass the texture to these helpers; they read texels with Load (no sampler).
//   #fft, #fftsmoothed  1024 x 1, 21.5 Hz a bin, a full-scale sine on a bin reads 1
//   #spectrum           512 x 2, row 0: -100 .. -30 dB as 0 .. 1, row 1: waveform (1 + v) / 2
#ifndef MUSIC_HLSL
#define MUSIC_HLSL

// The mean of bins first .. last (inclusive) of an FFT row.
float bandLevel(Texture2D<float> fft, int first, int last)
{
    float sum = 0;
    for (int k = first; k <= last; ++k) {
        sum += fft.Load(int3(k, 0, 0));
    }
    return sum / (last - first + 1);
}

// How far the band rises above its recent average: a beat's attack reads well above 0, a steady
// sound 0.
float bandOnset(Texture2D<float> fft, Texture2D<float> smoothed, int first, int last)
{
    return max(bandLevel(fft, first, last) - bandLevel(smoothed, first, last), 0);
}

// The spectrum row (0 .. 1) at a bin, read between two texels.
float spectrumAt(Texture2D<float> spectrum, float bin)
{
    int k = clamp(int(bin), 0, 510);
    return lerp(spectrum.Load(int3(k, 0, 0)), spectrum.Load(int3(k + 1, 0, 0)), saturate(bin - k));
}

// The waveform row: the sample (-1 .. 1) at x in 0 .. 1 across the last 11.6 ms.
float waveformAt(Texture2D<float> spectrum, float x)
{
    return spectrum.Load(int3(clamp(int(x * 512), 0, 511), 1, 0)) * 2 - 1;
}

#endif
