/*
 * Opens or closes a collapsible area according to the selected state of its button, either at once
 * or by starting two animations the caller passes in.
 */
#include "LM.Inspector.Shared.FMX.h"

#include "FMX.Ani.h"
#include "FMX.Controls.h"
#include "KVctrl.Button.FMX.h"

void TkvInspectorShared::HideOrShowArea(TkvCustomButton* aButton, float aCollapsedHeight, float aExpandedHeight,
                                        TControl* aContents, TFloatAnimation* AnimationSize,
                                        TFloatAnimation* AnimationOpacity, bool Quick) {
  AnimationSize->SetDuration(AreaAnimationDuration);
  AnimationSize->SetAnimationType(TAnimationType::InOut);
  AnimationSize->SetInterpolation(TInterpolationType::Sinusoidal);
  AnimationOpacity->SetDuration(AreaAnimationDuration);
  AnimationOpacity->SetInterpolation(TInterpolationType::Quintic);
  const bool Open = aButton->IsSelected();
  if (Quick) {
    aContents->SetHeight(Open ? aExpandedHeight - aCollapsedHeight : 0);
    return;
  }
  AnimationOpacity->SetStartValue(Open ? 0 : 1);
  AnimationOpacity->SetStopValue(Open ? 1 : 0);
  // With heights 40 and 140, opening runs from 40 to 140 and closing from 140 to 40, while Quick
  // gives aContents a height of 100 or 0.
  AnimationSize->SetStartValue(Open ? aCollapsedHeight : aExpandedHeight);
  AnimationSize->SetStopValue(Open ? aExpandedHeight : aCollapsedHeight);
  AnimationOpacity->Start();
  AnimationSize->Start();
}
