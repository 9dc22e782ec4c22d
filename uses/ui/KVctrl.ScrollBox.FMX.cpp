/*
 * Turns focus changes and direct requests into scroll distances. A focus message goes from
 * FocusChanging through DoScrollInView to the ScrollIntoView overloads, which work out Dx and Dy
 * against the viewport and pass them, negated, to ScrollBy. The subscription follows
 * AutoScrollFocus and must end in the destructor, because its handler captures the box. The
 * content's bounds and right margin are worked out here as well.
 */
#include "KVctrl.ScrollBox.FMX.h"

#include <algorithm>

#include "FMX.Forms.h"
#include "FMX.Styles.h"
#include "KV.Forms.FMX.h"
#include "System.Messaging.h"
#include "System.TypInfo.h"

TkvScrollBox::TkvScrollBox(TComponent* AOwner) : TScrollBox(AOwner) {
  SetStyleLookup(GetDefaultStyleLookupName());
  if (VScrollBar()) VScrollBar()->SetStyleLookup(u"kv.scrollbar.style");
  if (HScrollBar()) HScrollBar()->SetStyleLookup(u"kv.scrollbar.style");
  SetAutoScrollFocus(true);
}

TkvScrollBox::~TkvScrollBox() { UnsubscribeFocusChange(); }

void TkvScrollBox::SetAutoScrollFocus(bool Value) {
  if (Value == FAutoScrollFocus) return;
  if (FAutoScrollFocus) UnsubscribeFocusChange();
  FAutoScrollFocus = Value;
  if (FAutoScrollFocus) SubscribeFocusChange();
}

void TkvScrollBox::SetAutoScrollMargin(bool Value) {
  if (Value == FAutoScrollMargin) return;
  FAutoScrollMargin = Value;
  // The margin is taken off in DoRealignContent, so the content must be realigned before the new
  // value shows.
  RealignContent();
}

void TkvScrollBox::SubscribeFocusChange() {
  // FFocusChangeId doubles as the "subscribed" flag: a non-zero id prevents a second handler. At
  // design time it stays 0, so unsubscribing then does nothing.
  if (ComponentState().Contains(csDesigning) || FFocusChangeId) return;
  FFocusChangeId = TMessageManager::DefaultManager().SubscribeToMessage<TFormChangingFocusControl>(
      [this](TObject*, TMessageBase* M) { FocusChanging(M); });
}

void TkvScrollBox::UnsubscribeFocusChange() {
  if (!FFocusChangeId) return;
  TMessageManager::DefaultManager().Unsubscribe<TFormChangingFocusControl>(FFocusChangeId, true);
  FFocusChangeId = 0;
}

void TkvScrollBox::FocusChanging(TMessageBase* M) {
  auto* Msg = dynamic_cast<TFormChangingFocusControl*>(M);
  if (!FAutoScrollFocus || !Msg || !Msg->NewFocusedControl()) return;
  auto* C = dynamic_cast<TControl*>(Msg->NewFocusedControl()->GetObject());
  if (!C || !Content()) return;
  if (C->Parent() == Content())
    DoScrollInView(C);
  else if (auto* P = dynamic_cast<TControl*>(C->Parent()); P && P->Parent() == Content())
    DoScrollInView(P);
}

void TkvScrollBox::DoScrollInView(TControl* Control) {
  if (!Control || Control->ComponentState().Contains(csLoading)) return;
  // Bounds are not final while the control or the box is loading, and a box being destroyed is not
  // scrolled.
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
  ScrollInView(Control);
}

void TkvScrollBox::ScrollIntoView(TControl* AControl, bool ScrollToTop) {
  if (!AControl) return;
  // Going through absolute coordinates lets the control sit at any depth. The offset then moves
  // the rectangle to the viewport's corner, as the overload called below expects.
  TRectF R = AbsoluteToLocal(AControl->LocalToAbsolute(AControl->LocalRect()));
  const TRectF V = ViewportRect();
  R.Offset(-V.Left, -V.Top);
  ScrollIntoView(R, ScrollToTop);
}

