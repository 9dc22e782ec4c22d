// TFrame_Popup: the popup frame other parts of the program derive from; TFrame_BasePopup
// with a stream of its own.
//
// Main thread only.
#pragma once

#include "KVframe.Popup.Base.FMX.h"

class TFrame_Popup : public TFrame_BasePopup {
 public:
  using TFrame_BasePopup::TFrame_BasePopup;
};

// Registers TFrame_Popup with the class registry and its stream, once.
void RegisterKVframePopupClasses();
