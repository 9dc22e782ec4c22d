// From a font-size write on the Song page of the output options (the lyrics' style 101 through
// the page's element path, then the page's change handler, as the font popup does it) to the
// first present of the options preview whose picture shows it, beside the preview renderer's
// frame interval on the same scene in the same run (the median time between its presents while
// it animates that scene; the context's retrace interval when it finds nothing to present).
// Target: the write shows within 2 frame intervals.
//
// The page and its 160 x 120 preview are on a form under the Qt host on an Xvfb of its own, the
// preview rendered by its own render thread on llvmpipe (run with LIBGL_ALWAYS_SOFTWARE=1). A
// present "shows the write" when its picture differs from the last one presented before the
// write (the sizes alternate, so that each write changes the picture).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "BenchFigures.h"
#include "BenchMainWindowHost.h"
#include "BenchQtLoop.h"
#include "KV.Context.DX9.Host.h"
#include "KV.Context.DX9.h"
#include "KV.Context.h"
#include "KV.Forms.FMX.h"
#include "LM.Presentations.h"
#include "LM.PresentationsRenderer.h"
#include "LM.PresentationsThemes.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "FMX.TabControl.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "LMframe.Options.FMX.h"
#include "ProgramRegistrationsQt.h"

namespace {

using TClock = std::chrono::steady_clock;

// Watches the preview's presents: a hash of each presented picture, the time of each present,
// and the first present whose picture differs from a baseline.
class TPresentProbe {
 public:
  void Attach(const Ref<IkvSwapChain>& Chain) {
    FChain = Chain;
    // The context handle copies each present into its control: that stays, after the probe.
    TNotifyEvent Old = Chain->GetOnPresentCallBack();
    Chain->SetOnPresentCallBack([this, Old](TObject* S) {
      Presented();
      if (Old) Old(S);
    });
  }
  // The hash of the last present before the write is the baseline; the write runs.
  template <class TWrite>
  double WriteToPresent(TWrite Write, int TimeoutMs) {
    TClock::time_point T0;
    {
      std::lock_guard L(FLock);
      FBaseline = FLastHash;
      FAwaiting = true;
    }
    T0 = TClock::now();
    Write();
    const bool Shown = lmrbench::RunUntil(
        [&] {
          std::lock_guard L(FLock);
          return !FAwaiting;
        },
        TimeoutMs);
    std::lock_guard L(FLock);
    FAwaiting = false;
    if (!Shown) return -1;
    return std::chrono::duration<double, std::milli>(FShownAt - T0).count();
  }
  // The median time between presents over Ms milliseconds; 0 with fewer than 5 presents.
  double MedianInterval(int Ms) {
    {
      std::lock_guard L(FLock);
      FTimes.clear();
      FRecordTimes = true;
    }
    lmrbench::RunUntil([] { return false; }, Ms);
    std::vector<double> D;
    {
      std::lock_guard L(FLock);
      FRecordTimes = false;
      for (size_t I = 1; I < FTimes.size(); ++I)
        D.push_back(std::chrono::duration<double, std::milli>(FTimes[I] - FTimes[I - 1]).count());
    }
    return D.size() < 4 ? 0 : lmrbench::Median(D);
  }
  int64_t Presents() const { return FPresents.load(); }

 private:
  void Presented() {
    const TClock::time_point Now = TClock::now();
    const uint64_t H = HashPicture();
    ++FPresents;
    std::lock_guard L(FLock);
    FLastHash = H;
    if (FRecordTimes) FTimes.push_back(Now);
    if (FAwaiting && H != FBaseline) {
      FAwaiting = false;
      FShownAt = Now;
    }
  }
  // FNV-1a over the presented picture (render thread, inside the present).
  uint64_t HashPicture() {
    const Ref<IkvTexture> T = FChain ? FChain->GetTexture() : Ref<IkvTexture>();
    const Ref<IkvTextureLock> Lock = T ? T->LockRect(nullptr, {tlfReadOnly}) : Ref<IkvTextureLock>();
    if (!Lock) return 0;
    void* Data = nullptr;
    int32_t Pitch = 0, W = 0, H = 0;
    TPixelFormat PF = TPixelFormat::None;
    Lock->GetBitmapData(Data, Pitch, W, H, PF);
    uint64_t Hash = 1469598103934665603ull;
    for (int32_t Y = 0; Y < H; ++Y) {
      const auto* Row = static_cast<const uint8_t*>(Data) + ptrdiff_t(Y) * Pitch;
      for (int32_t X = 0; X < W * 4; ++X) Hash = (Hash ^ Row[X]) * 1099511628211ull;
    }
    return Hash;
  }

  Ref<IkvSwapChain> FChain;
  std::mutex FLock;
  uint64_t FLastHash = 0;
  uint64_t FBaseline = 0;
  bool FAwaiting = false;
  TClock::time_point FShownAt;
  bool FRecordTimes = false;
  std::vector<TClock::time_point> FTimes;
  std::atomic<int64_t> FPresents{0};
};

// The Song page of the main output on its preview, with the profile's default themes.
struct TStage {
  std::unique_ptr<TkvForm> Form;
  std::unique_ptr<TkvPresentation> Live, Nursery, Message;
  TFrame_Options* Page = nullptr;
  TkvPresentationsRenderer* Renderer = nullptr;
  TPresentProbe Probe;
  bool Valid = false;

