// Menus of the user-interface class library: TMenuItem, the popup menu TPopupMenu, the
// form's TMainMenu and the menu bar TMenuBar. Menus are drawn by this module on frameless
// popup forms (TCustomPopupForm), one form per open level.
//
// Items: a menu's items are its TMenuItem children, and an item's sub-items are its own
// TMenuItem children (IItemsContainer gives both). An item whose Text is "-" is a
// separator. "&" marks the next character as the item's accelerator ("&&" is a plain
// "&"); the menus show the text without the marks. Hidden items are left out; disabled
// items and separators are shown but cannot be chosen. IsChecked shows a check mark;
// AutoCheck toggles it on a click, RadioItem items with AutoCheck check themselves and
// uncheck the radio items of the same GroupIndex among their siblings. ShortCut is shown
// at the right (ShortCutToText); a menu bar's dialog keys run the item of a shortcut.
//
// Popup(X, Y) (screen coordinates) opens the menu with its top-left corner at the point
// (moved into the display's work area by the popup form's placement) and returns once the
// menu is closed; OnPopup runs before it opens. Opening a menu that is open already does
// nothing; a menu freed while open (by a handler) closes, and its Popup returns without
// a choice. While the menu is open:
//   Down / Up select the next / previous item that can be chosen, round the end; Home
//   and End the first and the last;
//   Right or Enter on an item with sub-items opens its sub-menu (its first item
//   selected) beside the item; Left or Escape closes the innermost sub-menu; Escape in
//   the outermost level closes the menu;
//   Enter or Space on an item without sub-items chooses it;
//   a character that is an item's accelerator (case ignored) acts as Enter on that item;
//   the mouse selects the item under it (opening its sub-menu) and a release over an item
//   chooses it.
// Choosing closes every level; then the chosen item's Click runs (AutoCheck, then
// OnClick or its action) and Popup returns. Closing the menu otherwise (Escape, the popup
// forms closed from outside) chooses nothing.
// An item freed while its menu is open leaves its row (the rows below move up); when it
// was selected nothing is selected, and Down or Up steps on from its place. Its sub-menu
// closes with it; freed after it was chosen and before its Click, it is not clicked. A
// menu bar's item freed while its menu is open ends that menu.
//
// TMenuBar shows its items side by side, each as wide as its text plus 16 (style
// "menubaritemstyle"); clicking an item with sub-items opens them as a menu below the
// item, in which Left and Right at the outermost level move to the neighbouring item's
// menu. Alt with an item's accelerator opens that item. TMainMenu only holds items for a
// form: the program moves them into a TMenuBar to show them.
//
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "FMX.Controls.h"
#include "FMX.StdCtrls.h"
#include "System.Classes.h"

class TMenuBar;

// A caption as shown: each accelerator mark "&" dropped, "&&" shown as one "&".
String StripHotkey(const String& Text);

class TMenuItem : public TTextControl, public IItemsContainer, public IIsChecked {
 public:
  explicit TMenuItem(TComponent* AOwner);

  TFmxObject* GetObject() override { return this; }
  // IItemsContainer: the sub-items.
  int32_t GetItemsCount() const override;
  TFmxObject* GetItem(int32_t AIndex) const override;
  int32_t ItemsCount() const { return GetItemsCount(); }
  TMenuItem* Items(int32_t AIndex) const;
  // The item this one is a sub-item of (nullptr at a menu's top).
  TMenuItem* ParentMenuItem() const { return dynamic_cast<TMenuItem*>(Parent()); }

  bool IsSeparator() const { return Text() == u"-"; }
  // The text without the accelerator marks, and the accelerator (0 without one).
  String DisplayText() const;
  char16_t Accelerator() const;

