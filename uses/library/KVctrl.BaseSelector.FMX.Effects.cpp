// The effects of a list item's boxes: filter effects rendered into a bitmap per effect, kept
// while the box's effect hash and the bitmap's size stay, and drawn under or over the box.
#include "KVctrl.BaseSelector.FMX.h"

#include <cmath>

#include "KV.Bitmap.h"
#include "System.SysUtils.h"

// ---------------------------------------------------------------------------
// TkvSelectorEffect, TkvSelectorEffectList
// ---------------------------------------------------------------------------

TkvSelectorEffect::TkvSelectorEffect(TEffect* aEffect) : FEffect(aEffect) {}

TkvSelectorEffect::~TkvSelectorEffect() = default;

TkvSelectorEffectList::~TkvSelectorEffectList() = default;

TkvSelectorEffect* TkvSelectorEffectList::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw EArgumentOutOfRangeException(u"Argument out of range");
  return FList[static_cast<size_t>(Index)].get();
}

// Each effect sits in its own heap object, so the returned pointer stays valid when the vector
// grows; the list owns it until Delete or Clear.
TkvSelectorEffect* TkvSelectorEffectList::Add(TEffect* aEffect) {
  FList.push_back(std::make_unique<TkvSelectorEffect>(aEffect));
  UpdateEffects();
  return FList.back().get();
}

void TkvSelectorEffectList::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) throw EArgumentOutOfRangeException(u"Argument out of range");
  FList.erase(FList.begin() + Index);
  UpdateEffects();
}

void TkvSelectorEffectList::Clear() {
  FList.clear();
  UpdateEffects();
}

void TkvSelectorEffectList::Invalidate() {
  for (const auto& E : FList) E->Invalidate();
}

// Works the flags out once and keeps them until FRecalcHasEffect is set again, so the getters
// below can call it on each paint. The flags are reset first, which is why a list with only
// disabled effects reports no effect.
void TkvSelectorEffectList::Recalc() {
  if (!FRecalcHasEffect) return;
  FRecalcHasEffect = false;
  FAbsoluteHasEffect = FAbsoluteHasDisablePaintEffect = FAbsoluteHasBeforePaintEffect = false;
  FAbsoluteHasAfterPaintEffect = FAbsoluteHasTransparentChildren = false;
  if (FList.empty()) return;
  if (FParent) {
    FAbsoluteHasTransparentChildren = FParent->IsTransparent();
    for (int32_t I = 0; I < FParent->ChildCount() && !FAbsoluteHasTransparentChildren; ++I)
      FAbsoluteHasTransparentChildren = FParent->GetChild(I)->IsTransparent();
  }
  for (const auto& E : FList) {
    TEffect* Fx = E->Effect();
    if (!Fx || !Fx->Enabled()) continue;
    const TEffectStyles Style = Fx->EffectStyle();
    FAbsoluteHasEffect = true;
    if (Style.Contains(TEffectStyle::DisablePaint)) FAbsoluteHasDisablePaintEffect = true;
    // An enabled effect counts either as before or as after paint, never as both; DisablePaint is
    // noted independently of that.
    if (Style.Contains(TEffectStyle::AfterPaint))
      FAbsoluteHasAfterPaintEffect = true;
    else
      FAbsoluteHasBeforePaintEffect = true;
  }
}

bool TkvSelectorEffectList::HasEffect() {
  Recalc();
  return FAbsoluteHasEffect;
}

bool TkvSelectorEffectList::HasDisablePaintEffect() {
  Recalc();
  return FAbsoluteHasDisablePaintEffect;
}

bool TkvSelectorEffectList::HasBeforePaintEffect() {
  Recalc();
  return FAbsoluteHasBeforePaintEffect;
}

bool TkvSelectorEffectList::HasAfterPaintEffect() {
  Recalc();
  return FAbsoluteHasAfterPaintEffect;
}

bool TkvSelectorEffectList::HasTransparentChildren() {
  Recalc();
  return FAbsoluteHasTransparentChildren;
}

// ---------------------------------------------------------------------------
// The boxes' effects
// ---------------------------------------------------------------------------

void TkvSelectorContainer::InvalidateEffects() {
  // Goes down the whole subtree, since the child boxes keep effect bitmaps of their own.
  FEffects->Invalidate();
  for (int32_t I = 0; I < ChildCount(); ++I) GetChild(I)->InvalidateEffects();
}

