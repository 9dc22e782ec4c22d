// The HLSL effect compiler of the GPU back end: an effect written for Direct3D 9 (global
// parameters, `texture` declarations, `sampler_state` blocks, a `technique` of `pass`
// blocks naming their pixel shaders with `compile ps_x_y Func()`) becomes our
// compiled-effect container (GPU.EffectContainer), each pass's pixel shader translated to
// GLSL 330. No GL here: the back end links what this writes.
//
// Route: a pre-pass over the text takes out the technique, the texture declarations and
// the sampler_state blocks (a sampler keeps its declaration and register; its states and
// texture parameter go to the sampler table), then per pass glslang's HLSL front end in
// DX9-compatible mode (without it sampler2D and tex2D give invalid SPIR-V) makes SPIR-V of
// the pass's function as the entry point, and SPIRV-Cross writes GLSL 330 from it with the
// global parameters as plain uniforms (GLSL names "lmr_Globals.<name>") and the inputs
// renamed by semantic to what the vertex stage passes on: TEXCOORD0/1 are "v_TexCoord0/1",
// COLOR0 "v_Color0". The vertex stage is the back end's own (position by "WorldViewProj",
// colour and both texture coordinates passed on); a pass's VertexShader is not compiled.
// Samplers take the unit of their register (s0 = 0), else the next free one in order.
//
// Failures never throw: an effect without a technique or passes, a pass without a pixel
// shader, or a source glslang or SPIRV-Cross refuses gives false with the compiler's text
// in Log ("pass P0: ERROR: 0:3: ...").
#pragma once

#include <string>

#include "GPU.EffectContainer.h"

bool CompileHLSLEffect(const std::string& Source, TGpuEffect& Effect, std::string& Log);

// The vertex stage every compiled pass runs with (GLSL 330).
const char* HLSLEffectVertexGLSL() noexcept;
