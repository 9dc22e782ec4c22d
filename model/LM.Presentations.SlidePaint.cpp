// A slide on its way live: the live element getters, resource data, the prepare pass and the
// paint of its elements; and the element's own paint.
#include <algorithm>
#include <cmath>
#include <memory>

#include "KV.Context.h"
#include "KV.ContextVertex.h"
#include "KV.Thread.h"
#include "LM.Presentations.h"
#include "LM.SlideElementBuffer.h"

namespace {

// A texture's alpha times the factor's, in one tint colour; blended over what is there.
void SetTintedTextureStates(IkvContext* C, TkvVertexBuffer* Vertices, TColor Tint, uint32_t Alpha) {
  C->SetRenderState(rsSrcBlend, rsvBlendSrcAlpha);
  C->SetRenderState(rsDstBlend, rsvBlendInvSrcAlpha);
  C->SetRenderState(rsSeparateAlphaBlend, rsvTrue);
  C->SetRenderState(rsSrcBlendAlpha, rsvBlendOne);
  C->SetRenderState(rsDstBlendAlpha, rsvBlendInvSrcAlpha);
  Vertices->SetColor(GDIColorToAlphaColor(Tint) | 0xFF000000);
  C->SetTextureStageState(tssColorOp, 1);
  C->SetTextureStageState(tssColorArg1, 4);
  C->SetTextureStageState(tssAlphaOp, 2);
  C->SetTextureStageState(tssAlphaArg1, 16);
  C->SetTextureStageState(tssAlphaArg2, 8);
  C->SetTFactorColor(TAlphaColor(Alpha << 24 | 0x00FFFFFF));
}

// Round(Percent1/100 x Percent2/100 x 255), each percentage clamped to 0..100 at use.
uint32_t AlphaOf(int32_t Percent1, int32_t Percent2) {
  const double A = std::nearbyint(std::clamp(Percent1, 0, 100) / 100.0 * std::clamp(Percent2, 0, 100) / 100.0 * 255);
  return uint32_t(A);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Live element
// ---------------------------------------------------------------------------------------------

namespace {

// The controller shows the main live output.
bool LiveMain(TkvShowControllerBase* SC) {
  return SC != nullptr && SC->DisplayMode() == dmLive && SC->DisplayType() == dtMain;
}

}  // namespace

TkvSlideElement* TkvSlide::GetLivePowerPointElement() {
  TkvPresentation* P = Presentation();
  if (P == nullptr || !LiveMain(ShowController()) || P->PresentationType() != ptPowerPoint) return nullptr;
  return FElementList->FindByUID(u"POWERPOINT");
}

TkvSlideElement* TkvSlide::GetLiveWebElement() {
  TkvPresentation* P = Presentation();
  if (P == nullptr || !LiveMain(ShowController()) || P->PresentationType() != ptWeb) return nullptr;
  return FElementList->FindByUID(u"WEB");
}

TkvSlideElement* TkvSlide::GetLiveBuildVideoControlElement() {
  if (!LiveMain(ShowController())) return nullptr;
  return FElementList->FindByUID(u"BUILDVIDEOCONTROL");
}

TkvSlideElement* TkvSlide::GetLiveBuildVideoElement() {
  if (!LiveMain(ShowController())) return nullptr;
  return FElementList->FindByElementType(etBuildVideo);
}

// ---------------------------------------------------------------------------------------------
// Resource data and prepare
// ---------------------------------------------------------------------------------------------

void TkvSlide::InitResourceData() {
  if (Prepared()) return;
  if (TkvSlideElement* Live = GetLiveWebElement(); Live != nullptr) {
    Live->InitResourceData();
    return;
  }
  BeginUpdate();
  try {
    for (int32_t I = 0; I < FElementList->Count(); ++I) FElementList->Items(I)->InitResourceData();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkvSlide::AquireResourceData() { FElementList->AquireResourceData(); }

void TkvSlide::ReleaseResourceData() { FElementList->ReleaseResourceData(); }

void TkvSlide::PrepareSlide(bool InThread) {
  if (TkvSlideElement* Live = GetLiveWebElement(); Live != nullptr) {
    if (Live->Prepared()) return;
    if (TkvElementPainter* F = Live->ForegroundPainter(); F != nullptr) F->Prepare(InThread);
    Live->SetPreparedTree(true);
    return;
  }
  if (!FForcePrepare && Prepared()) return;
  if (FForcePrepare)
    for (int32_t I = 0; I < FElementList->Count(); ++I) FElementList->Items(I)->SetPreparedTree(false);
  FForcePrepare = false;
  TkvShowControllerBase* SC = ShowController();
  // A newer request on the controller's prepare thread stops the pass before the next element.
  auto Aborted = [InThread, SC] {
    return InThread && SC != nullptr && SC->FThreadPrepareSlide && SC->FThreadPrepareSlide->AbortThread();
  };
  for (int32_t I = 0; I < FElementList->Count(); ++I) {
    if (Aborted()) return;
    TkvSlideElement* E = FElementList->Items(I);
    if (!E->Prepared()) E->PrepareShape(InThread);
  }
  TkvSlideElement* PowerPoint = GetLivePowerPointElement();
  for (int32_t I = 0; I < FElementList->Count(); ++I) {
    if (Aborted()) return;
    TkvSlideElement* E = FElementList->Items(I);
    if (E->Prepared() || E == PowerPoint) continue;
    E->PreparePainters(InThread);
    // On the prepare thread the painters prepare their data with the controller given up: the
    // slide may have left its presentation or the element its slide meanwhile.
    if (InThread && (FOwner == nullptr || I >= FElementList->Count() || FElementList->Items(I) != E)) return;
  }
}

bool TkvSlide::WaitForPrepareEvent(uint32_t TimeOut) { return TkvEventObj::WaitForSet(FPrepareEvent, TimeOut); }

// ---------------------------------------------------------------------------------------------
// Paint
// ---------------------------------------------------------------------------------------------

void TkvSlide::Paint(bool BackgroundOnly, uint8_t PaintPart) {
  if (FLockPaintCount > 0) return;
  if (BackgroundOnly) PaintPart = 1;
  TkvShowControllerBase* SC = ShowController();
  TkvPresentation* P = Presentation();
  const Ref<IkvContext> C = Context();
  TkvPresentationsRendererBase* R = Renderer();
  // The output rectangle clips the paint outside edit mode; put back at the end.
  bool RestoreViewPort = false;
  TkvVectorRectF SavedViewPort;
  if (SC != nullptr && SC->DisplayMode() != dmEdit && C) {
    const Ref<IkvContextDims> D = C->GetDims();
    SavedViewPort = D->GetViewPortPost();
    RestoreViewPort = true;
    const TkvVectorRectF Out = OutputRect();
    const TkvVectorRectF Buffer = D->GetBufferSize();
    const TkvVectorRectF Whole(TPointF(std::round(Out.Left), std::round(Out.Top)), std::round(Out.Width),
                               std::round(Out.Height));
    if (!(Whole.Left == Buffer.Left && Whole.Top == Buffer.Top && Whole.Width == Buffer.Width &&
          Whole.Height == Buffer.Height)) {
      const float L = Out.Left - Buffer.Left, T = Out.Top - Buffer.Top;
      const float Right = L + Out.Width, Bottom = T + Out.Height;
      const float CL = std::max(0.0f, L), CT = std::max(0.0f, T);
      D->SetViewPortPost(TkvVectorRectF(TPointF(CL, CT), std::max(0.0f, Right - CL), std::max(0.0f, Bottom - CT)));
    }
  }
  try {
    const bool PowerPointShow = P != nullptr && P->PresentationType() == ptPowerPoint;
    const TkvPresentationDisplayType Type = SC != nullptr ? SC->DisplayType() : dtMain;
    const TkvRenderViewPort View = R != nullptr ? R->FViewPort : rvpDirectX;
    for (int32_t Pass = 0; Pass < 2; ++Pass) {
      for (int32_t I = 0; I < FElementList->Count(); ++I) {
        TkvSlideElement* E = FElementList->Items(I);
        const TkvSlideElementType ET = E->ElementType();
        const bool FoldBackStyle = E->ElementStyleType() == estFoldBack;
        if (Type == dtAltOutput && View == rvpPreview && (ET == etFoldBackTarget || FoldBackStyle)) continue;
        if (Type == dtFoldBack) {
          if (View == rvpPreview && (ET == etFoldBackTarget || FoldBackStyle)) continue;
          if (View == rvpDirectX) {
            const bool FrozenHere = R->FFoldBackFrozen && R->FFoldBackFrozenSlide == this;
            if (ET == etFoldBackTarget) {
              if (R->FFoldBackFrozen && !FrozenHere) continue;
            } else if (FoldBackStyle && (!R->FFoldBackFrozen || FrozenHere)) {
              continue;
            }
          }
        }
        if (ET == etAudio || ET == etComment || E->Hidden()) continue;
        const String& UID = E->UID();
        const bool Background = UID == u"BACKGROUND";
        if (PowerPointShow && (Background || (ET == etBuildVideo && SC != nullptr && SC->DisplayMode() == dmThumbs)))
          continue;
        if (UID == u"COPYRIGHT" && !FFirstSlide) {
          const Variant V = E->GetStylePropertyValue(u"Song_Copyright_Attributes", u"First_Slide_Only");
          bool FirstOnly = false;
          try {
            FirstOnly = !VarIsClear(V) && V.AsBoolean();
          } catch (const Exception&) {  // a value of another type reads as not set
          }
          if (FirstOnly) continue;
        }
        const bool Base = Background || ET == etFoldBackTarget || FoldBackStyle;
        if (Base != (Pass == 0)) continue;
        if ((PaintPart == 1 && !Background) || (PaintPart == 2 && Background)) continue;
        E->Paint();
      }
    }
    if (SC != nullptr && SC->DisplayMode() == dmEdit)
      for (int32_t I = 0; I < FElementList->Count(); ++I) {
        TkvSlideElement* E = FElementList->Items(I);
        if (E->ElementType() == etAudio || E->ElementType() == etComment) E->Paint();
      }
  } catch (...) {
    if (RestoreViewPort) C->GetDims()->SetViewPortPost(SavedViewPort);
    throw;
  }
  if (RestoreViewPort) C->GetDims()->SetViewPortPost(SavedViewPort);
}

// ---------------------------------------------------------------------------------------------
// Element paint
// ---------------------------------------------------------------------------------------------

void TkvSlideElement::Paint() {
  TkvShowControllerBase* SC = ShowController();
  if (SC == nullptr || SC->Renderer() == nullptr) return;
  const bool Shown = (!Hidden() && Width() != 0 && Height() != 0) || FElementType == etWeb ||
                     FElementType == etPowerPoint || FElementType == etBuildVideoControl || Fuid == u"POWERPOINT";
  if (!Shown) return;
  const bool HasData = (FBackgroundPainter && FBackgroundPainter->ResourceData() != nullptr) ||
                       (FForegroundPainter && FForegroundPainter->ResourceData() != nullptr);
  if (!HasData && !HasVisibleBorder() && SC->DisplayMode() != dmEdit) return;
  const bool ShadowOn = Shadow() && ShadowOpacity() > 0;
  bool RenderShadow = false;
  if (ShadowOn) {
    const TkvVectorRectF Clip = ClipRect();
    if (Clip.Width != FLastShadowClipRect.Width || Clip.Height != FLastShadowClipRect.Height) FShadowTexture = nullptr;
    RenderShadow = !FShadowTexture;
  }
  std::unique_ptr<TkvSlideElementBuffer> Buffer;
  try {
    if (ShadowOn && !RenderShadow) PaintShadow(nullptr, FShadowTexture);
    if (RenderShadow) Buffer = TkvSlideElementBuffer::CreateBuffer(this);
    if (FBackgroundPainter) FBackgroundPainter->Paint();
    if (FForegroundPainter) FForegroundPainter->Paint();
    PaintBorder();
    if (Buffer) {
      Buffer->EndBuffering();
      if (RenderShadow) {
        FShadowTexture = CreateShadowTexture(Buffer.get());
        PaintShadow(Buffer.get(), FShadowTexture);
      }
      Buffer->PaintRenderBuffer();
    }
  } catch (...) {
    Buffer.reset();
    ClearRenderTargets();
    throw;
  }
  Buffer.reset();
  ClearRenderTargets();
}

void TkvSlideElement::ClearRenderTargets() {
  std::vector<Ref<IInterface>> Lent;
  {
    std::lock_guard L(FRenderTargetList.Lock);
    Lent.swap(FRenderTargetList.Items);
  }
}

int32_t TkvSlideElement::EffectRadius(int32_t Setting) const {
  if (Setting == 0) return 0;
  const double R = std::nearbyint(double(Setting) * double(WindowScale()) * double(Zoom()));
  return int32_t(std::clamp(R, 1.0, 255.0 * 64));
}

Ref<IkvTexture> TkvSlideElement::CreateShadowTexture(TkvSlideElementBuffer* Buffer) {
  if (!Shadow() || ShadowOpacity() <= 0 || Buffer == nullptr) return nullptr;
  const Ref<IkvContext> C = Context();
  if (!C) return nullptr;
  const double R = EffectRadius(ShadowRadius());
  const TkvVectorRectF& Rect = Buffer->ScreenMinMaxDims;
  const double W = std::ceil(Rect.Width + 2 * R), H = std::ceil(Rect.Height + 2 * R);
  const double Nudge = R != 0 ? 0.07 * R : 0;
  const TkvVectorRectF Place(TPointF(float(R + Nudge), float(R + Nudge)), Rect.Width, Rect.Height);
  // The copy is made in a target of its own; without the controller's blur filter it stays sharp.
  const Ref<IkvTexture> Result = C->GetRenderTargetFromBuffer(uint32_t(W), uint32_t(H), &FRenderTargetList);
  if (!Result) return nullptr;
  const Ref<IkvContextDims> D = C->GetDims();
  const TkvContextRenderTargetInfo Saved = C->SetRenderTarget(Result);
  const TkvContextBufferingInfo Info = D->StartBuffering(TkvVectorRectF(TPointF(0, 0), float(W), float(H)));
  try {
    C->ResetWorldMatrix();
    C->ResetStates();
    C->Clear(0);
    C->RenderTexture(Buffer->RenderTexture, D->ScreenToWorldPaintNPA(Place), tsampv_Point);
  } catch (...) {
    D->EndBuffering(Info);
    C->RestoreRenderTarget(Saved);
    throw;
  }
  D->EndBuffering(Info);
  C->RestoreRenderTarget(Saved);
  FLastShadowClipRect = ClipRect();
  return Result;
}

void TkvSlideElement::PaintShadow(TkvSlideElementBuffer* Buffer, const Ref<IkvTexture>& ShadowTex) {
  if (!ShadowTex) return;
  TkvShowControllerBase* SC = ShowController();
  const Ref<IkvContext> C = Context();
  if (SC == nullptr || !C) return;
  const double Angle = double(ShadowAngle()) * M_PI / 180.0;
  const TPointF Offset = SC->ValToScreen(
      TPointF(float(ShadowOffset() * std::cos(Angle)), float(-double(ShadowOffset()) * std::sin(Angle))));
  TkvVectorRectF Rect = Buffer != nullptr ? Buffer->ScreenMinMaxDims : TkvSlideElementBuffer::AlignedRect(ClipRect());
  const float R = float(EffectRadius(ShadowRadius()));
  Rect = TkvVectorRectF(TPointF(Rect.Left + Offset.X - R, Rect.Top + Offset.Y - R), Rect.Width + 2 * R,
                        Rect.Height + 2 * R);
  const Ref<IkvContextDims> D = C->GetDims();
  const std::unique_ptr<TkvVertexBuffer> Vertices = TkvVertexBuffer::Create3D(D->ScreenToWorldPaintNPA(Rect));
  C->ResetWorldMatrix();
  C->ResetStates();
  SetTintedTextureStates(C.get(), Vertices.get(), ShadowColor(), AlphaOf(Opacity(), ShadowOpacity()));
  C->RenderTexture(ShadowTex, Vertices.get(), tsampv_Linear);
}

void TkvSlideElement::PaintBorder() {
  TkvShowControllerBase* SC = ShowController();
  if (SC == nullptr || !(HasVisibleBorder() || SC->DisplayMode() == dmEdit)) return;
  if (HasShape()) {
    if (FShapePainter) FShapePainter->Paint();
    return;
  }
  const Ref<IkvContext> C = Context();
  if (!FBorderTexture || !C || Border() != ebLine) return;
  const Ref<IkvContextDims> D = C->GetDims();
  const TkvVectorRectF Outer = ScreenOuterDims();
  const TkvVectorRectF Rect = D->ScreenToWorldPaintNPA(
      TkvVectorRectF(TPointF(Outer.Left - 4, Outer.Top - 4), Outer.Width + 8, Outer.Height + 8));
  const TPointF Cut = D->ScreenToWorldPaintDims(TPointF(FLastBorderCutSize + 1, FLastBorderCutSize + 1));
  const std::unique_ptr<TkvVertexBuffer> Vertices = TkvVertexBuffer::CreateCutVertices(
      Rect, Cut, TPointF(FLastBorderCutSize, FLastBorderCutSize),
      TPointF(float(FBorderTexture->GetWidth()), float(FBorderTexture->GetHeight())));
  C->ResetWorldMatrix();
  C->ResetStates();
  if (const int32_t Angle = Rotation(); Angle != 0)
    D->SetWorldMatrix(D->GetWorldMatrix() * Rect.GetAngleMatrix3D(Angle));
  SetTintedTextureStates(C.get(), Vertices.get(), BorderColor(), AlphaOf(Opacity(), BorderOpacity()));
  C->RenderTexture(FBorderTexture, Vertices.get(), tsampv_Linear);
}
