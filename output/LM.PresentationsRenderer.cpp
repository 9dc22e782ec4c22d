/*
 * Draws the frames of one output and hands them to its windows, stream sinks and child renderers.
 * A renderer made without a master has a loop thread; requests from other threads are noted in
 * flags or queued as commands, and ThreadPaint and PaintLow take them up. A renderer with a master
 * passes its lock, paint requests and animation on to it and is painted at the end of the master's
 * frame. Callers of PaintLow hold the renderer lock, which also guards the controller list and the
 * GPU objects. What a pass needs after the renderer has gone sits in TPass, which the thread's
 * callback keeps alive.
 */
#include "LM.PresentationsRenderer.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "KV.MessageDlg.h"
#include "KV.Types.h"
#include "LM.Presentations.h"
#include "LM.PresentationsShared.h"
#include "LM.SlideElementFoldBackTarget.h"
#include "OS.Compositor.h"
#include "System.Math.h"

// What the render thread's pass needs beyond the renderer, co-owned by the renderer and the
// thread's pass (see the header).
struct TkvPresentationsRenderer::TPass {
  // The renderer lock (re-entrant) and its nesting.
  Ref<TkvCriticalSection> Lock{new TkvCriticalSection};
  // Counts the Lock calls not yet matched by UnLock, over all nesting levels. It is raised after
  // the lock is entered and lowered before it is left, so there is a short time at either end when
  // the lock is held and the count is 0.
  std::atomic<int32_t> LockCount{0};
  // Threads blocked in Lock: the render thread lets them in before its next frame.
  std::atomic<int32_t> LockWaiters{0};
  // Filled by PostCommand and emptied by DrainCommands before each controller's turn, so a command
  // posted during a frame can still take effect for the next controller of that frame.
  TOmniMessageQueue CommandQueue{1000};
  // Set after every completed paint pass.
  Ref<IkvEventObj> RenderEvent{new TkvEventObj(false)};
  // Set by each request for a render-thread frame, reset as a frame begins: the rest between
  // an animation's looks for a new frame ends on it (a go-live does not wait out the rest).
  Ref<IkvEventObj> PaintAsked{new TkvEventObj(false)};
  // A second reference to the renderer's FContext. Passes use this one, so the context stays alive
  // for a pass left behind after the destructor has let FContext go.
  Ref<IkvContext> Context;
  // Surface pools, made on first use (the frame's target, the copies, the child frames).
  std::unique_ptr<TkvContextSurfaceBuffer> TextureBuffer;
  // Serves the layered window's picture as well as the copies for the stream and the previews.
  std::unique_ptr<TkvContextSurfaceBuffer> PreviewBuffer;
  std::unique_ptr<TkvContextSurfaceBuffer> FoldBackBuffer;
  // Shown while the view port switches or the output is frozen, at FreezeRect.
  Ref<IkvTexture> FreezeTexture;
  // The size of the frame the picture was taken from, which may differ from the size of the frame
  // it is later drawn into.
  TRect FreezeRect;
  // This frame's copies for the remote stream, and for NDI and the previews.
  Ref<IkvTexture> PreviewTargetRem;
  // Both copies live for one frame: PaintLow fills them, FeedSinks passes them on after the
  // present and clears them. A repeated attempt drops the copies of the first one.
  Ref<IkvTexture> PreviewTargetWin;
  // The extra swap chains and the handle each was made for.
  Ref<IkvSwapChain> SwapChainAlpha, SwapChainLayered, SwapChainPreview;
  // SwapChainCopy compares these with the present handles and drops the chain on a change, so a
  // chain made for one window is not reused for another.
  Ref<IkvContextHandle> LastAlphaHandle, LastLayeredHandle, LastPreviewHandle;
  // The render thread's start hook raised its priority (its end hook lowers it again).
  std::atomic<bool> PriorityRaised{false};
  // The renderer went while a pass was left behind.
  std::atomic<bool> Gone{false};
  // Not owned. The destructor either ends the thread or sets Gone, so a pass looks at Gone after
  // each place where it may have been stuck before it uses the renderer again.
  TkvPresentationsRenderer* Renderer = nullptr;
};

namespace {

// Unwinds a pass whose renderer went while the pass was stuck.
struct TPassGone {};

// rvpPreview is not among them, although ApplyViewPort derives it from these two for fold-back and
// alternate outputs.
bool IsForeignViewPort(TkvRenderViewPort V) { return V == rvpPowerPoint || V == rvpWeb; }

// Rounded to four decimals: 1920 by 1080 gives 1.7778. A height of 0 gives 0 instead of a division
// by zero.
float AspectOf(int32_t W, int32_t H) { return H == 0 ? 0.0f : float(SimpleRoundTo(double(W) / H, -4)); }

TkvVectorRectF RectF(const TRect& R) {
  return TkvVectorRectF(float(R.Left), float(R.Top), float(R.Right), float(R.Bottom));
}

// The right and bottom edges are rounded as sums, not the sizes by themselves, so areas that touch
// keep a common edge. Left 10.4 with width 20.4 gives the edges 10 and 31, thus a width of 21 and
// not 20.
TRect RectOf(const TkvVectorRectF& R) {
  return TRect(int32_t(std::lround(R.Left)), int32_t(std::lround(R.Top)), int32_t(std::lround(R.Left + R.Width)),
               int32_t(std::lround(R.Top + R.Height)));
}

// The registered sink makers (the main thread registers them at start; tests swap them).
std::mutex GSinkMethodsLock;
TkvAirSendCreateMethod GAirSendCreateMethod;
TkvRemoteStreamCreateMethod GRemoteStreamCreateMethod;

// The maker is copied under the mutex and called outside it, so a slow maker does not hold up a
// registration, and one that registers a maker itself does not lock the mutex twice.
Ref<TkvPaintBuffer> CreateAirSend(int32_t Format, const String& SourceName, uint32_t SourceClock) {
  TkvAirSendCreateMethod M;
  {
    std::lock_guard L(GSinkMethodsLock);
    M = GAirSendCreateMethod;
  }
  // With no maker registered a plain paint buffer takes the frames; the format and the name play
  // no part then.
  return M ? M(Format, SourceName, SourceClock) : Ref<TkvPaintBuffer>(new TkvPaintBuffer(SourceClock));
}

Ref<TkvPaintBuffer> CreateRemoteStream(uint32_t SourceClock) {
  TkvRemoteStreamCreateMethod M;
  {
    std::lock_guard L(GSinkMethodsLock);
    M = GRemoteStreamCreateMethod;
  }
  return M ? M(SourceClock) : Ref<TkvPaintBuffer>(new TkvPaintBuffer(SourceClock));
}

}  // namespace

// A new maker serves the next sender. One already running stays until its format changes or a
// frame finds sending switched off.
void TkvPresentationsRenderer::RegisterAirSendCreateMethod(TkvAirSendCreateMethod Method) {
  std::lock_guard L(GSinkMethodsLock);
  GAirSendCreateMethod = std::move(Method);
}

// A stream already made keeps its sink until a frame finds the remote stream switched off; only
// the sink made after that comes from the new maker.
void TkvPresentationsRenderer::RegisterRemoteStreamCreateMethod(TkvRemoteStreamCreateMethod Method) {
  std::lock_guard L(GSinkMethodsLock);
  GRemoteStreamCreateMethod = std::move(Method);
}

// ---------------------------------------------------------------------------
// Children
// ---------------------------------------------------------------------------

void TkvPresentationsRendererChildren::Add(TkvPresentationsRenderer* Child) {
  // A child entered twice would be painted and presented twice in each frame, so one already
  // listed is left as it is.
  if (std::find(FList.begin(), FList.end(), Child) == FList.end()) FList.push_back(Child);
}

void TkvPresentationsRendererChildren::Remove(TkvPresentationsRenderer* Child) {
  FList.erase(std::remove(FList.begin(), FList.end(), Child), FList.end());
}

// The value is what the master shows; each child turns it into its own in ApplyViewPort. A
// fold-back child told rvpWeb ends on rvpPreview or rvpDirectX, not on rvpWeb.
void TkvPresentationsRendererChildren::UpdateViewPort(TkvRenderViewPort Value, TkvPresentationDisplayType DisplayType) {
  for (TkvPresentationsRenderer* C : FList)
    if (C->FDisplayType == DisplayType) C->SetWantViewPort(Value);
}

// Wakes the root's thread, since the time left can change while no frame is due. The child applies
// the value when it drains its queue.
void TkvPresentationsRendererChildren::UpdateFoldBackDurationLeft(int64_t DurationLeft) {
  for (TkvPresentationsRenderer* C : FList)
    if (C->FDisplayType == dtFoldBack && C->Enabled()) C->PostCommand(rcFoldBackDurationLeft, DurationLeft, true);
}

// Posts without a wake: MarkFoldBackFrozen calls this inside the master's frame, which paints the
// children at its end and so has them drain their queues.
void TkvPresentationsRendererChildren::SetFoldBackRenderersFrozen(bool Value) {
  for (TkvPresentationsRenderer* C : FList)
    if (C->FDisplayType == dtFoldBack && C->Enabled()) C->PostCommand(rcFoldBackFrozen, Value, false);
}

void TkvPresentationsRendererChildren::SetCurrentSlide(TkvSlide* Value) {
  if (!Value) return;
  const int32_t No = Value->SlideNo();
  // The number is compared as well as the pointer: a slide moved from place 3 to place 4 is the
  // same object, yet the children follow by number and have to hear of it.
  if (Value == FLastSlide && No == FLastSlideNo) return;
  FLastSlide = Value;
  FLastSlideNo = No;
  for (TkvPresentationsRenderer* C : FList)
    if (C->FDisplayType != dtMain && C->Enabled()) C->PostCommand(rcCurrentSlideNo, int64_t(No), false);
}

// ForceFrame passes over the whole NeedsFrames test, including its look at whether the child is
// enabled.
void TkvPresentationsRendererChildren::RenderBuffer(const Ref<IkvPaintBufferData>& Frame,
                                                    TkvPresentationDisplayTypes DisplayTypes, bool ForceFrame) {
  for (TkvPresentationsRenderer* C : FList)
    if (DisplayTypes.Contains(C->FDisplayType) && (ForceFrame || C->NeedsFrames()))
      C->PostCommand(rcFoldBackFrame, Frame, false);
}

// The frame is queued before the child is painted, so the child's DrainCommands gives it to the
// fold-back target ahead of the drawing and the child shows the picture of this same master frame.
// The child's Lock is the master's, which the painting thread already holds; it only nests one
// deeper.
void TkvPresentationsRendererChildren::PaintLow(const Ref<IkvPaintBufferData>& Frame,
                                                TkvPresentationDisplayTypes DisplayTypes) {
  for (TkvPresentationsRenderer* C : FList) {
    if (!C->Enabled()) continue;
    C->Lock();
    try {
      if (Frame && DisplayTypes.Contains(C->FDisplayType)) C->PostCommand(rcFoldBackFrame, Frame, false);
      // Not forced, so the child draws but does not present; RenderToScreen does that for the
      // children in one go.
      C->PaintLow(false);
    } catch (...) {
      C->UnLock();
      throw;
    }
    C->UnLock();
  }
}

