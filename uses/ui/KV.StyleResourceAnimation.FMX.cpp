/*
 * Animates one property of an object (a brush, gradient, bitmap or ordinal colour) between the
 * values two style resources resolve to, by blending colours or cross-fading bitmaps. Prepare
 * picks the kind of animation and PrepareValues loads both ends; FirstFrame and ProcessAnimation
 * then work on these loaded values until ClearValues drops them. ApplyValue sets one end at once,
 * without a run, for the default look and after a scale or scheme change. FLastAction remembers
 * which end was shown last, and siblings reset each other's, so that a later change repeats only
 * the one in effect.
 */
#include "KV.StyleResourceAnimation.FMX.h"

#include <algorithm>
#include <cmath>

#include "FMX.Controls.h"
#include "KV.Bitmap.h"
#include "KV.Forms.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.PictureHelper.h"
#include "KV.StyleResourceObject.FMX.h"
#include "KV.Types.h"
#include "KVctrl.Glyph.FMX.h"
#include "System.Messaging.h"
#include "System.TypInfo.h"

namespace {

// Negative sides become 0 and halves round away from zero: 2.5 gives 3, 0.4 gives 0 and so an
// empty bitmap.
int32_t RoundSide(float V) { return int32_t(std::lround(std::max(0.f, V))); }

// On true the scene is already open, so the caller has to end it with EndScene; on false there is
// nothing to end.
bool CanBeginScene(TBitmap& B) {
  TCanvas* C = B.Canvas();
  return C && C->BeginScene();
}

}  // namespace

// Each side is capped at 50, so a 200 x 30 rectangle gives a 50 x 30 bitmap. A gradient without
// points gives 0 x 0, which ProcessAnimation skips when it composes a frame.
void kvRenderGradientBitmap(TBitmap& ABitmap, const TGradient& AGradient, const TRectF& ARect) {
  if (AGradient.Points()->Count() == 0) {
    ABitmap.SetSize(0, 0);
    return;
  }
  // The target brush stretches it: a small bitmap is as good as the full size.
  ABitmap.SetSize(std::min(RoundSide(ARect.Width()), 50), std::min(RoundSide(ARect.Height()), 50));
  if (ABitmap.IsEmpty() || !CanBeginScene(ABitmap)) return;
  TCanvas* C = ABitmap.Canvas();
  TBrush Fill(TBrushKind::Gradient, 0);
  Fill.SetGradient(const_cast<TGradient*>(&AGradient));
  C->Clear(0);
  C->FillRect(TRectF(0, 0, float(ABitmap.Width()), float(ABitmap.Height())), 1, &Fill);
  C->EndScene();
}

// ---------------------------------------------------------------------------
// TkvStyleResourceAnimation
// ---------------------------------------------------------------------------

TkvStyleResourceAnimation::TkvStyleResourceAnimation(TComponent* AOwner)
    : TCustomPropertyAnimation(AOwner),
      FStartValue(std::make_unique<TkvStyleResource>()),
      FStopValue(std::make_unique<TkvStyleResource>()) {
  SetDuration(0.2f);
  // A value that changes resolves the target again at its next use.
  FStartValue->OnChanged = [this](TObject*) { ClearValues(); };
  FStopValue->OnChanged = [this](TObject*) { ClearValues(); };
  // A form moved to a screen of another scale: pictures are rendered again at the new
  // device size.
  FScaleChangedId = TMessageManager::DefaultManager().SubscribeToMessage<TkvScaleChangedMessage>(
      [this](TObject*, TMessageBase*) { DoUpdateAction(); });
  // The target still shows the old scheme's value, so the end applied last is resolved and applied
  // again.
  FInterfaceColorChangedId = TMessageManager::DefaultManager().SubscribeToMessage<TkvInterfaceColorChangedMessage>(
      [this](TObject*, TMessageBase*) { DoUpdateAction(); });
}

// Both subscriptions capture this, so they have to end before the object does.
TkvStyleResourceAnimation::~TkvStyleResourceAnimation() {
  TMessageManager::DefaultManager().Unsubscribe<TkvScaleChangedMessage>(FScaleChangedId);
  TMessageManager::DefaultManager().Unsubscribe<TkvInterfaceColorChangedMessage>(FInterfaceColorChangedId);
  ClearValues();
}

