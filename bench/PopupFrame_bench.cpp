// A popup frame's whole life under the Qt host: created from its stream, styled, shown at a
// target, painted once and closed, beside a bare frameless host window of the same size
// shown, painted and closed. Target: the popup frame's median within 3 times the bare
// window's and under 50 ms. Each round waits until the window is exposed, paints the whole
// window through the form, then closes it and lets Qt delete what it deferred. The frame
// is measured once more without its shadow effect, to show what the shadow costs. The
// bare window's time swings with the machine's load, so the two are also measured side by
// side, a bare window and a popup frame each round, and that ratio is the one to read.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "BenchQtLoop.h"
#include "FMX.Canvas.Qt.h"
#include "FMX.Effects.h"
#include "FMX.Platform.Linux.h"
#include "KV.Forms.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KVframe.Popup.FMX.h"
#include "System.Thread.h"

namespace {

using lmrbench::Median;
using lmrbench::RunUntil;

using TClock = std::chrono::steady_clock;

TPlatformLinux* GHost = nullptr;
TkvForm* GMain = nullptr;
TControl* GTarget = nullptr;
double GFrameMedianMs = 0, GBareMedianMs = 0, GNoShadowMedianMs = 0;
double GSideFrameMedianMs = 0, GSideBareMedianMs = 0;
size_t GSideRounds = 0;
// Per life with the shadow: controls painted for it, shadows blurred and resampled.
double GShadowPaintsPerLife = 0, GShadowBlursPerLife = 0, GShadowPlacedPerLife = 0;

// Waits for F's window, then paints it whole.
void ExposeAndPaint(TCommonCustomForm* F) {
  auto* W = static_cast<QWidget*>(GHost->HostWidget(F));
  RunUntil([&] { return W && W->isVisible() && W->windowHandle() && W->windowHandle()->isExposed(); });
  F->PaintRects({TRectF(0, 0, float(F->ClientWidth()), float(F->ClientHeight()))});
}

void Settle() {
  while (CheckSynchronize(0)) {
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// One popup frame's life; without its shadow when NoShadow (where the time goes).
double PopupFrameLife(bool NoShadow) {
  const auto T0 = TClock::now();
  std::unique_ptr<TFrame_Popup> Frame(TFrame::Create<TFrame_Popup>(nullptr));
  TFrame_BasePopup::AdoptFrame(Frame.get(), GMain);
  Frame->Layout_Background->ApplyStyleLookup();
  if (NoShadow) Frame->ShadowEffect->SetEnabled(false);
  Frame->Popup_Main->SetPlacementTarget(GTarget);
  Frame->Popup_Main->Popup(false);
  ExposeAndPaint(Frame->Popup_Main->PopupForm());
  Frame->SetPopupResult(mrOk);
  Frame.reset();
  Settle();
  return std::chrono::duration<double, std::milli>(TClock::now() - T0).count();
}

void BM_PopupFrameLife(benchmark::State& State) {
  std::vector<double> Ms;
  const uint64_t Paints = TShadowEffect::ShadowPaintCount(), Blurs = TShadowEffect::ShadowBlurCount();
  const uint64_t Placed = TShadowEffect::ShadowPlacedCount();
  for (auto _ : State) Ms.push_back(PopupFrameLife(false));
  GFrameMedianMs = Median(Ms);
  GShadowPlacedPerLife = double(TShadowEffect::ShadowPlacedCount() - Placed) / double(Ms.size());
  GShadowPaintsPerLife = double(TShadowEffect::ShadowPaintCount() - Paints) / double(Ms.size());
  GShadowBlursPerLife = double(TShadowEffect::ShadowBlurCount() - Blurs) / double(Ms.size());
}

void BM_PopupFrameLifeWithoutShadow(benchmark::State& State) {
  std::vector<double> Ms;
  for (auto _ : State) Ms.push_back(PopupFrameLife(true));
  GNoShadowMedianMs = Median(Ms);
}

// A bare frameless host window of the popup's size, shown, painted and closed.
double BareHostWindowLife() {
  const auto T0 = TClock::now();
  std::unique_ptr<TForm> F(TCommonCustomForm::CreateNew<TForm>(nullptr));
  F->SetBorderStyle(TFmxFormBorderStyle::None);
  F->SetBoundsF(60, 80, 344 + 12, 270 + 12);
  F->Show();
  ExposeAndPaint(F.get());
  F->Close();
  F.reset();
  Settle();
  return std::chrono::duration<double, std::milli>(TClock::now() - T0).count();
}

void BM_BareHostWindow(benchmark::State& State) {
  std::vector<double> Ms;
  for (auto _ : State) Ms.push_back(BareHostWindowLife());
  GBareMedianMs = Median(Ms);
}

void BM_SideBySide(benchmark::State& State) {
  std::vector<double> Bare, Frame;
  for (auto _ : State) {
    Bare.push_back(BareHostWindowLife());
    Frame.push_back(PopupFrameLife(false));
  }
  GSideBareMedianMs = Median(Bare);
  GSideFrameMedianMs = Median(Frame);
  GSideRounds = Bare.size();
}

BENCHMARK(BM_BareHostWindow)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PopupFrameLife)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PopupFrameLifeWithoutShadow)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SideBySide)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication App(argc, argv);
  SetMainThread();
  TPlatformLinux Host;
  GHost = &Host;
  RegisterCanvasQt();
  RegisterKVFormsClasses();
  RegisterKVframePopupClasses();
  std::unique_ptr<TStyleBook> Kit(CreateKitStyleBook(nullptr));
  std::unique_ptr<TkvForm> Main(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
  Main->SetBoundsF(20, 20, 800, 600);
  Main->Show();
  GMain = Main.get();
  GTarget = new TControl(Main.get());
  GTarget->SetBounds(20, 20, 100, 24);
  GTarget->SetParent(Main.get());
  ExposeAndPaint(Main.get());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (GFrameMedianMs > 0 && GBareMedianMs > 0)
    std::printf(
        "popup frame median %.2f ms, bare host window median %.2f ms: %.2f x (target within 3 x, under 50 ms)\n",
        GFrameMedianMs, GBareMedianMs, GFrameMedianMs / GBareMedianMs);
  if (GNoShadowMedianMs > 0 && GBareMedianMs > 0)
    std::printf("popup frame without its shadow median %.2f ms: %.2f x\n", GNoShadowMedianMs,
                GNoShadowMedianMs / GBareMedianMs);
  std::printf("per popup frame life: %.2f paints for the shadow, %.2f shadows blurred, %.2f shadows resampled\n",
              GShadowPaintsPerLife, GShadowBlursPerLife, GShadowPlacedPerLife);
  if (GSideFrameMedianMs > 0 && GSideBareMedianMs > 0)
    std::printf(
        "side by side over %zu rounds: popup frame median %.2f ms, bare host window median %.2f ms: %.2f x (target "
        "within 3 x)\n",
        GSideRounds, GSideFrameMedianMs, GSideBareMedianMs, GSideFrameMedianMs / GSideBareMedianMs);
  Main.reset();
  Settle();
  return 0;
}
