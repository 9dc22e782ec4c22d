/*
 * Lets the user change spelling options and dictionaries in a modal form. Init copies the
 * configuration's lists into working lists, LoadDictionaries turns them into rows, the event
 * handlers edit the working lists, and Button_OKClick writes back what differs. Word changes, new
 * custom dictionaries and added search folders bypass that last step and act at once. The row
 * vectors map a control's row number to its dictionary, so they are rebuilt together with the
 * controls. Loaded has to find the controls before Init runs, and two flags hold handlers off
 * while rows are filled.
 */
#include "KVform.SpellCheckConfig.Linux.h"

#include "KV.AdvEditAddictSpelling.Linux.h"
#include "KV.Dialogs.FMX.h"
#include "KV.FileUtils.h"
#include "KVform.InputQuery.FMX.h"
#include "LmrStreams_uses.h"
#include "System.SysUtils.h"

namespace {

// The part after the last "/" or "\".
String FileNamePart(const String& S) {
  // Either separator counts, whichever comes last: "a/b\c" gives "c", a name without one is
  // returned whole, and "a/" gives an empty string.
  const size_t P = S.find_last_of(u"/\\");
  return P == String::npos ? S : S.substr(P + 1);
}

// The first occurrence of each entry (compared without case) stays.
void RemoveDuplicates(TStringList& L) {
  // Going from the end means a deletion only shifts entries already checked. With "a", "B", "A",
  // "b" the last entry matches "B" and goes, then "A" matches "a" and goes, which leaves "a", "B".
  for (int32_t I = L.Count() - 1; I > 0; --I)
    for (int32_t J = 0; J < I; ++J)
      if (SameText(L.Strings(I), L.Strings(J))) {
        L.Delete(I);
        break;
      }
}

// Order and letter case both count as differences, unlike in RemoveDuplicates. Order matters
// because entry 0 of the main dictionaries is the chosen language.
bool SameList(const TStrings& A, const TStrings& B) {
  if (A.Count() != B.Count()) return false;
  for (int32_t I = 0; I < A.Count(); ++I)
    if (A.Strings(I) != B.Strings(I)) return false;
  return true;
}

// The options of the four check boxes.
constexpr uint32_t OptionBit(TSpellOption O) { return 1u << O; }

}  // namespace

TForm_SpellCheckConfigWin::TForm_SpellCheckConfigWin(TComponent* AOwner)
    : TkvForm(AOwner),
      FMainDictionaries(std::make_unique<TStringList>()),
      FCustomDictionaries(std::make_unique<TStringList>()),
      FMSWordCustomDictionaries(std::make_unique<TStringList>()) {}

TForm_SpellCheckConfigWin::~TForm_SpellCheckConfigWin() = default;

