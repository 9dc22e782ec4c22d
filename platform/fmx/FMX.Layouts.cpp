/*
 * Implements a scrolling container whose added controls are handed to an inner content control
 * that slides under a clipped viewport. Changes in the content's children, the box's size, the
 * scroll bars or the wheel all end in RealignContent, which measures the content, picks the bars,
 * clamps the viewport position and places everything. The content and the box call each other, so
 * two flags on the box break the loops: one stops nested realigning, the other ignores bar changes
 * the box makes itself.
 */
#include "FMX.Layouts.h"

#include <algorithm>

#include "System.TypInfo.h"

namespace {

constexpr float ScrollBarSize = 18;
constexpr float WheelStep = 48;  // pixels per notch of 120

}  // namespace

// ===========================================================================
// TScrollContent
// ===========================================================================

TScrollContent::TScrollContent(TComponent* AOwner) : TControl(AOwner) {
  SetStored(false);
  SetLocked(true);
  SetHitTest(false);
}

void TScrollContent::ParentChanged() {
  TControl::ParentChanged();
  // The cast gives null for no parent or one of another kind, so the other methods test FScrollBox
  // and then act as a plain control.
  FScrollBox = dynamic_cast<TCustomScrollBox*>(Parent());
}

void TScrollContent::ParentContentChanged() {
  if (FScrollBox) FScrollBox->RealignContent();
}

void TScrollContent::DoAddObject(TFmxObject* AObject) {
  TControl::DoAddObject(AObject);
  if (FScrollBox) FScrollBox->ContentAddObject(AObject);
}

void TScrollContent::DoInsertObject(int32_t Index, TFmxObject* AObject) {
  TControl::DoInsertObject(Index, AObject);
  if (FScrollBox) FScrollBox->ContentInsertObject(Index, AObject);
}

void TScrollContent::DoRemoveObject(TFmxObject* AObject) {
  // The box is told twice: here the child is still in the list, and after the base call it is
  // gone, so the realign that follows measures without it.
  if (FScrollBox) FScrollBox->ContentBeforeRemoveObject(AObject);
  TControl::DoRemoveObject(AObject);
  if (FScrollBox) FScrollBox->ContentRemoveObject(AObject);
}

void TScrollContent::PaintChildren() {
  if (FScrollBox && FScrollBox->PaintContentChildren()) return;
  TControl::PaintChildren();
}

void TScrollContent::PushControlsToPrepare(std::vector<TControl*>& Stack) const {
  if (FScrollBox && FScrollBox->PushContentToPrepare(Stack)) return;
  TControl::PushControlsToPrepare(Stack);
}

void TScrollContent::DoRealign() {
  TControl::DoRealign();
  // A child moved or resized: the bounds may have changed.
  if (FScrollBox) FScrollBox->RealignContent();
}

// ===========================================================================
// TCustomScrollBox
// ===========================================================================

TCustomScrollBox::TCustomScrollBox(TComponent* AOwner) : TStyledControl(AOwner) {
  SetClipChildren(true);
  FContent = CreateContent();
  // FContent is assigned before this call so that IsOwnChild recognises the content and does not
  // route it into itself.
  FContent->SetParent(this);
  auto MakeBar = [this](TOrientation O) {
    auto* B = new TScrollBar(nullptr);
    // Must come before SetParent: the bar's field is still null at that point, so only the
    // unstored mark lets IsOwnChild keep the bar out of the content.
    B->SetStored(false);
    B->SetLocked(true);
    B->SetOrientation(O);
    B->SetVisible(false);
    B->SetParent(this);
    B->OnChange = [this, B](TObject*) { ScrollBarChanged(B); };
    return B;
  };
  FVScrollBar = MakeBar(TOrientation::Vertical);
  FHScrollBar = MakeBar(TOrientation::Horizontal);
}

TCustomScrollBox::~TCustomScrollBox() {
  // The children go with the base; nothing realigns or calls back on the way.
  FRealigningContent = true;
  // Cuts the content's way back, so its child callbacks no longer reach a box that is being
  // destroyed.
  if (FContent) FContent->FScrollBox = nullptr;
}

TScrollContent* TCustomScrollBox::CreateContent() { return new TScrollContent(nullptr); }

bool TCustomScrollBox::IsOwnChild(TFmxObject* AObject) const {
  return AObject == FContent || AObject == FVScrollBar || AObject == FHScrollBar || AObject == ResourceLink() ||
         !AObject->Stored() || !dynamic_cast<TControl*>(AObject);
}

