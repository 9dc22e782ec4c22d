#include "KV.FilterGaussianBlur.h"

#include <atomic>

namespace {

// Set once the blur failed to initialise; stays set. Only the renderer path writes it, but
// every output's renderer thread reads it.
std::atomic<bool> GBlurFailed{false};

}  // namespace

TkvFilterGaussianBlur::TkvFilterGaussianBlur() : TkvContextFilterFMX(u"GaussianBlur") {}

Ref<IkvContextFilter> TkvFilterGaussianBlur::Create(IkvContext* Context) {
  if (GBlurFailed.load(std::memory_order_acquire)) return nullptr;
  Ref<TkvFilterGaussianBlur> F(new TkvFilterGaussianBlur);
  if (!Context || !F->InitShaders(Context)) {
    GBlurFailed.store(true, std::memory_order_release);
    return nullptr;
  }
  return Ref<IkvContextFilter>(F.get());
}

void TkvFilterGaussianBlur::ApplyPassVariables(int32_t APass) {
  TkvContextFilterFMX::ApplyPassVariables(APass);
  constexpr TContextShaderKind PS = TContextShaderKind::PixelShader;
  const float Radius = GetFilterValuesAsFloat(u"Radius");
  const Ref<IkvTexture> Texture = GetFilterValuesAsTexture(u"Texture");
  const int32_t Width = GetFilterValuesAsInteger(u"Width");
  const int32_t Height = GetFilterValuesAsInteger(u"Height");
  const float D = float(double(Radius) / 100 * 6.8);
  // A radius of 0 makes the step 0 (every tap on the pixel itself): the shader reads a
  // non-positive "Width" that way.
  const float Size = float(APass == 0 ? Width : Height);
  SetShaderFloat(PS, u"Width", D != 0 ? Size / D : 0.0f);
  SetShaderTexture(PS, u"Input", Texture);
}
