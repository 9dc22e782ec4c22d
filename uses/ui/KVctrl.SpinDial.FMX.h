// TkvSpinDial: the angle dial of the inspector panels (rotation, gradient and shadow
// angles; style "kv.spindial.style"), the class library's arc dial read and written as
// 0 … 360 (the dial's own angle −180 … 180: 270 is −90). Dragging snaps to 0 within 5° of
// it and to the multiples of 45° within 5° of them, unless Ctrl is held. ValueNoChange
// writes without OnChange; the dial is a sibling for the value controls
// (IVariantNoChange, KVctrl.Base.FMX.h). Main thread only.
#pragma once

#include "FMX.StdCtrls.h"
#include "KVctrl.Base.FMX.h"

class TkvSpinDial : public TArcDial, public IVariantNoChange {
 public:
  explicit TkvSpinDial(TComponent* AOwner);

  float Value() const;
  void SetValue(float AValue);
  float ValueNoChange() const { return Value(); }
  void SetValueNoChange(float AValue);
  bool IsPressed() const noexcept { return FIsPressed; }
  bool ValueStored() const { return Value() != 0; }

  // The angle (−180 … 180) a drag to a local point gives: snapped unless Snap is false.
  float DragAngle(float X, float Y, bool Snap) const;

  // IVariantNoChange.
  Variant GetVariantNoChange() override { return Variant(double(Value())); }
  void SetVariantNoChange(const Variant& V) override { SetValueNoChange(float(V.AsDouble())); }

  String GetDefaultStyleLookupName() const override { return u"kv.spindial.style"; }
  bool IsStyleLookupStored() const { return StyleLookup() != GetDefaultStyleLookupName(); }
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

 private:
  bool FIsPressed = false;
};

// Registers TkvSpinDial with the class registry and publishes its properties, once.
void RegisterKVSpinDialClasses();