void TCustomScrollBox::DoAddObject(TFmxObject* AObject) {
  // While FContent is null, every object stays a direct child. Later, a stored control goes to the
  // content and the base is not told of it here.
  if (FContent && !IsOwnChild(AObject)) {
    FContent->AddObject(AObject);
    return;
  }
  TStyledControl::DoAddObject(AObject);
}

void TCustomScrollBox::DoInsertObject(int32_t Index, TFmxObject* AObject) {
  if (FContent && !IsOwnChild(AObject)) {
    FContent->AddObject(AObject);
    return;
  }
  TStyledControl::DoInsertObject(Index, AObject);
}

void TCustomScrollBox::SetShowScrollBars(bool Value) {
  if (Value == FShowScrollBars) return;
  FShowScrollBars = Value;
  RealignContent();
}

void TCustomScrollBox::SetViewportPosition(const TPointF& Value) {
  if (Value == FViewportPosition) return;
  // Stored as given; RealignContent then clamps it. With content 300 high and a viewport of 100,
  // asking for Y = 500 ends at 200.
  FViewportPosition = Value;
  RealignContent();
}

void TCustomScrollBox::ScrollBy(float Dx, float Dy) {
  SetViewportPosition(TPointF(FViewportPosition.X - Dx, FViewportPosition.Y - Dy));
}

TRectF TCustomScrollBox::DoCalcContentBounds() {
  // Starting from an empty rectangle at the origin keeps (0, 0) inside the result: a single child
  // at (10, 20)–(60, 90) gives (0, 0)–(60, 90).
  TRectF R(0, 0, 0, 0);
  if (!FContent) return R;
  for (TFmxObject* O : FContent->Children()) {
    auto* C = dynamic_cast<TControl*>(O);
    if (!C || !C->Visible()) continue;
    const TRectF B = C->BoundsRect();
    R = TRectF(std::min(R.Left, B.Left), std::min(R.Top, B.Top), std::max(R.Right, B.Right),
               std::max(R.Bottom, B.Bottom));
  }
  return R;
}

void TCustomScrollBox::DoRealign() {
  TStyledControl::DoRealign();
  RealignContent();
}

void TCustomScrollBox::Resize() {
  TStyledControl::Resize();
  RealignContent();
}

void TCustomScrollBox::RealignContent() {
  // Placing the content can realign it and lead back here, and a handler may do the same; such
  // nested calls return at once.
  if (FRealigningContent || !FContent || ComponentState().Contains(csDestroying)) return;
  FRealigningContent = true;
  FContentBounds = DoCalcContentBounds();
  if (OnCalcContentBounds) OnCalcContentBounds(this, FContentBounds);
  const TRectF P = Padding()->Rect();
  // The max calls keep the area from turning negative when the padding exceeds the box.
  const TRectF Inner(P.Left, P.Top, std::max(P.Left, Width() - P.Right), std::max(P.Top, Height() - P.Bottom));
  // A bar narrows the other axis, which may call for the other bar: decide twice.
  bool V = false, H = false;
  // Example: an inner area of 100 × 100 with content 90 × 150. The first pass shows only the
  // vertical bar; the second has 82 of width left, and as 90 > 82 the horizontal bar appears too,
  // leaving a viewport of 82 × 82.
  for (int Pass = 0; Pass < 2; ++Pass) {
    const float VW = Inner.Width() - (V ? ScrollBarSize : 0);
    const float VH = Inner.Height() - (H ? ScrollBarSize : 0);
    V = FShowScrollBars && FContentBounds.Height() > VH;
    H = FShowScrollBars && FContentBounds.Width() > VW;
  }
  FViewportRect = TRectF(Inner.Left, Inner.Top, std::max(Inner.Left, Inner.Right - (V ? ScrollBarSize : 0)),
                         std::max(Inner.Top, Inner.Bottom - (H ? ScrollBarSize : 0)));
  // Never smaller than the viewport, so the upper limits below are not negative, as std::clamp
  // requires.
  const float CW = std::max(FContentBounds.Width(), FViewportRect.Width());
  const float CH = std::max(FContentBounds.Height(), FViewportRect.Height());
  const TPointF Old = FViewportPosition;
  FViewportPosition.X = std::clamp(FViewportPosition.X, 0.f, CW - FViewportRect.Width());
  FViewportPosition.Y = std::clamp(FViewportPosition.Y, 0.f, CH - FViewportRect.Height());
  // Continuing the example at position (0, 40), the content lies at (0, −40)–(90, 110); Y can
  // reach 150 − 82 = 68.
  const TRectF R(FViewportRect.Left - FViewportPosition.X, FViewportRect.Top - FViewportPosition.Y,
                 FViewportRect.Left - FViewportPosition.X + CW, FViewportRect.Top - FViewportPosition.Y + CH);
  FContent->SetBoundsRect(R);
  FVScrollBar->SetVisible(V);
  FHScrollBar->SetVisible(H);
  // Each bar ends where the viewport does, so with both shown the corner between them stays free.
  if (V) FVScrollBar->SetBoundsRect(TRectF(FViewportRect.Right, Inner.Top, Inner.Right, FViewportRect.Bottom));
  if (H) FHScrollBar->SetBoundsRect(TRectF(Inner.Left, FViewportRect.Bottom, FViewportRect.Right, Inner.Bottom));
  UpdateScrollBars();
  DoRealignContent(R);
  // Cleared before the notification, so a handler that moves the viewport gets a full realign.
  FRealigningContent = false;
  Repaint();
  if (Old != FViewportPosition) DoViewportPositionChange();
}

