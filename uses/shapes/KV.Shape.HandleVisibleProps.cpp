/*
 * Holds the colours and sizes for painting adjustment handles as plain stored values: the
 * constructor fills in a complete set, and each getter and setter then reads or replaces one
 * field. Colours are held by reference, so a colour object handed in or out stays shared with
 * whoever else holds it. Two functions give out instances: one makes a fresh set per call, the
 * other returns a single set that its callers share, so a setter called on that one changes the
 * look for them all.
 */
#include "KV.Shape.HandleVisibleProps.h"

#include "KV.Shape.Color.h"

// Colour numbers here carry red in the lowest byte: 0x0000FF is red and 0x00FFFF is yellow, the
// reverse of the ARGB order in IkvShapeColor::GetAlphaColor. The second argument is alpha, 255 for
// opaque; the control line's 200 lets about a fifth of the background through. The initialisers
// follow the order in which the class declares its fields.
TkvShapeAdjustmentHandleVisibleProperties::TkvShapeAdjustmentHandleVisibleProperties()
    : FOuterStrokeColor(ShapeColorFromColor(0x000000, 255)),
      FOuterBoundsLineColor(ShapeColorFromColor(0x808080, 255)),
      FOuterBoundsLineWidth(1),
      FOuterOuterFillColor(ShapeColorFromColor(0xFFFFFF, 255)),
      FPointStrokeColor(ShapeColorFromColor(0x000000, 255)),
      FPointFillColor(ShapeColorFromColor(0x00FFFF, 255)),
      FPointSize(8),
      FPointStrokeWidth(1),
      FControlLineColor(ShapeColorFromColor(0x0000FF, 200)),
      FControlLineWidth(1),
      FControlPointStrokeColor(ShapeColorFromColor(0x000000, 255)),
      FControlPointFillColor(ShapeColorFromColor(0xFFFFFF, 255)) {}

Ref<IkvShapeColor> TkvShapeAdjustmentHandleVisibleProperties::GetOuterStrokeColor() { return FOuterStrokeColor; }
// Replaces the reference and leaves the former colour object untouched. Null is stored like any
// other value and comes back from the getter.
void TkvShapeAdjustmentHandleVisibleProperties::SetOuterStrokeColor(const Ref<IkvShapeColor>& Value) {
  FOuterStrokeColor = Value;
}
Ref<IkvShapeColor> TkvShapeAdjustmentHandleVisibleProperties::GetOuterBoundsLineColor() {
  return FOuterBoundsLineColor;
}
void TkvShapeAdjustmentHandleVisibleProperties::SetOuterBoundsLineColor(const Ref<IkvShapeColor>& Value) {
  FOuterBoundsLineColor = Value;
}
float TkvShapeAdjustmentHandleVisibleProperties::GetOuterBoundsLineWidth() { return FOuterBoundsLineWidth; }
// The number is kept as given, with no range check, and no repaint is started from here.
void TkvShapeAdjustmentHandleVisibleProperties::SetOuterBoundsLineWidth(float Value) { FOuterBoundsLineWidth = Value; }
Ref<IkvShapeColor> TkvShapeAdjustmentHandleVisibleProperties::GetOuterOuterFillColor() { return FOuterOuterFillColor; }
void TkvShapeAdjustmentHandleVisibleProperties::SetOuterOuterFillColor(const Ref<IkvShapeColor>& Value) {
  FOuterOuterFillColor = Value;
}
Ref<IkvShapeColor> TkvShapeAdjustmentHandleVisibleProperties::GetPointStrokeColor() { return FPointStrokeColor; }
void TkvShapeAdjustmentHandleVisibleProperties::SetPointStrokeColor(const Ref<IkvShapeColor>& Value) {
  FPointStrokeColor = Value;
}
Ref<IkvShapeColor> TkvShapeAdjustmentHandleVisibleProperties::GetPointFillColor() { return FPointFillColor; }
void TkvShapeAdjustmentHandleVisibleProperties::SetPointFillColor(const Ref<IkvShapeColor>& Value) {
  FPointFillColor = Value;
}
float TkvShapeAdjustmentHandleVisibleProperties::GetPointSize() { return FPointSize; }
void TkvShapeAdjustmentHandleVisibleProperties::SetPointSize(float Value) { FPointSize = Value; }
float TkvShapeAdjustmentHandleVisibleProperties::GetPointStrokeWidth() { return FPointStrokeWidth; }
void TkvShapeAdjustmentHandleVisibleProperties::SetPointStrokeWidth(float Value) { FPointStrokeWidth = Value; }
Ref<IkvShapeColor> TkvShapeAdjustmentHandleVisibleProperties::GetControlLineColor() { return FControlLineColor; }
void TkvShapeAdjustmentHandleVisibleProperties::SetControlLineColor(const Ref<IkvShapeColor>& Value) {
  FControlLineColor = Value;
}
float TkvShapeAdjustmentHandleVisibleProperties::GetControlLineWidth() { return FControlLineWidth; }
void TkvShapeAdjustmentHandleVisibleProperties::SetControlLineWidth(float Value) { FControlLineWidth = Value; }
Ref<IkvShapeColor> TkvShapeAdjustmentHandleVisibleProperties::GetControlPointStrokeColor() {
  return FControlPointStrokeColor;
}
void TkvShapeAdjustmentHandleVisibleProperties::SetControlPointStrokeColor(const Ref<IkvShapeColor>& Value) {
  FControlPointStrokeColor = Value;
}
Ref<IkvShapeColor> TkvShapeAdjustmentHandleVisibleProperties::GetControlPointFillColor() {
  return FControlPointFillColor;
}
void TkvShapeAdjustmentHandleVisibleProperties::SetControlPointFillColor(const Ref<IkvShapeColor>& Value) {
  FControlPointFillColor = Value;
}

// Starts from the constructor's values and shares no settings object with earlier callers, so it
// suits a caller who wants to change some of them.
Ref<IkvShapeAdjustmentHandleVisibleProperties> NewAdjustmentHandleVisibleProperties() {
  return Ref<IkvShapeAdjustmentHandleVisibleProperties>(new TkvShapeAdjustmentHandleVisibleProperties());
}

Ref<IkvShapeAdjustmentHandleVisibleProperties> DefaultAdjustmentHandleVisibleProperties() {
  // Built on the first call and kept until the process ends; C++ runs this initialisation once
  // even when threads arrive together. The const covers the reference alone: the object behind it
  // can still be changed through its setters.
  static const Ref<IkvShapeAdjustmentHandleVisibleProperties> Default = NewAdjustmentHandleVisibleProperties();
  return Default;
}
