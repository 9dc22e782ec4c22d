// TkvProgressBar: the class library's progress bar in the kit's style
// ("kv.progressbar.style"; variants ".yellow", ".green", ".red") with a marquee variant
// for work of unknown length. Marquee hides the indicator's fill (the kind the style gave
// is kept, the first time only, and given back by Normal), so that only the style's
// animator shows. The style's animation ("hanimation"/"vanimation") is stretched to the
// bar when the style is applied, and runs (with the animator shown) only in the marquee
// variant: the animator ("hanimator"/"vanimator", w wide) runs
// from -w to the bar's width + w at the speed the style gave it.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "FMX.Ani.h"
#include "FMX.Objects.h"
#include "FMX.StdCtrls.h"

enum TkvProgressBarStyle : uint8_t { pbstNormal, pbstMarquee };

class TkvProgressBar : public TProgressBar {
 public:
  explicit TkvProgressBar(TComponent* AOwner);

  TkvProgressBarStyle Style() const noexcept { return FStyle; }
  void SetStyle(TkvProgressBarStyle Value);
  bool StyleStored() const { return FStyle != pbstNormal; }
  TRectangle* IndicatorRect() const noexcept { return FIndicator; }
  // The style resource AName when it is a float animation.
  bool FindFloatAnimation(const String& AName, TFloatAnimation*& Animation);
  String GetDefaultStyleLookupName() const override { return u"kv.progressbar.style"; }

 protected:
  void ApplyStyle() override;
  void FreeStyle() override;

 private:
  void ApplyStyleVariant();

  TkvProgressBarStyle FStyle = pbstNormal;
  TRectangle* FIndicator = nullptr;       // in the clone
  TControl* FAnimator = nullptr;          // in the clone
  TFloatAnimation* FAnimation = nullptr;  // in the clone
  bool FBrushSaved = false;
  TBrushKind FSavBrushKind = TBrushKind::Solid;
};

// Registers TkvProgressBar with its published properties, once.
void RegisterKVProgressBarClasses();
