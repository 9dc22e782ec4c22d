// The PowerPoint troubleshooting window: the PowerPoint log under its heading. Opened before
// any PowerPoint activity (the log is empty) it runs the PowerPoint detection once, which
// writes its findings into the log, and shows those.
//
// Main thread only.
#pragma once

#include <functional>

#include "LMform.Troubleshooting.FMX.h"

class TForm_PowerPointTroubleshooting : public TForm_Troubleshooting {
 public:
  using TForm_Troubleshooting::TForm_Troubleshooting;

  // The PowerPoint detection (it writes the PowerPoint log); the office part registers it.
  // Without one an empty log stays empty. Nil takes it away.
  static void RegisterDetectMethod(std::function<void()> Detect);

 protected:
  String LogText() override;
  int32_t DesignClientHeight() const override { return 280; }
};

void RegisterLMformPowerPointTroubleshootingClasses();
