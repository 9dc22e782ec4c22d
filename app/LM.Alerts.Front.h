// The alert windows' front as the program registers it: the alert template manager
// (TForm_AlertMgr) and the alerts popup (TFrame_AlertsList, which the main window creates
// itself) are in the program, so the alert commands can run.
//
// Main thread.
#pragma once

#include "LM.Main.Fronts.h"

class TlmAlertsFront : public IlmAlertsFront {
 public:
  bool Available() override { return true; }
  bool ShowAlertManager(TComponent* Owner, TkvAlertType AlertType) override;
};

// Registers TlmAlertsFront as the program's alerts front.
void RegisterAlertWindowsFront();
