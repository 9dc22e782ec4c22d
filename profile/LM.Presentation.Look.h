// Whether an output shows the backgrounds and the foregrounds of what it presents.
#pragma once

#include "System.h"

class TkvPropertySet;

struct TlmPresentationLookRec {
  bool Show_Background = false;
  bool Show_Foreground = false;
};

class TlmPresentationLook {
 public:
  // "Show_Background" := MainOutput and "Show_Foreground" := true, each only when Options
  // lacks the key.
  static void InitDefaultOptions(TkvPropertySet& Options, bool MainOutput);
  // The look stored in an output's monitor section (Options being that section).
  static TlmPresentationLookRec GetOptions(const TkvPropertySet& Options);
};
