/*
 * Edits one profile's name, library folder, options set and language, and writes them through the
 * profile manager when OK passes its checks. Loading builds the controls in code and makes the
 * manager; SetAdding has to be called next, since SetLocation ignores its input until that has
 * run. SetLocation is where changes of name, kind and browsed folder meet: it stores the full
 * folder, remembers one per kind, refills the options and shows a shortened path. The shortening
 * functions stand alone and need only a way to measure text.
 */
#include "LMform.ProfileEdit.FMX.h"

#include <algorithm>
#include <cmath>

#include "FMX.Graphics.h"
#include "FMX.TextLayout.h"
#include "KV.Dialogs.FMX.h"
#include "KV.FileUtils.h"
#include "KV.MessageDlg.h"
#include "LMframe.LocaleSelection.FMX.h"
#include "LmrStreams_app_startup.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.ResStrings.h"
#include "System.SysUtils.h"

namespace {

const TResStringRec SBadName{u"SProfileEditBadName",
                             u"A Profile name cannot contain any of the following characters:\r\n\\ / : * ? \" < > |"};
const TResStringRec SNameExists{u"SProfileEditNameExists",
                                u"This profile name already exists.  Please try a different name."};
const TResStringRec SNoInstance{u"SProfileEditNoInstance",
                                u"Please select a folder that already contains your data and resources."};
const TResStringRec SInstanceExists{u"SProfileEditInstanceExists",
                                    u"This folder already contains a profile by that name.  Either change the profile "
                                    u"name, select a new location, or change the type to existing."};
const TResStringRec SSelectExisting{u"SProfileEditSelectExisting", u"Select an existing application data location"};
const TResStringRec SSelectNew{u"SProfileEditSelectNew", u"Select a folder to create new application data location"};

// These are the positions of the items in ComboBox_Type, so the order in which BuildControls adds
// them has to match.
constexpr int32_t kTypeNew = 0;
constexpr int32_t kTypeExisting = 1;

// The parent folder of a folder (with or without its trailing "/"), with a trailing "/".
String ParentFolder(const String& Folder) {
  // The trailing delimiter has to go first, or the folder itself would come back: both /data/Old/
  // and /data/Old give /data/.
  return IncludeTrailingPathDelimiter(ExtractFilePath(ExcludeTrailingPathDelimiter(Folder)));
}

TkvLabel* AddLabel(TComponent* Owner, TFmxObject* Parent, const String& Name, const String& Text) {
  auto* L = new TkvLabel(Owner);
  L->SetName(Name);
  L->SetParent(Parent);
  L->SetAlign(TAlignLayout::Top);
  L->SetHeight(20);
  L->SetText(Text);
  return L;
}

TkvButton* AddButton(TComponent* Owner, TFmxObject* Parent, const String& Name, const String& Text,
                     TAlignLayout Align, float Width) {
  auto* B = new TkvButton(Owner);
  B->SetName(Name);
  B->SetParent(Parent);
  B->SetAlign(Align);
  B->SetWidth(Width);
  B->SetText(Text);
  return B;
}

TLayout* AddLayout(TComponent* Owner, TFmxObject* Parent, const String& Name, TAlignLayout Align, float Height) {
  auto* L = new TLayout(Owner);
  L->SetName(Name);
  L->SetParent(Parent);
  L->SetAlign(Align);
  if (Height > 0) L->SetHeight(Height);
  return L;
}

}  // namespace

// --- ShortenPathToWidth ----------------------------------------------------------------------

void CutFirstDirectory(String& Folder) {
  if (Folder == u"/") {
    Folder.clear();
    return;
  }
  const bool Root = !Folder.empty() && Folder[0] == u'/';
  if (Root) Folder.erase(0, 1);
  // Takes off the .../ left by the previous cut. Otherwise the search below would stop at that
  // same slash and put the marker straight back, and the folder would never get shorter.
  if (!Folder.empty() && Folder[0] == u'.') Folder.erase(0, std::min<size_t>(4, Folder.size()));
  const size_t P = Folder.find(u'/');
  if (P != String::npos)
    Folder = u".../" + Folder.substr(P + 1);
  else
    Folder.clear();
  if (Root) Folder = u"/" + Folder;
}

