// The spelling options dialog ("Spelling Configuration"), on platform/spell's speller and
// configuration. Three pages chosen by the speed buttons above them:
//   "Spelling"           live spelling and the three ignore options;
//   "Language"           the language dictionary (a combo box), additional dictionaries (a
//                        list with check boxes), "Locate Dictionaries..." (a folder dialog;
//                        the folder joins the configuration's dictionary folders) and
//                        "Download additional dictionaries..." (opens
//                        SpellDictionaryDownloadURL with the desktop's program for it);
//   "Custom Dictionary"  the dictionary that receives added words ("New..." asks for a
//                        name and makes "<name>.adu"), and its words, each add or remove
//                        saved to the word list at once, whatever the dialog's outcome.
// OK writes what differs from the configuration and saves it; the options word keeps only
// the four options with a check box (every other bit is cleared). ChangesSaved tells
// whether the configuration or its active word list was written. The list of word
// processor custom dictionaries stays empty on this system.
//
// ShowSpellCheckConfigDialog shows the dialog modally over AOwner (may be null) and answers
// ChangesSaved; InitSpellCheckConfigDialog installs it as the speller's options dialog.
//
// Client 440 x 467. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "FMX.Layouts.h"
#include "FMX.ListBox.h"
#include "FMX.TabControl.h"
#include "KV.Forms.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "Spell.Speller.h"

inline constexpr int32_t SpellConfigClientWidth = 440;
inline constexpr int32_t SpellConfigClientHeight = 467;
// Where "Download additional dictionaries..." leads: Debian's hunspell dictionary packages.
inline constexpr char16_t SpellDictionaryDownloadURL[] =
    u"https://packages.debian.org/search?keywords=hunspell-&searchon=names";

// A dictionary entry of one of the dialog's lists and the working list it belongs to.
struct TDictData {
  String AddictDict;
  TStringList* DictStringList = nullptr;  // not owned
};

class TForm_SpellCheckConfigWin : public TkvForm {
 public:
  explicit TForm_SpellCheckConfigWin(TComponent* AOwner);
  ~TForm_SpellCheckConfigWin() override;

  TkvStyledLayout* Layout_Buttons = nullptr;
  TkvButton* Button_Cancel = nullptr;
  TkvButton* Button_OK = nullptr;
  TkvStyledLayout* Layout_Choices = nullptr;
  TkvSpeedButton* Button_Spelling = nullptr;
  TkvSpeedButton* Button_Language = nullptr;
  TkvSpeedButton* Button_Custom = nullptr;
  TTabControl* TabControl_Main = nullptr;
  TkvCheckBox* CheckBox_General_LiveSpelling = nullptr;
  TkvCheckBox* CheckBox_Ignore_Uppercase = nullptr;
  TkvCheckBox* CheckBox_Ignore_Numbers = nullptr;
  TkvCheckBox* CheckBox_Ignore_Internet = nullptr;
  TkvComboBox* ComboBox_Dictionary = nullptr;
  TListBox* ListBox_AdditionalDictionaries = nullptr;
  TkvButton* Button_LocateDictionaries = nullptr;
  TkvLabel* Label_Download = nullptr;
  TkvComboBox* ComboBox_CustomDict = nullptr;
  TkvButton* Button_New = nullptr;
  TListBox* ListBox_CustomDictWords = nullptr;
  TkvEdit* Edit_AddWord = nullptr;
  TkvButton* Button_CustomWordAdd = nullptr;
  TkvButton* Button_CusomWordDelete = nullptr;

  void Init(TSpellConfig* AddictConfig, TSpellSpeller* AddictSpell);
  bool ChangesSaved() const { return FChangesSaved; }

  // The working copies of the configuration's lists, and the entry that receives words.
  const TStringList& MainDictionaries() const { return *FMainDictionaries; }
  const TStringList& CustomDictionaries() const { return *FCustomDictionaries; }
  const String& ActiveCustomDictionary() const { return FActiveCustomDictionary; }

  // The handlers, as the controls run them.
  void Button_Select(TObject* Sender);
  void ComboBox_DictionaryChange();
  void ListBox_AdditionalDictionariesChangeCheck();
  void Button_LocateDictionariesClick();
  void Label_DownloadClick();
  void ComboBox_CustomDictChange();
  void Button_NewClick();
  void Button_CustomWordAddClick();
  void Button_CusomWordDeleteClick();
  void Button_OKClick();

 protected:
  void Loaded() override;
  void CreateHandle() override;
  void DoShow() override;

 private:
  void LoadDictionaries();
  void LoadCustomWords();
  void UpdateWordButtons();
  void SaveCustomDictionary();

  bool FChangesSaved = false;
  bool FUpdatingCustom = false;
  bool FLoadingDictionaries = false;
  std::vector<std::unique_ptr<TDictData>> FDictDatas;
  std::unique_ptr<TStringList> FMainDictionaries;
  std::unique_ptr<TStringList> FCustomDictionaries;
  std::unique_ptr<TStringList> FMSWordCustomDictionaries;
  String FActiveCustomDictionary;
  TSpellCustomDictionary* FActiveCustomDictionaryObj = nullptr;  // the speller's
  TSpellConfig* FAddictConfig = nullptr;
  TSpellSpeller* FAddictSpell = nullptr;
  // The entries behind the rows of the three lists (combo boxes and list box), by row.
  std::vector<TDictData*> FLanguageRows, FAdditionalRows, FCustomRows;
};

bool ShowSpellCheckConfigDialog(TSpellConfig& Config, TSpellSpeller& Speller, TCommonCustomForm* AOwner);
// Makes ShowSpellCheckConfigDialog the speller's options dialog, once.
void InitSpellCheckConfigDialog();

void RegisterKVformSpellCheckConfigClasses();
