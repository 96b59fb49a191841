// Cinema bars: white where the bars are, black elsewhere. With blend = "revsubtract" the bars
// take the picture's light away (destination minus source). They slide in over the first 40
// ticks of the scene and out over its last 20.
#include "../include/fullscreen.hlsl"

float4 PS(ScreenOut i) : SV_Target
{
    float bar = 0.12 * smoothstep(0, 40, sceneTime) * smoothstep(0, 20, sceneLength - sceneTime);
    float inside = step(bar, i.uv.y) * step(i.uv.y, 1 - bar);
    return float4((1 - inside).xxx, 1);
}
