// TLayout: a control that paints nothing of its own and only holds and aligns children.
#pragma once

#include "FMX.Controls.h"

class TLayout : public TControl {
 public:
  explicit TLayout(TComponent* AOwner) : TControl(AOwner) {}
};

// Registers TLayout with the class registry, once.
void RegisterFmxLayoutsClasses();
