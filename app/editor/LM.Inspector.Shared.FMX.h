// TkvInspectorShared: the object the presentation editor window and its inspector cards
// share. For now it holds only the opening and closing of collapsible areas, which the
// inspector card, the more/less expander and the option pages' cards run.
//
// HideOrShowArea opens the area when aButton is selected and closes it otherwise. Both
// animations last 0.25 s: the size animation (in and out, sinusoidal) runs from
// aCollapsedHeight to aExpandedHeight when opening and back when closing; the opacity
// animation (quintic) from 0 to 1 when opening and from 1 to 0 when closing. With Quick
// nothing animates: aContents' height is set at once to aExpandedHeight less
// aCollapsedHeight when opening, to 0 when closing.
//
// Main thread only.
#pragma once

class TControl;
class TFloatAnimation;
class TkvCustomButton;

class TkvInspectorShared {
 public:
  static constexpr float AreaAnimationDuration = 0.25f;

  static void HideOrShowArea(TkvCustomButton* aButton, float aCollapsedHeight, float aExpandedHeight,
                             TControl* aContents, TFloatAnimation* AnimationSize, TFloatAnimation* AnimationOpacity,
                             bool Quick);
};
