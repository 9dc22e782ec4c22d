// TkvCustomCombo: the drop-down base of the kit's combo boxes, a styled button with a
// text (style "kv.combobox.style", 60 x 22, text leading, drops down on mouse-down).
//
// Change rules: Text assigns the text and then runs the change test, which fires OnChange
// only when the text differs from the one last reported; TextNoChange records the new
// text as reported first, so it never fires. OnChange does not fire while the component
// is being loaded.
//
// Drop-down (DropDown, the press, F4, Enter, Alt+Down while closed): OnPopup when
// assigned, else the drop-down menu shown at the combo's local point (-2, Height - 2),
// then the close step (OnClosePopup). With ModalPopup (the default of this base) DropDown
// runs the close step once more after the drop-down returns, so a menu drop-down reports
// its close twice. A disabled combo hides its text and glyph (GetLayoutVisible).
//
// User-interface thread only.
#pragma once

#include "KVctrl.Button.FMX.h"

class TkvCustomCombo : public TkvCustomButton {
 public:
  explicit TkvCustomCombo(TComponent* AOwner);

  void SetText(const String& Value) override;
  const String& TextNoChange() const { return Text(); }
  void SetTextNoChange(const String& Value);
  bool DroppedDown() const noexcept { return FDroppedDown; }
  TPopupMenu* DropdownMenu() const noexcept { return DropDownMenu(); }
  void SetDropdownMenu(TPopupMenu* Value) { SetDropDownMenu(Value); }
  bool ModalPopup() const noexcept { return FModalPopup; }

  void DropDown();

  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  String GetDefaultStyleLookupName() const override { return u"kv.combobox.style"; }

  TNotifyEvent OnPopup;
  TNotifyEvent OnClosePopup;

 protected:
  virtual void DoPopup();
  virtual void DoClosePopup();
  virtual bool GetLayoutVisible();
  virtual void UpdateLayoutVisible();
  // Runs after every text assignment of the combo (also from the class library's text
  // setter); the base's button layout follows the text here.
  void DoTextChanged() override;
  virtual void CheckTextChanged();
  virtual void MatchTextToItem() {}
  virtual void DoMatchTextToItem() { MatchTextToItem(); }
  virtual void DoChange();

  void ApplyStyle() override;
  void RecalcEnabled() override;
  void DoSelect() override;

  String FLastText;
  bool FModalPopup = true;
  bool FDroppedDown = false;
};

// Registers the combo classes with their published properties, once.
void RegisterKVCustomComboClasses();