void TCustomScrollBox::UpdateScrollBars() {
  // Stays set through both EndUpdate calls, so changes the bars report meanwhile are not taken for
  // the user's scrolling.
  FUpdatingBars = true;
  auto Set = [](TScrollBar* B, float Size, float View, float Pos) {
    TCustomValueRange* R = B->ValueRange();
    R->BeginUpdate();
    R->SetMin(0);
    R->SetMax(Size);
    R->SetViewportSize(std::min(View, Size));
    R->SetValue(Pos);
    R->EndUpdate();
  };
  Set(FVScrollBar, std::max(FContentBounds.Height(), FViewportRect.Height()), FViewportRect.Height(),
      FViewportPosition.Y);
  Set(FHScrollBar, std::max(FContentBounds.Width(), FViewportRect.Width()), FViewportRect.Width(), FViewportPosition.X);
  FUpdatingBars = false;
}

void TCustomScrollBox::ScrollBarChanged(TScrollBar* Bar) {
  if (FUpdatingBars) return;
  if (Bar == FVScrollBar) {
    // The realign this starts writes the position back to the bar under FUpdatingBars, which ends
    // the round trip.
    SetViewportPosition(TPointF(FViewportPosition.X, Bar->Value()));
    if (OnVScrollChange) OnVScrollChange(this);
  } else {
    SetViewportPosition(TPointF(Bar->Value(), FViewportPosition.Y));
    if (OnHScrollChange) OnHScrollChange(this);
  }
}

void TCustomScrollBox::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
  TStyledControl::MouseWheel(Shift, WheelDelta, Handled);
  if (Handled) return;
  const TPointF Old = FViewportPosition;
  // Divided as float, so part of a notch still scrolls: a delta of 30 gives 12 pixels. A positive
  // delta moves the content down, lowering ViewportPosition.Y.
  const float D = float(WheelDelta) / 120.f * WheelStep;
  const bool Vertical = FContentBounds.Height() > FViewportRect.Height();
  if (Shift.Contains(ssShift) || !Vertical)
    ScrollBy(D, 0);
  else
    ScrollBy(0, D);
  // Compared after clamping: at Y = 40 with a limit of 68, a delta of −120 asks for 88 and stops
  // at 68, which counts as handled. Another such notch changes nothing and leaves Handled false.
  if (FViewportPosition != Old) {
    Handled = true;
    if (FViewportPosition.Y != Old.Y && OnVScrollChange) OnVScrollChange(this);
  }
}

// ===========================================================================
// Registration
// ===========================================================================

void RegisterFmxLayoutsClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the call below, so that when registration comes back here, the nested call returns
  // at once.
  Done = true;
  // Not the standard controls' registration: the style module registers this one on its
  // way (and the scroll bars are made in code).
  RegisterFmxControlsClasses();
  Publish<TLayout, TControl>();
  RegisterClass<TLayout>(u"TLayout");
  // Published without a RegisterClass call, like TCustomScrollBox below; only TLayout and
  // TScrollBox are registered by name here.
  Publish<TScrollContent, TControl>();
  Publish<TCustomScrollBox, TStyledControl>().Ordinal(u"ShowScrollBars", &TCustomScrollBox::ShowScrollBars,
                                                      &TCustomScrollBox::SetShowScrollBars, true);
  Publish<TScrollBox, TCustomScrollBox>();
  RegisterClass<TScrollBox>(u"TScrollBox");
}