// For /data/music/Lib the successive results are /.../music/Lib, /.../Lib, .../Lib and Lib. The
// loop ends there even if Lib is still too wide, because the folder part is empty.
String ShortenPathToWidth(const String& Path, const TkvTextWidthFunc& TextWidth, float MaxWidth) {
  String Result = Path;
  String Folder = ExtractFilePath(Path);
  const String File = ExtractFileName(Path);
  while (!Folder.empty() && TextWidth(Result) > MaxWidth) {
    // Cutting /.../ further would leave /, and the file would look as if it lay in the root.
    // Dropping the leading slash gives .../ instead, and the next cut empties it.
    if (Folder == u"/.../")
      Folder = u".../";
    else
      CutFirstDirectory(Folder);
    Result = Folder + File;
  }
  return Result;
}

String ShortenPathToWidth(const String& Path, TCanvas* Canvas, float MaxWidth) {
  if (!Canvas) return Path;
  return ShortenPathToWidth(Path, [Canvas](const String& S) { return Canvas->TextWidth(S); }, MaxWidth);
}

String ShortenPathToWidth(const String& Path, TFont* Font, float MaxWidth) {
  std::unique_ptr<TTextLayout> L = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
  auto Width = [&L, Font](const String& S) {
    L->BeginUpdate();
    L->SetText(S);
    if (Font) L->SetFont(Font);
    L->SetWordWrap(false);
    L->SetMaxSize(TTextLayout::MaxLayoutSize);
    L->EndUpdate();
    // Rounding up means that a text 100.2 wide does not fit a limit of 100.5.
    return std::ceil(L->TextWidth());
  };
  return ShortenPathToWidth(Path, Width, MaxWidth);
}

// --- TForm_ProfileEdit -----------------------------------------------------------------------

TForm_ProfileEdit::~TForm_ProfileEdit() = default;

void TForm_ProfileEdit::Loaded() {
  TForm_BaseTitleButtons::Loaded();
  // The controls must exist before FormCreate, whose ShowTab picks the visible page; it skips null
  // pages, so all three would be left showing.
  BuildControls();
  FormCreate(this);
}

