// The General page's controls writing while the preview's render thread and the real output's
// (in a live preview) paint the theme copies (GL on llvmpipe): monitor choices, typed
// positions, margins and the network stream switched on and off, each moving the real output
// window, all end within a bound (no lock-order deadlock between the page's window locks and
// the render threads'), and the last write is the one the copies hold.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "../OptionsFrameFixture.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "LM.PresentationsRenderer.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.LiveOutput.FMX.h"

namespace {

using lmrtest::Num;
using lmrtest::OptionsFrameQt;
using lmrtest::TMainWindowProbe;
using lmrtest::TWritingOptionsWindow;

class OutputPageThreads : public OptionsFrameQt {};

TEST_F(OutputPageThreads, ControlsWriteWhileThePreviewAndTheOutputPaint) {
#if defined(__SANITIZE_THREAD__)
  // As in the page's own stress: under the thread sanitizer the form stays hidden and the
  // renderers paint their targets alone.
  ShowPage = false;
#endif
  auto* Writer = new TWritingOptionsWindow;
  Window = Writer;
  WindowRef = Writer;
  SetActiveOptionsForm(Writer);
  TMainWindowProbe Main;
  std::unique_ptr<TForm_LiveOutput> Out(TForm_LiveOutput::CreateWithTag(nullptr, 1));
  Out->Init(dtMain, nullptr);
  Main.LiveOutput = Out.get();
  SetMainIntf(&Main);
  struct TClear {
    ~TClear() { SetMainIntf(nullptr); }
  } Clear;
  SetMonitor(Live.get(), u"Live", u"Enabled", dtBoolean, Variant(true));

  TFrame_Options* F = MakePage(fotLive);
  Writer->Pages.push_back(F);
  if (ShowPage) ShowForm();
  ASSERT_TRUE(F->Init(MakePreview(), Live.get(), Nursery.get(), Message.get()));
  F->StartLivePreview();
  ASSERT_TRUE(F->PreviewLiveOutput());
  TkvPresentationsRenderer* Preview = F->FramePreviewOutput()->PresentationWin()->Renderer();
  TkvPresentationsRenderer* Output = Out->Frame_LiveOutput->PresentationWin()->Renderer();
  ASSERT_NE(Preview, nullptr);
  ASSERT_NE(Output, nullptr);

  lmrtest::TPaintRequester Painter({Preview, Output});
  const auto Start = std::chrono::steady_clock::now();
#if defined(__SANITIZE_THREAD__)
  constexpr int32_t Rounds = 10;
#else
  constexpr int32_t Rounds = 80;
#endif
  for (int32_t I = 0; I < Rounds; ++I) {
    F->ComboBox_SelectMonitor->SetItemIndex(0);
    F->SpinEdit_CustomLeft->SetValue(10 + I);
    F->SpinEdit_CustomWidth->SetValue(640 + I);
    F->SpinEdit_MarginLeft->SetValue(I % 20);
    if (I % 10 == 0) {
      F->ComboBox_SelectMonitor->SetItemIndex(F->NewTekIdx());
      F->ComboBox_SelectMonitor->SetItemIndex(F->CustomIdx());
      Pump();
    }
  }
  const auto Elapsed = std::chrono::steady_clock::now() - Start;
  Painter.Stop();
  EXPECT_LT(Elapsed, std::chrono::seconds(120)) << "the writes end within the bound";
  EXPECT_GT(Painter.Requests(), 0);
  EXPECT_EQ(F->LockPreviewOutputCount(), 0);
  const String S = u"Live_Output_Monitor";
  EXPECT_EQ(Num(F->PrevGlobalTheme()->GetGlobalStylePropertyValue(u"C", S, u"Monitor_Number")), -1);
  EXPECT_EQ(Num(F->PrevGlobalTheme()->GetGlobalStylePropertyValue(u"C", S, u"Left")), 10 + Rounds - 1);
  EXPECT_EQ(Num(F->ScreenGlobalTheme()->GetGlobalStylePropertyValue(u"C", S, u"Width")), 640 + Rounds - 1)
      << "the output's copy too";
  EXPECT_EQ(Out->CustomOutputRect().Width(), 640 + Rounds - 1) << "the real window follows";
  Window->ModalResult = mrOk;
  F->EndLivePreview();
  delete F;
}

}  // namespace
