#include "GPU.EffectCompiler.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "GPU.EffectContainer.h"
#include "TestEffectCompiler.h"
#include "TestEffectSources.h"

namespace {

const TGpuEffectUniform* FindUniform(const TGpuEffect& E, const std::string& Name) {
  for (const TGpuEffectUniform& U : E.Uniforms)
    if (U.EffectName == Name) return &U;
  return nullptr;
}

// The pre-pass takes the technique, its passes and their states, the texture declaration
// and the sampler_state block apart; the pass's function becomes GLSL 330 whose inputs are
// the vertex stage's outputs and whose parameters keep their names.
TEST(GpuEffectCompiler, TechniqueTexturesAndSamplerStatesBecomeTheContainersTables) {
  const char* Source = R"(
// A wipe: texture 'Picture' through a sampler with states, a second sampler on s3.
float Amount = 0.5;
float4 Tint;
texture Picture;
sampler2D PictureSampler = sampler_state {
  Texture = <Picture>;
  MinFilter = Point;
  AddressU = Wrap;
};
sampler2D Other : register(s3);
float4 WipePS(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
  /* both samplers */
  return tex2D(PictureSampler, uv) * Amount + tex2D(Other, uv) * Tint * colour;
}
technique Wipe {
  pass First {
    AlphaBlendEnable = false;
    PixelShader = compile ps_2_0 WipePS();
  }
}
)";
  TGpuEffect E;
  std::string Log;
  ASSERT_TRUE(CompileHLSLEffect(Source, E, Log)) << Log;
  EXPECT_EQ(E.Technique, "Wipe");
  ASSERT_EQ(E.Passes.size(), 1u);
  EXPECT_EQ(E.Passes[0].Name, "First");
  EXPECT_EQ(E.Passes[0].States, (TGpuStates{{"AlphaBlendEnable", "false"}}));
  const std::string& FS = E.Passes[0].FragmentSource;
  EXPECT_NE(FS.find("#version 330"), std::string::npos) << FS;
  EXPECT_NE(FS.find("v_TexCoord0"), std::string::npos) << FS;
  EXPECT_NE(FS.find("v_Color0"), std::string::npos) << FS;
  ASSERT_NE(FindUniform(E, "Amount"), nullptr);
  EXPECT_EQ(FindUniform(E, "Amount")->Type, TGpuUniformType::Float);
  ASSERT_NE(FindUniform(E, "Tint"), nullptr);
  EXPECT_EQ(FindUniform(E, "Tint")->Type, TGpuUniformType::Vec4);
  ASSERT_NE(FindUniform(E, "Picture"), nullptr);
  EXPECT_EQ(FindUniform(E, "Picture")->Type, TGpuUniformType::Sampler2D);
  EXPECT_EQ(FindUniform(E, "Picture")->GLSLName, "PictureSampler");
  ASSERT_EQ(E.Samplers.size(), 2u);
  for (const TGpuEffectSampler& S : E.Samplers) {
    if (S.Name == "PictureSampler") {
      EXPECT_EQ(S.TextureParameter, "Picture");
      EXPECT_EQ(S.States, (TGpuStates{{"MinFilter", "Point"}, {"AddressU", "Wrap"}}));
      EXPECT_EQ(S.Unit, 0u);
    } else {
      EXPECT_EQ(S.Name, "Other");
      EXPECT_EQ(S.Unit, 3u);
      EXPECT_EQ(S.TextureParameter, "");
    }
  }
  // What the compiler writes the container reads back unchanged.
  TGpuEffect Back;
  ASSERT_TRUE(ReadGpuEffect(WriteGpuEffect(E), Back, Log)) << Log;
  EXPECT_EQ(Back, E);
}

// A pass naming a vertex function gets that function as GLSL: attributes by semantic at
// the back end's locations, the POSITION output as GL's position with y negated, the other
// outputs named as the pixel function's inputs, the globals both stages read in one
// uniform table. A pass without one keeps the back end's vertex stage.
TEST(GpuEffectCompiler, PassVertexFunctionBecomesItsVertexStage) {
  const char* Source = R"(
float4x4 WorldViewProj;
float Amount;
struct VSOut { float4 P : POSITION; float4 C : COLOR0; float2 T : TEXCOORD1; };
VSOut VS(float4 C : COLOR0, float3 N : NORMAL, float4 P : POSITION) {
  VSOut O;
  O.P = mul(P, WorldViewProj) * Amount;
  O.C = C + float4(N, 0);
  O.T = P.xy;
  return O;
}
float4 PS(VSOut In) : COLOR0 { return In.C * In.T.x * Amount; }
technique T {
  pass Own { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); }
  pass Ours { PixelShader = compile ps_2_0 PS(); }
}
)";
  TGpuEffect E;
  std::string Log;
  ASSERT_TRUE(CompileHLSLEffect(Source, E, Log)) << Log;
  ASSERT_EQ(E.Passes.size(), 2u);
  const std::string& VS = E.Passes[0].VertexSource;
  for (const char* Part : {"layout(location = 0) in vec4 a_Position", "layout(location = 1) in vec4 a_Color0",
                           "layout(location = 4) in vec3 a_Normal", "out vec4 v_Color0", "out vec2 v_TexCoord1",
                           "gl_Position = ", "gl_Position.y = -gl_Position.y"})
    EXPECT_NE(VS.find(Part), std::string::npos) << Part << " in\n" << VS;
  for (const TGpuEffectPass& P : E.Passes) {
    EXPECT_NE(P.FragmentSource.find("in vec4 v_Color0"), std::string::npos) << P.FragmentSource;
    EXPECT_NE(P.FragmentSource.find("in vec2 v_TexCoord1"), std::string::npos) << P.FragmentSource;
  }
  EXPECT_EQ(E.Passes[1].VertexSource, HLSLEffectVertexGLSL());
  ASSERT_NE(FindUniform(E, "WorldViewProj"), nullptr);
  EXPECT_EQ(FindUniform(E, "WorldViewProj")->GLSLName, "lmr_Globals.WorldViewProj");
  EXPECT_EQ(FindUniform(E, "WorldViewProj")->Type, TGpuUniformType::Mat4);
  ASSERT_NE(FindUniform(E, "Amount"), nullptr);
  size_t Matrices = 0;
  for (const TGpuEffectUniform& U : E.Uniforms) Matrices += U.EffectName == "WorldViewProj" ? 1 : 0;
  EXPECT_EQ(Matrices, 1u);
}