// Presents what the children drew. A child whose last frame failed is left out, and the result of
// the present is kept in its own FDXResult, apart from the master's.
void TkvPresentationsRendererChildren::RenderToScreen() {
  for (TkvPresentationsRenderer* C : FList) {
    if (!C->Enabled()) continue;
    C->Lock();
    if (C->FDXResult.load()) C->FDXResult.store(C->PresentStep(true));
    C->UnLock();
  }
}

void TkvPresentationsRendererChildren::EndRenderLoop() {
  for (TkvPresentationsRenderer* C : FList) {
    if (!C->Enabled()) continue;
    C->Lock();
    // A child can be listed before its Init has run and then has no context yet.
    if (const Ref<IkvContext> X = C->FPass->Context) X->EndRenderLoop(false);
    C->UnLock();
  }
}

// Frames waiting in the children's targets hold textures of the master's context, so they have to
// go when its device is lost.
void TkvPresentationsRendererChildren::FlushBuffers() {
  for (TkvPresentationsRenderer* C : FList)
    if (C->FDisplayType != dtMain && C->Enabled()) C->FlushFoldBackTarget();
}

bool TkvPresentationsRendererChildren::Enabled() const {
  return std::any_of(FList.begin(), FList.end(), [](TkvPresentationsRenderer* C) { return C->Enabled(); });
}

bool TkvPresentationsRendererChildren::FoldBackEnabled() const {
  return std::any_of(FList.begin(), FList.end(),
                     [](TkvPresentationsRenderer* C) { return C->Enabled() && C->FDisplayType == dtFoldBack; });
}

// MakeChildFrame asks this to spare itself the drawing of a picture that no child would take. An
// enabled child is implied, as NeedsFrames tests that itself.
bool TkvPresentationsRendererChildren::FoldBackNeedsFrames() const {
  return std::any_of(FList.begin(), FList.end(),
                     [](TkvPresentationsRenderer* C) { return C->FDisplayType == dtFoldBack && C->NeedsFrames(); });
}

bool TkvPresentationsRendererChildren::AltOutputNeedsFrames() const {
  return std::any_of(FList.begin(), FList.end(),
                     [](TkvPresentationsRenderer* C) { return C->FDisplayType == dtAltOutput && C->NeedsFrames(); });
}

// One child that wants frames is enough to keep the master from skipping frames while it animates.
bool TkvPresentationsRendererChildren::NeedsFrames() const {
  return std::any_of(FList.begin(), FList.end(), [](TkvPresentationsRenderer* C) { return C->NeedsFrames(); });
}

// ---------------------------------------------------------------------------
// Construction and destruction
// ---------------------------------------------------------------------------

TkvPresentationsRenderer::TkvPresentationsRenderer(TkvPresentationDisplayMode DisplayMode,
                                                   TkvPresentationDisplayType DisplayType,
                                                   TkvPresentationsRenderer* MasterRenderer)
    : FDisplayMode(DisplayMode), FDisplayType(DisplayType), FPass(std::make_shared<TPass>()) {
  // The loop callback reaches the renderer through this pointer, so it is set before the thread is
  // made.
  FPass->Renderer = this;
  FOutputAspect = AspectOf(FOutputWidth, FOutputHeight);
  FMsgHandle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& Msg) { OnMessage(Msg); });
  // Kept for the cases where the render thread does not rule the context: thumbnails, and a
  // renderer without a thread that loses its master.
  FThreadContextCreate = GetCurrentThreadId();
  if (!MasterRenderer) {
    FThreadPainter = TThread::Create<TkvThreadLoopProc>(true);
    FThreadPainter->SetName(u"ThreadRenderer (" + DisplayModeToStr(DisplayMode) + u")");
    // The pass holds the block, never the renderer: a renderer that went is found gone.
    FThreadPainter->SetOnLoop([Pass = FPass] {
      // Once the renderer has gone its pointer must not be used again, so a later turn of the loop
      // ends here.
      if (Pass->Gone.load()) return;
      try {
        Pass->Renderer->ThreadPaint();
      } catch (const TPassGone&) {
        // The renderer went while this pass was stuck; what the pass held is given back.
      }
    });
    if (IsLiveOutput()) {
      // Live outputs paint at a raised priority (refused without the right: then normal).
      TkvThreadLoopProc* Thread = FThreadPainter.get();
      // The thread runs both hooks itself, so the plain pointer to it is valid inside them.
      FThreadPainter->SetOnExecuteBegin([Thread, Pass = FPass](TObject*) {
        Thread->SetPriority(tpHighest);
        Pass->PriorityRaised.store(true);
      });
      FThreadPainter->SetOnExecuteEnd([Thread, Pass = FPass](TObject*) {
        // The exchange lowers the priority only when the begin hook got as far as raising it, and
        // only once.
        if (Pass->PriorityRaised.exchange(false)) Thread->SetPriority(tpNormal);
      });
    }
    ApplyThreadContextRule();
  } else {
    SetMasterRenderer(MasterRenderer);
  }
}

TkvPresentationsRenderer::~TkvPresentationsRenderer() {
  // Set before anything else: OnMessage then ignores late messages, and SetMasterRenderer neither
  // enters this renderer in a child list nor starts its animations again.
  FDestroying.store(true);
  // The thread ends first (it only waits between passes); a pass that does not come back
  // within the wait is left behind holding the renderer lock and the context.
  bool PassLeftBehind = false;
  if (FThreadPainter) {
    // Ends the repeating and takes away the begin hook, so a thread that is just about to run does
    // not raise its priority while it is being ended.
    FThreadPainter->SetAutoRepeatTime(-1);
    FThreadPainter->SetOnExecuteBegin(nullptr);
    PassLeftBehind = !TkvThread::DestroyNoWait(FThreadPainter, FDestroyWaitTime);
  }
  // The pass may post to the handle: it goes once no pass runs (or one is left behind, which
  // sees the renderer gone before it posts).
  TkvMsgHandler::RemoveHandle(FMsgHandle);
  if (PassLeftBehind) {
    // From here on the stuck pass unwinds instead of going on: the waits for a controller and the
    // steps after a controller's calls look at this flag.
    FPass->Gone.store(true);
    // Without the lock (the stuck pass holds it): the links are cut, the GPU objects stay with
    // the block and go when the pass comes back.
    for (auto It = FShowControllerList.rbegin(); It != FShowControllerList.rend(); ++It)
      (*It)->SetRendererLink(nullptr);
    FShowControllerList.clear();
    for (TkvPresentationsRenderer* Child : FChildren.FList) {
      Child->FMasterRenderer = nullptr;
      // The children had taken over the render thread's ID from this renderer and now fall back to
      // the thread that made them.
      Child->FThreadContext.store(Child->FThreadContextCreate);
    }
    FChildren.FList.clear();
    // Only the renderer's own reference goes; the one in the block still serves the stuck pass.
    FContext = nullptr;
    return;
  }
  Lock();
  // Noted before the master is cut off below. UnLock follows FMasterRenderer as it is at the time
  // of the call, so afterwards it would give back this renderer's own lock and leave the master's
  // taken.
  TkvPresentationsRenderer* Master = FMasterRenderer;
  try {
    // Comes before the links are cut, so the controllers and children are still listed and hear
    // that the device objects go.
    DeviceLostHandler();
    SetMasterRenderer(nullptr);
    while (!FChildren.FList.empty()) FChildren.FList.back()->SetMasterRenderer(nullptr);
    while (!FShowControllerList.empty()) {
      TkvShowControllerBase* SC = FShowControllerList.back();
      FShowControllerList.pop_back();
      SC->SetRendererLink(nullptr);
    }
  } catch (...) {
  }
  // The lock taken above was the master's when there was one.
  if (Master)
    Master->UnLock();
  else
    UnLock();
  FAirSend = nullptr;
  FRemoteStream = nullptr;
  {
    std::lock_guard L(FPWLock);
    FPreviewWinList.clear();
    // Makes a later AddPreviewWin refuse its buffer instead of filling a list that nobody feeds.
    FPreviewWinListGone = true;
    FHasPreviewWins.store(false);
  }
  if (FContext) {
    // The handlers capture this renderer. They are cleared first, because another owner of the
    // context could otherwise call them after the renderer has gone.
    FContext->SetOnReset(nullptr);
    FContext->SetOnDeviceLost(nullptr);
    FContext->SetOnDeviceChanged(nullptr);
    // The pools and textures go with the context current here.
    FContext->LockPaint();
    FPass->TextureBuffer.reset();
    FPass->PreviewBuffer.reset();
    FPass->FoldBackBuffer.reset();
    FContext->UnLockPaint();
  }
  FPass->Context = nullptr;
  FContext = nullptr;
}

// A child copies its master's value as it is at this moment, so the rule is applied again whenever
// the master changes.
void TkvPresentationsRenderer::ApplyThreadContextRule() {
  if (FMasterRenderer)
    FThreadContext.store(FMasterRenderer->FThreadContext.load());
  else if (FThreadPainter && FDisplayMode != dmThumbs)
    FThreadContext.store(FThreadPainter->ThreadID());
  else
    FThreadContext.store(FThreadContextCreate);
}

bool TkvPresentationsRenderer::Init(const Ref<IkvContextHandle>& OutputHandle, const TRect& OutputSize,
                                    bool SimpleOutput, bool WantFlipMode, bool WantRetraceChecking) {
  FSimpleOutput = SimpleOutput;
  Ref<IkvContext> C = TkvContext::Create();
  if (!C) return false;
  FContext = C;
  FPass->Context = C;
  C->SetOnReset([this](TObject*) { return ResetHandler(); });
  C->SetOnDeviceLost([this](TObject*) { DeviceLostHandler(); });
  C->SetOnDeviceChanged([this](TObject*) { DeviceChangedHandler(); });
  // Parameters and dims are filled in before InitContext, so the context is set up with them from
  // the start.
  const Ref<IkvContextInitParams> IP = C->GetInitParams();
  IP->SetWantFlipMode(WantFlipMode);
  IP->SetWantRetraceCheck(WantRetraceChecking);
  IP->SetOutputHandle(OutputHandle);
  IP->SetMarshMode(FMarshMode);
  const Ref<IkvContextDims> D = C->GetDims();
  D->SetScrollPos(FScrollPos);
  D->SetOutputSize(RectF(OutputSize));
  D->SetSimpleOutput(SimpleOutput);
  D->SetZoomAuto(FZoomAuto);
  D->SetZoomBorder(FZoomBorder);
  D->SetZoomMin(FZoomMin);
  D->SetZoomMax(FZoomMax);
  if (!FZoomAuto) D->SetZoom(FZoom);
  bool Result;
  if (FMasterRenderer) {
    // The child's context is made from the master's, so the master's Init has to come first;
    // before that the argument is null, as it is for a root.
    Result = C->InitContext(FMasterRenderer->FContext);
  } else {
    Result = C->InitContext(nullptr);
    if (OutputHandle) {
      // Through these hooks the handle takes the same lock as a frame does. Only a root installs
      // them.
      OutputHandle->SetOnTryLockRenderer([this] { return TryLock(); });
      OutputHandle->SetOnLockRenderer([this](TObject*) { Lock(); });
      OutputHandle->SetOnUnLockRenderer([this](TObject*) { UnLock(); });
      OutputHandle->SetOnNeedUpdate([this](TObject*) {
        // An update of the window paints at once only while an invalidation is outstanding; Paint
        // clears that flag.
        if (FInvalidated.load()) Paint();
      });
      OutputHandle->SetOnSafePaint([this](TObject*) { SafePaintRoutine(); });
    }
  }
  // The thread that made the context lets it go: the render thread paints with it.
  C->LockPaint();
  C->UnLockPaint();
  // Needs the context's dims, which supply the size from which the output's width, height and
  // aspect are derived.
  OutputSizeChanged();
  return Result;
}