// The form owns the controls made here, so the raw pointers stay valid as long as it does. Where
// the base form has no Layout_Content or Layout_Buttons, the form itself is the parent.
void TForm_ProfileEdit::BuildControls() {
  SetCaption(u"Edit Profile");
  if (Label_Title) Label_Title->SetText(u"Edit Profile");
  TFmxObject* Content = Layout_Content ? static_cast<TFmxObject*>(Layout_Content) : this;
  if (Layout_Content) {
    Layout_Content->Padding()->SetLeft(14);
    Layout_Content->Padding()->SetTop(8);
    Layout_Content->Padding()->SetRight(14);
    Layout_Content->Padding()->SetBottom(8);
  }

  Layout_Tabs = AddLayout(this, Content, u"Layout_Tabs", TAlignLayout::Top, 28);
  Button_General = AddButton(this, Layout_Tabs, u"Button_General", u"General", TAlignLayout::Left, 90);
  Button_Advanced = AddButton(this, Layout_Tabs, u"Button_Advanced", u"Advanced", TAlignLayout::Left, 90);
  Button_SortOrder = AddButton(this, Layout_Tabs, u"Button_SortOrder", u"Sort Order", TAlignLayout::Left, 90);
  Button_General->SetTag(TabGeneral);
  Button_Advanced->SetTag(TabAdvanced);
  Button_SortOrder->SetTag(TabSortOrder);
  for (TkvButton* B : {Button_General, Button_Advanced, Button_SortOrder}) {
    B->Margins()->SetRight(4);
    B->OnClick = [this](TObject* Sender) { Button_AdvancedSelect(Sender); };
  }

  CheckBox_StartUsing = new TkvCheckBox(this);
  CheckBox_StartUsing->SetName(u"CheckBox_StartUsing");
  CheckBox_StartUsing->SetParent(Content);
  CheckBox_StartUsing->SetAlign(TAlignLayout::Bottom);
  CheckBox_StartUsing->SetHeight(22);
  CheckBox_StartUsing->SetText(u"Start using this profile when finished");

  Tab_General = AddLayout(this, Content, u"Tab_General", TAlignLayout::Client, 0);
  Tab_General->Margins()->SetTop(10);
  Label_Name = AddLabel(this, Tab_General, u"Label_Name", u"Profile Name");
  Edit_Name = new TkvEdit(this);
  Edit_Name->SetName(u"Edit_Name");
  Edit_Name->SetParent(Tab_General);
  Edit_Name->SetAlign(TAlignLayout::Top);
  Edit_Name->SetHeight(24);
  Edit_Name->OnChangeTracking = [this](TObject* Sender) { Edit_NameChange(Sender); };

  Tab_Advanced = AddLayout(this, Content, u"Tab_Advanced", TAlignLayout::Client, 0);
  Tab_Advanced->Margins()->SetTop(10);
  Label_Location = AddLabel(this, Tab_Advanced, u"Label_Location", u"Instance Location");
  ComboBox_Type = new TkvComboBox(this);
  ComboBox_Type->SetName(u"ComboBox_Type");
  ComboBox_Type->SetParent(Tab_Advanced);
  ComboBox_Type->SetAlign(TAlignLayout::Top);
  ComboBox_Type->SetHeight(24);
  ComboBox_Type->Items()->Add(u"New");
  ComboBox_Type->Items()->Add(u"Existing");
  // Set before OnChange is assigned and without notifying, so no folder is worked out while the
  // form is still being built.
  ComboBox_Type->SetItemIndexNoChange(kTypeNew);
  ComboBox_Type->OnChange = [this](TObject* Sender) { ComboBox_TypeChange(Sender); };
  auto* WhereRow = AddLayout(this, Tab_Advanced, u"Layout_Where", TAlignLayout::Top, 24);
  WhereRow->Margins()->SetTop(6);
  kvButton_Browse = AddButton(this, WhereRow, u"kvButton_Browse", u"Browse", TAlignLayout::Right, 80);
  kvButton_Browse->Margins()->SetLeft(6);
  kvButton_Browse->OnClick = [this](TObject* Sender) { kvButton_BrowseClick(Sender); };
  Edit_Where = new TkvEdit(this);
  Edit_Where->SetName(u"Edit_Where");
  Edit_Where->SetParent(WhereRow);
  Edit_Where->SetAlign(TAlignLayout::Client);
  // The box may hold a shortened path, so its text is for display only; the real folder is
  // FLocation.
  Edit_Where->SetReadOnly(true);
  Layout_Options = AddLayout(this, Tab_Advanced, u"Layout_Options", TAlignLayout::Top, 50);
  Layout_Options->Margins()->SetTop(10);
  Label_Options = AddLabel(this, Layout_Options, u"Label_Options", u"Options");
  ComboBox_Options = new TkvComboBox(this);
  ComboBox_Options->SetName(u"ComboBox_Options");
  ComboBox_Options->SetParent(Layout_Options);
  ComboBox_Options->SetAlign(TAlignLayout::Top);
  ComboBox_Options->SetHeight(24);

  Tab_SortOrder = AddLayout(this, Content, u"Tab_SortOrder", TAlignLayout::Client, 0);
  Tab_SortOrder->Margins()->SetTop(10);
  Frame_LocaleSelection = new TFrame_LocaleSelection(this);
  Frame_LocaleSelection->SetParent(Tab_SortOrder);
  Frame_LocaleSelection->SetAlign(TAlignLayout::Top);

  TFmxObject* Buttons = Layout_Buttons ? static_cast<TFmxObject*>(Layout_Buttons) : this;
  Button_Cancel = AddButton(this, Buttons, u"Button_Cancel", u"Cancel", TAlignLayout::Right, 80);
  Button_Cancel->Margins()->SetLeft(8);
  Button_Cancel->SetCancel(true);
  // Cancel closes through its modal result. OK has none set here, because its handler must be able
  // to keep the form open.
  Button_Cancel->SetModalResult(mrCancel);
  Button_OK = AddButton(this, Buttons, u"Button_OK", u"OK", TAlignLayout::Right, 80);
  Button_OK->Margins()->SetLeft(8);
  Button_OK->SetDefault(true);
  Button_OK->OnClick = [this](TObject* Sender) { Button_OKClick(Sender); };
}

void TForm_ProfileEdit::FormCreate(TObject*) {
  // GetFileMgr is dereferenced here, so the file manager has to exist before the form is loaded.
  FProfileMgr = std::make_unique<TlmProfilesMgr>(*GetFileMgr());
  ShowTab(TabGeneral);
}

void TForm_ProfileEdit::ShowTab(int32_t Tab) {
  FActiveTab = std::clamp(Tab, TabGeneral, TabSortOrder);
  if (Tab_General) Tab_General->SetVisible(FActiveTab == TabGeneral);
  if (Tab_Advanced) Tab_Advanced->SetVisible(FActiveTab == TabAdvanced);
  if (Tab_SortOrder) Tab_SortOrder->SetVisible(FActiveTab == TabSortOrder);
}

void TForm_ProfileEdit::Button_AdvancedSelect(TObject* Sender) {
  if (auto* C = dynamic_cast<TFmxObject*>(Sender)) ShowTab(int32_t(C->Tag()));
}

bool TForm_ProfileEdit::IsNewType() const { return ComboBox_Type->ItemIndex() == kTypeNew; }

