// How a show controller turns the changes of what it shows into few, ordered notifications:
// the change brackets of the editor's gestures, the repaint decision, the slide's size limits
// and the run-time data's changes, which may come on any thread and are applied where the
// controller lock can be had without waiting on a render or worker thread.
#include <algorithm>

#include "LM.Presentations.h"
#include "LM.ShowController.h"

// ---------------------------------------------------------------------------
// Change brackets
// ---------------------------------------------------------------------------

void TkvShowController::ChangeBegin() { FOnChangeLockCount.fetch_add(1); }

void TkvShowController::ChangeEnd() {
  if (FOnChangeLockCount.fetch_sub(1) - 1 != 0) return;
  Invalidate();
  if (FWantOnChange) ShowChanged();
}

void TkvShowController::CallChangeIfNeeded() {
  if (FWantOnChange || FWantShowChanged) DoChange();
}

void TkvShowController::ShowChanged() {
  if (Loading()) return;
  int64_t Idle = 0;
  if (FOnChangeLockCount <= 0) {
    FWantOnChange = false;
    if (!OnChange) return;
    FWantShowChanged = true;
    if (FWaitingShowChangedMsg.compare_exchange_strong(Idle, 1)) FMsgHandle->PostMessage(scmShowChanged, 0, 0);
  } else {
    // The event itself follows when the bracket closes.
    FWantOnChange = true;
    if (!OnChangeHot) return;
    FWantShowChangedHot = true;
    if (FWaitingShowChangedHotMsg.compare_exchange_strong(Idle, 1)) FMsgHandle->PostMessage(scmShowChangedHot, 0, 0);
  }
}

void TkvShowController::DoChange() {
  FWantShowChanged = false;
  if (Loading()) return;
  if (FOnChangeLockCount <= 0) {
    FWantOnChange = false;
    if (OnChange) OnChange(this);
  } else {
    FWantOnChange = true;
  }
}

void TkvShowController::DoChangeHot() {
  FWantShowChangedHot = false;
  if (!Loading() && OnChangeHot) OnChangeHot(this);
}

// ---------------------------------------------------------------------------
// Repaint decision and size limits
// ---------------------------------------------------------------------------

void TkvShowController::RepaintIfSlideChanged() {
  if (!DoUpdateAction(scuRepaintIfSlideChanged)) return;
  bool Differs;
  {
    TkvShowControllerLock L(this);
    TkvSlide* S = CurrentSlide();
    Differs = S && (S != FLastSlidePainted || S->LayoutRev() != FLastRevisionPainted ||
                    S->ThumbDesiredRev() != FLastThumbRevPainted);
  }
  if (Differs) Paint();
  ShowChanged();
}

void TkvShowController::SlideUpdated() { RepaintIfSlideChanged(); }

void TkvShowController::SlideMinMaxChanged(bool WantInline) {
  // Only the batch's object lock here: the flag is applied where the batch, the drag or the
  // bracket ends.
  TkvBeginEndObject::Lock();
  if (IsUpdating() || FMouseDragging || FOnChangeLockCount > 0) {
    AddUpdateFlag(scuSlideMinMaxChanged);
    TkvBeginEndObject::UnLock();
    return;
  }
  RemoveUpdateFlag(scuSlideMinMaxChanged);
  TkvBeginEndObject::UnLock();

  bool Changed = false;
  {
    TkvShowControllerLock L(this);
    TkvPresentationsRenderer* R = Renderer();
    TkvSlide* S = CurrentSlide();
    if (!R || !S) return;
    const Ref<IkvContext>& C = R->Context();
    if (!C) return;
    const Ref<IkvContextDims> Dims = C->GetDims();
    if (!Dims) return;
    Changed = Dims->SetMinMaxDims(S->WorldMinMaxDims());
  }
  if (!Changed) return;
  if (WantInline) {
    if (OnSlideMinMaxChanged) OnSlideMinMaxChanged(this);
  } else if (OnSlideMinMaxChanged) {
    FWantOnSlideMinMaxChanged = true;
    FMsgHandle->PostMessage(scmSlideMinMaxChanged, 0, 0);
  }
}

// ---------------------------------------------------------------------------
// Run-time data changes
// ---------------------------------------------------------------------------

void TkvShowController::ResourceDataChanged(TkvShowResourceData*, TkvShowResourceChangeFlags) {
  // The data's pending flags say what changed: they are taken under the lock, so a change seen
  // while a frame is painted waits for the main thread rather than for the frame.
  if (!ApplyResourceDataChanges(false)) FMsgHandle->Queue(scmResourceDataChanged, 0, 0);
}

bool TkvShowController::ApplyResourceDataChanges(bool WaitForLock) {
  if (WaitForLock)
    Lock();
  else if (!TryLock())
    return false;
  BeginUpdate();
  try {
    const TkvShowResourceChangeFlags Flags = ResourceDataList()->ResourceChangedDelay({});
    if (Flags.Contains(cfDimsChanged)) SlideMinMaxChanged(false);
    if (Flags.Contains(cfInvalidate)) Invalidate();
  } catch (...) {
    EndUpdate();
    UnLock();
    throw;
  }
  EndUpdate();
  UnLock();
  return true;
}

void TkvShowController::NotifyResourceData(TkvShowResourceData* Data, TkvShowResourceChangeFlags Flags) {
  // A child shows through this controller's data list, so its painters share the data too.
  TkvShowControllerLock L(this);
  if (FPresentationList) FPresentationList->ResourceDataChanged(Data, Flags);
  for (int32_t I = 0; I < FChildren.Count(); ++I) FChildren.Items(I)->NotifyResourceData(Data, Flags);
}

int32_t TkvShowController::CountResourceDataUse(TkvShowResourceData* Data) {
  // No painter shows nil data (a painter without data would otherwise match it).
  if (!Data) return 0;
  TkvShowControllerLock L(this);
  if (!FPresentationList) return 0;
  int32_t Sum = 0;
  for (int32_t P = 0; P < FPresentationList->Count(); ++P) {
    TkvSlideList* Slides = FPresentationList->Items(P)->SlideList();
    for (int32_t I = 0; I < Slides->Count(); ++I) {
      TkvSlide* S = Slides->Items(I);
      int32_t Largest = 0;
      for (int32_t J = 0; J < S->ElementCount(); ++J) {
        TkvSlideElement* E = S->Elements(J);
        for (TkvElementPainter* Painter : {E->BackgroundPainter(), E->ForegroundPainter(), E->ShapePainter()})
          if (Painter) Largest = std::max(Largest, Painter->GetVolumeMix(Data));
      }
      Sum += Largest;
    }
  }
  return Sum;
}
