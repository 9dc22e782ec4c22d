// The slide element's text margins, their push by the theme's edge elements, and its text switches.
#include "LM.Presentations.h"

#include <algorithm>
#include <cmath>

#include "LM.PresentationsShared.h"
#include "LM.SlideElementText.h"

namespace {

constexpr const char16_t* MarginSection = u"Text_Margins";

float StyleFloat(const TkvSlideElement* E, const String& Key) {
  const Variant V = E->GetStylePropertyValue(MarginSection, Key);
  return VarIsNumeric(V) ? float(V.AsDouble()) : 0.0f;
}

float TargetWidth(const TkvSlideElement* E) {
  TkvPresentation* P = E->Presentation();
  if (P == nullptr) return 0;
  const TRect R = P->TargetSize();
  return float(R.Right - R.Left);
}

float TargetHeight(const TkvSlideElement* E) {
  TkvPresentation* P = E->Presentation();
  if (P == nullptr) return 0;
  const TRect R = P->TargetSize();
  return float(R.Bottom - R.Top);
}

TkvTextResource* TextOf(const TkvSlideElement* E) {
  TkvElementPainter* F = E->ForegroundPainter();
  return F ? dynamic_cast<TkvTextResource*>(F->Resource()) : nullptr;
}

// The auto-size scale of the element's text; 1 for an element without text.
float TextScale(const TkvSlideElement* E) {
  if (!E->HasText()) return 1.0f;
  TkvTextResource* T = TextOf(E);
  return T ? T->AutoSizeScaleFactor() : 1.0f;
}

bool OverlapHorizontally(const TkvVectorRectF& D, const TkvVectorRectF& E) {
  auto Within = [](float X, float L, float R) { return X >= L && X <= R; };
  const float DL = D.Left, DR = D.GetRight(), EL = E.Left, ER = E.GetRight();
  return Within(DL, EL, ER) || Within(DR, EL, ER) || Within(EL, DL, DR) || Within(ER, DL, DR);
}

// The push of a target element by the push sources on its slide, as fractions of the target
// height; false (and no push) for an element that is no push target.
bool ComputeMarginPush(const TkvSlideElement* Element, float& TopPush, float& BottomPush) {
  TopPush = 0;
  BottomPush = 0;
  if (GetThemeElementInfo(Element->UID()).PushType != tptTarget) return false;
  TkvSlide* Slide = Element->Slide();
  if (Element->Height() != 0 && Slide != nullptr) {
    const TkvVectorRectF D = Element->Dims();
    for (const TThemeElementInfo& Info : ThemeElements()) {
      if (Info.PushType != tptSource) continue;
      TkvSlideElement* S = Slide->FindElementByUID(Info.UID);
      if (S == nullptr || S->Hidden() || !S->HasText()) continue;
      if (Info.UID != u"NEXT_SLIDE") {
        TkvTextResource* T = TextOf(S);
        if (T == nullptr || T->IsEmptyText()) continue;
      }
      const TkvVectorRectF E = S->Dims();
      if (!(E.Height < 0.5f) || !OverlapHorizontally(D, E)) continue;
      if (std::fabs(E.Top) <= 0.005f) {
        if (D.Top < -0.005f) continue;
        if (E.GetBottom() > D.Top) TopPush = std::max(TopPush, E.GetBottom() - D.Top);
      } else if (std::fabs(E.GetBottom() - 1.0f) <= 0.005f) {
        if (D.GetBottom() > 1.005f) continue;
        if (D.GetBottom() > E.Top) BottomPush = std::max(BottomPush, D.GetBottom() - E.Top);
      }
    }
  }
  TopPush = std::max(TopPush, 0.0f);
  BottomPush = std::max(BottomPush, 0.0f);
  return true;
}

}  // namespace

float TkvSlideElement::MarginLeft() const { return TargetWidth(this) * StyleFloat(this, u"Left"); }
float TkvSlideElement::MarginTop() const { return TargetHeight(this) * StyleFloat(this, u"Top"); }
float TkvSlideElement::MarginRight() const { return TargetWidth(this) * StyleFloat(this, u"Right"); }
float TkvSlideElement::MarginBottom() const { return TargetHeight(this) * StyleFloat(this, u"Bottom"); }

