// TFrame_PropertyEditorCombo: the row of an integer input with named values, a drop-down
// list of the input's "values" (split at commas, each item trimmed). The value is the
// selected index (-1 when none). The default selects the item it names, else the item
// at the index it reads as. Registered under "0-1" by InitPropertyEditorItemCombo.
//
// Main thread only.
#pragma once

#include "LMframe.PropertyEditor.Item.FMX.h"

class TkvComboBox;
class TkvLabel;

class TFrame_PropertyEditorCombo : public TFrame_PropertyEditorItem {
 public:
  explicit TFrame_PropertyEditorCombo(TComponent* AOwner);
  String FormName() const override { return u"Frame_PropertyEditorCombo"; }

  TkvLabel* Label_DisplayName = nullptr;
  TkvComboBox* ComboBox_Main = nullptr;

 protected:
  void LoadFromPropertySet(TkvPropertySet* PropertySet) override;
  Variant DoGetValue() override;
  void DoSetValue(const Variant& AValue) override;
};

void InitPropertyEditorItemCombo();
