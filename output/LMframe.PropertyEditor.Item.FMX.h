// TFrame_PropertyEditorItem: one row of the transition property editor, the base of the
// row kinds. A row edits one input of a shader transition, built from the input's
// description (a property set with "fieldtype", "fieldname", "displayname" and optionally
// "defaultvalue", "values", "minvalue", "maxvalue").
//
// Row kinds register their class under the key "%d-%d" of the field type's ordinal and
// whether they show a pick list (1 or 0), by explicit init calls before any editor is
// built. CreateNewItem gives no row for an input without "fieldtype", "fieldname" or
// "displayname", or whose "fieldtype" does not read as an integer; an integer input with
// "values" asks for the pick-list key first, every input then for the key without it.
//
// Value shows and reads the row's value; writing it never raises OnChange. OnChange is
// raised for the user's changes; OnMouseTrackLock and OnMouseTrackUnLock when a slider
// press begins and ends.
//
// Main thread only.
#pragma once

#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "KV.DataSet.h"
#include "System.Variants.h"

class TkvPropertySet;
class TFrame_PropertyEditorItem;

// A class reference of the row kinds: makes a row owned by AOwner.
using TCustomPropertyEditorItemClass = TFrame_PropertyEditorItem* (*)(TComponent* AOwner);

template <class T>
TFrame_PropertyEditorItem* PropertyEditorItemClass(TComponent* AOwner) {
  return TFrame::Create<T>(AOwner);
}

class TFrame_PropertyEditorItem : public TFrame {
 public:
  explicit TFrame_PropertyEditorItem(TComponent* AOwner);

  static void RegisterFieldTypeItem(TkvFieldType aFieldType, TCustomPropertyEditorItemClass aClassType,
                                    bool aSupportsPickList);
  // The row for the input PropertySet, owned by AOwner and a child of aParent; null when
  // the input has no row.
  static TFrame_PropertyEditorItem* CreateNewItem(TComponent* AOwner, TFmxObject* aParent, TkvPropertySet* PropertySet);

  void Init(TkvPropertySet* PropertySet);

  const String& FieldName() const noexcept { return FFieldName; }
  TkvFieldType FieldType() const noexcept { return FFieldType; }
  const String& DisplayName() const noexcept { return FDisplayName; }
  const String& DefaultValue() const noexcept { return FDefaultValue; }
  Variant Value() { return DoGetValue(); }
  void SetValue(const Variant& AValue) { DoSetValue(AValue); }
  // The height the row takes: Layout_Main's and Splitter's, each with its margins.
  float ItemHeight() const;
  // The name the row is renamed from (its form's name).
  virtual String FormName() const { return u"Frame_PropertyEditorItem"; }

  TNotifyEvent OnChange;
  TNotifyEvent OnMouseTrackLock;
  TNotifyEvent OnMouseTrackUnLock;

  TControl* Splitter = nullptr;
  TLayout* Layout_Main = nullptr;

 protected:
  virtual void LoadFromPropertySet(TkvPropertySet* /*PropertySet*/) {}
  virtual Variant DoGetValue() { return Variant(); }
  virtual void DoSetValue(const Variant& /*AValue*/) {}

  void DoChange();
  void DoMouseTrackLock(TObject* Sender);
  void DoMouseTrackUnLock(TObject* Sender);

  String FFieldName;
  TkvFieldType FFieldType = dtInt;
  String FDisplayName;
  String FDefaultValue;
};

// The outer height of a control: its height and its top and bottom margins.
float OuterHeight(const TControl* Control);
