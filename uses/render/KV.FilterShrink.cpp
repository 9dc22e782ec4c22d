/*
 * Shrinks a picture by averaging a block of texture samples for each drawn pixel in a fragment
 * shader. Effect describes the pass, its uniforms and its sampler, and Create serialises that
 * description to initialise a filter. ApplyPassVariables then translates the filter values DistX,
 * DistY and Alpha into the shader's tap counts, tap spacing and opacity. Uniform names tie the
 * parts together, so a renamed one has to change in the shader text, in Effect and in the setters.
 */
#include "KV.FilterShrink.h"

#include <cmath>

namespace {

// Averages DistanceX × DistanceY taps around the pixel's texture coordinate; taps
// outside the texture count as transparent black, so the border fades.
const char kShrinkFragment[] =
    "#version 330 core\n"
    "uniform sampler2D SrcTexture;\n"
    "uniform int DistanceX;\n"
    "uniform int DistanceY;\n"
    "uniform float SrcPixelSizeX;\n"
    "uniform float SrcPixelSizeY;\n"
    "uniform float Alpha;\n"
    "in vec4 v_Color0;\n"
    "in vec2 v_TexCoord0;\n"
    "out vec4 o_Color;\n"
    "void main() {\n"
    "  float x0 = -float(DistanceX / 2) * SrcPixelSizeX;\n"
    "  float y0 = -float(DistanceY / 2) * SrcPixelSizeY;\n"
    "  vec4 Sum = vec4(0.0);\n"
    "  int Taps = 0;\n"
    "  for (int j = 0; j < DistanceY; ++j) {\n"
    "    for (int i = 0; i < DistanceX; ++i) {\n"
    "      vec2 t = v_TexCoord0 + vec2(x0 + float(i) * SrcPixelSizeX, y0 + float(j) * SrcPixelSizeY);\n"
    "      if (all(greaterThanEqual(t, vec2(0.0))) && all(lessThanEqual(t, vec2(1.0))))\n"
    "        Sum += textureLod(SrcTexture, t, 0.0);\n"
    "      ++Taps;\n"
    "    }\n"
    "  }\n"
    "  o_Color = clamp(Sum / float(max(Taps, 1)) * Alpha, 0.0, 1.0);\n"
    "}\n";

std::vector<uint8_t> Blob(const TGpuEffect& E) { return WriteGpuEffect(E); }

}  // namespace

TGpuEffect TkvFilterShrink::Effect() {
  TGpuEffect E;
  E.Technique = "shrink";
  E.Passes.push_back({"p0", {{"ZEnable", "false"}}, kWorldViewProjVertexGLSL, kShrinkFragment});
  // With the starting distances of 0 the shader takes no taps, and its max(Taps, 1) keeps the
  // division defined, so the output is transparent black until real distances are set.
  E.Uniforms = {
      {"DistanceX", "DistanceX", TGpuUniformType::Int, {0}},
      {"DistanceY", "DistanceY", TGpuUniformType::Int, {0}},
      {"SrcPixelSizeX", "SrcPixelSizeX", TGpuUniformType::Float, {0}},
      {"SrcPixelSizeY", "SrcPixelSizeY", TGpuUniformType::Float, {0}},
      {"Alpha", "Alpha", TGpuUniformType::Float, {1}},
      {"SrcTexture", "SrcTexture", TGpuUniformType::Sampler2D, {}},
      {"WorldViewProj", "WorldViewProj", TGpuUniformType::Mat4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
  };
  // Linear filtering matters because the tap spacing need not be a whole texel: a tap that falls
  // between texels blends them.
  E.Samplers.push_back({"SrcTextureState",
                        0,
                        "SrcTexture",
                        {{"MinFilter", "Linear"},
                         {"MagFilter", "Linear"},
                         {"MipFilter", "None"},
                         {"AddressU", "Clamp"},
                         {"AddressV", "Clamp"}}});
  return E;
}

// Returns none when InitSinglePass fails; F then releases the filter on the way out.
Ref<IkvContextFilter> TkvFilterShrink::Create(IkvContext* Context) {
  Ref<TkvFilterShrink> F(new TkvFilterShrink);
  if (!F->InitSinglePass(Context, Blob(Effect()))) return nullptr;
  return Ref<IkvContextFilter>(F.get());
}

void TkvFilterShrink::ApplyPassVariables(int32_t APass) {
  TkvContextFilter::ApplyPassVariables(APass);
  constexpr TContextShaderKind PS = TContextShaderKind::PixelShader;
  const Ref<IkvTexture> Texture = GetFilterValuesAsTexture(u"SrcTexture");
  const float DistX = GetFilterValuesAsFloat(u"DistX");
  const float DistY = GetFilterValuesAsFloat(u"DistY");
  const int32_t Alpha = GetFilterValuesAsInteger(u"Alpha");
  SetShaderTexture(PS, u"SrcTexture", Texture);
  const int32_t DX = int32_t(std::trunc(DistX)), DY = int32_t(std::trunc(DistY));
  SetShaderInteger(PS, u"DistanceX", DX);
  SetShaderInteger(PS, u"DistanceY", DY);
  // The caller uses the filter only when both distances exceed 1; a texture without size
  // or a distance below 1 would divide by zero.
  const double W = Texture ? Texture->GetWidth() : 0, H = Texture ? Texture->GetHeight() : 0;
  // The tap count is whole, so the fraction goes into the spacing: DistX 2.5 on a texture 100 wide
  // gives 2 taps 0.0125 apart, which is 1.25 texels, and together they still stand for 2.5 texels.
  SetShaderFloat(PS, u"SrcPixelSizeX", W > 0 && DX != 0 ? float((1 / W) * DistX / DX) : 0.0f);
  SetShaderFloat(PS, u"SrcPixelSizeY", H > 0 && DY != 0 ? float((1 / H) * DistY / DY) : 0.0f);
  // Maps 0..255 to 0..1, so 128 gives about 0.502; the shader multiplies all four channels by it.
  SetShaderFloat(PS, u"Alpha", float(Alpha / 255.0));
}
