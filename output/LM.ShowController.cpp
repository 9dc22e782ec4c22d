#include "LM.ShowController.h"

#include <cassert>
#include <mutex>

#include "LM.Presentations.h"

// ---------------------------------------------------------------------------
// TkvShowControllerChildren
// ---------------------------------------------------------------------------

void TkvShowControllerChildren::Remove(TkvShowController* Child) {
  for (auto It = FList.begin(); It != FList.end(); ++It)
    if (*It == Child) {
      FList.erase(It);
      return;
    }
}

int32_t TkvShowControllerChildren::IndexOf(const TkvShowController* Child) const {
  for (size_t I = 0; I < FList.size(); ++I)
    if (FList[I] == Child) return int32_t(I);
  return -1;
}

void TkvShowControllerChildren::PrepareLow(bool BasicChange, bool InThread) {
  for (int32_t I = 0; I < Count(); ++I) {
    TkvShowController* Child = Items(I);
    // The master's pass holds the shared lock; one level of it is given back for the child's
    // own pass, which may wait for its media with the lock given up.
    TkvShowControllerBase* Root = Child;
    while (Root->MasterShowController()) Root = Root->MasterShowController();
    assert(Root->LockDepth() >= 1 && "a child is prepared by its master's pass, which holds the lock");
    Child->UnLock();
    try {
      Child->PrepareSlides(BasicChange, InThread);
    } catch (...) {
      Child->Lock();
      throw;
    }
    Child->Lock();
  }
}

void TkvShowControllerChildren::GoLiveLow(TkvGoLiveState GoLiveState, TkvSlide* Slide, bool StorePrevious,
                                          bool BasicChange) {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->GoLiveLow(GoLiveState, Slide, StorePrevious, BasicChange, false);
}

void TkvShowControllerChildren::UnLockRenderer() {
  for (int32_t I = 0; I < Count(); ++I)
    if (TkvPresentationsRenderer* R = Items(I)->Renderer()) R->SetLockOutput(false);
}

void TkvShowControllerChildren::GraphComplete() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->GraphComplete();
}

void TkvShowControllerChildren::DoProcForObject(void (TkvShowController::*Proc)()) {
  for (int32_t I = 0; I < Count(); ++I) (Items(I)->*Proc)();
}

void TkvShowControllerChildren::ApplyBoolean(void (TkvShowController::*Setter)(bool), bool Value) {
  for (int32_t I = 0; I < Count(); ++I) (Items(I)->*Setter)(Value);
}

void TkvShowControllerChildren::ApplyInt64(void (TkvShowController::*Setter)(int64_t), int64_t Value) {
  for (int32_t I = 0; I < Count(); ++I) (Items(I)->*Setter)(Value);
}

void TkvShowControllerChildren::ApplyInteger(void (TkvShowController::*Setter)(int32_t), int32_t Value) {
  for (int32_t I = 0; I < Count(); ++I) (Items(I)->*Setter)(Value);
}

// ---------------------------------------------------------------------------
// Construction and teardown
// ---------------------------------------------------------------------------

TkvShowController::TkvShowController() {
  // The base made the identity, the defaults, the DPI helper, the lock, the resource-data list,
  // the render states and the text tables.
  FPresentationList = new TkvPresentationList(this);
  FMsgHandle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& Msg) { HandleMsg(Msg); });
  FThreadPrepareSlide = TThread::Create<TkvThreadLoopProc>(true);
  FThreadPrepareSlide->SetName(u"ShowControllerPrepare");
  FThreadPrepareSlide->SetHandlesMessages(true);
  FThreadPrepareSlide->SetOnLoop([this] { PrepareSlides(false, true); });
  FSeekTimer = std::make_unique<TTimer>(nullptr);
  FSeekTimer->SetEnabled(false);
  FSeekTimer->SetOnTimer([this](TObject*) { SeekTimerTick(); });
}

