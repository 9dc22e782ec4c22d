// Presentations and presentation lists copied, merged and re-applied, slides added as copies
// and the row ids a save gave back.
#include "LM.Presentations.h"

#include <vector>

#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsUtils.h"
#include "LM.ShowControllerBase.h"
#include "LM.TokenData.h"

namespace {

// Both controllers locked together and Dest loading, for a scope.
class TPresentationCopyScope {
 public:
  // Both controllers are locked before the load begins, and the destructor goes the other way
  // round, so Dest is never in this load without the locks.
  TPresentationCopyScope(TkvPresentation* Dest, TkvPresentation* Src) : FDest(Dest) {
    FPair = LockShowControllers(Dest->ShowController(), Src->ShowController());
    FDest->BeginLoad();
  }
  ~TPresentationCopyScope() {
    FDest->EndLoad();
    UnLockShowControllers(FPair);
  }
  // A copied scope would end the load and unlock the pair a second time.
  TPresentationCopyScope(const TPresentationCopyScope&) = delete;
  TPresentationCopyScope& operator=(const TPresentationCopyScope&) = delete;

 private:
  TkvPresentation* FDest;
  TkvShowControllerPair FPair;
};

// For these types the uid alone does not identify what was saved: UpdateRowIDsAndSelected also
// wants the same FRevUID before it takes over row ids.
bool IsSavedWithRevision(TkvPresentationType T) {
  return T == ptTheme || T == ptPresentationTheme || T == ptSongTheme || T == ptScriptureTheme;
}

}  // namespace

void TkvPresentationList::Assign(TkvPresentationList* Src) {
  const TkvShowControllerPair Pair = LockShowControllers(ShowController(), Src->ShowController());
  try {
    Clear();
    for (int32_t I = 0; I < Src->Count(); ++I) {
      TkvPresentation* From = Src->Items(I);
      TkvPresentation* P = CreatePresentation(From->PresentationType());
      // Assign begins and ends a load of its own. This outer one keeps the presentation loading
      // until its current slide number is set too.
      P->BeginLoad();
      try {
        P->Assign(From, true, false);
        // Assign sets the current slide only for a selection copy, so a full copy gets it here,
        // once its slides exist.
        P->SetCurrentSlideNum(From->CurrentSlideNum());
      } catch (...) {
        P->EndLoad();
        throw;
      }
      P->EndLoad();
    }
  } catch (...) {
    UnLockShowControllers(Pair);
    throw;
  }
  UnLockShowControllers(Pair);
}

// Without Deep only the presentation's own settings, tokens, thumbnail and globals are copied, and
// themes and slides stay as they are. SelectionCopy matters only together with Deep: it limits the
// slides to the selected ones.
void TkvPresentation::Assign(TkvPresentation* Src, bool Deep, bool SelectionCopy) {
  // A deep copy clears the own slide list before it reads the source's, so assigning an object to
  // itself would lose its slides.
  if (Src == this) return;
  TPresentationCopyScope Scope(this, Src);
  // The type goes first because DisplayType() and IsTheme() are asked further down and have to
  // answer for the new type.
  FPresentationType = Src->FPresentationType;
  SetTitle(Src->FTitle);
  SetAuthor(Src->FAuthor);
  SetCopyright(Src->FCopyright);
  SetAdministrator(Src->FAdministrator);
  SetReferenceNumber(Src->FReferenceNumber);
  SetProviderID(Src->FProviderID);
  FDescription = Src->FDescription;
  FTags = Src->FTags;
  FVendorID = Src->FVendorID;
  FNotes = Src->FNotes;
  FLooping = Src->FLooping;
  FAutoTheme = Src->FAutoTheme;
  Fdbid = Src->Fdbid;
  FModified.store(Src->FModified.load());
  FModifiedDate = Src->FModifiedDate;
  Fuid = Src->Fuid;
  // The type and the uid decide the global theme the elements' styles resolve through.
  TkvWatchedRevision::Note();
  FRevUID = Src->FRevUID;
  FGlobalUID = Src->FGlobalUID;
  FOrderIndex = Src->FOrderIndex;
  FReady = Src->FReady;
  FErrorNo = Src->FErrorNo;
  FpptState = Src->FpptState;
  SetLayoutRev(Src->LayoutRev());
  FOutputSize = Src->OutputSize();
  FTargetSize = Src->TargetSize();
  FTokenData->Assign(*Src->FTokenData);
  FCalculateAspectDimsInited = false;
  const TkvPresentationDisplayType Display = DisplayType();
  FAspectRatioStr = Display == dtFoldBack || Display == dtAltOutput ? String() : Src->FAspectRatioStr;
  // An empty source thumbnail does not wipe out an existing one. The revision travels only with
  // the picture, so the two stay matched.
  if (FThumbnail->IsEmpty() || !Src->FThumbnail->IsEmpty()) {
    FThumbnail->Assign(Src->FThumbnail.get());
    FThumbRev.store(Src->FThumbRev.load());
  }
  SetThumbDesiredRev(Src->ThumbDesiredRev());
  FGlobals->Assign(Src->FGlobals.get());
  if (!Deep) return;
  if (!IsTheme()) FThemes->Assign(Src->FThemes.get());
  ClearSlideListWithLog();
  for (int32_t I = 0; I < Src->FSlideList->Count(); ++I) {
    TkvSlide* From = Src->FSlideList->Items(I);
    if (SelectionCopy && !From->Selected()) continue;
    TkvSlide* S = AddOrReplaceSlide(From, false, SelectionCopy);
    if (SelectionCopy) {
      S->FSelected = true;
      // Slide numbers start at 1, so the count right after the add is the number of the slide just
      // added. With slides 2 and 4 selected in the source and 4 the current one, the copy holds
      // two slides and its current number is 2.
      if (From == Src->CurrentSlide()) FCurrentSlideNum = FSlideList->Count();
    }
  }
}

