// The transitions between what the output shows: which change starts one and with which
// effect (the slide's transition style), the frames composed from the outgoing and incoming
// slides through the effect (with the backgrounds blended apart when they are locked), and the
// end of a transition, which finishes the change of slides.
#include <cmath>
#include <memory>

#include "KV.StyleResource.FMX.h"
#include "LM.Presentations.h"
#include "LM.PresentationsTransition8.h"
#include "LM.ShowController.h"
#include "LM.SlideElementPowerPoint.h"

namespace {

// The plain blend: the fixed transition of the options screen, and the background blend.
constexpr char16_t kPlainBlend[] = u"kvDXBlend";

bool NeverTransitions(TkvSlide* S) {
  TkvPresentation* P = S->Presentation();
  if (!P) return false;
  const TkvPresentationType T = P->PresentationType();
  return T == ptPowerPoint || T == ptWeb || T == ptNursery || T == ptMessage;
}

bool Missing(const Variant& V) { return VarIsEmpty(V) || VarIsNull(V) || VarToStr(V).empty(); }

int32_t IntegerOf(const Variant& V) {
  if (Missing(V)) return 0;
  try {
    return V.AsInteger();
  } catch (const Exception&) {
    return 0;  // a stored value of no number's text counts as none
  }
}

bool BooleanOf(const Variant& V) {
  if (Missing(V)) return false;
  try {
    return V.AsBoolean();
  } catch (const Exception&) {
    return false;
  }
}

bool TransitioningShow(TkvSlide* S) {
  TkvPowerPointResourceData* D = S ? S->GetLivePowerPointResourceData() : nullptr;
  return D && D->FTransitioning;
}

void LeaveTransitioning(TkvSlide* S) {
  if (TkvPowerPointResourceData* D = S ? S->GetLivePowerPointResourceData() : nullptr) D->FTransitioning = false;
}

TkvVectorRectF OutputRectOf(TkvSlide* S) { return S ? S->OutputRect() : TkvVectorRectF(); }

}  // namespace

void TkvShowController::StartTransition() {
  if (FDisplayMode == dmThumbs || FDisplayType == dtFoldBack || FActiveState->State == lsNone) return;
  EndTransition(true);
  const TkvGoLiveState State = FActiveState->State;
  TkvSlide* Active = FActiveState->Slide();
  if (State == lsReset || State == lsPaint || !Active || NeverTransitions(Active)) return;
  const bool Mode = (FDisplayMode == dmPreview && State != lsNextPresentation) || FDisplayMode == dmLive ||
                    FDisplayMode == dmFoldBack || FDisplayMode == dmPreviewTransition ||
                    FDisplayMode == dmPreviewEditorTransition;
  if (!Mode) return;

  // Entering black, logo or clear screen takes the transition of the slide that covers the
  // output; leaving it, that of the slide that covered it.
  String Section = u"TransitionIn";
  TkvSlide* StyleSlide = Active;
  switch (State) {
    case lsBlack: Section = u"TransitionInBlack"; break;
    case lsUnBlack:
      Section = u"TransitionInBlack";
      StyleSlide = FLastActiveState->Slide();
      break;
    case lsLogo: Section = u"TransitionInLogo"; break;
    case lsUnLogo:
      Section = u"TransitionInLogo";
      StyleSlide = FLastActiveState->Slide();
      break;
    case lsClear: Section = u"TransitionInClear"; break;
    case lsUnClear:
      Section = u"TransitionInClear";
      StyleSlide = FLastActiveState->Slide();
      break;
    default: break;
  }
  if (!StyleSlide) return;

  String UID;
  int32_t Duration = 0;
  Variant Easing;
  bool Mirror = false, LockBackground = false;
  if (State == lsOptions || State == lsRestoreOptions) {
    UID = kPlainBlend;
    Duration = 500;
    Easing = Variant(2);
  } else {
    UID = VarToStr(StyleSlide->GetStylePropertyValue(Section, u"UID"));
    Duration = IntegerOf(StyleSlide->GetStylePropertyValue(Section, u"Duration"));
    Easing = StyleSlide->GetStylePropertyValue(Section, u"Easing");
    if (Missing(Easing)) Easing = StyleSlide->GetStylePropertyValue(Section, u"Ramp");
    Mirror = BooleanOf(StyleSlide->GetStylePropertyValue(Section, u"MirrorEasing"));
    LockBackground = BooleanOf(StyleSlide->GetStylePropertyValue(Section, u"LockBackground")) && UID != kPlainBlend;
  }
  if (UID.empty() || Duration <= 0) return;

  // The rectangle both slides cover, in whole output pixels.
  TkvSlide* Last = FLastActiveState->Slide();
  const TkvVectorRectF U = TkvVectorRectF::Union(OutputRectOf(Last ? Last : Active), OutputRectOf(Active));
  const int32_t X = int32_t(std::lround(U.Left)), Y = int32_t(std::lround(U.Top));
  uint32_t W = uint32_t(std::max(0L, std::lround(U.Left + U.Width) - X));
  uint32_t H = uint32_t(std::max(0L, std::lround(U.Top + U.Height) - Y));
  TkvPresentationsRenderer* R = Renderer();
  const Ref<IkvContext> C = R ? R->Context() : nullptr;
  if (!C || W == 0 || H == 0) return;
  C->TextureDims(W, H);

  // The registry is made on the main thread at start; until then nothing transitions.
  TkvPresentationsTransition* Registry = MadePresentationsTransition();
  if (!Registry) return;
  std::unique_ptr<TkvPresentationsTransitionHandleFX> Handle = Registry->CreateTransitionHandle(UID);
  if (!Handle) return;
  {
    std::unique_ptr<TkvPropertySet> Values = StyleSlide->CreateTransitionValues(Handle.get(), Section);
    if (Handle->Init(C, X, Y, int32_t(W), int32_t(H), uint32_t(Duration), Easing, Mirror, Values.get()) != 0) return;
  }
  std::unique_ptr<TkvPresentationsTransitionHandleFX> Background;
  if (LockBackground) {
    Background = Registry->CreateTransitionHandle(kPlainBlend);
    if (Background &&
        Background->Init(C, X, Y, int32_t(W), int32_t(H), uint32_t(Duration), Easing, Mirror, nullptr) != 0)
      Background.reset();
  }
  FdxTransitionHandle = std::move(Handle);
  FdxTransitionHandleBK = std::move(Background);
  // Without its blend the backgrounds run through the effect with the rest.
  FdxTransitionLockBK = FdxTransitionHandleBK != nullptr;
  StartAnimation();
}

