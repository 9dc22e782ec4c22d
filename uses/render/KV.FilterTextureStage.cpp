/*
 * Combines the stage-0 texture, the vertex colour and a factor colour under six integer codes, in
 * one GLSL program. The general program reads the codes as uniforms, which ApplyPassVariables
 * fills from the filter's values. SpecialisedFragment writes normalised codes into the same text
 * as constants, so both forms come from one source. Normalised, KindName and the shader's branches
 * read the codes by the same rules: a change to one of them needs the matching change in the
 * others.
 */
#include "KV.FilterTextureStage.h"

#include <iterator>
#include <string>

#include "System.h"

namespace {

// Argument codes: 4 the vertex colour, 8 the factor colour, 16 and any other the
// texture; 32 added spreads the selection's alpha over all four channels.
const char kTextureStageFragment[] =
    "#version 330 core\n"
    "uniform sampler2D SrcTexture;\n"
    "uniform int ColorOp;\n"
    "uniform int ColorArg1;\n"
    "uniform int ColorArg2;\n"
    "uniform int AlphaOp;\n"
    "uniform int AlphaArg1;\n"
    "uniform int AlphaArg2;\n"
    "uniform vec4 TFactorColor;\n"
    "in vec4 v_Color0;\n"
    "in vec2 v_TexCoord0;\n"
    "out vec4 o_Color;\n"
    "vec4 Select(int Code, vec4 T, vec4 D, vec4 F) {\n"
    "  bool Replicate = Code >= 32;\n"
    "  int C = Replicate ? Code - 32 : Code;\n"
    "  vec4 S = C == 4 ? D : (C == 8 ? F : T);\n"
    "  return Replicate ? vec4(S.a) : S;\n"
    "}\n"
    "void main() {\n"
    "  vec4 T = texture(SrcTexture, v_TexCoord0);\n"
    "  vec4 D = v_Color0;\n"
    "  vec4 F = TFactorColor;\n"
    "  vec4 C;\n"
    "  if (ColorOp == 0 || (ColorOp == 1 && ColorArg1 == 16)) C = T;\n"
    "  else if (ColorOp == 2) C = Select(ColorArg1, T, D, F) * Select(ColorArg2, T, D, F);\n"
    "  else C = Select(ColorArg1, T, D, F);\n"
    "  float A;\n"
    "  if (AlphaOp == 0) A = C.a;\n"
    "  else if (AlphaOp == 1 && AlphaArg1 == 16) A = T.a;\n"
    "  else if (AlphaOp == 2) A = Select(AlphaArg1, T, D, F).a * Select(AlphaArg2, T, D, F).a;\n"
    "  else A = Select(AlphaArg1, T, D, F).a;\n"
    "  o_Color = clamp(vec4(C.rgb, A), 0.0, 1.0);\n"
    "}\n";

// The six code uniforms, in the order of TkvStageCodes.
const char* const kCodeNames[] = {"ColorOp", "ColorArg1", "ColorArg2", "AlphaOp", "AlphaArg1", "AlphaArg2"};

}  // namespace

// The alpha comparison comes first because it needs the codes as given, before unused colour
// arguments are cleared. Colour 1, 4, 8 with alpha 1, 4, 8 becomes 1, 4, 0, 0, 0, 0; with the
// clearing done first, 8 would be compared with 0 and the match missed.
TkvStageCodes TkvStageCodes::Normalised() const {
  TkvStageCodes C = *this;
  // The effect then takes alpha from the colour result.
  if (C.AlphaOp == C.ColorOp && C.AlphaArg1 == C.ColorArg1 && C.AlphaArg2 == C.ColorArg2) C.AlphaOp = 0;
  // Codes the branches taken never read are one program.
  const bool ColorTexture = C.ColorOp == 0 || (C.ColorOp == 1 && C.ColorArg1 == 16);
  // Operation 1 keeps its 16, the value that the texture tests in the shader and in KindName look
  // for; under operation 0 no argument is read.
  if (ColorTexture) C.ColorArg1 = C.ColorOp == 1 ? 16 : 0;
  if (ColorTexture || C.ColorOp != 2) C.ColorArg2 = 0;
  if (C.AlphaOp == 0) C.AlphaArg1 = C.AlphaArg2 = 0;
  else if (C.AlphaOp != 2) C.AlphaArg2 = 0;
  return C;
}

// Works on the normalised codes, so combinations that share a program also share a name. Colour 2,
// 16, 4 with alpha 1, 16, 0 reads "texture x vertex colour, texture alpha".
String TkvStageCodes::KindName() const {
  const TkvStageCodes C = Normalised();
  auto Arg = [](int32_t Code) -> std::string {
    // Mirrors the shader's Select: 36 is 4 plus 32 and reads "vertex colour alpha", and a base
    // other than 4 or 8 means the texture.
    const bool Alpha = Code >= 32;
    const int32_t Base = Alpha ? Code - 32 : Code;
    std::string N = Base == 4 ? "vertex colour" : (Base == 8 ? "factor colour" : "texture");
    return Alpha ? N + " alpha" : N;
  };
  std::string Colour;
  if (C.ColorOp == 0 || (C.ColorOp == 1 && C.ColorArg1 == 16)) Colour = "texture";
  else if (C.ColorOp == 2) Colour = Arg(C.ColorArg1) + " x " + Arg(C.ColorArg2);
  else Colour = Arg(C.ColorArg1);
  std::string Alpha;
  if (C.AlphaOp == 0) Alpha = "its own alpha";
  else if (C.AlphaOp == 1 && C.AlphaArg1 == 16) Alpha = "texture alpha";
  else if (C.AlphaOp == 2) Alpha = Arg(C.AlphaArg1) + " x " + Arg(C.AlphaArg2) + " alpha";
  else Alpha = Arg(C.AlphaArg1) + " alpha";
  return UTF8ToUTF16(Colour + ", " + Alpha);
}

