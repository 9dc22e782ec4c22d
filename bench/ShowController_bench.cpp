// The cost of going live with a prepared slide: from GoLive on the main thread until the
// renderer's render thread takes the slide over in the controller's BeginPaint, which wakes the
// main thread again, against a bare condition-variable hand-over to another thread and back.
// The output is 64 x 48, so the frame itself costs little beside the hand-over; each go-live
// starts from an idle renderer (see below).
// Run with LIBGL_ALWAYS_SOFTWARE=1. Prints microseconds per go-live and the ratios against the
// hand-over, kept hot and rested as the go-live is.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "GPU.Display.h"
#include "KV.Context.DX9.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "RecordingContext.h"
#include "TestWait.h"

namespace {

constexpr int Rounds = 300;

// Wakes the waiting main thread when the render thread begins painting a new paint state.
class TBenchController : public TkvShowController {
 public:
  ~TBenchController() override { SetRenderer(nullptr); }
  void BeginPaint() override {
    // The slide to take over is read first: the base class's BeginPaint clears it.
    TkvSlide* Taking = PaintSlide();
    TkvShowController::BeginPaint();
    if (!Taking) return;
    std::lock_guard L(FLock);
    FPainted = Taking;
    FCond.notify_all();
  }
  void WaitFor(TkvSlide* Slide) {
    std::unique_lock L(FLock);
    FCond.wait(L, [&] { return FPainted == Slide; });
  }

 private:
  std::mutex FLock;
  std::condition_variable FCond;
  TkvSlide* FPainted = nullptr;
};

template <typename F>
double BestMicrosPerRound(F&& Round) {
  double Best = 1e300;
  for (int Pass = 0; Pass < 5; ++Pass) {
    const auto T0 = std::chrono::steady_clock::now();
    for (int I = 0; I < Rounds; ++I) Round(I);
    const auto T1 = std::chrono::steady_clock::now();
    Best = std::min(Best, std::chrono::duration<double, std::micro>(T1 - T0).count() / Rounds);
  }
  return Best;
}

double GoLiveBench() {
  Ref<lmrtest::TRecordingHandle> Host(new lmrtest::TRecordingHandle);
  Host->UpdateNativeBounds(64, 48, 1, true);
  auto R = std::make_unique<TkvPresentationsRenderer>(dmLive, dtMain, nullptr);
  if (!R->Init(Host, TRect(0, 0, 64, 48), false, false, false)) {
    std::printf("no renderer context\n");
    return 0;
  }
  TBenchController SC;
  SC.SetDisplayMode(dmLive);
  SC.SetRenderer(R.get());
  TkvPresentation* P;
  {
    TkvShowControllerLock L(&SC);
    P = SC.CreatePresentation(ptPresentation);
    for (int I = 0; I < 2; ++I) P->SlideList()->Add(new TkvSlide(P->SlideList()));
    P->SetCurrentSlideNum(1);
  }
  TkvSlide* Slides[] = {P->SlideList()->Items(0), P->SlideList()->Items(1)};
  // Each slide is prepared once by the prepare thread; from then on it goes live directly.
  SC.GoLive(lsNextPresentation, Slides[0], false, true);
  SC.WaitFor(Slides[0]);
  SC.GoLive(lsSlide, Slides[1], false, true);
  SC.WaitFor(Slides[1]);
  // The render thread paces its presents to the 16 ms frame interval: each go-live is timed
  // from an idle renderer, after the last frame's pace is over, so that it measures the
  // hand-over and not the wait for the next frame.
  // The frames the two preparing go-lives asked for are over after this.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  double Best = 1e300;
  for (int Pass = 0; Pass < 3; ++Pass) {
    double Sum = 0;
    for (int I = 0; I < Rounds / 3; ++I) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      TkvSlide* S = Slides[I % 2];
      const auto T0 = std::chrono::steady_clock::now();
      SC.GoLive(lsSlide, S, false, true);
      SC.WaitFor(S);
      Sum += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - T0).count();
    }
    Best = std::min(Best, Sum / (Rounds / 3));
  }
  return Best;
}

double HandOverBench() {
  std::mutex M;
  std::condition_variable Cond;
  int Asked = 0, Answered = 0;
  bool Stop = false;
  std::thread Worker([&] {
    std::unique_lock L(M);
    for (;;) {
      Cond.wait(L, [&] { return Stop || Asked > Answered; });
      if (Stop) return;
      Answered = Asked;
      Cond.notify_all();
    }
  });
  const double Result = BestMicrosPerRound([&](int) {
    std::unique_lock L(M);
    ++Asked;
    Cond.notify_all();
    Cond.wait(L, [&] { return Answered == Asked; });
  });
  {
    std::lock_guard L(M);
    Stop = true;
  }
  Cond.notify_all();
  Worker.join();
  return Result;
}

// The same hand-over started, like each timed go-live, after 40 ms of rest: both threads
// sleep between rounds, so each round pays the scheduler's wake-up of a cold thread twice, as
// the go-live does (main thread to render thread and back).
double ColdHandOverBench() {
  std::mutex M;
  std::condition_variable Cond;
  int Asked = 0, Answered = 0;
  bool Stop = false;
  std::thread Worker([&] {
    std::unique_lock L(M);
    for (;;) {
      Cond.wait(L, [&] { return Stop || Asked > Answered; });
      if (Stop) return;
      Answered = Asked;
      Cond.notify_all();
    }
  });
  double Best = 1e300;
  for (int Pass = 0; Pass < 3; ++Pass) {
    double Sum = 0;
    for (int I = 0; I < Rounds / 3; ++I) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      const auto T0 = std::chrono::steady_clock::now();
      std::unique_lock L(M);
      ++Asked;
      Cond.notify_all();
      Cond.wait(L, [&] { return Answered == Asked; });
      Sum += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - T0).count();
    }
    Best = std::min(Best, Sum / (Rounds / 3));
  }
  {
    std::lock_guard L(M);
    Stop = true;
  }
  Cond.notify_all();
  Worker.join();
  return Best;
}

}  // namespace

int main() {
  StartContextDX9();
  const double GoLive = GoLiveBench();
  const double HandOver = HandOverBench();
  const double ColdHandOver = ColdHandOverBench();
  std::printf("GoLive of a prepared slide until the render thread's BeginPaint: %.1f us\n", GoLive);
  std::printf("a bare condition-variable hand-over to another thread and back: %.1f us\n", HandOver);
  std::printf("the same hand-over after 40 ms of rest, as each go-live: %.1f us\n", ColdHandOver);
  std::printf("ratio: %.2f (target 3); against the rested hand-over: %.2f\n", HandOver > 0 ? GoLive / HandOver : 0.0,
              ColdHandOver > 0 ? GoLive / ColdHandOver : 0.0);
  return 0;
}