// Gives the sideways move of the viewport, 0 when R fits. In a viewport 100 wide, R from 80 to 130
// gives 30. R from 80 to 230 is too wide, so Right becomes 180 and the result, 80, puts its left
// edge at the viewport's left.
float TkvScrollBox::ScrollDx(const TRectF& R) const {
  const float ClientW = ViewportRect().Width();
  if (R.Left < 0) return R.Left;
  if (R.Right <= ClientW) return 0;
  const float Right = R.Width() > ClientW ? R.Left + ClientW : R.Right;
  return Right - ClientW;
}

void TkvScrollBox::ScrollIntoView(const TRectF& ScrollRect, bool ScrollToTop) {
  const float ClientH = ViewportRect().Height();
  const float Dx = ScrollDx(ScrollRect);
  float Dy = 0;
  if (ScrollToTop)
    Dy = ScrollRect.Top;
  else if (ScrollRect.Top < 0)
    Dy = ScrollRect.Top;
  else if (ScrollRect.Bottom > ClientH) {
    // A rectangle taller than the viewport is cut to the viewport's height, so Dy equals its top:
    // at a height of 100, one from 40 to 200 gives 140 - 100 = 40.
    const float Bottom = ScrollRect.Height() > ClientH ? ScrollRect.Top + ClientH : ScrollRect.Bottom;
    Dy = Bottom - ClientH;
  }
  // ScrollBy moves the content, which is opposite to moving the viewport, hence the minus signs.
  ScrollBy(-Dx, -Dy);
}

void TkvScrollBox::ScrollIntoView(const TRectF& ScrollRect, float PrevDiff, float NextDiff) {
  const float ClientH = ViewportRect().Height();
  const float Dx = ScrollDx(ScrollRect);
  // A repeated call with the same top keeps the last direction. The difference is old minus new:
  // going from 50 to 90 gives -40, and negative means down.
  if (ScrollRect.Top != FLastScrollTop) {
    FLastScrollDir = FLastScrollTop - ScrollRect.Top;
    FLastScrollTop = ScrollRect.Top;
  }
  const float Value = VScrollBar() ? VScrollBar()->Value() : ViewportPosition().Y;
  float Dy = 0;
  if (FLastScrollDir < 0) {
    Dy = ClientH >= ScrollRect.Height() + NextDiff ? ScrollRect.Bottom + NextDiff - ClientH : ScrollRect.Top;
    if (Value >= Dy) Dy = 0;
  } else if (FLastScrollDir > 0) {
    Dy = ClientH >= ScrollRect.Height() + PrevDiff ? ScrollRect.Top - PrevDiff : ScrollRect.Bottom - ClientH;
    if (Value <= Dy) Dy = 0;
  }
  ScrollBy(-Dx, -Dy);
}

void TkvScrollBox::ResetToTop() {
  if (VScrollBar()) SetViewportPosition(TPointF(ViewportPosition().X, 0));
}

float TkvScrollBox::GetVScrollBarSize() const { return VScrollBar() ? VScrollBar()->Width() : 0; }

float TkvScrollBox::GetAutoMarginSize() const {
  TScrollBar* Bar = VScrollBar();
  if (!Bar) return float(GetScrollBarWidth());
  return Bar->Visible() ? 0 : Bar->Width();
}

TkvScrollBox* TkvScrollBox::GetParentScrollBox(TFmxObject* Control) {
  auto* C = dynamic_cast<TControl*>(Control);
  if (!C) return nullptr;
  // The walk starts at the parent, so a scroll box passed in gets the box around it, not itself.
  for (TControl* P = C->ParentControl(); P; P = P->ParentControl())
    if (auto* Box = dynamic_cast<TkvScrollBox*>(P)) return Box;
  return nullptr;
}

