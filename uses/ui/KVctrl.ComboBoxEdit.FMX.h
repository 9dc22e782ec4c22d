// TkvCustomComboBoxEdit / TkvComboBoxEdit: the list combo box with a typing field over its
// text (style "kv.comboboxedit.style"; the field, TkvComboEdit, in
// "kv.edit.embedded.style"). The user picks an item or types any text:
//   while typing, the combo's text follows the field without OnChange; a text equal to an
//     item (exactly) selects that item in the open list, any other text sets ItemIndex
//     to -1; OnChangeTracking follows each change;
//   when editing ends (Enter, leaving the field), OnChange fires once;
//   a text the combo takes (an item picked, the keys) replaces the field's, all selected.
// The field hands Enter, Escape, Up and Down to the combo first, and makes the combo look
// focused and hot while it is. With NumbersOnly the field takes only decimal digits (any
// script's); every other key, those without a character (Backspace, Delete, the arrows)
// included, is swallowed.
//
// User-interface thread only.
#pragma once

#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.Edit.FMX.h"

class TkvComboEdit : public TkvEdit {
 public:
  explicit TkvComboEdit(TComponent* AOwner) : TkvEdit(AOwner) {}

  bool NumbersOnly() const noexcept { return FNumbersOnly; }
  void SetNumbersOnly(bool Value) { FNumbersOnly = Value; }

  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void DoEnter() override;
  void DoExit() override;
  void DoMouseEnter() override;
  void DoMouseLeave() override;

 private:
  TControl* ParentCombo() const;
  bool FNumbersOnly = false;
};

class TkvCustomComboBoxEdit : public TkvCustomComboBox {
 public:
  explicit TkvCustomComboBoxEdit(TComponent* AOwner);
  ~TkvCustomComboBoxEdit() override;

  TkvComboEdit* Editor() const noexcept { return FEditor; }
  bool NumbersOnly() const { return FEditor->NumbersOnly(); }
  void SetNumbersOnly(bool Value) { FEditor->SetNumbersOnly(Value); }
  bool ReadOnly() const { return FEditor->ReadOnly(); }
  void SetReadOnly(bool Value) { FEditor->SetReadOnly(Value); }
  bool IsMouseOver() const { return TkvCustomComboBox::IsMouseOver() || FEditor->IsMouseOver(); }
  bool IsFocused() const { return TkvCustomComboBox::IsFocused() || FEditor->IsFocused(); }
  void SelectAll() { FEditor->SelectAll(); }
  String GetDefaultStyleLookupName() const override { return u"kv.comboboxedit.style"; }

  void DoEnter() override;

  TNotifyEvent OnChangeTracking;

 protected:
  void AlignMainLayout() override;
  void DoRealign() override;
  void DoTextChanged() override;
  void DoMatchTextToItem() override;
  void DoPopup() override;

 private:
  void EditorChangeTracking();
  void EditorChange();

  TkvComboEdit* FEditor = nullptr;  // owned as a component
  int32_t FLockChangeTracking = 0;
};

class TkvComboBoxEdit : public TkvCustomComboBoxEdit {
 public:
  using TkvCustomComboBoxEdit::TkvCustomComboBoxEdit;
};

// Registers TkvComboBoxEdit with its published properties, once.
void RegisterKVComboBoxEditClasses();
