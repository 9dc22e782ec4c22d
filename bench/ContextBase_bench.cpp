// A frame through the context base on the recording back end (recording off): five
// layers by RenderTexture's general form, a rotated PaintTexture and a BlendRect, beside
// the same low calls made directly with the same vertex buffers (target: at most 1.5 ×).
// Then GetRenderTargetFromBuffer at steady state: the time per call and the textures
// made in 1,000 frames after the first (target: 0). Prints the figures at the end, after
// checking that both frames make the same low calls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/common/RecordingContext.h"
#include "KV.ContextVertex.h"

namespace {

using lmrtest::TRecordingContext;

// The low slots made callable, for the direct frame.
class TBenchContext : public TRecordingContext {
 public:
  Ref<IkvTexture> Layers[5];
  Ref<IkvTexture> Picture;
  // The texture-stage filter's shaders, as a caller of the low calls keeps them.
  Ref<IkvContextShader> StageVS, StagePS;

  void Prepare() {
    for (Ref<IkvTexture>& L : Layers) L = CreateTexture2(256, 256, TPixelFormat::BGRA, {rtTexture}, nullptr);
    Picture = CreateTexture2(128, 128, TPixelFormat::BGRA, {rtTexture}, nullptr);
    GetDims()->SetScreenSize(1920, 1080, 1);
    const Ref<IkvContextFilter> Stage = TextStageFilter();
    StageVS = Stage->GetVertexShader();
    Stage->BeginPass(0);
    StagePS = Stage->GetPixelShader();
    Stage->EndPass();
    Recording = false;
  }

  void BaseFrame() {
    BeginScene();
    for (int32_t I = 0; I < 5; ++I) {
      const auto Quad = TkvVertexBuffer::Create3D(TkvVectorRectF(float(I) * 0.1f, 0, 0.5f, 0.5f));
      RenderTexture(Layers[I], Quad.get(), TkvVectorRectF(0, 0, 256, 256), false, false, 0, 255);
    }
    const TkvVectorRectF R(100, 100, 300, 300);
    PaintTexture(R, Picture, 0, true, 30, R, false);
    BlendRect(0x80000000, TkvVectorRectF(0, 900, 1920, 1080));
    EndScene();
  }

  // What the base sends for the same frame, sent straight to the back end.
  void DirectFrame() {
    BeginSceneLow();
    for (int32_t I = 0; I < 5; ++I) {
      const auto Quad = TkvVertexBuffer::Create3D(TkvVectorRectF(float(I) * 0.1f, 0, 0.5f, 0.5f));
      SetTextureLow(0, Layers[I]);
      Draw(*Quad);
      SetTextureLow(0, nullptr);
    }
    DefaultStates();
    const TkvVectorRectF R = GetDims()->ScreenToWorldPaint(TkvVectorRectF(100, 100, 300, 300));
    GetDims()->SetWorldMatrix(GetDims()->GetWorldMatrix() * R.GetAngleMatrix3D(30, R.CenterPoint()));
    const auto Quad = TkvVertexBuffer::Create3D(R);
    SetTextureLow(0, Picture);
    Filters(tsampv_Linear);
    Draw(*Quad);
    SetTextureLow(0, nullptr);
    DefaultStates();
    const auto Bar = TkvVertexBuffer::Create3D(GetDims()->ScreenToWorldPaintNPA(TkvVectorRectF(0, 900, 1920, 1080)));
    Bar->SetColor(0x80000000);
    SetRenderStateLow(rsAlphaBlend, rsvTrue);
    SetRenderStateLow(rsSrcBlend, rsvBlendSrcAlpha);
    SetRenderStateLow(rsDstBlend, rsvBlendInvSrcAlpha);
    SetRenderStateLow(rsBlendOp, rsvBlendOpAdd);
    SetTextureLow(0, nullptr);
    Filters(tsampv_Point);
    // Untextured colour goes through the texture-stage filter's pass, which is given the
    // stage states first.
    TextStageFilter();
    SetShaders(StageVS, StagePS);
    BeginFilterPassLow(0);
    Draw(*Bar);
    EndFilterPassLow();
    SetShaders(nullptr, nullptr);
    SetTextureLow(0, nullptr);
    RestoredStates();
    EndSceneLow();
  }