// ---------------------------------------------------------------------------
// Controllers, roles and children
// ---------------------------------------------------------------------------

void TkvPresentationsRenderer::AddShowController(TkvShowControllerBase* ShowController) {
  if (!ShowController) return;
  Lock();
  if (std::find(FShowControllerList.begin(), FShowControllerList.end(), ShowController) == FShowControllerList.end())
    FShowControllerList.push_back(ShowController);
  // The list and the link back change under one lock, so a frame sees both or neither. The link is
  // set even for a controller that was already listed.
  ShowController->SetRendererLink(this);
  UnLock();
}

void TkvPresentationsRenderer::RemoveShowController(TkvShowControllerBase* ShowController) {
  Lock();
  FShowControllerList.erase(std::remove(FShowControllerList.begin(), FShowControllerList.end(), ShowController),
                            FShowControllerList.end());
  // The controller may meanwhile have been added to another renderer, and that newer link has to
  // stay.
  if (ShowController && ShowController->FRenderer == this) ShowController->SetRendererLink(nullptr);
  UnLock();
}

int32_t TkvPresentationsRenderer::ShowControllerCount() {
  Lock();
  const auto N = int32_t(FShowControllerList.size());
  UnLock();
  return N;
}

// Takes no lock itself. PaintLow treats the first controller as the one that rules the output: it
// decides on frame skips, the freeze picture, the sinks and the children's slide.
TkvShowControllerBase* TkvPresentationsRenderer::FirstShowController() {
  return FShowControllerList.empty() ? nullptr : FShowControllerList.front();
}

// Wakes and pauses go to the top of the chain, since a renderer made under a master has no thread.
TkvPresentationsRenderer* TkvPresentationsRenderer::Root() noexcept {
  TkvPresentationsRenderer* R = this;
  while (R->FMasterRenderer) R = R->FMasterRenderer;
  return R;
}

// Moves the renderer to another master, or to none, with its animations. An enabled child's
// animations are counted in the master too, so they are stopped under the old one and started
// under the new one: with 2 running, the old master's count falls by 2 and the new one's rises by
// 2.
void TkvPresentationsRenderer::SetMasterRenderer(TkvPresentationsRenderer* NewMaster) {
  if (NewMaster == FMasterRenderer) return;
  TkvPresentationsRenderer* Old = FMasterRenderer;
  // Chosen once and used for both calls, since this renderer's own Lock would lead elsewhere as
  // soon as FMasterRenderer changes in between.
  TkvPresentationsRenderer* LockOwner = Old ? Old : (NewMaster ? NewMaster : this);
  LockOwner->Lock();
  // Read before the loop, because each StopAnimation lowers the counter.
  const int32_t N = FAnimationCounter.load();
  const bool Locked = FLockAnimation.load();
  for (int32_t I = 0; I < N; ++I) StopAnimation();
  if (Locked) ResumeAnimation();
  if (Old) Old->FChildren.Remove(this);
  FMasterRenderer = NewMaster;
  ApplyThreadContextRule();
  LockOwner->UnLock();
  // Lock now leads to the new master's lock, which guards the list of children that the next line
  // extends.
  Lock();
  if (!FDestroying.load() && NewMaster) NewMaster->FChildren.Add(this);
  if (!FDestroying.load()) {
    if (Locked) PauseAnimation();
    for (int32_t I = 0; I < N; ++I) StartAnimation();
  }
  UnLock();
}

// StopAnimation and StartAnimation reach the master only while this renderer is enabled, so the
// counts are taken back under the old value and given again under the new one. A child with 2
// animations that is disabled takes 2 from its master and keeps its own count of 2.
void TkvPresentationsRenderer::SetEnabled(bool Value) {
  if (FEnabled.load() == Value) return;
  const int32_t N = FAnimationCounter.load();
  for (int32_t I = 0; I < N; ++I) StopAnimation();
  if (FLockAnimation.load()) ResumeAnimation();
  FEnabled.store(Value);
  if (FLockAnimation.load()) PauseAnimation();
  for (int32_t I = 0; I < N; ++I) StartAnimation();
}

// Makes up the paint asked for while the renderer was not ready. The thread's request comes first,
// and one of the two is enough.
void TkvPresentationsRenderer::SetReady(bool Value) {
  FReady.store(Value);
  if (!Value) return;
  if (FWantThreadPaint.load())
    PaintThread();
  else if (FWantPaint.load())
    Paint();
}

// After this Paint and ThreadPaint return without a frame but still set RenderEvent, so a thread
// waiting for it is let go. The master is stopped too, as it is the one that paints a child.
void TkvPresentationsRenderer::StopRendering() {
  FStopRendering.store(true);
  if (FMasterRenderer) FMasterRenderer->StopRendering();
}

// Tells whether what the master shows now has to reach this child as pictures; a root answers
// false. A video does for a fold-back output but not for an alternate one, while a web page does
// for both if NDI is on or there are no window thumbnails.
bool TkvPresentationsRenderer::NeedsFrames() {
  if (!FEnabled.load() || !FMasterRenderer) return false;
  TkvShowControllerBase* SC = FMasterRenderer->FirstShowController();
  if (!SC) return false;
  TkvSlide* Slide = SC->ActiveSlide();
  if (!Slide) return false;
  TkvPresentation* P = TkvShowControllerRenderState::PresentationOfSlide(Slide);
  if (!P) return false;
  const TkvPresentationType T = P->PresentationType();
  if (FDisplayType == dtFoldBack &&
      (T == ptVideo || T == ptImage || T == ptFeed || T == ptDVD || T == ptAudio || T == ptPresentation))
    return true;
  // A web page or slide show reaches the child as frames when its NDI sender wants them, or
  // without the compositor's window thumbnails (always here).
  return (T == ptWeb || T == ptPowerPoint) && (FEnableAirSend.load() || !DwmServicesAvailable());
}

void TkvPresentationsRenderer::SetFoldBackFrozen(bool Value) {
  // A repeated freeze is ignored, so the slide noted stays the one that was active when the freeze
  // began.
  if (FFoldBackFrozen == Value) return;
  FFoldBackFrozen = Value;
  TkvShowControllerBase* SC = FirstShowController();
  if (Value && SC && SC->DisplayType() == dtFoldBack)
    FFoldBackFrozenSlide = SC->ActiveSlide();
  else
    FFoldBackFrozenSlide = nullptr;
}

void TkvPresentationsRenderer::UpdateFoldBackDurationLeft(int64_t DurationLeft) {
  FChildren.UpdateFoldBackDurationLeft(DurationLeft);
}

void TkvPresentationsRenderer::FlushFoldBackTarget() {
  if (!OnContextThread()) {
    // DrainCommands calls this method again, then on the context's thread, where the flush is done
    // directly.
    PostCommand(rcFlushFoldBackTarget, TOmniValue(), true);
    return;
  }
  if (const TFoldBackTargetHold Target = FindFoldBackTarget()) Target->FlushBuffers();
}

// Deleter of TFoldBackTargetHold. The hold does not own the data, so letting it go frees nothing
// and only ends the busy mark that FindFoldBackTarget set.
void TkvPresentationsRenderer::TEndBusy::operator()(TkvFoldBackTargetResourceData* Data) const {
  Data->EndPrepareBusy();
}

// Goes from the first controller over its current slide to the element with the UID for this
// display type, and on to the resource data of its foreground painter. A step that is missing
// gives null. The hold returned keeps the data marked as busy, so it can be used after the locks
// here are given back.
TkvPresentationsRenderer::TFoldBackTargetHold TkvPresentationsRenderer::FindFoldBackTarget() {
  if ((FDisplayType != dtFoldBack && FDisplayType != dtAltOutput) || FShowControllerList.empty()) return nullptr;
  TkvShowControllerBase* SC = FShowControllerList.front();
  if (!LockShowController(SC)) return nullptr;
  TFoldBackTargetHold Target;
  try {
    if (TkvSlide* Slide = SC->CurrentSlide()) {
      const TkvSlideElement* E =
          Slide->FindElementByUID(FDisplayType == dtFoldBack ? u"FOLDBACK_TARGET" : u"ALT_TARGET");
      if (E && E->ForegroundPainter()) {
        // Under the list's lock, where the data's last painter leaves it: the data read is alive.
        const Ref<TkvShowResourceDataList> List = SC->ResourceDataList();
        if (List) List->Lock();
        // The painter may carry another kind of resource data; the cast then gives null and no
        // hold is made.
        auto* Data = dynamic_cast<TkvFoldBackTargetResourceData*>(E->ForegroundPainter()->ResourceData());
        if (Data) {
          Data->BeginPrepareBusy();
          Target.reset(Data);
        }
        if (List) List->UnLock();
      }
    }
  } catch (...) {
    SC->UnLock();
    throw;
  }
  SC->UnLock();
  return Target;
}

void TkvPresentationsRenderer::SetTestHooks(TTestHooks Value) {
  std::lock_guard L(FHookLock);
  FTestHooks = std::move(Value);
  // Lets the frame code pass over the hooks without the mutex and the copy while none is set.
  FHasTestHooks.store(FTestHooks.PaintLockBusy || FTestHooks.FoldBackFrameToTarget || FTestHooks.FrameRestEnded);
}

TkvPresentationsRenderer::TTestHooks TkvPresentationsRenderer::TestHooks() {
  std::lock_guard L(FHookLock);
  return FTestHooks;
}

// ---------------------------------------------------------------------------
// Locks
// ---------------------------------------------------------------------------

int32_t TkvPresentationsRenderer::Lock() {
  // A chain of masters and children shares the root's lock, so a lock on a child also holds off
  // the master's frame.
  if (FMasterRenderer) return FMasterRenderer->Lock();
  // A thread counts as a waiter only if it really has to block, since the render thread holds back
  // its next frame for waiters. The holder's own nested call gets in at this first try.
  if (!FPass->Lock->TryEnter()) {
    FPass->LockWaiters.fetch_add(1);
    FPass->Lock->Enter();
    FPass->LockWaiters.fetch_sub(1);
  }
  // The result is the nesting depth, 1 for the outermost call.
  return FPass->LockCount.fetch_add(1) + 1;
}

