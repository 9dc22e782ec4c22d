// The splitter panel's popup slide on a main-window-like form at 1920 x 1080 under an Xvfb
// of its own and the Qt host: a vertical split whose top is split sideways into a
// collapsed left pane, the output and the schedule, over the libraries with a header. One
// round pops the collapsed pane up and closes it again (two 0.3 s slides); the frames the
// form paints meanwhile give the frame rate of a slide. Beside it, one full repaint of the
// form. Target: at least 30 frames per second during a slide.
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
#include "FMX.Platform.Linux.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.Forms.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Header.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.SplitterPanel.FMX.h"
#include "KVctrl.Text.FMX.h"
#include "System.Thread.h"
#include "TestXvfb.h"

namespace {

using lmrbench::Median;
using lmrbench::RunUntil;

using TClock = std::chrono::steady_clock;

// Counts the paints of its window while Counting.
class TBenchForm : public TkvForm {
 public:
  using TkvForm::TkvForm;
  void PaintRects(const std::vector<TRectF>& UpdateRects) override {
    TkvForm::PaintRects(UpdateRects);
    if (Counting) ++Frames;
  }
  bool Counting = false;
  int64_t Frames = 0;
};

TPlatformLinux* GHost = nullptr;
TBenchForm* GMain = nullptr;
TkvSplitterPanel* GLeft = nullptr;
double GSlideFps = 0, GSlideMs = 0, GRepaintMs = 0;

void Settle() {
  while (CheckSynchronize(0)) {
  }
  QCoreApplication::processEvents();
}

TControl* Pane(TControl* AParent, int32_t ABk, const String& AText) {
  auto* L = new TkvStyledLayout(GMain);
  L->SetStyleLookup(u"kv.window.bk" + IntToStr(ABk) + u".style");
  L->SetParent(AParent);
  L->SetAlign(TAlignLayout::Client);
  auto* T = new TkvText(GMain);
  T->SetParent(L);
  T->SetAlign(TAlignLayout::Top);
  T->SetHeight(24);
  T->SetText(AText);
  T->TextResource()->SetStyleLookup(u"kv.window.text.clr");
  return L;
}

// Rows of buttons, roughly what a list or a toolbar paints.
void Buttons(TControl* AParent, int32_t Rows, int32_t Columns) {
  for (int32_t R = 0; R < Rows; ++R)
    for (int32_t C = 0; C < Columns; ++C) {
      auto* B = new TkvButton(GMain);
      B->SetParent(AParent);
      B->SetBounds(8 + 84.f * float(C), 32 + 28.f * float(R), 80, 24);
      B->SetText(u"Item " + IntToStr(R * Columns + C + 1));
    }
}

void BuildMainWindow() {
  auto* Main = new TkvSplitterPanel(GMain);
  Main->SetParent(GMain);
  Main->SetAlign(TAlignLayout::Client);
  Main->SetPercent(0.55f);
  auto* Top = new TkvSplitterPanel(GMain);
  Top->SetSplitterLayout(slHorizontal);
  Top->SetParent(Main->SplitterItem1());
  Top->SetAlign(TAlignLayout::Client);
  Top->SetPercent(0.7f);
  GLeft = new TkvSplitterPanel(GMain);
  GLeft->SetSplitterLayout(slHorizontal);
  GLeft->SetParent(Top->SplitterItem1());
  GLeft->SetAlign(TAlignLayout::Client);
  GLeft->SetPercent(0);
  GLeft->SetPopupIndex(1);
  GLeft->SetPopupSize(420);
  Buttons(Pane(GLeft->SplitterItem1(), 1, u"Library folders"), 12, 4);
  Pane(GLeft->SplitterItem2(), 0, u"Output");
  Buttons(Pane(Top->SplitterItem2(), 2, u"Schedule"), 14, 4);
  TControl* Libraries = Pane(Main->SplitterItem2(), 0, u"Libraries");
  auto* Header = new TkvHeader(GMain);
  Header->SetParent(Libraries);
  Header->SetAlign(TAlignLayout::Top);
  for (const char16_t* Name : {u"Title", u"Author", u"Copyright", u"CCLI", u"Last used", u"Key", u"Tempo"}) {
    auto* Col = new TkvHeaderColumn(GMain);
    Col->SetText(Name);
    Col->SetWidth(160);
    Col->SetParent(Header);
  }
  Buttons(Libraries, 14, 20);
}

// One popup and close-up of the collapsed pane; the frames painted and the time.
void OneRound(int64_t& Frames, double& Ms) {
  GMain->Frames = 0;
  GMain->Counting = true;
  const auto T0 = TClock::now();
  GLeft->Popup();
  GLeft->CloseUp();
  Ms = std::chrono::duration<double, std::milli>(TClock::now() - T0).count();
  GMain->Counting = false;
  Frames = GMain->Frames;
  Settle();
}

void BM_PopupSlide(benchmark::State& State) {
  std::vector<double> Fps, Ms;
  for (auto _ : State) {
    int64_t Frames = 0;
    double RoundMs = 0;
    OneRound(Frames, RoundMs);
    // Two slides of 0.3 s each.
    Fps.push_back(double(Frames) / (RoundMs / 1000.0));
    Ms.push_back(RoundMs / 2);
    State.counters["frames"] = double(Frames);
  }
  GSlideFps = Median(Fps);
  GSlideMs = Median(Ms);
}

void BM_FullRepaint(benchmark::State& State) {
  std::vector<double> Ms;
  const TRectF All(0, 0, float(GMain->ClientWidth()), float(GMain->ClientHeight()));
  for (auto _ : State) {
    const auto T0 = TClock::now();
    GMain->PaintRects({All});
    Ms.push_back(std::chrono::duration<double, std::milli>(TClock::now() - T0).count());
  }
  GRepaintMs = Median(Ms);
}

BENCHMARK(BM_FullRepaint)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PopupSlide)->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  lmrtest::TXvfb Xvfb("1920x1080x24");
  if (Xvfb.Display().empty()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  setenv("DISPLAY", Xvfb.Display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  QApplication App(argc, argv);
  SetMainThread();
  TPlatformLinux Host;
  GHost = &Host;
  RegisterCanvasQt();
  RegisterKVFormsClasses();
  std::unique_ptr<TStyleBook> Kit(CreateKitStyleBook(nullptr));
  std::unique_ptr<TStyleBook> Controls(CreateKitControlStyleBook(nullptr));
  std::unique_ptr<TBenchForm> Main(TCommonCustomForm::CreateNew<TBenchForm>(nullptr));
  Main->SetBorderStyle(TFmxFormBorderStyle::None);
  Main->SetBoundsF(0, 0, 1920, 1080);
  GMain = Main.get();
  BuildMainWindow();
  Main->Show();
  auto* W = static_cast<QWidget*>(GHost->HostWidget(Main.get()));
  RunUntil([&] { return W && W->isVisible() && W->windowHandle() && W->windowHandle()->isExposed(); });
  // Past the first paint and the loading that follows it.
  RunUntil([&] { return !Main->IsPaintLocked(); });
  Settle();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf(
      "form %.0f x %.0f: full repaint median %.2f ms; popup slide median %.1f ms at %.1f frames per second "
      "(target at least 30)\n",
      double(Main->ClientWidth()), double(Main->ClientHeight()), GRepaintMs, GSlideMs, GSlideFps);
  Main.reset();
  Settle();
  return 0;
}
