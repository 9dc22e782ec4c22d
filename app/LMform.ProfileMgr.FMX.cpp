/*
 * Drives a modal window in which the list carries a mark for the wanted profile, while the program
 * keeps its current one until the close handler compares the two. Loading builds the controls in
 * code and then fills the list, in that order, because the fill needs the list control. A
 * selection change copies the selected row into the labels, FLocationHint and FProfileLocaleName,
 * and the edit, switch and folder handlers read those copies rather than the list. Adding, editing
 * and deleting finish by running the selection handler themselves, so the panel agrees with the
 * list again.
 */
#include "LMform.ProfileMgr.FMX.h"

#include <algorithm>
#include <memory>

#include "KV.BusyCursor.h"
#include "KV.FileUtils.h"
#include "KV.MessageDlg.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LMctrl.ProfileSelector.FMX.h"
#include "LMform.ProfileEdit.FMX.h"
#include "LmrStreams_app_startup.h"
#include "System.IOUtils.h"
#include "System.ResStrings.h"
#include "System.SysUtils.h"

namespace {

const TResStringRec SProfileEditor{u"SProfileMgrTitle", u"Profile Editor"};
const TResStringRec SAddProfile{u"SProfileMgrAddProfile", u"Add Profile"};
const TResStringRec SFolderNotCreated{
    u"SProfileMgrFolderNotCreated",
    u"This folder has not been created yet. Once you switch to this profile, Lumorascene will create the needed "
    u"folders and files for this profile to work."};

// Owner frees the label and Parent shows it. Top alignment makes successive labels stack into a
// column, so a caller that wants another placement must change the alignment afterwards.
TkvLabel* AddLabel(TComponent* Owner, TFmxObject* Parent, const String& Name, const String& Text, float Height) {
  auto* L = new TkvLabel(Owner);
  L->SetName(Name);
  L->SetParent(Parent);
  L->SetAlign(TAlignLayout::Top);
  L->SetHeight(Height);
  L->SetText(Text);
  return L;
}

// Left alignment lines the buttons up in their bar; each takes 84 units of width plus a gap of 8
// on its right.
TkvButton* AddButton(TComponent* Owner, TFmxObject* Parent, const String& Name, const String& Text) {
  auto* B = new TkvButton(Owner);
  B->SetName(Name);
  B->SetParent(Parent);
  B->SetAlign(TAlignLayout::Left);
  B->SetWidth(84);
  B->Margins()->SetRight(8);
  B->SetText(Text);
  return B;
}

// The locale id written in the library folder of profile Name; empty when there is none or
// the profile cannot be read. A folder not made yet holds no locale file, and is not made here.
String LibraryLocaleOf(const String& Name, const String& Location) {
  // Location serves just for this test; the locale file itself is looked up under the DataPath of
  // the profile loaded below.
  if (!DirectoryExists(Location)) return String();
  TlmFileMgr* FM = GetFileMgr();
  if (!FM) return String();
  TlmProfile Profile(*FM);
  // A result other than 0 means the load failed. The profile is read into a local object, which is
  // gone again when the function returns.
  if (Profile.LoadByName(Name) != 0) return String();
  String Locale, DisplayName;
  return TlmDatabase::ReadLocaleFile(Profile.DataPath(), Locale, DisplayName) ? Locale : String();
}

}  // namespace

TForm_ProfileMgr::~TForm_ProfileMgr() {
  // The handle's callback captures this form, so it has to be removed before the form's memory
  // goes.
  if (FMsgHandle) TkvMsgHandler::RemoveHandle(FMsgHandle);
}

// The order is fixed: the base class loads first, BuildControls then creates ProfileSelector, and
// FormCreate dereferences it.
void TForm_ProfileMgr::Loaded() {
  TForm_BaseItemsEditor::Loaded();
  BuildControls();
  FormCreate(this);
}