bool TkvPresentationsRenderer::TryLock() {
  if (FMasterRenderer) return FMasterRenderer->TryLock();
  if (!FPass->Lock->TryEnter()) return false;
  FPass->LockCount.fetch_add(1);
  return true;
}

int32_t TkvPresentationsRenderer::UnLock() {
  if (FMasterRenderer) return FMasterRenderer->UnLock();
  const int32_t N = FPass->LockCount.fetch_sub(1) - 1;
  assert(N >= 0 && "UnLock without Lock");
  // Nested calls leave the notes alone. The outermost one only passes the request on: PaintThread
  // and Invalidate wake the thread or post a message and draw nothing here, so the lock is given
  // back at once.
  if (N == 0) {
    // A paint refused while the lock was held is made up now, still inside the lock.
    if (FWantThreadPaint.load())
      PaintThread();
    else if (FWantPaint.load())
      Invalidate();
  }
  FPass->Lock->Leave();
  return N;
}

// ThreadPaint calls this with FWantThreadPaint already set. False therefore means that the
// holder's UnLock will read the note and ask for the frame again, and the caller can simply
// return.
bool TkvPresentationsRenderer::TryLockForPaint() {
  while (!TryLock()) {
    if (FHasTestHooks.load())
      if (const TTestHooks H = TestHooks(); H.PaintLockBusy) H.PaintLockBusy();
    // A holder still counted reads the note when its count reaches 0. At 0 the holder is
    // between its last look at the note and giving the lock back (or a locker between taking
    // it and counting): it may have missed the note, so the lock is tried again.
    if (FPass->LockCount.load() > 0) return false;
    std::this_thread::yield();
  }
  return true;
}

bool TkvPresentationsRenderer::LockShowController(TkvShowControllerBase* ShowController) {
  // The renderer can go while this waits, and only a block held locally may be read then. That is
  // also why the lock is tried over and over instead of waited for: a blocked thread could not
  // look at Gone.
  const std::shared_ptr<TPass> P = FPass;
  while (!ShowController->TryLock()) {
    if (P->Gone.load()) return false;
    std::this_thread::yield();
  }
  return true;
}

// ---------------------------------------------------------------------------
// Commands and messages
// ---------------------------------------------------------------------------

void TkvPresentationsRenderer::PostCommand(uint16_t Command, const TOmniValue& Value, bool Wake) {
  // The command goes into this renderer's own queue but the wake goes to the root, whose thread
  // drains a child's queue as part of its frame.
  FPass->CommandQueue.Enqueue(TOmniMessage(Command, Value));
  if (Wake) Root()->WakeThread();
}

void TkvPresentationsRenderer::WakeThread() {
  if (FThreadPainter) FThreadPainter->UnPauseThread();
}

void TkvPresentationsRenderer::DrainCommands() {
  // Looked up once and held for the whole drain, so all frames waiting go to the same target;
  // without a target they are dropped. A new slide brings its own target element, so the slide
  // command looks it up again.
  TFoldBackTargetHold Target = FindFoldBackTarget();
  TOmniMessage M;
  while (FPass->CommandQueue.TryDequeue(M)) {
    switch (M.MsgID) {
      case rcFoldBackFrame:
        if (Target)
          if (const Ref<IkvPaintBufferData> Frame = M.MsgData.AsInterface<IkvPaintBufferData>()) {
            if (FHasTestHooks.load())
              if (const TTestHooks H = TestHooks(); H.FoldBackFrameToTarget) H.FoldBackFrameToTarget(Frame.get());
            Target->AddFrame(Frame);
          }
        break;
      case rcSetViewPort: SetViewPort(TkvRenderViewPort(M.MsgData.AsInteger())); break;
      case rcFlushFoldBackTarget: FlushFoldBackTarget(); break;
      case rcFoldBackFrozen: SetFoldBackFrozen(M.MsgData.AsBoolean()); break;
      case rcCurrentSlideNo: {
        TkvShowControllerBase* SC = FirstShowController();
        // The controller's current slide is the main thread's go-lives' to change: read and
        // followed under the controller's lock (which its go-live takes again).
        TkvShowControllerLock L(SC);
        TkvPresentation* P = SC ? SC->CurrentPresentation() : nullptr;
        const int64_t No = M.MsgData.AsInt64();
        // Numbers start at 1 and indexes at 0: with 5 slides, number 5 takes index 4, while 0 and
        // 6 are ignored. A slide that is already current does not go live a second time.
        if (P && P->CurrentSlideNum() != No && No >= 1 && No - 1 < P->SlideCount())
          SC->GoLive(lsSlide, P->Slides(int32_t(No - 1)), false, true);
        Target = FindFoldBackTarget();
        break;
      }
      case rcFoldBackDurationLeft: {
        TkvShowControllerBase* SC = FirstShowController();
        if (SC && SC->DisplayType() == dtFoldBack) SC->UpdateFoldBackDurationLeft(M.MsgData.AsInt64());
        break;
      }
      default: break;  // rcWake only woke the thread
    }
  }
}