void TkvStyleResourceAnimation::AssignTo(TPersistent* Dest) {
  if (auto* D = dynamic_cast<TkvStyleResourceAnimation*>(Dest)) {
    D->SetStartValue(FStartValue.get());
    D->SetStopValue(FStopValue.get());
    D->FStartFromCurrent = FStartFromCurrent;
  }
  TCustomPropertyAnimation::AssignTo(Dest);
}

// Null for an ordinal property as well as for a missing one; Prepare relies on this to tell object
// targets from ordinal ones.
TObject* TkvStyleResourceAnimation::PropertyObject() const {
  const TPropInfo* P = PropInfo();
  if (!P || P->Kind() != tkClass || !P->GetObj) return nullptr;
  return P->GetObj(Instance());
}

// Keeps FLastAction, so DoUpdateAction still knows which end to show after the values are gone.
// The bitmap caches go too, which ends the life of a picture StatePicture returned from them.
void TkvStyleResourceAnimation::ClearValues() {
  FResolved = false;
  FType = TkvAniType::None;
  FStartGradient.reset();
  FStopGradient.reset();
  FStartBitmap.reset();
  FStopBitmap.reset();
  FStartBitmapCache.reset();
  FStopBitmapCache.reset();
}

// Does nothing more while the values are resolved. A failed attempt leaves FResolved false, so the
// next call tries again.
bool TkvStyleResourceAnimation::Prepare() {
  if (FResolved) return FType != TkvAniType::None;
  ClearValues();
  if (!FindProperty()) return false;
  TObject* Obj = PropertyObject();
  if (Obj) {
    if (dynamic_cast<TBrush*>(Obj)) {
      TBrush* Start = FStartValue->Brush();
      TBrush* Stop = FStopValue->Brush();
      // The kind both ends share, where a missing or None brush yields to the other end: None and
      // Gradient give Gradient. Two different kinds, such as Gradient and Solid, give None and are
      // animated as a colour, in which PrepareValues counts the gradient end as 0 (transparent).
      TBrushKind K = Start ? Start->Kind() : TBrushKind::None;
      if (Stop) {
        if (K == TBrushKind::None)
          K = Stop->Kind();
        else if (Stop->Kind() != K && Stop->Kind() != TBrushKind::None)
          K = TBrushKind::None;
      }
      switch (K) {
        case TBrushKind::None:
        case TBrushKind::Solid: FType = TkvAniType::Color; break;
        case TBrushKind::Gradient: FType = TkvAniType::Gradient; break;
        case TBrushKind::Bitmap: FType = TkvAniType::Bitmap; break;
        default: break;  // a resource brush is not animated
      }
    } else if (dynamic_cast<TGradient*>(Obj)) {
      FType = TkvAniType::Gradient;
    } else if (dynamic_cast<TBitmap*>(Obj)) {
      FType = TkvAniType::Bitmap;
    }
  } else if (PropInfo()->IsOrdinal()) {
    FType = TkvAniType::Color;
  }
  if (FType == TkvAniType::None) return false;
  if (FType == TkvAniType::Gradient) {
    FStartGradient = std::make_unique<TGradient>();
    FStopGradient = std::make_unique<TGradient>();
  }
  // Gradients need the bitmaps too, because their frames are rendered and cross-faded as bitmaps.
  if (FType == TkvAniType::Gradient || FType == TkvAniType::Bitmap) {
    FStartBitmap = TkvBitmap::CreateBitmap(btGUI);
    FStopBitmap = TkvBitmap::CreateBitmap(btGUI);
  }
  FResolved = true;
  return true;
}

