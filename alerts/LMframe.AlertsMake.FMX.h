// The alerts popup builds its controls in code: a control of class T named Name in Parent,
// owned by Owner, with its alignment.
#pragma once

#include "FMX.Controls.h"
#include "FMX.Types.h"

template <typename T>
T* MakeAlertControl(TComponent* Owner, TFmxObject* Parent, const char16_t* Name, TAlignLayout Align) {
  auto* C = new T(Owner);
  C->SetName(Name);
  C->SetAlign(Align);
  C->SetParent(Parent);
  return C;
}
