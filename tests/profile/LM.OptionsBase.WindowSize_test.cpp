// Sizes, split percentages and expanded flags in the window settings file: a form's size comes
// back rounded, a control's keeps its place, values survive a restart, and a save that cannot
// write leaves the file alone without raising.
#include "LM.OptionsBase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "FMX.Layouts.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Forms.FMX.h"
#include "LM.FileMgr.h"
#include "OS.AtomicFile.h"
#include "TestRoot.h"

namespace {

class LMOptionsWindowSize : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* Old = std::getenv("LUMORASCENE_ROOT");
    FOldRoot = Old ? Old : "";
    ::setenv("LUMORASCENE_ROOT", lmrtest::MakeTempDir("optwinsize").c_str(), 1);
    FMgr = TlmFileMgr::CreateQuick(0);
    FOptions = std::make_unique<TlmOptionsBase>(*FMgr);
  }
  void TearDown() override {
    SetAtomicFileFaultHookForTesting(nullptr);
    FOptions.reset();
    FMgr.reset();
    ::setenv("LUMORASCENE_ROOT", FOldRoot.c_str(), 1);
  }
  void Restart() { FOptions = std::make_unique<TlmOptionsBase>(*FMgr); }
  std::string WindowFilePath() { return UTF16ToUTF8(FMgr->WindowSettingsFile()); }

  TFakePlatform Platform;
  std::string FOldRoot;
  std::unique_ptr<TlmFileMgr> FMgr;
  std::unique_ptr<TlmOptionsBase> FOptions;
};

TEST_F(LMOptionsWindowSize, AFormGetsItsStoredSizeRoundedAndAControlKeepsItsPlace) {
  // A form: the stored floating size is rounded to whole pixels; left and top stay.
  lmrtest::WriteFileBytes(WindowFilePath(), "[Dlg_Find]\nWidth=640.6\nHeight=480.4\n[Panel_Notes]\nWidth=210.5\n");
  Restart();
  std::unique_ptr<TkvForm> Form(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
  Form->SetBounds(30, 40, 300, 200);
  FOptions->LoadWinSize(u"Dlg_Find", Form.get());
  EXPECT_EQ(Form->Left(), 30);
  EXPECT_EQ(Form->Top(), 40);
  EXPECT_EQ(Form->Width(), 641);
  EXPECT_EQ(Form->Height(), 480);

  // A control: its position is kept, a missing height keeps the current one, and the
  // fractional width is taken as stored.
  TLayout Panel(nullptr);
  Panel.SetBounds(12, 18, 100, 70);
  FOptions->LoadWinSize(u"Panel_Notes", &Panel);
  EXPECT_FLOAT_EQ(Panel.Position()->X(), 12);
  EXPECT_FLOAT_EQ(Panel.Position()->Y(), 18);
  EXPECT_FLOAT_EQ(Panel.Width(), 210.5f);
  EXPECT_FLOAT_EQ(Panel.Height(), 70);

  // No section: the current size stays.
  TLayout Fresh(nullptr);
  Fresh.SetBounds(1, 2, 33, 44);
  FOptions->LoadWinSize(u"Panel_Unknown", &Fresh);
  EXPECT_FLOAT_EQ(Fresh.Width(), 33);
  EXPECT_FLOAT_EQ(Fresh.Height(), 44);

  // Saved and read back after a restart.
  Panel.SetBounds(12, 18, 333.25f, 120);
  FOptions->SaveWinSize(u"Panel_Notes", &Panel);
  Restart();
  TLayout Again(nullptr);
  Again.SetBounds(5, 6, 10, 10);
  FOptions->LoadWinSize(u"Panel_Notes", &Again);
  EXPECT_FLOAT_EQ(Again.Width(), 333.25f);
  EXPECT_FLOAT_EQ(Again.Height(), 120);
  EXPECT_FLOAT_EQ(Again.Position()->X(), 5);
}

TEST_F(LMOptionsWindowSize, PercentAndExpandedFlagsRoundTripAndUnusableValuesKeepTheCallers) {
  FOptions->SaveWinPercent(u"Split_Notes", 0.375);
  FOptions->SaveIsExpanded(u"Group_Details", true);
  FOptions->SaveIsExpanded(u"Group_Summary", false);
  Restart();
  double Percent = 0.9;
  FOptions->LoadWinPercent(u"Split_Notes", Percent);
  EXPECT_DOUBLE_EQ(Percent, 0.375);
  bool Details = false, Summary = true;
  FOptions->LoadIsExpanded(u"Group_Details", Details);
  FOptions->LoadIsExpanded(u"Group_Summary", Summary);
  EXPECT_TRUE(Details);
  EXPECT_FALSE(Summary);

  // Missing or unreadable: the caller's value stays.
  struct TCase {
    const char* What;
    const char* Text;
  };
  for (const TCase& C : {TCase{"missing", ""}, TCase{"not a number", "Percent=nan\nIsExpanded=maybe\n"},
                         TCase{"text", "Percent=wide\nIsExpanded=\n"}}) {
    SCOPED_TRACE(C.What);
    lmrtest::WriteFileBytes(WindowFilePath(), std::string("[Split_Notes]\n") + C.Text);
    Restart();
    double P = 0.25;
    bool E = true;
    FOptions->LoadWinPercent(u"Split_Notes", P);
    FOptions->LoadIsExpanded(u"Split_Notes", E);
    EXPECT_DOUBLE_EQ(P, 0.25);
    EXPECT_TRUE(E);
  }
}

TEST_F(LMOptionsWindowSize, AFailedSaveLeavesTheFileAsItWasAndRaisesNothing) {
  const std::string Before = "[Split_Notes]\nPercent=0.5\n[Panel_Notes]\nWidth=20\nHeight=30\n";
  lmrtest::WriteFileBytes(WindowFilePath(), Before);
  Restart();
  TLayout Panel(nullptr);
  Panel.SetBounds(0, 0, 90, 60);
  // Each kind of save fails at another step of the write (the file cannot be created, its
  // flush fails, the rename is refused); the store retries for a while, then gives up.
  struct TCase {
    const char* What;
    TOSAtomicStep Fail;
    std::function<void()> Save;
  };
  for (const TCase& C : {TCase{"percent", TOSAtomicStep::Create, [&] { FOptions->SaveWinPercent(u"Split_Notes", 0.8); }},
                         TCase{"expanded", TOSAtomicStep::Flush, [&] { FOptions->SaveIsExpanded(u"Split_Notes", true); }},
                         TCase{"size", TOSAtomicStep::Rename, [&] { FOptions->SaveWinSize(u"Panel_Notes", &Panel); }}}) {
    SCOPED_TRACE(C.What);
    const TOSAtomicStep Fail = C.Fail;
    SetAtomicFileFaultHookForTesting([Fail](TOSAtomicStep Step) { return Step != Fail; });
    EXPECT_NO_THROW(C.Save());
    SetAtomicFileFaultHookForTesting(nullptr);
    EXPECT_EQ(lmrtest::ReadFileBytes(WindowFilePath()), Before);
  }
}

}  // namespace
