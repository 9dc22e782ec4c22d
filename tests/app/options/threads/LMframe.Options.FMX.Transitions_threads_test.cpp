// The Presentations and Transitions pages writing while the render threads of the preview and
// of the real output (in live preview) paint the same copies (GL on llvmpipe): content font
// copies into the deeper levels of both content elements, transition editor writes into both
// theme slides, and transition samples with their resets on the real output, all end within a
// bound (no lock-order deadlock with the render threads), and the copies hold the last write.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../OptionsFrameFixture.h"
#include "FMX.TabControl.h"
#include "FMX.Types.h"
#include "LM.PresentationsRenderer.h"
#include "LM.ShowController.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "LMframe.OptionsTransition.FMX.h"
#include "System.SysUtils.h"

namespace {

using lmrtest::Num;
using lmrtest::OptionsFrameQt;
using lmrtest::TMainWindowProbe;

class TransitionPagesThreads : public OptionsFrameQt {
 protected:
  void TearDown() override {
    SetMainIntf(nullptr);
    OptionsFrameQt::TearDown();
  }
  TMainWindowProbe Main;
};

TEST_F(TransitionPagesThreads, WritesWhileThePreviewAndTheOutputPaint) {
#if defined(__SANITIZE_THREAD__)
  // A paint of the form on the software canvas takes seconds under the thread sanitizer: the
  // form stays hidden and the renderers paint their targets alone.
  ShowPage = false;
#endif
  TForm_LiveOutput* Out = TForm_LiveOutput::CreateWithTag(Form.get(), 1);
  Out->Init(dtMain, nullptr);
  Main.LiveOutput = Out;
  SetMainIntf(&Main);
  SetMonitor(Live.get(), u"Live", u"Enabled", dtBoolean, Variant(true));
  Window->ActiveTab = 4;
  Window->Context = pcTransition;
  bool Ok = false;
  TFrame_Options* F = InitPage(fotLive, &Ok);
  ASSERT_TRUE(Ok);
  F->TabControl_Main->SetTabIndex(4);
  F->SelectTransitionType(0);
  F->StartLivePreview();
  ASSERT_TRUE(F->PreviewLiveOutput());
  F->UpdatePreview();
  TFrame_OptionsTransition* Editor = F->TransitionFrame(0);
  ASSERT_NE(Editor, nullptr);
  ASSERT_NE(Editor->CurrentScreenSlide(), nullptr);
  Editor->WriteValue(nullptr, u"UID", dtStr, Variant(String(u"kvDXBlend")));
  TkvSlideElement* Prev = F->PrevPresentationElement();
  TkvSlideElement* Screen = F->ScreenPresentationElement();
  ASSERT_NE(Prev, nullptr);
  ASSERT_NE(Screen, nullptr);
  TkvPresentationsRenderer* Renderers[] = {F->FramePreviewOutput()->PresentationWin()->Renderer(),
                                           Out->Frame_LiveOutput->PresentationWin()->Renderer()};
  for (TkvPresentationsRenderer* R : Renderers) ASSERT_NE(R, nullptr);

  lmrtest::TPaintRequester Painter({Renderers[0], Renderers[1]});
  const auto Start = std::chrono::steady_clock::now();
#if defined(__SANITIZE_THREAD__)
  constexpr int32_t Rounds = 30;
#else
  constexpr int32_t Rounds = 150;
#endif
  for (int32_t I = 0; I < Rounds; ++I) {
    F->SetElementTextStyleValue(Prev, Screen, 302, u"Font_Size", dtNumeric, Variant(0.05 + I * 1e-4));
    F->ContentFontChanged(nullptr);
    Editor->WriteValue(nullptr, u"Duration", dtInt, Variant(int32_t(100 + I)));
    if (I % 10 == 0) {
      // A sample on the real output, ended by the next preview update.
      F->TransitionPreviewRequested(Editor);
      F->UpdatePreview();
      Pump();
    }
  }
  // The editors' own preview timers may have started a sample meanwhile: the update ends it.
  F->UpdatePreview();
  const auto Elapsed = std::chrono::steady_clock::now() - Start;
  Painter.Stop();
  EXPECT_LT(Elapsed, std::chrono::seconds(120)) << "the writes end within the bound";
  EXPECT_GT(Painter.Requests(), 0);
  EXPECT_EQ(F->LockPreviewOutputCount(), 0);
  EXPECT_FALSE(F->Timer_TransitionReset->Enabled());
  for (TkvSlideElement* E : {Prev, Screen})
    EXPECT_NEAR(Num(E->GetStylePropertyValue(u"Text_Style_307", u"Font_Size")), 0.05 + (Rounds - 1) * 1e-4, 1e-9);
  EXPECT_EQ(Num(F->ScreenThemeSlide()->GetStylePropertyValue(u"TransitionIn", u"Duration")), 100 + Rounds - 1);
  F->EndLivePreview();
  delete F;
  delete Out;
}

}  // namespace