// Needs a successful Prepare, which creates the gradients and bitmaps filled here. An end whose
// brush is of another kind becomes a gradient without points, so the other end fades alone.
void TkvStyleResourceAnimation::PrepareValues() {
  switch (FType) {
    case TkvAniType::Color:
      if (TBrush* B = FStartValue->Brush()) FStartColor = B->Kind() == TBrushKind::Solid ? B->Color() : 0;
      if (TBrush* B = FStopValue->Brush()) FStopColor = B->Kind() == TBrushKind::Solid ? B->Color() : 0;
      break;
    case TkvAniType::Gradient:
      if (TBrush* B = FStartValue->Brush()) {
        if (B->Kind() == TBrushKind::Gradient)
          FStartGradient->Assign(B->Gradient());
        else
          FStartGradient->Points()->Clear();
      }
      if (TBrush* B = FStopValue->Brush()) {
        if (B->Kind() == TBrushKind::Gradient)
          FStopGradient->Assign(B->Gradient());
        else
          FStopGradient->Points()->Clear();
      }
      // ProcessAnimation overwrites these bitmaps with rendered gradients only when the container
      // has a size; until then they hold the state's picture or are empty.
      [[fallthrough]];
    case TkvAniType::Bitmap:
      for (TkvAnimationDesignator D : {adSrc, adDst}) {
        TkvBitmap* Target = D == adSrc ? FStartBitmap.get() : FStopBitmap.get();
        if (TBitmap* Picture = StatePicture(D))
          Target->Assign(Picture);
        else
          Target->SetSize(0, 0);
      }
      break;
    case TkvAniType::None: break;
  }
}

// R and Scale are set even when the result is false: an empty rectangle and scale 1 without a
// container parent. R is in logical units; Scale turns them into device pixels.
bool TkvStyleResourceAnimation::ContainerRect(TRectF& R, float& Scale) const {
  R = TRectF();
  Scale = 1;
  auto* Container = dynamic_cast<IContainerObject*>(Parent());
  if (!Container) return false;
  R = TRectF(0, 0, Container->GetContainerWidth(), Container->GetContainerHeight());
  auto* C = dynamic_cast<TControl*>(Parent());
  if (C && C->Scene())
    Scale = C->Scene()->GetSceneScale();
  else
    Scale = GetControlScale(const_cast<TkvStyleResourceAnimation*>(this));
  return !R.IsEmpty();
}

// A valid picture helper wins over the brush's bitmap, which is used when there is no picture or
// it can't be rendered. The result is borrowed from the cache, the picture or the brush; the
// caller must not free it.
TBitmap* TkvStyleResourceAnimation::StatePicture(TkvAnimationDesignator ADesignator) {
  TkvStyleResource* Value = ADesignator == adSrc ? FStartValue.get() : FStopValue.get();
  // One cache for each end: with a shared one, two pictures of different sizes would push each
  // other out.
  std::unique_ptr<TkvBitmap>& Cache = ADesignator == adSrc ? FStartBitmapCache : FStopBitmapCache;
  TRectF R;
  float Scale;
  ContainerRect(R, Scale);
  TkvPictureHelper* Picture = Value->PictureHelper();
  if (Picture && Picture->Valid()) {
    // Without a container size the picture's natural size is used. A 16 x 16 placement at scale
    // 1.5 then asks for a 24 x 24 bitmap.
    if (R.IsEmpty()) R = TRectF(0, 0, float(Picture->Width()), float(Picture->Height()));
    auto* Glyph = dynamic_cast<TkvGlyph*>(Parent());
    const bool ScaleSize = Glyph ? Glyph->PictureHelper()->ScaleSize() : true;
    const TRectF P = TkvPictureHelperBS::GetBitmapRect(R, ScaleSize, Picture->Width(), Picture->Height());
    if (TkvBitmap* B = Picture->GetCachedBitmap(Cache, RoundSide(P.Width() * Scale), RoundSide(P.Height() * Scale)))
      return B;
  }
  TBrush* Brush = Value->Brush();
  if (Brush && Brush->Bitmap()->Bitmap() && !Brush->Bitmap()->Bitmap()->IsEmpty()) return Brush->Bitmap()->Bitmap();
  return nullptr;
}

