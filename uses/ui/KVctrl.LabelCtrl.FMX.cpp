/*
 * Tracks whether the text still has to be measured and ties the update rectangle to that state.
 * Text, settings and style changes raise the flag, AdjustSize lowers it after the base class has
 * fitted the label, and DoGetUpdateRect reads it to keep a label without a size paintable.
 */
#include "KVctrl.LabelCtrl.FMX.h"

#include "FMX.Styles.h"
#include "System.TypInfo.h"

TkvLabel::TkvLabel(TComponent* AOwner) : TLabel(AOwner) {
  RegisterKVLabelCtrlClasses();
  SetAutoSize(true);
  SetTabStop(false);
  SetStyleLookup(GetDefaultStyleLookupName());
}

void TkvLabel::SetNeedFitSize(bool Value) {
  if (Value == FNeedFitSize) return;
  FNeedFitSize = Value;
  // DoGetUpdateRect depends on the flag, so a rectangle computed before the change is out of date.
  RecalcUpdateRect();
}

void TkvLabel::PrepareForPaint() {
  FPreparedForPaint = true;
  TLabel::PrepareForPaint();
}

void TkvLabel::FreeStyle() {
  TLabel::FreeStyle();
  SetNeedFitSize(AutoSize());
}

void TkvLabel::DoTextChanged() {
  // Raised before the base call, so that a fit made during that call can still clear it.
  SetNeedFitSize(true);
  TLabel::DoTextChanged();
}

void TkvLabel::DoTextSettingsChanged() {
  SetNeedFitSize(true);
  TLabel::DoTextSettingsChanged();
}

void TkvLabel::AdjustSize() {
  if (AutoSize()) SetNeedFitSize(true);
  TLabel::AdjustSize();
  // The base label measures only with its style's text object and outside loading.
  if (AutoSize() && TextObject() && !ComponentState().Contains(csLoading)) SetNeedFitSize(false);
}

TRectF TkvLabel::DoGetUpdateRect() const {
  // Example: a label of width 0 at absolute (40, 10) gives (40, 10, 41, 11).
  if (FNeedFitSize && AutoSize() && (Width() <= 0 || Height() <= 0)) {
    const TPointF P = LocalToAbsolute(TPointF(0, 0));
    return TRectF(P.X, P.Y, P.X + 1, P.Y + 1);
  }
  return TLabel::DoGetUpdateRect();
}

void RegisterKVLabelCtrlClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxStdCtrlsClasses();
  Publish<TkvLabel, TLabel>()
      .Str(u"StyleLookup", &TStyledControl::StyleLookup, &TStyledControl::SetStyleLookup)
      .Stored(&TkvLabel::StyleLookupStored)
      .Ordinal(u"AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize, true)
      .Ordinal(u"TabStop", &TControl::TabStop, &TControl::SetTabStop, false);
  RegisterClass<TkvLabel>(u"TkvLabel");
}
