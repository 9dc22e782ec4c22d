#include "LM.ShowControllerBase.h"

#include <cassert>
#include <mutex>
#include <thread>

#include "System.Math.h"

namespace {

// The slide methods the presentation classes registered; guarded by SlideMethodsLock.
std::mutex& SlideMethodsLock() {
  static std::mutex M;
  return M;
}

TkvRenderStateSlideMethods& SlideMethods() {
  static TkvRenderStateSlideMethods Methods;
  return Methods;
}

TkvRenderStateSlideMethods CurrentSlideMethods() {
  std::lock_guard L(SlideMethodsLock());
  TkvRenderStateSlideMethods M = SlideMethods();
  if (!M.Hold || !M.LetGo || !M.PresentationOf)
    throw EInvalidOperation(u"A render state cannot hold a slide before the presentation classes registered");
  return M;
}

std::atomic<int32_t>& ControllerCounter() {
  static std::atomic<int32_t> Counter{0};
  return Counter;
}

std::atomic<float>& AudioIconRatioValue() {
  static std::atomic<float> Ratio{1.0f};
  return Ratio;
}

// The one lock under which LockTwo tries its pairs, for every kind of object it takes.
std::mutex& PairLock() {
  static std::mutex M;
  return M;
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvShowControllerRenderState
// ---------------------------------------------------------------------------

TkvShowControllerRenderState::~TkvShowControllerRenderState() {
  // A destructor must not throw: without registered methods no slide can have been stored.
  if (FSlide) Clear();
}

void TkvShowControllerRenderState::SetSlide(TkvSlide* Value) {
  if (Value == FSlide) return;
  const TkvRenderStateSlideMethods M = CurrentSlideMethods();
  if (Value) M.Hold(Value);
  if (FSlide) M.LetGo(FSlide);
  FSlide = Value;
}

void TkvShowControllerRenderState::Assign(const TkvShowControllerRenderState& Src) {
  State = Src.State;
  PresState = Src.PresState;
  ClearScreen = Src.ClearScreen;
  ClearScreenActive = Src.ClearScreenActive;
  SetSlide(Src.FSlide);
}

void TkvShowControllerRenderState::Clear() {
  State = lsNone;
  PresState = lsNone;
  SetSlide(nullptr);
}

TkvRenderStateSlideMethods TkvShowControllerRenderState::RegisterSlideMethods(
    const TkvRenderStateSlideMethods& Methods) noexcept {
  std::lock_guard L(SlideMethodsLock());
  const TkvRenderStateSlideMethods Previous = SlideMethods();
  SlideMethods() = Methods;
  return Previous;
}

TkvPresentation* TkvShowControllerRenderState::PresentationOfSlide(TkvSlide* Slide) {
  if (!Slide) return nullptr;
  return CurrentSlideMethods().PresentationOf(Slide);
}

// ---------------------------------------------------------------------------
// TkvShowControllerBase
// ---------------------------------------------------------------------------

TkvShowControllerBase::TkvShowControllerBase()
    : FOutputAspect(SimpleRoundTo(64.0 / 48.0, -4)),
      FIndex(ControllerCounter().fetch_add(1) + 1),
      FDPIHelper(MakeRef<TkvDPIHelper>()),
      FLock(MakeRef<TkvCriticalSection>()) {
  FCurrentState = std::make_unique<TkvShowControllerRenderState>();
  FActiveState = std::make_unique<TkvShowControllerRenderState>();
  FPrepareState = std::make_unique<TkvShowControllerRenderState>();
  FDelayedState = std::make_unique<TkvShowControllerRenderState>();
  FPaintState = std::make_unique<TkvShowControllerRenderState>();
  FPausedState = std::make_unique<TkvShowControllerRenderState>();
  FLastActiveState = std::make_unique<TkvShowControllerRenderState>();
  FBookMarkState = std::make_unique<TkvShowControllerRenderState>();
}

TkvShowControllerBase::~TkvShowControllerBase() {
  FCurrentState.reset();
  FActiveState.reset();
  FPrepareState.reset();
  FDelayedState.reset();
  FPaintState.reset();
  FPausedState.reset();
  FLastActiveState.reset();
  FBookMarkState.reset();
}

void TkvShowControllerBase::Lock() {
  if (FMasterShowController) {
    FMasterShowController->Lock();
    return;
  }
  FLock->Enter();
  FLockDepth.fetch_add(1, std::memory_order_relaxed);
}

void TkvShowControllerBase::UnLock() {
  if (FMasterShowController) {
    FMasterShowController->UnLock();
    return;
  }
  [[maybe_unused]] const int32_t Depth = FLockDepth.fetch_sub(1, std::memory_order_relaxed);
  assert(Depth > 0 && "UnLock without Lock");
  FLock->Leave();
}

bool TkvShowControllerBase::TryLock() {
  if (FMasterShowController) return FMasterShowController->TryLock();
  if (!FLock->TryEnter()) return false;
  FLockDepth.fetch_add(1, std::memory_order_relaxed);
  return true;
}

TkvPresentation* TkvShowControllerBase::CurrentPresentation() const {
  return TkvShowControllerRenderState::PresentationOfSlide(CurrentSlide());
}

TPointF TkvShowControllerBase::ValToScreen(const TPointF& Value) {
  const float Z = Zoom();
  return {Value.X * Z, Value.Y * Z};
}

float TkvShowControllerBase::AudioIconRatio() noexcept { return AudioIconRatioValue().load(); }

void TkvShowControllerBase::SetAudioIconRatio(float Value) noexcept { AudioIconRatioValue().store(Value); }

// ---------------------------------------------------------------------------
// Locking two objects together
// ---------------------------------------------------------------------------

void LockTwo(const std::function<bool()>& TryLock1, const std::function<void()>& UnLock1,
             const std::function<bool()>& TryLock2) {
  for (;;) {
    {
      std::lock_guard L(PairLock());
      if (TryLock1()) {
        if (TryLock2()) return;
        UnLock1();
      }
    }
    // The holder of the lock we missed needs the processor to give it back.
    std::this_thread::yield();
  }
}

TkvShowControllerPair LockShowControllers(TkvShowControllerBase* First, TkvShowControllerBase* Second) {
  if (First && Second) {
    LockTwo([First] { return First->TryLock(); }, [First] { First->UnLock(); }, [Second] { return Second->TryLock(); });
  } else if (First) {
    First->Lock();
  } else if (Second) {
    Second->Lock();
  }
  return {First, Second};
}

void UnLockShowControllers(const TkvShowControllerPair& Pair) {
  if (Pair.First) Pair.First->UnLock();
  if (Pair.Second) Pair.Second->UnLock();
}
