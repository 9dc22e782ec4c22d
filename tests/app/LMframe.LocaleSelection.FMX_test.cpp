// The sort-order language choice: the offered languages, the default and system-language
// buttons, the prompt window that asks for a new language when a library's is not supported
// here, and the profile items of the main window's "&Profiles" menu.
#include "LMframe.LocaleSelection.FMX.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../uses/ui/KitTestStyles.h"
#include "FMX.Graphics.h"
#include "FMX.Menus.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Collator.h"
#include "LM.FileMgr.h"
#include "LMform.ConvertDBLocaleDlg.FMX.h"
#include "LMform.ConvertDBLocaleDlgWin.FMX.h"
#include "TestRoot.h"

namespace {

// Test messages and file paths take UTF-8, while the program's strings are UTF-16.
std::string S8(const String& S) { return UTF16ToUTF8(S); }

// Sets an environment variable for one scope.
class TScopedEnv {
 public:
  TScopedEnv(const char* Name, const char* Value) : FName(Name) {
    // The old value is copied before setenv runs, since the pointer from getenv may not survive
    // the change. FHad keeps a variable that was unset apart from one that was empty, so the
    // destructor can remove the first and restore the second.
    const char* Old = std::getenv(Name);
    FHad = Old != nullptr;
    if (Old) FOld = Old;
    ::setenv(Name, Value, 1);
  }
  ~TScopedEnv() {
    if (FHad)
      ::setenv(FName.c_str(), FOld.c_str(), 1);
    else
      ::unsetenv(FName.c_str());
  }

 private:
  std::string FName, FOld;
  bool FHad = false;
};

// Every styled control below Root takes its style (as a first paint would).
void ApplyStyles(TFmxObject* Root) {
  // Root itself is not styled. The walk also goes down through children that are not styled
  // controls, so that controls inside plain containers are reached.
  for (TFmxObject* Child : Root->Children()) {
    if (auto* S = dynamic_cast<TStyledControl*>(Child)) S->ApplyStyleLookup();
    ApplyStyles(Child);
  }
}

class LocaleSelection : public ::testing::Test {
 protected:
  void SetUp() override { RegisterLMframeLocaleSelectionClasses(); }
  // The show method is static, so it is reset after each test and does not reach the next one.
  void TearDown() override { TForm_ConvertDBLocaleDlg::RegisterDefaultShowMethod(nullptr); }
  // The entry index of a language id; -1 when it is not offered.
  static int32_t IndexOf(const TFrame_LocaleSelection& F, const String& Locale) {
    // The comparison is exact, including case, unlike SetLocaleName, which finds the German entry
    // for "DE" too.
    for (size_t I = 0; I < F.Locales().size(); ++I)
      if (F.Locales()[I].Locale == Locale) return int32_t(I);
    return -1;
  }

