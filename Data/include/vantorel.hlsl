// The two constant blocks the player fills: b0 once per frame, b1 before each object.
cbuffer FrameConstants : register(b0)
{
    float4x4 viewProjection;
    float4 cameraPosition;
    float timeTicks;
    float sceneTime;
    float sceneLength;
    float segmentTick;
    float segmentLength;
    float segmentProgress;
    float fadeIn;
    float fadeOut;
    float4 light0Dir;
    float4 light0Color;
    float4 light1Dir;
    float4 light1Color;
    float4 ambientColor;
};

cbuffer ObjectConstants : register(b1)
{
    float4x4 world;
    float particle;
    float particleAspect;
    float one;
    float texscale;
    float4 fogColor;
    float gamma;
    float brightness;
    float saturation;
    float jitter;
    float blurfade;
    float reserved;
    float fogdist;
    float unusedConstant;
};

SamplerState samplerClamp : register(s0);
SamplerState samplerWrap : register(s1);

// Fade factor of the current segment: 0 at its edges, 1 inside.
float segmentFade()
{
    float fin = fadeIn > 0 ? saturate(segmentTick / fadeIn) : 1;
    float fout = fadeOut > 0 ? saturate((segmentLength - segmentTick) / fadeOut) : 1;
    return fin * fout;
}
