// The font fallback window and its list over the process's fallback table, with the pinned
// test fonts installed: the rows, their hints and captions, "Use Default" and "Set All to
// Defaults", what OK saves to "CustomFontFallbacks.dat" and when it notifies, Cancel, and the
// start-up step that puts the saved files in force again.
#include "LMform.FontFallbacks.FMX.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "FMX.Forms.h"
#include "KV.AdvEditFontFallback.Linux.h"
#include "KV.AdvEditSuperfonts.h"
#include "KV.AdvEditUnicodeBlocks.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.FontCombo.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "LM.FileMgr.h"
#include "LM.Init.FMX.h"
#include "LMframe.FontFallbackList.FMX.h"
#include "../../platform/fmx/qt/QtHostFixture.h"
#include "../../uses/ui/KitTestStyles.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestRoot.h"

namespace {

constexpr int32_t kBasicLatin = 0;

int32_t Block(const char16_t* Name) { return UnicodeBlockIndexOfName(Name); }

class FontFallbacks : public lmrtest::QtHostTest {
 protected:
  void SetUp() override {
    lmrtest::QtHostTest::SetUp();
    lmrtest::LoadKitStyles(Kit, Controls);
    File = GetFileMgr()->CustomFontFallbacksPath();
    ForceDirectories(ExtractFileDir(File));
    DeleteFile(File);
    GlobalFontFallback().AddOrSetDefaultFallbacks();
  }
  void TearDown() override {
    delete Form;
    Form = nullptr;
    while (CheckSynchronize(0)) {
    }
    GlobalFontFallback().AddOrSetDefaultFallbacks();
    DeleteFile(File);
    lmrtest::QtHostTest::TearDown();
    lmrtest::FreeKitStyles(Kit, Controls);
  }
  TFrame_FontFallbackList* List() const { return Form->Frame_FontFallbackList1; }
  TFrame_FontFallbackItem* RowOf(int32_t BlockIndex) const {
    for (int32_t I = 0; I < List()->FrameList()->Count(); ++I)
      if (List()->FrameList()->Items(I)->UnicodeBlockIndex() == BlockIndex) return List()->FrameList()->Items(I);
    return nullptr;
  }
  std::string FileBytes() const { return lmrtest::ReadFileBytes(UTF16ToUTF8(File)); }
  // The file of a table at its defaults but for the given block's font.
  static std::string Expected(int32_t Changed = -1, const std::string& Font = std::string()) {
    std::string R;
    for (int32_t I = 0; I < UnicodeBlockCount; ++I) {
      if (!IsNonSurrogateUnicodeBlock(I)) continue;
      R += UTF16ToUTF8(String(UnicodeBlocks[size_t(I)].Name)) + ":" + (I == Changed ? Font : "") + "\r\n";
    }
    return R;
  }

  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  String File;
  TForm_FontFallbacks* Form = nullptr;
};

// The rows: every block but the surrogates, sorted by name, each named once; a table at its
// defaults saves 259 lines ending at the colon, and "Set All to Defaults" is off.
TEST_F(FontFallbacks, DefaultsShowEveryBlockSortedAndSaveLinesEndingAtTheColon) {
  Form = TForm_FontFallbacks::Create(nullptr);
  EXPECT_EQ(Form->Caption(), u"Font Fallbacks");
  ASSERT_EQ(List()->FrameList()->Count(), 259);
  for (int32_t I = 1; I < 259; ++I) {
    const String A = List()->FrameList()->Items(I - 1)->Label_Blockname->Text();
    const String B = List()->FrameList()->Items(I)->Label_Blockname->Text();
    EXPECT_LT(AnsiCompareText(A, B), 0) << UTF16ToUTF8(A) << " before " << UTF16ToUTF8(B);
  }
  EXPECT_EQ(RowOf(Block(u"High Surrogates")), nullptr);
  EXPECT_FALSE(List()->HasNonDefaults());
  EXPECT_FALSE(Form->Button_SetAllToDefaults->Enabled());

  TFrame_FontFallbackItem* Latin = RowOf(kBasicLatin);
  ASSERT_NE(Latin, nullptr);
  EXPECT_EQ(Latin->BlockNameHint(), u"Unicode code points: U+000000..U+00007f");
  EXPECT_FALSE(Latin->Button_UseDefault->Enabled());
  EXPECT_EQ(Latin->UseDefaultHint(), u"This item is already set to the default.");
  EXPECT_EQ(UTF16ToUTF8(Latin->Name()).rfind("FontFallbackItem", 0), 0u);

  std::string AtNotice;
  Form->OnFontFallbacksChanged = [&](TObject*) { AtNotice = FileBytes(); };
  Form->Button_OK->Click();
  EXPECT_EQ(Form->ModalResult(), mrOk);
  EXPECT_EQ(FileBytes(), Expected());
  EXPECT_EQ(AtNotice, Expected()) << "the file is saved before the main window is told";
}

// A font that only differs from the default in letter case: "Set All to Defaults" is on (the
// comparison keeps case), the row's "Use Default" is off, and the file leaves it empty. A name
// that is not installed shows with "*"; an installed one without.
TEST_F(FontFallbacks, CaseOnlyDifferencesAndFontsThatAreNotInstalled) {
  const int32_t Hebrew = Block(u"Hebrew");
  const String Default = GlobalFontFallback().GetFontFallbackForBlock(Hebrew);
  ASSERT_FALSE(Default.empty());
  GlobalFontFallback().AddOrSetFallback(Hebrew, UpperCase(Default));
  GlobalFontFallback().AddOrSetFallback(Block(u"Arabic"), u"No Such Font");
  GlobalFontFallback().AddOrSetFallback(Block(u"Greek and Coptic"), u"DejaVu Sans");
  Form = TForm_FontFallbacks::Create(nullptr);
  EXPECT_TRUE(Form->Button_SetAllToDefaults->Enabled());
  TFrame_FontFallbackItem* HebrewRow = RowOf(Hebrew);
  EXPECT_FALSE(HebrewRow->Button_UseDefault->Enabled());
  EXPECT_EQ(HebrewRow->UseDefaultHint(), u"This item is already set to the default.");

  struct {
    const char16_t* Block;
    String Caption;
    bool UseDefault;
  } const Cases[] = {
      {u"Arabic", u"No Such Font*", true},
      {u"Greek and Coptic", u"DejaVu Sans", true},
      {u"Basic Latin", GlobalFontFallback().GetFontFallbackForBlock(kBasicLatin), false},
  };
  for (const auto& C : Cases) {
    TFrame_FontFallbackItem* Row = RowOf(Block(C.Block));
    EXPECT_EQ(Row->FallbackFontCaption(), C.Caption) << UTF16ToUTF8(C.Block);
    EXPECT_EQ(Row->Button_UseDefault->Enabled(), C.UseDefault) << UTF16ToUTF8(C.Block);
    EXPECT_EQ(Row->UseDefaultHint().empty(), C.UseDefault) << UTF16ToUTF8(C.Block);
  }
  EXPECT_EQ(RowOf(Block(u"Arabic"))->ComboBox_Font->FixedText(), u"No Such Font*");
  EXPECT_EQ(RowOf(Block(u"Greek and Coptic"))->ComboBox_Font->SelectedFontName(), u"DejaVu Sans");

  // "Use Default" on the missing font; the Greek entry is left.
  int32_t Changes = 0;
  List()->SetOnChange([&](TObject*) { ++Changes; });
  RowOf(Block(u"Arabic"))->Button_UseDefault->Click();
  EXPECT_EQ(Changes, 1);
  EXPECT_FALSE(RowOf(Block(u"Arabic"))->Button_UseDefault->Enabled());
  Form->Button_OK->Click();
  EXPECT_EQ(FileBytes(), Expected(Block(u"Greek and Coptic"), "DejaVu Sans"));
  EXPECT_EQ(GlobalFontFallback().GetFontFallbackForBlock(Hebrew), UpperCase(Default)) << "kept as chosen";
}

// Choosing a font edits the working copy only: Cancel leaves the table and the file alone.
// "Set All to Defaults" rebuilds the rows from the defaults and turns itself off.
TEST_F(FontFallbacks, ChoicesStayInTheWindowUntilOkAndSetAllToDefaultsResets) {
  const int32_t Cyrillic = Block(u"Cyrillic");
  const String Before = GlobalFontFallback().GetFontFallbackForBlock(Cyrillic);
  Form = TForm_FontFallbacks::Create(nullptr);
  RowOf(Cyrillic)->ComboBox_Font->SetSelectedFontName(u"Liberation Serif");
  EXPECT_EQ(RowOf(Cyrillic)->FallbackFont(), u"Liberation Serif");
  EXPECT_TRUE(Form->Button_SetAllToDefaults->Enabled());
  EXPECT_TRUE(RowOf(Cyrillic)->Button_UseDefault->Enabled());
  EXPECT_EQ(GlobalFontFallback().GetFontFallbackForBlock(Cyrillic), Before) << "only the working copy";

  Form->Button_SetAllToDefaultsClick(nullptr);
  EXPECT_FALSE(Form->Button_SetAllToDefaults->Enabled());
  EXPECT_EQ(RowOf(Cyrillic)->FallbackFont(), Before);

  RowOf(Cyrillic)->ComboBox_Font->SetSelectedFontName(u"Liberation Serif");
  Form->Button_Cancel->Click();
  EXPECT_EQ(Form->ModalResult(), mrCancel);
  delete Form;
  Form = nullptr;
  EXPECT_EQ(GlobalFontFallback().GetFontFallbackForBlock(Cyrillic), Before);
  EXPECT_FALSE(FileExists(File));
}

// What the windows save is what the next start-up puts in force.
TEST_F(FontFallbacks, BothFilesAreInForceAfterARestart) {
  const int32_t Thai = Block(u"Thai");
  Form = TForm_FontFallbacks::Create(nullptr);
  RowOf(Thai)->ComboBox_Font->SetSelectedFontName(u"Liberation Mono");
  Form->Button_OK->Click();
  TkvAdvSuperfontList Fonts;
  Fonts.Add(u"Legacy Font");
  Fonts.SaveToFile(GetFileMgr()->SuperfontsPath());

  // As a new process starts: the built-in table and an empty list.
  GlobalFontFallback().AddOrSetDefaultFallbacks();
  GlobalSuperfontList().Clear();
  TkvLMInit::ApplyFontFiles();
  EXPECT_EQ(GlobalFontFallback().GetFontFallbackForBlock(Thai), u"Liberation Mono");
  EXPECT_EQ(GlobalFontFallback().GetFontFallbackForBlock(kBasicLatin),
            [] {
              TkvAdvFontFallback D;
              D.AddOrSetDefaultFallbacks();
              return D.GetFontFallbackForBlock(kBasicLatin);
            }())
      << "the other blocks keep their defaults";
  EXPECT_TRUE(GlobalSuperfontList().Contains(u"legacy font"));

  // A folder where the file should be is passed over.
  GlobalSuperfontList().Clear();
  const std::string Path = UTF16ToUTF8(GetFileMgr()->SuperfontsPath());
  std::filesystem::remove(Path);
  std::filesystem::create_directory(Path);
  TkvLMInit::ApplyFontFiles();
  EXPECT_EQ(GlobalSuperfontList().Count(), 0);
  std::filesystem::remove(Path);
}

TEST_F(FontFallbacks, Picture) {
  GlobalFontFallback().AddOrSetFallback(Block(u"Arabic"), u"No Such Font");
  Form = TForm_FontFallbacks::Create(nullptr);
  QWidget* W = Shown(Form);
  lmrtest::RunUntil([] { return false; }, 300);
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "options";
  std::filesystem::create_directories(Dir);
  EXPECT_TRUE(W->grab().save(QString::fromStdString((Dir / "font-fallbacks.png").string())));
}

}  // namespace