bool TkvStyleResourceAnimation::GiveBitmap(TBitmap* ABitmap) {
  TObject* Obj = PropertyObject();
  if (auto* B = dynamic_cast<TBitmap*>(Obj)) {
    B->Assign(ABitmap);
    return true;
  }
  if (auto* Brush = dynamic_cast<TBrush*>(Obj)) {
    Brush->SetKind(TBrushKind::Bitmap);
    Brush->Bitmap()->Bitmap()->Assign(ABitmap);
    if (FType == TkvAniType::Gradient) Brush->Bitmap()->SetWrapMode(TWrapMode::TileStretch);
    return true;
  }
  return false;
}

// Returns false when this end has nothing to show or the target can't take it, which lets the
// callers try the other end.
bool TkvStyleResourceAnimation::ApplyValue(TkvAnimationDesignator ADesignator) {
  TkvStyleResource* Value = ADesignator == adSrc ? FStartValue.get() : FStopValue.get();
  bool Applied = false;
  switch (FType) {
    case TkvAniType::Color: {
      TBrush* B = Value->Brush();
      if (!B) break;
      const TAlphaColor Color = B->Kind() != TBrushKind::None ? B->Color() : 0;
      if (auto* Target = dynamic_cast<TBrush*>(PropertyObject())) {
        Target->SetKind(TBrushKind::Solid);
        Target->SetColor(Color);
        Applied = true;
      } else if (PropInfo()->IsOrdinal() && PropInfo()->Writable()) {
        SetOrdProp(Instance(), PropInfo(), int64_t(Color));
        Applied = true;
      }
      break;
    }
    case TkvAniType::Gradient: {
      TRectF R;
      float Scale;
      if (!ContainerRect(R, Scale) || !PropertyObject() || !Value->Brush()) break;
      TGradient* G = ADesignator == adSrc ? FStartGradient.get() : FStopGradient.get();
      if (!G) break;
      // FStopBitmap is only scratch space here, for either end; both callers drop it with
      // ClearValues afterwards.
      kvRenderGradientBitmap(*FStopBitmap, *G, R);
      Applied = GiveBitmap(FStopBitmap.get());
      break;
    }
    case TkvAniType::Bitmap: {
      if (!PropertyObject()) break;
      if (TBitmap* Picture = StatePicture(ADesignator)) Applied = GiveBitmap(Picture);
      break;
    }
    case TkvAniType::None: break;
  }
  if (Applied) SetLastAction(ADesignator);
  return Applied;
}

// Among animations with the same parent and owner, the one that acted last keeps its mark and the
// others fall back to adNone, so DoUpdateAction does nothing in them. ProcessAnimation calls this
// on each frame, and the early return limits the sibling walk to real changes.
void TkvStyleResourceAnimation::SetLastAction(TkvAnimationDesignator Value) {
  if (Value == FLastAction) return;
  FLastAction = Value;
  if (Value == adNone || !Parent()) return;
  for (TFmxObject* Sibling : Parent()->Children())
    if (Sibling != this && Sibling->Owner() == Owner())
      if (auto* A = dynamic_cast<TkvStyleResourceAnimation*>(Sibling)) A->FLastAction = adNone;
}

void TkvStyleResourceAnimation::DoDefaultAction() {
  if (IsBeingDestroyed() || !Root() || !Parent()) return;
  // Set even without a default style, since it also opens the way for DoUpdateAction once a run
  // has shown something.
  FLoaded = true;
  if (FDefaultStyle && Prepare()) {
    PrepareValues();
    if (!ApplyValue(adSrc)) ApplyValue(adDst);
  }
  ClearValues();
}

// Messages may arrive before the animation has a root or has applied anything; then there is
// nothing to repeat.
void TkvStyleResourceAnimation::DoUpdateAction() {
  if (IsBeingDestroyed() || !FLoaded || FLastAction == adNone) return;
  if (Prepare()) {
    PrepareValues();
    const TkvAnimationDesignator Last = FLastAction;
    if (!ApplyValue(Last)) ApplyValue(Last == adSrc ? adDst : adSrc);
  }
  ClearValues();
}

void TkvStyleResourceAnimation::Start() {
  // Has to precede the base call, as FirstFrame and ProcessAnimation return at once while nothing
  // is resolved.
  if (Prepare()) PrepareValues();
  TCustomPropertyAnimation::Start();
}