std::string TkvFilterTextureStage::GeneralFragment() { return kTextureStageFragment; }

std::string TkvFilterTextureStage::SpecialisedFragment(const TkvStageCodes& Codes) {
  // The general program with its codes made constants: the compiler folds the selections
  // and drops the branches (and the texture read) the codes never take, so each program
  // computes what the general one computes for those codes, with the same operations.
  const TkvStageCodes C = Codes.Normalised();
  // Must keep the order of kCodeNames, since the loop below pairs the two lists by position.
  const int32_t Values[] = {C.ColorOp, C.ColorArg1, C.ColorArg2, C.AlphaOp, C.AlphaArg1, C.AlphaArg2};
  std::string S = kTextureStageFragment;
  for (size_t I = 0; I < std::size(kCodeNames); ++I) {
    // The type and the semicolon are part of the search text, so it matches the declaration and
    // not the uses in main. With a ColorOp of 2 the declaration becomes "const int ColorOp = 2;".
    const std::string Uniform = std::string("uniform int ") + kCodeNames[I] + ";";
    const size_t At = S.find(Uniform);
    if (At == std::string::npos) continue;
    S.replace(At, Uniform.size(), std::string("const int ") + kCodeNames[I] + " = " + std::to_string(Values[I]) + ";");
  }
  return S;
}

TGpuEffect TkvFilterTextureStage::Effect() {
  TGpuEffect E;
  E.Technique = "TextureStage";
  // The pass carries the general program, so the codes remain uniforms that can change from draw
  // to draw.
  E.Passes.push_back({"p0", {{"ZEnable", "false"}}, kWorldViewProjVertexGLSL, kTextureStageFragment});
  // With the starting codes of 0 the program gives the texture's own colour and alpha.
  for (const char* Name : {"AlphaOp", "ColorOp", "AlphaArg1", "AlphaArg2", "ColorArg1", "ColorArg2"})
    E.Uniforms.push_back({Name, Name, TGpuUniformType::Int, {0}});
  E.Uniforms.push_back({"SrcTexture", "SrcTexture", TGpuUniformType::Sampler2D, {}});
  E.Uniforms.push_back({"TFactorColor", "TFactorColor", TGpuUniformType::Vec4, {0, 0, 0, 0}});
  E.Uniforms.push_back(
      {"WorldViewProj", "WorldViewProj", TGpuUniformType::Mat4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
  // No texture parameter: the sampler reads what the draw bound to unit 0.
  E.Samplers.push_back({"SrcTexture", 0, "", {}});
  return E;
}

Ref<IkvContextFilter> TkvFilterTextureStage::Create(IkvContext* Context) {
  Ref<TkvFilterTextureStage> F(new TkvFilterTextureStage);
  // When initialisation fails, F is released on return and the caller gets no filter.
  if (!F->InitSinglePass(Context, WriteGpuEffect(Effect()))) return nullptr;
  return Ref<IkvContextFilter>(F.get());
}

void TkvFilterTextureStage::ApplyPassVariables(int32_t APass) {
  TkvContextFilter::ApplyPassVariables(APass);
  constexpr TContextShaderKind PS = TContextShaderKind::PixelShader;
  const int32_t ColorOp = GetFilterValuesAsInteger(u"ColorOp");
  const int32_t ColorArg1 = GetFilterValuesAsInteger(u"ColorArg1");
  const int32_t ColorArg2 = GetFilterValuesAsInteger(u"ColorArg2");
  int32_t AlphaOp = GetFilterValuesAsInteger(u"AlphaOp");
  const int32_t AlphaArg1 = GetFilterValuesAsInteger(u"AlphaArg1");
  const int32_t AlphaArg2 = GetFilterValuesAsInteger(u"AlphaArg2");
  const TAlphaColor TFactor = GetFilterValuesAsColor(u"TFactorColor");
  // The effect then takes alpha from the colour result.
  if (AlphaOp == ColorOp && AlphaArg1 == ColorArg1 && AlphaArg2 == ColorArg2) AlphaOp = 0;
  // Apart from AlphaOp the codes go out as they were set: the general program ignores arguments
  // its branches do not use, so the further clearing done by Normalised() would not change a
  // pixel.
  SetShaderInteger(PS, u"ColorOp", ColorOp);
  SetShaderInteger(PS, u"ColorArg1", ColorArg1);
  SetShaderInteger(PS, u"ColorArg2", ColorArg2);
  SetShaderInteger(PS, u"AlphaOp", AlphaOp);
  SetShaderInteger(PS, u"AlphaArg1", AlphaArg1);
  SetShaderInteger(PS, u"AlphaArg2", AlphaArg2);
  SetShaderColor(PS, u"TFactorColor", TFactor);
}