IControl* TkvScrollBox::ObjectAtPoint(const TPointF& AScreenPoint) {
  if (TScrollBar* Bar = VScrollBar(); Bar && Bar->Visible())
    if (IControl* Hit = Bar->ObjectAtPoint(AScreenPoint)) return Hit;
  return TScrollBox::ObjectAtPoint(AScreenPoint);
}

void TkvScrollBox::PrepareForPaint() {
  TScrollBox::PrepareForPaint();
  if (OnPrepareForPaint) OnPrepareForPaint(this);
}

TRectF TkvScrollBox::DoCalcContentBounds() {
  // Children stretched across the content (Top, Bottom, Client...) take its width, so
  // their width does not make the content wider: counting it would keep a width the
  // vertical bar has since taken away and scroll sideways by the bar's width.
  TRectF R(0, 0, 0, 0);
  if (!Content()) return R;
  using A = TAlignLayout;
  for (TFmxObject* O : Content()->Children()) {
    auto* C = dynamic_cast<TControl*>(O);
    if (!C || !C->Visible()) continue;
    const A Al = C->Align();
    const bool Across = Al == A::Top || Al == A::Bottom || Al == A::MostTop || Al == A::MostBottom || Al == A::Client ||
                        Al == A::Contents || Al == A::Horizontal || Al == A::HorzCenter;
    const TRectF B = C->BoundsRect();
    // An across child counts as 0 on the right, which cannot raise R.Right. A Top child 300 wide
    // beside a plain child ending at 120 gives 120.
    R = TRectF(std::min(R.Left, B.Left), std::min(R.Top, B.Top), std::max(R.Right, Across ? 0.f : B.Right),
               std::max(R.Bottom, B.Bottom));
  }
  return R;
}

void TkvScrollBox::DoRealignContent(const TRectF& R) {
  // The inherited layout runs first, so that the narrowed bounds set below are the ones that
  // remain.
  TScrollBox::DoRealignContent(R);
  if (!FAutoScrollMargin || !Content()) return;
  Content()->SetBoundsRect(TRectF(R.Left, R.Top, R.Right - GetAutoMarginSize(), R.Bottom));
}

// TkvScrollList drops its item cache in this event. A change of the content that did not come
// through here would leave removed frames in that cache.
void TkvScrollListScrollBox::Changed() {
  if (OnAddRemObject) OnAddRemObject(this);
}

void TkvScrollListScrollBox::ContentAddObject(TFmxObject* AObject) {
  TkvScrollBox::ContentAddObject(AObject);
  Changed();
}

void TkvScrollListScrollBox::ContentInsertObject(int32_t Index, TFmxObject* AObject) {
  TkvScrollBox::ContentInsertObject(Index, AObject);
  Changed();
}

void TkvScrollListScrollBox::ContentRemoveObject(TFmxObject* AObject) {
  TkvScrollBox::ContentRemoveObject(AObject);
  Changed();
}

void RegisterKVScrollBoxClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxStylesClasses();
  RegisterFmxLayoutsClasses();
  Publish<TkvScrollBox, TScrollBox>()
      .Str(u"StyleLookup", &TStyledControl::StyleLookup, &TStyledControl::SetStyleLookup)
      .Stored(&TkvScrollBox::StyleLookupStored)
      .Ordinal(u"AutoScrollFocus", &TkvScrollBox::AutoScrollFocus, &TkvScrollBox::SetAutoScrollFocus, true)
      .Ordinal(u"AutoScrollMargin", &TkvScrollBox::AutoScrollMargin, &TkvScrollBox::SetAutoScrollMargin, false)
      .Event(u"OnPrepareForPaint", &TkvScrollBox::OnPrepareForPaint);
  Publish<TkvScrollListScrollBox, TkvScrollBox>();
  RegisterClass<TkvScrollBox>(u"TkvScrollBox");
  RegisterClass<TkvScrollListScrollBox>(u"TkvScrollListScrollBox");
}
