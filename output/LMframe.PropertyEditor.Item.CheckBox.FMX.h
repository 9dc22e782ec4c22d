// TFrame_PropertyEditorCheckBox: the row of a Boolean input, a check box captioned with
// the display name. A default that reads as a Boolean (the variant rules) sets the check;
// any other leaves it clear. The value is the check state. Registered under "5-0" by
// InitPropertyEditorItemCheckBox.
//
// Main thread only.
#pragma once

#include "LMframe.PropertyEditor.Item.FMX.h"

class TkvCheckBox;

class TFrame_PropertyEditorCheckBox : public TFrame_PropertyEditorItem {
 public:
  explicit TFrame_PropertyEditorCheckBox(TComponent* AOwner);
  String FormName() const override { return u"Frame_PropertyEditorCheckBox"; }

  TkvCheckBox* CheckBox_Main = nullptr;

 protected:
  void LoadFromPropertySet(TkvPropertySet* PropertySet) override;
  Variant DoGetValue() override;
  void DoSetValue(const Variant& AValue) override;
};

void InitPropertyEditorItemCheckBox();
