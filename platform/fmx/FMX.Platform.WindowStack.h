// The class library's window-stacking service, which the host registers beside its window
// service: restacks top-level windows.
//
// RestackForms: TopFirst's windows go above every other window, each directly below the one
// before it (X11: raised from the last to the first), none of them moved, sized, shown or
// activated; forms without a window are skipped. Then Activate, when given and it has a
// window, is activated (given the input focus; it keeps its place in the stack). Main thread.
#pragma once

#include <vector>

#include "System.h"

class TCommonCustomForm;

class IFMXWindowStackService : public virtual IInterface {
 public:
  virtual void RestackForms(const std::vector<TCommonCustomForm*>& TopFirst, TCommonCustomForm* Activate) = 0;
};