  TStage() {
    RegisterKVFormsClasses();
    RegisterLMOutputWindowClasses();
    Form.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Form->SetBoundsF(20, 20, 900, 600);
    Live.reset(new TlmLiveGlobalTheme(nullptr));
    Nursery.reset(new TlmNurseryGlobalTheme(nullptr));
    Message.reset(new TlmMessageGlobalTheme(nullptr));
    for (const auto& [Key, V] :
         {std::pair{u"Monitor_Number", -1}, {u"Left", 0}, {u"Top", 0}, {u"Width", 1920}, {u"Height", 1080}})
      Live->SetGlobalStylePropertyValue(u"C", u"Live_Output_Monitor", Key, dtInt, Variant(int32_t(V)));
    Live->SetGlobalStylePropertyValue(u"C", u"Live_Output_Monitor", u"Enabled", dtBoolean, Variant(true));
    Page = TFrame_Options::Create(Form.get(), fotLive);
    Page->SetParent(Form.get());
    Page->SetAlign(TAlignLayout::Client);
    auto* Preview = TFrame::Create<TFrame_LiveOutput>(Form.get());
    Preview->SetParent(Form.get());
    Preview->SetBounds(0, 0, 160, 120);
    Form->Show();
    lmrbench::RunUntil([] { return false; }, 300);
    if (!Page->Init(Preview, Live.get(), Nursery.get(), Message.get())) {
      std::fprintf(stderr, "the options page did not initialise\n");
      return;
    }
    Page->TabControl_Main->SetTabIndex(1);
    Page->UpdatePreview();
    TkvPresentationWin* W = Preview->PresentationWin();
    Renderer = W ? W->Renderer() : nullptr;
    if (!Renderer || !Page->PrevSongElement()) {
      std::fprintf(stderr, "no preview renderer\n");
      return;
    }
    const Ref<IkvSwapChain> Chain = Renderer->Context()->GetMainSwapChain().Get();
    if (!Chain) {
      std::fprintf(stderr, "no preview swap chain\n");
      return;
    }
    Probe.Attach(Chain);
    // The sample painted and presented at least once.
    Renderer->Invalidate();
    Valid = lmrbench::RunUntil([this] { return Probe.Presents() > 0; }, 10000);
    if (!Valid) std::fprintf(stderr, "the preview presented nothing\n");
    lmrbench::RunUntil([] { return false; }, 300);
  }
  ~TStage() {
    // The preview's renderer goes with the form; the themes after it.
    Form.reset();
    lmrbench::RunUntil([] { return false; }, 100);
  }
  // The Song page's font-size write of the lyrics, as the font popup makes it.
  void WriteSongSize(double Size) {
    Page->SetElementTextStyleValue(Page->PrevSongElement(), Page->ScreenSongElement(), 101, u"Font_Size", dtNumeric,
                                   Variant(Size));
    Page->SongFontChanged(nullptr);
  }
};

std::unique_ptr<TStage> GStage;

void BM_SongFontSizeToPreviewPresent(benchmark::State& State) {
  TStage& S = *GStage;
  if (!S.Valid) {
    State.SkipWithError("no options preview");
    return;
  }
  // The renderer's frame interval on this scene, this run.
  S.Renderer->StartAnimation();
  double Interval = S.Probe.MedianInterval(1500);
  S.Renderer->StopAnimation();
  const char* IntervalName = "frame interval (presents, animating)";
  if (Interval <= 0) {
    Interval = double(S.Renderer->Context()->GetVertRetractInterval());
    IntervalName = "frame interval (retrace)";
  }
  lmrbench::RunUntil([] { return false; }, 200);
  // A resting preview presents nothing: every present the loop waits for follows its write
  // (were the preview animating, any present would differ and the figure would mean nothing).
  const int64_t Before = S.Probe.Presents();
  lmrbench::RunUntil([] { return false; }, 500);
  State.counters["resting presents in 0.5 s"] = double(S.Probe.Presents() - Before);

  std::vector<double> Times;
  int32_t I = 0, Missed = 0;
  for (auto _ : State) {
    const double Size = (I++ % 2 == 0) ? 0.1 : 0.08;
    const double Ms = S.Probe.WriteToPresent([&] { S.WriteSongSize(Size); }, 3000);
    if (Ms < 0) {
      ++Missed;
      State.SetIterationTime(3.0);
    } else {
      Times.push_back(Ms);
      State.SetIterationTime(Ms / 1000);
    }
    // Rest between writes, so that each starts from a resting preview.
    lmrbench::RunUntil([] { return false; }, 60);
  }
  State.counters["not shown in 3 s"] = double(Missed);
  State.counters["interval ms"] = Interval;
  if (Times.empty()) return;
  const double Median = lmrbench::Median(Times);
  State.counters["frames"] = Interval > 0 ? Median / Interval : 0;
  benchfigures::Record(State, "song font size to preview present (median)", Median, Interval, IntervalName);
  benchfigures::Record(State, "song font size to preview present (worst)", *std::max_element(Times.begin(), Times.end()),
                       Interval, IntervalName);
}
BENCHMARK(BM_SongFontSizeToPreviewPresent)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  lmrbench::TMainWindowBenchHost Bench(argc, argv, "1280x800x24", "optionspreview");
  if (!Bench.Ok()) return 1;
  InitProgramRegistrationsQt();
  StartContextDX9();
  StartContextDX9Host();
  GStage = std::make_unique<TStage>();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("target: a font-size write on the Song page shows in the preview within 2 frame intervals "
              "(ratio <= 2)\n");
  benchfigures::PrintFigures();
  GStage.reset();
  return 0;
}