TkvShowController::~TkvShowController() {
  // 1. Messages still queued for the handle are not delivered. 2. A frame of the render thread
  // queues its progress report through the handle unless the controller is going: both change
  // between frames (under the renderer's lock).
  if (TkvPresentationsRenderer* R = Renderer()) R->Lock();
  TkvMsgHandler::RemoveHandle(FMsgHandle);
  FDestroying = true;
  if (TkvPresentationsRenderer* R = Renderer()) R->UnLock();
  KillFocus();
  // 3. The prepare pass ends and the thread pauses.
  Reset();
  // 4.
  if (TkvPresentationsRenderer* R = Renderer()) R->PauseAnimation();
  // 5. Paused by now, so the wait is short; one that does not end is left behind.
  TkvThread::DestroyNoWait(FThreadPrepareSlide, 3000);
  // 6. The renderer lock comes before the controller lock.
  TkvPresentationsRenderer* LockedRenderer = Renderer();
  std::unique_ptr<TkvPresentationsRenderer> FreeRenderer;
  if (LockedRenderer) {
    LockedRenderer->Lock();
    CleanUpRenderTargetBuffer();
    // A transition still running gives its animation back to the renderer it leaves.
    if (FdxTransitionHandle) {
      StopAnimation();
      FreeTransitionHandles();
    }
    FreeRetiredTransitionHandles(true);
    if (FOwnsRenderer) {
      FOwnsRenderer = false;
      FreeRenderer.reset(LockedRenderer);
    }
  }
  // 7.
  TkvShowControllerBase* Locked = FMasterShowController ? FMasterShowController : this;
  Locked->Lock();
  SetRenderer(nullptr);
  SetMasterShowController(nullptr);
  for (int32_t I = 0; I < FChildren.Count(); ++I)
    if (TkvPresentationsRenderer* R = FChildren.Items(I)->Renderer()) R->PauseAnimation();
  for (int32_t I = FChildren.Count() - 1; I >= 0; --I) FChildren.Items(I)->SetMasterShowController(nullptr);
  Locked->UnLock();
  // 8.
  if (LockedRenderer) LockedRenderer->UnLock();
  FreeRenderer.reset();
  // 9. Each state lets its slide go while the presentations still exist (the objects stay for
  // the base, since a presentation that goes looks at them).
  for (TkvShowControllerRenderState* S :
       {FCurrentState.get(), FActiveState.get(), FPrepareState.get(), FDelayedState.get(), FPaintState.get(),
        FPausedState.get(), FLastActiveState.get(), FBookMarkState.get()})
    S->Clear();
  // 10. Frees the held presentations.
  delete FPresentationList;
  FPresentationList = nullptr;
  // 11. to 13.: the base leaves its resource-data list and frees the rest.
  FSeekTimer.reset();
  {
    std::lock_guard<std::mutex> G(FRenderTargetList.Lock);
    FRenderTargetList.Items.clear();
  }
}

// ---------------------------------------------------------------------------
// Master and children
// ---------------------------------------------------------------------------

void TkvShowController::SetMasterShowController(TkvShowController* Value) {
  TkvShowController* Old = MasterShowController();
  if (Value == Old) return;
  TkvShowControllerBase* Locked =
      Old ? static_cast<TkvShowControllerBase*>(Old) : (Value ? static_cast<TkvShowControllerBase*>(Value) : this);
  Locked->Lock();
  if (Old) Old->RemoveChild(this);
  FMasterShowController = Value;
  if (Value) Value->AddChild(this);
  Locked->UnLock();
}

void TkvShowController::AddChild(TkvShowController* Child) {
  Lock();
  FChildren.Add(Child);
  Child->TakeResourceDataList(this);
  UnLock();
}

void TkvShowController::RemoveChild(TkvShowController* Child) {
  Lock();
  FChildren.Remove(Child);
  UnLock();
}

// ---------------------------------------------------------------------------
// Simple properties
// ---------------------------------------------------------------------------

int32_t TkvShowController::PresentationCount() { return FPresentationList ? FPresentationList->Count() : 0; }

TkvPresentation* TkvShowController::BookMarkPresentation() const {
  return TkvShowControllerRenderState::PresentationOfSlide(FBookMarkState->Slide());
}

// ---------------------------------------------------------------------------
// Threads and device
// ---------------------------------------------------------------------------

void TkvShowController::Reset() { AbortThreads(); }

void TkvShowController::AbortThreads() {
  if (!FThreadPrepareSlide) return;
  FThreadPrepareSlide->SetAbortThread(true);
  FThreadPrepareSlide->WaitForPause(0);
}

void TkvShowController::CleanUpRenderTargetBuffer() {
  {
    std::lock_guard<std::mutex> G(FRenderTargetList.Lock);
    FRenderTargetList.Items.clear();
  }
  if (TkvPresentationsRenderer* R = Renderer())
    if (const Ref<IkvContext>& C = R->Context()) C->CleanUpRenderTargetBuffer();
}

void TkvShowController::DeviceLost() {
  // The abort waits for the prepare pass to pause, and a pass takes this lock: so it runs
  // before the lock is taken here (it takes the lock itself for the pipeline).
  AbortGoLive();
  TkvShowControllerLock L(this);
  if (FPresentationList) FPresentationList->DeviceLost();
  ResourceDataList()->DeviceLost();
  FAudioIconTexture = nullptr;
  FCloseLiveIconTexture = nullptr;
  FRotateIconTexture = nullptr;
  FLockedSizerIconTexture = nullptr;
  FCheckerBoardTexture = nullptr;
  FSelectionTexture = nullptr;
  FFilterGaussianBlur = nullptr;
  CleanUpRenderTargetBuffer();
}