void TForm_ProfileMgr::BuildControls() {
  SetCaption(LoadResString(SProfileEditor));
  if (Label_Title) Label_Title->SetText(LoadResString(SProfileEditor));

  // The form itself becomes the parent when the inherited layout is absent, so the controls have a
  // place either way.
  TFmxObject* List = Layout_List ? static_cast<TFmxObject*>(Layout_List) : this;
  ProfileSelector = new TkvProfileSelector(this);
  ProfileSelector->SetName(u"ProfileSelector");
  ProfileSelector->SetParent(List);
  ProfileSelector->SetAlign(TAlignLayout::Client);
  ProfileSelector->SetMultiSelect(true);
  // Both handlers capture this; the selector is owned by the form, so it does not outlive what
  // they point to.
  ProfileSelector->SetOnSelChange([this](TObject* Sender) { ProfileSelectorSelChange(Sender); });
  ProfileSelector->OnDblClick = [this](TObject* Sender) { ProfileSelectorDBLClick(Sender); };

  TFmxObject* Items = Layout_Items ? static_cast<TFmxObject*>(Layout_Items) : this;
  Label_NameCaption = AddLabel(this, Items, u"Label_NameCaption", u"Profile Name", 20);
  Label_Name = AddLabel(this, Items, u"Label_Name", String(), 22);
  Label_Name->Margins()->SetBottom(8);
  Label_LocationCaption = AddLabel(this, Items, u"Label_LocationCaption", u"Instance Location", 20);
  Label_Location = AddLabel(this, Items, u"Label_Location", String(), 22);
  Label_Location->Margins()->SetBottom(8);
  // Undoes the Top alignment AddLabel gave. A top-aligned label would take its width from its
  // parent, while this one has its width set by ProfileSelectorSelChange.
  Label_Location->SetAlign(TAlignLayout::None);
  // FMX labels let the mouse through by default; without this the click handler below would not
  // fire.
  Label_Location->SetHitTest(true);
  Label_Location->SetCursor(crHandPoint);
  Label_Location->SetStyleLookup(u"kv.label.hyperlink.style");
  Label_Location->OnClick = [this](TObject* Sender) { Label_LocationClick(Sender); };
  // Placed in the column by hand so that its width can follow the panel (see the selection).
  auto* LocationRow = new TLayout(this);
  LocationRow->SetName(u"Layout_Location");
  LocationRow->SetParent(Items);
  LocationRow->SetAlign(TAlignLayout::Top);
  LocationRow->SetHeight(30);
  // Moves the label out of the column into its own row, which keeps the label's place in the stack
  // now that it is no longer aligned.
  Label_Location->SetParent(LocationRow);
  Label_Location->Position()->SetPoint(TPointF(0, 0));
  Label_OptionNameCaption = AddLabel(this, Items, u"Label_OptionNameCaption", u"Options", 20);
  Label_OptionName = AddLabel(this, Items, u"Label_OptionName", String(), 22);

  auto* Bar = new TLayout(this);
  Bar->SetName(u"Layout_ProfileButtons");
  Bar->SetParent(Items);
  Bar->SetAlign(TAlignLayout::Bottom);
  Bar->SetHeight(30);
  Button_AddProfile = AddButton(this, Bar, u"Button_AddProfile", u"New");
  Button_Edit = AddButton(this, Bar, u"Button_Edit", u"Edit...");
  Button_SwitchTo = AddButton(this, Bar, u"Button_SwitchTo", u"Switch To");
  // Nothing is selected yet. ProfileSelectorSelChange enables these buttons once a row qualifies.
  Button_Edit->SetEnabled(false);
  Button_SwitchTo->SetEnabled(false);

  Button_AddProfile->OnClick = [this](TObject* Sender) { SpeedButton_AddProfileClick(Sender); };
  Button_Edit->OnClick = [this](TObject* Sender) { Button_EditClick(Sender); };
  Button_SwitchTo->OnClick = [this](TObject* Sender) { Button_SwitchToClick(Sender); };
  // The inherited buttons may be missing, hence the tests; the add button shares its handler with
  // New.
  if (Button_Add) Button_Add->OnClick = [this](TObject* Sender) { SpeedButton_AddProfileClick(Sender); };
  if (Button_Delete) {
    Button_Delete->OnClick = [this](TObject* Sender) { SpeedButton_DeleteProfileClick(Sender); };
    Button_Delete->SetEnabled(false);
  }
  if (Button_Close) Button_Close->OnClick = [this](TObject* Sender) { Button_CloseClick(Sender); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
}

void TForm_ProfileMgr::FormCreate(TObject*) {
  FMsgHandle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& Msg) { MsgEvent(Msg); });
  if (Label_SubTitle) Label_SubTitle->SetWordWrap(true);
  FProfileLocaleName.clear();
  ProfileSelector->InitSelector();
  // The mark starts on the profile in use, so closing the window without any change finds equal
  // names in FormClose and loads nothing.
  if (TlmFileMgr* FM = GetFileMgr()) ProfileSelector->SetActiveProfile(FM->ActiveProfileName());
}

