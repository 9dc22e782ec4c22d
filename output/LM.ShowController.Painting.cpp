// The frame cycle the renderer runs for this controller (take the prepared slide over, prepare,
// paint, finish), the paint routine and its layers, the paint request, the animation count and
// the thumbnail render.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "KV.Bitmap.h"
#include "KV.StyleResource.FMX.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "LM.SlideElementBuildVideo.h"
#include "LM.SlideElementPowerPoint.h"
#include "LM.SlideElementWeb.h"

namespace {

TkvPresentation* PresentationOf(TkvSlide* S) { return S ? S->Presentation() : nullptr; }

bool OfType(TkvSlide* S, TkvPresentationType Type) {
  TkvPresentation* P = PresentationOf(S);
  return P && P->PresentationType() == Type;
}

double Round4(double Value) { return std::round(Value * 10000.0) / 10000.0; }

// Bitmap cut to Rect (inside it) as a new bitmap of the same kind.
std::unique_ptr<TkvBitmap> CropBitmap(TkvBitmap& Bitmap, const TRect& Rect) {
  std::unique_ptr<TkvBitmap> Out = TkvBitmap::CreateBitmap(Bitmap.BitmapType(), Rect.Width(), Rect.Height());
  TBitmapData Src, Dst;
  if (!Bitmap.Map(TMapAccess::Read, Src)) return Out;
  if (Out->Map(TMapAccess::Write, Dst)) {
    for (int32_t Y = 0; Y < Rect.Height(); ++Y)
      std::memcpy(Dst.GetScanline(Y), Src.GetPixelAddr(Rect.Left, Rect.Top + Y), size_t(Dst.BytesPerLine()));
    Out->Unmap(Dst);
  }
  Bitmap.Unmap(Src);
  return Out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Paint request and what the renderer asks of the slide on screen
// ---------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------
// Animation count
// ---------------------------------------------------------------------------

void TkvShowController::StartAnimation() {
  std::lock_guard<std::mutex> G(FAnimationLinkLock);
  if (FAnimationCounter.fetch_add(1) == 0 && !FAnimationUnlinked)
    if (TkvPresentationsRenderer* R = Renderer()) R->StartAnimation();
}

void TkvShowController::StopAnimation() {
  std::lock_guard<std::mutex> G(FAnimationLinkLock);
  if (FAnimationCounter.fetch_sub(1) == 1 && !FAnimationUnlinked)
    if (TkvPresentationsRenderer* R = Renderer()) R->StopAnimation();
}

// ---------------------------------------------------------------------------
// Frame cycle
// ---------------------------------------------------------------------------

bool TkvShowController::PaintsFrames() const { return FRenderer && FDisplayMode != dmThumbs; }

void TkvShowController::BeginPaint() {
  if (!PaintsFrames()) return;
  FreeRetiredTransitionHandles(false);
  CheckScreenZoom();
  RefreshMessageAlerts();
  if (FPaintState->State == lsNone) {
    // No new state: a transition that has run its time ends.
    EndTransition(false);
    StartTransition();
    return;
  }
  const TkvGoLiveState S = FPaintState->State;
  if ((FBlackScreen && S != lsBlack) || (FLogoScreen && S != lsLogo && FPaintState->PresState != lsLogo)) {
    // Parked behind black or logo: it goes live when the screen comes back.
    FPausedState->Assign(*FPaintState);
    if (TkvSlide* P = FPausedState->Slide()) P->PrepareShow();
    return;
  }
  // A new state ends a running transition at once: the next one starts from its destination.
  EndTransition(true);
  // What black or logo covers comes back when it is lifted.
  if ((FBlackScreen || (FLogoScreen && S == lsLogo)) && !FPausedState->Slide()) FPausedState->Assign(*FActiveState);
  FLastActiveState->Assign(*FActiveState);
  FActiveState->Clear();
  FActiveState->Assign(*FPaintState);
  FPaintState->Clear();
  // With neither black nor logo on nothing is covered: what they parked has no screen to come
  // back to (a newer slide took the lift's place before its frame), and would otherwise come
  // back the next time they are lifted.
  if (!FBlackScreen && !FLogoScreen) FPausedState->Clear();
  FreezeGDIResources(*FLastActiveState, *FActiveState);
  if (TkvSlide* A = FActiveState->Slide()) {
    TkvPresentation* P = A->Presentation();
    TkvShowControllerBase* Owner = P ? P->ShowController() : nullptr;
    if (Owner && Owner->FMainShowController) {
      TkvRenderViewPort Port = rvpDirectX;
      if (FDisplayMode == dmLive && Owner->DisplayType() == dtMain) {
        if (P->PresentationType() == ptPowerPoint && A->GetValidLivePowerPointElement())
          Port = rvpPowerPoint;
        else if (P->PresentationType() == ptWeb && A->GetLiveWebElement())
          Port = rvpWeb;
      }
      Renderer()->SetNewViewPort(Port);
    }
  }
  FActiveState->ClearScreen = FClearScreen && !FLogoScreen;
  StartTransition();
}

void TkvShowController::Prepare() {
  if (!PaintsFrames()) return;
  try {
    if (TkvSlide* S = FPaintState->Slide()) {
      PrepareSlide(S, false);
    } else {
      PrepareSlide(FActiveState->Slide(), false);
      PrepareSlide(FLastActiveState->Slide(), false);
    }
  } catch (...) {
    // A slide that cannot be prepared is painted as it is: the frame goes on.
  }
}

void TkvShowController::Render() {
  if (!PaintsFrames()) return;
  TkvGoLiveState Rendered;
  TkvSlide* Active = FActiveState->Slide();
  TkvSlide* Parked = FPaintState->Slide();
  if (Parked && !Parked->Showing()) {
    Rendered = FPaintState->State;
    Parked->SetSlideStartPos();
    FPausedState->Assign(*FPaintState);
    if (TkvPowerPointResourceData* D = Parked->GetLivePowerPointResourceData()) {
      D->SetCurrentSlide(Parked->SlideNo());
    } else if (TkvSlideElement* E = Active ? Active->GetLiveBuildVideoControlElement() : nullptr) {
      // A live build video under black or logo moves to the parked slide as a slide show does.
      if (TkvElementPainter* F = E->ForegroundPainter())
        if (auto* B = dynamic_cast<TkvBuildVideoControlResourceData*>(F->ResourceData()))
          B->SetCurrentSlide(Parked->SlideNo());
    }
    if (Active && !Active->Showing()) Active->ShowSlide();
    RenderSlides(lsPaint, nullptr, Active, false, FActiveState->ClearScreenActive);
  } else {
    TkvSlide* Last = FLastActiveState->Slide();
    if (Last && !Last->Showing()) Last->ShowSlide();
    if (Active && !Active->Showing()) Active->ShowSlide();
    Rendered = FActiveState->State;
    TkvPresentationsRenderer* R = Renderer();
    if (FMainShowController && FDisplayMode == dmLive && R->FViewPort == rvpDirectX &&
        (R->NewViewPort() == rvpPowerPoint || R->NewViewPort() == rvpWeb)) {
      // The output keeps the previous picture while the renderer changes view port.
      RenderSlides(FLastActiveState->State, nullptr, Last, false, FLastActiveState->ClearScreenActive);
    } else if (Last) {
      RenderSlides(FActiveState->State, Last, Active, FLastActiveState->ClearScreenActive, FActiveState->ClearScreen);
    } else {
      RenderSlides(FActiveState->State, nullptr, Active, false, FActiveState->ClearScreenActive);
    }
  }
  if (Rendered == lsUnBlack || Rendered == lsUnLogo) FPausedState->Clear();
  // A go-live state is rendered once; later frames paint the same slide plainly.
  FActiveState->State = lsNone;
  FActiveState->PresState = lsNone;
}

void TkvShowController::EndPaint() {
  if (!PaintsFrames()) return;
  if (FPaintState->Slide()) {
    FPaintState->Clear();
    PlayBackTypeChange();
  } else if (FActiveState->Slide()) {
    FinishStateChange();
  }
  const bool Changed = CalculateProgressLow(true);
  // This frame answers every paint request made while it was painted.
  RemoveUpdateFlag(scuPaint);
  // One report waits at a time; it reads the progress under the lock the frames write it under.
  if (Changed && !FDestroying && !FWaitingUpdateProgress.exchange(true))
    FMsgHandle->Queue(TkvMsgMethod([this] {
      FWaitingUpdateProgress = false;
      TkvShowControllerLock L(this);
      UpdateProgress();
    }));
}

void TkvShowController::RenderActiveState() {
  if (!PaintsFrames()) return;
  if (TkvSlide* P = FPausedState->Slide()) {
    PrepareSlide(P, false);
    RenderSlides(lsPaint, nullptr, P, false, false);
  } else {
    RenderSlides(lsPaint, nullptr, FActiveState->Slide(), false, false);
  }
}

void TkvShowController::RenderLastState() {
  if (!PaintsFrames()) return;
  RenderSlides(lsPaint, nullptr, FLastActiveState->Slide(), false, false);
}

bool TkvShowController::FreezeGDIResources(const TkvShowControllerRenderState& FromState,
                                           const TkvShowControllerRenderState& ToState) {
  if (FDisplayMode != dmLive) return false;
  TkvSlide* From = FromState.Slide();
  TkvSlide* To = ToState.Slide();
  if (!From || PresentationOf(From) == PresentationOf(To)) return false;
  if (OfType(From, ptPowerPoint)) {
    From->HideSlide();
    if (TkvPowerPointResourceData* D = From->GetLivePowerPointResourceData()) {
      TkvPowerPointResourceData* Next = To && OfType(To, ptPowerPoint) ? To->GetLivePowerPointResourceData() : nullptr;
      if (Next != D) {
        // The show leaving the screen holds its picture for the change.
        D->FTransitioning = true;
        return true;
      }
    }
    return false;
  }
  if (OfType(From, ptWeb)) {
    From->HideSlide();
    if (TkvSlideElement* E = From->GetLiveWebElement()) {
      for (TkvElementPainter* F : {E->BackgroundPainter(), E->ForegroundPainter()}) {
        if (auto* D = F != nullptr ? dynamic_cast<TkvWebResourceData*>(F->ResourceData()) : nullptr) {
          // The page leaving the screen is held as a still for the change.
          D->SetTransitioning(true);
          return true;
        }
      }
    }
  }
  return false;
}

void TkvShowController::RefreshMessageAlerts() {
  TkvShowControllerLock L(this);
  BeginUpdate();
  try {
    if (TkvSlide* S = CurrentSlide()) S->RefereshMessageAlerts();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ---------------------------------------------------------------------------
// Paint routine
// ---------------------------------------------------------------------------

void TkvShowController::RenderSlides(TkvGoLiveState GoLiveState, TkvSlide* FromSlide, TkvSlide* ToSlide,
                                     bool FromClearScreen, bool ToClearScreen) {
  FLastSlidePainted = ToSlide;
  if (ToSlide) {
    FLastRevisionPainted = ToSlide->LayoutRev();
    FLastThumbRevPainted = ToSlide->ThumbDesiredRev();
    if (TkvPresentation* P = ToSlide->Presentation()) P->PaintEvent()->SetEvent();
  } else {
    FLastRevisionPainted = 0;
    FLastThumbRevPainted = 0;
  }
  if (FDisplayMode == dmThumbs) {
    RenderThumbnail(ToSlide, ToClearScreen, FOutputWidth, FOutputHeight);
    return;
  }
  // A repaint leaves a running transition where it is (the editor's transition preview
  // repaints it as it runs).
  if (FdxTransitionHandle && ToSlide && (GoLiveState != lsPaint || FDisplayMode == dmPreviewEditorTransition)) {
    RenderTransition(FromSlide, ToSlide, FromClearScreen, ToClearScreen);
    return;
  }
  PaintSlideDirect(ToSlide, ToClearScreen);
  if (GoLiveState != lsPaint) {
    if (ToSlide) ToSlide->SetViewPercent(1);
    if (FromSlide && FromSlide != ToSlide) FromSlide->SetViewPercent(0);
  }
}

void TkvShowController::PaintSlideDirect(TkvSlide* ToSlide, bool ToClearScreen) {
  if ((FDisplayMode == dmEdit || FDisplayMode == dmPreviewEditorTransition) && FMainShowController) {
    Renderer()->Clear(TkvStyleResource::GetColor(u"kv.preseditor.clr", u""));
    PaintEditBackground();
  }
  if (ToSlide) ToSlide->Paint(ToClearScreen, 0);
  // The editor's frames and snap guides over the slide, then its carets and the rubber band of
  // a selection under way; a theme being edited shows its frames on the other outputs too. The
  // close-live icon goes over everything.
  if (FDisplayMode == dmEdit) {
    if (ToSlide && !FPreviewMode) {
      ToSlide->PaintElementFrames();
      ToSlide->SnapToGuides(true);
    }
    PaintCaret();
    PaintDragCaret();
    if (FMouseHighlight) PaintRubberBand();
  } else if (ToSlide && ToSlide->Presentation() && ToSlide->Presentation()->IsThemeEdit()) {
    ToSlide->PaintElementFrames();
  }
  PaintCloseLiveIcon();
}

void TkvShowController::PaintEditBackground() {
  TkvPresentationsRenderer* R = Renderer();
  const Ref<IkvContext> C = R ? R->Context() : nullptr;
  if (!C) return;
  C->Clear(0xFF000000, R->DisplayArea());
  C->ResetStates();
  C->ResetWorldMatrix();
}

// ---------------------------------------------------------------------------
// Thumbnails
// ---------------------------------------------------------------------------

void TkvShowController::PaintThumbnail() {
  TkvShowControllerLock L(this);
  TkvSlide* S = CurrentSlide();
  if (!S) return;
  const TkvPresentationDisplayMode Mode = FDisplayMode;
  SetDisplayMode(dmThumbs);
  try {
    TkvPresentation* P = S->Presentation();
    if (P) P->BeginLoad();
    try {
      PrepareSlide(S, false);
    } catch (...) {
      if (P) P->EndLoad();
      throw;
    }
    if (P) P->EndLoad();
    S->SetFirstSlide(true);
    RenderSlides(lsPaint, nullptr, S, false, FClearScreen);
  } catch (...) {
    SetDisplayMode(Mode);
    throw;
  }
  SetDisplayMode(Mode);
}

void TkvShowController::RenderThumbnail(TkvSlide* Slide, bool ClearScreen, int32_t Width, int32_t Height) {
  if (!Slide) return;
  // A plain pixel buffer: any thread may make it.
  std::unique_ptr<TkvBitmap> Bitmap = TkvBitmap::CreateBitmap(btGUI, Width, Height);
  TkvPresentationsRenderer* R = Renderer();
  const Ref<IkvContext> C = R ? R->Context() : nullptr;
  if (!C) return;
  FThumbnailResultGood = C->BeginScene();
  if (!FThumbnailResultGood) return;
  const Ref<IkvTexture> T = C->CreateTexture2(uint32_t(std::max(FOutputWidth, 1)), uint32_t(std::max(FOutputHeight, 1)),
                                              Bitmap->PixelFormat(), {rtRenderTarget}, nullptr);
  if (!T) {
    C->EndScene();
    return;
  }
  RenderSlideToTexture(C, T, Slide, ClearScreen);
  C->EndScene();
  C->EndRenderLoop(true);
  C->CopyTo(Bitmap.get(), T);

  // Cut to the presentation's own aspect, then brought to the full height.
  TkvPresentation* P = Slide->Presentation();
  const double Aspect = P ? P->AspectRatio() : 0;
  if (Aspect != 0 && Width > 0 && Height > 0) {
    TRect Fit(0, 0, Width, Height);
    const double Own = Round4(Aspect), Painter = Round4(double(Width) / double(Height));
    if (Own > Painter) {
      const int32_t H = int32_t(std::nearbyint(double(Width) / Aspect));
      Fit = TRect(0, (Height - H) / 2, Width, (Height - H) / 2 + H);
    } else if (Own < Painter) {
      const int32_t W = int32_t(std::nearbyint(double(Height) * Aspect));
      Fit = TRect((Width - W) / 2, 0, (Width - W) / 2 + W, Height);
    }
    if (Fit.Width() > 0 && Fit.Height() > 0 && (Fit.Width() != Width || Fit.Height() != Height)) {
      Bitmap = CropBitmap(*Bitmap, Fit);
      if (Fit.Height() != Height)
        Bitmap->Resize(int32_t(std::nearbyint(double(Fit.Width()) * Height / Fit.Height())), Height);
    }
  }
  if (P && P->WantThumbnail()) {
    P->SetThumbnail(std::move(Bitmap));
    P->SetThumbRev(P->ThumbDesiredRev());
  } else {
    Slide->SetThumbnail(std::move(Bitmap));
    Slide->SetThumbRev(Slide->ThumbDesiredRev());
  }
}

void TkvShowController::RenderSlideToTexture(const Ref<IkvContext>& Context, const Ref<IkvTexture>& Texture,
                                             TkvSlide* Slide, bool ClearScreen) {
  const TkvContextRenderTargetInfo Saved = Context->SetRenderTarget(Texture);
  const TkvContextBufferingInfo Buffering =
      Context->GetDims()->StartBuffering(TkvVectorRectF(0, 0, float(Texture->GetWidth()), float(Texture->GetHeight())));
  try {
    Context->Clear(0);
    // Element frames are not painted into thumbnails.
    Slide->Paint(ClearScreen, 0);
  } catch (...) {
    Context->GetDims()->EndBuffering(Buffering);
    Context->RestoreRenderTarget(Saved);
    throw;
  }
  Context->GetDims()->EndBuffering(Buffering);
  Context->RestoreRenderTarget(Saved);
}
