// TLayout: a control that paints nothing of its own and only holds and aligns children;
// it takes no mouse of its own (HitTest off), so points between its children reach what
// lies beneath.
#pragma once

#include "FMX.Controls.h"

class TLayout : public TControl {
 public:
  explicit TLayout(TComponent* AOwner) : TControl(AOwner) { SetHitTest(false); }
};

// Registers TLayout with the class registry, once.
void RegisterFmxLayoutsClasses();
