// The output geometry of a show controller, the renderer it paints through and its display
// mode. Without a renderer the controller keeps the sizes itself; with one the renderer is their
// source and reports every change back through OutputSizeChanged.
#include <algorithm>

#include "KV.Types.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "System.Math.h"
#include "System.Thread.h"

namespace {

// The context's paint lock, taken from any thread. A frame holding it may wait for the main
// thread (the renderer announces a view-port change to its window synchronously), so the main
// thread runs its call queue while it waits rather than block.
void LockPaintServingTheMainThread(const Ref<IkvContext>& C) {
  if (!IsMainThread()) {
    C->LockPaint();
    return;
  }
  while (!C->TryLockPaint()) CheckSynchronize(1);
}

bool EditingMode(TkvPresentationDisplayMode Mode) { return Mode == dmEdit || Mode == dmPreviewEditorTransition; }

}  // namespace

String ShowControllerPrepareThreadName(TkvPresentationDisplayMode Mode) {
  const char16_t* Name = u"unknown";
  switch (Mode) {
    case dmEdit: Name = u"Edit"; break;
    case dmPreview: Name = u"Preview"; break;
    case dmPreviewEdit: Name = u"PreviewEdit"; break;
    case dmLive: Name = u"Live"; break;
    case dmFoldBack: Name = u"FoldBack"; break;
    case dmPreviewTransition: Name = u"PreviewTran"; break;
    case dmPreviewEditorTransition: Name = u"PreviewEditorTran"; break;
    case dmThumbs: Name = u"Thumbs"; break;
  }
  return String(u"ShowControllerPrepare (") + Name + u")";
}

// ---------------------------------------------------------------------------
// Sizes
// ---------------------------------------------------------------------------

TRect TkvShowController::OutputSize() {
  if (TkvPresentationsRenderer* R = Renderer()) return R->OutputSize();
  return FOutputSize;
}

void TkvShowController::SetOutputSize(const TRect& Value) {
  if (Value != OutputSize()) ApplyOutputSize(Value);
}

void TkvShowController::ApplyOutputSize(const TRect& Value) {
  FOutputSize = Value;
  if (TkvPresentationsRenderer* R = Renderer())
    R->SetOutputSize(Value);
  else
    OutputSizeChanged();
}

TRect TkvShowController::TargetSize() {
  if (TkvPresentationsRenderer* R = Renderer()) return R->TargetSize();
  return FTargetSize;
}

void TkvShowController::SetTargetSize(const TRect& Value) {
  if (Value == FTargetSize) return;
  FTargetSize = Value;
  if (TkvPresentationsRenderer* R = Renderer())
    R->SetTargetSize(Value);
  else
    OutputSizeChanged();
}

TRect TkvShowController::ActualTargetSize() {
  if (TkvPresentationsRenderer* R = Renderer()) {
    FActualTargetSize = R->ActualTargetSize();
    return FActualTargetSize;
  }
  if (FTargetSizeNeedsUpdate) {
    FTargetSizeNeedsUpdate = false;
    TRect Fitted;
    FitSizeCentered(Fitted, FTargetSize.Width(), FTargetSize.Height(), FOutputWidth, FOutputHeight, false, 2);
    FActualTargetSize = Fitted;
  }
  return FActualTargetSize;
}

int32_t TkvShowController::TargetArea() {
  const TRect T = TargetSize();
  return (T.Width() + T.Height()) / 2;
}

float TkvShowController::ZoomBorder(const TRect& Size) const {
  const float W = float(Size.Width()), H = float(Size.Height());
  return std::max(64 * FWindowScale / W, 64 * FWindowScale / H);
}

void TkvShowController::OutputSizeChanged() {
  FTargetSizeNeedsUpdate = true;
  DPIHelper()->SetOutputSize(TargetSize());
  TkvPresentationsRenderer* R = Renderer();
  if (R) FOutputSize = R->OutputSize();
  FOutputWidth = FOutputSize.Width();
  FOutputHeight = FOutputSize.Height();
  FOutputAspect = FOutputHeight != 0 ? SimpleRoundTo(double(FOutputWidth) / double(FOutputHeight), -4) : 0;
  FLastContextZoom = ContextZoom();
  if (R && EditingMode(FDisplayMode)) R->SetZoomBorder(ZoomBorder(OutputSize()));
  CalculateAspectDims();
}

void TkvShowController::CheckScreenZoom() {
  if (ContextZoom() != FLastContextZoom) OutputSizeChanged();
}

