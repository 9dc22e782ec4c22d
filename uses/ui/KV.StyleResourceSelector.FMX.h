// TkvStyleResourceSelector: a child of a style object that drives one of the object's
// properties (PropertyName: "Fill", "Stroke", "Fill.Color", "TextSettings.FontColor") to
// the value a colour element of the style (StyleLookup) has in the state of the control
// that uses the style.
//
// Setting the resource creates, as children of the selector's parent, one state animation
// (TkvStyleResourceAnimationInternal, owned by the selector, not stored) for each row of
// the trigger table of its ControlType, in this order:
//   ctAuto       normal*      "IsButton=true;IsNormal=true"
//                hot          "IsButton=true;IsHot=true"
//                hotdown      "IsButton=true;IsHotDown=true"
//                hotselected  "IsButton=true;IsHotSelected=true"
//                selected     "IsButton=true;IsSelectedEx=true"
//                focused      "IsButton=true;IsFramed=true"
//                normal       "IsSelected=false"
//                selected     "IsSelected=true"
//                normal*      "IsEdit=true;IsFocused=false"
//                focused      "IsEdit=true;IsFocused=true"
//   ctButton     normal*      "IsMouseOver=false;IsPressed=false;IsFocused=false"
//                hot          "IsMouseOver=true;IsPressed=false"
//                selected     "IsPressed=true"
//                focused      "IsFramed=true"
//   ctEdit       normal*      "IsFocused=false"
//                focused      "IsFocused=true"
//   ctMouseOver  normal*      "IsMouseOver=false;IsPressed=false"
//                hot          "IsMouseOver=true;IsPressed=false"
//                selected     "IsPressed=true"
// (* DefaultStyle: applied when the animation joins a tree with a root.) Each animation's
// stop value is the selector's lookup in the row's state; it starts from the property's
// current value and carries the selector's style name.
//
// Timing: animations named "selected" (that is, of a selector named "selected") run with
// AnimationSelected (delay 0, duration 0.2 by default), all others with AnimationHot
// (0, 0): a state change applies at once, and when one change starts several animations
// on one property the one started last decides. Changing ControlType or PropertyName
// re-times and re-targets the existing animations without creating them anew.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "FMX.Ani.h"
#include "FMX.Types.h"
#include "KV.StyleResource.FMX.h"
#include "KV.StyleResourceAnimation.FMX.h"

enum TkvControlType : uint8_t { ctAuto, ctButton, ctEdit, ctMouseOver };

class TkvStyleResourceSelector;

class TkvStyleResourceAniValues : public TPersistent {
 public:
  TkvStyleResourceAniValues(TkvStyleResourceSelector* AOwner, float ADelay, float ADuration);

  void Assign(TPersistent* Source) override;
  float Delay() const noexcept { return FDelay; }
  void SetDelay(float Value);
  float Duration() const noexcept { return FDuration; }
  void SetDuration(float Value);
  TInterpolationType Interpolation() const noexcept { return FInterpolation; }
  void SetInterpolation(TInterpolationType Value);
  float DefaultDelay() const noexcept { return FDefaultDelay; }
  float DefaultDuration() const noexcept { return FDefaultDuration; }

 private:
  void Changed();

  TkvStyleResourceSelector* FOwner;
  float FDelay;
  float FDuration;
  TInterpolationType FInterpolation = TInterpolationType::Linear;
  float FDefaultDelay;
  float FDefaultDuration;
};

class TkvStyleResourceAnimationInternal : public TkvStyleResourceAnimation {
 public:
  using TkvStyleResourceAnimation::TkvStyleResourceAnimation;
};

class TkvStyleResourceSelector : public TFmxObject {
 public:
  explicit TkvStyleResourceSelector(TComponent* AOwner);
  ~TkvStyleResourceSelector() override;

  TkvControlType ControlType() const noexcept { return FControlType; }
  void SetControlType(TkvControlType Value);
  const String& PropertyName() const noexcept { return FPropertyName; }
  void SetPropertyName(const String& Value);
  const String& StyleLookup() const { return FStyleResource->StyleLookup(); }
  void SetStyleLookup(const String& Value) { FStyleResource->SetStyleLookup(Value); }
  TkvStyleResource* StyleResource() const noexcept { return FStyleResource.get(); }
  void SetStyleResource(TkvStyleResource* Value);
  TkvStyleResourceAniValues* AnimationHot() const noexcept { return FAnimationHot.get(); }
  void SetAnimationHot(TkvStyleResourceAniValues* Value) { FAnimationHot->Assign(Value); }
  TkvStyleResourceAniValues* AnimationSelected() const noexcept { return FAnimationSelected.get(); }
  void SetAnimationSelected(TkvStyleResourceAniValues* Value) { FAnimationSelected->Assign(Value); }

  // The selector's own state animations among its parent's children, in child order.
  std::vector<TkvStyleResourceAnimationInternal*> StateAnimations() const;
  void DoDefaultAction();
  void DoUpdateAction();
  void UpdateStateAnimations();

 protected:
  void AssignTo(TPersistent* Dest) override;

 private:
  void ResourceChanged();
  void CreateStateAnimations();
  void FreeStateAnimations();

  TkvControlType FControlType = ctAuto;
  String FPropertyName;
  std::unique_ptr<TkvStyleResource> FStyleResource;
  std::unique_ptr<TkvStyleResourceAniValues> FAnimationHot;
  std::unique_ptr<TkvStyleResourceAniValues> FAnimationSelected;
};

// Registers TkvStyleResourceSelector and the animation class with their published
// properties, once.
void RegisterKVStyleResourceSelectorClasses();
