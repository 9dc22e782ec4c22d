// From GoLive to the first present of the slide on the live output at 1920 x 1080 (llvmpipe,
// surfaceless EGL, the output renderer's own render thread and the controller's prepare thread),
// for the live slide of the output benchmarks (a full-screen picture, a 6-line verse, a filled
// and outlined star), the transition a cut:
// - a fresh slide (every element to prepare) against preparing the same slide on one thread and
//   painting one frame of it there (target: within 1.3 x);
// - a slide already prepared and its data held (as an output showing it holds it: a slide
//   keeps its prepared state only while its data is held), from a resting renderer and from
//   one that is animating but has no new frame to show (it rests a frame period between its
//   looks), against one frame period of the output (target: within 1 x). The counter
//   "unprepared" counts go-lives whose slide was not prepared at the call (GOLIVE_LIST=1 names
//   its elements once).
// The first present is the main swap chain's present of the frame whose paint took the slide.
// Run with LIBGL_ALWAYS_SOFTWARE=1 and --benchmark_repetitions=5
// --benchmark_report_aggregates_only=true; the list printed at the end has a line per repetition.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "BenchFigures.h"
#include "BenchLiveSlide.h"
#include "FMX.Canvas.AggPas.h"
#include "GPU.Display.h"
#include "KV.Context.DX9.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "LmrPresetShapes.h"
#include "ModelTestSupport.h"
#include "RecordingContext.h"

namespace {

constexpr int W = 1920, H = 1080;
using TClock = std::chrono::steady_clock;

// Notes the slide each frame takes over; the present of that frame ends the wait for it.
class TLiveController : public TkvShowController {
 public:
  ~TLiveController() override { SetRenderer(nullptr); }
  void BeginPaint() override {
    // Read first: the base class's BeginPaint clears it.
    TkvSlide* Taking = PaintSlide();
    TkvShowController::BeginPaint();
    if (!Taking) return;
    std::lock_guard L(FLock);
    FTaken = Taking;
  }
  // An animation with nothing new: every look skips, but for a go-live's slide waiting.
  bool CanSkipFrameRender(int32_t& LastFrameSum) override {
    return FNothingNew.load() ? !PaintStateWaiting() : TkvShowController::CanSkipFrameRender(LastFrameSum);
  }
  void Presented() {
    std::lock_guard L(FLock);
    if (!FAwaited || FTaken != FAwaited) return;
    FPresentedAt = TClock::now();
    FAwaited = nullptr;
    FCond.notify_all();
  }
  // Milliseconds from GoLive of S to the present of its first frame.
  double GoLiveToPresent(TkvSlide* S) {
    {
      std::lock_guard L(FLock);
      FAwaited = S;
      FTaken = nullptr;
    }
    const TClock::time_point T0 = TClock::now();
    GoLive(lsSlide, S, false, true);
    std::unique_lock L(FLock);
    FCond.wait(L, [&] { return FAwaited == nullptr; });
    return std::chrono::duration<double, std::milli>(FPresentedAt - T0).count();
  }
  // While set, an animating renderer finds no new frame to show.
  std::atomic<bool> FNothingNew{false};

 private:
  std::mutex FLock;
  std::condition_variable FCond;
  TkvSlide* FTaken = nullptr;
  TkvSlide* FAwaited = nullptr;
  TClock::time_point FPresentedAt;
};

struct TLiveStage {
  Ref<lmrtest::TRecordingHandle> Host{new lmrtest::TRecordingHandle};
  std::unique_ptr<TkvPresentationsRenderer> R;
  TLiveController SC;
  TkvSlide* Slides[2] = {};
  bool Valid = false;

  TLiveStage() {
    Host->UpdateNativeBounds(W, H, 1, true);
    R = std::make_unique<TkvPresentationsRenderer>(dmLive, dtMain, nullptr);
    if (!R->Init(Host, TRect(0, 0, W, H), false, false, false)) return;
    R->SetEnabled(true);
    SC.SetDisplayMode(dmLive);
    SC.SetRenderer(R.get());
    const Ref<IkvSwapChain> Chain = R->Context()->GetMainSwapChain().Get();
    if (!Chain) return;
    Chain->SetOnPresentCallBack([this](TObject*) { SC.Presented(); });
    TkvPresentation* P;
    {
      TkvShowControllerLock L(&SC);
      P = SC.CreatePresentation(ptPresentation);
      for (TkvSlide*& S : Slides) S = benchslide::AddLiveSlide(P);
      P->SetCurrentSlideNum(1);
    }
    // Each slide once through the prepare thread, so that its resources are held.
    SC.GoLive(lsNextPresentation, Slides[0], false, true);
    SC.GoLiveToPresent(Slides[1]);
    SC.GoLiveToPresent(Slides[0]);
    Valid = true;
  }
  // The slide that is not live now, every element to prepare again when Fresh.
  TkvSlide* Next(int32_t I, bool Fresh) {
    TkvSlide* S = Slides[(I + 1) % 2];
    if (Fresh) {
      TkvShowControllerLock L(&SC);
      S->UnPrepared();
    }
    return S;
  }
};

// Made at first use; ended before the program's end, its threads joined.
std::unique_ptr<TLiveStage> GLive;

TLiveStage& Live() {
  if (!GLive) GLive = std::make_unique<TLiveStage>();
  return *GLive;
}

// The baseline: the same slide prepared and painted on this thread.
struct TOneThreadStage {
  lmrtest::TTestRenderer Renderer;
  lmrtest::TModelController SC{&Renderer};
  TkvSlide* S = nullptr;
  Ref<IkvTexture> Target;

