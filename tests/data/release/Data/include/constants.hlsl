// The leading fields of the player's two constant blocks, and its samplers.
#ifndef CONSTANTS_HLSL
#define CONSTANTS_HLSL

cbuffer FrameConstants : register(b0)
{
    float4x4 viewProjection;
    float4 cameraPosition;
    float timeTicks;
    float sceneTime;
};

cbuffer ObjectConstants : register(b1)
{
    float4x4 world;
    float particle;
    float particleAspect;
    float one;
    float texscale;
    float4 fogColor;
};

SamplerState samplerClamp : register(s0);
SamplerState samplerWrap : register(s1);

float3 toWorld(float3 p) { return mul(float4(p, 1), world).xyz; }

#endif
