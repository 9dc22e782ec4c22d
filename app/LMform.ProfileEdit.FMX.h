// TForm_ProfileEdit: the profile editor ("Edit Profile", "Add Profile" when adding): the
// name (General), the kind and folder of the library and its options set (Advanced) and the
// sort-order language (Sort Order), and "Start using this profile when finished".
//
// The folder follows the name while the kind is "New" (its last folder is the name); kind
// "Existing" points at a folder that holds a library. OK checks the name (a plain file name
// not taken by another profile) and the folder, then writes the profile file; a failed
// check says why and keeps the editor open.
//
// ShortenPathToWidth: a folder path cut from the left at "/" (the parts replaced by ".../")
// until it fits a width.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "FMX.Layouts.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVform.BaseTitleButtons.FMX.h"
#include "LM.FileMgr.h"

class TCanvas;
class TFont;
class TFrame_LocaleSelection;

// The width of a text as drawn.
using TkvTextWidthFunc = std::function<float(const String& Text)>;

// Path's folder part cut one folder at a time from the left (".../" standing for what went)
// until the text is at most MaxWidth wide; at the end only the last part stays.
String ShortenPathToWidth(const String& Path, const TkvTextWidthFunc& TextWidth, float MaxWidth);
String ShortenPathToWidth(const String& Path, TCanvas* Canvas, float MaxWidth);
// Measured in Font (the default text layout).
String ShortenPathToWidth(const String& Path, TFont* Font, float MaxWidth);
// One step of the shortening: "/" becomes empty; else the first folder (after a leading
// ".../") is replaced by ".../", a leading "/" kept.
void CutFirstDirectory(String& Folder);

class TForm_ProfileEdit : public TForm_BaseTitleButtons {
 public:
  using TForm_BaseTitleButtons::TForm_BaseTitleButtons;
  ~TForm_ProfileEdit() override;

  // The tabs, by their buttons' tags.
  static constexpr int32_t TabGeneral = 0;
  static constexpr int32_t TabAdvanced = 1;
  static constexpr int32_t TabSortOrder = 2;

  // Set before Location: the kind ("New" when adding) and the start-using box.
  bool Adding() const noexcept { return FAdding; }
  void SetAdding(bool Value);
  // The start-using box is shown only when the profile edited is not the active one.
  bool EditingActive() const noexcept { return FEditingActive; }
  void SetEditingActive(bool Value);
  String ProfileName() const;
  void SetProfileName(const String& Value);
  // The folder, with a trailing "/".
  const String& Location() const noexcept { return FLocation; }
  void SetLocation(const String& Value);
  String OptionsName() const;
  void SetOptionsName(const String& Value);
  String LocaleName() const;
  void SetLocaleName(const String& Value);

  // The tab shown (TabGeneral, TabAdvanced, TabSortOrder).
  int32_t ActiveTab() const noexcept { return FActiveTab; }
  void ShowTab(int32_t Tab);
  bool IsNewType() const;
  // The name the profile had when the editor opened.
  const String& OrgProfileName() const noexcept { return FOrgProfileName; }

  void FormCreate(TObject* Sender);
  void Button_AdvancedSelect(TObject* Sender);
  // The checks and the write; the modal result is OK when both passed.
  void Button_OKClick(TObject* Sender);
  void ComboBox_TypeChange(TObject* Sender);
  void Edit_NameChange(TObject* Sender);
  void kvButton_BrowseClick(TObject* Sender);

  TLayout* Layout_Tabs = nullptr;
  TkvButton* Button_General = nullptr;
  TkvButton* Button_Advanced = nullptr;
  TkvButton* Button_SortOrder = nullptr;
  TLayout* Tab_General = nullptr;
  TLayout* Tab_Advanced = nullptr;
  TLayout* Tab_SortOrder = nullptr;
  TkvLabel* Label_Name = nullptr;
  TkvEdit* Edit_Name = nullptr;
  TkvLabel* Label_Location = nullptr;
  TkvComboBox* ComboBox_Type = nullptr;
  TkvEdit* Edit_Where = nullptr;
  TkvButton* kvButton_Browse = nullptr;
  TLayout* Layout_Options = nullptr;
  TkvLabel* Label_Options = nullptr;
  TkvComboBox* ComboBox_Options = nullptr;
  TFrame_LocaleSelection* Frame_LocaleSelection = nullptr;
  TkvCheckBox* CheckBox_StartUsing = nullptr;
  TkvButton* Button_OK = nullptr;
  TkvButton* Button_Cancel = nullptr;

 protected:
  void Loaded() override;

 private:
  void BuildControls();
  // A failed check: its message, then the tab Tab with the name focused.
  void CheckFailed(const String& Message, int32_t Tab);
  // The options sets of FLocation's library, the current choice kept.
  void FillOptions();

  String FOrgProfileName;
  bool FInited = false;
  bool FAdding = false;
  String FLocation;
  std::unique_ptr<TlmProfilesMgr> FProfileMgr;
  String FSavExistingLocation;
  String FSavNewLocation;
  bool FEditingActive = false;
  int32_t FActiveTab = TabGeneral;
};

// Registers TForm_ProfileEdit and the controls it uses, once.
void RegisterLMformProfileEditClasses();
