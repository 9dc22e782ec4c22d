// The main window following the active profile on a fresh root under the Qt host.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FMX.Layouts.h"
#include "FMX.Menus.h"
#include "KV.PosterFrames.h"
#include "KVctrl.LibrarySelector.FMX.h"
#include "LM.HelperConnection.h"
#include "LM.Main.Fronts.h"
#include "LM.PresentationsDefaults.h"
#include "LMframe.LocaleSelection.FMX.h"
#include "OS.Process.h"
#include "ProfileWindowFixture.h"
#include "TestRoot.h"

namespace {

using MainWindowActivation = lmrtest::ProfileWindowTest;

TkvSlideElement* Copyright(TkvPresentation* Theme) {
  TkvSlide* Song = Theme->FindSlideByUID(u"SONG");
  return Song ? Song->FindElementByUID(u"COPYRIGHT") : nullptr;
}

// The start-up profile's activation registered the eight global themes (the fixture's load
// read them), read the user's row by login name, pointed the poster-frame store at the
// profile and showed the main layout; without a profile the background shows and the store
// has no folder; the default profile again binds it anew.
TEST_F(MainWindowActivation, TheStartUpProfileAndASwitchToNone) {
  EXPECT_TRUE(Form->DataLoaded());
  EXPECT_GT(Form->GetUserID(), 0);
  EXPECT_EQ(GlobalPosterFrames().PosterFramePath(), FM->PosterFramePath());
  EXPECT_TRUE(Form->Layout_Main->Visible());
  EXPECT_FALSE(Form->Layout_Background->Visible());
  EXPECT_EQ(Form->Caption(), u"Lumorascene - " + FM->ActiveProfileName());
  EXPECT_EQ(TlmProfileThemes::GetTheme(ptcFoldBack, pttNursery), nullptr);
  EXPECT_NE(TlmProfileThemes::GetTheme(ptcFoldBack, pttMessage), nullptr);

  FM->SetActiveProfile(nullptr);
  EXPECT_FALSE(Form->DataLoaded());
  EXPECT_EQ(GlobalPosterFrames().PosterFramePath(), String());
  EXPECT_TRUE(Form->Layout_Background->Visible());
  EXPECT_FALSE(Form->Layout_Main->Visible());
  EXPECT_EQ(Form->Caption(), u"Lumorascene");

  ASSERT_EQ(FM->LoadDefaultProfile(), 0);
  EXPECT_TRUE(Form->DataLoaded());
  EXPECT_EQ(GlobalPosterFrames().PosterFramePath(), FM->PosterFramePath());
  EXPECT_TRUE(Form->Layout_Main->Visible());
}

// A switch to another profile through its Profiles menu entry lets go of the first one's data
// and binds the second's: its global themes registered anew (the first's kept until the
// list is cleared), the poster-frame folder and the lists on its folders.
TEST_F(MainWindowActivation, ASwitchRebindsToTheNewProfile) {
  // The five library trees read the active profile's collections as its user.
  auto ExpectTreesOn = [&](const String& DataPath) {
    for (TControl* Pane : {Form->SongLibrary, Form->ScriptureLibrary, Form->MediaLibrary, Form->PresentationLibrary,
                           Form->ThemeLibrary}) {
      auto* Tree = dynamic_cast<TkvLibrarySelector*>(Pane);
      ASSERT_NE(Tree, nullptr) << UTF16ToUTF8(Pane ? Pane->Name() : String(u"(none)"));
      SCOPED_TRACE(UTF16ToUTF8(Tree->Name()));
      EXPECT_EQ(IncludeTrailingPathDelimiter(Tree->DataPath()), IncludeTrailingPathDelimiter(DataPath));
      EXPECT_EQ(Tree->UserID(), Form->GetUserID());
    }
  };
  ExpectTreesOn(FM->DataPath());
  const String FirstDataPath = FM->DataPath();
  const String FirstPosterFrames = FM->PosterFramePath();
  TkvPresentation* FirstLive = TlmProfileThemes::GetTheme(ptcLive, pttNormal);
  lmrtest::WriteFileBytes(
      UTF16ToUTF8(FM->ProfilesPath()) + "Second.lmp",
      "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + lmrtest::MakeTempDir("second") + "\r\nOptions=Main\r\n");
  auto* Item = new TMenuItem(nullptr);
  Item->SetText(u"Second");
  Form->ProfileMenuItemClick(Item);
  EXPECT_TRUE(Item->IsChecked());
  delete Item;
  ASSERT_EQ(FM->ActiveProfileName(), u"Second");
  EXPECT_EQ(Form->Caption(), u"Lumorascene - Second");
  EXPECT_TRUE(Form->DataLoaded());
  EXPECT_NE(FM->PosterFramePath(), FirstPosterFrames);
  EXPECT_EQ(GlobalPosterFrames().PosterFramePath(), FM->PosterFramePath());
  TkvPresentation* SecondLive = TlmProfileThemes::GetTheme(ptcLive, pttNormal);
  ASSERT_NE(SecondLive, nullptr);
  EXPECT_NE(SecondLive, FirstLive);
  EXPECT_EQ(FirstLive->UID(), u"GLOBAL") << "the first profile's theme is kept for its holders";
  EXPECT_FALSE(TlmProfileThemes::LoadProfileOptions()) << "the switch read the second profile's files";
  ASSERT_NE(FM->DataPath(), FirstDataPath);
  ExpectTreesOn(FM->DataPath());
  // The other tests of this process start with the first profile as the default.
  EXPECT_EQ(FM->LoadProfileByName(u"Default"), 0);
}

// The window's Profiles menu lists the profiles at its top, the active one checked; choosing
// another there switches to it.
TEST_F(MainWindowActivation, TheProfilesMenuListsTheProfilesAndSwitches) {
  ASSERT_NE(Form->MItem_Profiles, nullptr);
  auto ProfileItems = [&] {
    std::vector<TMenuItem*> Items;
    for (int32_t I = 0; I < Form->MItem_Profiles->ItemsCount(); ++I)
      if (Form->MItem_Profiles->Items(I)->RadioItem()) Items.push_back(Form->MItem_Profiles->Items(I));
    return Items;
  };
  std::vector<TMenuItem*> Items = ProfileItems();
  ASSERT_EQ(Items.size(), 1u);
  EXPECT_EQ(Items[0]->Text(), FM->ActiveProfileName());
  EXPECT_TRUE(Items[0]->IsChecked());
  EXPECT_EQ(Form->MItem_Profiles->Items(0), Items[0]) << "the profiles come first";

  // A second profile: the menu made again at the window's start lists it; its entry switches.
  lmrtest::WriteFileBytes(
      UTF16ToUTF8(FM->ProfilesPath()) + "Evening.lmp",
      "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + lmrtest::MakeTempDir("evening") + "\r\nOptions=Main\r\n");
  BuildProfileMenu(Form->MItem_Profiles, [this](TObject* Sender) { Form->ProfileMenuItemClick(Sender); });
  Items = ProfileItems();
  ASSERT_EQ(Items.size(), 2u);
  TMenuItem* Evening = Items[0]->Text() == u"Evening" ? Items[0] : Items[1];
  ASSERT_EQ(Evening->Text(), u"Evening");
  EXPECT_FALSE(Evening->IsChecked());
  Evening->Click();
  EXPECT_EQ(FM->ActiveProfileName(), u"Evening");
  EXPECT_TRUE(Evening->IsChecked());
  EXPECT_TRUE(Form->DataLoaded());
  // The other tests of this process start with the first profile as the default.
  EXPECT_EQ(FM->LoadProfileByName(u"Default"), 0);
  DeleteFile(FM->ProfilesPath() + u"Evening.lmp");
}

// The Profiles menu's entry of the active profile, in any letter case, changes nothing.
TEST_F(MainWindowActivation, ChoosingTheActiveProfileAgainDoesNothing) {
  TlmProfile* Active = FM->ActiveProfile();
  auto* Item = new TMenuItem(nullptr);
  Item->SetText(FM->ActiveProfileName().empty() ? String() : UpperCase(FM->ActiveProfileName()));
  Form->ProfileMenuItemClick(Item);
  EXPECT_EQ(FM->ActiveProfile(), Active);
  EXPECT_FALSE(Item->IsChecked());
  delete Item;
}

// A profile that the folder rights keep from loading is reported; other results are not.
TEST_F(MainWindowActivation, FolderRightsResultIsReported) {
  lmrtest::TProfileWindowDlg::Messages.clear();
  EXPECT_EQ(Form->CheckProfileLoadResult(1), 1);
  EXPECT_TRUE(lmrtest::TProfileWindowDlg::Messages.empty());
  EXPECT_EQ(Form->CheckProfileLoadResult(5), 5);
  ASSERT_EQ(lmrtest::TProfileWindowDlg::Messages.size(), 1u);
  EXPECT_EQ(lmrtest::TProfileWindowDlg::Messages[0], u"Failed to load profile due to insufficient folder rights.");
}

// The live copyright style reaches the alternate theme; a value the live element does not have
// leaves the alternate's own.
TEST_F(MainWindowActivation, CopyrightStyleGoesToTheAlternateTheme) {
  TkvSlideElement* Live = Copyright(TlmProfileThemes::GetTheme(ptcLive, pttNormal));
  TkvSlideElement* Alt = Copyright(TlmProfileThemes::GetTheme(ptcAlternate, pttNormal));
  ASSERT_NE(Live, nullptr);
  ASSERT_NE(Alt, nullptr);
  const String Style = TextStyleKey(103);
  Live->SetStylePropertyValue(Style, u"Font_Name", dtStr, Variant(String(u"Gentium")));
  Live->SetStylePropertyValue(u"Text_Margins", u"Left", dtNumeric, Variant(0.125));
  Live->SetStylePropertyValue(u"Song_Copyright_Attributes", u"License_Info", dtStr, Variant(String()));
  Alt->SetStylePropertyValue(u"Song_Copyright_Attributes", u"License_Info", dtStr, Variant(String(u"CCLI 123")));
  Live->SetHidden(true);
  Form->CopyCopyrightStyleToAlt();
  EXPECT_EQ(VarToStr(Alt->GetTextStylePropertyValue(Style, u"Font_Name")), u"Gentium");
  EXPECT_DOUBLE_EQ(Alt->GetStylePropertyValue(u"Text_Margins", u"Left").AsDouble(), 0.125);
  EXPECT_EQ(VarToStr(Alt->GetStylePropertyValue(u"Song_Copyright_Attributes", u"License_Info")), u"CCLI 123");
  EXPECT_TRUE(Alt->Hidden());
}

// A cloud front that keeps the hook it is given for its popup's close.
class THookCloud : public IlmCloudFront {
 public:
  static inline std::function<void()> Hook;
  void Init() override {}
  void StartFileDownloads(std::function<void()> OnDone) override {
    if (OnDone) TThread::ForceQueue(nullptr, std::move(OnDone));
  }
  void AbortTransfers() override {}
  void SetPopupClosedHook(std::function<void()> H) override { Hook = std::move(H); }
  void CloseDB() override {}
  void InitWebBrowser() override {}
  void StopWebBrowser() override {}
  String WebBaseAddress() override { return String(); }
};

class MainWindowCloudPopup : public lmrtest::ProfileWindowTest {
 protected:
  void SetUp() override {
    RegisterCloudFront(std::make_unique<THookCloud>());
    lmrtest::ProfileWindowTest::SetUp();
  }
  void TearDown() override {
    lmrtest::ProfileWindowTest::TearDown();
    EXPECT_FALSE(bool(THookCloud::Hook)) << "the window's end takes the hook back";
    RegisterCloudFront(nullptr);
    THookCloud::Hook = nullptr;
  }
};

// The cloud popup's close tells the helper program of the profile's data two seconds later,
// through the main loop; the window's end takes the hook back.
TEST_F(MainWindowCloudPopup, ThePopupsCloseTellsTheHelperTwoSecondsLater) {
  ASSERT_TRUE(bool(THookCloud::Hook));
  OSSetProgramFolder(UTF8ToUTF16(LMR_RECORDING_HELPER_DIR));
  struct TRestore {
    ~TRestore() { OSSetProgramFolder(u""); }
  } Restore;
  const std::string Record = lmrtest::TestRoot() + "/helper-record.txt";
  const std::string Line = "1 " + UTF16ToUTF8(FM->ActiveProfileName()) + " 0 0";
  auto Sent = [&] {
    int32_t N = 0;
    std::ifstream F(Record);
    for (std::string L; std::getline(F, L);) N += L == Line ? 1 : 0;
    return N;
  };
  const int32_t Before = Sent();
  const auto Start = std::chrono::steady_clock::now();
  THookCloud::Hook();
  ASSERT_TRUE(lmrtest::RunUntil([&] { return Sent() > Before; }, 20000));
  EXPECT_GE(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(2000));
  // The helper this started ends with the test.
  GetHelperConnection().CloseHelper();
  EXPECT_TRUE(lmrtest::RunUntil([] { return !TkvHelperConnection::HelperRunning(); }, 20000));
}

}  // namespace