// Message 0 is posted by Invalidate; message 1 is sent by ApplyViewPort once the view port has
// changed.
void TkvPresentationsRenderer::OnMessage(const Ref<IkvMsgHandleMsg>& Msg) {
  if (FDestroying.load()) return;
  switch (Msg->Msg()) {
    case 0: Paint(); break;
    case 1:
      if (FOnSetRenderViewPort) FOnSetRenderViewPort();
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Paint requests
// ---------------------------------------------------------------------------

void TkvPresentationsRenderer::Paint() {
  if (FMasterRenderer) {
    FMasterRenderer->Paint();
    return;
  }
  if (FDisplayMode == dmThumbs) return;
  if (!FReady.load()) {
    // Left for SetReady to make up. The thread's note is cleared so that SetReady does it through
    // Paint.
    FWantPaint.store(true);
    FWantThreadPaint.store(false);
    return;
  }
  FInvalidated.store(false);
  if (FStopRendering.load()) {
    FWantPaint.store(false);
    FWantThreadPaint.store(false);
    // Set although no frame was drawn, so that a waiting thread does not sit out its whole time.
    FPass->RenderEvent->SetEvent();
    return;
  }
  if (!OnContextThread()) {
    PostCommand(rcWake, TOmniValue(), true);
    return;
  }
  if (!TryLock()) {
    // The holder's outermost UnLock finds this note and invalidates.
    FWantPaint.store(true);
    return;
  }
  // The lock is re-entrant, so a call from inside a running frame gets past TryLock. This flag
  // keeps a second frame from starting within the first; the note asks for it afterwards.
  if (FInPaintLow.load()) {
    FWantPaint.store(true);
    UnLock();
    return;
  }
  try {
    PaintLow(true);
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
  // The view port wanted at the end of the frame is put in force only now that the frame is
  // complete.
  SetWantViewPort(FNewViewPort);
  FPass->RenderEvent->SetEvent();
}

void TkvPresentationsRenderer::PaintThread() {
  if (FMasterRenderer) {
    FMasterRenderer->PaintThread();
    return;
  }
  // The note comes before the event and the wake: a rest that ends on the event then finds the
  // note set and goes on to the next frame.
  FWantThreadPaint.store(true);
  FPass->PaintAsked->SetEvent();
  WakeThread();
}

void TkvPresentationsRenderer::Invalidate() {
  if (FMasterRenderer) {
    FMasterRenderer->Invalidate();
    return;
  }
  // An animation brings its next frame by itself, and one invalidation outstanding covers those
  // after it: ten calls in a row on the context's thread post one message.
  if (FInvalidated.load() || IsAnimating()) return;
  if (OnContextThread()) {
    FInvalidated.store(true);
    if (FMsgHandle) FMsgHandle->PostMessage(0, 0, 0);
  } else {
    PostCommand(rcWake, TOmniValue(), true);
  }
}

void TkvPresentationsRenderer::SafePaint() {
  // A root's handle comes back to SafePaintRoutine through the hook set in Init, so both branches
  // end in the same drawing.
  const Ref<IkvContextHandle> H = FContext ? FContext->GetInitParams()->GetOutputHandle() : nullptr;
  if (H)
    H->SafePaint();
  else
    SafePaintRoutine();
}

void TkvPresentationsRenderer::SafePaintRoutine() {
  Lock();
  try {
    if (FDisplayMode == dmThumbs) {
      const Ref<IkvContext> C = FPass->Context;
      if (C && C->GetValid() && !FShowControllerList.empty()) {
        // The order is renderer lock, paint lock, controller lock, and it is undone in reverse,
        // also when the thumbnail throws.
        C->LockPaint();
        C->ResetStates();
        C->ResetWorldMatrix();
        TkvShowControllerBase* SC = FShowControllerList.front();
        SC->Lock();
        try {
          SC->PaintThumbnail();
        } catch (...) {
          SC->UnLock();
          C->UnLockPaint();
          throw;
        }
        SC->UnLock();
        C->UnLockPaint();
      }
    } else if (FReady.load()) {
      // Forced, so a frame is drawn even where a running animation would skip it.
      PaintLow(true);
    }
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

void TkvPresentationsRenderer::FreezeOutput() {
  Lock();
  // PaintLow takes this flag up at the first controller and clears it there. The wait below ends
  // after 4 seconds at the latest.
  FWantFreezeOutput.store(true);
  FPass->RenderEvent->ResetEvent();
  UnLock();
  Invalidate();
  FPass->RenderEvent->WaitForSet(4000);
}

bool TkvPresentationsRenderer::WaitForRenderEvent(uint32_t TimeOut) { return FPass->RenderEvent->WaitForSet(TimeOut); }

void TkvPresentationsRenderer::CheckReadyState() {
  // The view port asked for is in force, so the wait is over. The frame asked for here can drop
  // the freeze picture once the controller is ready.
  if (FWantViewPort == FViewPort) {
    FWaitingForViewPort = false;
    Invalidate();
  }
}

// Moves the remembered sum away from the value of the last look, so the next look does not rest on
// it. The master's sum moves too, since the master decides whether the frame that paints a child
// is skipped.
void TkvPresentationsRenderer::InvalidateFrameSkipCache() {
  FLastFrameCounterSum.fetch_add(1);
  if (FMasterRenderer) FMasterRenderer->FLastFrameCounterSum.fetch_add(1);
}

void TkvPresentationsRenderer::Clear(TAlphaColor Color) {
  if (const Ref<IkvContext> C = FPass->Context) {
    C->LockPaint();
    C->Clear(Color);
    C->UnLockPaint();
  }
}

// ---------------------------------------------------------------------------
// The render thread
// ---------------------------------------------------------------------------

void TkvPresentationsRenderer::ThreadPaint() {
  if (FMasterRenderer || FDisplayMode == dmThumbs) return;
  // Kept locally, so the block can still be read when the renderer goes during the pass.
  const std::shared_ptr<TPass> P = FPass;
  if (!FReady.load()) {
    // The request is turned into one for the thread, so SetReady wakes this thread instead of
    // calling Paint.
    FWantPaint.store(false);
    FWantThreadPaint.store(true);
    return;
  }
  do {
    if (FStopRendering.load()) {
      FWantPaint.store(false);
      FWantThreadPaint.store(false);
      P->RenderEvent->SetEvent();
      return;
    }
    // A thread waiting for the lock takes it first: the lock hands nothing over, and frames
    // taken one after the other could keep such a thread out for as long as frames are wanted.
    while (P->LockWaiters.load() > 0 && !FStopRendering.load() && !P->Gone.load())
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    // The request is noted before the lock is tried: a holder whose UnLock gives the lock
    // back after this reads the note and makes the frame up.
    FWantThreadPaint.store(true);
    if (!TryLockForPaint()) return;
    if (FInPaintLow.load()) {
      FWantThreadPaint.store(true);
      UnLock();
      return;
    }
    // Only a skipped frame sets this again, so the rest at the end of the turn follows skipped
    // frames only.
    FSkipRenderSleepMS.store(0);
    try {
      try {
        PaintLow(false);
      } catch (const TPassGone&) {
        // The renderer went: only the block's lock is given back.
        P->LockCount.fetch_sub(1);
        // UnLock is not used here because it reads FMasterRenderer and the paint notes, which have
        // gone with the renderer.
        P->Lock->Leave();
        throw;
      } catch (...) {
        UnLock();
        throw;
      }
      UnLock();
    } catch (const TPassGone&) {
      throw;
    } catch (const EAbort&) {
    } catch (const Exception& E) {
      {
        // LastException reads the text from other threads under the same lock.
        std::lock_guard L(FHandleLock);
        FException = E.Message();
      }
      const std::string Text = UTF16ToUTF8(E.ClassName()) + ": " + UTF16ToUTF8(E.Message());
      std::fprintf(stderr, ">>> TkvPresentationsRenderer.ThreadPaint exception %s <<<\n", Text.c_str());
      const String Msg = E.Message();
      // Synchronize holds this thread until the main thread has dealt with the message. The
      // renderer lock was given back before, so the main thread can take it meanwhile.
      TThread::Synchronize(FThreadPainter.get(),
                           [Msg] { TkvMessageDlg::kvMessageDlg(Msg, mtError, TMsgDlgButtons{mbOK}, 0, mrOk); });
    } catch (const std::exception& E) {
      {
        std::lock_guard L(FHandleLock);
        FException = UTF8ToUTF16(E.what());
      }
      std::fprintf(stderr, ">>> TkvPresentationsRenderer.ThreadPaint exception std::exception: %s <<<\n", E.what());
    }
    if (const int32_t Ms = FSkipRenderSleepMS.load(); Ms > 0) {
      // PaintLow reset the event as its pass began, so a request made since then ends the rest at
      // once, even if it came before the rest started.
      const bool Asked = P->PaintAsked->WaitForSet(uint32_t(Ms));
      if (FHasTestHooks.load())
        if (const TTestHooks H = TestHooks(); H.FrameRestEnded) H.FrameRestEnded(Asked);
    }
    SetWantViewPort(FNewViewPort);
    // Also reached after a frame that threw, so a waiting thread goes on in that case too.
    P->RenderEvent->SetEvent();
  } while (FWantThreadPaint.load());
}

String TkvPresentationsRenderer::ThreadName() const { return FThreadPainter ? FThreadPainter->Name() : String(); }

TThreadID TkvPresentationsRenderer::RenderThreadID() const { return FThreadPainter ? FThreadPainter->ThreadID() : 0; }

String TkvPresentationsRenderer::LastException() const {
  std::lock_guard L(FHandleLock);
  return FException;
}

// ---------------------------------------------------------------------------
// View ports
// ---------------------------------------------------------------------------

void TkvPresentationsRenderer::SetWantViewPort(TkvRenderViewPort Value) {
  // FWantViewPort is the view port asked for and FViewPort the one in force; they differ while the
  // command is on its way. The exchange lets a repeated request end here.
  if (FWantViewPort.exchange(Value) == Value) return;
  if (OnContextThread())
    ApplyViewPort(Value);
  else
    PostCommand(rcSetViewPort, int32_t(Value), true);
}

// Does not compare with FWantViewPort: a command posted by SetWantViewPort arrives when that field
// already holds the value, and it still has to be applied.
void TkvPresentationsRenderer::SetViewPort(TkvRenderViewPort Value) {
  if (OnContextThread())
    ApplyViewPort(Value);
  else
    PostCommand(rcSetViewPort, int32_t(Value), true);
}

void TkvPresentationsRenderer::ApplyViewPort(TkvRenderViewPort V) {
  // Fold-back and alternate outputs mirror a slide show or web page through the compositor's
  // window thumbnails, where it offers them and no NDI sender needs the pictures; otherwise
  // (always here) they stay on their own picture and get the live picture as frames.
  const bool Thumbnails = DwmServicesAvailable() && !FEnableAirSend.load();
  // With thumbnails at hand and NDI off, a fold-back output told rvpWeb takes rvpPreview, but
  // rvpDirectX while it is frozen. An alternate output takes no notice of the freeze.
  if (FDisplayType == dtFoldBack)
    V = IsForeignViewPort(V) && !FFoldBackFrozen && Thumbnails ? rvpPreview : rvpDirectX;
  else if (FDisplayType == dtAltOutput)
    V = IsForeignViewPort(V) && Thumbnails ? rvpPreview : rvpDirectX;
  if (V == FViewPort) return;
  auto A = [&] {
    FViewPort = V;
    if (FOnSetRenderViewPort && FMsgHandle) FMsgHandle->SendMessage(1, 0, 0);
    CheckReadyState();
  };
  // The order is mirrored: on the way to another view port this output changes first and the
  // children follow, on the way back to rvpDirectX the children change first.
  if (V != rvpDirectX) {
    A();
    FChildren.UpdateViewPort(V, dtFoldBack);
    FChildren.UpdateViewPort(V, dtAltOutput);
  } else {
    FChildren.UpdateViewPort(V, dtAltOutput);
    FChildren.UpdateViewPort(V, dtFoldBack);
    A();
  }
  if ((FDisplayType == dtFoldBack || FDisplayType == dtAltOutput) && FViewPort == rvpPreview) Invalidate();
}

// ---------------------------------------------------------------------------
// Device events
// ---------------------------------------------------------------------------

bool TkvPresentationsRenderer::ResetHandler() {
  // Paused before the lock is taken. The pause waits for the render thread to come to rest, and
  // that thread may need the lock to finish its frame, so the other order could wait for ever.
  PauseAnimation();
  Lock();
  bool Result = false;
  try {
    for (TkvShowControllerBase* SC : FShowControllerList) SC->Reset();
    Result = FPass->Context && FPass->Context->ResetLow();
  } catch (...) {
    UnLock();
    ResumeAnimation();
    throw;
  }
  UnLock();
  ResumeAnimation();
  return Result;
}

void TkvPresentationsRenderer::DeviceLostHandler() {
  Lock();
  try {
    FPass->SwapChainAlpha = nullptr;
    FPass->SwapChainLayered = nullptr;
    FPass->SwapChainPreview = nullptr;
    FPass->FreezeTexture = nullptr;
    // Sinks, previews, controllers and the children's targets are flushed before the pools go, as
    // their waiting frames can hold surfaces from those pools.
    if (FAirSend) FAirSend->FlushBuffers();
    {
      // FPWLock is taken inside the renderer lock, the same order as in FeedSinks.
      std::lock_guard L(FPWLock);
      for (const Ref<IkvPaintBuffer>& B : FPreviewWinList) B->FlushBuffers();
    }
    for (TkvShowControllerBase* SC : FShowControllerList) SC->DeviceLost();
    FChildren.FlushBuffers();
    FPass->TextureBuffer.reset();
    FPass->PreviewBuffer.reset();
    FPass->FoldBackBuffer.reset();
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

void TkvPresentationsRenderer::DeviceChangedHandler() {
  Lock();
  try {
    for (TkvShowControllerBase* SC : FShowControllerList) SC->DeviceChanged();
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

// ---------------------------------------------------------------------------
// Animation
// ---------------------------------------------------------------------------

bool TkvPresentationsRenderer::IsAnimating() {
  if (FMasterRenderer) return FMasterRenderer->IsAnimating();
  return FAnimationCounter.load() > 0;
}

// Starts are counted, and each needs one StopAnimation. A child passes its start on only while it
// is enabled and not paused.
void TkvPresentationsRenderer::StartAnimation() {
  if (FMasterRenderer) {
    FAnimationCounter.fetch_add(1);
    if (FEnabled.load() && !FLockAnimation.load()) FMasterRenderer->StartAnimation();
    return;
  }
  const int32_t Before = FAnimationCounter.fetch_add(1);
  // Only the step from 0 to 1 sets the thread going; a repeat time of 0 has it loop by itself
  // until StopAnimation sets -1.
  if (FEnabled.load() && !FLockAnimation.load() && Before == 0 && FThreadPainter) {
    FLastFrameCounterSum.store(0);
    FThreadPainter->SetAutoRepeatTime(0);
    FThreadPainter->UnPauseThread();
  }
}

void TkvPresentationsRenderer::StopAnimation() {
  if (FMasterRenderer) {
    FAnimationCounter.fetch_sub(1);
    if (FEnabled.load()) FMasterRenderer->StopAnimation();
    return;
  }
  const int32_t Before = FAnimationCounter.fetch_sub(1);
  // Only the step from 1 to 0 ends the repeating: with two animations running, the first stop
  // leaves the thread going.
  if (FEnabled.load() && Before == 1 && FThreadPainter) FThreadPainter->SetAutoRepeatTime(-1);
}

// Returns when the render thread has come to rest, unless the caller is that thread or there is
// none. The animation count stays, so ResumeAnimation knows whether to start again.
void TkvPresentationsRenderer::PauseAnimation() {
  TkvPresentationsRenderer* R = Root();
  TkvThreadLoopProc* T = R->FThreadPainter.get();
  if (!T) {
    FLockAnimation.store(true);
    if (FMasterRenderer) FMasterRenderer->FLockAnimation.store(true);
    return;
  }
  // The render thread itself (a device reset inside a frame) cannot wait for its own pause.
  const bool OnRenderThread = GetCurrentThreadId() == T->ThreadID();
  for (;;) {
    // Set anew in each round, because a ResumeAnimation on another thread may have undone it while
    // this one waited.
    FLockAnimation.store(true);
    if (FMasterRenderer) FMasterRenderer->FLockAnimation.store(true);
    T->SetAutoRepeatTime(-1);
    // A thread that was never started has no pause to wait for.
    if (OnRenderThread || !T->Started() || T->WaitForPauseNoEvents(50)) break;
  }
}

void TkvPresentationsRenderer::ResumeAnimation() {
  FLockAnimation.store(false);
  if (FMasterRenderer) {
    FMasterRenderer->ResumeAnimation();
    return;
  }
  // A pause that began with no animation running ends without starting the thread.
  if (FThreadPainter && FAnimationCounter.load() > 0) {
    FThreadPainter->SetAutoRepeatTime(0);
    FThreadPainter->UnPauseThread();
  }
}

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

TRect TkvPresentationsRenderer::OutputSize() {
  // Once there is a context its dims hold the size; the field serves while there is none.
  return FContext ? RectOf(FContext->GetDims()->GetOutputSizeLow()) : FOutputSize;
}

void TkvPresentationsRenderer::SetOutputSize(const TRect& Value) {
  FOutputSize = Value;
  if (FContext) FContext->GetDims()->SetOutputSize(RectF(Value));
  OutputSizeChanged();
}

TRect TkvPresentationsRenderer::TargetSize() {
  std::lock_guard<std::mutex> G(FTargetSizeLock);
  return FTargetSize;
}

void TkvPresentationsRenderer::SetTargetSize(const TRect& Value) {
  {
    std::lock_guard<std::mutex> G(FTargetSizeLock);
    FTargetSize = Value;
  }
  // Called after the size lock is given back, because OutputSizeChanged takes the renderer lock
  // first and then this same mutex, which cannot be taken twice.
  OutputSizeChanged();
}

// The prepare threads of several controllers ask at once: the size made up on demand is
// kept under its own lock.
TRect TkvPresentationsRenderer::ActualTargetSize() {
  std::lock_guard<std::mutex> G(FTargetSizeLock);
  // Worked out once after a change of the target or output size and then served from the field.
  if (FTargetSizeNeedsUpdate) {
    TRect R = FTargetSize;
    FitSizeCentered(R, FTargetSize.Width(), FTargetSize.Height(), FOutputWidth, FOutputHeight, false, 2);
    FActualTargetSize = R;
    FTargetSizeNeedsUpdate = false;
  }
  return FActualTargetSize;
}

TkvVectorRectF TkvPresentationsRenderer::DisplayArea() {
  return FContext ? FContext->GetDims()->GetDisplayArea() : TkvVectorRectF(0, 0, 0, 0);
}

bool TkvPresentationsRenderer::ZoomAuto() { return FContext ? FContext->GetDims()->GetZoomAuto() : FZoomAuto; }

void TkvPresentationsRenderer::SetZoomAuto(bool Value) {
  FZoomAuto = Value;
  if (FContext) FContext->GetDims()->SetZoomAuto(Value);
  ZoomChanged();
}

void TkvPresentationsRenderer::SetZoomBorder(float Value) {
  if (Value == FZoomBorder) return;
  FZoomBorder = Value;
  if (FContext) FContext->GetDims()->SetZoomBorder(Value);
}

void TkvPresentationsRenderer::SetZoomMin(float Value) {
  if (Value == FZoomMin) return;
  FZoomMin = Value;
  if (FContext) FContext->GetDims()->SetZoomMin(Value);
}

void TkvPresentationsRenderer::SetZoomMax(float Value) {
  if (Value == FZoomMax) return;
  FZoomMax = Value;
  if (FContext) FContext->GetDims()->SetZoomMax(Value);
}

float TkvPresentationsRenderer::Zoom() {
  if (FSimpleOutput) {
    // Set while a simple output draws into its texture, whose width can differ from the window's.
    if (FZoomBuffering != 0) return FZoomBuffering;
    // An output 960 wide for a target 1920 wide gives 0.5; a target without width gives 0.
    const int32_t W = ActualTargetSize().Width();
    return W == 0 ? 0 : float(FOutputWidth) / float(W);
  }
  const TkvVectorRectF A = DisplayArea();
  if (FOutputWidth == 0 || FOutputHeight == 0) return 0;
  // The smaller ratio counts, so the whole output fits: an area of 960 by 400 for 1920 by 1080
  // gives 0.37 from the height, not 0.5 from the width.
  return std::min(A.Width / float(FOutputWidth), A.Height / float(FOutputHeight));
}

void TkvPresentationsRenderer::SetZoom(float Value) {
  FZoom = Value;
  // A zoom set by hand ends the automatic zoom, in the field as well as in the dims.
  FZoomAuto = false;
  if (FContext) {
    FContext->GetDims()->SetZoomAuto(false);
    FContext->GetDims()->SetZoom(Value);
  }
  ZoomChanged();
}

void TkvPresentationsRenderer::SetScrollPos(const TPointF& Value) {
  FScrollPos = Value;
  if (FContext) FContext->GetDims()->SetScrollPos(Value);
  Paint();
  ScreenScrollPosChanged();
}

void TkvPresentationsRenderer::SetMarshMode(TkvContextMarshMode Value) {
  FMarshMode = Value;
  if (FContext) FContext->GetInitParams()->SetMarshMode(Value);
}

void TkvPresentationsRenderer::OutputSizeChanged() {
  Lock();
  try {
    FOutputSize = OutputSize();
    {
      // ActualTargetSize reads width and height from other threads without the renderer lock. Size
      // and flag change together here, so a fitted size is not kept from the old values.
      std::lock_guard<std::mutex> G(FTargetSizeLock);
      FTargetSizeNeedsUpdate = true;
      FOutputWidth = FOutputSize.Width();
      FOutputHeight = FOutputSize.Height();
    }
    FOutputAspect = AspectOf(FOutputWidth, FOutputHeight);
    for (TkvShowControllerBase* SC : FShowControllerList) SC->OutputSizeChanged();
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

void TkvPresentationsRenderer::ZoomChanged() {
  // Replaces the value asked for by the zoom in effect, so the controllers are told after FZoom is
  // up to date.
  FZoom = Zoom();
  Lock();
  try {
    for (TkvShowControllerBase* SC : FShowControllerList) SC->ZoomChanged();
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

void TkvPresentationsRenderer::ScreenScrollPosChanged() {
  Lock();
  try {
    for (TkvShowControllerBase* SC : FShowControllerList) SC->UpdateClipping();
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

// ---------------------------------------------------------------------------
// Outputs
// ---------------------------------------------------------------------------

Ref<IkvContextHandle> TkvPresentationsRenderer::AlphaHandle() const {
  std::lock_guard L(FHandleLock);
  return FAlphaHandle;
}

// Uses FHandleLock and not the renderer lock, so a handle can be changed while a frame is drawn.
// PaintLow works with the references it read at the start of its attempt.
void TkvPresentationsRenderer::SetAlphaHandle(const Ref<IkvContextHandle>& Value) {
  std::lock_guard L(FHandleLock);
  FAlphaHandle = Value;
}

Ref<IkvContextHandle> TkvPresentationsRenderer::LayeredHandle() const {
  std::lock_guard L(FHandleLock);
  return FLayeredHandle;
}

void TkvPresentationsRenderer::SetLayeredHandle(const Ref<IkvContextHandle>& Value) {
  std::lock_guard L(FHandleLock);
  FLayeredHandle = Value;
}

Ref<IkvContextHandle> TkvPresentationsRenderer::PreviewHandle() const {
  std::lock_guard L(FHandleLock);
  return FPreviewHandle;
}

void TkvPresentationsRenderer::SetPreviewHandle(const Ref<IkvContextHandle>& Value) {
  std::lock_guard L(FHandleLock);
  FPreviewHandle = Value;
}

bool TkvPresentationsRenderer::AddPreviewWin(const Ref<IkvPaintBuffer>& Value) {
  std::lock_guard L(FPWLock);
  // False for null, for a buffer already listed and once the renderer is being destroyed; the list
  // is unchanged then.
  if (FPreviewWinListGone || !Value) return false;
  if (std::find(FPreviewWinList.begin(), FPreviewWinList.end(), Value) != FPreviewWinList.end()) return false;
  FPreviewWinList.push_back(Value);
  // Mirrors whether the list has entries, so PaintLow can decide on the preview copy without
  // taking FPWLock.
  FHasPreviewWins.store(true);
  return true;
}

void TkvPresentationsRenderer::RemovePreviewWin(const Ref<IkvPaintBuffer>& Value) {
  std::lock_guard L(FPWLock);
  FPreviewWinList.erase(std::remove(FPreviewWinList.begin(), FPreviewWinList.end(), Value), FPreviewWinList.end());
  FHasPreviewWins.store(!FPreviewWinList.empty());
}

void TkvPresentationsRenderer::SetEnableRemoteStream(bool Value) {
  // Only a change asks for a frame. The sink itself is made or dropped by UpdateStreamSinks during
  // that frame.
  if (FEnableRemoteStream.exchange(Value) != Value) Invalidate();
}

void TkvPresentationsRenderer::ResetPreview() {
  Lock();
  // SwapChainCopy makes the chain again in the next frame if the handle is still there and
  // visible. The lock keeps this out of a frame that is using the chain.
  FPass->SwapChainPreview = nullptr;
  UnLock();
}

// ---------------------------------------------------------------------------
// Web output
// ---------------------------------------------------------------------------

std::unique_ptr<TkvBitmap> TkvPresentationsRenderer::CreateBitmapFromBrowser() {
  // This and the web calls below go to callbacks set from outside. Where none is set, the call
  // does nothing and the answer is null or false.
  return FOnCreateBitmapFromBrowser ? FOnCreateBitmapFromBrowser(this) : nullptr;
}

void TkvPresentationsRenderer::GoLiveWeb(const String& URL, bool RemoveScrollBars) {
  if (FOnGoLiveWeb) FOnGoLiveWeb(this, URL, RemoveScrollBars);
}

bool TkvPresentationsRenderer::WebKeyDown(uint16_t& Key, TShiftState Shift) {
  return FOnWebKeyDown && FOnWebKeyDown(this, Key, Shift);
}

bool TkvPresentationsRenderer::WebMouseDown(TMouseButton Button, TShiftState Shift, const TPointF& Pt,
                                            TCursor& Cursor) {
  return FOnWebMouseDown && FOnWebMouseDown(this, Button, Shift, Pt, Cursor);
}

bool TkvPresentationsRenderer::WebMouseMove(TShiftState Shift, const TPointF& Pt, TCursor& Cursor) {
  return FOnWebMouseMove && FOnWebMouseMove(this, Shift, Pt, Cursor);
}

bool TkvPresentationsRenderer::WebMouseUp(TMouseButton Button, TShiftState Shift, const TPointF& Pt, TCursor& Cursor) {
  return FOnWebMouseUp && FOnWebMouseUp(this, Button, Shift, Pt, Cursor);
}

// ---------------------------------------------------------------------------
// The frame
// ---------------------------------------------------------------------------

bool TkvPresentationsRenderer::PresentStep(bool FastPass) {
  // A locked output counts as presented; otherwise PaintLow would take it for a failure and repeat
  // the frame.
  if (FLockOutput.load()) return true;
  const Ref<IkvContext> C = FPass->Context;
  if (!C) return false;
  const bool Result = C->Present(FastPass);
  // The results of the extra chains are not looked at: only the main present decides whether the
  // frame is repeated.
  for (const Ref<IkvSwapChain>& SC : {FPass->SwapChainAlpha, FPass->SwapChainPreview, FPass->SwapChainLayered})
    if (SC) SC->Present(true);
  return Result;
}

void TkvPresentationsRenderer::SwapChainCopy(const Ref<IkvContextHandle>& Handle, Ref<IkvContextHandle>& LastHandle,
                                             Ref<IkvSwapChain>& SwapChain, const Ref<IkvTexture>& M, bool Shrink,
                                             bool AlphaOnly, bool FlipMode, bool RetraceCheck) {
  if (Handle != LastHandle) {
    SwapChain = nullptr;
    LastHandle = Handle;
  }
  const Ref<IkvContext> C = FPass->Context;
  if (Handle) {
    // A hidden window gives its chain up and gets a new one in the first frame that finds it
    // visible.
    if (!Handle->GetVisible())
      SwapChain = nullptr;
    else if (!SwapChain)
      SwapChain = C->CreateSwapChain(Handle, FlipMode, RetraceCheck);
  }
  if (!SwapChain || !M) return;
  // The context draws to its current chain, so the one found here is put back at the end for the
  // drawing that follows.
  const TkvSafeIntf<IkvSwapChain> Saved = C->GetSwapChain();
  C->SetSwapChain(SwapChain);
  C->Clear(0);
  const TkvVectorRectF Whole(0, 0, float(SwapChain->GetWidth()), float(SwapChain->GetHeight()));
  C->RenderTexture(M, Whole, Whole, Shrink, AlphaOnly, 0);
  C->SetSwapChain(Saved.Get());
}

void TkvPresentationsRenderer::UpdateStreamSinks(const Ref<IkvContext>& C) {
  const uint32_t Clock = C->GetVertRetractInterval();
  if (FEnableAirSend.load()) {
    const int32_t Format = FAirSendFormat.load();
    if (!FAirSend || FAirSendMadeFormat != Format) {
      // The old sender is let go before the new one is made, as both would carry the same name.
      FAirSend = nullptr;
      const String Name = FDisplayType == dtAltOutput  ? u"Lumorascene Alternate Output"
                          : FDisplayType == dtFoldBack ? u"Lumorascene FoldBack"
                                                       : u"Lumorascene Live";
      FAirSend = CreateAirSend(Format, Name, Clock);
      FAirSendMadeFormat = Format;
    }
  } else {
    FAirSend = nullptr;
  }
  if (FEnableRemoteStream.load()) {
    if (!FRemoteStream) FRemoteStream = CreateRemoteStream(Clock);
    // PaintLow draws the stream's copy only while this is set.
    FRemoteActive = true;
  } else {
    FRemoteActive = false;
    FRemoteStream = nullptr;
  }
}

void TkvPresentationsRenderer::SinkCopy(const Ref<IkvContext>& C, const Ref<IkvTexture>& T, const Ref<IkvTexture>& M) {
  if (!T || !M) return;
  const TkvContextRenderTargetInfo Info = C->SetRenderTarget(T);
  // Behind a foreign picture the copy gets an opaque black ground; otherwise it starts fully
  // transparent and keeps the frame's own transparency. A child looks at its master's view port
  // too.
  const bool Foreign =
      IsForeignViewPort(FNewViewPort) || (FMasterRenderer && IsForeignViewPort(FMasterRenderer->FViewPort));
  C->Clear(Foreign ? 0xFF000000 : 0);
  // Screen units span the whole target.
  const Ref<IkvContextDims> D = C->GetDims();
  const TkvVectorRectF Whole(0, 0, D->GetActualScreenWidth(), D->GetActualScreenHeight());
  C->RenderTexture(M, Whole, Whole, false, false, 0);
  C->RestoreRenderTarget(Info);
}

void TkvPresentationsRenderer::FeedSinks() {
  const std::shared_ptr<TPass> P = FPass;
  if (FRemoteStream && P->PreviewTargetRem) FRemoteStream->AddFrame(P->PreviewTargetRem, 0);
  if (P->PreviewTargetWin) {
    Ref<IkvPaintBufferData> Frame;
    const bool AirSend = FEnableAirSend.load() && FAirSend;
    if (AirSend) Frame = FAirSend->AddFrame(P->PreviewTargetWin, 0);
    // Covers the walk through the list, so a preview window cannot be removed while it is being
    // fed.
    std::lock_guard L(FPWLock);
    for (const Ref<IkvPaintBuffer>& B : FPreviewWinList) {
      // With NDI every sink shares the sender's frame object.
      if (AirSend) {
        if (Frame) B->AddFrame(Frame);
      } else {
        B->AddFrame(P->PreviewTargetWin, 0);
      }
    }
  }
  // Dropped here so that the surfaces are not held until the next frame.
  P->PreviewTargetRem = nullptr;
  P->PreviewTargetWin = nullptr;
}

TkvPresentationDisplayTypes TkvPresentationsRenderer::MakeChildFrame(const Ref<IkvContext>& C,
                                                                     TkvShowControllerBase* SC, uint32_t W, uint32_t H,
                                                                     TkvPresentationDisplayTypes DisplayTypes,
                                                                     bool SendNow, bool Force,
                                                                     Ref<IkvPaintBufferData>& Frame) {
  Frame = nullptr;
  // No slide show or web picture reaches this renderer yet, so a foreign view port has none.
  if (!IsLiveOutput() || IsForeignViewPort(FViewPort)) return {};
  // Without Force, types whose children want no frames are taken out, so no picture is drawn for
  // them.
  if (!Force) {
    if (!FChildren.FoldBackNeedsFrames()) DisplayTypes.Exclude(dtFoldBack);
    if (!FChildren.AltOutputNeedsFrames()) DisplayTypes.Exclude(dtAltOutput);
  }
  if (DisplayTypes.Empty() || !DisplayTypes.Contains(dtFoldBack) || W == 0 || H == 0) return DisplayTypes;
  // The active state alone on a clear background.
  const std::shared_ptr<TPass> P = FPass;
  if (!P->FoldBackBuffer) P->FoldBackBuffer = std::make_unique<TkvContextSurfaceBuffer>(C);
  const Ref<IkvTexture> T = P->FoldBackBuffer->GetSurface(W, H, TPixelFormat::BGRA, ssltTrue);
  if (!T) return DisplayTypes;
  const TkvContextRenderTargetInfo Info = C->SetRenderTarget(T);
  C->Clear(0);
  SC->RenderActiveState();
  C->RestoreRenderTarget(Info);
  Frame = Ref<IkvPaintBufferData>(new TkvPaintBufferData(T, 0));
  // When the frame is queued right away, the empty set returned keeps it from being sent a second
  // time with the children's paint.
  if (SendNow) {
    FChildren.RenderBuffer(Frame, DisplayTypes, Force);
    Frame = nullptr;
    return {};
  }
  return DisplayTypes;
}

void TkvPresentationsRenderer::MarkFoldBackFrozen(bool Value) {
  // The freeze state is looked at in each frame, so only a change is posted to the children.
  if (FLastFoldBackFrozen == Value) return;
  FLastFoldBackFrozen = Value;
  FChildren.SetFoldBackRenderersFrozen(Value);
}

void TkvPresentationsRenderer::MainControllerBefore(TkvShowControllerBase* SC, bool LastFrozen) {
  const TkvGoLiveState State = SC->ActiveGoLiveState();
  // Black or logo over a slide show or web page would freeze the fold-back outputs on its last
  // picture; no such picture reaches this renderer until those contents have live data.
  if ((State == lsBlack || State == lsLogo) && !LastFrozen) {
  } else {
    TkvPresentation* P = SC->CurrentPresentation();
    if (State == lsUnBlack || State == lsUnLogo || !P ||
        (P->PresentationType() != ptPowerPoint && P->PresentationType() != ptWeb))
      MarkFoldBackFrozen(false);
  }
  // Repeated in the frames that follow, where SetCurrentSlide drops an unchanged slide. It is
  // posted before the children are painted, so they can follow within the same frame.
  FChildren.SetCurrentSlide(SC->ActiveSlide());
}

// Draws one frame and, for a root or when forced, presents it with its children. The result is
// true for a skipped frame too, and false without a context, a scene or a surface, or when the
// present has failed twice.
bool TkvPresentationsRenderer::PaintLow(bool Force) {
  const std::shared_ptr<TPass> P = FPass;
  FInPaintLow.store(true);
  // The notes are cleared at the start and not at the end: a request that arrives while the frame
  // is drawn sets them again and gets a frame of its own.
  FWantPaint.store(false);
  FWantThreadPaint.store(false);
  P->PaintAsked->ResetEvent();
  bool Result = false;
  // The exit: always, also when an exception passes; a renderer that went is not touched.
  auto Exit = [&] {
    if (P->Gone.load()) return;
    FInPaintLow.store(false);
    // Without this rest an animating thread would repeat a failing frame without a break.
    if (!FDXResult.load()) std::this_thread::sleep_for(std::chrono::milliseconds(16));
  };
  try {
    const bool Live = IsLiveOutput();
    // Frame skip while animating: nothing that shows a new frame.
    if (!Force && IsAnimating()) {
      TkvShowControllerBase* First = FirstShowController();
      // The look at the frame counters is the last term, so the remembered sum is only changed
      // when everything before it would allow a skip.
      const bool CanSkip =
          FViewPort == rvpDirectX && !FChildren.NeedsFrames() && First && !First->InTransition() && [&] {
            int32_t Sum = FLastFrameCounterSum.load();
            const bool Skip = First->CanSkipFrameRender(Sum);
            FLastFrameCounterSum.store(Sum);
            return Skip;
          }();
      if (CanSkip) {
        // ThreadPaint rests for one retrace interval after a skip, or for 16 ms without a context.
        FSkipRenderSleepMS.store(P->Context ? int32_t(P->Context->GetVertRetractInterval()) : 16);
        Exit();
        return true;
      }
    }
    // A present that fails repeats the frame once; a second failure leaves with DXResult
    // false (the window's surface is made again by a later pass).
    for (int32_t Attempt = 0;; ++Attempt) {
      const Ref<IkvContext> C = P->Context;
      if (!C) break;
      P->PreviewTargetRem = nullptr;
      P->PreviewTargetWin = nullptr;
      C->LockPaint();
      if (!C->BeginScene()) {
        FDXResult.store(false);
        C->UnLockPaint();
        break;
      }
      // Starts as the view port in force. If it differs after the controllers have run, a change
      // is due when the frame is over.
      FNewViewPort = FViewPort;
      FWaitForCompletion = false;
      // Read once for the attempt, so the copies of one frame go to the handles that were set at
      // its start.
      const Ref<IkvContextHandle> HAlpha = AlphaHandle(), HLayered = LayeredHandle(), HPreview = PreviewHandle();
      Ref<IkvTexture> M;
      Ref<IkvPaintBufferData> ChildFrame;
      TkvPresentationDisplayTypes ChildTypes;
      TkvContextRenderTargetInfo SavedTarget;
      bool Buffering = false;
      TkvContextBufferingInfo BufferingInfo;
      bool TargetSet = false;
      uint32_t W = 0, H = 0;
      // Ends buffering and restores the window's target, once.
      auto EndTarget = [&] {
        if (Buffering) {
          C->GetDims()->EndBuffering(BufferingInfo);
          Buffering = false;
          // EndTarget also runs while a pass unwinds after the renderer has gone. The context
          // belongs to the block and may still be used then, but this field may not.
          if (!P->Gone.load()) FZoomBuffering = 0;
        }
        if (TargetSet) {
          C->RestoreRenderTarget(SavedTarget);
          TargetSet = false;
        }
      };
      bool Abandon = false;
      try {
        if (FSimpleOutput || Live) {
          const Ref<IkvTexture> Back = C->GetRenderTarget();
          if (!FSimpleOutput) {
            W = Back ? Back->GetWidth() : 0;
            H = Back ? Back->GetHeight() : 0;
          } else {
            W = uint32_t(std::max(FOutputWidth, 0));
            H = uint32_t(std::max(FOutputHeight, 0));
            // A zero output stays zero: it is cleared to black below.
            if (Back && W > 0 && H > 0 && Back->GetWidth() > W) {
              TRect R;
              FitSizeCentered(R, int32_t(Back->GetWidth()), int32_t(Back->GetHeight()), FOutputWidth, FOutputHeight,
                              false, 2);
              W = uint32_t(R.Width());
              H = uint32_t(R.Height());
            }
            const int32_t TW = ActualTargetSize().Width();
            // The zoom of the texture and not of the window: W of 960 for a target 1920 wide gives
            // 0.5, which Zoom answers until EndTarget sets it back to 0.
            FZoomBuffering = TW == 0 ? 0 : float(W) / float(TW);
            BufferingInfo = C->GetDims()->StartBuffering(TkvVectorRectF(0, 0, float(W), float(H)));
            Buffering = true;
            if (W > 0 && H > 0) C->TextureDims(W, H);
          }
          if (W == 0 || H == 0) {
            // No surface is asked for at a size of 0. The window is presented black, and this
            // counts as success, so the frame is not repeated.
            EndTarget();
            C->Clear(0xFF000000);
            C->EndScene();
            C->UnLockPaint();
            C->Present(false);
            C->EndRenderLoop(FWaitForCompletion);
            FDXResult.store(true);
            Result = true;
            break;
          }
          if (!P->TextureBuffer) P->TextureBuffer = std::make_unique<TkvContextSurfaceBuffer>(C);
          M = P->TextureBuffer->GetSurface(W, H, TPixelFormat::BGRA, ssltFalse);
          if (!M) {
            // The scene, the buffering and the paint lock are still ended below; only then is the
            // frame given up, without a second attempt.
            Abandon = true;
          } else {
            SavedTarget = C->SetRenderTarget(M);
            TargetSet = true;
          }
        }
        if (!Abandon) {
          if (!FShowControllerList.empty()) C->Clear(0);
          // The controllers draw in list order into the same target, so a later one lies over an
          // earlier one.
          for (size_t I = 0; I < FShowControllerList.size(); ++I) {
            DrainCommands();
            TkvShowControllerBase* SC = FShowControllerList[I];
            // Taken by trying, never by waiting: the holder may be waiting for this lock.
            while (!SC->TryLock()) {
              if (P->Gone.load()) throw TPassGone{};
              std::this_thread::yield();
            }
            // Read before MainControllerBefore can lift the freeze, so the fold-back children get
            // pictures again from the next frame on.
            const bool LastFrozen = FLastFoldBackFrozen;
            auto Close = [SC] {
              SC->EndPaint();
              SC->EndUpdate();
              SC->UnLock();
            };
            SC->BeginUpdate();
            try {
              SC->BeginPaint();
              if (P->Gone.load()) throw TPassGone{};
              if (I == 0 && !SC->OptionsActive()) MainControllerBefore(SC, LastFrozen);
              SC->Prepare();
              SC->Render();
              // The pass may have been stuck in the controller's calls, so Gone is looked at
              // before the renderer's fields are used again.
              if (P->Gone.load()) throw TPassGone{};
              if (I == 0) {
                if (Live) UpdateStreamSinks(C);
                // The freeze picture stays until the wanted view port is in force and the
                // controller has something to show.
                if (!FWaitingForViewPort && SC->Ready()) P->FreezeTexture = nullptr;
                if (FWantFreezeOutput.load() ||
                    (FViewPort != FNewViewPort && IsForeignViewPort(FViewPort) && IsForeignViewPort(FNewViewPort))) {
                  // No slide show or web picture to freeze on reaches this renderer yet.
                  FWaitingForViewPort = FViewPort != FNewViewPort || FWantFreezeOutput.load() || !SC->Ready();
                } else if (FViewPort == rvpDirectX && IsForeignViewPort(FNewViewPort) && M) {
                  // The slide is about to hand the window over: its last state holds the output.
                  const Ref<IkvTexture> F = P->TextureBuffer->GetSurface(W, H, TPixelFormat::BGRA, ssltFalse);
                  // A second surface from the same pool: M stays the frame's target, which is put
                  // back after the last state has been drawn.
                  if (F) {
                    const TkvContextRenderTargetInfo Info = C->SetRenderTarget(F);
                    C->Clear(0xFF000000);
                    SC->RenderLastState();
                    C->RestoreRenderTarget(Info);
                    P->FreezeTexture = F;
                    P->FreezeRect = TRect(0, 0, int32_t(W), int32_t(H));
                  }
                  // CheckReadyState clears this when the wanted view port has been reached.
                  FWaitingForViewPort = true;
                }
                FWantFreezeOutput.store(false);
                TkvPresentationDisplayTypes Types{dtAltOutput};
                if (!LastFrozen) Types.Include(dtFoldBack);
                // Not sent from here: the frame is kept in ChildFrame and queued when the children
                // are painted.
                ChildTypes = MakeChildFrame(C, SC, W, H, Types, false, false, ChildFrame);
              }
            } catch (...) {
              Close();
              throw;
            }
            Close();
            if (P->Gone.load()) throw TPassGone{};
          }
          if (Live) {
            // The layered window gets a copy of the frame while a foreign window is shown.
            if (HLayered && (IsForeignViewPort(FNewViewPort) || FViewPort == rvpPreview || P->FreezeTexture)) {
              if (!P->PreviewBuffer) P->PreviewBuffer = std::make_unique<TkvContextSurfaceBuffer>(C);
              if (const Ref<IkvTexture> L = P->PreviewBuffer->GetSurface(W, H, TPixelFormat::BGRA, ssltForce)) {
                const TkvContextRenderTargetInfo Info = C->SetRenderTarget(L);
                C->Clear(0);
                const TkvVectorRectF Whole(0, 0, float(W), float(H));
                if (P->FreezeTexture) C->RenderTexture(P->FreezeTexture, RectF(P->FreezeRect), Whole, false, false, 0);
                // Drawn over the freeze picture, so where the frame is transparent the frozen
                // slide shows through.
                C->RenderTexture(M, Whole, Whole, false, false, 0);
                C->RestoreRenderTarget(Info);
                TkvContextSurfaceBuffer::UpdateLayeredWindowFromTexture(HLayered, L);
              }
            } else {
              P->SwapChainLayered = nullptr;
            }
            // Runs for a missing handle too: SwapChainCopy then lets go of the chain made for the
            // handle before it.
            SwapChainCopy(HPreview, P->LastPreviewHandle, P->SwapChainPreview, M, true, false, false, false);
            SwapChainCopy(HAlpha, P->LastAlphaHandle, P->SwapChainAlpha, M, false, true, true, false);
            if (!P->PreviewBuffer) P->PreviewBuffer = std::make_unique<TkvContextSurfaceBuffer>(C);
            if (FRemoteActive) {
              // The remote stream's copy: 192 lines at the output's aspect.
              FWaitForCompletion = true;
              // An aspect of 1.7778 gives 341.3 and thus 341 columns; an aspect of 0 still gives
              // 1, so the surface has a width.
              const auto RW = uint32_t(std::max<int64_t>(::Round(192.0 * double(FOutputAspect)), 1));
              P->PreviewTargetRem = P->PreviewBuffer->GetSurface(RW, 192, TPixelFormat::BGRA, ssltForce);
              SinkCopy(C, P->PreviewTargetRem, M);
            }
            if (FEnableAirSend.load() || FHasPreviewWins.load()) {
              FWaitForCompletion = true;
              P->PreviewTargetWin =
                  P->PreviewBuffer->GetSurface(W, H, TPixelFormat::BGRA, FEnableAirSend.load() ? ssltForce : ssltTrue);
              SinkCopy(C, P->PreviewTargetWin, M);
            }
          }
          if (FSimpleOutput || Live) {
            // Comes first because the frame now goes to the window: its target has to be back, and
            // with the buffering ended the display area is the window's and not the texture's.
            EndTarget();
            C->Clear(0xFF000000);
            const Ref<IkvContextDims> D = C->GetDims();
            const TkvVectorRectF Area = D->GetDisplayArea();
            C->RenderTexture(M, Area, Area, true, false, 0);
          }
        }
        C->EndScene();
        // Does nothing where the target was already put back above; for a frame given up it ends
        // the buffering.
        EndTarget();
      } catch (...) {
        // The clean-up has a try of its own, so an error in it neither replaces the one on its way
        // nor keeps UnLockPaint from running.
        try {
          C->EndScene();
          EndTarget();
        } catch (...) {
        }
        M = nullptr;
        C->UnLockPaint();
        throw;
      }
      // The reference goes while the paint lock is still held.
      M = nullptr;
      C->UnLockPaint();
      if (Abandon) break;
      FDXResult.store(true);
      // A child painted within its master's frame stops here; the master's RenderToScreen presents
      // it.
      if (!FMasterRenderer || Force) {
        // Comes after UnLockPaint, since each child locks and draws with its own context.
        FChildren.PaintLow(ChildFrame, ChildTypes);
        if (Live) C->BeginBoost();
        FChildren.RenderToScreen();
        // Overwrites the true set above. The children have been presented by now, and only this
        // output's result decides on a second attempt.
        FDXResult.store(PresentStep(false));
        if (Live) C->EndBoost();
        FChildren.EndRenderLoop();
        C->EndRenderLoop(true);
        // The sinks get their copies after the present, so their work does not delay the picture
        // on the screen. They are fed even when the present failed.
        FeedSinks();
      }
      if (FDXResult.load()) {
        Result = true;
        break;
      }
      if (Attempt >= 1) {
        // The main swap chain's surface failed twice: it is made anew for its window (while
        // the window is gone that fails, and each later frame tries again).
        if (const Ref<IkvSwapChain> SC = C->GetMainSwapChain().Get()) {
          C->LockPaint();
          SC->InitSwapChain(SC->GetHandle());
          C->UnLockPaint();
        }
        break;
      }
    }
  } catch (const TPassGone&) {
    throw;
  } catch (...) {
    Exit();
    throw;
  }
  Exit();
  return Result;
}
