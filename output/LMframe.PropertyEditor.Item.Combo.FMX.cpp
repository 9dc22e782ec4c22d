#include "LMframe.PropertyEditor.Item.Combo.FMX.h"

#include "KV.PropertySet.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "System.SysUtils.h"

TFrame_PropertyEditorCombo::TFrame_PropertyEditorCombo(TComponent* AOwner) : TFrame_PropertyEditorItem(AOwner) {
  Layout_Main->SetHeight(48);
  Label_DisplayName = new TkvLabel(this);
  Label_DisplayName->SetName(u"Label_DisplayName");
  Label_DisplayName->SetParent(Layout_Main);
  Label_DisplayName->SetAlign(TAlignLayout::Top);
  Label_DisplayName->SetText(u"Name");
  ComboBox_Main = new TkvComboBox(this);
  ComboBox_Main->SetName(u"ComboBox_Main");
  ComboBox_Main->SetParent(Layout_Main);
  ComboBox_Main->SetAlign(TAlignLayout::Bottom);
  ComboBox_Main->SetHeight(24);
  ComboBox_Main->SetListBoxResource(u"kv.listbox.popup.style");
  ComboBox_Main->OnChange = [this](TObject*) { DoChange(); };
}

void TFrame_PropertyEditorCombo::LoadFromPropertySet(TkvPropertySet* PropertySet) {
  Label_DisplayName->SetText(FDisplayName);
  // Measures the new text.
  Label_DisplayName->SetAutoSize(false);
  Label_DisplayName->SetAutoSize(true);
  // Descriptions join the values with ", ": the blank after each comma is no part of a name.
  const std::unique_ptr<TStringList> Values = PropertySet->DelimitedFieldToStringList(u"values", u',');
  for (int32_t I = 0; I < Values->Count(); ++I) Values->SetStrings(I, Trim(Values->Strings(I)));
  ComboBox_Main->Items()->Assign(*Values);
  if (FDefaultValue.empty()) return;
  int32_t Index = ComboBox_Main->Items()->IndexOf(FDefaultValue);
  if (Index < 0 && (!TryStrToInt(FDefaultValue, Index) || Index < 0 || Index >= ComboBox_Main->Count())) Index = -1;
  if (Index >= 0) ComboBox_Main->SetItemIndexNoChange(Index);
}

Variant TFrame_PropertyEditorCombo::DoGetValue() { return Variant(int32_t(ComboBox_Main->ItemIndex())); }

void TFrame_PropertyEditorCombo::DoSetValue(const Variant& AValue) {
  ComboBox_Main->SetItemIndexNoChange(AValue.AsInteger());
}

void InitPropertyEditorItemCombo() {
  TFrame_PropertyEditorItem::RegisterFieldTypeItem(dtInt, &PropertyEditorItemClass<TFrame_PropertyEditorCombo>, true);
}
