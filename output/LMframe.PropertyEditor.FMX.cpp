#include "LMframe.PropertyEditor.FMX.h"

#include "KV.PropertySet.h"
#include "System.SysUtils.h"

namespace {

// The nested set Name of Set; null when Set holds no nested set of that name.
TkvPropertySet* Input(TkvPropertySet* Set, const String& Name) {
  TkvPropertyValue* V = Set->Field(Name);
  return V != nullptr && V->FieldType() == dtPropSet ? V->GetPropSet() : nullptr;
}

// The Boolean of a limiter field by the variant rules; a value that is none counts as false.
bool LimiterOf(TkvPropertySet* Set, const String& Name) {
  try {
    return Set->GetPropertyValue(Name, Variant(false)).AsBoolean();
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

TFrame_PropertyEditor::TFrame_PropertyEditor(TComponent* AOwner) : TFrame(AOwner) {
  Layout_Main = new TLayout(this);
  Layout_Main->SetName(u"Layout_Main");
  Layout_Main->SetParent(this);
  Layout_Main->SetAlign(TAlignLayout::Top);
  Layout_Main->SetHeight(0);
  Layout_Main->OnResized = [this](TObject* Sender) { Layout_MainResized(Sender); };
  SetHeight(0);
}

void TFrame_PropertyEditor::Layout_MainResized(TObject*) { SetHeight(OuterHeight(Layout_Main)); }

void TFrame_PropertyEditor::ClearProperties() {
  Layout_Main->BeginUpdate();
  try {
    for (int32_t I = Layout_Main->ChildrenCount() - 1; I >= 0; --I)
      if (auto* Row = dynamic_cast<TFrame_PropertyEditorItem*>(Layout_Main->Children()[I])) delete Row;
    Layout_Main->SetHeight(0);
  } catch (...) {
    Layout_Main->EndUpdate();
    throw;
  }
  Layout_Main->EndUpdate();
}

void TFrame_PropertyEditor::AddPropertySet(TkvPropertySet* PropertySet, const String& LimiterField, bool LimiterValue) {
  if (!PropertySet) return;
  Layout_Main->BeginUpdate();
  try {
    for (int32_t N = 0;; ++N) {
      const String Name = Format(u"inputs.%0.2d", {N});
      if (!PropertySet->Contains(Name)) break;
      TkvPropertySet* In = Input(PropertySet, Name);
      if (!In) continue;
      if (!LimiterField.empty() && (LimiterValue || In->Contains(LimiterField)))
        if (!In->Contains(LimiterField) || LimiterOf(In, LimiterField) != LimiterValue) continue;
      TFrame_PropertyEditorItem* Row = TFrame_PropertyEditorItem::CreateNewItem(this, Layout_Main, In);
      if (!Row) continue;
      Row->OnChange = [this](TObject* Sender) {
        auto* R = dynamic_cast<TFrame_PropertyEditorItem*>(Sender);
        if (OnChange && R) OnChange(this, R->FieldName(), R->FieldType(), R->Value());
      };
      Row->OnMouseTrackLock = [this](TObject* Sender) {
        if (OnMouseTrackLock) OnMouseTrackLock(Sender);
      };
      Row->OnMouseTrackUnLock = [this](TObject* Sender) {
        if (OnMouseTrackUnLock) OnMouseTrackUnLock(Sender);
      };
      Layout_Main->SetHeight(Layout_Main->Height() + OuterHeight(Row));
    }
  } catch (...) {
    Layout_Main->EndUpdate();
    throw;
  }
  Layout_Main->EndUpdate();
}

TFrame_PropertyEditorItem* TFrame_PropertyEditor::FindItem(const String& FieldName) {
  for (int32_t I = 0; I < Layout_Main->ChildrenCount(); ++I)
    if (auto* Row = dynamic_cast<TFrame_PropertyEditorItem*>(Layout_Main->Children()[I]))
      if (Row->FieldName() == FieldName) return Row;
  return nullptr;
}

void TFrame_PropertyEditor::UpdateValues(TkvPropertySet* ValueSet) {
  if (!ValueSet) return;
  for (const auto& [Key, Value] : ValueSet->Dictionary())
    if (TFrame_PropertyEditorItem* Row = FindItem(Key)) Row->SetValue(Value->AsVariant());
}
