// TFrame_ScriptureViewSizer: the scripture list's popup: "Single Line View" (0) or "Word Wrap
// View" (1), and the collection-load choice.
#pragma once

#include "LMframe.ResourceViewSizer.FMX.h"

class TkvSpeedButton;

class TFrame_ScriptureViewSizer : public TFrame_ResourceViewSizer {
 public:
  using TFrame_ResourceViewSizer::TFrame_ResourceViewSizer;

  TkvSpeedButton* SpeedButton_SingleLine = nullptr;
  TkvSpeedButton* SpeedButton_WordWrap = nullptr;

 protected:
  void Loaded() override;
  // The track has the two positions 0 and 1.
  void Resize() override;
};
