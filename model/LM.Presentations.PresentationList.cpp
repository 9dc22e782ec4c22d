/*
 * Holds a show's presentations and looks them up, removes them and frees them under the show
 * controller's lock. The controller is either set directly or reached through the presentation
 * that holds the list; with neither, locking does nothing. Lookups by key go through an index
 * search, and the lock is taken again in the nested call, so it must be re-entrant. Render states
 * refer to slides of these presentations, so the removal paths deal with those states before a
 * presentation goes.
 */
#include "LM.Presentations.h"

#include <algorithm>
#include <cstdint>

TkvPresentationList::TkvPresentationList(TkvShowControllerBase* AShowController)
    : TkvObjectList(true), FShowController(AShowController) {
  // The global theme the styles resolve through is found in a theme list.
  SetWatched(true);
}

TkvPresentationList::~TkvPresentationList() {
  // Unbinding comes first, while the entries still exist. Clearing here rather than in the base
  // destructor means this class's members are still alive as the entries go.
  if (FShowController) FShowController->UnbindPresentationList(this);
  Clear();
}

TkvPresentation* TkvPresentationList::Items(int32_t Index) const {
  return static_cast<TkvPresentation*>(TkvObjectList::Items(Index));
}

TkvShowControllerBase* TkvPresentationList::ShowController() const {
  if (FShowController) return FShowController;
  if (FPresentation) return FPresentation->ShowController();
  return nullptr;
}

void TkvPresentationList::Lock() {
  if (TkvShowControllerBase* SC = ShowController()) SC->Lock();
}

void TkvPresentationList::UnLock() {
  if (TkvShowControllerBase* SC = ShowController()) SC->UnLock();
}

// Without a controller there is nothing to contend for, so this reports success, and the matching
// UnLock does nothing either.
bool TkvPresentationList::TryLock() {
  TkvShowControllerBase* SC = ShowController();
  return SC ? SC->TryLock() : true;
}

TkvPresentation* TkvPresentationList::CreatePresentation(TkvPresentationType PresentationType) {
  auto* Result = new TkvPresentation(this, PresentationType);
  if (TkvShowControllerBase* SC = ShowController()) Result->SetDPIHelper(SC->DPIHelper());
  return Result;
}

// An empty RevUID matches any revision, and the first hit in list order wins. With entries (A,1)
// and (A,2), searching A with no revision gives 0, and A with revision 2 gives 1.
int32_t TkvPresentationList::IndexOfPresentationByUID(const String& UID, const String& RevUID) {
  TkvShowControllerLock L(ShowController());
  for (int32_t I = 0; I < Count(); ++I) {
    TkvPresentation* P = Items(I);
    if (P->UID() == UID && (RevUID.empty() || P->RevUID() == RevUID)) return I;
  }
  return -1;
}

TkvPresentation* TkvPresentationList::FindPresentationByUID(const String& UID, const String& RevUID) {
  // Held across both steps, so the index cannot go stale before Items uses it.
  TkvShowControllerLock L(ShowController());
  int32_t I = IndexOfPresentationByUID(UID, RevUID);
  return I < 0 ? nullptr : Items(I);
}

int32_t TkvPresentationList::IndexOfPresentationByDBID(int64_t dbid) {
  TkvShowControllerLock L(ShowController());
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I)->dbid() == dbid) return I;
  return -1;
}

TkvPresentation* TkvPresentationList::FindPresentationByDBID(int64_t dbid) {
  TkvShowControllerLock L(ShowController());
  int32_t I = IndexOfPresentationByDBID(dbid);
  return I < 0 ? nullptr : Items(I);
}

TkvPresentation* TkvPresentationList::FindGlobalTheme() const {
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I)->IsGlobal()) return Items(I);
  return nullptr;
}

bool TkvPresentationList::FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) {
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I)->FindUndoObject(ID, UndoAwareObject)) return true;
  return false;
}

void TkvPresentationList::DeletePresentationByUID(const String& UID, const String& RevUID) {
  TkvShowControllerLock L(ShowController());
  // Gives -1 when nothing matches, and then nothing is deleted. With an empty RevUID only the
  // first matching revision goes.
  int32_t I = IndexOfPresentationByUID(UID, RevUID);
  // The presentation takes itself out of the list while it is destroyed.
  if (I >= 0) delete Items(I);
}

void TkvPresentationList::ExtractPresentation(TkvPresentation* Presentation) {
  TkvShowControllerBase* SC = ShowController();
  TkvShowControllerLock L(SC);
  if (SC && SC->CurrentPresentation() == Presentation) SC->FCurrentState->Clear();
  Extract(Presentation);
}

void TkvPresentationList::ClearAll() {
  TkvShowControllerBase* SC = ShowController();
  if (!SC) {
    Clear();
    return;
  }
  // Called before this function takes the lock, so the guard below is not yet held while threads
  // are being aborted.
  SC->AbortThreads();
  TkvShowControllerLock L(SC);
  // A transition ends only while its slides are on the output: once the states are cleared its
  // handles and its animation count would outlive them until the next slide goes live.
  SC->EndTransition(true);
  SC->FPausedState->Clear();
  SC->FActiveState->Clear();
  SC->FCurrentState->Clear();
  SC->FDelayedState->Clear();
  SC->FPrepareState->Clear();
  SC->FBookMarkState->Clear();
  SC->FPaintState->Clear();
  // Last: the transition from the last active slide has nothing left to show.
  SC->FLastActiveState->Clear();
  // Runs after the states are emptied, so none of them still refers to a slide of a removed
  // presentation.
  Clear();
}

void TkvPresentationList::FreeDeletedPresentations() {
  TkvShowControllerBase* SC = ShowController();
  TkvShowControllerLock L(SC);
  // The presentation on the active slide is spared even when marked deleted; a later call can free
  // it once another is active.
  TkvPresentation* Active = SC ? TkvShowControllerRenderState::PresentationOfSlide(SC->FActiveState->Slide()) : nullptr;
  // Runs backwards because each delete shortens the list. Deleting index 1 of 3 moves entry 2 down
  // to 1, and that entry has already been checked.
  for (int32_t I = Count() - 1; I >= 0; --I) {
    TkvPresentation* P = Items(I);
    if (P->Deleted() && P->DeleteLockCount() == 0 && P != Active) delete P;
  }
}

void TkvPresentationList::SetUndoStack(const Ref<IkvUndoStack>& AUndoStack) {
  FUndoStack = AUndoStack;
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I)->Owner() == this) Items(I)->InitUndoStackInfo(AUndoStack);
}

int32_t TkvPresentationList::GetVolumeMix(TkvShowResourceData* Data) {
  Lock();
  // Summed in 64 bits and capped on return: two mixes of 2,000,000,000 give 4,000,000,000,
  // returned as 2,147,483,647.
  int64_t Sum = 0;
  try {
    for (int32_t I = 0; I < Count(); ++I) Sum += Items(I)->SlideList()->GetVolumeMix(Data);
  } catch (...) {
    // The lock is taken by hand here, so a throwing slide list must release it before the
    // exception travels on.
    UnLock();
    throw;
  }
  UnLock();
  return int32_t(std::min<int64_t>(Sum, INT32_MAX));
}
