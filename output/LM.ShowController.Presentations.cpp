// The presentations a show controller holds, and the texts fed to its fold-back output.
#include "LM.ShowController.h"

#include "LM.Presentations.Scopes.h"
#include "LM.Presentations.h"
#include "LM.SlideElementText.h"

// Fills the controller's presentation list and pushes fold-back and nursery texts to the current
// slide. A presentation gets in as a copy made in the list, or is built outside it and then moved
// in by TakePresentation. Both ways end in PreparePresentationForShowController, which binds it to
// this controller's DPI helper and text render cache. The text updates run under the controller's
// lock, and the fold-back pair is also kept in fields.
TkvPresentation* TkvShowController::GetPresentation(int32_t Index) { return FPresentationList->Items(Index); }

TkvPresentation* TkvShowController::CreatePresentation(TkvPresentationType PresentationType) {
  return FPresentationList->CreatePresentation(PresentationType);
}

void TkvShowController::ClearPresentations() { FPresentationList->ClearAll(); }

TkvPresentation* TkvShowController::FindPresentationByDBID(int64_t dbid) {
  TkvShowControllerLock L(this);
  return FPresentationList->FindPresentationByDBID(dbid);
}

TkvPresentation* TkvShowController::AddPresentation(TkvPresentation* aPresentation) {
  // Declared before the locks and so destroyed after them: the batch ends once both controllers
  // are unlocked.
  TkvUpdateBatch Batch(this);
  TkvShowControllerPairScope Locks(this, aPresentation->ShowController());
  TkvPresentation* Copy = FPresentationList->CreatePresentation(aPresentation->PresentationType());
  TkvPresentationLoadScope Load(Copy);
  Copy->Assign(aPresentation, true, false);
  PreparePresentationForShowController(Copy);
  Copy->SetCurrentSlideNum(aPresentation->CurrentSlideNum());
  return Copy;
}

// The copy is built outside the list, so this controller's lock is needed only for the move in
// TakePresentation. Either theme may be null; with both null the theme update is skipped.
TkvPresentation* TkvShowController::AddPresentationQuick(TkvPresentation* Presentation, TkvPresentation* GlobalTheme,
                                                         TkvPresentation* DefaultTheme) {
  auto Copy = std::make_unique<TkvPresentation>(nullptr, Presentation->PresentationType());
  Copy->SetDisplayType(FDisplayType);
  TkvPresentationLoadScope Load(Copy.get());
  Copy->Assign(Presentation, true, false);
  if (GlobalTheme || DefaultTheme) Copy->UpdateTheme(GlobalTheme, DefaultTheme, false);
  return TakePresentation(Copy.release());
}

TkvPresentation* TkvShowController::TakePresentation(TkvPresentation* aPresentation) {
  {
    TkvUpdateBatch Batch(this);
    TkvShowControllerPairScope Locks(this, aPresentation->ShowController());
    aPresentation->SetDPIHelper(DPIHelper());
    aPresentation->MoveToList(FPresentationList);
  }
  PreparePresentationForShowController(aPresentation);
  return aPresentation;
}

// Calls itself for the themes a presentation holds, so their texts get the same cache and helper;
// the recursion ends at a presentation without themes.
void TkvShowController::PreparePresentationForShowController(TkvPresentation* Presentation) {
  Presentation->SetDPIHelper(DPIHelper());
  Presentation->RecalculateAspectDims();
  for (int32_t S = 0; S < Presentation->SlideCount(); ++S) {
    TkvSlide* Slide = Presentation->Slides(S);
    for (int32_t E = 0; E < Slide->ElementCount(); ++E) {
      TkvSlideElement* Element = Slide->Elements(E);
      if (!Element->HasText()) continue;
      if (auto* Text = dynamic_cast<TkvTextResource*>(Element->ForegroundPainter()->Resource())) {
        Text->SetTextRenderCache(FTextRenderCache);
        Text->SetDPIHelper(DPIHelper());
      }
    }
  }
  TkvPresentationList* Themes = Presentation->Themes();
  for (int32_t I = 0; I < Themes->Count(); ++I) PreparePresentationForShowController(Themes->Items(I));
}

void TkvShowController::FontFallbacksChanged() {
  TkvShowControllerLock L(this);
  for (int32_t I = 0; I < FPresentationList->Count(); ++I) FPresentationList->Items(I)->FontFallbacksChanged();
}

// Both values are stored even when no slide is current. The one-value versions fill in the other
// from here: after ("Song", 300), a duration update of 200 sends "Song" with 200.
void TkvShowController::UpdateFoldBackNextItem(const String& NextItem, int64_t DurationLeft) {
  if (FDisplayType != dtFoldBack) return;
  TkvShowControllerLock L(this);
  TkvUpdateBatch Batch(this);
  FFoldBackNextItem = NextItem;
  FFoldBackDurationLeft = DurationLeft;
  if (TkvSlide* S = CurrentSlide()) S->UpdateFoldBackNextItem(NextItem, DurationLeft);
}

void TkvShowController::UpdateFoldBackNextItem(const String& NextItem) {
  if (FDisplayType != dtFoldBack) return;
  TkvShowControllerLock L(this);
  UpdateFoldBackNextItem(NextItem, FFoldBackDurationLeft);
}

void TkvShowController::UpdateFoldBackDurationLeft(int64_t DurationLeft) {
  if (FDisplayType != dtFoldBack) return;
  TkvShowControllerLock L(this);
  // Takes the lock a second time inside the call, so it must be reentrant. The text is passed by
  // reference to the field itself, which makes the store there a self-assignment.
  UpdateFoldBackNextItem(FFoldBackNextItem, DurationLeft);
}

// Unlike the fold-back texts, this works for every display type and keeps no copy: without a
// current slide the text is dropped.
void TkvShowController::UpdateNurseryAlert(const String& NurseryText) {
  TkvShowControllerLock L(this);
  TkvUpdateBatch Batch(this);
  if (TkvSlide* S = CurrentSlide()) S->UpdateNurseryAlert(NurseryText);
}