  TOneThreadStage() {
    SC.SetSizes(W, H);
    SC.FDisplayMode = dmLive;
    S = benchslide::AddLiveSlide(SC.List()->CreatePresentation(ptPresentation));
    S->InitResourceData();
    S->AquireResourceData();
    S->PrepareSlide(false);
    Target = Renderer.FContext->CreateTexture2(W, H, TPixelFormat::BGRA, {rtTexture, rtRenderTarget}, nullptr);
    Frame();
  }
  // Milliseconds to prepare every element again and paint one finished frame.
  double PrepareAndFrame() {
    S->UnPrepared();
    const TClock::time_point T0 = TClock::now();
    S->PrepareSlide(false);
    Frame();
    return std::chrono::duration<double, std::milli>(TClock::now() - T0).count();
  }
  void Frame() {
    const Ref<IkvContext>& C = Renderer.FContext;
    C->LockPaint();
    C->SetRenderTarget(Target);
    C->Clear(0xFF000000);
    S->Paint(false, 0);
    C->SetRenderTarget(nullptr);
    C->UnLockPaint();
    const TRect One(0, 0, 1, 1);
    (void)Target->LockRect(&One, {tlfReadOnly});
    TGpuContext::ReleaseCurrent();
  }
};

TOneThreadStage& OneThread() {
  static TOneThreadStage* S = new TOneThreadStage;
  return *S;
}

// Long enough for the renderer to rest: the last frame's pace is over.
void Rest() { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }

void BM_CutFreshSlide(benchmark::State& State) {
  TLiveStage& L = Live();
  TOneThreadStage& B = OneThread();
  if (!L.Valid) {
    State.SkipWithError("no live renderer");
    return;
  }
  double Ours = 0, Baseline = 0;
  int32_t I = 0;
  for (auto _ : State) {
    TkvSlide* S = L.Next(I++, true);
    Rest();
    const double Ms = L.SC.GoLiveToPresent(S);
    Rest();
    const double Base = B.PrepareAndFrame();
    State.SetIterationTime(Ms / 1000);
    Ours += Ms;
    Baseline += Base;
  }
  if (I == 0) return;
  benchfigures::Record(State, "cut of a fresh slide to its first present", Ours / I, Baseline / I,
                       "prepare on one thread and one frame");
}
BENCHMARK(BM_CutFreshSlide)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// Arg 0: from a resting renderer; 1: from an animating renderer that has nothing new to show.
void BM_PreparedSlide(benchmark::State& State) {
  TLiveStage& L = Live();
  if (!L.Valid) {
    State.SkipWithError("no live renderer");
    return;
  }
  const bool Animating = State.range(0) == 1;
  const double Period = double(L.R->Context()->GetVertRetractInterval());
  if (Animating) {
    L.SC.FNothingNew.store(true);
    L.R->StartAnimation();
  }
  double Ours = 0;
  int32_t I = 0, Unprepared = 0;
  for (auto _ : State) {
    TkvSlide* S = L.Next(I++, false);
    {
      TkvShowControllerLock Lock(&L.SC);
      // Held, as an output that shows the slide holds it: a slide keeps its prepared state only
      // while its data is held (the last release drops it). Prepared as the prepare thread does.
      S->AquireResourceData();
      lmrtest::PrepareSlidePass(S);
      if (!S->Prepared()) {
        ++Unprepared;
        // GOLIVE_LIST=1 names the elements that are not prepared, once.
        static bool Listed = false;
        if (!Listed && std::getenv("GOLIVE_LIST")) {
          Listed = true;
          for (int32_t E = 0; E < S->ElementCount(); ++E)
            if (!S->Elements(E)->Prepared())
              std::printf("not prepared: element %d (%s, type %d)\n", E, UTF16ToUTF8(S->Elements(E)->UID()).c_str(),
                          int(S->Elements(E)->ElementType()));
        }
      }
    }
    Rest();
    const double Ms = L.SC.GoLiveToPresent(S);
    {
      TkvShowControllerLock Lock(&L.SC);
      S->ReleaseResourceData();
    }
    State.SetIterationTime(Ms / 1000);
    Ours += Ms;
  }
  if (Animating) {
    L.R->StopAnimation();
    L.SC.FNothingNew.store(false);
  }
  if (I == 0) return;
  // Go-lives whose slide had to be prepared again (they take the prepare thread's road).
  State.counters["unprepared"] = double(Unprepared);
  benchfigures::Record(State,
                       Animating ? "prepared slide to present, renderer animating" : "prepared slide to present, renderer resting",
                       Ours / I, Period, "one frame period");
}
BENCHMARK(BM_PreparedSlide)->Arg(0)->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  StartContextDX9();
  RegisterCanvasAggPas();
  TkvShapeResource::InitModule();
  InitPresetGeom(UTF8ToUTF16(LMR_PRESET_SHAPES_FILE));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("targets: a cut's first present within 1.3 x the one-thread prepare and frame; a prepared slide's "
              "within one frame period\n");
  benchfigures::PrintFigures();
  GLive.reset();
  benchmark::Shutdown();
  return 0;
}
