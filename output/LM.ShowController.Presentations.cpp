// The presentations a show controller holds, and the texts fed to its fold-back output.
#include "LM.Presentations.h"
#include "LM.ShowController.h"

TkvPresentation* TkvShowController::GetPresentation(int32_t Index) { return FPresentationList->Items(Index); }

TkvPresentation* TkvShowController::CreatePresentation(TkvPresentationType PresentationType) {
  return FPresentationList->CreatePresentation(PresentationType);
}

void TkvShowController::ClearPresentations() { FPresentationList->ClearAll(); }

TkvPresentation* TkvShowController::FindPresentationByDBID(int64_t dbid) {
  TkvShowControllerLock L(this);
  return FPresentationList->FindPresentationByDBID(dbid);
}

void TkvShowController::UpdateFoldBackNextItem(const String& NextItem, int64_t DurationLeft) {
  if (FDisplayType != dtFoldBack) return;
  TkvShowControllerLock L(this);
  TkvUpdateBatch Batch(this);
  FFoldBackNextItem = NextItem;
  FFoldBackDurationLeft = DurationLeft;
}

void TkvShowController::UpdateFoldBackNextItem(const String& NextItem) {
  if (FDisplayType != dtFoldBack) return;
  TkvShowControllerLock L(this);
  UpdateFoldBackNextItem(NextItem, FFoldBackDurationLeft);
}

void TkvShowController::UpdateFoldBackDurationLeft(int64_t DurationLeft) {
  if (FDisplayType != dtFoldBack) return;
  TkvShowControllerLock L(this);
  UpdateFoldBackNextItem(FFoldBackNextItem, DurationLeft);
}