void TkvShowController::DeviceChanged() {
  TkvShowControllerLock L(this);
  if (FPresentationList) FPresentationList->DeviceChanged();
  ResourceDataList()->DeviceChanged();
}

TkvShowResourceData* TkvShowController::GetResourceDataFromType(TkvShowResourceType ResourceType) {
  const Ref<TkvShowResourceDataList>& List = ResourceDataList();
  return List ? List->GetResourceDataFromType(ResourceType) : nullptr;
}

bool TkvShowController::CanSkipFrameRender(int32_t& LastFrameSum) {
  // A go-live's slide is shown at the next frame, not at the animation's next picture.
  if (PaintStateWaiting()) return false;
  const Ref<TkvShowResourceDataList>& List = ResourceDataList();
  if (!List) return false;
  return List->CanSkipFrameRender(FAnimationCounter.load(), LastFrameSum);
}

bool TkvShowController::PaintStateWaiting() {
  if (!TryLock()) return true;
  const bool Waiting = FPaintState->Slide() != nullptr;
  UnLock();
  return Waiting;
}

// ---------------------------------------------------------------------------
// Messages and updates
// ---------------------------------------------------------------------------

void TkvShowController::HandleMsg(const Ref<IkvMsgHandleMsg>& Msg) {
  const auto Take = [](std::atomic<bool>& Flag) { return Flag.exchange(false); };
  switch (Msg->Msg()) {
    case scmShowChanged:
      FWaitingShowChangedMsg.exchange(0);
      if (FWantShowChanged) DoChange();
      break;
    case scmShowChangedHot:
      FWaitingShowChangedHotMsg.exchange(0);
      if (FWantShowChangedHot) DoChangeHot();
      break;
    case scmResourceDataChanged: ApplyResourceDataChanges(true); break;
    case scmSlideChanged:
      if (Take(FWantSlideChanged) && !Loading() && OnSlideChange) OnSlideChange(this);
      break;
    case scmShowEnd:
      if (Take(FWantShowEnd) && !Loading() && OnShowEnd) OnShowEnd(this);
      break;
    case scmCaretChanged:
      if (Take(FWantCaretChanged) && OnCaretChange) OnCaretChange(this);
      break;
    case scmSelectionChanged:
      if (Take(FWantSelectionChanged) && OnSelectionChange) OnSelectionChange(this);
      break;
    case scmPlayBackStateChanged:
      FWaitingPlaybackStateChangeMsg.exchange(0);
      if (Take(FWantPlayBackStateChange)) DoPlayBackStateChange();
      break;
    case scmPlayBackTypeChanged:
      if (Take(FWantPlayBackTypeChange)) DoPlayBackTypeChange();
      break;
    case scmSlideMinMaxChanged:
      if (Take(FWantOnSlideMinMaxChanged) && OnSlideMinMaxChanged) OnSlideMinMaxChanged(this);
      break;
    default: break;
  }
}

void TkvShowController::ProcessUpdateFlags(uint32_t Flags) {
  if (Flags & scuSlideMinMaxChanged) SlideMinMaxChanged(false);
  if (Flags & scuPaint) Paint();
  if (Flags & scuRepaintIfSlideChanged) RepaintIfSlideChanged();
  if (Flags & scuSelectionChanged) SelectionChanged();
  if (Flags & scuCaretChanged) CaretChanged();
  if (Flags & scuPlayBackTypeChanged) PlayBackTypeChanged();
  if (Flags & scuPlayBackStateChanged) PlayBackStateChanged();
  if (Flags & scuCurrentSlideChanged) CurrentSlideChanged();
  if (Flags & scuShowEnded) ShowEnded();
  if (Flags & scuLiveSpellUpdate) LiveSpellUpdate(FLiveSpellUpdateTextChanged);
}

void TkvShowController::SelectionChanged() {
  if (!DoUpdateAction(scuSelectionChanged)) return;
  Invalidate();
  FWantSelectionChanged = true;
  FMsgHandle->PostMessage(scmSelectionChanged, 0, 0);
}

void TkvShowController::CaretChanged() {
  if (!DoUpdateAction(scuCaretChanged)) return;
  FWantCaretChanged = true;
  FMsgHandle->PostMessage(scmCaretChanged, 0, 0);
}

void TkvShowController::CurrentSlideChanged() {
  if (!DoUpdateAction(scuCurrentSlideChanged)) return;
  FWantSlideChanged = true;
  FMsgHandle->PostMessage(scmSlideChanged, 0, 0);
}

void TkvShowController::ShowEnded() {
  if (!DoUpdateAction(scuShowEnded)) return;
  FWantShowEnd = true;
  FMsgHandle->Queue(scmShowEnd, 0, 0);
}