 private:
  // The base hands the back end the caller's vertices when neither a view port nor the
  // pixel-centre offset changes them, as here.
  void Draw(TkvVertexBuffer& V) { DrawPrimitiveLow(TPrimitivesKind::Triangles, &V); }
  void Filters(TkvSamplerStateValue V) {
    SetSamplerStateLow(tsamp_MagFilter, V);
    SetSamplerStateLow(tsamp_MinFilter, V);
    SetSamplerStateLow(tsamp_MipFilter, V);
  }
  void DefaultStates() {
    ResetDeviceStates();
    SetRenderStateLow(rsZEnable, rsvZFalse);
    SetRenderStateLow(rsCullMode, rsvCullNone);
    SetRenderStateLow(rsAlphaBlend, rsvTrue);
    SetRenderStateLow(rsSeparateAlphaBlend, rsvFalse);
    SetRenderStateLow(rsBlendOp, rsvBlendOpAdd);
    SetRenderStateLow(rsSrcBlend, rsvBlendOne);
    SetRenderStateLow(rsDstBlend, rsvBlendInvSrcAlpha);
    SetSamplerStateLow(tsamp_AddressU, tsampv_Clamp);
    SetSamplerStateLow(tsamp_AddressV, tsampv_Clamp);
    Filters(tsampv_Linear);
  }
  // The states saved before the bar, sent again in the order of their numbers.
  void RestoredStates() {
    SetRenderStateLow(rsZEnable, rsvZFalse);
    SetRenderStateLow(rsCullMode, rsvCullNone);
    SetRenderStateLow(rsAlphaBlend, rsvTrue);
    SetRenderStateLow(rsBlendOp, rsvBlendOpAdd);
    SetRenderStateLow(rsSrcBlend, rsvBlendOne);
    SetRenderStateLow(rsDstBlend, rsvBlendInvSrcAlpha);
    SetRenderStateLow(rsSeparateAlphaBlend, rsvFalse);
    SetSamplerStateLow(tsamp_AddressU, tsampv_Clamp);
    SetSamplerStateLow(tsamp_AddressV, tsampv_Clamp);
    Filters(tsampv_Linear);
  }
};

Ref<TBenchContext> NewContext() {
  Ref<TBenchContext> C(new TBenchContext);
  C->InitContext(nullptr);
  C->Prepare();
  return C;
}

// The low calls of one frame of each kind after a first one, recorded on one context.
bool SameLowCalls() {
  Ref<TBenchContext> C = NewContext();
  auto Record = [&](void (TBenchContext::*Frame)()) {
    (C.get()->*Frame)();
    C->ClearCalls();
    C->Recording = true;
    (C.get()->*Frame)();
    C->Recording = false;
    return C->Calls();
  };
  const std::vector<std::string> Base = Record(&TBenchContext::BaseFrame);
  const std::vector<std::string> Direct = Record(&TBenchContext::DirectFrame);
  if (Base == Direct) return true;
  for (size_t I = 0; I < std::max(Base.size(), Direct.size()); ++I) {
    const std::string B = I < Base.size() ? Base[I] : "(none)", D = I < Direct.size() ? Direct[I] : "(none)";
    if (B != D) {
      std::printf("low calls differ at %zu: through the base %s, direct %s\n", I, B.c_str(), D.c_str());
      break;
    }
  }
  return false;
}

void BM_FrameThroughBase(benchmark::State& State) {
  Ref<TBenchContext> C = NewContext();
  for (auto _ : State) C->BaseFrame();
}
BENCHMARK(BM_FrameThroughBase);

void BM_FrameDirect(benchmark::State& State) {
  Ref<TBenchContext> C = NewContext();
  for (auto _ : State) C->DirectFrame();
}
BENCHMARK(BM_FrameDirect);

// Four renderers each asking for their 1920 x 1080 render target every frame.
void BM_RenderTargetFromBuffer(benchmark::State& State) {
  Ref<TBenchContext> C = NewContext();
  TkvContextClientList Lists[4];
  auto Frame = [&] {
    Ref<IkvTexture> Held[4];
    for (int32_t I = 0; I < 4; ++I) Held[I] = C->GetRenderTargetFromBuffer(1920, 1080, &Lists[I]);
  };
  Frame();
  for (auto _ : State) Frame();
  State.SetItemsProcessed(State.iterations() * 4);
}
BENCHMARK(BM_RenderTargetFromBuffer);

// The best of Repeats runs of N calls of Fn, in nanoseconds per call.
template <typename F>
double BestNs(F&& Fn, int32_t N, int32_t Repeats = 7) {
  double Best = 1e30;
  for (int32_t R = 0; R < Repeats; ++R) {
    const auto T0 = std::chrono::steady_clock::now();
    for (int32_t I = 0; I < N; ++I) Fn();
    const auto T1 = std::chrono::steady_clock::now();
    Best = std::min(Best, std::chrono::duration<double, std::nano>(T1 - T0).count() / N);
  }
  return Best;
}

}  // namespace

int main(int argc, char** argv) {
  if (!SameLowCalls()) return 1;
  std::printf("low calls of the two frames: the same\n");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  Ref<TBenchContext> C = NewContext();
  const double Base = BestNs([&] { C->BaseFrame(); }, 2000);
  const double Direct = BestNs([&] { C->DirectFrame(); }, 2000);
  std::printf("frame: through the base %.0f ns   direct low calls %.0f ns   ratio %.2f (best runs; target <= 1.5)\n",
              Base, Direct, Base / Direct);

  TkvContextClientList Lists[4];
  auto Frame = [&] {
    Ref<IkvTexture> Held[4];
    for (int32_t I = 0; I < 4; ++I) Held[I] = C->GetRenderTargetFromBuffer(1920, 1080, &Lists[I]);
  };
  Frame();
  const int32_t Before = C->TexturesMade;
  for (int32_t F = 0; F < 1000; ++F) Frame();
  const int32_t Made = C->TexturesMade - Before;
  const double PerCall = BestNs(Frame, 1000) / 4;
  std::printf(
      "GetRenderTargetFromBuffer at steady state: %.0f ns per call; textures made in 1000 frames: %d "
      "(target 0)\n",
      PerCall, Made);
  return Made == 0 ? 0 : 1;
}