  // Both variables are set before SetUp and the test body run, so a frame made in a test already
  // sees them. The path may be a temporary because setenv copies its text.
  TScopedEnv Root{"LUMORASCENE_ROOT", lmrtest::MakeTempDir("locale-root").c_str()};
  // Fixes the system language to German whatever the machine uses. The tests below that expect
  // "de" depend on it.
  TScopedEnv Collate{"LC_ALL", "de_DE.UTF-8"};
  TFakePlatform Platform;
};

TEST_F(LocaleSelection, OffersTheCollationLanguagesWithTheLanguageIndependentOrderFirst) {
  TFrame_LocaleSelection F(nullptr);
  const std::vector<TkvLocaleRec>& L = F.Locales();
  ASSERT_GT(L.size(), 10u);
  EXPECT_TRUE(L[0].Locale.empty());
  TStrings* Items = F.ComboBox_LocaleNames->Items();
  // The list box rows run parallel to Locales(), so one index serves both.
  ASSERT_EQ(size_t(Items->Count()), L.size());
  EXPECT_EQ(Items->Strings(0), u"Language Independent [Default]");
  // Nothing is selected until a language is set or picked, not even the default entry.
  EXPECT_EQ(F.ComboBox_LocaleNames->ItemIndex(), -1);
  for (size_t I = 1; I < L.size(); ++I) {
    EXPECT_EQ(L[I].DisplayName.find(u"Sort Order="), String::npos) << S8(L[I].DisplayName);
    EXPECT_EQ(Items->Strings(int32_t(I)), L[I].DisplayName + u" [" + L[I].Locale + u"]");
  }
  // Sorted by name in the library's order (no profile: the root order).
  Ref<IkvCollator> Root = CreateICUComparer(String(), true);
  // Starts at 2 because each entry is compared with the one before it, and entry 0 stays on top
  // outside the sorting. Equal names are allowed.
  for (size_t I = 2; I < L.size(); ++I)
    EXPECT_LE(Root->Compare(L[I - 1].DisplayName, L[I].DisplayName), 0)
        << S8(L[I - 1].DisplayName) << " / " << S8(L[I].DisplayName);

  // This computer's language (German) is offered: its button shows with its id.
  const int32_t German = IndexOf(F, u"de");
  // Above 0 rules out both -1, not offered, and 0, the language-independent entry.
  ASSERT_GT(German, 0);
  // "de_DE.UTF-8" is matched to the plain "de" entry, without region and encoding.
  EXPECT_EQ(F.UserLocaleNameIndex(), German);
  EXPECT_TRUE(F.kvButton_LocaleUseUserLocale->Visible());
  EXPECT_EQ(F.kvButton_LocaleUseUserLocale->Text(), u"Use System Language [de]");
}

TEST_F(LocaleSelection, SettingALanguageSelectsItsEntryAndTheButtonsThatWouldChangeIt) {
  TFrame_LocaleSelection F(nullptr);
  const int32_t German = IndexOf(F, u"de");
  const int32_t French = IndexOf(F, u"fr");
  ASSERT_GT(German, 0);
  ASSERT_GT(French, 0);
  struct TCase {
    const char16_t* Set;
    const char16_t* Chosen;
    int32_t Index;
    bool UseDefault, UseUser;
  };
  // Each button is enabled unless its language is already the chosen one. "root" is turned into
  // the empty id. "DE" keeps its spelling but selects the "de" entry. An unknown id is kept as the
  // choice with no entry selected (-1), so a library's language is not lost just because it is not
  // offered here. The rows share one frame, so each also starts from the choice of the row before.
  for (const TCase& C : std::vector<TCase>{{u"root", u"", 0, false, true},
                                           {u"", u"", 0, false, true},
                                           {u"DE", u"DE", German, true, false},
                                           {u"fr", u"fr", French, true, true},
                                           {u"xx_unknown", u"xx_unknown", -1, true, true}}) {
    SCOPED_TRACE(S8(C.Set));
    F.SetLocaleName(C.Set);
    EXPECT_EQ(F.LocaleName(), C.Chosen);
    EXPECT_EQ(F.ComboBox_LocaleNames->ItemIndex(), C.Index);
    EXPECT_EQ(F.kvButton_LocaleUseDefault->Enabled(), C.UseDefault);
    EXPECT_EQ(F.kvButton_LocaleUseUserLocale->Enabled(), C.UseUser);
  }

  // The root id selects the language-independent entry.
  F.SetLocaleName(u"root");
  EXPECT_EQ(F.ComboBox_LocaleNames->Text(), u"Language Independent [Default]");
  EXPECT_FALSE(F.kvButton_LocaleUseDefault->Enabled());

  // Picking an entry, then the buttons.
  F.ComboBox_LocaleNames->SetItemIndex(French);
  EXPECT_EQ(F.LocaleName(), u"fr");
  EXPECT_TRUE(F.kvButton_LocaleUseDefault->Enabled());
  // The choice goes from "fr" to "de", the id in the button's own text, and the button then
  // disables itself.
  F.kvButton_LocaleUseUserLocale->Click();
  EXPECT_EQ(F.LocaleName(), u"de");
  EXPECT_EQ(F.ComboBox_LocaleNames->ItemIndex(), German);
  EXPECT_FALSE(F.kvButton_LocaleUseUserLocale->Enabled());
  F.kvButton_LocaleUseDefault->Click();
  EXPECT_EQ(F.LocaleName(), u"");
  EXPECT_EQ(F.ComboBox_LocaleNames->ItemIndex(), 0);
}

TEST_F(LocaleSelection, AnUnsupportedSystemLanguageHidesItsButton) {
  // Replaces the fixture's German setting before the frame is made, and puts it back when the test
  // ends.
  TScopedEnv Unsupported{"LC_ALL", "qq_ZZ.UTF-8"};
  TFrame_LocaleSelection F(nullptr);
  // An unsupported system language gives index 0, not -1. The button is hidden and its text
  // carries no id.
  EXPECT_EQ(F.UserLocaleNameIndex(), 0);
  EXPECT_FALSE(F.kvButton_LocaleUseUserLocale->Visible());
  EXPECT_EQ(F.kvButton_LocaleUseUserLocale->Text(), u"Use System Language");
}

TEST_F(LocaleSelection, ThePromptWindowReturnsTheChoiceOnlyOnOK) {
  // The kit's styles, so that the picture shows the controls.
  std::unique_ptr<TStyleBook> Kit, Controls;
  lmrtest::LoadKitStyles(Kit, Controls);
  TkvInterfaceColorSelector Scheme{nullptr};
  Scheme.SetActiveColor(icLight);
  InitConvertDBLocaleDlgWin();
  // Points to a live window only while the handler below runs. Afterwards it may be compared with
  // null but not followed, because the prompt frees its window.
  TForm_ConvertDBLocaleDlgWin* Shown = nullptr;
  String PickLocale;
  TModalResult Answer = 2;
  // Plays the user: it checks the window, picks a language and clicks a button, which ends the
  // prompt. PickLocale and Answer are captured by reference, so changing them between prompts
  // changes what the next one does.
  Platform.Windows->OnModalStart = [&](TCommonCustomForm* Form, const std::vector<TCommonCustomForm*>&) {
    Shown = dynamic_cast<TForm_ConvertDBLocaleDlgWin*>(Form);
    // A failed ASSERT leaves only this handler, not the test, so Shown is checked again after the
    // first prompt.
    ASSERT_NE(Shown, nullptr);
    EXPECT_EQ(Shown->Label_Title->Text(), u"Database Sort Order Unsupported");
    EXPECT_EQ(Shown->Label_SubTitle->Text(), u"Database conversion required");
    EXPECT_EQ(Shown->Label_DatabaseInfo->Text(),
              u"Sunday is using a sort order language not supported on this computer.");
    EXPECT_EQ(Shown->Label_LocaleInfo->Text(), u"Klingon [tlh]");
    // The proposed language is selected.
    EXPECT_EQ(Shown->Frame_LocaleSelection1->LocaleName(), u"fr");
    if (!PickLocale.empty()) Shown->Frame_LocaleSelection1->SetLocaleName(PickLocale);
    // True in the second prompt only, so the picture is drawn once, with German selected.
    if (PickLocale == u"de") {
      // The window's picture, for a person to look at.
      ApplyStyles(Shown);
      TBitmap B(Shown->ClientWidth(), Shown->ClientHeight());
      if (B.Canvas()->BeginScene()) {
        B.Canvas()->Clear(0xFFF0F0F0);
        // The children are painted one by one, each at its own bounds, over the background cleared
        // above. Children that are not controls are skipped.
        for (TFmxObject* Child : Shown->Children())
          if (auto* C = dynamic_cast<TControl*>(Child)) C->PaintTo(B.Canvas(), C->BoundsRect());
        B.Canvas()->EndScene();
      }
      const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "main-window";
      std::filesystem::create_directories(Dir);
      B.SaveToFile(UTF8ToUTF16((Dir / "locale-prompt.png").string()));
    }
    (Answer == 1 ? Shown->Button_OK : Shown->Button_Cancel)->Click();
  };

  // Cancel: 2, the name kept even though another language was picked.
  String Name = u"fr";
  // Spanish is selected in the window before Cancel, so an unchanged Name shows that the pick is
  // dropped and not merely that nothing was picked.
  PickLocale = u"es";
  EXPECT_EQ(TForm_ConvertDBLocaleDlg::PromptForLocale(u"Sunday", u"tlh", u"Klingon", Name), 2);
  EXPECT_EQ(Name, u"fr");
  ASSERT_NE(Shown, nullptr);

  // OK: the chosen language.
  Answer = 1;
  PickLocale = u"de";
  // Name still holds "fr" from the cancelled prompt, which is why the handler can expect "fr" as
  // the proposal both times.
  EXPECT_EQ(TForm_ConvertDBLocaleDlg::PromptForLocale(u"Sunday", u"tlh", u"Klingon", Name), 1);
  EXPECT_EQ(Name, u"de");
  // The window is freed after each prompt.
  for (int32_t I = 0; I < Application()->ComponentCount(); ++I)
    EXPECT_EQ(dynamic_cast<TForm_ConvertDBLocaleDlgWin*>(Application()->Components(I)), nullptr);
  lmrtest::FreeKitStyles(Kit, Controls);
}

TEST_F(LocaleSelection, TheProfilesMenuListsTheProfilesAboveTheMenusOwnItems) {
  std::unique_ptr<TlmFileMgr> FM = TlmFileMgr::CreateQuick(0);
  // Made in an order that is not alphabetical, so that the sorted menu cannot come from the order
  // of creation. The files hold no display name: the menu texts are the file names without ".lmp".
  for (const char* P : {"Youth", "Evening", "Sunday"}) {
    const std::string Data = lmrtest::MakeTempDir(std::string("lib-") + P);
    lmrtest::WriteFileBytes(
        S8(FM->ProfilesPath()) + P + ".lmp",
        std::string("[Profile]\r\nId=1-") + P + "\r\nAppInstDataDir=" + Data + "\r\nOptions=Main\r\n");
  }
  // Makes Sunday the active profile, whose item must be the one checked.
  ASSERT_EQ(FM->LoadProfileByName(u"Sunday"), 0);

  TMenuItem Profiles(nullptr);
  // Owned by the Profiles item, which frees it, so a raw pointer is enough here and for the items
  // below.
  auto* Manager = new TMenuItem(&Profiles);
  Manager->SetText(u"Profile Manager...");
  Profiles.AddObject(Manager);
  // An item of an earlier build goes.
  auto* Stale = new TMenuItem(&Profiles);
  Stale->SetText(u"Gone");
  // Tag 4 marks an item as built from a profile. BuildProfileMenu removes the items with this tag
  // and leaves the others, such as Manager.
  Stale->SetTag(4);
  Profiles.AddObject(Stale);

  std::vector<String> Clicked;
  const TNotifyEvent OnClick = [&Clicked](TObject* Sender) {
    Clicked.push_back(static_cast<TMenuItem*>(Sender)->Text());
  };
  // The second round must replace the three items of the first, not add to them: 3 profiles and
  // Manager make 4 both times.
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    BuildProfileMenu(*FM, &Profiles, OnClick);
    ASSERT_EQ(Profiles.ItemsCount(), 4);
    const std::vector<std::pair<String, bool>> Expected{{u"Evening", false}, {u"Sunday", true}, {u"Youth", false}};
    for (int32_t I = 0; I < 3; ++I) {
      TMenuItem* Item = Profiles.Items(I);
      EXPECT_EQ(Item->Text(), Expected[size_t(I)].first);
      EXPECT_EQ(Item->IsChecked(), Expected[size_t(I)].second);
      EXPECT_TRUE(Item->RadioItem());
      EXPECT_EQ(Item->GroupIndex(), 4);
      EXPECT_EQ(Item->Tag(), 4);
      EXPECT_EQ(Item->Owner(), &Profiles);
    }
    // The same object as before, now below the profiles, not a copy.
    EXPECT_EQ(Profiles.Items(3), Manager);
  }
  Profiles.Items(2)->Click();
  // One click gives one entry, although the menu was built twice with the same handler.
  EXPECT_EQ(Clicked, std::vector<String>{u"Youth"});
  // Drops the active profile while its file manager still exists.
  FM->SetActiveProfile(nullptr);
}

}  // namespace
