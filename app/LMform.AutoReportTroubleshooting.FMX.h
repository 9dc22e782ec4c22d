// The song activity auto-reporting log: the reporting status lines of the song-usage
// auto-reporting (from the cloud part; none while it is not in the program), one a line.
//
// Main thread only.
#pragma once

#include "LMform.Troubleshooting.FMX.h"

class TForm_AutoReportTroubleshooting : public TForm_Troubleshooting {
 public:
  using TForm_Troubleshooting::TForm_Troubleshooting;

 protected:
  String LogText() override;
  int32_t DesignClientHeight() const override { return 280; }
};

void RegisterLMformAutoReportTroubleshootingClasses();
