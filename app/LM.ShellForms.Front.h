// The shell windows the program registers for the main window's help and profile commands:
// getting started (the onboarding window) and the four troubleshooting windows. The web
// pane is not in the program: its page contexts and go-live answer false.
//
// Main thread only.
#pragma once

#include "LM.Main.Fronts.h"

class TlmShellFormsFront : public IlmShellFormsFront {
 public:
  bool NavigateWebContext(TkvWebContext Context) override;
  bool WebGoLive() override;
  bool ShowOnboarding(TComponent* Owner, bool SkipPrompt) override;
  bool ShowTroubleshooting(TComponent* Owner, TlmTroubleshootingWindow Window) override;
  bool ShowProfileManager(TComponent* Owner) override;
};

// Registers TlmShellFormsFront as the shell windows' front.
void RegisterShellWindowsFront();