// Binds the fields to the loaded components by name. A component that is absent or of another
// class leaves its field null, which is why the later code tests a control before using it.
void TForm_SpellCheckConfigWin::Loaded() {
  TkvForm::Loaded();
  auto Find = [this](const char16_t* Name) { return FindComponent(Name); };
  Layout_Buttons = dynamic_cast<TkvStyledLayout*>(Find(u"Layout_Buttons"));
  Button_Cancel = dynamic_cast<TkvButton*>(Find(u"Button_Cancel"));
  Button_OK = dynamic_cast<TkvButton*>(Find(u"Button_OK"));
  Layout_Choices = dynamic_cast<TkvStyledLayout*>(Find(u"Layout_Choices"));
  Button_Spelling = dynamic_cast<TkvSpeedButton*>(Find(u"Button_Spelling"));
  Button_Language = dynamic_cast<TkvSpeedButton*>(Find(u"Button_Language"));
  Button_Custom = dynamic_cast<TkvSpeedButton*>(Find(u"Button_Custom"));
  TabControl_Main = dynamic_cast<TTabControl*>(Find(u"TabControl_Main"));
  CheckBox_General_LiveSpelling = dynamic_cast<TkvCheckBox*>(Find(u"CheckBox_General_LiveSpelling"));
  CheckBox_Ignore_Uppercase = dynamic_cast<TkvCheckBox*>(Find(u"CheckBox_Ignore_Uppercase"));
  CheckBox_Ignore_Numbers = dynamic_cast<TkvCheckBox*>(Find(u"CheckBox_Ignore_Numbers"));
  CheckBox_Ignore_Internet = dynamic_cast<TkvCheckBox*>(Find(u"CheckBox_Ignore_Internet"));
  ComboBox_Dictionary = dynamic_cast<TkvComboBox*>(Find(u"ComboBox_Dictionary"));
  ListBox_AdditionalDictionaries = dynamic_cast<TListBox*>(Find(u"ListBox_AdditionalDictionaries"));
  Button_LocateDictionaries = dynamic_cast<TkvButton*>(Find(u"Button_LocateDictionaries"));
  Label_Download = dynamic_cast<TkvLabel*>(Find(u"Label_Download"));
  ComboBox_CustomDict = dynamic_cast<TkvComboBox*>(Find(u"ComboBox_CustomDict"));
  Button_New = dynamic_cast<TkvButton*>(Find(u"Button_New"));
  ListBox_CustomDictWords = dynamic_cast<TListBox*>(Find(u"ListBox_CustomDictWords"));
  Edit_AddWord = dynamic_cast<TkvEdit*>(Find(u"Edit_AddWord"));
  Button_CustomWordAdd = dynamic_cast<TkvButton*>(Find(u"Button_CustomWordAdd"));
  Button_CusomWordDelete = dynamic_cast<TkvButton*>(Find(u"Button_CusomWordDelete"));
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetClientWidth(SpellConfigClientWidth);
  SetClientHeight(SpellConfigClientHeight);

  // The three buttons share one handler, which tells them apart by their Tag.
  for (TkvSpeedButton* B : {Button_Spelling, Button_Language, Button_Custom})
    if (B) B->OnSelect = [this](TObject* Sender) { Button_Select(Sender); };
  if (Button_OK) Button_OK->OnClick = [this](TObject*) { Button_OKClick(); };
  if (ComboBox_Dictionary) ComboBox_Dictionary->OnChange = [this](TObject*) { ComboBox_DictionaryChange(); };
  if (ListBox_AdditionalDictionaries)
    ListBox_AdditionalDictionaries->OnChangeCheck = [this](TObject*) { ListBox_AdditionalDictionariesChangeCheck(); };
  if (Button_LocateDictionaries)
    Button_LocateDictionaries->OnClick = [this](TObject*) { Button_LocateDictionariesClick(); };
  if (Label_Download) {
    // A label normally lets the mouse through; without hit testing its OnClick would not fire.
    Label_Download->SetHitTest(true);
    Label_Download->OnClick = [this](TObject*) { Label_DownloadClick(); };
  }
  if (ComboBox_CustomDict) ComboBox_CustomDict->OnChange = [this](TObject*) { ComboBox_CustomDictChange(); };
  if (Button_New) Button_New->OnClick = [this](TObject*) { Button_NewClick(); };
  if (Button_CustomWordAdd) Button_CustomWordAdd->OnClick = [this](TObject*) { Button_CustomWordAddClick(); };
  if (Button_CusomWordDelete) Button_CusomWordDelete->OnClick = [this](TObject*) { Button_CusomWordDeleteClick(); };
  if (Edit_AddWord) {
    Edit_AddWord->OnChangeTracking = [this](TObject*) { UpdateWordButtons(); };
    // Return in the word field acts like the add button. Key and KeyChar are zeroed to mark the
    // key as handled, so it goes no further, for instance to a default button.
    Edit_AddWord->OnKeyDown = [this](TObject*, uint16_t& Key, char16_t& KeyChar, TShiftState) {
      if (Key != vkReturn) return;
      Key = 0;
      KeyChar = 0;
      Button_CustomWordAddClick();
    };
  }
  if (ListBox_CustomDictWords) ListBox_CustomDictWords->OnChange = [this](TObject*) { UpdateWordButtons(); };
  if (TabControl_Main) TabControl_Main->SetTabIndex(0);
  UpdateWordButtons();
}

void TForm_SpellCheckConfigWin::CreateHandle() {
  TkvForm::CreateHandle();
  // The size set in Loaded is applied again once the window handle exists; DoShow compares it one
  // more time.
  SetClientWidth(SpellConfigClientWidth);
  SetClientHeight(SpellConfigClientHeight);
}

void TForm_SpellCheckConfigWin::DoShow() {
  TkvForm::DoShow();
  // A window manager's frame is known once the window shows: the client keeps its size.
  if (ClientWidth() != SpellConfigClientWidth || ClientHeight() != SpellConfigClientHeight) {
    SetClientWidth(SpellConfigClientWidth);
    SetClientHeight(SpellConfigClientHeight);
  }
}

