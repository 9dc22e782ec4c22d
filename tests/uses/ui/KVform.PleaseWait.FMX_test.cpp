// The please-wait window: a running marquee without a maximum, a bar with one, nothing shown
// before the operation has taken 2000 ms, and cancelling through its close box.
#include "KVform.PleaseWait.FMX.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "FMX.Graphics.h"
#include "FMX.Platform.Fakes.h"
#include "System.Clock.h"

namespace {

class PleaseWait : public ::testing::Test {
 protected:
  void SetUp() override { InitPleaseWaitFmx(); }
  void TearDown() override { TkvPleaseWaitDlg::RegisterDefaultCreateMethod(nullptr); }
  TFakePlatform Platform;
  TTestClock Clock;
};

TEST_F(PleaseWait, ShowsOnlyOnceTheOperationTakesLong) {
  Ref<IkvPleaseWaitDlg> Dlg = TkvPleaseWaitDlg::CreatePleaseWaitDlg(u"Importing");
  auto* Fmx = dynamic_cast<TkvPleaseWaitDlgFmx*>(Dlg.get());
  ASSERT_NE(Fmx, nullptr);
  TkvForm_PleaseWait* F = Fmx->Form();
  EXPECT_EQ(F->Owner(), Application());
  EXPECT_EQ(F->ClientWidth(), 402);
  EXPECT_EQ(F->ClientHeight(), 81);

  // Maximum 0: the marquee, value 100; hidden while the wait is short.
  Dlg->SetProgressStatus(u"Reading songs");
  EXPECT_EQ(F->Caption(), u"Importing");
  EXPECT_EQ(F->ProgressBar->Style(), pbstMarquee);
  EXPECT_FLOAT_EQ(F->ProgressBar->Value(), 100);
  EXPECT_EQ(F->Label_Main->Text(), u"Reading songs");
  Clock.Advance(1900);
  Dlg->SetProgressStatus(u"Still reading");
  EXPECT_FALSE(F->Visible());

  // Past 2000 ms with most of the work to come: it shows.
  Clock.Advance(200);
  Dlg->SetProgressMax(200);
  Dlg->SetProgress(10);
  EXPECT_TRUE(F->Visible());
  EXPECT_EQ(F->ProgressBar->Style(), pbstNormal);
  EXPECT_FLOAT_EQ(F->ProgressBar->Value(), 5);
  EXPECT_FALSE(Dlg->GetCancelled());

  // The window's picture, for a person to look at.
  TBitmap B(F->ClientWidth(), F->ClientHeight());
  if (B.Canvas()->BeginScene()) {
    B.Canvas()->Clear(0xFFF0F0F0);
    for (TControl* C : {static_cast<TControl*>(F->Label_Main), static_cast<TControl*>(F->ProgressBar)})
      C->PaintTo(B.Canvas(), C->BoundsRect());
    B.Canvas()->EndScene();
  }
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "shell";
  std::filesystem::create_directories(Dir);
  B.SaveToFile(UTF8ToUTF16((Dir / "please-wait.png").string()));
}

TEST_F(PleaseWait, TheCloseBoxCancelsWhenAllowed) {
  Ref<IkvPleaseWaitDlg> Dlg = TkvPleaseWaitDlg::CreatePleaseWaitDlg(u"Exporting");
  TkvForm_PleaseWait* F = dynamic_cast<TkvPleaseWaitDlgFmx*>(Dlg.get())->Form();
  EXPECT_FALSE(F->BorderIcons().Contains(biSystemMenu));
  Dlg->SetAllowCancel(true);
  EXPECT_TRUE(F->BorderIcons().Contains(biSystemMenu));
  Dlg->SetNoDelay(true);
  Dlg->SetProgress(1);
  ASSERT_TRUE(F->Visible());
  F->Close();
  EXPECT_TRUE(F->Visible());
  // The operation's next progress report hears that the user cancelled.
  EXPECT_TRUE(Dlg->GetOnProgressEvent()(nullptr, u"Exporting songs", 10, 2));
  EXPECT_TRUE(Dlg->GetCancelled());
  Dlg->SetAllowCancel(false);
  EXPECT_FALSE(F->BorderIcons().Contains(biSystemMenu));
}

}  // namespace
