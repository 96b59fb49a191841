// The scenes' post-processing of post.hlsl (same attributes), then a grade the sync tracks drive:
//   grade:exposure   stops of light added (0: none; -8 is about black)
//   grade:tint.x/y/z added to the red, green and blue gain (0: neutral; -0.2 takes a fifth away)
//   grade:flash      warm light added over the whole picture, also over a fade (0: none)
// Without keys every track reads 0 and the picture is post.hlsl's.
#define PS ungradedPS
#include "post.hlsl"
#undef PS

cbuffer Tracks : register(b2)
{
    float grade__exposure;
    float3 grade__tint;
    float grade__flash;
};

float4 PS(ScreenOut i) : SV_Target
{
    float3 colour = ungradedPS(i).rgb;
    colour *= exp2(grade__exposure) * max(1 + grade__tint, 0);
    colour += grade__flash * float3(1, 0.9, 0.75);
    return float4(colour, 1);
}