// Slides are matched by uid: a match is merged, a missing one is added, and own slides that the
// source lacks are kept.
void TkvPresentation::Merge(TkvPresentation* Src) {
  TPresentationCopyScope Scope(this, Src);
  FTokenData->Merge(*Src->FTokenData);
  for (int32_t I = 0; I < Src->FSlideList->Count(); ++I) {
    TkvSlide* From = Src->FSlideList->Items(I);
    if (TkvSlide* Own = FSlideList->FindSlideByUID(From->UID()))
      Own->Merge(From);
    else
      AddOrReplaceSlide(From, true, false);
  }
  // Puts the slides into the source's order, one place at a time. With own slides A, B, C and a
  // source of C, A, the first step moves C to the front (C, A, B), the second finds A in place,
  // and B ends up behind them.
  for (int32_t I = 0; I < Src->FSlideList->Count() && I < FSlideList->Count(); ++I) {
    const int32_t At = FSlideList->IndexOfSlideByUID(Src->FSlideList->Items(I)->UID());
    if (At != -1 && At != I) MoveSlide(At, I);
  }
}

void TkvPresentation::ReApply(TkvPresentation* Src) {
  Lock();
  try {
    TkvUpdateBatch ControllerBatch(ShowController());
    TkvUpdateBatch PresentationBatch(this);
    // The slides of other presentations that follow this one's slides.
    std::vector<TkvSlide*> Others;
    // Gathered before Assign, which clears this presentation's slides and with them the links to
    // their followers. Followers inside this presentation are left out, as Assign replaces them
    // too and their pointers would dangle.
    for (int32_t I = 0; I < FSlideList->Count(); ++I)
      for (TkvSlide* Child : FSlideList->Items(I)->ChildSlides())
        if (Child->Presentation() != this) Others.push_back(Child);
    // Slides linked to the presentation itself may already have been found through its slides; the
    // search keeps each of them in the list once.
    for (TkvSlide* Child : FChildSlides)
      if (Child->Presentation() != this && std::find(Others.begin(), Others.end(), Child) == Others.end())
        Others.push_back(Child);
    Assign(Src, true, false);
    for (TkvSlide* Child : Others) {
      // The old link is dropped first, so that SetTheme starts from no theme and connects the
      // slide to the newly copied slides.
      Child->SetThemeLow(nullptr);
      Child->SetTheme(this);
    }
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

// With Merge an existing slide of the same uid is overwritten in place; otherwise, or when none is
// found, a new slide is created. The slide returned belongs to this presentation's list.
TkvSlide* TkvPresentation::AddOrReplaceSlide(TkvSlide* aSlide, bool Merge, bool SelectionCopy) {
  (void)SelectionCopy;  // the copy always carries the selection
  // The focus is taken away before a slide on show may have its content replaced.
  if (IsCurrentPresentation())
    if (TkvShowControllerBase* SC = ShowController()) SC->KillFocus();
  TkvSlide* S = Merge ? FSlideList->FindSlideByUID(aSlide->UID()) : nullptr;
  if (!S) S = CreateSlide();
  S->Assign(aSlide, {patWantTheme, patSelectionCopy});
  return S;
}

void TkvPresentation::UpdateRowIDsAndSelected(TkvPresentation* Presentation, bool WantSelection) {
  // Row ids are taken only from a copy that still matches this presentation: same uid, same
  // revision for the theme types, same layout revision and same number of slides. Any mismatch
  // leaves everything as it was.
  if (Presentation->Fuid != Fuid) return;
  if (IsSavedWithRevision(FPresentationType) && Presentation->FRevUID != FRevUID) return;
  if (Presentation->LayoutRev() != LayoutRev()) return;
  TPresentationCopyScope Scope(this, Presentation);
  TkvUpdateBatch ControllerBatch(ShowController());
  // Checked under both locks, because the loop below pairs the slides by position alone.
  if (Presentation->FSlideList->Count() != FSlideList->Count()) return;
  if (WantSelection) SetCurrentSlideNumLow(Presentation->CurrentSlideNum());
  Fdbid = Presentation->Fdbid;
  for (int32_t I = 0; I < FSlideList->Count(); ++I) {
    TkvSlide* Own = FSlideList->Items(I);
    TkvSlide* Saved = Presentation->FSlideList->Items(I);
    Own->SetRowID(Saved->RowID());
    if (WantSelection) Own->FSelected = Saved->Selected();
  }
}

TkvSlide* TkvPresentation::CreateSlideAtIndex(int32_t Index, bool Themed) {
  TkvShowControllerLock L(ShowController());
  // Kept as a slide, not as a number, since the insertion can shift numbers. If slide 2 is current
  // and the new one goes in at index 0, the same slide is number 3 afterwards and remains current.
  TkvSlide* Remembered = CurrentSlide();
  TkvSlide* Slide = nullptr;
  BeginUndoLog(false, u"p-create-slide", u"Create Slide");
  TkvUpdateBatch PresentationBatch(this);
  try {
    auto New = std::make_unique<TkvSlide>(FSlideList.get());
    New->SetRowID(NewTempRowID());
    New->InitUndoStackInfo(UndoStack());
    TkvSlide* Candidate = nullptr;
    if (Themed && FSlideList->Count() > 0) {
      // The neighbour is the slide before the new place, or the first slide for index 0. With five
      // slides, index 3 looks at slide index 2, and index 9 is limited to the last one, 4.
      const int32_t From = Index == 0 ? 0 : std::min(Index - 1, FSlideList->Count() - 1);
      Candidate = FSlideList->Items(From)->MasterSlide();
    }
    // The raw pointer is taken before release() hands ownership to the list, as it is still needed
    // for the undo record, the theme link and the result.
    Slide = New.get();
    FSlideList->Insert(std::clamp(Index, 0, FSlideList->Count()), New.release());
    Ref<IkvUndoActionPropSet> A;
    if (CreateUndoAction(u"p-create-slide", u"Create Slide", A))
      A->ObjectRefDictionary()->AddOrSetValue(u"p-slide-ref", Slide);
    // At the first place a neighbour other than the title slide gives way to the theme's
    // title-and-content slide; elsewhere the title slide does.
    if (Candidate && Candidate->Presentation() && !Candidate->Presentation()->IsGlobal()) {
      TkvSlide* TitleContent = Candidate->Presentation()->FindSlideByUID(u"TITLE_CONTENT");
      if (TitleContent && (Index == 0 ? Candidate->UID() != u"TITLE" : Candidate->UID() == u"TITLE"))
        Candidate = TitleContent;
    }
    if (Candidate) {
      Slide->SetTheme(Candidate->Presentation());
      Slide->SetThemeSlideUID(Candidate->UID());
    } else {
      Slide->FixThemeConnection(true);
    }
    Changed();
  } catch (...) {
    // Restored on failure as well, so the current slide is the same whether or not the creation
    // succeeds; 1 stands in when there was none.
    FCurrentSlideNum = Remembered ? Remembered->SlideNo() : 1;
    EndUndoLog();
    throw;
  }
  FCurrentSlideNum = Remembered ? Remembered->SlideNo() : 1;
  EndUndoLog();
  return Slide;
}

void TkvPresentation::AddPresentationAtIndex(TkvPresentation* Src, int32_t& Index, bool ReUseRowIDs) {
  // The undo sequence is closed on both ways out, so a failing loader cannot leave it open. Index
  // goes to the loader by reference, so the caller sees any change made to it.
  BeginUndoLog(false, u"p-undo-add-presentation", u"Add Presentation");
  try {
    TkvPresentationsLoaderOps::AddPresentationAtIndex(Src, this, Index, ReUseRowIDs);
  } catch (...) {
    EndUndoLog();
    throw;
  }
  EndUndoLog();
}
