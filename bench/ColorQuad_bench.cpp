// The colour quad's picture and a drag across it.
//   QuadPicture: a 256 × 256 quad takes a new hue and rebuilds its picture (the pixels and
//     the copy its background fill holds).
//   PlainHSLLoop: the same 65,536 pixels written by a plain HSL-to-RGB loop into a mapped
//     bitmap; the quad should stay within 1.2 × of it.
//   QuadDrag: one mouse move of a pressed drag across the quad, which changes its colour
//     and sends it to a group of eight controls (the quad, a grid, a hex edit and five
//     swatches); it should stay under 5 ms per move.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "../tests/common/TestSceneRoot.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.Bitmap.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KVctrl.Color.Box.FMX.h"
#include "KVctrl.Color.Grid.FMX.h"
#include "KVctrl.Color.HexEdit.FMX.h"
#include "KVctrl.Color.Quad.FMX.h"

namespace {

struct TFixture {
  TFixture() {
    RegisterKitControlClasses();
    Kit.reset(CreateKitStyleBook(nullptr));
    Controls.reset(CreateKitControlStyleBook(nullptr));
    Quad = Place<TkvColorQuad>(0, 0, 256, 256);
  }
  ~TFixture() {
    Scene.DeleteChildren();
    Controls.reset();
    Kit.reset();
  }
  template <typename T>
  T* Place(float X, float Y, float W, float H) {
    auto* C = new T(nullptr);
    C->SetParent(&Scene);
    C->SetBounds(X, Y, W, H);
    C->ApplyStyleLookup();
    return C;
  }

  TFakePlatform Platform;
  lmrtest::TTestScene Scene;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  TkvColorQuad* Quad = nullptr;
};

void QuadPicture(benchmark::State& State) {
  TFixture F;
  F.Quad->SetColorHSLANoChange(TkvColorHSLA::Create(0, 0.5f, 0.5f, 1));
  float Hue = 0;
  for (auto _ : State) {
    Hue = Hue >= 0.99f ? 0 : Hue + 0.01f;
    F.Quad->SetHue(Hue);
  }
  benchmark::DoNotOptimize(F.Quad->Bitmap());
  State.SetItemsProcessed(State.iterations() * 256 * 256);
}
BENCHMARK(QuadPicture)->Unit(benchmark::kMicrosecond);

float PlainChannel(float P, float Q, float T) {
  if (T < 0) T += 1;
  if (T > 1) T -= 1;
  if (T < 1.0f / 6) return P + (Q - P) * 6 * T;
  if (T < 0.5f) return Q;
  if (T < 2.0f / 3) return P + (Q - P) * (2.0f / 3 - T) * 6;
  return P;
}

void PlainHSLLoop(benchmark::State& State) {
  TkvBitmap Bitmap(256, 256);
  float Hue = 0;
  for (auto _ : State) {
    Hue = Hue >= 0.99f ? 0 : Hue + 0.01f;
    TBitmapData D;
    if (!Bitmap.Map(TMapAccess::Write, D)) break;
    for (int32_t j = 0; j < 256; ++j) {
      auto* Row = static_cast<uint32_t*>(D.GetScanline(j));
      const float L = 1 - float(j) / 256;
      for (int32_t i = 0; i < 256; ++i) {
        const float S = float(i) / 256;
        const float Q = L < 0.5f ? L * (1 + S) : L + S - L * S;
        const float P = 2 * L - Q;
        auto Byte = [](float X) { return uint32_t(std::nearbyint(std::clamp(X, 0.0f, 1.0f) * 255)); };
        Row[i] = 0xFF000000u | Byte(PlainChannel(P, Q, Hue + 1.0f / 3)) << 16 | Byte(PlainChannel(P, Q, Hue)) << 8 |
                 Byte(PlainChannel(P, Q, Hue - 1.0f / 3));
      }
    }
    Bitmap.Unmap(D);
  }
  State.SetItemsProcessed(State.iterations() * 256 * 256);
}
BENCHMARK(PlainHSLLoop)->Unit(benchmark::kMicrosecond);

void QuadDrag(benchmark::State& State) {
  TFixture F;
  F.Quad->SetGroupName(u"bench");
  auto* Grid = F.Place<TkvColorGrid>(270, 0, 240, 160);
  Grid->SetGroupName(u"bench");
  auto* Hex = F.Place<TkvHexColorEdit>(270, 170, 100, 22);
  Hex->SetGroupName(u"bench");
  for (int I = 0; I < 5; ++I) F.Place<TkvColorBox>(270 + 45 * float(I), 200, 40, 24)->SetGroupName(u"bench");
  F.Quad->SetHue(0.4f);
  F.Platform.Mouse->MousePos = TPointF(10, 10);
  F.Scene.Controls.MouseMove({}, 10, 10);
  F.Scene.Controls.MouseDown(mbLeft, {}, 10, 10);
  int Step = 0;
  for (auto _ : State) {
    Step = (Step + 1) % 240;
    const float X = 8 + float(Step), Y = 8 + float(Step % 200);
    F.Platform.Mouse->MousePos = TPointF(X, Y);
    F.Scene.Controls.MouseMove({}, X, Y);
  }
  F.Scene.Controls.MouseUp(mbLeft, {}, 10, 10);
  benchmark::DoNotOptimize(Hex->Text());
}
BENCHMARK(QuadDrag)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
