// TFrame_CollectionItem: one rule row of a collection dialog: the field, its condition, and
// one value (a list value, or a text), two for "is between", with buttons that remove the row
// and add one below it.
//
// Main thread only.
#pragma once

#include "FMX.Forms.h"
#include "KV.Collections.h"

class TForm_BaseCollections;
class TkvComboBox;
class TkvEdit;
class TkvLabel;
class TkvSpeedButton;
class TkvStyledLayout;

class TFrame_CollectionItem : public TFrame {
 public:
  using TFrame::TFrame;

  TkvStyledLayout* Panel_Main = nullptr;
  TkvComboBox* ComboBox_Fields = nullptr;
  TkvComboBox* ComboBox_Conditions = nullptr;
  TkvComboBox* ComboBox_Values = nullptr;
  TkvEdit* Edit1 = nullptr;
  TkvLabel* Label_And = nullptr;
  TkvEdit* Edit2 = nullptr;
  TkvSpeedButton* Button_Delete = nullptr;
  TkvSpeedButton* Button_Add = nullptr;

  // A row of the dialog in its rules box below AfterPanel (nil: at the top), the first field
  // selected and applied.
  static TFrame_CollectionItem* Create(TForm_BaseCollections* Owner, TFrame_CollectionItem* AfterPanel);

  // The field item of the selected field (nil when none is selected).
  const TkvCollectionFieldItem* SelectedField() const;
  void ComboBox_FieldsChange(TObject* Sender);
  void ComboBox_ConditionsChange(TObject* Sender);
  void Panel_MainResize(TObject* Sender);
  void AddRuleClick(TObject* Sender);
  void RemoveRuleClick(TObject* Sender);
  // Fills the conditions of the selected field's type (FieldChanged: the first selected).
  void SetFieldChanged(bool Value) noexcept { FFieldChanged = Value; }

 protected:
  void Loaded() override;

 private:
  TForm_BaseCollections* FFormBaseCollections = nullptr;
  bool FFieldChanged = false;
  TkvCollectionFieldItem FField;
  bool FHasField = false;
};
