// The paint request and what the renderer asks of the slide on screen.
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
