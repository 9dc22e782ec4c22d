/*
 * Reads and writes the arc dial's signed angle as one of 0 … 360 and makes a left-button drag snap
 * to the marks. A press and a move both take their angle from DragAngle, which is signed, and
 * write it with the inherited setter, while SetValue converts from the full circle first.
 * FIsPressed, set by the press and cleared by the release, is what lets a move turn the dial.
 */
#include "KVctrl.SpinDial.FMX.h"

#include <algorithm>
#include <cmath>

#include "System.TypInfo.h"

namespace {

constexpr double SnapDistance = 5;

// A 0 … 360 angle on the nearest 45° mark within SnapDistance (360 is 0), else unchanged.
double SnapAngle(double A) {
  // Both ends of the circle are one mark: 357 and 3 give 0, so the loop can stop at 315.
  if (A <= SnapDistance || A >= 360 - SnapDistance) return 0;
  for (int Mark = 45; Mark <= 315; Mark += 45)
    if (std::fabs(A - Mark) <= SnapDistance) return Mark;
  return A;
}

}  // namespace

TkvSpinDial::TkvSpinDial(TComponent* AOwner) : TArcDial(AOwner) {
  RegisterKVSpinDialClasses();
  SetStyleLookup(GetDefaultStyleLookupName());
}

float TkvSpinDial::Value() const {
  const float A = TArcDial::Value();
  return A < 0 ? A + 360 : A;
}

// 180 passes unchanged, 181 becomes -179.
void TkvSpinDial::SetValue(float AValue) { TArcDial::SetValue(AValue > 180 ? AValue - 360 : AValue); }

void TkvSpinDial::SetValueNoChange(float AValue) {
  // The handler is taken out for the write and put back on both paths, so a setter that throws
  // does not leave the dial without its event.
  TNotifyEvent Saved = std::move(ValueRange()->OnChanged);
  ValueRange()->OnChanged = nullptr;
  try {
    SetValue(AValue);
  } catch (...) {
    ValueRange()->OnChanged = std::move(Saved);
    throw;
  }
  ValueRange()->OnChanged = std::move(Saved);
}

float TkvSpinDial::DragAngle(float X, float Y, bool Snap) const {
  const double VX = X - Width() / 2, VY = Y - Height() / 2;
  const double Len = std::hypot(VX, VY);
  // The exact centre has no direction and would divide by zero below, so the dial keeps its angle.
  if (Len == 0) return TArcDial::Value();
  // The angle to (1, 0); above the centre (the cross product negative) it is positive.
  double A = std::acos(std::clamp(VX / Len, -1.0, 1.0)) * 180 / M_PI;
  if (VY > 0) A = -A;
  if (!Snap) return float(A);
  // The marks lie on the full circle: -93 becomes 267, snaps to 270 and goes back as -90.
  double Full = A < 0 ? A + 360 : A;
  Full = SnapAngle(Full);
  return float(Full > 180 ? Full - 360 : Full);
}

void TkvSpinDial::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  if (Button == mbLeft) {
    FIsPressed = true;
    StartTriggerAnimation(this, u"IsPressed");
    ApplyTriggerEffect(this, u"IsPressed");
  }
  TArcDial::MouseDown(Button, Shift, X, Y);
  // The dial's own press turns it to the point as it is; a press snaps like a drag.
  if (FIsPressed) {
    const float A = DragAngle(X, Y, !Shift.Contains(ssCtrl));
    if (std::fabs(A - TArcDial::Value()) > 0.0001f) TArcDial::SetValue(A);
  }
}

void TkvSpinDial::MouseMove(TShiftState Shift, float X, float Y) {
  // Not the dial's own dragging: this one snaps.
  TStyledControl::MouseMove(Shift, X, Y);
  if (!FIsPressed) return;
  const float A = DragAngle(X, Y, !Shift.Contains(ssCtrl));
  if (std::fabs(A - TArcDial::Value()) > 0.0001f) TArcDial::SetValue(A);
}

void TkvSpinDial::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TArcDial::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FIsPressed = false;
  StartTriggerAnimation(this, u"IsPressed");
  ApplyTriggerEffect(this, u"IsPressed");
}

void RegisterKVSpinDialClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxStdCtrlsClasses();
  Publish<TkvSpinDial, TArcDial>()
      .Float(u"Value", &TkvSpinDial::Value, &TkvSpinDial::SetValue)
      .Stored(&TkvSpinDial::ValueStored)
      .Str(u"StyleLookup", &TStyledControl::StyleLookup, &TStyledControl::SetStyleLookup)
      .Stored(&TkvSpinDial::IsStyleLookupStored)
      .Ordinal(u"IsPressed", &TkvSpinDial::IsPressed, nullptr)
      .Stored(false);
  RegisterClass<TkvSpinDial>(u"TkvSpinDial");
}