TRectF TkvSlideElement::Margin() const { return TRectF(MarginLeft(), MarginTop(), MarginRight(), MarginBottom()); }

float TkvSlideElement::MarginLeftScaled() const { return MarginLeft() * TextScale(this); }
float TkvSlideElement::MarginTopScaled() const { return MarginTop() * TextScale(this); }
float TkvSlideElement::MarginRightScaled() const { return MarginRight() * TextScale(this); }
float TkvSlideElement::MarginBottomScaled() const { return MarginBottom() * TextScale(this); }

TRectF TkvSlideElement::MarginScaled() const {
  const float S = TextScale(this);
  const TRectF M = Margin();
  return TRectF(M.Left * S, M.Top * S, M.Right * S, M.Bottom * S);
}

float TkvSlideElement::MarginXScaled() const { return (MarginLeft() + MarginRight()) * TextScale(this); }
float TkvSlideElement::MarginYScaled() const { return (MarginTop() + MarginBottom()) * TextScale(this); }

float TkvSlideElement::MarginTopPush() const {
  float Top, Bottom;
  ComputeMarginPush(this, Top, Bottom);
  return TargetHeight(this) * Top;
}

float TkvSlideElement::MarginBottomPush() const {
  float Top, Bottom;
  ComputeMarginPush(this, Top, Bottom);
  return TargetHeight(this) * Bottom;
}

TRectF TkvSlideElement::MarginPush() const {
  float Top, Bottom;
  ComputeMarginPush(this, Top, Bottom);
  const float H = TargetHeight(this);
  return TRectF(0, H * Top, 0, H * Bottom);
}

void TkvSlideElement::GetMarginDetails(TRectF& AMargin, TRectF& AMarginScaled, TRectF& AMarginPush) const {
  AMargin = Margin();
  const float S = TextScale(this);
  AMarginScaled = TRectF(AMargin.Left * S, AMargin.Top * S, AMargin.Right * S, AMargin.Bottom * S);
  float Top, Bottom;
  ComputeMarginPush(this, Top, Bottom);
  const float H = TargetHeight(this);
  AMarginPush = TRectF(0, H * Top, 0, H * Bottom);
}

bool TkvSlideElement::UpdateMarginPush(float& TopPush, float& BottomPush, bool Store) {
  if (!ComputeMarginPush(this, TopPush, BottomPush)) return false;
  // The element's own stored values, not the inherited ones.
  TkvPropertyValue* Section = FStyleProperties->Field(MarginSection);
  TkvPropertySet* Own = Section && Section->FieldType() == dtPropSet ? Section->GetPropSet() : nullptr;
  auto Stored = [Own](const String& Key, float Value) {
    if (Own == nullptr || !Own->Contains(Key)) return false;
    const Variant V = Own->GetPropertyValue(Key, Variant());
    return VarIsNumeric(V) && float(V.AsDouble()) == Value;
  };
  const bool Changed = !(Stored(u"$top$", TopPush) && Stored(u"$bottom$", BottomPush));
  if (Store && Changed) {
    if (Section && Section->FieldType() != dtPropSet) FStyleProperties->Remove(MarginSection);
    TkvPropertySet* Set = FStyleProperties->Field(MarginSection, true, dtPropSet)->GetPropSet();
    Set->SetPropertyValue(u"$top$", dtNumeric, Variant(double(TopPush)));
    Set->SetPropertyValue(u"$bottom$", dtNumeric, Variant(double(BottomPush)));
  }
  return Changed;
}

void TkvSlideElement::InvalidateTextStyles() {
  if (HasText()) {
    if (TkvTextResource* T = TextOf(this)) {
      T->SetPrepared(false);
      T->InvalidateTextStyles();
    }
  }
  for (TkvSlideElement* Child : FChildElements) Child->InvalidateTextStyles();
}

bool TkvSlideElement::WantTextPolygonWrapping() const { return TextScrolling() == tstNone; }

bool TkvSlideElement::WantTextClipping() const {
  TkvTextResource* T = TextOf(this);
  if (T != nullptr && T->Focused()) return false;
  return TextAutoSize() == tasNone;
}
