/*
 * Runs a controller's prepare and render passes on two real threads, logs the notifications it
 * gets, and draws through a renderer that reads its pixels back. With the live pipeline on, a
 * slide goes from GoLive through the prepare state to the paint state, or waits in the delayed
 * state until SlidePrepared moves it on; the render pass then paints it and keeps the frame. The
 * controller's lock guards these states, while the call log, the thread ids and the last frame
 * have small locks of their own. The prepare thread waits for the controller's lock, but the
 * render thread gives up its frame.
 */
#include "TestShowController.h"

#include <memory>

#include "../uses/render/ContextDX9TestSupport.h"
#include "FMX.Surfaces.h"
#include "GPU.Display.h"
#include "KV.Bitmap.h"
#include "KV.Checkerboard.h"
#include "LM.Presentations.h"
#include "System.Math.h"
#include "TestWait.h"

namespace lmrtest {

// Hands the collector a marker behind whatever it was given earlier, then waits for the marker's
// own destructor to run.
TCollectorDrain::~TCollectorDrain() {
  struct TMarker : TObject {
    // Shared, because WaitUntil gives up after 20 s: a marker freed later than that still has a
    // live flag to write to.
    std::shared_ptr<std::atomic<bool>> Freed;
    ~TMarker() override { Freed->store(true); }
  };
  auto Freed = std::make_shared<std::atomic<bool>>(false);
  auto* Marker = new TMarker;
  Marker->Freed = Freed;
  TkvGarbageCollector::Delete(Marker);
  (void)WaitUntil([&] { return Freed->load(); });
}

namespace {

// A texture of Context made from Side x Side pixels that Pixel gives (premultiplied 0xAARRGGBB);
// nil without a context.
Ref<IkvTexture> TextureOf(const Ref<IkvContext>& Context, int32_t Side,
                          const std::function<uint32_t(int32_t, int32_t)>& Pixel) {
  if (!Context) return nullptr;
  TBitmapSurface Surface(Side, Side);
  for (int32_t Y = 0; Y < Side; ++Y) {
    // The row's address is asked for afresh each time, so nothing here depends on how far apart
    // the surface keeps its rows.
    auto* Row = reinterpret_cast<uint32_t*>(Surface.Scanline(Y));
    for (int32_t X = 0; X < Side; ++X) Row[X] = Pixel(X, Y);
  }
  return Context->CreateTexture(&Surface, {rtTexture}, nullptr);
}

}  // namespace

TTestRenderer::TTestRenderer() {
  FContext = dx9test::NewContext();
  // A GL context is current on one thread at a time: the thread that made it lets it go, so
  // that the controller's render thread can draw with it.
  TGpuContext::ReleaseCurrent();
}

TTestRenderer::TTestRenderer(Ref<IkvContext> Context) {
  FContext = std::move(Context);
  TGpuContext::ReleaseCurrent();
}

void TTestRenderer::SetFoldBackFrozen(bool Value) {
  FFoldBackFrozen = Value;
  // Unfreezing also lets go of the slide held for the frozen view; freezing leaves that field
  // alone.
  if (!Value) FFoldBackFrozenSlide = nullptr;
}

std::vector<uint32_t> TTestRenderer::Render(int32_t Width, int32_t Height, TAlphaColor Background,
                                            const std::function<void()>& Paint) {
  const Ref<IkvContext>& C = FContext;
  C->Resize(float(Width), float(Height), 1);
  C->GetDims()->SetOutputSize(TkvVectorRectF(0, 0, float(Width), float(Height)));
  const Ref<IkvTexture> Target = dx9test::RenderTarget(C, uint32_t(Width), uint32_t(Height));
  // This exit comes before LockPaint, so there is no paint lock to undo; the caller gets an empty
  // vector.
  if (!Target) {
    ADD_FAILURE() << "no render target";
    return {};
  }
  C->LockPaint();
  C->SetRenderTarget(Target);
  C->Clear(Background);
  Paint();
  // The target is unbound and painting ended before the texture is read back.
  C->SetRenderTarget(nullptr);
  C->UnLockPaint();
  std::vector<uint32_t> Pixels = dx9test::ReadTexture(Target);
  // Whichever thread renders next takes the context.
  TGpuContext::ReleaseCurrent();
  return Pixels;
}

Ref<IkvTexture> TTestShowController::GetCheckerBoardTexture() {
  // The context is asked for only while there is no tile yet. Without a context the result is nil
  // and nothing is cached, so a later call tries again.
  const Ref<IkvContext> C = FCheckerBoardTexture ? nullptr : RendererContext();
  if (C) {
    const std::unique_ptr<TkvBitmap> Tile = CreateDefaultCheckerboardBitmap(16);
    FCheckerBoardTexture = C->CreateTexture(Tile.get(), {rtTexture}, nullptr);
  }
  return FCheckerBoardTexture;
}

Ref<IkvTexture> TTestShowController::RotateIconTexture() {
  if (!FRotateIconTexture)
    FRotateIconTexture = TextureOf(RendererContext(), 8, [](int32_t X, int32_t Y) {
      // Doubling the coordinates keeps the centre, 3.5, a whole number. Pixel (1, 3) gives DX =
      // -5, DY = -1, D = 26 and is white; (2, 3) gives 10 and (0, 3) gives 50, both transparent.
      // So the ring stays one pixel inside the icon's edge.
      const int32_t DX = 2 * X - 7, DY = 2 * Y - 7, D = DX * DX + DY * DY;
      return D >= 25 && D <= 49 ? 0xFFFFFFFFu : 0u;
    });
  return FRotateIconTexture;
}

Ref<IkvTexture> TTestShowController::LockedSizerIconTexture() {
  if (!FLockedSizerIconTexture)
    FLockedSizerIconTexture = TextureOf(RendererContext(), 8, [](int32_t X, int32_t Y) {
      const bool Border = X == 0 || Y == 0 || X == 7 || Y == 7;
      return Border ? 0xFF000000u : 0xFFFF8000u;
    });
  return FLockedSizerIconTexture;
}

Ref<IkvTexture> TTestShowController::AudioIconTexture() {
  if (!FAudioIconTexture)
    FAudioIconTexture = TextureOf(RendererContext(), 16, [](int32_t X, int32_t Y) {
      const bool Border = X == 0 || Y == 0 || X == 15 || Y == 15;
      return Border ? 0xFF000000u : 0xFF20C040u;
    });
  return FAudioIconTexture;
}

TTestShowController::TTestShowController() {
  FThreadPrepareSlide = TThread::Create<TkvThreadLoopProc>(true);
  FThreadPrepareSlide->SetName(u"ShowControllerPrepare");
  FThreadPrepareSlide->SetOnLoop([this] {
    {
      // Held for the assignment only and released before the controller's lock is taken, so
      // reading the id never waits for a whole pass.
      std::lock_guard L(FThreadIdsLock);
      FPrepareThreadId = std::this_thread::get_id();
    }
    Lock();
    try {
      if (OnPrepare)
        OnPrepare();
      else if (FLivePipeline)
        PrepareRequested();
    } catch (...) {
      // Without this a pass that throws would leave the controller locked, and the render thread
      // would abandon its frames from then on.
      UnLock();
      throw;
    }
    UnLock();
  });
  FThreadRender = TThread::Create<TkvThreadLoopProc>(true);
  FThreadRender->SetName(u"ShowControllerRender");
  FThreadRender->SetOnLoop([this] {
    {
      std::lock_guard L(FThreadIdsLock);
      FRenderThreadId = std::this_thread::get_id();
    }
    // A busy controller costs the frame: neither OnRender nor the pipeline runs, and the abandoned
    // count goes up instead of the rendered one.
    if (!TryLock()) {
      FFramesAbandoned.fetch_add(1);
      return;
    }
    BeginUpdate();
    try {
      if (OnRender)
        OnRender();
      else if (FLivePipeline)
        RenderPaintState();
    } catch (...) {
      // Undone in reverse order, so the update batch ends while the lock is still held, as on the
      // normal path. A pass that throws is counted neither as rendered nor as abandoned.
      EndUpdate();
      UnLock();
      throw;
    }
    EndUpdate();
    UnLock();
    FFramesRendered.fetch_add(1);
  });
}

TTestShowController::TTestShowController(TTestRenderer* Renderer) : TTestShowController() {
  SetRendererLink(Renderer);
  FTestRenderer = Renderer;
}

TTestShowController::~TTestShowController() {
  // The threads go first: their passes use the controller.
  FThreadRender.reset();
  FThreadPrepareSlide.reset();
}

bool TTestShowController::PrepareOnce() {
  // Set before the thread wakes, so that AbortThreads knows there may be a pass to wait for.
  FPrepareStarted.store(true);
  FThreadPrepareSlide->UnPauseThread();
  return FThreadPrepareSlide->WaitForPause(20000);
}

bool TTestShowController::RenderOnce() {
  FThreadRender->UnPauseThread();
  return FThreadRender->WaitForPause(20000);
}

std::thread::id TTestShowController::PrepareThreadId() const {
  std::lock_guard L(FThreadIdsLock);
  return FPrepareThreadId;
}

std::thread::id TTestShowController::RenderThreadId() const {
  std::lock_guard L(FThreadIdsLock);
  return FRenderThreadId;
}

void TTestShowController::AbortThreads() {
  Record("AbortThreads");
  // A prepare thread that was never woken has no pass to finish, so it is not waited for.
  if (FPrepareStarted.load()) FThreadPrepareSlide->WaitForPause(0);
}

std::vector<TTestControllerCall> TTestShowController::Calls() const {
  std::lock_guard L(FCallsLock);
  return FCalls;
}

std::vector<std::string> TTestShowController::CallNames() const {
  std::lock_guard L(FCallsLock);
  std::vector<std::string> Names;
  for (const auto& C : FCalls) Names.push_back(C.Name);
  return Names;
}

void TTestShowController::ClearCalls() {
  std::lock_guard L(FCallsLock);
  FCalls.clear();
}

// Uses a lock of its own rather than the controller's, so a thread can record a call while another
// one holds the controller.
void TTestShowController::Record(std::string Name) {
  std::lock_guard L(FCallsLock);
  FCalls.push_back({std::move(Name), std::this_thread::get_id()});
}

void TTestShowController::SetOutputSize(const TRect& Value) {
  FOutputSize = Value;
  FOutputWidth = Value.Width();
  FOutputHeight = Value.Height();
  // Rounded to four decimals: 1920 x 1080 gives 1.7778. A height of 0 gives 0 instead of a
  // division by zero.
  FOutputAspect = FOutputHeight == 0 ? 0 : SimpleRoundTo(double(FOutputWidth) / FOutputHeight, -4);
  Record("SetOutputSize");
}

void TTestShowController::GoLive(TkvGoLiveState GoLiveState, TkvSlide* Slide, bool, bool WantPrepare) {
  Record("GoLive");
  TkvShowControllerLock L(this);
  FCurrentState->State = GoLiveState;
  FCurrentState->SetSlide(Slide);
  // The current state has changed by now even if no prepare follows, as with a nil slide or the
  // live pipeline off.
  if (!FLivePipeline || !WantPrepare || Slide == nullptr) return;
  FPrepareState->State = GoLiveState;
  FPrepareState->SetSlide(Slide);
  // Reset before the thread is woken, so that an event left set by an earlier prepare is not taken
  // for this one's.
  Slide->PrepareEvent()->ResetEvent();
  // A pass preparing an older slide stops before its next element and starts again.
  FThreadPrepareSlide->SetAbortThread(true);
  FPrepareStarted.store(true);
  FThreadPrepareSlide->UnPauseThread();
}

void TTestShowController::PrepareRequested() {
  for (;;) {
    // Cleared at the start of each round, so a flag found set after PrepareSlide was raised during
    // this round.
    FThreadPrepareSlide->SetAbortThread(false);
    TkvSlide* S = FPrepareState->Slide();
    if (S == nullptr) return;
    TkvPresentation* P = S->Presentation();
    if (P == nullptr) return;
    P->AquireDeleteLock();
    bool Newer = false;
    try {
      // The pin lives inside the try block, so it is gone before the delete lock is released, also
      // when the prepare throws.
      TkvSlidePreparePin Pin(S);
      S->AquireResourceData();
      try {
        S->PrepareSlide(true);
      } catch (...) {
        S->ReleaseResourceData();
        throw;
      }
      S->ReleaseResourceData();
      // A newer request, or the slide let go meanwhile (deleted, it goes with the pin).
      Newer = FThreadPrepareSlide->AbortThread() || FPrepareState->Slide() != S;
      if (!Newer && S->Prepared()) {
        if (S->Ready()) {
          // The paint state is filled before the event is set, so whoever the event wakes finds
          // the slide already in place.
          FPaintState->Assign(*FPrepareState);
          S->PrepareEvent()->SetEvent();
        } else {
          FDelayedState->Assign(*FPrepareState);
        }
        FPrepareState->Clear();
      }
    } catch (...) {
      P->ReleaseDeleteLock();
      throw;
    }
    P->ReleaseDeleteLock();
    // Counts rounds, not requests: one overtaken by a newer slide counts too, while one that threw
    // does not.
    FPreparePasses.fetch_add(1);
    if (!Newer) return;
  }
}

void TTestShowController::SlidePrepared(TkvSlide* Slide) {
  Record("SlidePrepared");
  if (!FLivePipeline) return;
  TkvShowControllerLock L(this);
  // Only the slide waiting in the delayed state moves on; a late report for one since replaced is
  // recorded and otherwise ignored.
  if (Slide == nullptr || FDelayedState->Slide() != Slide) return;
  FPaintState->Assign(*FDelayedState);
  FDelayedState->Clear();
  Slide->PrepareEvent()->SetEvent();
}

void TTestShowController::RenderPaintState() {
  TkvSlide* S = FPaintState->Slide();
  if (S == nullptr || FTestRenderer == nullptr) return;
  // Painted without FFrameLock, which is taken just for the swap, so LastFrame does not wait for
  // the drawing. If Render finds no target, the stored frame becomes empty.
  std::vector<uint32_t> Frame = FTestRenderer->Render(1920, 1080, 0xFF000000, [S] { S->Paint(false, 0); });
  {
    std::lock_guard L(FFrameLock);
    FLastFrame.swap(Frame);
  }
  if (TkvPresentation* P = S->Presentation()) P->UpdateProgress(true, true);
}

std::vector<uint32_t> TTestShowController::LastFrame() const {
  std::lock_guard L(FFrameLock);
  return FLastFrame;
}

void TTestShowController::StartAnimation() {
  FAnimationCounter.fetch_add(1);
  Record("StartAnimation");
}

void TTestShowController::StopAnimation() {
  FAnimationCounter.fetch_sub(1);
  Record("StopAnimation");
}

std::unique_ptr<TkvBitmap> TTestRenderer::CreateBitmapFromBrowser() { return nullptr; }

TkvGoLiveState TTestShowController::ActiveGoLiveState() {
  return FPaintState->Slide() ? FPaintState->State : FActiveState->State;
}

void TTestShowController::DrawQuads() {
  const Ref<IkvContext> C = RendererContext();
  if (!C) return;
  // Blended in list order, so a later quad lies over an earlier one where they overlap.
  for (const TTestQuad& Q : FQuads) C->BlendRect(Q.Color, Q.Rect);
}

void TTestShowController::Render() {
  Record("Render");
  DrawQuads();
  if (OnRendererPaint) OnRendererPaint();
  // Raised after OnRendererPaint returns, so a frame that is counted has finished its hook.
  FRendererFrames.fetch_add(1);
}

// Draws the same quads as Render, but runs no hook and adds nothing to RendererFrames.
void TTestShowController::RenderActiveState() {
  Record("RenderActiveState");
  DrawQuads();
}

void TTestShowController::RenderLastState() {
  Record("RenderLastState");
  DrawQuads();
}

void TTestShowController::ProcessUpdateFlags(uint32_t Flags) {
  // The flags become part of the name in decimal: 0x10 is recorded as ProcessUpdateFlags(16).
  Record("ProcessUpdateFlags(" + std::to_string(Flags) + ")");
}

}  // namespace lmrtest
