// The sibling protocol of the kit's value controls (track bars, spin boxes, the spin dial,
// the time edits): a control pushes a committed value into its partner without raising the
// partner's change event, so a slider and the spin box beside it stay in step silently and
// never ping-pong.
//
// IVariantNoChange: read the value as a variant, or set it without firing the change event.
// IkvValueRange: map a position within a range onto the control's own Min … Max, so the
// pushing side need not know the partner's scale (a 0…100 slider drives a 0…1 spin box).
//
// The pushing side converts through the partner's GetValueInRange when the partner offers
// IkvValueRange and hands the result to SetVariantNoChange; a partner without
// IVariantNoChange is left alone. Controls are components, not counted objects: find the
// interfaces with dynamic_cast and never hold a control in a Ref<>.
//
// User-interface thread only.
#pragma once

#include "System.Variants.h"
#include "System.h"

class IVariantNoChange : public virtual IInterface {
 public:
  virtual Variant GetVariantNoChange() = 0;
  virtual void SetVariantNoChange(const Variant& Value) = 0;
};

class IkvValueRange : public virtual IInterface {
 public:
  // Min + aValue / aRange × (Max − Min) in the control's own scale.
  virtual double GetValueInRange(double aValue, double aRange) = 0;
};

// The pushing side of the protocol, shared by every value control's UpdateSibling: nothing
// when Sibling is missing or lacks IVariantNoChange; Sibling's GetValueInRange of
// (Value − Min, Max − Min) when it offers IkvValueRange, else Value itself.
inline void PushValueToSibling(TObject* Sibling, double Value, double Min, double Max) {
  auto* Target = dynamic_cast<IVariantNoChange*>(Sibling);
  if (Target == nullptr) return;
  if (auto* Range = dynamic_cast<IkvValueRange*>(Sibling))
    Target->SetVariantNoChange(Variant(Range->GetValueInRange(Value - Min, Max - Min)));
  else
    Target->SetVariantNoChange(Variant(Value));
}
