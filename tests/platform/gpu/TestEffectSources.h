// Effect sources the compiler's tests share.
#pragma once

namespace lmrtest {

// A blend of two samplers by a parameter: one pass, pixel stage only.
inline constexpr char kBlendEffect[] = R"(
float Progress;
sampler2D A : register(s0);
sampler2D B : register(s1);
float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return lerp(tex2D(A, uv), tex2D(B, uv), Progress); }
technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)";

}  // namespace lmrtest
