// TkvCustomComboBox / TkvComboBox: the list combo box. Its popup (a TkvPopup with style
// "kv.window.popup.style") and the list in it (TkvComboBoxListBox) are made at each
// drop-down and given up at close; a closed combo keeps only its item strings.
//
// Selection: ItemIndex fires OnChange when the shown text changes (two items of one text
// fire nothing), ItemIndexNoChange never; an index at or past Count is kept and shows an
// empty text. The pick made in the open list is not applied while the popup closes: the
// close posts message 1 (wParam the index) to the combo's own message handle and the
// index is assigned, firing OnChange, when it is delivered, one turn of the main loop
// later. CancelPopup closes without applying anything. A second drop-down closes the list.
// Without items (or with CanDropDown off) the combo drops down as its base does (OnPopup or
// the drop-down menu, modally).
//
// Keys, closed or open: F4 (applies the open list's pick, then toggles the list), Home,
// End, Up/Left, Down/Right, Page Up/Down by DropDownCount items, Escape in the open list
// (closes it and restores the index of the drop-down, or -1 when that is no longer an
// item), and type-ahead: characters typed less than 750 ms apart make a prefix, and the
// first item starting with it (case ignored) is selected; Backspace shortens the prefix,
// and an empty one selects the first item. Modifiers turn the keys off but for Escape,
// Home, End and Alt+Down.
//
// Popup size: ItemWidth wide (0: the combo's width + 20); the list shows min(Count,
// DropDownCount) rows of the list's item height (when that is not set, the heights of the
// first DropDownCount rows).
//
// Errors: a CreateListBox that answers nothing raises EArgumentNilException "The function
// 'CreateListBox' must not return nil value".
//
// User-interface thread only.
#pragma once

#include <memory>

#include "KVctrl.ComboListBox.FMX.h"
#include "KVctrl.CustomCombo.FMX.h"
#include "KVctrl.Popup.FMX.h"

class IkvMsgHandle;
class IkvMsgHandleMsg;

class TkvComboBoxListBox : public TkvComboListBox {
 public:
  using TkvComboListBox::TkvComboListBox;
};

class TkvCustomComboBox : public TkvCustomCombo, public IkvComboListBoxCombo {
 public:
  // The posted message that applies the list's pick.
  static constexpr int64_t MsgApplyItemIndex = 1;
  static constexpr uint32_t TypeAheadResetMs = 750;

  explicit TkvCustomComboBox(TComponent* AOwner);
  ~TkvCustomComboBox() override;

  TkvComboBoxListBox* ListBox() const noexcept { return FListBox; }
  TkvPopup* Popup() const noexcept { return FPopup; }
  int32_t Count() const;
  TStrings* Items() { return GetItems(); }
  int32_t ItemIndex() const noexcept { return FItemIndex; }
  int32_t GetItemIndex() override { return FItemIndex; }
  void SetItemIndex(int32_t Value) override;
  int32_t ItemIndexNoChange() const noexcept { return FItemIndex; }
  void SetItemIndexNoChange(int32_t Value);
  int32_t DropDownCount() const noexcept { return FDropDownCount; }
  void SetDropDownCount(int32_t Value) { FDropDownCount = Value; }
  float ItemWidth() const noexcept { return FItemWidth; }
  void SetItemWidth(float Value);
  float ItemHeight() const noexcept { return FItemHeight; }
  void SetItemHeight(float Value);
  const String& ListBoxResource() const noexcept { return FListBoxResource; }
  void SetListBoxResource(const String& Value);
  TPlacement Placement() const noexcept { return FPlacement; }
  void SetPlacement(TPlacement Value);
  TBounds* PlacementRectangle() const noexcept { return FPlacementRectangle.get(); }
  void SetPlacementRectangle(TBounds* Value);
  bool CanDropDown() const noexcept { return FCanDropDown; }
  void SetCanDropDown(bool Value);

  // Closes the list, applying its pick one turn later.
  void ClosePopup();
  // Closes the list without applying anything picked in it.
  void CancelPopup();
  virtual void Clear();

  void DialogKey(uint16_t& Key, TShiftState Shift) override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  TSizeF GetDefaultSize() const override;
  void DoExit() override;

  virtual bool IsItemsStored() const { return true; }
  virtual TStrings* GetItems();
  virtual void SetItems(TStrings* Value);

 protected:
  virtual TkvComboBoxListBox* CreateListBox();
  virtual void UpdatePopupSize();
  // Runs for every row of the list once it is filled.
  virtual void InitListItem(TListBoxItem* /*Item*/) {}

  void DefineProperties(TFiler& Filer) override;
  void DoAddObject(TFmxObject* AObject) override;
  void DoRealign() override;
  void ApplyStyle() override;
  void FreeStyle() override;
  void DoPopup() override;
  void DoClosePopup() override;
  void MatchTextToItem() override;

  // The height a row takes: its own, else ItemHeight, else that of the style's "Content".
  float RowHeight(TListBoxItem* Item);
  void SetItemIndexFire(int32_t Value, bool Fire);
  void UpdateShownItem(bool Fire);

  int32_t FDropDownCount = 8;
  int32_t FOldItemIndex = -1;
  float FItemWidth = 0;
  TkvPopup* FPopup = nullptr;              // owned (as a component) while dropped down
  TkvComboBoxListBox* FListBox = nullptr;  // a child of the popup
  int32_t FItemIndex = -1;
  uint64_t FLastTime = 0;
  String FFilter;
  std::unique_ptr<TStringList> FItems;
  float FItemHeight = 0;
  String FListBoxResource;
  TPlacement FPlacement = TPlacement::Bottom;
  std::unique_ptr<TBounds> FPlacementRectangle;
  TControl* FArrow = nullptr;  // in the clone
  bool FCanDropDown = true;
  Ref<IkvMsgHandle> FMsgHandle;
  bool FPreItemIndexChanged = false;

 private:
  void MsgEvent(const Ref<IkvMsgHandleMsg>& Msg);
  void ItemsChanged();
  void PopupClosed(TkvPopup* P);
  bool FInSelect = false;
  bool FPopupLock = false;
};

class TkvComboBox : public TkvCustomComboBox {
 public:
  using TkvCustomComboBox::TkvCustomComboBox;
};

// Registers TkvComboBox with its published properties, once.
void RegisterKVComboBoxClasses();