  bool IsChecked() const { return FIsChecked; }
  void SetIsChecked(bool Value) override;
  bool GetIsChecked() const override { return FIsChecked; }
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool Value) { FAutoCheck = Value; }
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool Value) { FRadioItem = Value; }
  int32_t GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int32_t Value) { FGroupIndex = Value; }
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value) { FShortCut = Value; }
  // Highlighted: in a menu bar while the mouse is over it or its menu is open.
  bool IsSelected() const { return FIsSelected; }
  void SetIsSelected(bool Value);

  // AutoCheck, then OnClick or the action; an item of a menu bar with sub-items opens
  // them instead.
  void Click() override;
  TSizeF GetDefaultSize() const override { return TSizeF(50, 20); }
  String GetDefaultStyleLookupName() const override;
  // Sub-items are not controls in place: no point finds them here.
  IControl* ObjectAtPoint(const TPointF& AScreenPoint) override;
  void DoMouseEnter() override;
  void DoMouseLeave() override;

 protected:
  void ActionChange(TBasicAction* Sender, bool CheckDefaults) override;
  // A menu bar's item shows its text without the accelerator marks.
  void UpdateTextObject() override;
  void DoTextChanged() override;
  void PaintChildren() override;
  TMenuBar* MenuBar() const;

 private:
  bool FIsChecked = false;
  bool FAutoCheck = false;
  bool FRadioItem = false;
  int32_t FGroupIndex = 0;
  TShortCut FShortCut = 0;
  bool FIsSelected = false;
};

class TPopupMenu : public TCustomPopupMenu, public IItemsContainer {
 public:
  explicit TPopupMenu(TComponent* AOwner) : TCustomPopupMenu(AOwner) {}
  ~TPopupMenu() override;

  TFmxObject* GetObject() override { return this; }
  int32_t GetItemsCount() const override;
  TFmxObject* GetItem(int32_t AIndex) const override;
  int32_t ItemsCount() const { return GetItemsCount(); }
  TMenuItem* Items(int32_t AIndex) const;

  void Popup(float X, float Y) override;
  bool IsOpen() const { return FOpen; }
  // Closes an open menu without choosing.
  void CloseMenu();

  TNotifyEvent OnPopup;

 protected:
  virtual void DoPopup();

 private:
  bool FOpen = false;
  void* FSession = nullptr;  // the running session while open
  // Set false when the menu is freed, so that a Popup running below sees it.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

class TMainMenu : public TFmxObject, public IItemsContainer {
 public:
  explicit TMainMenu(TComponent* AOwner) : TFmxObject(AOwner) {}
  TFmxObject* GetObject() override { return this; }
  int32_t GetItemsCount() const override;
  TFmxObject* GetItem(int32_t AIndex) const override;
  int32_t ItemsCount() const { return GetItemsCount(); }
  TMenuItem* Items(int32_t AIndex) const;
};

class TMenuBar : public TStyledControl, public IItemsContainer {
 public:
  explicit TMenuBar(TComponent* AOwner);
  TFmxObject* GetObject() override { return this; }
  int32_t GetItemsCount() const override;
  TFmxObject* GetItem(int32_t AIndex) const override;
  int32_t ItemsCount() const { return GetItemsCount(); }
  TMenuItem* Items(int32_t AIndex) const;
  TSizeF GetDefaultSize() const override { return TSizeF(200, 24); }

  // Opens AItem's sub-items below it; returns once the menu closed.
  void OpenItem(TMenuItem* AItem);
  // The item whose menu is open (nullptr while none is).
  TMenuItem* OpenedItem() const { return FOpened; }
  // Alt with an accelerator, and the items' shortcuts.
  void DialogKey(uint16_t& Key, TShiftState Shift) override;

 protected:
  void DoRealign() override;
  void DoAddObject(TFmxObject* AObject) override;
  void DoInsertObject(int32_t Index, TFmxObject* AObject) override;

 private:
  friend class TMenuItem;
  TMenuItem* FOpened = nullptr;
};

// Registers the classes of this module with the class registry and publishes their
// properties ("Text", "IsChecked", "AutoCheck", "RadioItem", "GroupIndex", "ShortCut",
// "OnClick", the item's action), once.
void RegisterFmxMenusClasses();
