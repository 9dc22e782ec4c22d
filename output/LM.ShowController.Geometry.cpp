// The output geometry of a show controller, the renderer it paints through and its display
// mode. Without a renderer the controller keeps the sizes itself; with one the renderer is their
// source and reports every change back through OutputSizeChanged.
#include <algorithm>

#include "KV.Types.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "System.Math.h"

namespace {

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

// The zoom and scale are the context's, read through the renderer base: tests paint a
// controller through the model's test renderer.
float TkvShowController::ContextZoom() {
  const Ref<IkvContext> C = RendererContext();
  return C ? C->GetDims()->GetZoom() : 1;
}

float TkvShowController::Zoom() { return ContextZoom(); }

float TkvShowController::OutputScale() {
  const Ref<IkvContext> C = RendererContext();
  return C ? C->GetDims()->GetScale() : 1;
}

void TkvShowController::ZoomChanged() { Resizing(); }

void TkvShowController::Resizing() {
  // The swap chain is reset where its GL context is current. Elsewhere (a window resized on
  // the main thread) the next frame does it, since every frame asks for it on the painting
  // thread; the main thread waiting for the paint lock here also hung against a frame that
  // waited for the main thread.
  if (TkvPresentationsRenderer* R = Renderer(); R && R->OnContextThread())
    if (const Ref<IkvContext>& C = R->Context()) {
      C->LockPaint();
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
  {
    // An animating controller takes its count along: the old renderer is told it stopped.
    std::lock_guard<std::mutex> G(FAnimationLinkLock);
    if (Old && FAnimationCounter.load() > 0) Old->StopAnimation();
    FAnimationUnlinked = true;
  }
  if (Old) {
    // Transition handles retired off the paint thread wait for a frame of this renderer; one
    // will not come once the controller leaves it, so they go here, under its context (under
    // its lock, so that no frame runs meanwhile).
    if (!FRetiredTransitionHandles.empty()) {
      Old->Lock();
      try {
        FreeRetiredTransitionHandles(true);
      } catch (...) {
        Old->UnLock();
        throw;
      }
      Old->UnLock();
    }
    Old->RemoveShowController(this);
    if (FOwnsRenderer) {
      FOwnsRenderer = false;
      SetRendererLink(nullptr);
      delete Old;
    }
  }
  SetRendererLink(nullptr);
  if (Value) {
    SetTargetSize(Value->TargetSize());
    SetOutputSize(Value->OutputSize());
  }
  SetRendererLink(Value);
  {
    std::lock_guard<std::mutex> G(FAnimationLinkLock);
    FAnimationUnlinked = false;
    if (Value && FAnimationCounter.load() > 0) Value->StartAnimation();
  }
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