void TkvStyleResourceAnimation::Stop() {
  // The base call comes first, because a frame processed within it still needs the resolved
  // values.
  TCustomPropertyAnimation::Stop();
  ClearValues();
}

void TkvStyleResourceAnimation::DoFinish() {
  TCustomPropertyAnimation::DoFinish();
  ClearValues();
}

void TkvStyleResourceAnimation::DoRootChanged() {
  TCustomPropertyAnimation::DoRootChanged();
  DoDefaultAction();
}

// With StartFromCurrent, the end the run departs from is replaced by what the target shows now, so
// an interrupted run continues without a jump. An inverse run departs from the stop end.
void TkvStyleResourceAnimation::FirstFrame() {
  if (!FStartFromCurrent || !FResolved) return;
  const bool ToStop = Inverse();
  TObject* Obj = PropertyObject();
  auto* Brush = dynamic_cast<TBrush*>(Obj);
  switch (FType) {
    case TkvAniType::Color:
      if (Brush)
        (ToStop ? FStopColor : FStartColor) = Brush->Color();
      else if (PropInfo() && PropInfo()->IsOrdinal())
        (ToStop ? FStopColor : FStartColor) = TAlphaColor(GetOrdProp(Instance(), PropInfo()));
      break;
    case TkvAniType::Gradient: {
      TGradient* Source = Brush ? Brush->Gradient() : dynamic_cast<TGradient*>(Obj);
      if (Source) (ToStop ? FStopGradient : FStartGradient)->Assign(Source);
      break;
    }
    case TkvAniType::Bitmap: {
      TBitmap* Source = Brush ? Brush->Bitmap()->Bitmap() : dynamic_cast<TBitmap*>(Obj);
      if (Source) (ToStop ? FStopBitmap : FStartBitmap)->Assign(Source);
      break;
    }
    case TkvAniType::None: break;
  }
}