// ---------------------------------------------------------------------------
// Loading

void TForm_SpellCheckConfigWin::Init(TSpellConfig* AddictConfig, TSpellSpeller* AddictSpell) {
  // Both objects are borrowed, not owned: they must outlive the form, since later events and the
  // OK button still use them.
  FAddictConfig = AddictConfig;
  FAddictSpell = AddictSpell;
  const TSpellConfig& C = *AddictConfig;
  if (CheckBox_General_LiveSpelling) CheckBox_General_LiveSpelling->SetCheckedNoChange(C.HasOption(soLiveSpelling));
  if (CheckBox_Ignore_Uppercase) CheckBox_Ignore_Uppercase->SetCheckedNoChange(C.HasOption(soIgnoreUpperCase));
  if (CheckBox_Ignore_Numbers) CheckBox_Ignore_Numbers->SetCheckedNoChange(C.HasOption(soIgnoreNumbers));
  if (CheckBox_Ignore_Internet) CheckBox_Ignore_Internet->SetCheckedNoChange(C.HasOption(soInternetAddresses));
  // Assign copies the entries, so edits to these lists leave the configuration alone until OK.
  FMainDictionaries->Assign(C.MainDictionaries());
  FCustomDictionaries->Assign(C.CustomDictionaries());
  FMSWordCustomDictionaries->Assign(AddictConfig->MSWordCustomDictionaries());
  FActiveCustomDictionary = C.ActiveCustomDictionary();
  // If the stored list held duplicates, the working list now differs from it, and OK will write
  // the shortened list even when the user changed nothing.
  RemoveDuplicates(*FMainDictionaries);
  RemoveDuplicates(*FCustomDictionaries);
  LoadDictionaries();
}

// Rebuilds the rows from the working lists and from what the speller offers now. It can be called
// repeatedly, and is called after each change that may alter which rows exist.
void TForm_SpellCheckConfigWin::LoadDictionaries() {
  if (!FAddictSpell || !ComboBox_Dictionary || !ComboBox_CustomDict || !ListBox_AdditionalDictionaries) return;
  // Clearing, filling and ticking rows can raise the change events; without this flag their
  // handlers would edit the working lists from half-built rows.
  FLoadingDictionaries = true;
  ComboBox_Dictionary->BeginUpdate();
  ComboBox_CustomDict->BeginUpdate();
  ListBox_AdditionalDictionaries->BeginUpdate();
  ComboBox_Dictionary->Clear();
  ComboBox_CustomDict->Clear();
  ListBox_AdditionalDictionaries->Clear();
  // These vectors hold plain pointers into FDictDatas, so they are emptied before the data they
  // point to is freed.
  FLanguageRows.clear();
  FAdditionalRows.clear();
  FCustomRows.clear();
  FDictDatas.clear();
  auto NewData = [this](const String& File, TStringList* List) {
    // Each record is allocated on its own, so the pointers kept in the row vectors stay valid when
    // FDictDatas grows.
    FDictDatas.push_back(std::make_unique<TDictData>(TDictData{File, List}));
    return FDictDatas.back().get();
  };

  for (const TSpellDictionaryFile& File : FAddictSpell->AvailableDictionaries()) {
    const String Name = AnsiLowerCase(SpellDictionaryDisplayName(File.Name));
    TDictData* Data = NewData(File.Name, FMainDictionaries.get());
    int32_t Row = ComboBox_Dictionary->Items()->IndexOf(Name);
    // Files whose display names are equal share one row, and the first one found supplies its
    // data. Adding data only with a new row keeps FLanguageRows in step with the box.
    if (Row < 0) {
      Row = ComboBox_Dictionary->Items()->Add(Name);
      FLanguageRows.push_back(Data);
    }
    // Entry 0 of the main list is the language; the other files go to the additional list, ticked
    // when they are in use. With files A, B, C and a main list of B, C, the box selects B while
    // the list shows A unticked and C ticked.
    if (FMainDictionaries->Count() > 0 && SameText(FMainDictionaries->Strings(0), File.Name)) {
      ComboBox_Dictionary->SetItemIndexNoChange(Row);
    } else if (ListBox_AdditionalDictionaries->Items()->IndexOf(Name) < 0) {
      ListBox_AdditionalDictionaries->Items()->Add(Name);
      FAdditionalRows.push_back(Data);
      ListBox_AdditionalDictionaries->ListItems(ListBox_AdditionalDictionaries->Count() - 1)
          ->SetIsChecked(FMainDictionaries->IndexOf(File.Name) >= 0);
    }
  }
  for (const String& Entry : FAddictSpell->AvailableCustomDictionaries()) {
    if (!FAddictSpell->CanActivateCustomDictionary(Entry)) continue;
    // Only the shown text is lower-cased; the row's data keeps the entry as the speller spelled
    // it.
    const int32_t Row = ComboBox_CustomDict->Items()->Add(AnsiLowerCase(Entry));
    FCustomRows.push_back(NewData(Entry, FCustomDictionaries.get()));
    if (SameText(Entry, FActiveCustomDictionary)) ComboBox_CustomDict->SetItemIndexNoChange(Row);
  }
  // The word processor's custom dictionaries: none on this system, so none are listed.

  ListBox_AdditionalDictionaries->EndUpdate();
  ComboBox_CustomDict->EndUpdate();
  ComboBox_Dictionary->EndUpdate();
  // Cleared only after the EndUpdate calls, so events they may raise are still ignored.
  FLoadingDictionaries = false;
  LoadCustomWords();
}

