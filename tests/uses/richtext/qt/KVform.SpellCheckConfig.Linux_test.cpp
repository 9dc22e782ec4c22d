// The spelling options dialog on the Qt host (offscreen) over the program's speller, its
// real "spelling.cfg" and ".adu" files and Debian's en_US and de_DE dictionaries: each modal
// form (the dialog, the input query, Qt's folder dialog) is answered as a user would.
#include "KVform.SpellCheckConfig.Linux.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../../platform/fmx/qt/QtFileDialogAnswer.h"
#include "../../../platform/fmx/qt/QtHostFixture.h"
#include "../../ui/KitTestStyles.h"
#include "KV.AdvEditAddictSpelling.Linux.h"
#include "KVform.InputQuery.FMX.h"
#include "KVform.SpellCheckDialog.FMX.h"
#include "ModalFormAnswers.h"
#include "TestRoot.h"

using namespace lmrtest;
namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

std::string ReadFile(const fs::path& P) {
  std::ifstream In(P);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

class SpellConfigQt : public QtHostTest {
 protected:
  void SetUp() override {
    QtHostTest::SetUp();
    LoadKitStyles(Kit, Controls);
    Root = MakeTempDir("spell-config");
    Spelling = fs::path(Root) / "Spelling";
    Speller = CreateAddictSpellWrap(UTF8ToUTF16(Root + "/Dictionaries/"), UTF8ToUTF16(Spelling.string() + "/"),
                                    UTF8ToUTF16(Root + "/program/"));
    Base = &dynamic_cast<TaeAddictSpellWrap*>(Speller.get())->AddictSpellBase();
    InitSpellCheckConfigDialog();
    Answers = std::make_unique<TModalFormAnswers>();
  }
  void TearDown() override {
    Answers.reset();
    QtHostTest::TearDown();
    FreeKitStyles(Kit, Controls);
  }

  // The dialog through the speller, as the spelling dialog's "Options..." opens it; Act
  // answers it.
  bool Show(std::function<void(TForm_SpellCheckConfigWin*)> Act) {
    Answers->Then<TForm_SpellCheckConfigWin>(std::move(Act));
    return Speller->ShowConfigDialog(nullptr);
  }
  // The configuration as the next process reads it from "spelling.cfg".
  std::unique_ptr<TSpellConfig> Saved() {
    auto C = std::make_unique<TSpellConfig>();
    C->SetFileName(Base->Config().FileName());
    C->Load();
    return C;
  }
  static Strings Rows(TListBox* L) {
    Strings S;
    for (int32_t I = 0; I < L->Count(); ++I)
      S.push_back(U8(L->ListItems(I)->Text()) + (L->ShowCheckboxes() && L->ListItems(I)->IsChecked() ? " [x]" : ""));
    return S;
  }
  static Strings Items(TkvComboBox* C) {
    Strings S;
    for (int32_t I = 0; I < C->Items()->Count(); ++I) S.push_back(U8(C->Items()->Strings(I)));
    return S;
  }
  // A left click on the middle of C, as the mouse gives it.
  void ClickOn(TForm_SpellCheckConfigWin* D, TControl* C) {
    const TRectF R = C->AbsoluteRect();
    const QPoint P(int((R.Left + R.Right) / 2), int((R.Top + R.Bottom) / 2));
    QTest::mouseClick(Widget(D), Qt::LeftButton, {}, P);
    // The page it shows is painted (and so styled) before the next step.
    Widget(D)->repaint();
    QCoreApplication::processEvents();
  }
  static std::string Lower(const String& S) { return U8(AnsiLowerCase(S)); }

  std::unique_ptr<TStyleBook> Kit, Controls;
  std::string Root;
  fs::path Spelling;
  Ref<IaeSpeller> Speller;
  TSpellSpeller* Base = nullptr;
  std::unique_ptr<TModalFormAnswers> Answers;
};

TEST_F(SpellConfigQt, OkSavesTheOptionsWithCheckBoxesOnlyAndTheDictionaries) {
  TSpellConfig& C = Base->Config();
  C.SetOptions(SpellAvailableOptions);  // repeated words too, which has no check box
  C.MainDictionaries().Clear();
  C.MainDictionaries().Add(u"en_US");
  C.MainDictionaries().Add(u"EN_us");  // a duplicate the dialog drops
  C.Save();
  ASSERT_TRUE(Base->HasOption(soRepeatedWords));
  const std::string English = Lower(SpellDictionaryDisplayName(u"en_US"));
  const std::string German = Lower(SpellDictionaryDisplayName(u"de_DE"));

  // Cancel keeps everything as it was.
  EXPECT_FALSE(Show([](TForm_SpellCheckConfigWin* D) {
    D->CheckBox_Ignore_Uppercase->SetIsChecked(false);
    D->Button_Cancel->Click();
  }));
  EXPECT_EQ(Saved()->Options(), SpellAvailableOptions);

  EXPECT_TRUE(Show([&](TForm_SpellCheckConfigWin* D) {
    EXPECT_EQ(D->ClientWidth(), SpellConfigClientWidth);
    EXPECT_EQ(D->ClientHeight(), SpellConfigClientHeight);
    EXPECT_EQ(D->TabControl_Main->TabIndex(), 0);
    EXPECT_TRUE(D->CheckBox_General_LiveSpelling->IsChecked());
    EXPECT_TRUE(D->CheckBox_Ignore_Uppercase->IsChecked());
    EXPECT_TRUE(D->CheckBox_Ignore_Numbers->IsChecked());
    EXPECT_TRUE(D->CheckBox_Ignore_Internet->IsChecked());
    EXPECT_EQ(D->MainDictionaries().Count(), 1) << "the duplicate is dropped";
    Widget(D)->grab().save(QStringLiteral("spell-config-options.png"));

    ClickOn(D, D->Button_Language);
    EXPECT_EQ(D->TabControl_Main->TabIndex(), 1);
    const Strings Languages = Items(D->ComboBox_Dictionary);
    EXPECT_NE(std::find(Languages.begin(), Languages.end(), English), Languages.end());
    EXPECT_EQ(U8(D->ComboBox_Dictionary->Items()->Strings(D->ComboBox_Dictionary->ItemIndex())), English);
    // The language is not offered again as an additional dictionary; German is, unchecked.
    const Strings Additional = Rows(D->ListBox_AdditionalDictionaries);
    EXPECT_EQ(std::find(Additional.begin(), Additional.end(), English), Additional.end());
    auto It = std::find(Additional.begin(), Additional.end(), German);
    ASSERT_NE(It, Additional.end());
    // A click on the row's check box ticks it.
    ASSERT_TRUE(D->ListBox_AdditionalDictionaries->ShowCheckboxes());
    TListBoxItem* Row = D->ListBox_AdditionalDictionaries->ListItems(int32_t(It - Additional.begin()));
    ClickOn(D, Row->CheckPart() ? Row->CheckPart() : Row);
    EXPECT_EQ(D->MainDictionaries().Count(), 2);
    Widget(D)->grab().save(QStringLiteral("spell-config-language.png"));

    ClickOn(D, D->Button_Spelling);
    D->CheckBox_Ignore_Uppercase->SetIsChecked(false);
    D->Button_OK->Click();
  }));
  const auto After = Saved();
  EXPECT_EQ(After->Options(), (1u << soLiveSpelling) | (1u << soIgnoreNumbers) | (1u << soInternetAddresses))
      << "upper case off, repeated words cleared";
  ASSERT_EQ(After->MainDictionaries().Count(), 2);
  EXPECT_EQ(After->MainDictionaries().Strings(1), u"de_DE");
  EXPECT_FALSE(Base->HasOption(soRepeatedWords)) << "the speller applies the saved options";

  // Nothing changed: OK writes nothing and reports no change.
  EXPECT_FALSE(Show([](TForm_SpellCheckConfigWin* D) { D->Button_OK->Click(); }));
}

TEST_F(SpellConfigQt, CustomWordsAreSavedAtOnceAlsoWhenTheDialogIsCancelled) {
  ASSERT_TRUE(Speller->CanAddWord());
  Speller->AddWord(u"Korvanish");
  const fs::path Adu = Spelling / U8(Base->Config().ActiveCustomDictionary());

  EXPECT_TRUE(Show([&](TForm_SpellCheckConfigWin* D) {
    ClickOn(D, D->Button_Custom);
    EXPECT_EQ(D->TabControl_Main->TabIndex(), 2);
    EXPECT_EQ(Rows(D->ListBox_CustomDictWords), (Strings{"Korvanish"}));
    EXPECT_FALSE(D->Button_CustomWordAdd->Enabled()) << "nothing typed";
    EXPECT_FALSE(D->Button_CusomWordDelete->Enabled()) << "no word selected";

    // Enter in the edit adds the word; the file has it before the dialog closes.
    ClickOn(D, D->Edit_AddWord);
    EXPECT_TRUE(D->Edit_AddWord->IsFocused());
    for (char16_t C : String(u"  Psalmody ")) D->Edit_AddWord->InsertKey(0, C, {});
    EXPECT_TRUE(D->Button_CustomWordAdd->Enabled());
    D->Edit_AddWord->InsertKey(vkReturn, 0, {});
    EXPECT_EQ(D->ModalResult(), mrNone) << "Enter in the edit does not close the dialog";
    EXPECT_EQ(D->Edit_AddWord->Text(), u"");
    EXPECT_EQ(Rows(D->ListBox_CustomDictWords), (Strings{"Korvanish", "Psalmody"}));
    EXPECT_NE(ReadFile(Adu).find("Psalmody"), std::string::npos);

    D->ListBox_CustomDictWords->SetItemIndex(0);
    EXPECT_TRUE(D->Button_CusomWordDelete->Enabled());
    D->Button_CusomWordDelete->Click();
    EXPECT_EQ(ReadFile(Adu).find("Korvanish"), std::string::npos);
    Widget(D)->grab().save(QStringLiteral("spell-config-custom.png"));
    D->Button_Cancel->Click();
  })) << "the active word list was written";
  EXPECT_EQ(ReadFile(Adu), "Psalmody\n");
  EXPECT_FALSE(Speller->IsAddedWord(u"Korvanish"));
  EXPECT_TRUE(Speller->IsAddedWord(u"Psalmody"));
}

TEST_F(SpellConfigQt, NewDictionaryAndMoreDictionaryFolders) {
  // A dictionary of the test's own in a folder the user points the dialog to.
  const fs::path Extra = fs::path(Root) / "more";
  fs::create_directories(Extra);
  std::ofstream(Extra / "xx_XX.aff") << "SET UTF-8\n";
  std::ofstream(Extra / "xx_XX.dic") << "1\nhallelujah\n";
  const std::string Extra8 = Lower(SpellDictionaryDisplayName(u"xx_XX"));

  // A fake desktop opener in PATH notes what it is asked to open.
  const fs::path Bin = fs::path(Root) / "bin", Opened = fs::path(Root) / "opened.txt";
  fs::create_directories(Bin);
  std::ofstream(Bin / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << Opened.string() << "'\n";
  fs::permissions(Bin / "xdg-open", fs::perms::owner_all);
  const std::string OldPath = std::getenv("PATH");
  setenv("PATH", (Bin.string() + ":" + OldPath).c_str(), 1);

  EXPECT_TRUE(Show([&](TForm_SpellCheckConfigWin* D) {
    ClickOn(D, D->Button_Language);
    QString Title;
    AnswerNextFileDialog(QString::fromStdString(Extra.string()), &Title);
    D->Button_LocateDictionariesClick();
    EXPECT_EQ(Title, QStringLiteral("Choose a folder that contains additional dictionaries."));
    const Strings Additional = Rows(D->ListBox_AdditionalDictionaries);
    EXPECT_NE(std::find(Additional.begin(), Additional.end(), Extra8), Additional.end());

    D->Label_DownloadClick();
    EXPECT_TRUE(RunUntil([&] { return fs::exists(Opened) && fs::file_size(Opened) > 0; }));

    // "New...": the name part of the answer with ".adu" becomes the active word list.
    Answers->Next<TForm_InputQuery>([](TForm_InputQuery* Q) {
      EXPECT_EQ(Q->Caption(), u"New Custom Dictionary");
      EXPECT_EQ(Q->Label_Prompt->Text(), u"Name for new dictionary:");
      Q->Edit_Response->SetText(u"elsewhere/Hymns");
      Q->Button_OK->Click();
    });
    ClickOn(D, D->Button_Custom);
    D->Button_NewClick();
    EXPECT_EQ(D->ActiveCustomDictionary(), u"Hymns.adu");
    EXPECT_EQ(U8(D->ComboBox_CustomDict->Items()->Strings(D->ComboBox_CustomDict->ItemIndex())), "hymns.adu");
    EXPECT_TRUE(Rows(D->ListBox_CustomDictWords).empty());
    D->Button_OK->Click();
  }));
  setenv("PATH", OldPath.c_str(), 1);
  EXPECT_EQ(ReadFile(Opened), U8(SpellDictionaryDownloadURL));
  EXPECT_TRUE(fs::exists(Spelling / "Hymns.adu"));
  const auto After = Saved();
  EXPECT_EQ(After->ActiveCustomDictionary(), u"Hymns.adu");
  EXPECT_GE(After->CustomDictionaries().IndexOf(u"Hymns.adu"), 0);
  EXPECT_GE(After->NewDictionaryPaths().IndexOf(UTF8ToUTF16(Extra.string())), 0);
  EXPECT_TRUE(After->MSWordCustomDictionaries().Count() == 0);
}

}  // namespace
