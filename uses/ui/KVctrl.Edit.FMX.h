// TkvEdit: the kit's single-line edit (style "kv.edit.style", presentation "kvEdit-Style",
// TkvStyledEdit) and its model TkvEditModel.
//   Change events only on real change: OnChange fires at a commit only when the text
//     differs from the one it last reported, OnChangeTracking while typing only when the
//     text differs from the one it last reported; TextNoChange sets the text with neither.
//   AutoSelectAll: the click that focuses the edit selects all of its text (unless that
//     click made a selection of its own); later clicks place the caret.
//   InsertKey types a key from code (an on-screen or remote keyboard).
//   IsEdit (always true) is the state the style selectors tell edits by.
//
// Main thread only.
#pragma once

#include "FMX.Edit.h"

class TkvEditModel : public TCustomEditModel {
 public:
  explicit TkvEditModel(TComponent* AOwner) : TCustomEditModel(AOwner) {}

  const String& TextNoChange() const { return Text(); }
  void SetTextNoChange(const String& Value);

 protected:
  void DoChange() override;
  void DoChangeTracking() override;

 private:
  String FLastText;
  String FLastTextTracking;
};

class TkvEdit : public TEdit {
 public:
  explicit TkvEdit(TComponent* AOwner);

  TkvEditModel* Model() { return static_cast<TkvEditModel*>(TEdit::Model()); }
  bool IsEdit() const noexcept { return FIsEdit; }
  bool AutoSelectAll() const noexcept { return FAutoSelectAll; }
  void SetAutoSelectAll(bool Value) { FAutoSelectAll = Value; }
  String TextNoChange() const { return Text(); }
  void SetTextNoChange(const String& Value) { Model()->SetTextNoChange(Value); }
  // The presentation's editor (nullptr before the presentation is loaded).
  class TkvTextEditor* TextEditor();

  void InsertKey(uint16_t Key, char16_t KeyChar, TShiftState Shift);
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  String GetDefaultStyleLookupName() const override { return u"kv.edit.style"; }
  String DefinePresentationName() const override;
  TDataModelClass DefineModelClass() const override { return DataModelClass<TkvEditModel>(); }

 private:
  bool FAutoSelectAll = false;
  bool FMouseDownFocus = false;
  bool FIsEdit = true;
};

// Registers TkvEdit, its published properties and its styled presentation, once.
void RegisterKVEditClasses();
