// The paint request, what the renderer asks of the slide on screen, and the fed texts of the
// fold-back output.
#include "LM.Presentations.h"
#include "LM.ShowController.h"

void TkvShowController::Paint() {
  if (FDestroying) return;
  FInvalidated = false;
  if (FDisplayMode == dmThumbs) return;
  TkvPresentationsRenderer* R = Renderer();
  if (!R) return;
  if (DoUpdateAction(scuPaint)) R->Paint();
}

bool TkvShowController::Ready() {
  TkvSlide* S = CurrentSlide();
  return !S || S->Ready();
}

TkvGoLiveState TkvShowController::ActiveGoLiveState() {
  return FPaintState->Slide() ? FPaintState->State : FActiveState->State;
}

TkvSlide* TkvShowController::ActiveSlide() {
  if (TkvSlide* S = FPausedState->Slide()) return S;
  return FActiveState->Slide();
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
