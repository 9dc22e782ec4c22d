// Duplicating slides: a slide that takes another's content while keeping its own identity, and
// the presentation's command that adds a slide or duplicates the selected ones.
#include "LM.Presentations.h"

#include <cstdint>
#include <vector>

#include "LM.ShowControllerBase.h"

void TkvSlide::CopySlide(TkvSlide* Src) {
  TkvPresentation* P = Presentation();
  TkvPresentation* SrcP = Src->Presentation();
  // The nested try blocks undo things in reverse order: the update batch closes first, then the
  // load ends, then the controllers are unlocked, also on an exception.
  const TkvShowControllerPair Pair =
      LockShowControllers(P ? P->ShowController() : nullptr, SrcP ? SrcP->ShowController() : nullptr);
  try {
    if (P) P->BeginLoad();
    try {
      TkvUpdateBatch Batch(this);
      // Copies: Assign replaces the fields these are read from.
      const int64_t RowID = FRowID;
      const String UID = Fuid;
      Assign(Src, RowID, UID, {patWantTheme});
    } catch (...) {
      if (P) P->EndLoad();
      throw;
    }
    if (P) P->EndLoad();
  } catch (...) {
    UnLockShowControllers(Pair);
    throw;
  }
  UnLockShowControllers(Pair);
}

TkvSlide* TkvPresentation::AddSlide(bool DuplicateSelected) {
  BeginUndoLog(false, u"p-create-slide2", u"Add or Duplicate Slides");
  TkvSlide* Last = nullptr;
  try {
    TkvUpdateBatch Batch(this);
    // The selected slides are gathered before any insertion, because inserting shifts the indexes
    // being walked.
    std::vector<TkvSlide*> Chosen;
    if (DuplicateSelected)
      for (int32_t I = 0; I < FSlideList->Count(); ++I)
        if (FSlideList->Items(I)->Selected()) Chosen.push_back(FSlideList->Items(I));
    auto Fix = [](TkvSlide* S) {
      S->FixThemeConnection(false);
      S->UpdateCopyrightInfo();
    };
    auto UnselectAll = [this] {
      for (int32_t I = 0; I < FSlideList->Count(); ++I) FSlideList->Items(I)->SetSelected(false);
    };
    if (!Chosen.empty()) {
      // All copies go behind the last selected slide, in their original order. With indexes 1 and
      // 3 selected, the copies land at 4 and 5.
      int32_t Insert = FSlideList->IndexOf(Chosen.back()) + 1;
      std::vector<TkvSlide*> Copies;
      for (TkvSlide* From : Chosen) {
        TkvSlide* S = CreateSlideAtIndex(Insert++, true);
        S->CopySlide(From);
        Fix(S);
        Copies.push_back(S);
      }
      Last = Copies.back();
      // The selection moves from the originals to the copies, and the last copy becomes current.
      // The copies are selected after the current slide has been set.
      UnselectAll();
      SetCurrentSlideNum(Last->SlideNo());
      for (TkvSlide* S : Copies) S->SetSelected(true);
    } else {
      // Right after the current slide.
      Last = CreateSlideAtIndex(FCurrentSlideNum, true);
      Fix(Last);
      UnselectAll();
      SetCurrentSlideNum(Last->SlideNo());
    }
  } catch (...) {
    // Closes the log and passes the error on; slides already inserted are not removed here.
    EndUndoLog();
    throw;
  }
  EndUndoLog();
  return Last;
}