// On the first call FInited is still false, so ComboBox_TypeChange only enables or disables the
// options and its SetLocation returns at once. Setting FInited earlier would store a default
// folder in the saved locations before the real one arrives.
void TForm_ProfileEdit::SetAdding(bool Value) {
  FAdding = Value;
  ComboBox_Type->SetItemIndexNoChange(Value ? kTypeNew : kTypeExisting);
  ComboBox_TypeChange(ComboBox_Type);
  FInited = true;
  if (Value) CheckBox_StartUsing->SetIsChecked(true);
}

void TForm_ProfileEdit::SetEditingActive(bool Value) {
  FEditingActive = Value;
  CheckBox_StartUsing->SetVisible(!Value);
}

String TForm_ProfileEdit::ProfileName() const { return Edit_Name->Text(); }

void TForm_ProfileEdit::SetProfileName(const String& Value) {
  // Only a name given while the box is empty counts as the original, so later calls change the
  // name without losing the one UpdateProfile needs.
  if (Edit_Name->Text().empty()) FOrgProfileName = Value;
  Edit_Name->SetText(Value);
}

void TForm_ProfileEdit::SetLocation(const String& Value) {
  if (!FInited) return;
  const String NewLocation = IncludeTrailingPathDelimiter(Value);
  FLocation = NewLocation;
  // Edit_Where is empty until a first folder is shown, so this switch from Existing to New is
  // meant for the opening folder and not for one chosen later. A folder that passes either
  // instance test keeps Existing.
  if (Edit_Where->Text().empty() && !FProfileMgr->ValidProfileInstance(FLocation) &&
      !FProfileMgr->ValidOldProfileInstance(FLocation) && !IsNewType()) {
    // No library there: the profile's folder is one to make.
    ComboBox_Type->SetItemIndexNoChange(kTypeNew);
    ComboBox_TypeChange(ComboBox_Type);
    // ComboBox_TypeChange calls SetLocation again with a folder it works out itself, so both
    // fields are put back to the folder that was asked for.
    FLocation = NewLocation;
    FSavNewLocation = NewLocation;
  }
  if (IsNewType()) {
    // Each kind keeps the first folder it was given, so switching kinds can return to it; Browse
    // replaces it afterwards.
    if (FSavNewLocation.empty()) FSavNewLocation = FLocation;
  } else if (FSavExistingLocation.empty()) {
    FSavExistingLocation = FLocation;
  }
  FillOptions();
  const float Width = std::max(0.0f, Edit_Where->Width() - 4);
  Edit_Where->SetText(
      ShortenPathToWidth(ExcludeTrailingPathDelimiter(FLocation), Edit_Where->TextSettings()->Font(), Width));
}

void TForm_ProfileEdit::FillOptions() {
  // The choice is read before Clear, which would lose it; SetOptionsName puts it back, adding it
  // if the new folder does not have it.
  const String Current = OptionsName();
  TStringList Sets;
  if (FProfileMgr->ValidProfileInstance(FLocation))
    FProfileMgr->GetOptionsList(FLocation, Sets);
  else
    FProfileMgr->GetOldOptionsList(FLocation, Sets);
  TStrings* Items = ComboBox_Options->Items();
  Items->BeginUpdate();
  Items->Clear();
  for (int32_t I = 0; I < Sets.Count(); ++I) Items->Add(Sets.Strings(I));
  Items->EndUpdate();
  SetOptionsName(Current);
}

String TForm_ProfileEdit::OptionsName() const {
  const int32_t Index = ComboBox_Options->ItemIndex();
  TStrings* Items = ComboBox_Options->Items();
  return Index >= 0 && Index < Items->Count() ? Items->Strings(Index) : String();
}

void TForm_ProfileEdit::SetOptionsName(const String& Value) {
  TStrings* Items = ComboBox_Options->Items();
  int32_t Index = -1;
  // Case is ignored, and the last of several matches wins.
  for (int32_t I = 0; I < Items->Count(); ++I)
    if (SameText(Items->Strings(I), Value)) Index = I;
  // A set the folder does not hold yet (a new library's) is offered as it is named.
  if (Index < 0 && !Value.empty()) Index = Items->Add(Value);
  ComboBox_Options->SetItemIndexNoChange(Index);
}

String TForm_ProfileEdit::LocaleName() const { return Frame_LocaleSelection->LocaleName(); }

void TForm_ProfileEdit::SetLocaleName(const String& Value) { Frame_LocaleSelection->SetLocaleName(Value); }

