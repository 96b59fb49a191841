// What the player hands every shader: the two constant blocks, exactly as it fills them, the two
// shared samplers, and small helpers the demo's shaders share.
#ifndef VANTOREL_HLSL
#define VANTOREL_HLSL

// b0, uploaded once per frame (192 bytes).
cbuffer FrameConstants : register(b0)
{
    float4x4 viewProjection;  // world to clip space, used as mul(position, viewProjection)
    float4 cameraPosition;    // eye position, w = 1
    float timeTicks;          // demo time in ticks (11.6 per second), continuous
    float sceneTime;          // timeTicks minus the scene's start tick
    float sceneLength;        // the scene's length in ticks
    float segmentTick;        // whole ticks since the current segment started
    float segmentLength;      // the segment's length in ticks
    float segmentProgress;    // segmentTick / segmentLength (0 for a segment of length 0)
    float fadeIn;             // the segment's "fadein", in ticks
    float fadeOut;            // the segment's "fadeout", in ticks
    float4 light0Dir;         // the scene's lights as written (not normalised), w = 0
    float4 light0Color;
    float4 light1Dir;
    float4 light1Color;
    float4 ambientColor;
};

// b1, uploaded before each object is drawn (128 bytes).
cbuffer ObjectConstants : register(b1)
{
    float4x4 world;           // the unit cube [0,1]^3 to world space ("scale", "rot", "pos")
    float particle;           // "particle"
    float particleAspect;     // particle * screen width / screen height
    float one;                // always 1
    float texscale;           // "texscale", default 1
    float4 fogColor;          // "fogcolor" / 255, alpha 1; default (1, 1, 0, 1)
    float gamma;              // "gamma", default 1
    float brightness;         // "brightness", default 1
    float saturation;         // "saturation", default 0
    float jitter;             // "jitter", default 0
    float blurfade;           // "blurfade", default 0
    float reserved;           // always 0
    float fogdist;            // "fogdist", default 1000
    float unusedConstant;     // not written by the player: never read it
};

SamplerState samplerClamp : register(s0); // linear, clamp to edge
SamplerState samplerWrap : register(s1);  // linear, repeat

static const float PI = 3.14159265;
static const float TAU = 6.2831853;

// Fade factor of the current segment: 0 at its edges, 1 inside.
float segmentFade()
{
    float fin = fadeIn > 0 ? saturate(segmentTick / fadeIn) : 1;
    float fout = fadeOut > 0 ? saturate((segmentLength - segmentTick) / fadeOut) : 1;
    return fin * fout;
}

// Distance from the eye along the view axis for a value of "#depthbuffer" (near 0.1, far 10000).
float viewDistance(float depth)
{
    return 0.1 / max(1 - depth * (10000.0 / 9999.9), 1e-7);
}

// The scene's two directional lights and ambient colour on a surface; wrap softens the terminator.
float3 sceneLight(float3 n, float wrap)
{
    float d0 = saturate((dot(n, normalize(light0Dir.xyz)) + wrap) / (1 + wrap));
    float d1 = saturate((dot(n, normalize(light1Dir.xyz)) + wrap) / (1 + wrap));
    return ambientColor.rgb + light0Color.rgb * d0 + light1Color.rgb * d1;
}

// Bright edge where the surface turns away from the eye.
float rim(float3 n, float3 worldPos, float power)
{
    float3 v = normalize(cameraPosition.xyz - worldPos);
    return pow(1 - saturate(dot(n, v)), power);
}

// Bilinear filtering by hand from texel loads, repeating (wrap) or clamped at the edges. The same
// coordinates give the same result bit for bit in every stage and invocation, and on software
// renderers it is far cheaper than sampling through the shared anisotropic samplers.
float4 loadBilinear(Texture2D image, float2 uv, bool wrap)
{
    uint width, height;
    image.GetDimensions(width, height);
    int2 size = int2(width, height);
    float2 t = uv * float2(size) - 0.5;
    int2 a = int2(floor(t));
    float2 f = t - float2(a);
    int2 b = a + 1;
    if (wrap) {
        a = ((a % size) + size) % size;
        b = ((b % size) + size) % size;
    } else {
        a = clamp(a, 0, size - 1);
        b = clamp(b, 0, size - 1);
    }
    float4 t00 = image.Load(int3(a.x, a.y, 0));
    float4 t10 = image.Load(int3(b.x, a.y, 0));
    float4 t01 = image.Load(int3(a.x, b.y, 0));
    float4 t11 = image.Load(int3(b.x, b.y, 0));
    return lerp(lerp(t00, t10, f.x), lerp(t01, t11, f.x), f.y);
}

float hash12(float2 p)
{
    float3 q = frac(float3(p.xyx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return frac((q.x + q.y) * q.z);
}

// Point of the unit cube through the world matrix, and a direction.
float3 toWorld(float3 p) { return mul(float4(p, 1), world).xyz; }
float3 normalToWorld(float3 n) { return normalize(mul(float4(n, 0), world).xyz); }

#endif