// Sources the compiler refuses: false with a reason, never a crash.
TEST(GpuEffectCompiler, BadSourcesAreRefusedWithTheReason) {
  const struct {
    const char* Name;
    const char* Source;
    const char* Reason;
  } Cases[] = {
      {"no technique", "float4 PS() : COLOR0 { return 1; }", "no technique"},
      {"no passes", "technique T { }", "no passes"},
      {"no pixel shader", "technique T { pass P { ZEnable = false; } }", "no pixel shader"},
      {"unbalanced", "technique T { pass P { ", "closing brace"},
      {"compile error",
       "float4 PS() : COLOR0 { return nothing; }\ntechnique T { pass P { PixelShader = compile ps_2_0 PS(); } }",
       "pass P: "},
      {"empty", "", "no technique"},
      {"vertex function missing",
       "float4 PS() : COLOR0 { return 1; }\n"
       "technique T { pass P { VertexShader = compile vs_2_0 Gone(); PixelShader = compile ps_2_0 PS(); } }",
       "pass P: "},
      {"vertex compile error",
       "float4 VS(float4 P : POSITION) : POSITION { return P * nothing; }\nfloat4 PS() : COLOR0 { return 1; }\n"
       "technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }",
       "pass P: "},
  };
  for (const auto& K : Cases) {
    TGpuEffect E;
    std::string Log;
    EXPECT_FALSE(CompileHLSLEffect(K.Source, E, Log)) << K.Name;
    EXPECT_NE(Log.find(K.Reason), std::string::npos) << K.Name << ": " << Log;
    // The child gives the same answer.
    std::string ChildLog;
    EXPECT_FALSE(CompileHLSLEffectInChild(K.Source, E, ChildLog)) << K.Name;
    EXPECT_EQ(ChildLog, Log) << K.Name;
  }
}

const char* const kBlend = lmrtest::kBlendEffect;

// Compiled in a child, a source gives the effect the compiler gives here; a child that
// crashes, never answers or ends without an answer, or a compiler that cannot be started,
// is a refused effect with the reason, and the next source compiles as before.
TEST(GpuEffectCompiler, ChildCompilesAndACrashOrHangThereIsARefusal) {
  TGpuEffect Here, There;
  std::string Log;
  ASSERT_TRUE(CompileHLSLEffect(kBlend, Here, Log)) << Log;
  ASSERT_TRUE(CompileHLSLEffectInChild(kBlend, There, Log)) << Log;
  EXPECT_EQ(There, Here);
  const lmrtest::TFaultyEffectCompiler Faulty;
  const struct {
    std::string Source;
    int TimeoutMs;
    const char* Program;  // in place of the compiler, or nullptr
    const char* Log;
  } Cases[] = {
      {std::string("// CRASH\n") + kBlend, kHLSLEffectCompileTimeoutMs, nullptr,
       "effect compiler: signal 11 (Segmentation fault)"},
      {std::string("// HANG\n") + kBlend, 300, nullptr, "effect compiler: no answer within 300 ms"},
      {std::string("// SILENT\n") + kBlend, kHLSLEffectCompileTimeoutMs, nullptr, "effect compiler: exit code 0"},
      {kBlend, kHLSLEffectCompileTimeoutMs, "/nonexistent/lmr_effect_compiler",
       "effect compiler: not started: No such file or directory"},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Log);
    const std::string Saved = K.Program ? SetHLSLEffectCompilerProgram(K.Program) : std::string();
    TGpuEffect E;
    E.Technique = "left over";
    EXPECT_FALSE(CompileHLSLEffectInChild(K.Source, E, Log, K.TimeoutMs));
    EXPECT_EQ(Log, K.Log);
    EXPECT_EQ(E, TGpuEffect());
    if (K.Program) SetHLSLEffectCompilerProgram(Saved);
    ASSERT_TRUE(CompileHLSLEffectInChild(kBlend, E, Log)) << Log;
    EXPECT_EQ(E, Here);
  }
}

}  // namespace
