// The compatibility fonts window over the process's list, run modally under the Qt host:
// adding through the font combo (a name listed in another case is ignored), removing, and
// what an OK or a Cancel close does to the process's list and "CompatibilityFonts.dat".
#include "LMform.SuperFonts.FMX.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FMX.ListBox.h"
#include "KV.AdvEditSuperfonts.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.FontCombo.FMX.h"
#include "LM.FileMgr.h"
#include "../../platform/fmx/qt/QtHostFixture.h"
#include "../../uses/ui/KitTestStyles.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestRoot.h"

namespace {

std::vector<String> Lines(TStrings* S) {
  std::vector<String> R;
  for (int32_t I = 0; I < S->Count(); ++I) R.push_back(S->Strings(I));
  return R;
}

std::vector<String> Names(const TkvAdvSuperfontList& L) {
  std::vector<String> R;
  for (int32_t I = 0; I < L.Count(); ++I) R.push_back(L.GetItem(I));
  return R;
}

class SuperFonts : public lmrtest::QtHostTest {
 protected:
  void SetUp() override {
    lmrtest::QtHostTest::SetUp();
    lmrtest::LoadKitStyles(Kit, Controls);
    File = GetFileMgr()->SuperfontsPath();
    ForceDirectories(ExtractFileDir(File));
    DeleteFile(File);
    GlobalSuperfontList().Clear();
    GlobalSuperfontList().Add(u"DEJAVU SANS");
    GlobalSuperfontList().Add(u"Old Legacy Font");
  }
  void TearDown() override {
    delete Form;
    Form = nullptr;
    while (CheckSynchronize(0)) {
    }
    GlobalSuperfontList().Clear();
    DeleteFile(File);
    lmrtest::QtHostTest::TearDown();
    lmrtest::FreeKitStyles(Kit, Controls);
  }
  // Runs the window modally; Press is clicked once the modal loop runs.
  TModalResult Run(TkvButton* Press) {
    TThread::ForceQueue(nullptr, [Press] { Press->Click(); });
    return Form->ShowModal();
  }

  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  String File;
  TForm_SuperFonts* Form = nullptr;
};

TEST_F(SuperFonts, AddAndRemoveEditTheCopyAndOkTakesNotifiesThenSaves) {
  Form = TForm_SuperFonts::Create(nullptr);
  EXPECT_EQ(Form->Caption(), u"Compatibility Fonts List");
  EXPECT_EQ(Form->ComboBox_Font->FixedText(), u"Add Font");
  EXPECT_EQ(Lines(Form->ListBox_SuperFonts->Items()), (std::vector<String>{u"DEJAVU SANS", u"Old Legacy Font"}));
  EXPECT_FALSE(Form->Button_RemoveFont->Enabled()) << "nothing selected";

  // The same font in another case: nothing changes. A new one is added in sorted order, and
  // the combo's selection is cleared after either.
  Form->ComboBox_Font->SetSelectedFontName(u"DejaVu Sans");
  EXPECT_EQ(Form->ComboBox_Font->ItemIndex(), -1);
  Form->ComboBox_Font->SetSelectedFontName(u"Liberation Serif");
  EXPECT_EQ(Form->ComboBox_Font->ItemIndex(), -1);
  EXPECT_EQ(Lines(Form->ListBox_SuperFonts->Items()),
            (std::vector<String>{u"DEJAVU SANS", u"Liberation Serif", u"Old Legacy Font"}));

  Form->ListBox_SuperFonts->SetItemIndex(2);
  EXPECT_TRUE(Form->Button_RemoveFont->Enabled());
  Form->Button_RemoveFont->Click();
  EXPECT_EQ(Lines(Form->ListBox_SuperFonts->Items()), (std::vector<String>{u"DEJAVU SANS", u"Liberation Serif"}));
  EXPECT_FALSE(Form->Button_RemoveFont->Enabled());
  EXPECT_EQ(Names(GlobalSuperfontList()), (std::vector<String>{u"DEJAVU SANS", u"Old Legacy Font"}))
      << "the process's list is untouched while the window is open";

  // Opening the combo clears a selection without adding anything.
  Form->ComboBox_Font->SetItemIndexNoChange(0);
  Form->ComboBox_FontPopup(Form->ComboBox_Font);
  EXPECT_EQ(Form->ComboBox_Font->ItemIndex(), -1);

  std::vector<String> AtNotice;
  bool FileAtNotice = true;
  Form->OnSuperfontsChanged = [&](TObject*) {
    AtNotice = Names(GlobalSuperfontList());
    FileAtNotice = FileExists(File);
  };
  EXPECT_EQ(Run(Form->Button_OK), mrOk);
  const std::vector<String> Want{u"DEJAVU SANS", u"Liberation Serif"};
  EXPECT_EQ(AtNotice, Want) << "the list is taken before the main window is told";
  EXPECT_FALSE(FileAtNotice) << "the main window is told before the list is saved";
  EXPECT_EQ(Names(GlobalSuperfontList()), Want);
  EXPECT_EQ(lmrtest::ReadFileBytes(UTF16ToUTF8(File)), "DEJAVU SANS\r\nLiberation Serif\r\n");
  EXPECT_EQ(Form->InternalSuperfonts(), nullptr) << "the working list goes with the close";
}

TEST_F(SuperFonts, CancelLeavesTheListAndTheFileAlone) {
  Form = TForm_SuperFonts::Create(nullptr);
  Form->ComboBox_Font->SetSelectedFontName(u"Liberation Mono");
  ASSERT_EQ(Form->ListBox_SuperFonts->Items()->Count(), 3);
  bool Told = false;
  Form->OnSuperfontsChanged = [&](TObject*) { Told = true; };
  EXPECT_EQ(Run(Form->Button_Cancel), mrCancel);
  EXPECT_FALSE(Told);
  EXPECT_EQ(Names(GlobalSuperfontList()), (std::vector<String>{u"DEJAVU SANS", u"Old Legacy Font"}));
  EXPECT_FALSE(FileExists(File));
}

}  // namespace
