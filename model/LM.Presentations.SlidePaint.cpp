// A slide on its way live: the live element getters, resource data, the prepare pass and the
// paint of its elements; and the element's own paint.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "KV.AdvEditTextBuilder.h"
#include "KV.Context.h"
#include "KV.ContextVertex.h"
#include "KV.Thread.h"
#include "LM.Presentations.h"
#include "LM.SlideElementBuffer.h"
#include "LM.SlideElementPowerPoint.h"
#include "LM.SlideElementText.h"
#include "LM.SlideElementVideo.h"
#include "LM.TokenData.h"
#include "System.ResStrings.h"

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

TkvSlideElement* TkvSlide::GetValidLivePowerPointElement() {
  TkvSlideElement* E = GetLivePowerPointElement();
  if (E == nullptr) return nullptr;
  TkvElementPainter* F = E->ForegroundPainter();
  auto* R = F != nullptr ? dynamic_cast<TkvPowerPointResource*>(F->Resource()) : nullptr;
  return R != nullptr && R->ValidPowerPointVersion() ? E : nullptr;
}

TkvPowerPointResourceData* TkvSlide::GetLivePowerPointResourceData() {
  TkvSlideElement* E = GetValidLivePowerPointElement();
  if (E == nullptr) return nullptr;
  TkvElementPainter* F = E->ForegroundPainter();
  return F != nullptr ? dynamic_cast<TkvPowerPointResourceData*>(F->ResourceData()) : nullptr;
}