void TForm_ProfileEdit::Edit_NameChange(TObject*) {
  // Only a new library's folder follows the name; an existing one stays put when the profile is
  // renamed. With /data/Old/ and the name Work, the folder becomes /data/Work/.
  if (!FInited || !IsNewType() || FLocation.empty()) return;
  SetLocation(ParentFolder(FLocation) + Edit_Name->Text());
}

// Existing prefers its own saved folder, then the parent of the saved new one plus the name, then
// the shared path plus the name. New takes only the parent of its saved folder, so a name changed
// in the meantime is picked up: saved /data/Old/ with the name Work gives /data/Work/.
void TForm_ProfileEdit::ComboBox_TypeChange(TObject*) {
  const String Name = Edit_Name->Text();
  const String Shared = IncludeTrailingPathDelimiter(GetFileMgr()->SharedPath());
  if (!IsNewType()) {
    Layout_Options->SetEnabled(true);
    if (!FSavExistingLocation.empty())
      SetLocation(FSavExistingLocation);
    else if (!FSavNewLocation.empty())
      SetLocation(ParentFolder(FSavNewLocation) + Name);
    else
      SetLocation(Shared + Name);
  } else {
    Layout_Options->SetEnabled(false);
    if (!FSavNewLocation.empty())
      SetLocation(ParentFolder(FSavNewLocation) + Name);
    else
      SetLocation(Shared + Name);
  }
}

void TForm_ProfileEdit::kvButton_BrowseClick(TObject*) {
  const bool New = IsNewType();
  String Folder = FLocation;
  if (!kvSelectDirectory(LoadResString(New ? SSelectNew : SSelectExisting), String(), Folder)) return;
  Folder = IncludeTrailingPathDelimiter(Folder);
  // For a new library the chosen folder is the parent: /data with the name Work becomes
  // /data/Work/.
  if (New) Folder = IncludeTrailingPathDelimiter(Folder + Edit_Name->Text());
  // SetLocation fills a saved folder only when it is empty, so the choice is stored explicitly
  // below.
  SetLocation(Folder);
  if (New)
    FSavNewLocation = FLocation;
  else
    FSavExistingLocation = FLocation;
}

void TForm_ProfileEdit::CheckFailed(const String& Message, int32_t Tab) {
  if (!Message.empty()) TkvMessageDlg::kvMessageDlg(Message, mtWarning, TMsgDlgButtons{mbOK}, 0, mrOk);
  ShowTab(Tab);
  if (Tab == TabGeneral && Edit_Name->CanFocus()) Edit_Name->SetFocus();
  SetModalResult(mrNone);
}

void TForm_ProfileEdit::Button_OKClick(TObject*) {
  const String Name = Edit_Name->Text();
  // The name is checked first because the next test builds a file path from it.
  if (!IsValidFileName(Name)) return CheckFailed(LoadResString(SBadName), TabGeneral);
  // When editing, a change of letter case alone, such as work to Work, skips this test; on a file
  // system that ignores case the profile would otherwise collide with its own file.
  if ((FAdding || !SameText(Name, FOrgProfileName)) &&
      FileExists(GetFileMgr()->ProfilesPath() + Name + u".lmp"))
    return CheckFailed(LoadResString(SNameExists), TabGeneral);
  // Passing either test counts as an instance. Existing needs one, and New must not find one.
  const bool Instance = FProfileMgr->ValidProfileInstance(FLocation) || FProfileMgr->ValidOldProfileInstance(FLocation);
  if (!IsNewType() && !Instance) return CheckFailed(LoadResString(SNoInstance), TabAdvanced);
  if (IsNewType() && Instance) return CheckFailed(LoadResString(SInstanceExists), TabAdvanced);
  const bool Written = FAdding ? FProfileMgr->CreateNewProfile(Name, FLocation, OptionsName(), LocaleName(), false)
                               : FProfileMgr->UpdateProfile(FOrgProfileName, Name, FLocation, OptionsName(), LocaleName());
  // The profile manager has said why it could not write.
  if (!Written) return CheckFailed(String(), TabGeneral);
  SetModalResult(mrOk);
}

// Done is set before the work, so a nested or repeated call returns at once.
void RegisterLMformProfileEditClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  LmrRegisterStreams_app_startup();
  RegisterKVformBaseTitleButtonsClasses();
  RegisterLMframeLocaleSelectionClasses();
  RegisterKVButtonClasses();
  RegisterKVCheckBoxClasses();
  RegisterKVComboBoxClasses();
  RegisterKVEditClasses();
  RegisterKVLabelCtrlClasses();
  RegisterFmxLayoutsClasses();
  RegisterClass<TForm_ProfileEdit>(u"TForm_ProfileEdit");
}
