/*
 * A container whose realignment can also fit it to its content. SetAutoSize and AutoSizeRealign
 * both lead to DoRealign, which aligns first, then measures and resizes, with a flag that keeps
 * the resize from starting another fit. The paint overrides run the base class first and then add
 * the event or the design-time border.
 */
#include "KVctrl.Layouts.FMX.h"

#include "FMX.Graphics.h"
#include "FMX.Styles.h"
#include "KV.Forms.FMX.h"
#include "System.TypInfo.h"

TkvStyledLayout::TkvStyledLayout(TComponent* AOwner) : TStyledControl(AOwner) {
  SetCanParentFocus(true);
  SetHitTest(false);
}

void TkvStyledLayout::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  AutoSizeRealign();
}

void TkvStyledLayout::AutoSizeRealign() {
  if (FAutoSize) Realign();
}

void TkvStyledLayout::DoRealign() {
  TStyledControl::DoRealign();
  // SetSize below can lead back into this method; the nested pass still aligns in the base call
  // but stops here.
  if (!FAutoSize || FDisableAutoSize) return;
  if (ComponentState().Contains(csDesigning) && FLastAutoSize == FAutoSize) return;
  FLastAutoSize = FAutoSize;
  float W = Width();
  float H = Height();
  FDisableAutoSize = true;
  try {
    if (CalcContentSize(this, W, H)) SetSize(W, H);
  } catch (...) {
    // Left set, the flag would keep automatic sizing off for good after one exception.
    FDisableAutoSize = false;
    throw;
  }
  FDisableAutoSize = false;
}

void TkvStyledLayout::DrawDragHighlight() {
  const TRectF R = LocalRect();
  bool Handled = false;
  if (OnDrawDragHighlight) OnDrawDragHighlight(this, R, Handled);
  if (!Handled) DrawDragHighlightFrame(this, R);
}

void TkvStyledLayout::PrepareForPaint() {
  TStyledControl::PrepareForPaint();
  if (OnPrepareForPaint) OnPrepareForPaint(this);
}

void TkvStyledLayout::Paint() {
  TStyledControl::Paint();
  if (!ComponentState().Contains(csDesigning) || Locked()) return;
  // The alpha byte A0 is 160 of 255, so what lies beneath shows through the dashes.
  TStrokeBrush Border(TBrushKind::Solid, TAlphaColor(0xA0909090));
  Border.SetDash(TStrokeDash::Dash);
  Canvas()->DrawRect(LocalRect(), 0, 0, AllCorners, 1, &Border);
}

void RegisterKVLayoutsClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the registration work, so that a nested call returns at once.
  Done = true;
  RegisterFmxStylesClasses();
  Publish<TkvStyledLayout, TStyledControl>()
      .Ordinal(u"AutoSize", &TkvStyledLayout::AutoSize, &TkvStyledLayout::SetAutoSize, false)
      .Event(u"OnDrawDragHighlight", &TkvStyledLayout::OnDrawDragHighlight)
      .Event(u"OnPrepareForPaint", &TkvStyledLayout::OnPrepareForPaint)
      // Layouts with hit testing on take the mouse (a sizing bar): streams bind these.
      .Event(u"OnMouseDown", static_cast<TMouseEvent TkvStyledLayout::*>(&TControl::OnMouseDown))
      .Event(u"OnMouseMove", static_cast<TMouseMoveEvent TkvStyledLayout::*>(&TControl::OnMouseMove))
      .Event(u"OnMouseUp", static_cast<TMouseEvent TkvStyledLayout::*>(&TControl::OnMouseUp));
  RegisterClass<TkvStyledLayout>(u"TkvStyledLayout");
}
