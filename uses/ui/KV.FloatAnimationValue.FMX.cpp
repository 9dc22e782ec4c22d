/*
 * Computes one interpolated number per animation step; assignment between two of these objects
 * runs through the source's AssignTo, and other types take the inherited route.
 */
#include "KV.FloatAnimationValue.FMX.h"

void TFloatAnimationValue::ProcessAnimation() {
  FCurrentValue = FStartFloat + (FStopFloat - FStartFloat) * NormalizedTime();
}

void TFloatAnimationValue::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TFloatAnimationValue*>(Source)) {
    S->AssignTo(this);
    return;
  }
  TAnimation::Assign(Source);
}

void TFloatAnimationValue::AssignTo(TPersistent* Dest) {
  auto* D = dynamic_cast<TFloatAnimationValue*>(Dest);
  if (!D) {
    TAnimation::AssignTo(Dest);
    return;
  }
  // The current value is not copied: the target keeps its last number until its own next
  // ProcessAnimation.
  D->FStartFloat = FStartFloat;
  D->FStopFloat = FStopFloat;
  D->SetDuration(Duration());
  D->SetDelay(Delay());
  D->SetInterpolation(Interpolation());
  D->SetAnimationType(AnimationType());
  D->SetInverse(Inverse());
  D->SetLoop(Loop());
  D->SetAutoReverse(AutoReverse());
  D->SetTrigger(Trigger());
  D->SetTriggerInverse(TriggerInverse());
}
