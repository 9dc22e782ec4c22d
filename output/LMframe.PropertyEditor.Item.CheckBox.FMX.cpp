#include "LMframe.PropertyEditor.Item.CheckBox.FMX.h"

#include "KVctrl.CheckBox.FMX.h"
#include "System.SysUtils.h"

TFrame_PropertyEditorCheckBox::TFrame_PropertyEditorCheckBox(TComponent* AOwner) : TFrame_PropertyEditorItem(AOwner) {
  Layout_Main->SetHeight(22);
  CheckBox_Main = new TkvCheckBox(this);
  CheckBox_Main->SetName(u"CheckBox_Main");
  CheckBox_Main->SetParent(Layout_Main);
  CheckBox_Main->SetAlign(TAlignLayout::Left);
  CheckBox_Main->SetText(u"Name");
  CheckBox_Main->OnChange = [this](TObject*) { DoChange(); };
}

void TFrame_PropertyEditorCheckBox::LoadFromPropertySet(TkvPropertySet* /*PropertySet*/) {
  CheckBox_Main->SetText(FDisplayName);
  if (FDefaultValue.empty()) return;
  try {
    CheckBox_Main->SetCheckedNoChange(Variant(FDefaultValue).AsBoolean());
  } catch (const Exception&) {
    // A default that is no Boolean leaves the box clear.
  }
}

Variant TFrame_PropertyEditorCheckBox::DoGetValue() { return Variant(CheckBox_Main->IsChecked()); }

void TFrame_PropertyEditorCheckBox::DoSetValue(const Variant& AValue) {
  CheckBox_Main->SetCheckedNoChange(AValue.AsBoolean());
}

void InitPropertyEditorItemCheckBox() {
  TFrame_PropertyEditorItem::RegisterFieldTypeItem(dtBoolean, &PropertyEditorItemClass<TFrame_PropertyEditorCheckBox>,
                                                   false);
}
