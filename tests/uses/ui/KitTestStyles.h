// Test support: the kit's colours ("kvstyles") and control styles loaded for one test in a
// fresh interface colour state, and freed again once the test's controls are gone.
#pragma once

#include <memory>

#include "FMX.Controls.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "System.Classes.h"
#include "System.Thread.h"

namespace lmrtest {

inline void LoadKitStyles(std::unique_ptr<TStyleBook>& Kit, std::unique_ptr<TStyleBook>& Controls) {
  ResetInterfaceColorState();
  RegisterKitControlClasses();
  Kit.reset(CreateKitStyleBook(nullptr));
  Controls.reset(CreateKitControlStyleBook(nullptr));
}

// Runs what the freed controls left queued first, so nothing queued meets a freed style.
inline void FreeKitStyles(std::unique_ptr<TStyleBook>& Kit, std::unique_ptr<TStyleBook>& Controls) {
  while (CheckSynchronize(0)) {
  }
  Controls.reset();
  Kit.reset();
  ResetInterfaceColorState();
}

}  // namespace lmrtest
