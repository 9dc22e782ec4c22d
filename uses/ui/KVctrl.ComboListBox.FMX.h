// TkvComboListBox: the list a combo box drops (style "kv.listbox.popup.style", item
// height 20). Bound to its owning combo (IkvComboListBoxCombo), it hands every key to the
// combo (one at a time: a key arriving while one is being handed over is dropped), selects
// the item under a moving mouse, and on a release over an item closes its popup, so that
// the combo applies that item. Rows take the colour of the style's "foreground" brush, the
// selected row that of "foreground.selection".
//
// User-interface thread only.
#pragma once

#include "FMX.Graphics.h"
#include "FMX.ListBox.h"
#include "System.h"

// What the popup list needs of its combo.
class IkvComboListBoxCombo : public virtual IInterface {
 public:
  virtual int32_t GetItemIndex() = 0;
  virtual void SetItemIndex(int32_t Value) = 0;
  virtual void DialogKey(uint16_t& Key, TShiftState Shift) = 0;
  virtual void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) = 0;
};

class TkvComboListBox : public TCustomListBox {
 public:
  explicit TkvComboListBox(TComponent* AOwner);

  IkvComboListBoxCombo* ComboBox() const noexcept { return FComboBox; }
  // True only when no row is an item object stored of its own.
  bool ItemsStored() const;

  void DialogKey(uint16_t& Key, TShiftState Shift) override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void MouseMove(TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  String GetDefaultStyleLookupName() const override { return u"kv.listbox.popup.style"; }

 protected:
  void ApplyStyle() override;
  void FreeStyle() override;
  bool PaintContentChildren() override;

 private:
  TBrushObject* FTextBrush = nullptr;           // in the clone
  TBrushObject* FSelectionTextBrush = nullptr;  // in the clone
  // The owner; not counted, the combo owns this list.
  IkvComboListBoxCombo* FComboBox = nullptr;
  bool FInKey = false;
};
