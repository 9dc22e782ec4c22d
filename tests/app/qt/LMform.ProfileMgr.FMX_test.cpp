// The profile manager on the Qt host over real profile files, answered as a user would: adding
// (the next free name, the shared folder, "Default"), renaming the active profile (the switch
// happens under the new name when the window closes), the shown profile's language, a folder
// not made yet; and the main window opening the real manager from its action and at a start
// with two profiles and no recorded default.
#include "LMform.ProfileMgr.FMX.h"

#include <gtest/gtest.h>

#include "../../uses/richtext/qt/ModalFormAnswers.h"
#include "FMX.Menus.h"
#include "LM.Database.h"
#include "LM.Main.Fronts.h"
#include "LM.ShellForms.Front.h"
#include "MainWindowFixture.h"
#include "ProfilesQtFixture.h"

using namespace lmrtest;

namespace {

// Adds nothing to ProfilesQt; the derived name gives these tests a suite of their own for reports
// and filters.
class ProfileMgrQt : public ProfilesQt {};

// The answers are queued first because ShowProfileManagerDialog returns only after the window is
// closed. The second answer runs inside the first: the add click opens the editor, the editor's
// answer presses OK, and only then does the manager's answer go on to read the names.
TEST_F(ProfileMgrQt, AddingProposesTheNextFreeNameTheSharedFolderAndDefault) {
  // Taking the plain name makes the editor propose the next one, "New Profile (2)".
  AddProfile(u"New Profile");
  AddProfile(u"Sunday");
  ASSERT_EQ(FM->LoadProfileByName(u"Sunday"), 0);
  TModalFormAnswers Answers;
  // Declared outside the answers so the values read from the window can still be checked once it
  // has closed.
  std::vector<String> NamesAfter;
  String SelectedAfter;
  bool SwitchEnabledAfter = false;
  Answers.Then<TForm_ProfileMgr>([&](TForm_ProfileMgr* M) {
    Settle(M->ProfileSelector);
    EXPECT_EQ(M->Caption(), u"Profile Editor");
    EXPECT_EQ(M->ProfileSelector->ActiveProfile(), u"Sunday");
    EXPECT_EQ(M->Label_Name->Text(), u"Sunday") << "the active profile is selected at first";
    EXPECT_FALSE(M->Button_SwitchTo->Enabled()) << "it is the active one";
    EXPECT_TRUE(M->Button_Edit->Enabled());
    SavePicture(M, "profile-manager.png");
    M->SpeedButton_AddProfileClick(nullptr);
    NamesAfter = M->ProfileSelector->Names();
    SelectedAfter = M->Label_Name->Text();
    SwitchEnabledAfter = M->Button_SwitchTo->Enabled();
    M->Button_CloseClick(nullptr);
  });
  Answers.Then<TForm_ProfileEdit>([&](TForm_ProfileEdit* E) {
    EXPECT_EQ(E->Caption(), u"Add Profile");
    EXPECT_TRUE(E->Adding());
    EXPECT_EQ(E->ProfileName(), u"New Profile (2)");
    EXPECT_EQ(E->Location(), Shared() + u"New Profile (2)/");
    EXPECT_EQ(E->OptionsName(), u"Default");
    EXPECT_EQ(E->LocaleName(), u"");
    EXPECT_TRUE(E->CheckBox_StartUsing->Visible());
    // Only the name is changed, yet the folder stored in the end is Shared() plus "Youth/" and not
    // the proposed "New Profile (2)/": a folder the user left alone must follow the name.
    E->Edit_Name->SetText(u"Youth");
    // Unticked, so Sunday stays active; that is also why the switch button is enabled for the
    // newly selected Youth.
    E->CheckBox_StartUsing->SetIsChecked(false);
    E->Button_OKClick(nullptr);
  });
  EXPECT_TRUE(ShowProfileManagerDialog(nullptr));
  EXPECT_EQ(NamesAfter, (std::vector<String>{u"New Profile", u"Sunday", u"Youth"}));
  EXPECT_EQ(SelectedAfter, u"Youth") << "the new profile is selected";
  EXPECT_TRUE(SwitchEnabledAfter);
  EXPECT_EQ(FM->ActiveProfileName(), u"Sunday") << "not started: no switch";
  TlmProfileRec Rec;
  ASSERT_TRUE(TlmProfilesMgr(*FM).GetProfileDataByName(u"Youth", Rec));
  // The delimiter is added before comparing, so the check holds whether or not the stored path
  // ends in one.
  EXPECT_EQ(IncludeTrailingPathDelimiter(Rec.DataInstPath), Shared() + u"Youth/");
  EXPECT_EQ(Rec.Options, u"Default");
}

// Between the editor's OK and the manager's closing the two sides differ: the selector already
// marks "Sunday AM" as active while the file manager still reports "Sunday". The test reads both
// inside the first answer and the file manager again after the dialog returns.
TEST_F(ProfileMgrQt, RenamingTheActiveProfileSwitchesToItUnderTheNewNameWhenTheWindowCloses) {
  const String Lib = MakeLibrary("active");
  AddProfile(u"Sunday", Lib);
  AddProfile(u"Youth");
  ASSERT_EQ(FM->LoadProfileByName(u"Sunday"), 0);
  TModalFormAnswers Answers;
  String ActiveWhileOpen;
  bool Changed = false;
  Answers.Then<TForm_ProfileMgr>([&](TForm_ProfileMgr* M) {
    Settle(M->ProfileSelector);
    ASSERT_EQ(M->Label_Name->Text(), u"Sunday");
    EXPECT_EQ(M->LocationHint(), Lib);
    M->Button_EditClick(nullptr);
    // Read after the edit click has returned, so the editor's answer below has already saved the
    // new name.
    ActiveWhileOpen = M->ProfileSelector->ActiveProfile();
    Changed = M->Changed();
    EXPECT_EQ(GetFileMgr()->ActiveProfileName(), u"Sunday") << "no switch while the window is open";
    M->Button_CloseClick(nullptr);
  });
  Answers.Then<TForm_ProfileEdit>([&](TForm_ProfileEdit* E) {
    EXPECT_EQ(E->Caption(), u"Edit Profile");
    EXPECT_FALSE(E->Adding());
    EXPECT_TRUE(E->EditingActive());
    EXPECT_FALSE(E->CheckBox_StartUsing->Visible());
    // Editing keeps the profile's own folder; the shared folder is proposed only when adding.
    EXPECT_EQ(E->Location(), Lib);
    E->Edit_Name->SetText(u"Sunday AM");
    E->Button_OKClick(nullptr);
  });
  ShowProfileManagerDialog(nullptr);
  EXPECT_EQ(ActiveWhileOpen, u"Sunday AM");
  EXPECT_TRUE(Changed);
  EXPECT_EQ(FM->ActiveProfileName(), u"Sunday AM");
  // No "Sunday" is left beside "Sunday AM": the rename replaces the profile's file instead of
  // adding a second one.
  EXPECT_EQ(ProfileFiles(), (std::vector<String>{u"Sunday AM", u"Youth"}));
}

// The window is created but never shown, so no answers are queued; the test sets the selection and
// calls the change handler itself each time.
TEST_F(ProfileMgrQt, TheShownProfilesLanguageAndAFolderNotMadeYet) {
  const String Lib = MakeLibrary("choir");
  AddProfile(u"Choir", Lib);
  // Written by hand so that the profile can name a missing folder and carry a wanted language,
  // both checked below.
  WriteFileBytes(UTF16ToUTF8(FM->ProfilesPath()) + "Later.lmp",
                 "[Profile]\r\nId=id-later\r\nAppInstDataDir=/nonexistent/later/\r\nOptions=Main\r\n"
                 "DesiredLocale=de\r\n");
  {
    TlmProfile P(*FM);
    ASSERT_EQ(P.LoadByName(u"Choir"), 0);
    // The data folder has to exist before the locale file can be written into it.
    ASSERT_TRUE(ForceDirectories(P.DataPath()));
    TlmDatabase::WriteLocaleFile(P.DataPath(), u"sv", u"Swedish");
  }
  std::unique_ptr<TForm_ProfileMgr> M(TCommonCustomForm::Create<TForm_ProfileMgr>(nullptr));
  Settle(M->ProfileSelector);
  ASSERT_EQ(M->ProfileSelector->Names(), (std::vector<String>{u"Choir", u"Later"}));
  M->ProfileSelector->SetSelectedProfile(u"Choir");
  M->ProfileSelectorSelChange(nullptr);
  EXPECT_EQ(M->ProfileLocaleName(), u"sv") << "no wanted language: its library's";
  EXPECT_TRUE(M->Button_SwitchTo->Enabled()) << "no profile is active";
  M->ProfileSelector->SetSelectedProfile(u"Later");
  M->ProfileSelectorSelChange(nullptr);
  // Later's own "de" is shown although its folder does not exist, so this language cannot have
  // come from a library.
  EXPECT_EQ(M->ProfileLocaleName(), u"de");
  EXPECT_EQ(M->Label_OptionName->Text(), u"Main");
  // Confirms that the folder is still missing after its profile was shown, which the message below
  // depends on.
  EXPECT_FALSE(DirectoryExists(u"/nonexistent/later/"));
  M->Label_LocationClick(nullptr);
  // The whole list is compared, so a second message, or an earlier one from this test, would fail
  // as well.
  EXPECT_EQ(Messages, std::vector<String>{u"This folder has not been created yet. Once you switch to this profile, "
                                          u"Lumorascene will create the needed folders and files for this profile "
                                          u"to work."});
  EXPECT_TRUE(M->OpenFileLocation().empty());
  // Several selected: nothing shown, only delete.
  M->ProfileSelector->SetSelected(1, true);
  // Rows count from 1 here: with two profiles listed, 1 and 2 are both of them.
  M->ProfileSelector->SetSelected(2, true);
  M->ProfileSelectorSelChange(nullptr);
  EXPECT_EQ(M->Label_Name->Text(), u"");
  EXPECT_TRUE(M->LocationHint().empty());
  EXPECT_FALSE(M->Button_Edit->Enabled());
  EXPECT_FALSE(M->Button_SwitchTo->Enabled());
  EXPECT_TRUE(M->Button_Delete->Enabled());
}

// --- The main window -------------------------------------------------------------------------

class MainWindowProfiles : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    TlmFileMgr* FM = GetFileMgr();
    // The active profile is dropped before its file is deleted, and the main window is made only
    // later by Make(), which therefore starts with Alpha and Beta and nothing chosen.
    FM->SetActiveProfile(nullptr);
    namespace fs = std::filesystem;
    for (const fs::directory_entry& E : fs::directory_iterator(UTF16ToUTF8(FM->ProfilesPath())))
      if (E.path().extension() == ".lmp") fs::remove(E.path());
    for (const char* Name : {"Alpha", "Beta"})
      WriteFileBytes(UTF16ToUTF8(FM->ProfilesPath()) + Name + ".lmp",
                     std::string("[Profile]\r\nId=id-") + Name + "\r\nAppInstDataDir=" + MakeTempDir(Name) +
                         "/\r\nOptions=Main\r\n");
    // The shell windows' front as the program registers it: its profiles command opens the manager.
    RegisterShellWindowsFront();
  }
  void TearDown() override {
    // Null puts back the default front, which opens no windows.
    RegisterShellFormsFront(nullptr);
    MainWindowFixture::TearDown();
    // Beta is left active by the test; clearing it keeps it from reaching the next test in the
    // same process.
    GetFileMgr()->SetActiveProfile(nullptr);
  }
  std::vector<std::pair<String, bool>> ProfileItems() {
    std::vector<std::pair<String, bool>> R;
    auto* M = Form->MItem_Profiles;
    // Only items with tag 4 are taken as profile entries; a missing menu gives an empty list.
    for (int32_t I = 0; M && I < M->ItemsCount(); ++I)
      if (M->Items(I)->Tag() == 4) R.emplace_back(M->Items(I)->Text(), M->Items(I)->IsChecked());
    return R;
  }
};

