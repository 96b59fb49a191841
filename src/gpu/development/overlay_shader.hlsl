// The overlay's program: vertices in pixels, a colour per vertex, the font texture's coverage.
[[vk::push_constant]] cbuffer PixelsToClip { float2 scale; float2 offset; };
[[vk::binding(16)]] Texture2D fontTexture : register(t0);
[[vk::binding(32)]] SamplerState fontSampler : register(s0);

struct VertexIn {
    [[vk::location(0)]] float2 position : POSITION;
    [[vk::location(1)]] float2 uv : TEXCOORD0;
    [[vk::location(2)]] float4 color : COLOR0;
};

struct PixelIn {
    float4 position : SV_Position;
    [[vk::location(0)]] float2 uv : TEXCOORD0;
    [[vk::location(1)]] float4 color : COLOR0;
};

PixelIn VS(VertexIn v) {
    PixelIn o;
    o.position = float4(v.position * scale + offset, 0, 1);
    o.uv = v.uv;
    o.color = v.color;
    return o;
}

float4 PS(PixelIn i) : SV_Target { return i.color * fontTexture.Sample(fontSampler, i.uv); }
