#include "FMX.Filter.h"

#include <string>

#include "System.SysUtils.h"

namespace {

const char kFilterVertexGLSL[] =
    "#version 330 core\n"
    "uniform mat4 MVPMatrix;\n"
    "layout(location = 0) in vec3 a_Position;\n"
    "layout(location = 2) in vec2 a_TexCoord0;\n"
    "out vec2 v_TexCoord0;\n"
    "void main() {\n"
    "  gl_Position = MVPMatrix * vec4(a_Position, 1.0);\n"
    "  v_TexCoord0 = a_TexCoord0;\n"
    "}\n";

// One pass of the blur along Axis ("x" or "y"). The kernel's unit is the tap step
// 1 / Width in texture units (sigma 2.5 steps, cut at 6 steps either way); it is sampled at
// every texel inside that span (at most 96 either way), so a thin line spreads smoothly
// instead of into a comb. The samples are whole texels, fetched directly (no filtering to
// pay for) with the edge texel repeated past the border. The weights are normalised over
// the samples, so a flat picture stays as it is.
std::string BlurPassGLSL(const char* Axis) {
  const std::string A(Axis);
  return "#version 330 core\n"
         "uniform sampler2D Input;\n"
         "uniform float Width;\n"
         "in vec2 v_TexCoord0;\n"
         "out vec4 o_Color;\n"
         "void main() {\n"
         "  ivec2 Size = textureSize(Input, 0);\n"
         "  ivec2 Last = Size - ivec2(1);\n"
         "  ivec2 At = clamp(ivec2(floor(v_TexCoord0 * vec2(Size))), ivec2(0), Last);\n"
         "  ivec2 Delta = ivec2(0);\n"
         "  Delta." +
         A +
         " = 1;\n"
         "  float Step = Width > 0.0 ? 1.0 / Width : 0.0;\n"
         "  float Span = Step * float(Size." +
         A +
         ");\n"
         "  int N = int(min(ceil(6.0 * Span), 96.0));\n"
         "  vec4 Sum = texelFetch(Input, At, 0);\n"
         "  float Total = 1.0;\n"
         "  for (int i = 1; i <= N; ++i) {\n"
         "    float S = float(i) / Span;\n"
         "    float W = exp(-S * S / 12.5);\n"
         "    Sum += W * (texelFetch(Input, clamp(At + Delta * i, ivec2(0), Last), 0) +\n"
         "                texelFetch(Input, clamp(At - Delta * i, ivec2(0), Last), 0));\n"
         "    Total += 2.0 * W;\n"
         "  }\n"
         "  o_Color = Sum / Total;\n"
         "}\n";
}

std::vector<uint8_t> Bytes(const std::string& S) { return std::vector<uint8_t>(S.begin(), S.end()); }

struct TFilterEntry {
  String Name;
  std::unique_ptr<TContextShader> VertexShader;
  std::vector<std::unique_ptr<TContextShader>> PassShaders;
};

std::unique_ptr<TContextShader> PixelShader(const String& Name, const std::string& Code) {
  return std::make_unique<TContextShader>(
      TContextShaderKind::PixelShader, Name,
      std::vector<TContextShaderSource>{TContextShaderSource(TContextShaderArch::GLSL, Bytes(Code),
                                                             {{u"Input", TContextShaderVariableKind::Texture, 0, 0},
                                                              {u"Width", TContextShaderVariableKind::Float, 0, 4}})});
}

// The registered filters, made on first use; never changed afterwards, so readers on any
// thread need no lock.
const std::vector<TFilterEntry>& Registry() {
  static const std::vector<TFilterEntry> Filters = [] {
    std::vector<TFilterEntry> R;
    TFilterEntry Blur;
    Blur.Name = u"GaussianBlur";
    Blur.VertexShader =
        std::make_unique<TContextShader>(TContextShaderKind::VertexShader, u"GaussianBlurVertex",
                                         std::vector<TContextShaderSource>{TContextShaderSource(
                                             TContextShaderArch::GLSL, Bytes(kFilterVertexGLSL),
                                             {{u"MVPMatrix", TContextShaderVariableKind::Matrix, 0, 64}})});
    Blur.PassShaders.push_back(PixelShader(u"GaussianBlurPass0", BlurPassGLSL("x")));
    Blur.PassShaders.push_back(PixelShader(u"GaussianBlurPass1", BlurPassGLSL("y")));
    R.push_back(std::move(Blur));
    return R;
  }();
  return Filters;
}

}  // namespace

TContextShader::TContextShader(TContextShaderKind AKind, String AName, std::vector<TContextShaderSource> ASources)
    : FKind(AKind), FName(std::move(AName)), FSources(std::move(ASources)) {}

TContextShaderSource TContextShader::GetSourceByArch(TContextShaderArch Arch) const {
  for (const TContextShaderSource& S : FSources)
    if (S.Arch == Arch) return S;
  return {};
}

TFilter::TFilter(String AName, TContextShader* AVertexShader, std::vector<TContextShader*> APassShaders)
    : FName(std::move(AName)), FVertexShader(AVertexShader), FPassShaders(std::move(APassShaders)) {}

TContextShader* TFilter::Shaders(int32_t Pass) const noexcept {
  return Pass >= 0 && size_t(Pass) < FPassShaders.size() ? FPassShaders[size_t(Pass)] : nullptr;
}

std::unique_ptr<TFilter> TFilterManager::FilterByName(const String& Name) {
  for (const TFilterEntry& E : Registry()) {
    if (!SameText(E.Name, Name)) continue;
    std::vector<TContextShader*> Passes;
    for (const auto& S : E.PassShaders) Passes.push_back(S.get());
    return std::make_unique<TFilter>(E.Name, E.VertexShader.get(), std::move(Passes));
  }
  return nullptr;
}
