// The presentation's slides as the operator moves through them: counts, the current slide and
// its live state, navigation, the automatic advance and the removal of slides.
#include "LM.Presentations.h"

#include <algorithm>

#include "LM.PresentationsUtils.h"

namespace {

// UndoRedoSlideStep compares these kinds as literal text, so a changed spelling here must be
// changed there too, or the recorded step is no longer recognised and undo returns false.
const String CurrentSlideKind = u"p-current-slide";
const String DeleteSlideKind = u"p-delete-slide";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Counts and access
// ---------------------------------------------------------------------------------------------

int32_t TkvPresentation::SlideCount() {
  TkvShowControllerLock L(ShowController());
  return FSlideList->Count();
}

int32_t TkvPresentation::VisibleSlideCount() {
  TkvShowControllerLock L(ShowController());
  return FSlideList->VisibleCount();
}

TkvSlide* TkvPresentation::Slides(int32_t Index) {
  TkvShowControllerLock L(ShowController());
  return FSlideList->Items(Index);
}

// Puts Slide in the place of the one at Index, which must be a valid index. The list normally
// frees what it replaces. A slide pinned by a prepare pass must outlive the call, so it is only
// unlinked and marked to be freed when unpinned.
void TkvPresentation::PutSlide(int32_t Index, TkvSlide* Slide) {
  TkvShowControllerLock L(ShowController());
  TkvSlide* Old = FSlideList->Items(Index);
  // The replaced slide is freed below: no render state may keep it.
  if (Old != Slide) ReleaseSlideFromStates(Old);
  if (Old != Slide && Old->PinnedForPrepare()) {
    // Freed by the prepare pass that uses it, once the pass lets it go.
    FSlideList->SetOwnsObjects(false);
    // Ownership is off just for this replacement, so the list drops Old without deleting it. It
    // must be on again straight after, or the list would stop freeing its other slides.
    FSlideList->PutItems(Index, Slide);
    FSlideList->SetOwnsObjects(true);
    Old->FOwner = nullptr;
    Old->FFreeWhenUnpinned = true;
    return;
  }
  FSlideList->PutItems(Index, Slide);
}

int32_t TkvPresentation::BackupSlideCount() {
  TkvShowControllerLock L(ShowController());
  return FSlideList->BackupCount();
}

int32_t TkvPresentation::NonBackupSlideCount() {
  TkvShowControllerLock L(ShowController());
  return FSlideList->NonBackupCount();
}

// This lookup and the ones by ID below take no lock themselves, unlike the counts above. The index
// or pointer they return is good only as long as the caller keeps the list from changing.
int32_t TkvPresentation::IndexOfSlideByUID(const String& UID) const { return FSlideList->IndexOfSlideByUID(UID); }

int32_t TkvPresentation::IndexOfSlideByID(int64_t aRowID) const { return FSlideList->IndexOfSlideByID(aRowID); }

int32_t TkvPresentation::VisibleIndexOfSlideByID(int64_t aRowID) const {
  return FSlideList->VisibleIndexOfSlideByID(aRowID);
}

TkvSlide* TkvPresentation::FindSlideByID(int64_t aRowID) const { return FSlideList->FindSlideByID(aRowID); }

// A theme is pictured by the first of four slide UIDs that exists, in the order written. A theme
// holding only PHOTO_VERT and TITLE gives PHOTO_VERT. Other presentations, and themes with none of
// the four, use their first slide; an empty list gives nullptr.
TkvSlide* TkvPresentation::ThumbSlide() {
  TkvShowControllerLock L(ShowController());
  if (FSlideList->Count() == 0) return nullptr;
  if (IsThemeType())
    for (const char16_t* UID : {u"PHOTO_HORZ", u"PHOTO_VERT", u"TITLE_CONTENT_PHOTO", u"TITLE"})
      if (TkvSlide* S = FSlideList->FindSlideByUID(UID)) return S;
  return FSlideList->Items(0);
}

// ---------------------------------------------------------------------------------------------
// Current slide
// ---------------------------------------------------------------------------------------------

TkvSlide* TkvPresentation::CurrentSlide() {
  // The current number counts from 1 while the list counts from 0: number 3 is Items(2). Numbers
  // outside the list, such as 0 or 4 with three slides, mean that no slide is current. Methods
  // here call this with the lock already held, so the lock has to be re-entrant.
  TkvShowControllerLock L(ShowController());
  if (FCurrentSlideNum < 1 || FCurrentSlideNum > FSlideList->Count()) return nullptr;
  return FSlideList->Items(FCurrentSlideNum - 1);
}

void TkvPresentation::SetCurrentSlide(TkvSlide* Slide) {
  int32_t Num;
  {
    TkvShowControllerLock L(ShowController());
    // A slide that is not in the list has a negative index, so Num ends below 1.
    // SetCurrentSlideNum refuses that, and the current slide stays as it was.
    Num = FSlideList->IndexOf(Slide) + 1;
  }
  SetCurrentSlideNum(Num);
}

// Moves the number without an undo step and without touching the render states. Unlike
// SetCurrentSlide, a slide missing from the list is not refused: the number drops below 1, and
// CurrentSlide() then gives nullptr.
void TkvPresentation::SetCurrentSlideLow(TkvSlide* Slide) {
  {
    TkvShowControllerLock L(ShowController());
    FCurrentSlideNum = FSlideList->IndexOf(Slide) + 1;
  }
  CurrentSlideChanged();
}

// Stores the value without a range check, which CurrentSlide() makes when it reads the number. No
// undo step is logged, and an unchanged value sends no notice.
void TkvPresentation::SetCurrentSlideNumLow(int32_t Value) {
  {
    TkvShowControllerLock L(ShowController());
    if (FCurrentSlideNum == Value) return;
    FCurrentSlideNum = Value;
  }
  SelectionChanged();
}

// Selects a slide with an undo step and, when this presentation is the controller's current one,
// puts the slide live. A number outside 1 to Count is ignored. Two questions are kept apart:
// whether the number changes, and whether the controller shows another slide than the one at that
// number.
void TkvPresentation::SetCurrentSlideNum(int32_t Value) {
  TkvShowControllerBase* SC = ShowController();
  bool SlideChanged;
  bool LiveChange;
  {
    TkvShowControllerLock L(SC);
    if (Value < 1 || Value > FSlideList->Count()) return;
    SlideChanged = FCurrentSlideNum != Value;
    // This can hold with the number unchanged: after a move or a removal, number 3 may name
    // another slide than the one the controller still shows.
    LiveChange =
        SC != nullptr && SC->CurrentPresentation() == this && SC->CurrentSlide() != FSlideList->Items(Value - 1);
    if (SlideChanged || LiveChange) {
      BeginUndoLog(true, CurrentSlideKind, u"Set Current Slide");
      try {
        Ref<IkvUndoActionPropSet> A;
        if (CreateUndoAction(CurrentSlideKind, u"Set Current Slide", A)) {
          A->PropSet()->SetPropertyValue(u"before", dtInt, Variant(FCurrentSlideNum));
          A->PropSet()->SetPropertyValue(u"after", dtInt, Variant(Value));
        }
      } catch (...) {
        EndUndoLog();
        throw;
      }
      EndUndoLog();
    }
    // Assigned after the undo step is written, so "before" holds the old number, and an exception
    // while logging leaves the selection untouched.
    FCurrentSlideNum = Value;
  }
  if (LiveChange) {
    SC->KillFocus();
    // The batch is declared before the lock, so it is destroyed after it: the controller's
    // gathered updates run once this lock has been released.
    TkvUpdateBatch ControllerBatch(SC);
    TkvShowControllerLock L(SC);
    // A theme connection fix that waits for a batch is made before the slide goes live.
    if (IsUpdateFlagSet(pufFixThemeConnection))
      FixThemeConnection(false);
    else if (IsUpdateFlagSet(pufFixThemeConnectionSlides))
      FixThemeConnectionSlides(false);
    TkvSlide* Slide = CurrentSlide();
    SC->FCurrentState->SetSlide(Slide);
    CurrentSlideChanged();
    // With a black or logo screen up, the new slide goes to the paused state and is only prepared.
    // Showing it here would bring it up behind a screen that is meant to cover it.
    if (SC->BlackScreen() || SC->LogoScreen()) {
      SC->FPausedState->SetSlide(Slide);
      if (Slide) Slide->PrepareShow();
    } else {
      // The outgoing state is copied before the new slide replaces it. The new slide is shown
      // first and the old one hidden afterwards, unless both are the same slide, which would
      // otherwise be hidden right after being shown.
      SC->FLastActiveState->Assign(*SC->FActiveState);
      SC->FActiveState->SetSlide(Slide);
      if (Slide) Slide->ShowSlide();
      TkvSlide* Last = SC->FLastActiveState->Slide();
      if (Last != nullptr && Last != Slide) Last->HideSlide();
      SC->FLastActiveState->Clear();
      SC->Invalidate();
      SC->PlayBackTypeChange();
    }
    TkvPresentationsRendererBase* R = SC->Renderer();
    if (R != nullptr && R->FoldBackFrozen() && SC->CurrentSlide() != CurrentSlide()) R->SetFoldBackFrozen(false);
  }
  if (SlideChanged) SelectionChanged();
}

bool TkvPresentation::AtBegOfBuilds() const { return FCurrentSlideNum == 1 && FPresentationType != ptPowerPoint; }

// An empty presentation with number 0 counts as being at the end, since 0 equals the count. A
// ptPowerPoint presentation never does, whatever its number.
bool TkvPresentation::AtEndOfBuilds() { return FCurrentSlideNum == SlideCount() && FPresentationType != ptPowerPoint; }

// ---------------------------------------------------------------------------------------------
// Navigation
// ---------------------------------------------------------------------------------------------

void TkvPresentation::GotoSlideNum(int32_t N) {
  TkvShowControllerBase* SC = ShowController();
  bool Live = false;
  if (SC != nullptr) {
    // Under a logo screen the presentation still counts as live if the slide in the active state
    // belongs to it, even when the controller names another current presentation.
    Live = SC->CurrentPresentation() == this ||
           (SC->LogoScreen() && TkvShowControllerRenderState::PresentationOfSlide(SC->FActiveState->Slide()) == this);
  }
  if (Live && N >= 1 && N <= FSlideList->Count())
    SC->GoLive(lsSlide, FSlideList->Items(N - 1), false, true);
  else
    SetCurrentSlideNumLow(N);
}

void TkvPresentation::PrevBuild() {
  TkvShowControllerLock L(ShowController());
  if (TkvSlide* S = CurrentSlide()) S->PrevBuild();
}

void TkvPresentation::NextBuild() {
  TkvShowControllerLock L(ShowController());
  if (TkvSlide* S = CurrentSlide()) S->NextBuild();
}

// Nothing happens from slide 1, nor from number 0, where no slide is current. LastSlide differs
// here: it also moves from 0, because it only asks whether the number already equals the count.
void TkvPresentation::FirstSlide() {
  TkvShowControllerLock L(ShowController());
  if (FCurrentSlideNum > 1 && FSlideList->Count() > 0) GotoSlideNum(1);
}

void TkvPresentation::LastSlide() {
  TkvShowControllerLock L(ShowController());
  if (FCurrentSlideNum != FSlideList->Count() && FSlideList->Count() > 0) GotoSlideNum(FSlideList->Count());
}

void TkvPresentation::PrevSlide() {
  TkvShowControllerLock L(ShowController());
  if (FCurrentSlideNum > 1 && FSlideList->Count() > 0) GotoSlideNum(FCurrentSlideNum - 1);
}

// Steps to the next slide. At the last one it reports the end of the show or, when looping, wraps
// to slide 1: with three slides, 2 goes to 3 and 3 goes to 1. ForceRestart rewinds the target
// before it is selected.
void TkvPresentation::NextSlide(bool ForceRestart) {
  TkvShowControllerBase* SC = ShowController();
  TkvShowControllerLock L(SC);
  const int32_t Count = FSlideList->Count();
  int32_t Target;
  if (FCurrentSlideNum == Count) {
    if (!FLooping) {
      if (SC != nullptr) SC->ShowEnded();
      return;
    }
    // A single looping slide is rewound directly. Going to number 1 from number 1 would change
    // nothing when the presentation is not live.
    if (Count == 1) {
      FSlideList->Items(0)->GotoStart(false);
      return;
    }
    if (SC != nullptr && SC->CurrentPresentation() == this) {
      // Invalidating the stored progress makes the next UpdateProgress treat its values as new,
      // even if they equal the last ones.
      SC->FProgressValid = false;
      ResetSlidesToStart();
    }
    Target = 1;
  } else {
    Target = FCurrentSlideNum + 1;
  }
  // Covers a looping presentation without slides, where Target is 1 and Count is 0, and a number
  // that already lies past the end of the list.
  if (Target < 1 || Target > Count) return;
  if (ForceRestart) FSlideList->Items(Target - 1)->GotoStart(false);
  GotoSlideNum(Target);
}

void TkvPresentation::ResetSlidesToStart() {
  TkvShowControllerLock L(ShowController());
  for (int32_t I = 0; I < FSlideList->Count(); ++I) FSlideList->Items(I)->ResetSlideToStart();
}

// Reads the current slide's progress, copies it to the controller if asked, and advances the show
// when the slide's time is up. With UpdateController it returns true when progress or duration
// differ from the last stored pair or that pair is invalid. Without Advance the pair is not
// stored, so the change is still seen by the next call that advances.
bool TkvPresentation::UpdateProgress(bool Advance, bool UpdateController) {
  TkvShowControllerBase* SC = ShowController();
  TkvShowControllerLock L(SC);
  int64_t Progress = 0;
  int64_t Duration = 0;
  TkvSlide* Slide = CurrentSlide();
  if (Slide != nullptr) {
    if (!Slide->Prepared()) return false;
    Slide->CalculateProgress();
    Progress = Slide->Progress();
    Duration = Slide->Duration();
  }
  bool Result = false;
  if (UpdateController && SC != nullptr) {
    SC->FDuration = Duration;
    // The displayed progress stops at the duration, while the uncapped value is kept for
    // comparison. A progress of 5200 with a duration of 5000 shows 5000, and 5300 still counts as
    // a change.
    SC->FProgress = std::min(Progress, Duration);
    if (SC->FProgressValid && SC->FLastCalculateProgress == Progress && SC->FLastCalculateDuration == Duration)
      return false;
    if (!Advance) return true;
    SC->FProgressValid = true;
    if (SC->FMainShowController && SC->Renderer() != nullptr)
      SC->Renderer()->UpdateFoldBackDurationLeft(Duration - Progress);
    SC->FLastCalculateProgress = Progress;
    SC->FLastCalculateDuration = Duration;
    if (SC->FInProgress) return true;
    Result = true;
  }
  // A controller that has a master does not advance by itself. The slide must also be playing; a
  // stopped show keeps its slide however far the progress has run.
  if (Advance && SC != nullptr && SC->PlayState() == pbsPlaying && Slide != nullptr &&
      SC->MasterShowController() == nullptr) {
    if (Slide->Looping() && Progress >= Duration) {
      Slide->GotoStart(false);
    } else if (Slide->GetEffectiveSlideAdvanceAction() != saClick && !Slide->WaitingForUserAction() &&
               Progress >= Duration) {
      // Set before moving on, so a last slide that stays current does not ask for the next slide
      // again on each later call.
      Slide->SetWaitingForUserAction(true);
      NextSlide(true);
    }
  }
  return Result;
}

// ---------------------------------------------------------------------------------------------
// Deleting
// ---------------------------------------------------------------------------------------------

bool TkvPresentation::ReleaseSlideFromStates(TkvSlide* Slide) {
  // The caller holds the controller lock. The result is true only if the slide was current, active
  // or paused; being dropped from the preparing or painting stages does not count as shown.
  // HideSlide runs while the state still holds the slide.
  TkvShowControllerBase* SC = ShowController();
  if (SC == nullptr || Slide == nullptr) return false;
  bool Shown = false;
  for (TkvShowControllerRenderState* State : {SC->FCurrentState.get(), SC->FActiveState.get(), SC->FPausedState.get()})
    if (State->Slide() == Slide) {
      Slide->HideSlide();
      State->Clear();
      Shown = true;
    }
  // The pipeline's other stages (a slide being prepared or waiting to be painted, the one a
  // transition leaves, a bookmark) let it go too, or the render thread would reach it freed.
  for (TkvShowControllerRenderState* State : {SC->FPrepareState.get(), SC->FDelayedState.get(), SC->FPaintState.get(),
                                              SC->FLastActiveState.get(), SC->FBookMarkState.get()})
    if (State->Slide() == Slide) State->Clear();
  return Shown;
}

// Takes the slide at Index out of the list and all render states. With Free false the caller
// receives the slide and must keep or free it. With Free true the result is nullptr, and the slide
// is freed at once or, if pinned, by its prepare pass.
TkvSlide* TkvPresentation::TakeSlideOut(int32_t Index, bool Free) {
  TkvShowControllerBase* SC = ShowController();
  TkvShowControllerLock L(SC);
  TkvSlide* Slide = FSlideList->Items(Index);
  // The states that hold the slide are noted now, because the release below empties them. At the
  // end they receive the slide that is current by then.
  std::vector<TkvShowControllerRenderState*> Cleared;
  if (SC != nullptr)
    for (TkvShowControllerRenderState* State :
         {SC->FCurrentState.get(), SC->FActiveState.get(), SC->FPausedState.get()})
      if (State->Slide() == Slide) Cleared.push_back(State);
  ReleaseSlideFromStates(Slide);
  // An alert leaving mid-transition, into an undo step too, no longer keeps the controller
  // animating (it starts again once its slide is back and refreshed).
  for (int32_t I = 0; I < Slide->ElementList()->Count(); ++I) Slide->ElementList()->Items(I)->StopMessageAnimation();
  if (Free && !Slide->PinnedForPrepare()) {
    FSlideList->Delete(Index);
    Slide = nullptr;
  } else {
    FSlideList->Extract(Slide);
    Slide->FOwner = nullptr;
    // A prepare pass uses the slide with the lock given up: it frees the slide when it lets
    // it go.
    if (Free) {
      Slide->FFreeWhenUnpinned = true;
      Slide = nullptr;
    }
  }
  // The number moves only when it points past the end. Removing the third of three slides while it
  // is current gives 2, and removing the only slide gives 0. Removing the second of three while it
  // is current keeps 2, which then names the former third slide.
  if (FSlideList->Count() < FCurrentSlideNum) {
    --FCurrentSlideNum;
    CurrentSlideChanged();
  }
  if (!Cleared.empty()) {
    TkvSlide* Current = CurrentSlide();
    for (TkvShowControllerRenderState* State : Cleared) State->SetSlide(Current);
    SC->Invalidate();
  }
  return Slide;
}

// Frees the slide with no undo step and without calling Changed(); DeleteSlide is the logged way.
void TkvPresentation::RemoveSlide(int32_t Index) { TakeSlideOut(Index, true); }

void TkvPresentation::DeleteSlide(int32_t Index) {
  {
    TkvShowControllerLock L(ShowController());
    BeginUndoLog(false, DeleteSlideKind, u"Delete Slide");
    try {
      TkvSlide* Slide = FSlideList->Items(Index);
      Ref<IkvUndoActionPropSet> A;
      // With an action, the slide moves out of the list and into the action, where undo finds it
      // under the same key. Without one nothing could bring it back, so it is freed.
      if (CreateUndoAction(DeleteSlideKind, u"Delete Slide", A)) {
        A->PropSet()->SetPropertyValue(u"del-index", dtInt, Variant(Index));
        A->PropSet()->SetPropertyValue(u"del-uid", dtStr, Variant(Slide->UID()));
        // Kept alive by the action, the slide still leaves the render states: outside the list
        // it no longer reaches this presentation, whose delete lock its states hold.
        TakeSlideOut(Index, false);
        A->ObjectDictionary()->Add(u"del-slide-object", Slide);
        // Held by an action on the stack, the slide must not hold the stack in turn: neither
        // would ever be freed.
        Slide->InitUndoStackInfo(nullptr);
      } else {
        RemoveSlide(Index);
      }
    } catch (...) {
      EndUndoLog();
      throw;
    }
    EndUndoLog();
  }
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Creating, moving and clearing
// ---------------------------------------------------------------------------------------------

TkvSlide* TkvPresentation::CreateSlide() {
  TkvSlide* Slide = nullptr;
  BeginUndoLog(false, u"p-create-slide", u"Create Slide");
  try {
    TkvShowControllerLock L(ShowController());
    // The unique_ptr covers the slide until it is handed to the list, so an exception in the two
    // set-up calls does not leak it.
    auto New = std::make_unique<TkvSlide>(FSlideList.get());
    New->SetRowID(NewTempRowID());
    New->InitUndoStackInfo(UndoStack());
    Slide = New.get();
    FSlideList->Add(New.release());
    Ref<IkvUndoActionPropSet> A;
    // Only a reference is recorded, since the list owns the slide. Undoing the creation moves the
    // slide itself into the action.
    if (CreateUndoAction(u"p-create-slide", u"Create Slide", A))
      A->ObjectRefDictionary()->AddOrSetValue(u"p-slide-ref", Slide);
    // Tested after the add: the first slide of a new presentation finds number 0 and becomes
    // current, while later slides leave a valid selection alone.
    const bool MakeCurrent = FCurrentSlideNum < 1 || FCurrentSlideNum > FSlideList->Count();
    Changed();
    if (MakeCurrent) SetCurrentSlide(Slide);
  } catch (...) {
    EndUndoLog();
    throw;
  }
  EndUndoLog();
  return Slide;
}

void TkvPresentation::MoveSlide(int32_t CurIndex, int32_t NewIndex) {
  TkvShowControllerLock L(ShowController());
  // The position stays current, not the slide. With A, B, C and number 2, moving index 0 to 2
  // gives B, C, A, and number 2 then names C instead of B.
  const int32_t Num = FCurrentSlideNum;
  BeginUndoLog(false, u"p-move-slide", u"Move Slide");
  try {
    Ref<IkvUndoActionPropSet> A;
    if (CreateUndoAction(u"p-move-slide", u"Move Slide", A)) {
      A->PropSet()->SetPropertyValue(u"cur-index", dtInt, Variant(CurIndex));
      A->PropSet()->SetPropertyValue(u"new-index", dtInt, Variant(NewIndex));
    }
    FSlideList->Move(CurIndex, NewIndex);
  } catch (...) {
    FCurrentSlideNum = Num;
    EndUndoLog();
    throw;
  }
  FCurrentSlideNum = Num;
  EndUndoLog();
  Changed();
}

void TkvPresentation::ClearSlideListWithLog() {
  TkvShowControllerLock L(ShowController());
  if (FSlideList->Count() == 0) return;
  if (!UndoLogState()->CanLogAction()) {
    while (FSlideList->Count() > 0) RemoveSlide(FSlideList->Count() - 1);
    return;
  }
  BeginUndoLog(false, u"p-clear-slide-list", u"(clear slide list)");
  try {
    // Deleting from the end records the indexes 2, 1, 0 for three slides. Undoing the steps in
    // reverse order inserts at 0, 1, 2 and so restores the original order.
    for (int32_t I = FSlideList->Count() - 1; I >= 0; --I) DeleteSlide(I);
  } catch (...) {
    EndUndoLog();
    throw;
  }
  EndUndoLog();
}