void TForm_SpellCheckConfigWin::LoadCustomWords() {
  if (!ListBox_CustomDictWords || !FAddictSpell) return;
  // Holds UpdateWordButtons off while the rows change, as clearing the list can raise its change
  // event; the buttons are then updated once at the end.
  FUpdatingCustom = true;
  // The object comes from the speller and is not owned here. It is null without an active name,
  // and then the list stays empty and adding or deleting words does nothing.
  FActiveCustomDictionaryObj =
      FActiveCustomDictionary.empty() ? nullptr : FAddictSpell->CustomDictionary(FActiveCustomDictionary);
  ListBox_CustomDictWords->BeginUpdate();
  ListBox_CustomDictWords->Clear();
  if (FActiveCustomDictionaryObj)
    for (const String& Word : FActiveCustomDictionaryObj->Words()) ListBox_CustomDictWords->Items()->Add(Word);
  ListBox_CustomDictWords->EndUpdate();
  FUpdatingCustom = false;
  UpdateWordButtons();
}

void TForm_SpellCheckConfigWin::UpdateWordButtons() {
  if (FUpdatingCustom) return;
  // The text is trimmed just as the add handler does, so a field holding only spaces leaves the
  // button disabled.
  if (Button_CustomWordAdd) Button_CustomWordAdd->SetEnabled(Edit_AddWord && !Trim(Edit_AddWord->Text()).empty());
  if (Button_CusomWordDelete)
    Button_CusomWordDelete->SetEnabled(ListBox_CustomDictWords && ListBox_CustomDictWords->Selected());
}

// ---------------------------------------------------------------------------
// Events

void TForm_SpellCheckConfigWin::Button_Select(TObject* Sender) {
  auto* B = dynamic_cast<TkvSpeedButton*>(Sender);
  // Tag is the page's index counted from 0, so a button with Tag 2 opens the third page.
  if (B && TabControl_Main) TabControl_Main->SetTabIndex(B->Tag());
}

void TForm_SpellCheckConfigWin::ComboBox_DictionaryChange() {
  if (FLoadingDictionaries || !ComboBox_Dictionary) return;
  const int32_t Row = ComboBox_Dictionary->ItemIndex();
  if (Row < 0 || Row >= int32_t(FLanguageRows.size())) return;
  // This reference points into FDictDatas, which LoadDictionaries empties; File must not be used
  // after that call.
  const String& File = FLanguageRows[size_t(Row)]->AddictDict;
  if (FMainDictionaries->Count() == 0)
    FMainDictionaries->Add(File);
  else
    FMainDictionaries->SetStrings(0, File);
  // The chosen file may already have been an additional dictionary. With A, C in the list,
  // choosing C gives C, C and then just C; choosing B gives B, C. Either way A leaves the list and
  // comes back as an unticked additional row.
  RemoveDuplicates(*FMainDictionaries);
  LoadDictionaries();
}

