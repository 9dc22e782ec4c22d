// TFrame_OutlineView: a presentation's slides as text, in the outline editor (its slide
// pictures from "buttons_small"), filling the frame.
//
// Main thread only.
#pragma once

#include "FMX.Forms.h"

class TkvOutlineEdit;

class TFrame_OutlineView : public TFrame {
 public:
  explicit TFrame_OutlineView(TComponent* AOwner);

  TkvOutlineEdit* OutlineEdit = nullptr;

  bool SelectorMode() const;
  void SetSelectorMode(bool Value);
};
