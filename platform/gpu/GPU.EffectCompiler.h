// The HLSL effect compiler of the GPU back end: an effect written for Direct3D 9 (global
// parameters, `texture` declarations, `sampler_state` blocks, a `technique` of `pass`
// blocks naming their shaders with `compile ps_x_y Func()` and `compile vs_x_y Func()`)
// becomes our compiled-effect container (GPU.EffectContainer), each pass's shaders
// translated to GLSL 330. No GL here: the back end links what this writes.
//
// Route: a pre-pass over the text takes out the technique, the texture declarations and
// the sampler_state blocks (a sampler keeps its declaration and register; its states and
// texture parameter go to the sampler table), then per pass and stage glslang's HLSL front
// end in DX9-compatible mode (without it sampler2D and tex2D give invalid SPIR-V) makes
// SPIR-V of the stage's function as the entry point, legalised (every function inlined, so
// each sampling call names its sampler), and SPIRV-Cross writes GLSL 330 from it with the
// global parameters as plain uniforms (GLSL names "lmr_Globals.<name>").
//
// Stages meet by semantic: a pixel function's inputs and a vertex function's outputs are
// named after their semantics (TEXCOORDn "v_TexCoordn", COLORn "v_Colorn", any other
// "v_<SEMANTIC>"); a vertex function's POSITION (or SV_POSITION) output is GL's position,
// and its inputs are the back end's vertex attributes by semantic (POSITION 0, COLOR0 1,
// TEXCOORD0 2, TEXCOORD1 3, NORMAL 4). A compiled vertex function negates clip y itself,
// as our targets keep their top row first. A pass without a vertex function runs the back
// end's own vertex stage (position by "WorldViewProj", colour and both texture
// coordinates passed on), whose matrix upload does that negation.
// Samplers take the unit of their register (s0 = 0), else the next free one in order.
//
// Failures never throw: an effect without a technique or passes, a pass without a pixel
// shader, or a source glslang or SPIRV-Cross refuses gives false with the compiler's text
// in Log ("pass P0: ERROR: 0:3: ...").
#pragma once

#include <string>

#include "GPU.EffectContainer.h"

bool CompileHLSLEffect(const std::string& Source, TGpuEffect& Effect, std::string& Log);

// CompileHLSLEffect in a child process: the effect compiler program (below) run through
// OS.Process, for a source from outside the program: glslang's HLSL front end can
// crash or loop on damaged text, and then only the child ends. A child that ends without
// its answer, by a signal or past TimeoutMs, or a compiler program that cannot be started,
// is a refused effect: false with "effect compiler: signal 11 (Segmentation fault)",
// "effect compiler: no answer within 30000 ms" or "effect compiler: not started: No such
// file or directory" in Log.
inline constexpr int kHLSLEffectCompileTimeoutMs = 30000;
bool CompileHLSLEffectInChild(const std::string& Source, TGpuEffect& Effect, std::string& Log,
                              int TimeoutMs = kHLSLEffectCompileTimeoutMs);

// The effect compiler program: "lmr_effect_compiler" beside the running program, else the
// one this build made. SetHLSLEffectCompilerProgram gives another (tests: a compiler that
// fails on purpose; "" goes back to the default) and returns the one it replaces.
std::string HLSLEffectCompilerProgram();
std::string SetHLSLEffectCompilerProgram(const std::string& Program);

// The body of the effect compiler program: Source compiled into what CompileHLSLEffectInChild
// reads (a byte, 1 when compiled; the log's length, four bytes little-endian; the log; the
// effect container).
std::string HLSLEffectCompilerAnswer(const std::string& Source);

// The vertex stage every compiled pass runs with (GLSL 330).
const char* HLSLEffectVertexGLSL() noexcept;
