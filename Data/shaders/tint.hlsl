// A full-screen colour: fogcolor times "brightness" times the segment's fade. Its effect comes
// from the blend mode: "min" limits the picture to it (a fade that dims the highlights first),
// "subtract" turns the picture into its negative, "max" lifts the shadows to it.
#include "../include/fullscreen.hlsl"

float4 PS(ScreenOut i) : SV_Target
{
    return float4(fogColor.rgb * brightness * segmentFade(), 1);
}