// Makes one of two passes for a box: After picks the effects with the AfterPaint style, otherwise
// the remaining ones are drawn. Within a pass the list's order is the drawing order.
void TkvSelectorContainer::PaintEffects(bool After, TCanvas* Canvas, int32_t Index, const TRectF& R, bool Highlighted,
                                        bool Focused, float Opacity) {
  if (FEffects->Count() == 0 || FEffects->ApplyingEffect()) return;
  if (After ? !FEffects->HasAfterPaintEffect() : !FEffects->HasBeforePaintEffect()) return;
  // While the flag is set, a nested PaintEffects call for this box returns at once, so rendering
  // the box into an effect's bitmap can't start its effects again. The destructor clears the flag
  // also when an effect throws.
  struct TApplying {
    TkvSelectorEffectList* List;
    explicit TApplying(TkvSelectorEffectList* L) : List(L) { List->SetApplyingEffect(true); }
    ~TApplying() { List->SetApplyingEffect(false); }
  } Applying(FEffects.get());
  for (int32_t I = 0; I < FEffects->Count(); ++I) {
    TkvSelectorEffect* E = FEffects->GetItem(I);
    TEffect* Fx = E->Effect();
    if (!Fx || !Fx->Enabled() || Fx->EffectStyle().Contains(TEffectStyle::AfterPaint) != After) continue;
    ApplyEffect(E, Canvas, Index, R, Highlighted, Focused, Opacity);
  }
}

// Paints at full opacity because ApplyEffect applies the item's opacity when it draws the finished
// bitmap; using it in both places would fade the box twice.
void TkvSelectorContainer::PaintEffectContent(TCanvas* Canvas, int32_t Index, const TRectF& R, bool Highlighted,
                                              bool Focused) {
  PaintContent(Canvas, Index, R, Highlighted, Focused, 1.0f, true);
}

// Draws from the kept bitmap where possible. It is rendered anew when there is none yet, when its
// size or the box's hash has changed, or when the effect was invalidated.
void TkvSelectorContainer::ApplyEffect(TkvSelectorEffect* Effect, TCanvas* Canvas, int32_t Index, const TRectF& R,
                                       bool Highlighted, bool Focused, float Opacity) {
  if (Effect->FPaintWhen == spwHighlighted && !Highlighted) return;
  if (Effect->FPaintWhen == spwNotHighlighted && Highlighted) return;
  TEffect* Fx = Effect->Effect();
  const TRectF Dst = Fx->GetRect(R);
  // The bitmap has whole pixels: a rectangle of 100.4 by 20.6 gives 100 by 21, and one that rounds
  // to zero either way draws nothing.
  const int32_t W = static_cast<int32_t>(std::lround(Dst.Width())), H = static_cast<int32_t>(std::lround(Dst.Height()));
  if (W <= 0 || H <= 0) return;
  const uint32_t Hash = GetEffectHash();
  bool Redraw = Effect->FUpdateEffects || Hash != Effect->FHash;
  bool Fresh = false;
  if (!Effect->FBitmap) {
    Effect->FBitmap = std::make_unique<TkvBitmap>(W, H);
    Fresh = Redraw = true;
  } else if (Effect->FBitmap->Width() != W || Effect->FBitmap->Height() != H) {
    Effect->FBitmap->SetSize(W, H);
    Redraw = true;
  }
  TkvBitmap* B = Effect->FBitmap.get();
  if (Redraw) {
    Effect->FHash = Hash;
    Effect->FUpdateEffects = false;
    // An effect that paints nothing of the box into its bitmap gets it cleared.
    B->Clear(0);
    if (!Fx->EffectStyle().Contains(TEffectStyle::DisablePaintToBitmap)) {
      // The box keeps its size but moves by the effect's offset: with an offset of 5, 5 a box of
      // 80 by 20 fills 5, 5 to 85, 25 of the bitmap.
      const TPointF O = Fx->ContentOffset(R);
      TCanvas* BC = B->Canvas();
      if (BC && BC->BeginScene()) {
        // The box's text in the font and colour it is painted with.
        BC->Font()->Assign(Canvas->Font());
        BC->Fill()->Assign(Canvas->Fill());
        PaintEffectContent(BC, Index, TRectF(O.X, O.Y, O.X + R.Width(), O.Y + R.Height()), Highlighted, Focused);
        BC->EndScene();
      }
    }
    Fx->ProcessEffect(B->Canvas(), *B, 1.0f);
  }
  // Whole-pixel copies unless the list is turned.
  bool Turned = false;
  if (TkvSelectorLayout* L = Layout()) {
    const TMatrix& M = L->Selector()->AbsoluteMatrix();
    Turned = M.m12 != 0 || M.m21 != 0;
  }
  Canvas->DrawBitmap(B, B->BoundsF(), Dst, Opacity, !Turned);
  if (Fresh) Canvas->Flush();
}

// The text is part of what the effect is worked out from, so it is painted over the base content
// into the same bitmap.
void TkvSelectorTextCell::PaintEffectContent(TCanvas* Canvas, int32_t Index, const TRectF& R, bool Highlighted,
                                             bool Focused) {
  TkvSelectorCell::PaintEffectContent(Canvas, Index, R, Highlighted, Focused);
  PaintText(Canvas, R, 1.0f);
}

void TkvSelectorLayout::InvalidateEffects() {
  for (int32_t I = 0; I < ViewCount(); ++I) GetView(I)->InvalidateEffects();
}
