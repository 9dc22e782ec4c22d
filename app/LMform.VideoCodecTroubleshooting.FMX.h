// The video codec troubleshooting window: the video codec log (the codecs last used for
// videos, feeds and DVD clips) under its heading.
//
// Main thread only.
#pragma once

#include "LMform.Troubleshooting.FMX.h"

class TForm_VideoCodecTroubleshooting : public TForm_Troubleshooting {
 public:
  using TForm_Troubleshooting::TForm_Troubleshooting;

 protected:
  String LogText() override;
};

void RegisterLMformVideoCodecTroubleshootingClasses();
