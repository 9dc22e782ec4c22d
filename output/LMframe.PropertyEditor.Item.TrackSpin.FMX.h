// TFrame_PropertyEditorTrackSpin: the row of an integer or numeric input, a slider beside
// a spin box that follow each other. Integer inputs step by 1 (the slider too); numeric
// ones by 0.01 in the spin box, the slider moving freely. "minvalue" and "maxvalue", when
// they read as numbers, bound both; a default that reads as a number is shown. The value is
// the spin box's, as a double. Entering or pressing the slider hands the focus to the spin
// box (after the current event) with its text selected; a press raises OnMouseTrackLock
// and its release OnMouseTrackUnLock. Registered under "0-0" and "2-0" by
// InitPropertyEditorItemTrackSpin.
//
// Main thread only.
#pragma once

#include "LMframe.PropertyEditor.Item.FMX.h"

class TkvLabel;
class TkvSpinBox;
class TkvTrackBar;

class TFrame_PropertyEditorTrackSpin : public TFrame_PropertyEditorItem {
 public:
  explicit TFrame_PropertyEditorTrackSpin(TComponent* AOwner);
  String FormName() const override { return u"Frame_PropertyEditorTrackSpin"; }

  TkvLabel* Label_DisplayName = nullptr;
  TLayout* Layout_Values = nullptr;
  TkvTrackBar* TrackBar_Main = nullptr;
  TkvSpinBox* SpinEdit_Main = nullptr;

 protected:
  void LoadFromPropertySet(TkvPropertySet* PropertySet) override;
  Variant DoGetValue() override;
  void DoSetValue(const Variant& AValue) override;

 private:
  void FocusSpinEdit();
};

void InitPropertyEditorItemTrackSpin();
