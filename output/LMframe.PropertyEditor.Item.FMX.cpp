#include "LMframe.PropertyEditor.Item.FMX.h"

#include <map>

#include "KV.PropertySet.h"
#include "KVctrl.Layouts.FMX.h"
#include "System.SysUtils.h"

namespace {

std::map<String, TCustomPropertyEditorItemClass>& RowClassRegistry() {
  static std::map<String, TCustomPropertyEditorItemClass> Registry;
  return Registry;
}

String RowKey(int32_t FieldType, bool PickList) { return Format(u"%d-%d", {FieldType, PickList ? 1 : 0}); }

TCustomPropertyEditorItemClass FindRowClass(const String& Key) {
  const auto& R = RowClassRegistry();
  const auto It = R.find(Key);
  return It != R.end() ? It->second : nullptr;
}

String Text(TkvPropertySet* Set, const String& Name) { return VarToStr(Set->GetPropertyValue(Name, Variant(u""))); }

}  // namespace

float OuterHeight(const TControl* Control) {
  if (!Control) return 0;
  return Control->Height() + Control->Margins()->Top() + Control->Margins()->Bottom();
}

TFrame_PropertyEditorItem::TFrame_PropertyEditorItem(TComponent* AOwner) : TFrame(AOwner) {
  SetHeight(0);
  auto* Line = new TkvStyledLayout(this);
  Line->SetName(u"Splitter");
  // Parented first: an object with a style name and no parent would join the style pool.
  Line->SetParent(this);
  Line->SetStyleName(u"topline");
  Line->SetStyleLookup(u"kv.bevel.line.horz.style");
  Line->SetAlign(TAlignLayout::Top);
  Line->SetHeight(1);
  Line->SetHitTest(false);
  Splitter = Line;
  Layout_Main = new TLayout(this);
  Layout_Main->SetName(u"Layout_Main");
  Layout_Main->SetAlign(TAlignLayout::Top);
  Layout_Main->SetHeight(26);
  Layout_Main->Margins()->SetTop(4);
  Layout_Main->Margins()->SetBottom(4);
  Layout_Main->SetParent(this);
}

void TFrame_PropertyEditorItem::RegisterFieldTypeItem(TkvFieldType aFieldType,
                                                      TCustomPropertyEditorItemClass aClassType,
                                                      bool aSupportsPickList) {
  RowClassRegistry()[RowKey(int32_t(aFieldType), aSupportsPickList)] = aClassType;
}

TFrame_PropertyEditorItem* TFrame_PropertyEditorItem::CreateNewItem(TComponent* AOwner, TFmxObject* aParent,
                                                                    TkvPropertySet* PropertySet) {
  if (!PropertySet || !PropertySet->Contains(u"fieldtype") || !PropertySet->Contains(u"fieldname") ||
      !PropertySet->Contains(u"displayname"))
    return nullptr;
  // Descriptions are read from transition files: a type that is no number has no row.
  int32_t Type = 0;
  if (!TryStrToInt(Trim(Text(PropertySet, u"fieldtype")), Type)) return nullptr;
  const bool PickList = Type == int32_t(dtInt) && PropertySet->Contains(u"values");
  TCustomPropertyEditorItemClass Class = FindRowClass(RowKey(Type, PickList));
  if (!Class) Class = FindRowClass(RowKey(Type, false));
  if (!Class) return nullptr;
  TFrame_PropertyEditorItem* Item = Class(AOwner);
  try {
    // A field name that makes no component name, or one a row of the owner already has,
    // leaves the row unnamed.
    const String Name = Item->FormName() + u"_" + Text(PropertySet, u"fieldname");
    if (IsValidIdent(Name) && (!AOwner || !AOwner->FindComponent(Name))) Item->SetName(Name);
    Item->SetParent(aParent);
    Item->Init(PropertySet);
    Item->SetHeight(OuterHeight(Item->Layout_Main) + OuterHeight(Item->Splitter));
  } catch (...) {
    delete Item;
    throw;
  }
  return Item;
}

void TFrame_PropertyEditorItem::Init(TkvPropertySet* PropertySet) {
  BeginUpdate();
  try {
    FFieldName = Text(PropertySet, u"fieldname");
    int32_t Type = 0;
    if (TryStrToInt(Trim(Text(PropertySet, u"fieldtype")), Type)) FFieldType = TkvFieldType(Type);
    if (PropertySet->Contains(u"defaultvalue")) FDefaultValue = Text(PropertySet, u"defaultvalue");
    FDisplayName = Text(PropertySet, u"displayname");
    SetAlign(TAlignLayout::Top);
    LoadFromPropertySet(PropertySet);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

float TFrame_PropertyEditorItem::ItemHeight() const { return OuterHeight(Layout_Main) + OuterHeight(Splitter); }

void TFrame_PropertyEditorItem::DoChange() {
  if (OnChange) OnChange(this);
}

void TFrame_PropertyEditorItem::DoMouseTrackLock(TObject* Sender) {
  if (OnMouseTrackLock) OnMouseTrackLock(Sender);
}

void TFrame_PropertyEditorItem::DoMouseTrackUnLock(TObject* Sender) {
  if (OnMouseTrackUnLock) OnMouseTrackUnLock(Sender);
}
