// TFloatAnimationValue: an animation that only interpolates a number, for code that reads
// it (the track bars' thumb): each step sets CurrentValue to start + (stop − start) × the
// class library's normalised time (with its interpolation and inversion). Assigning to
// another TFloatAnimationValue copies start and stop, then the animation's settings.
// Main thread only.
#pragma once

#include "FMX.Ani.h"

class TFloatAnimationValue : public TAnimation {
 public:
  explicit TFloatAnimationValue(TComponent* AOwner) : TAnimation(AOwner) {}

  float StartValue() const noexcept { return FStartFloat; }
  void SetStartValue(float Value) noexcept { FStartFloat = Value; }
  float StopValue() const noexcept { return FStopFloat; }
  void SetStopValue(float Value) noexcept { FStopFloat = Value; }
  float CurrentValue() const noexcept { return FCurrentValue; }

  void Assign(TPersistent* Source) override;

 protected:
  void ProcessAnimation() override;
  void AssignTo(TPersistent* Dest) override;

 private:
  float FStartFloat = 0;
  float FStopFloat = 0;
  float FCurrentValue = 0;
};