float TkvShowController::ContextZoom() {
  TkvPresentationsRenderer* R = Renderer();
  if (!R || !R->Context()) return 1;
  return R->Context()->GetDims()->GetZoom();
}

float TkvShowController::Zoom() { return ContextZoom(); }

float TkvShowController::OutputScale() {
  TkvPresentationsRenderer* R = Renderer();
  if (!R || !R->Context()) return 1;
  return R->Context()->GetDims()->GetScale();
}

void TkvShowController::ZoomChanged() { Resizing(); }

void TkvShowController::Resizing() {
  if (TkvPresentationsRenderer* R = Renderer())
    if (const Ref<IkvContext>& C = R->Context()) {
      LockPaintServingTheMainThread(C);
      C->ResetSwapChain();
      C->UnLockPaint();
    }
  {
    TkvShowControllerLock L(this);
    if (TkvPresentation* P = CurrentPresentation()) P->Resizing();
  }
  SlideMinMaxChanged(true);
}

void TkvShowController::UpdateClipping() {
  TkvShowControllerLock L(this);
  if (TkvPresentation* P = CurrentPresentation()) P->UpdateClipping();
}

void TkvShowController::CalculateAspectDims() {
  if (!FPresentationList) return;
  for (int32_t I = 0; I < FPresentationList->Count(); ++I) FPresentationList->Items(I)->CalculateAspectDims();
}

void TkvShowController::SetWindowScale(float Value) {
  if (Value == FWindowScale) return;
  FWindowScale = Value;
  if (TkvPresentationsRenderer* R = Renderer(); R && EditingMode(FDisplayMode))
    R->SetZoomBorder(ZoomBorder(OutputSize()));
  FRotateIconTexture = nullptr;
  FLockedSizerIconTexture = nullptr;
  if (TkvPresentation* P = CurrentPresentation()) P->UnprepareSlides();
  Invalidate();
}

void TkvShowController::Invalidate() {
  if (FDisplayMode == dmThumbs) return;
  if (TkvPresentationsRenderer* R = Renderer()) R->Invalidate();
}

// ---------------------------------------------------------------------------
// Renderer binding
// ---------------------------------------------------------------------------

void TkvShowController::SetRenderer(TkvPresentationsRenderer* Value) {
  TkvPresentationsRenderer* Old = Renderer();
  if (Value == Old) return;
  if (Old) {
    Old->RemoveShowController(this);
    if (FOwnsRenderer) {
      FOwnsRenderer = false;
      FRenderer = nullptr;
      delete Old;
    }
  }
  FRenderer = nullptr;
  if (Value) {
    SetTargetSize(Value->TargetSize());
    SetOutputSize(Value->OutputSize());
  }
  FRenderer = Value;
  if (Value) {
    Value->AddShowController(this);
    FOwnsRenderer = false;
  } else {
    DeviceLost();
  }
}

TkvPresentationsRenderer* TkvShowController::CreateRenderer(const Ref<IkvContextHandle>& OutputHandle,
                                                            const TRect& AOutputSize, bool BufferedOutput) {
  SetRenderer(nullptr);
  TkvShowController* Master = MasterShowController();
  auto R =
      std::make_unique<TkvPresentationsRenderer>(FDisplayMode, FDisplayType, Master ? Master->Renderer() : nullptr);
  if (EditingMode(FDisplayMode)) {
    R->SetZoomBorder(ZoomBorder(AOutputSize));
    R->SetZoomMin(0.25f);
    R->SetZoomMax(2.5f);
  } else {
    R->SetZoomMax(10);
  }
  R->Init(OutputHandle, AOutputSize, BufferedOutput || FDisplayMode == dmThumbs,
          FDisplayMode == dmLive || FDisplayMode == dmFoldBack,
          FDisplayMode == dmLive || FDisplayMode == dmFoldBack || FDisplayMode == dmPreviewTransition ||
              FDisplayMode == dmPreviewEditorTransition);
  R->SetTargetSize(TargetSize());
  TkvPresentationsRenderer* Result = R.release();
  SetRenderer(Result);
  FOwnsRenderer = true;
  CalculateAspectDims();
  return Result;
}

// ---------------------------------------------------------------------------
// Display mode
// ---------------------------------------------------------------------------

void TkvShowController::SetDisplayMode(TkvPresentationDisplayMode Value) {
  if (Value == FDisplayMode) return;
  FDisplayMode = Value;
  FTextRenderCache = EditingMode(Value) ? SharedTextRenderCache() : nullptr;
  if (FThreadPrepareSlide) FThreadPrepareSlide->SetName(ShowControllerPrepareThreadName(Value));
}
