// TkvFontCombo: a list combo box over the installed font families (style
// "kv.combobox.font.style", 20 rows of 24 in a 320 wide popup) whose rows show each name in
// its own font (row style "kv.fontcomboitem.style", its "preview" the right third).
//
// Every font combo reads one shared list, made again from the font list (KitFontList) when
// a combo is created after the list's version rose; the items are never stored in forms
// (older forms' "Items.Strings" are read and dropped). SelectedFontName selects the first
// family equal to the name in the user's locale's lower case. FixedText, when set, is shown
// centred in place of the name (a mixed selection).
//
// User-interface thread only.
#pragma once

#include "KVctrl.ComboBox.FMX.h"

class TText;

class TkvFontCombo : public TkvCustomComboBox {
 public:
  explicit TkvFontCombo(TComponent* AOwner);

  String SelectedFontName() const;
  void SetSelectedFontName(const String& Value);
  String SelectedFontNameNoChange() const { return SelectedFontName(); }
  void SetSelectedFontNameNoChange(const String& Value);
  const String& FixedText() const noexcept { return FFixedText; }
  void SetFixedText(const String& Value);
  TText* FixedTextObject() const noexcept { return FFixedTextObject; }

  void SetText(const String& Value) override;
  bool IsItemsStored() const override { return false; }
  TStrings* GetItems() override;
  void SetItems(TStrings* /*Value*/) override {}
  String GetDefaultStyleLookupName() const override { return u"kv.combobox.font.style"; }

  // The shared list, up to date with the font list's version.
  static void UpdateSharedFontList();

 protected:
  void DefineProperties(TFiler& Filer) override;
  void ApplyStyle() override;
  void FreeStyle() override;
  void UpdateMainLayout() override;
  void InitListItem(TListBoxItem* Item) override;

 private:
  int32_t FindFontIndex(const String& Value) const;

  String FFixedText;
  TText* FFixedTextObject = nullptr;  // in the clone
  bool FInLayoutUpdate = false;
};

// Registers TkvFontCombo with its published properties, once.
void RegisterKVFontComboClasses();