void TkvShowController::EndTransition(bool Force) {
  if (FDisplayMode == dmThumbs || !FdxTransitionHandle || !FActiveState->Slide()) return;
  if (!Force && !FdxTransitionHandle->Done()) return;
  StopAnimation();
  FreeTransitionHandles();
  FinishStateChange();
}

void TkvShowController::FreeTransitionHandles() {
  // The effects' device objects go while the context is current. Off the thread that paints
  // (the presentations cleared on the main thread) the caller holds the controller's lock,
  // which a frame takes after the context's, so the context cannot be locked here: the
  // handles wait for the next frame.
  TkvPresentationsRenderer* R = Renderer();
  const bool OffPaintThread = R && R->Context() && R->ThreadContext() != GetCurrentThreadId();
  if (OffPaintThread) {
    if (FdxTransitionHandle) FRetiredTransitionHandles.push_back(std::move(FdxTransitionHandle));
    if (FdxTransitionHandleBK) FRetiredTransitionHandles.push_back(std::move(FdxTransitionHandleBK));
  } else {
    FdxTransitionHandle.reset();
    FdxTransitionHandleBK.reset();
  }
  FdxTransitionLockBK = false;
}

void TkvShowController::FreeRetiredTransitionHandles(bool LockContext) {
  if (FRetiredTransitionHandles.empty()) return;
  TkvPresentationsRenderer* R = Renderer();
  const Ref<IkvContext> C = LockContext && R ? R->Context() : nullptr;
  if (C) C->LockPaint();
  FRetiredTransitionHandles.clear();
  if (C) C->UnLockPaint();
}

void TkvShowController::FinishStateChange() {
  if (FdxTransitionHandle) return;
  TkvSlide* Active = FActiveState->Slide();
  LeaveTransitioning(Active);
  bool Changed = false;
  if (TkvSlide* Last = FLastActiveState->Slide()) {
    LeaveTransitioning(Last);
    if (Last != Active) {
      Last->HideSlide();
      Last->SetViewPercent(0);
    }
    FLastActiveState->Clear();
    Changed = true;
  }
  if (Active) {
    Active->SetViewPercent(1);
    FActiveState->ClearScreenActive = FActiveState->ClearScreen;
  }
  if (FDeletePresentation) {
    FDeletePresentation->SetDeleted(true);
    FDeletePresentation = nullptr;
    Changed = true;
  }
  if (Changed) FreeDeletedPresentations();
}

// ---------------------------------------------------------------------------
// Composing a frame
// ---------------------------------------------------------------------------

