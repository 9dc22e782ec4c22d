#include "KV.FilterTextureStage.h"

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

}  // namespace

TGpuEffect TkvFilterTextureStage::Effect() {
  TGpuEffect E;
  E.Technique = "TextureStage";
  E.Passes.push_back({"p0", {{"ZEnable", "false"}}, kWorldViewProjVertexGLSL, kTextureStageFragment});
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
  SetShaderInteger(PS, u"ColorOp", ColorOp);
  SetShaderInteger(PS, u"ColorArg1", ColorArg1);
  SetShaderInteger(PS, u"ColorArg2", ColorArg2);
  SetShaderInteger(PS, u"AlphaOp", AlphaOp);
  SetShaderInteger(PS, u"AlphaArg1", AlphaArg1);
  SetShaderInteger(PS, u"AlphaArg2", AlphaArg2);
  SetShaderColor(PS, u"TFactorColor", TFactor);
}