void TForm_SpellCheckConfigWin::ListBox_AdditionalDictionariesChangeCheck() {
  if (FLoadingDictionaries || !ListBox_AdditionalDictionaries) return;
  // Brings all rows into line with their boxes, not only the one clicked, so it needs no sender.
  // Testing both counts keeps the index within the row data.
  for (int32_t I = 0; I < ListBox_AdditionalDictionaries->Count() && I < int32_t(FAdditionalRows.size()); ++I) {
    const TDictData& D = *FAdditionalRows[size_t(I)];
    // LoadDictionaries keeps the current language out of these rows, so unticking one does not
    // remove the language.
    const int32_t At = D.DictStringList->IndexOf(D.AddictDict);
    if (ListBox_AdditionalDictionaries->ListItems(I)->IsChecked()) {
      if (At < 0) D.DictStringList->Add(D.AddictDict);
    } else if (At >= 0) {
      D.DictStringList->Delete(At);
    }
  }
}

void TForm_SpellCheckConfigWin::Button_LocateDictionariesClick() {
  String Folder;
  if (!kvSelectDirectory(u"Choose a folder that contains additional dictionaries.", String(), Folder)) return;
  if (!FAddictConfig || Folder.empty()) return;
  // The folder goes straight into the configuration, where the speller can find it, and this form
  // does not take it back if the user leaves without OK. A folder already listed is not added
  // twice.
  if (FAddictConfig->NewDictionaryPaths().IndexOf(Folder) < 0) FAddictConfig->NewDictionaryPaths().Add(Folder);
  // The speller looks in its folders again, the new one included.
  FAddictSpell->ConfigChanged();
  LoadDictionaries();
}

void TForm_SpellCheckConfigWin::Label_DownloadClick() { RunProgram(SpellDictionaryDownloadURL, String()); }

void TForm_SpellCheckConfigWin::ComboBox_CustomDictChange() {
  if (FLoadingDictionaries || !ComboBox_CustomDict) return;
  const int32_t Row = ComboBox_CustomDict->ItemIndex();
  if (Row < 0 || Row >= int32_t(FCustomRows.size())) return;
  const String& File = FCustomRows[size_t(Row)]->AddictDict;
  // Choosing the active dictionary again must not reach the Clear below, which would drop the
  // other entries of the list.
  if (SameText(File, FActiveCustomDictionary)) return;
  // Choosing a dictionary makes it the only entry, whereas Button_NewClick adds to the list. File
  // stays valid through LoadCustomWords, which does not rebuild the row data.
  FCustomDictionaries->Clear();
  FCustomDictionaries->Add(File);
  FActiveCustomDictionary = File;
  LoadCustomWords();
}

void TForm_SpellCheckConfigWin::Button_NewClick() {
  String Answer;
  if (!TForm_InputQuery::InputQuery(this, u"New Custom Dictionary", u"Name for new dictionary:", Answer)) return;
  // Any folder typed is dropped and the extension is added only when absent, so "a/words" becomes
  // "words" plus the extension. A name that is then still not valid ends the action without a
  // message.
  String Entry = FileNamePart(Answer);
  if (!EndsText(SpellCustomDictionaryExt, Entry)) Entry += SpellCustomDictionaryExt;
  if (!TSpellConfig::IsValidCustomDictionaryName(Entry)) return;
  // The dictionary has to exist before LoadDictionaries asks the speller for the available ones,
  // or it would get no row to select.
  FAddictSpell->NewCustomDictionary(Entry);
  FActiveCustomDictionary = Entry;
  if (FCustomDictionaries->IndexOf(Entry) < 0) FCustomDictionaries->Add(Entry);
  LoadDictionaries();
}

void TForm_SpellCheckConfigWin::Button_CustomWordAddClick() {
  if (!Edit_AddWord) return;
  const String Word = Trim(Edit_AddWord->Text());
  if (Word.empty() || !FActiveCustomDictionaryObj) return;
  // The field is emptied even when AddWord then returns false; in that case nothing is saved or
  // reloaded. Word is a copy, so it survives this.
  Edit_AddWord->SetText(String());
  if (!FActiveCustomDictionaryObj->AddWord(Word)) return;
  SaveCustomDictionary();
  LoadCustomWords();
}

void TForm_SpellCheckConfigWin::Button_CusomWordDeleteClick() {
  const TListBoxItem* Item = ListBox_CustomDictWords ? ListBox_CustomDictWords->Selected() : nullptr;
  if (!Item || !FActiveCustomDictionaryObj) return;
  // Item belongs to the list box, whose rows LoadCustomWords clears, so its text is used before
  // the reload and not after.
  if (!FActiveCustomDictionaryObj->RemoveWord(Item->Text())) return;
  SaveCustomDictionary();
  LoadCustomWords();
}