void TkvShowController::RenderTransition(TkvSlide* FromSlide, TkvSlide* ToSlide, bool FromClearScreen,
                                         bool ToClearScreen) {
  TkvPresentationsTransitionHandleFX& Handle = *FdxTransitionHandle;
  const uint32_t W = uint32_t(Handle.TextureWidth()), H = uint32_t(Handle.TextureHeight());
  const TPointF Offset(float(Handle.TextureOffsetX()), float(Handle.TextureOffsetY()));
  if (W != FLastTextureWidth || H != FLastTextureHeight) {
    // Another size: this controller's pooled targets of the old one go.
    CleanUpRenderTargetBuffer();
    FLastTextureWidth = W;
    FLastTextureHeight = H;
  }
  const Ref<IkvContext> C = Renderer()->Context();
  Ref<IkvTexture> Source = C->GetRenderTargetFromBuffer(W, H, &FRenderTargetList);
  Ref<IkvTexture> Destination = C->GetRenderTargetFromBuffer(W, H, &FRenderTargetList);
  Ref<IkvTexture> Result = C->GetRenderTargetFromBuffer(W, H, &FRenderTargetList);
  if (!Source || !Destination || !Result) {
    // No target this frame: the slide is shown as it is, and the next frame tries again.
    PaintSlideDirect(ToSlide, ToClearScreen);
    ToSlide->SetViewPercent(1);
    if (FromSlide && FromSlide != ToSlide) FromSlide->SetViewPercent(0);
    return;
  }
  const TkvVectorRectF OutRect = TkvVectorRectF::Union(OutputRectOf(FromSlide), OutputRectOf(ToSlide));
  float Percent = 0, PercentRev = 1;
  Handle.GetPercents(Percent, PercentRev);
  if (FromSlide != ToSlide) {
    // The sound of the two slides crosses over with the picture.
    if (FromSlide) FromSlide->SetViewPercent(1 - Percent);
    ToSlide->SetViewPercent(Percent);
  }
  const TkvVectorRectF Whole(0, 0, float(W), float(H));
  const bool LockBK = FdxTransitionLockBK && FdxTransitionHandleBK;
  if (!LockBK) {
    PaintSlideToTarget(FromSlide, FromClearScreen, Source, Offset, 0);
    PaintSlideToTarget(ToSlide, ToClearScreen, Destination, Offset, 0);
  } else {
    // The backgrounds are blended by themselves into the result; the rest of each slide then
    // runs through the effect over them.
    PaintSlideToTarget(FromSlide, FromClearScreen, Source, Offset, 1);
    PaintSlideToTarget(ToSlide, ToClearScreen, Destination, Offset, 1);
    const TkvContextRenderTargetInfo Saved = C->SetRenderTarget(Result);
    const TkvContextBufferingInfo Buffering = C->GetDims()->StartBuffering(Whole);
    try {
      C->ResetWorldMatrix();
      C->ResetStates();
      C->Clear(0);
      FdxTransitionHandleBK->Step(Percent, PercentRev, Source, Destination);
      PaintSlideToTarget(FromSlide, FromClearScreen, Source, Offset, 2);
      PaintSlideToTarget(ToSlide, ToClearScreen, Destination, Offset, 2);
    } catch (...) {
      C->GetDims()->EndBuffering(Buffering);
      C->RestoreRenderTarget(Saved);
      throw;
    }
    C->GetDims()->EndBuffering(Buffering);
    C->RestoreRenderTarget(Saved);
  }
  {
    const TkvContextRenderTargetInfo Saved = C->SetRenderTarget(Result);
    C->ResetWorldMatrix();
    C->ResetStates();
    if (!LockBK) C->Clear(0);
    const TkvContextBufferingInfo Buffering = C->GetDims()->StartBuffering(Whole);
    try {
      Handle.Step(Percent, PercentRev, Source, Destination);
    } catch (...) {
      C->GetDims()->EndBuffering(Buffering);
      C->RestoreRenderTarget(Saved);
      throw;
    }
    C->GetDims()->EndBuffering(Buffering);
    C->RestoreRenderTarget(Saved);
  }
  if ((FDisplayMode == dmEdit || FDisplayMode == dmPreviewEditorTransition) && FMainShowController) {
    Renderer()->Clear(TkvStyleResource::GetColor(u"kv.preseditor.clr", u""));
    PaintEditBackground();
  }
  const TkvSamplerStateValue Filter = C->SetFilterState(tsampv_Linear);
  C->RenderTexture(Result, OutRect, OutRect, false, false, 0);
  C->SetFilterState(Filter);
}

void TkvShowController::PaintSlideToTarget(TkvSlide* Slide, bool ClearScreen, const Ref<IkvTexture>& Target,
                                           const TPointF& Offset, uint8_t PaintPart) {
  const Ref<IkvContext> C = Renderer()->Context();
  const TkvContextRenderTargetInfo Saved = C->SetRenderTarget(Target);
  try {
    // A slide show or web page leaving the screen shows its still picture on black.
    C->Clear(TransitioningShow(Slide) ? 0xFF000000 : 0);
    if (Slide) {
      TkvShowControllerBase* Own = Slide->ShowController();
      TkvPresentationsRendererBase* OwnRenderer = Own ? Own->Renderer() : nullptr;
      const Ref<IkvContext> OwnContext = OwnRenderer ? OwnRenderer->FContext : nullptr;
      const Ref<IkvContextDims> Dims = (OwnContext ? OwnContext : C)->GetDims();
      TkvVectorRectF Rect(0, 0, float(Target->GetWidth()), float(Target->GetHeight()));
      Rect.Offset(Offset.X, Offset.Y);
      const TkvContextBufferingInfo Buffering = Dims->StartBuffering(Rect);
      try {
        Slide->Paint(ClearScreen, PaintPart);
      } catch (...) {
        Dims->EndBuffering(Buffering);
        throw;
      }
      Dims->EndBuffering(Buffering);
      if (Own && Own->DisplayMode() == dmEdit && !Own->PreviewMode()) Slide->PaintElementFrames();
    }
  } catch (...) {
    C->RestoreRenderTarget(Saved);
    throw;
  }
  C->RestoreRenderTarget(Saved);
}
