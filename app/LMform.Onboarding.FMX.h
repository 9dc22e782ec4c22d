// The getting-started window: 640 x 480, a single border with only the system menu, centred
// on the main form, the embedded cloud browser (WebBrowser) filling it. The onboarding
// controller (LM.Onboarding) makes, shows and frees it.
//
// Main thread only.
#pragma once

#include <functional>

#include "KVform.Base.FMX.h"
#include "LM.Main.Fronts.h"

class TForm_Onboarding : public TForm_Base {
 public:
  using TForm_Base::TForm_Base;
  ~TForm_Onboarding() override;

  // The browser (its control owned by the window); nil while the browser is not in the
  // program.
  IlmCloudBrowser* WebBrowser = nullptr;

  // Makes the browser through the cloud front.
  void CreateBrowser();
  // Runs when the window is destroyed.
  std::function<void()> OnDestroyed;

 protected:
  void Loaded() override;
  void CreateHandle() override;
  void DoShow() override;

 private:
  bool FSized = false;
};

void RegisterLMformOnboardingClasses();
