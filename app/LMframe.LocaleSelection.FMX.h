// TFrame_LocaleSelection: the choice of a library's sort-order language: a drop-down of the
// collation languages ICU offers (sorted by name in the active library's order, "Language
// Independent [Default]" first), "Use Default" and "Use System Language" (shown only when
// this computer's own language is among them). Also the body of the sort-order prompt.
//
// BuildProfileMenu: the profiles at the top of the main window's "&Profiles" menu.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "FMX.Forms.h"
#include "KV.Locale.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"

class TMenuItem;
class TlmFileMgr;

class TFrame_LocaleSelection : public TFrame {
 public:
  // The languages are read here: ICU's collation languages and this computer's own.
  explicit TFrame_LocaleSelection(TComponent* AOwner);

  // The chosen language: empty for the language-independent order ("root" is taken as
  // empty). Setting selects its entry (none when it is not offered) and enables the
  // buttons whose choice differs.
  const String& LocaleName() const { return FLocaleName; }
  void SetLocaleName(const String& Value);

  void ComboBox_LocaleNamesChange(TObject* Sender);
  void kvButton_LocaleUseDefaultClick(TObject* Sender);
  void kvButton_LocaleUseUserLocaleClick(TObject* Sender);
  void kvButton_LocaleUseUserLocaleApplyStyleLookup(TObject* Sender);

  // The entries in the drop-down's order; entry 0 is the empty (language-independent) one.
  const std::vector<TkvLocaleRec>& Locales() const { return FLocales; }
  // This computer's language's entry; 0 when it is not offered.
  int32_t UserLocaleNameIndex() const { return FUserLocaleNameIndex; }

  TkvLabel* Label_SortOrder = nullptr;
  TkvLabel* Label_Language = nullptr;
  TkvComboBox* ComboBox_LocaleNames = nullptr;
  TLayout* Layout_Buttons = nullptr;
  TkvButton* kvButton_LocaleUseDefault = nullptr;
  TkvButton* kvButton_LocaleUseUserLocale = nullptr;

 private:
  String FLocaleName;
  std::vector<TkvLocaleRec> FLocales;
  int32_t FUserLocaleNameIndex = 0;
};

// Replaces the profile items of ParentItem (the sub-items with Tag 4) with one radio item
// (GroupIndex 4, Tag 4, OnClick) per profile, in list order above the menu's own items; the
// active profile's item is checked. The profiles are those of GetFileMgr() (none without it),
// or of FileMgr.
void BuildProfileMenu(TMenuItem* ParentItem, const TNotifyEvent& OnClick);
void BuildProfileMenu(TlmFileMgr& FileMgr, TMenuItem* ParentItem, const TNotifyEvent& OnClick);

// Registers TFrame_LocaleSelection and the controls it uses, once.
void RegisterLMframeLocaleSelectionClasses();
