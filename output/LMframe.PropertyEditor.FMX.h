// TFrame_PropertyEditor: the inputs of a shader transition as a column of rows (see
// LMframe.PropertyEditor.Item.FMX.h), stacked from the top in Layout_Main; the frame is as
// high as Layout_Main with its margins, 0 while it holds no rows.
//
// AddPropertySet adds a row per input "inputs.00", "inputs.01", ... of a transition's
// description, up to the first number missing. With a LimiterField, an input is shown
// only when it has that field and its Boolean equals LimiterValue, except that with
// LimiterValue false an input without the field is shown too. OnChange reports each
// change the user makes (the editor, the row's field name, field type and value);
// OnMouseTrackLock and OnMouseTrackUnLock bracket a slider drag. UpdateValues shows
// stored values without raising OnChange.
//
// Main thread only.
#pragma once

#include <functional>

#include "LMframe.PropertyEditor.Item.FMX.h"

class TkvPropertySet;

using TkvPropertyEditorChangeEvent =
    std::function<void(TObject* Sender, const String& FieldName, TkvFieldType FieldType, const Variant& Value)>;

class TFrame_PropertyEditor : public TFrame {
 public:
  explicit TFrame_PropertyEditor(TComponent* AOwner);

  void ClearProperties();
  void AddPropertySet(TkvPropertySet* PropertySet, const String& LimiterField, bool LimiterValue);
  // Each entry's value goes to the first row of its key as field name (exact match).
  void UpdateValues(TkvPropertySet* ValueSet);
  // The first row editing FieldName; null when none does.
  TFrame_PropertyEditorItem* FindItem(const String& FieldName);

  TkvPropertyEditorChangeEvent OnChange;
  TNotifyEvent OnMouseTrackLock;
  TNotifyEvent OnMouseTrackUnLock;

  TLayout* Layout_Main = nullptr;

 private:
  void Layout_MainResized(TObject* Sender);
};