TEST_F(MainWindowProfiles, TwoProfilesAndNoDefaultOpenTheRealManager) {
  // Queued before Make(), since the start itself brings up the manager.
  TModalFormAnswers Answers;
  std::vector<String> Listed;
  Answers.Then<TForm_ProfileMgr>([&](TForm_ProfileMgr* M) {
    SettleProfileList(M->ProfileSelector);
    Listed = M->ProfileSelector->Names();
    M->ProfileSelector->SetSelectedProfile(u"Beta");
    M->ProfileSelectorSelChange(nullptr);
    ASSERT_TRUE(M->Button_SwitchTo->Enabled());
    M->Button_SwitchToClick(nullptr);
  });
  ASSERT_NE(Make(), nullptr);
  EXPECT_EQ(GetFileMgr()->ActiveProfile(), nullptr) << "two profiles, none recorded";
  ASSERT_TRUE(RunUntil([&] { return Answers.Done(); }, 20000));
  // A second wait is needed because the answer is done as soon as the switch button was pressed,
  // while the profile becomes active only afterwards.
  ASSERT_TRUE(RunUntil([&] { return GetFileMgr()->ActiveProfileName() == u"Beta"; }, 20000));
  EXPECT_EQ(Listed, (std::vector<String>{u"Alpha", u"Beta"}));
  // The action rebuilt the Profiles menu: each profile once, the active one checked.
  EXPECT_EQ(ProfileItems(), (std::vector<std::pair<String, bool>>{{u"Alpha", false}, {u"Beta", true}}));

  // The manager's action opens the real window too; closing it changes nothing.
  Answers.Then<TForm_ProfileMgr>([&](TForm_ProfileMgr* M) {
    SettleProfileList(M->ProfileSelector);
    EXPECT_EQ(M->ProfileSelector->ActiveProfile(), u"Beta");
    M->Button_CloseClick(nullptr);
  });
  Form->Action_ProfileMgr->Execute();
  // Checked without waiting: Execute returns only after the manager has closed.
  EXPECT_TRUE(Answers.Done());
  EXPECT_EQ(GetFileMgr()->ActiveProfileName(), u"Beta");
  EXPECT_EQ(ProfileItems(), (std::vector<std::pair<String, bool>>{{u"Alpha", false}, {u"Beta", true}}));
}

}  // namespace