void TkvStyleResourceAnimation::ProcessAnimation() {
  if (!FResolved) return;
  const float T = NormalizedTime();
  const bool Inverted = Inverse();
  TObject* Obj = PropertyObject();
  auto* Brush = dynamic_cast<TBrush*>(Obj);
  switch (FType) {
    case TkvAniType::Color: {
      // No inverse case is needed, since T itself falls from 1 to 0 in an inverse run.
      const TAlphaColor C = BlendAlphaColorsF(FStopColor, FStartColor, T);
      if (Brush) {
        Brush->SetKind(TBrushKind::Solid);
        Brush->SetColor(C);
      } else if (PropInfo()->IsOrdinal() && PropInfo()->Writable()) {
        SetOrdProp(Instance(), PropInfo(), int64_t(C));
      }
      break;
    }
    case TkvAniType::Gradient: {
      TRectF R;
      float Scale;
      if (ContainerRect(R, Scale) && Obj) {
        // Rendered again on each frame, so a container resized during the run is followed.
        kvRenderGradientBitmap(*FStartBitmap, *FStartGradient, R);
        kvRenderGradientBitmap(*FStopBitmap, *FStopGradient, R);
      }
      [[fallthrough]];
    }
    case TkvAniType::Bitmap: {
      TBitmap* Target = nullptr;
      if (Brush) {
        Brush->SetKind(TBrushKind::Bitmap);
        // A gradient's small bitmap is stretched over the target, as when applied at once.
        if (FType == TkvAniType::Gradient) Brush->Bitmap()->SetWrapMode(TWrapMode::TileStretch);
        Target = Brush->Bitmap()->Bitmap();
      } else {
        Target = dynamic_cast<TBitmap*>(Obj);
      }
      if (!Target) break;
      TkvBitmap* First;
      TkvBitmap* Second;
      float FirstOpacity, SecondOpacity;
      if (!Inverted) {
        First = FStartBitmap.get();
        Second = FStopBitmap.get();
        // Without Blend the outgoing picture stays opaque until T reaches 0.9 and then fades
        // quickly: at 0.95 it has 0.5 and the incoming one 0.95. With Blend both have 0.5 at the
        // middle, which together cover only 0.75, so the background shows through.
        FirstOpacity = FBlend ? 1 - T : (T < 0.9f ? 1.f : (1 - T) * 10);
        SecondOpacity = T;
      } else {
        First = FStopBitmap.get();
        Second = FStartBitmap.get();
        // The mirror case for falling T: the stop picture stays opaque down to 0.1, and at 0.05 it
        // has 0.5 while the start picture has 0.95.
        FirstOpacity = FBlend ? T : (T > 0.1f ? 1.f : T * 10);
        SecondOpacity = 1 - T;
      }
      // Large enough for both ends: 20 x 10 and 16 x 24 give 20 x 24.
      auto Composite = TkvBitmap::CreateBitmap(btGUI, std::max(First->Width(), Second->Width()),
                                               std::max(First->Height(), Second->Height()));
      if (Composite->Width() > 0 && Composite->Height() > 0 && CanBeginScene(*Composite)) {
        TCanvas* C = Composite->Canvas();
        C->Clear(0);
        const float S = Composite->BitmapScale();
        const TRectF Whole(0, 0, float(Composite->Width()), float(Composite->Height()));
        // Destinations are in logical units, sizes in pixels. At scale 1.5 a 48 x 48 composite is
        // 32 x 32 logical, and a 24 x 24 picture gets a 16 x 16 destination, centred at offset 8.
        const TRectF Logical(0, 0, Whole.Width() / S, Whole.Height() / S);
        for (auto [Picture, Opacity] : {std::pair{First, FirstOpacity}, std::pair{Second, SecondOpacity}}) {
          if (Picture->IsEmpty()) continue;
          TRectF Dst(0, 0, Picture->Width() / S, Picture->Height() / S);
          Dst.Offset(Logical.CenterPoint().X - Dst.Width() / 2, Logical.CenterPoint().Y - Dst.Height() / 2);
          C->DrawBitmap(Picture, Whole, Dst, Opacity);
        }
        C->EndScene();
      }
      Target->Assign(Composite.get());
      break;
    }
    case TkvAniType::None: break;
  }
  // Records the end being approached from the first frame on. A scale or scheme change during the
  // run therefore lands on that end, and the remaining frames do nothing because the values have
  // been cleared.
  if (FType != TkvAniType::None) SetLastAction(Inverted ? adSrc : adDst);
}

void RegisterKVStyleResourceAnimationClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxAniClasses();
  RegisterKVStyleResourceClasses();
  Publish<TkvStyleResource, TPersistent>()
      .Str(u"StyleLookup", &TkvStyleResource::StyleLookup, &TkvStyleResource::SetStyleLookup)
      .Str(u"StyleState", &TkvStyleResource::StyleState, &TkvStyleResource::SetStyleState);
  // StartValue and StopValue have no setter, as the animation owns both objects from construction;
  // each is stored only when its StyleLookup is set.
  Publish<TkvStyleResourceAnimation, TCustomPropertyAnimation>()
      .Ordinal(u"Blend", &TkvStyleResourceAnimation::Blend, &TkvStyleResourceAnimation::SetBlend, false)
      .Ordinal(u"DefaultStyle", &TkvStyleResourceAnimation::DefaultStyle, &TkvStyleResourceAnimation::SetDefaultStyle,
               false)
      .Ordinal(u"StartFromCurrent", &TkvStyleResourceAnimation::StartFromCurrent,
               &TkvStyleResourceAnimation::SetStartFromCurrent, false)
      .Object(u"StartValue", &TkvStyleResourceAnimation::StartValue, nullptr)
      .Stored([](TkvStyleResourceAnimation& A) { return !A.StartValue()->StyleLookup().empty(); })
      .Object(u"StopValue", &TkvStyleResourceAnimation::StopValue, nullptr)
      .Stored([](TkvStyleResourceAnimation& A) { return !A.StopValue()->StyleLookup().empty(); });
  RegisterClass<TkvStyleResourceAnimation>(u"TkvStyleResourceAnimation");
}