TkvSlideElement* TkvSlide::LiveElement() {
  TkvSlideElement* E = GetValidLivePowerPointElement();
  return E != nullptr ? E : GetLiveWebElement();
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
  if (TkvSlideElement* Live = LiveElement(); Live != nullptr) {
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

TkvSlidePreparePin::TkvSlidePreparePin(TkvSlide* Slide) : FSlide(Slide) {
  std::lock_guard<std::mutex> G(FSlide->FPinLock);
  ++FSlide->FPreparePins;
}

TkvSlidePreparePin::~TkvSlidePreparePin() {
  bool Free;
  {
    std::lock_guard<std::mutex> G(FSlide->FPinLock);
    assert(FSlide->FPreparePins > 0 && "prepare pin ended twice");
    if (--FSlide->FPreparePins > 0) return;
    Free = FSlide->FFreeWhenUnpinned;
  }
  std::vector<TkvSlideElement*> Detached;
  Detached.swap(FSlide->FDetachedElements);
  for (TkvSlideElement* E : Detached) delete E;
  if (Free) delete FSlide;
}

void TkvSlide::PrepareSlide(bool InThread) {
  if (TkvSlideElement* Live = LiveElement(); Live != nullptr) {
    if (Live->Prepared()) return;
    if (TkvElementPainter* F = Live->ForegroundPainter(); F != nullptr) F->Prepare(InThread);
    Live->SetPreparedTree(true);
    return;
  }
  PrepareTokens();
  if (!FForcePrepare && Prepared()) return;
  if (FForcePrepare)
    for (int32_t I = 0; I < FElementList->Count(); ++I) FElementList->Items(I)->SetPreparedTree(false);
  FForcePrepare = false;
  TkvShowControllerBase* SC = ShowController();
  // What is deleted while the painters prepare with the lock given up stays until the pass is
  // over (the last pin frees it, this slide too once it left its presentation).
  std::optional<TkvSlidePreparePin> Pin;
  if (InThread) Pin.emplace(this);
  FPrepareOvertaken = false;
  // A newer request on the controller's prepare thread stops the pass before the next element.
  auto Aborted = [InThread, SC] {
    return InThread && SC != nullptr && SC->FThreadPrepareSlide && SC->FThreadPrepareSlide->AbortThread();
  };
  // Back from an element's preparation on the prepare thread: the slide may have left its
  // presentation, the element the slide, or a painter its data meanwhile. Then the pass stops
  // and the slide stays unprepared.
  auto Left = [InThread, this](TkvSlideElement* E) {
    const bool Attached = FOwner != nullptr && E->Slide() == this && FElementList->IndexOf(E) >= 0;
    if (!InThread || (Attached && !FPrepareOvertaken)) return false;
    if (FOwner != nullptr) UnPrepared();
    return true;
  };
  // The element being prepared is held while its preparation gives the lock up: an undo step
  // that took it out may be freed meanwhile.
  auto PrepareElement = [InThread, &Left](TkvSlideElement* E, auto&& Prepare) {
    if (!InThread) {
      Prepare();
      return false;
    }
    E->BeginPrepareHold();
    bool Stop;
    try {
      Prepare();
      Stop = Left(E);
    } catch (...) {
      E->EndPrepareHold();
      throw;
    }
    E->EndPrepareHold();
    return Stop;
  };
  for (int32_t I = 0; I < FElementList->Count(); ++I) {
    if (Aborted()) return;
    TkvSlideElement* E = FElementList->Items(I);
    if (E->Prepared()) continue;
    if (PrepareElement(E, [E, InThread] { E->PrepareShape(InThread); })) return;
  }
  // Text auto-size takes the slide's, the presentation's and the controller's locks itself, in
  // that order, so the prepare thread gives the controller's lock up around it.
  if (InThread && SC != nullptr) {
    SC->UnLock();
    try {
      AutoSizeTextElements();
    } catch (...) {
      SC->Lock();
      throw;
    }
    SC->Lock();
    if (FOwner == nullptr) return;  // the slide left its presentation meanwhile
  } else {
    AutoSizeTextElements();
  }
  TkvSlideElement* PowerPoint = GetLivePowerPointElement();
  for (int32_t I = 0; I < FElementList->Count(); ++I) {
    if (Aborted()) return;
    TkvSlideElement* E = FElementList->Items(I);
    if (E->Prepared() || E == PowerPoint) continue;
    if (PrepareElement(E, [E, InThread] { E->PreparePainters(InThread); })) return;
  }
}

// ---------------------------------------------------------------------------------------------
// Tokens and the fold-back clock texts
// ---------------------------------------------------------------------------------------------

namespace {

// A generated fold-back text that shows one time token.
struct TFoldBackTokenText {
  const char16_t* ElementUID;
  const char16_t* FormatKey;
  const char16_t* DefaultFormat;
  const TResStringRec* Caption;
  const char16_t* TokenUID;
  int32_t TextStyle;
  const char16_t* LocationKey;
};

const TFoldBackTokenText FoldBackTokenTexts[] = {
    {u"FOLDBACK_CLOCK", u"Clock_Format", u"hh:nn", &SClockTokenCaption, u"CLOCK", 401, u"Clock_Location"},
    {u"FOLDBACK_SI", u"SI_Format", u"hh:nn{ss}", &SServiceIntervalTokenCaption, u"SERVICE_INTERVAL", 402,
     u"SI_Location"},
};

const TFoldBackTokenText* FoldBackTokenTextOf(const String& ElementUID) {
  for (const TFoldBackTokenText& Item : FoldBackTokenTexts)
    if (ElementUID == Item.ElementUID) return &Item;
  return nullptr;
}

// A stored location that is not a number reads as the first corner.
int32_t LocationValue(const Variant& V) {
  const double L = VarIsNumeric(V) ? V.AsDouble() : 0.0;
  return std::isfinite(L) ? int32_t(std::clamp(L, double(INT32_MIN), double(INT32_MAX))) : 0;
}

// The token takes the format the outputs' settings ask; an empty text gets the token's tag.
void SetUpFoldBackTokenText(const TFoldBackTokenText& Item, TkvSlideElement* E, TkvTextResource* T, TkvPresentation* P,
                            TkvTokenData& Tokens) {
  String Format = VarToStr(P->GetGlobalStylePropertyValue(u"P", u"FoldBack_Attributes", Item.FormatKey));
  if (Format.empty()) Format = Item.DefaultFormat;
  bool AllowOverRun = false;
  if (Item.TextStyle == 402) {
    const Variant V = P->GetGlobalStylePropertyValue(u"P", u"FoldBack_Attributes", u"SI_Allow_Overrun");
    AllowOverRun = !VarIsNull(V) && V.AsBoolean();
  }
  if (TkvTokenItem* Token = Tokens.FindTokenItem(Item.TokenUID)) {
    Token->Format = Format;
    Token->AllowOverRun = AllowOverRun;
  }
  TaeTextData* Text = T->LockTextData();
  try {
    if (Text->ParagraphCount() == 0 || Text->Paragraphs(0)->EmptyParagraph()) {
      TaeTextBuilder Builder;
      Builder.TemplateStyleNo(Item.TextStyle);
      Builder.AddTag(LoadResString(*Item.Caption), Item.TokenUID);
      T->SetTextFromTextData(Builder.TextData());
      T->InvalidateTextStyles();
      E->UnPrepared();
    }
  } catch (...) {
    T->UnLockTextData();
    throw;
  }
  T->UnLockTextData();
}

}  // namespace

void TkvSlide::PrepareTokens() {
  TkvPresentation* P = Presentation();
  if (P == nullptr) return;
  P->Lock();
  try {
    TkvUpdateBatch Batch(this);
    TkvTokenData& Tokens = *P->TokenData();
    Tokens.Lock();
    try {
      P->FixTokens();
      for (int32_t I = 0; I < FElementList->Count(); ++I) {
        TkvSlideElement* E = FElementList->Items(I);
        if (!E->HasText() || E->Hidden()) continue;
        auto* T = dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource());
        if (T == nullptr) continue;
        const TFoldBackTokenText* FoldBack = FoldBackTokenTextOf(E->UID());
        if (FoldBack != nullptr) SetUpFoldBackTokenText(*FoldBack, E, T, P, Tokens);
        // The text's prepared flag is the text's own (its lock), changed also by edits and merges
        // on other threads.
        auto Prepared = [T] {
          T->Lock();
          const bool Result = T->Prepared();
          T->UnLock();
          return Result;
        };
        const bool Parsed = !(Prepared() && T->TokensInited()) && T->ParseTokens();
        if (Tokens.CheckResourceChanged(T->UID()) || Parsed) T->MergeTokens();
        if (FoldBack != nullptr && !Prepared()) {
          String Text = T->Text();
          if (Text.size() >= 2 && Text.compare(Text.size() - 2, 2, u"\r\n") == 0) Text.resize(Text.size() - 2);
          E->FitToText(
              Text, FoldBack->TextStyle,
              LocationValue(P->GetGlobalStylePropertyValue(u"P", u"FoldBack_Attributes", FoldBack->LocationKey)),
              false);
        }
      }
    } catch (...) {
      Tokens.UnLock();
      throw;
    }
    Tokens.UnLock();
  } catch (...) {
    P->UnLock();
    throw;
  }
  P->UnLock();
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
  // A running slide show is told which slide to show, or painted first while in its
  // transition (a live web page's transition comes with the web kind).
  TkvPowerPointResourceData* Show = GetLivePowerPointResourceData();
  TkvSlideElement* Live = Show != nullptr ? GetValidLivePowerPointElement() : nullptr;
  try {
    const bool PowerPointShow = P != nullptr && P->PresentationType() == ptPowerPoint;
    const TkvPresentationDisplayType Type = SC != nullptr ? SC->DisplayType() : dtMain;
    const TkvRenderViewPort View = R != nullptr ? R->FViewPort : rvpDirectX;
    for (int32_t Pass = 0; Pass < 2; ++Pass) {
      for (int32_t I = 0; I < FElementList->Count(); ++I) {
        TkvSlideElement* E = FElementList->Items(I);
        if (Pass == 0 && E == Live && E->Prepared()) {
          if (Show->FTransitioning)
            E->Paint();
          else
            Show->SetCurrentSlide(SlideNo());
        }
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

bool TkvSlideElement::UsesAlphaVideo(TkvElementPainter* Painter) const {
  if (Painter == nullptr) return false;
  auto* Video = dynamic_cast<TkvVideoResourceData*>(Painter->ResourceData());
  return Video != nullptr && Video->UsingAlpha();
}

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
    const bool AlphaVideo = UsesAlphaVideo(FBackgroundPainter.get()) || UsesAlphaVideo(FForegroundPainter.get());
    RenderShadow = AlphaVideo || !FShadowTexture;
  }
  const bool WantReflection = Reflection() && FReflectionMask && ReflectionOpacity() != 0;
  std::unique_ptr<TkvSlideElementBuffer> Buffer;
  try {
    if (ShadowOn && !RenderShadow) PaintShadow(nullptr, FShadowTexture);
    // A shape's mask cuts the buffered content to the shape.
    const bool ShapeMask = ShapeMaskTexture() != nullptr;
    if (RenderShadow || WantReflection || ShapeMask) Buffer = TkvSlideElementBuffer::CreateBuffer(this);
    FPaintBuffered = Buffer != nullptr;
    if (FBackgroundPainter) FBackgroundPainter->Paint();
    if (FForegroundPainter) FForegroundPainter->Paint();
    PaintBorder();
    FPaintBuffered = false;
    if (Buffer) {
      Buffer->EndBuffering();
      if (RenderShadow) {
        FShadowTexture = CreateShadowTexture(Buffer.get());
        PaintShadow(Buffer.get(), FShadowTexture);
      }
      if (WantReflection) PaintReflection(Buffer.get(), CreateReflectionTexture(Buffer.get()));
      Buffer->PaintRenderBuffer();
    }
  } catch (...) {
    FPaintBuffered = false;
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

Ref<IkvTexture> TkvSlideElement::CopyToRenderTarget(uint32_t W, uint32_t H, const TkvVectorRectF& Place,
                                                    const Ref<IkvTexture>& Source) {
  const Ref<IkvContext> C = Context();
  if (!C || !Source) return nullptr;
  const Ref<IkvTexture> Result = C->GetRenderTargetFromBuffer(W, H, &FRenderTargetList);
  if (!Result) return nullptr;
  const Ref<IkvContextDims> D = C->GetDims();
  const TkvContextRenderTargetInfo Saved = C->SetRenderTarget(Result);
  const TkvContextBufferingInfo Info = D->StartBuffering(TkvVectorRectF(TPointF(0, 0), float(W), float(H)));
  try {
    C->ResetWorldMatrix();
    C->ResetStates();
    C->Clear(0);
    C->RenderTexture(Source, D->ScreenToWorldPaintNPA(Place), tsampv_Point);
  } catch (...) {
    D->EndBuffering(Info);
    C->RestoreRenderTarget(Saved);
    throw;
  }
  D->EndBuffering(Info);
  C->RestoreRenderTarget(Saved);
  return Result;
}

Ref<IkvTexture> TkvSlideElement::BlurTexture(const TkvVectorRectF& Rect, const Ref<IkvTexture>& Source, double R) {
  const double W = std::ceil(Rect.Width + 2 * R), H = std::ceil(Rect.Height + 2 * R);
  // Past what a texture can be (the context refuses those sizes), or not a size at all.
  if (!(W >= 1 && H >= 1 && W <= 65536 && H <= 65536)) return nullptr;
  const double Nudge = R != 0 ? 0.07 * R : 0;
  const TkvVectorRectF Place(TPointF(float(R + Nudge), float(R + Nudge)), Rect.Width, Rect.Height);
  const Ref<IkvTexture> Result = CopyToRenderTarget(uint32_t(W), uint32_t(H), Place, Source);
  if (!Result || R == 0) return Result;
  const Ref<IkvContext> C = Context();
  TkvShowControllerBase* SC = ShowController();
  if (!C || SC == nullptr) return Result;
  const Ref<IkvContextDims> D = C->GetDims();
  const TkvContextRenderTargetInfo Saved = C->SetRenderTarget(Result);
  const Ref<IkvTexture> Temp = C->GetRenderTargetFromBuffer(uint32_t(W), uint32_t(H), &FRenderTargetList);
  const TkvVectorRectF Whole(TPointF(0, 0), float(W), float(H));
  const TkvContextBufferingInfo Info = D->StartBuffering(Whole);
  try {
    const std::unique_ptr<TkvVertexBuffer> Vertices = TkvVertexBuffer::Create3D(D->ScreenToWorldPaintNPA(Whole));
    // Without the filter or a second target the copy stays sharp.
    if (const Ref<IkvContextFilter> Filter = Temp ? SC->GaussianBlur(C.get()) : nullptr) {
      Filter->SetFilterValuesAsInteger(u"Width", int32_t(W));
      Filter->SetFilterValuesAsInteger(u"Height", int32_t(H));
      float Radius = float(R);
      Filter->SetFilterValuesAsFloat(u"Radius", Radius);
      for (int32_t Round = 0; Round < 2; ++Round) {
        for (int32_t Pass = 0; Pass < Filter->GetPassCount(); ++Pass) {
          Filter->BeginPass(Pass);
          try {
            // Ping-pong: the first pass reads the copy into the second target, the second
            // reads that back into the copy.
            if (Pass == 0) {
              Filter->SetFilterValuesAsTexture(u"Texture", Result);
              C->SetRenderTarget(Temp);
            } else if (Pass == 1) {
              Filter->SetFilterValuesAsTexture(u"Texture", Temp);
              C->SetRenderTarget(Result);
            }
            C->SetRenderState(rsAlphaBlend, rsvFalse);
            C->SetFilterState(tsampv_Linear);
            C->DrawPrimitive(TPrimitivesKind::Triangles, Vertices.get());
          } catch (...) {
            Filter->EndPass();
            throw;
          }
          Filter->EndPass();
        }
        Radius /= 2;
        Filter->SetFilterValuesAsFloat(u"Radius", Radius);
      }
      Filter->SetFilterValuesAsTexture(u"Texture", nullptr);
    }
  } catch (...) {
    D->EndBuffering(Info);
    C->RestoreRenderTarget(Saved);
    throw;
  }
  D->EndBuffering(Info);
  C->RestoreRenderTarget(Saved);
  return Result;
}

Ref<IkvTexture> TkvSlideElement::CreateShadowTexture(TkvSlideElementBuffer* Buffer) {
  if (!Shadow() || ShadowOpacity() <= 0 || Buffer == nullptr) return nullptr;
  const Ref<IkvTexture> Result =
      BlurTexture(Buffer->ScreenMinMaxDims, Buffer->RenderTexture, EffectRadius(ShadowRadius()));
  if (Result) FLastShadowClipRect = ClipRect();
  return Result;
}

Ref<IkvTexture> TkvSlideElement::CreateReflectionTexture(TkvSlideElementBuffer* Buffer) {
  if (Buffer == nullptr || !Reflection() || !FReflectionMask) return nullptr;
  const Ref<IkvContext> C = Context();
  if (!C) return nullptr;
  const uint32_t W = Buffer->RenderTexture->GetWidth(), H = Buffer->RenderTexture->GetHeight();
  Ref<IkvTexture> Result =
      CopyToRenderTarget(W, H, TkvVectorRectF(TPointF(0, 0), float(W), float(H)), Buffer->RenderTexture);
  if (!Result) return nullptr;
  const Ref<IkvContextDims> D = C->GetDims();
  const TkvContextRenderTargetInfo Saved = C->SetRenderTarget(Result);
  try {
    const TkvContextBufferingInfo Info = D->StartBuffering(Buffer->BufferRect);
    try {
      C->ResetWorldMatrix();
      C->ResetStates();
      // The copy is multiplied by the mask: transparent at the top, whole at the bottom.
      C->SetRenderState(rsSrcBlend, rsvBlendZero);
      C->SetRenderState(rsDstBlend, rsvBlendSrcColor);
      TkvVectorRectF Dims = ScreenPaintDims(false, true, false, false);
      Dims.Inflate(1, 1);
      C->RenderTexture(FReflectionMask, D->ScreenToWorldPaintNPA(Dims), tsampv_Linear);
    } catch (...) {
      D->EndBuffering(Info);
      throw;
    }
    D->EndBuffering(Info);
    if (const int32_t R = EffectRadius(ReflectionBlur()); R != 0)
      Result = BlurTexture(Buffer->ScreenMinMaxDims, Result, R);
  } catch (...) {
    C->RestoreRenderTarget(Saved);
    throw;
  }
  C->RestoreRenderTarget(Saved);
  return Result;
}

void TkvSlideElement::PaintReflection(TkvSlideElementBuffer* Buffer, const Ref<IkvTexture>& ReflectionTex) {
  if (!ReflectionTex || Buffer == nullptr) return;
  const Ref<IkvContext> C = Context();
  if (!C) return;
  const Ref<IkvContextDims> D = C->GetDims();
  const float R = float(EffectRadius(ReflectionBlur()));
  TkvVectorRectF Screen = Buffer->ScreenMinMaxDims;
  if (R != 0) Screen.Inflate(R, R);
  TkvVectorRectF Rect = D->ScreenToWorldPaint(Screen);
  TkvVectorRectF Bounds = ScreenPaintDims(false, true, false, false);
  Bounds.Inflate(1, 1);
  Bounds = D->ScreenToWorldPaintNPA(Bounds);
  Rect.FlipV(Bounds.CenterPoint());
  const std::unique_ptr<TkvVertexBuffer> Vertices = TkvVertexBuffer::Create3D(Rect, TPointF(0, 1), TPointF(1, 0));
  const auto Distance = float(double(ReflectionDistance()) * double(WindowScale()) * double(Zoom()));
  const TPointF Gap = D->ScreenToWorldPaintDims(TPointF(0, Distance));
  const float Height = D->ScreenToWorldPaintNPA(ScreenPaintDims(false, true, false, false)).Height;
  Vertices->Translate(0, Height + Gap.Y, 0);
  C->ResetStates();
  C->SetTextureStageState(tssColorOp, 2);
  C->SetTextureStageState(tssColorArg1, 16);
  C->SetTextureStageState(tssColorArg2, 8);
  C->SetTextureStageState(tssAlphaOp, 2);
  C->SetTextureStageState(tssAlphaArg1, 16);
  C->SetTextureStageState(tssAlphaArg2, 8);
  const uint32_t F = AlphaOf(ReflectionOpacity(), 100);
  C->SetTFactorColor(TAlphaColor(F << 24 | F << 16 | F << 8 | F));
  C->RenderTexture(ReflectionTex, Vertices.get(), tsampv_Linear);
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