// Writes the word list at once, whether or not OK follows. Callers must have checked that
// FActiveCustomDictionaryObj is set. The change is reported only for the dictionary the
// configuration has active: with x stored there, words added to y count only once OK stores y as
// active.
void TForm_SpellCheckConfigWin::SaveCustomDictionary() {
  FActiveCustomDictionaryObj->Save();
  if (FAddictConfig && SameText(FActiveCustomDictionary, FAddictConfig->ActiveCustomDictionary())) FChangesSaved = true;
}

void TForm_SpellCheckConfigWin::Button_OKClick() {
  if (!FAddictConfig) return;
  TSpellConfig& C = *FAddictConfig;
  uint32_t Options = 0;
  auto Take = [&Options](TkvCheckBox* Box, TSpellOption O) {
    if (Box && Box->IsChecked()) Options |= OptionBit(O);
  };
  Take(CheckBox_General_LiveSpelling, soLiveSpelling);
  Take(CheckBox_Ignore_Uppercase, soIgnoreUpperCase);
  Take(CheckBox_Ignore_Numbers, soIgnoreNumbers);
  Take(CheckBox_Ignore_Internet, soInternetAddresses);
  bool Written = false;
  if (Options != C.Options()) {
    C.SetOptions(Options);
    Written = true;
  }
  // Compared with letter case, so a name that differs only in case is also written.
  if (FActiveCustomDictionary != C.ActiveCustomDictionary()) {
    C.SetActiveCustomDictionary(FActiveCustomDictionary);
    Written = true;
  }
  for (auto [Working, Stored] : {std::pair{FMSWordCustomDictionaries.get(), &C.MSWordCustomDictionaries()},
                                 std::pair{FCustomDictionaries.get(), &C.CustomDictionaries()},
                                 std::pair{FMainDictionaries.get(), &C.MainDictionaries()}})
    if (!SameList(*Working, *Stored)) {
      // Copies the entries into the configuration's own list; the working list stays with the
      // form.
      Stored->Assign(*Working);
      Written = true;
    }
  // One save covers all the differences, and with none the configuration is not saved.
  if (Written) {
    C.Save();
    FChangesSaved = true;
  }
}

// ---------------------------------------------------------------------------

bool ShowSpellCheckConfigDialog(TSpellConfig& Config, TSpellSpeller& Speller, TCommonCustomForm* AOwner) {
  // The classes must be registered before Create, which builds the form's controls from its stored
  // description by class name.
  RegisterKVformSpellCheckConfigClasses();
  // Read the word lists again afterwards: the dialog may change them.
  Speller.MarkCustomDictionariesNotLoaded();
  std::unique_ptr<TForm_SpellCheckConfigWin> Form(TCommonCustomForm::Create<TForm_SpellCheckConfigWin>(AOwner));
  if (!AOwner) Form->SetPosition(TFormPosition::MainFormCenter);
  if (Form->TabControl_Main) Form->TabControl_Main->SetTabIndex(0);
  // Comes after Create, because LoadDictionaries returns without filling anything while the
  // controls are not yet found.
  Form->Init(&Config, &Speller);
  Form->ShowModal();
  // Read before the form is freed at the end of the function. True means that something the caller
  // may have to act on was saved, not that OK was pressed: an added word can be enough.
  return Form->ChangesSaved();
}

void InitSpellCheckConfigDialog() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  // Hands the dialog over as a function, so code that opens it through this hook does not need to
  // know the form class.
  SetSpellCheckConfigDialog(ShowSpellCheckConfigDialog);
}

void RegisterKVformSpellCheckConfigClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the calls below, so a registration that leads back here returns at once.
  Done = true;
  LmrRegisterStreams_uses();
  RegisterKVformInputQueryClasses();
  RegisterKVFormsClasses();
  RegisterKVLayoutsClasses();
  RegisterKVButtonClasses();
  RegisterKVEditClasses();
  RegisterKVLabelCtrlClasses();
  RegisterKVCheckBoxClasses();
  RegisterKVComboBoxClasses();
  RegisterFmxListBoxClasses();
  RegisterFmxTabControlClasses();
  RegisterClass<TForm_SpellCheckConfigWin>(u"TForm_SpellCheckConfigWin");
}