void TForm_ProfileMgr::MsgEvent(const Ref<IkvMsgHandleMsg>& Msg) {
  if (Msg->Msg() != LM_PROFILEMGR_OPEN_FILE_LOCATION) return;
  // A blank path is dropped, so the file manager is not opened without a folder.
  if (!Trim(FOpenFileLocation).empty()) ShowInFolder(FOpenFileLocation);
}

void TForm_ProfileMgr::FormClose(TObject*, TCloseAction&) {
  TlmFileMgr* FM = GetFileMgr();
  if (!FM || !ProfileSelector) return;
  const String Active = ProfileSelector->ActiveProfile();
  // With no profile marked there is nothing to switch to, and the program stays on its current
  // one.
  if (Active.empty()) return;
  // FChanged forces a load even when the names are equal: if the active profile keeps its name but
  // gets a new folder, comparing names alone would miss it.
  if (FChanged || Active != FM->ActiveProfileName()) FM->LoadProfileByName(Active);
}

// Also called directly after an edit or a delete, so it takes its state from the selector and
// ignores the sender.
void TForm_ProfileMgr::ProfileSelectorSelChange(TObject*) {
  if (Layout_Items && Label_Location) {
    TControl* Row = dynamic_cast<TControl*>(Label_Location->Parent());
    const float Left = Row ? Row->Position()->X() + Label_Location->Position()->X() : Label_Location->Position()->X();
    // The width must be set before the path is shortened below, which fits the text to it. With a
    // panel 300 wide and Left at 0 the label gets 296; a panel narrower than the margin gives 0
    // instead of a negative width.
    Label_Location->SetWidth(std::max(0.0f, Layout_Items->Width() - Left - 4));
  }
  const std::vector<TkvProfileRow> Rows = ProfileSelector->SelectedRows();
  if (Rows.size() == 1) {
    const TlmProfileRec& Rec = Rows[0].Rec;
    Label_Name->SetText(Rec.Name);
    Label_Location->SetText(ShortenPathToWidth(ExcludeTrailingPathDelimiter(Rec.DataInstPath),
                                               Label_Location->ResultingTextSettings()->Font(),
                                               Label_Location->Width()));
    // Keeps the whole path, because the label may now hold a shortened one that no longer names a
    // folder.
    FLocationHint = Rec.DataInstPath;
    Label_OptionName->SetText(Rec.Options);
    // A locale chosen in the profile wins; the library's own is read from disk just when none was
    // chosen.
    FProfileLocaleName =
        Rec.DesiredLocale == kvNoLocaleSelected ? LibraryLocaleOf(Rec.Name, Rec.DataInstPath) : Rec.DesiredLocale;
  } else {
    Label_Name->SetText(String());
    Label_Location->SetText(String());
    FLocationHint.clear();
    Label_OptionName->SetText(String());
  }
  Button_Edit->SetEnabled(Rows.size() == 1);
  // Needs exactly one row that is not already marked active. With two rows selected, Edit and
  // Switch To are off, while Delete stays on because it works on the whole selection.
  Button_SwitchTo->SetEnabled(Button_Edit->Enabled() && Label_Name->Text() != ProfileSelector->ActiveProfile());
  if (Button_Delete) Button_Delete->SetEnabled(!Rows.empty());
}

void TForm_ProfileMgr::ProfileSelectorDBLClick(TObject* Sender) {
  // The editor takes a single profile, so a double-click during a multiple selection does nothing.
  if (ProfileSelector->SelectedRows().size() == 1) Button_EditClick(Sender);
}

void TForm_ProfileMgr::SpeedButton_AddProfileClick(TObject*) {
  TlmFileMgr* FM = GetFileMgr();
  if (!FM || !ProfileSelector->ProfileMgr()) return;
  const String Name = ProfileSelector->ProfileMgr()->GetNextProfileName();
  // Proposes a folder named after the new profile under the shared path: with shared path
  // D:\Shared and name P2 the editor opens on D:\Shared\P2. The empty last argument means no
  // locale is preset.
  EditProfile(true, Name, IncludeTrailingPathDelimiter(FM->SharedPath()) + Name, u"Default", String());
}

void TForm_ProfileMgr::Button_EditClick(TObject*) {
  EditProfile(false, Label_Name->Text(), FLocationHint, Label_OptionName->Text(), FProfileLocaleName);
}

