// The main window's interface, through which the output windows reach it. The main window sets
// the process-wide reference while it exists; it is a form the application owns, so the
// reference is not counted.
//
// Main thread.
#pragma once

#include "System.h"

class IkvMain : public virtual IInterface {
 public:
  // Whether the live output is shown. Turning it off closes the options' live preview when one
  // is open, else hides the live output windows.
  virtual bool GetLiveShowing() = 0;
  virtual void SetLiveShowing(bool Value) = 0;
};

// The main window while it exists; nil before and after.
IkvMain* MainIntf() noexcept;
void SetMainIntf(IkvMain* Value) noexcept;