void TForm_ProfileMgr::EditProfile(bool Adding, const String& AName, const String& ALocation,
                                   const String& AOptions, const String& ALocaleName) {
  // Copies: the arguments may be the labels' own texts, which the refresh below replaces.
  const String Name = AName, Location = ALocation, Options = AOptions, LocaleName = ALocaleName;
  // The editor's class has to be registered before Create can build the form from its stream.
  RegisterLMformProfileEditClasses();
  std::unique_ptr<TForm_ProfileEdit> Editor(TCommonCustomForm::Create<TForm_ProfileEdit>(this));
  if (Adding) {
    Editor->SetCaption(LoadResString(SAddProfile));
    if (Editor->Label_Title) Editor->Label_Title->SetText(LoadResString(SAddProfile));
  }
  Editor->SetAdding(Adding);
  Editor->SetProfileName(Name);
  Editor->SetLocation(Location);
  Editor->SetOptionsName(Options);
  Editor->SetLocaleName(LocaleName);
  Editor->SetEditingActive(Name == ProfileSelector->ActiveProfile());
  // Any result but OK leaves the list, the mark and FChanged as they were.
  if (Editor->ShowModal() != mrOk) return;

  TkvBusyCursor Busy;
  // The list is reread before the lines below select or mark NewName, since a profile just added
  // or renamed is not in the old rows.
  ProfileSelector->RefreshDataInline(nullptr);
  const String NewName = Editor->ProfileName();
  if (Adding) ProfileSelector->SetSelectedProfile(NewName);
  if (Editor->EditingActive()) {
    const bool Unchanged = Name == NewName &&
                           IncludeTrailingPathDelimiter(Location) == IncludeTrailingPathDelimiter(Editor->Location()) &&
                           Options == Editor->OptionsName() && LocaleName == Editor->LocaleName();
    if (!Unchanged) {
      // The mark goes by name, so after a rename it has to be put on the new one.
      ProfileSelector->SetActiveProfile(NewName);
      FChanged = true;
    }
  }
  // The box counts just when it was visible; a hidden box that happens to be checked must not move
  // the mark.
  if (Editor->CheckBox_StartUsing->IsChecked() && Editor->CheckBox_StartUsing->Visible())
    ProfileSelector->SetActiveProfile(NewName);
  // Called by hand because the same row may still be selected after the edit, yet its texts can
  // have changed.
  ProfileSelectorSelChange(ProfileSelector);
}

void TForm_ProfileMgr::Button_SwitchToClick(TObject*) {
  // Sets the mark and ends the modal loop; the load itself is left to FormClose.
  ProfileSelector->SetActiveProfile(Label_Name->Text());
  SetModalResult(mrClose);
}

void TForm_ProfileMgr::Button_CloseClick(TObject*) { SetModalResult(mrClose); }

void TForm_ProfileMgr::SpeedButton_DeleteProfileClick(TObject*) {
  ProfileSelector->DeleteSelected();
  // The deleted rows may have been the ones shown, so the panel and buttons are brought up to date
  // here.
  ProfileSelectorSelChange(ProfileSelector);
}

void TForm_ProfileMgr::Label_LocationClick(TObject*) {
  if (!FLocationHint.empty() && DirectoryExists(FLocationHint)) {
    // The path is copied before posting, so a later change of selection cannot alter which folder
    // the pending message opens.
    FOpenFileLocation = FLocationHint;
    TkvMsgHandler::PostMessage(FMsgHandle, LM_PROFILEMGR_OPEN_FILE_LOCATION, 0, 0);
  } else {
    TkvMessageDlg::kvMessageDlg(LoadResString(SFolderNotCreated), mtInformation, TMsgDlgButtons{mbOK}, 0, mrOk);
  }
}

bool ShowProfileManagerDialog(TComponent* Owner) {
  RegisterLMformProfileMgrClasses();
  // The smart pointer frees the form when the function ends, also if ShowModal throws, rather than
  // leaving it to Owner.
  std::unique_ptr<TForm_ProfileMgr> F(TCommonCustomForm::Create<TForm_ProfileMgr>(Owner));
  F->ShowModal();
  return true;
}

void RegisterLMformProfileMgrClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the calls below, so a registration that leads back here returns at once instead of
  // recursing.
  Done = true;
  LmrRegisterStreams_app_startup();
  RegisterLMformBaseItemsEditorClasses();
  RegisterLMformProfileEditClasses();
  RegisterLMctrlProfileSelectorClasses();
  RegisterKVButtonClasses();
  RegisterKVLabelCtrlClasses();
  RegisterClass<TForm_ProfileMgr>(u"TForm_ProfileMgr");
}
