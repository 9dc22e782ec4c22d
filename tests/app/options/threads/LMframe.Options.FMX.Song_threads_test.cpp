// The Song page's controls write while the render threads of the preview and of the real
// output (the live preview running) paint the same theme copies and sample presentations (GL on
// llvmpipe): the label switch, the copyright switch, font sizes with the band placed again, the
// licence typed key by key and first slide only all end within a bound (no lock-order deadlock
// between the page's locks and the render threads'), and both copies hold the last values.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../OptionsFrameFixture.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "LM.PresentationsRenderer.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "System.UITypes.h"

namespace {

using lmrtest::Num;
using lmrtest::OptionsFrameQt;
using lmrtest::TMainWindowProbe;

class SongPageThreads : public OptionsFrameQt {};

TEST_F(SongPageThreads, ControlsWriteWhileThePreviewAndTheOutputPaint) {
#if defined(__SANITIZE_THREAD__)
  // Under the thread sanitizer a paint of the form on the software canvas takes seconds: the
  // form stays hidden, as the page stress's does, and the renderers paint their targets alone.
  ShowPage = false;
#endif
  TMainWindowProbe Main;
  TForm_LiveOutput* Out = TForm_LiveOutput::CreateWithTag(Form.get(), 1);
  Out->Init(dtMain, nullptr);
  Main.LiveOutput = Out;
  SetMainIntf(&Main);
  struct TClear {
    ~TClear() { SetMainIntf(nullptr); }
  } Clear;
  SetMonitor(Live.get(), u"Live", u"Enabled", dtBoolean, Variant(true));
  TFrame_Options* F = InitPage(fotLive);
  ASSERT_TRUE(F->OutputEnabled());
  Window->Pages.push_back(F);
  F->StartLivePreview();
  ASSERT_TRUE(F->PreviewLiveOutput());
  TkvSlideElement* Prev = F->PrevCopyrightElement();
  TkvSlideElement* Screen = F->ScreenCopyrightElement();
  ASSERT_NE(Prev, nullptr);
  ASSERT_NE(Screen, nullptr);
  TkvPresentationsRenderer* Renderers[] = {F->FramePreviewOutput()->PresentationWin()->Renderer(),
                                           Out->Frame_LiveOutput->PresentationWin()->Renderer()};
  for (TkvPresentationsRenderer* R : Renderers) ASSERT_NE(R, nullptr);

  lmrtest::TPaintRequester Painter({Renderers[0], Renderers[1]});
  const auto Start = std::chrono::steady_clock::now();
#if defined(__SANITIZE_THREAD__)
  // Each round costs many times as much under the thread sanitizer: fewer rounds.
  constexpr int32_t Rounds = 12;
#else
  constexpr int32_t Rounds = 100;
#endif
  for (int32_t I = 0; I < Rounds; ++I) {
    F->CheckBox_SongShowLabels->SetIsChecked(I % 2 == 0);
    F->CheckBox_SongCopyrightVisible->SetIsChecked(I % 3 != 0);
    F->SetElementTextStyleValue(Prev, Screen, 103, u"Font_Size", dtNumeric, Variant(0.05 + (I % 20) * 0.01));
    F->CopyrightFontEdited(nullptr);
    F->Edit_CopyrightInfo->InsertKey(0, char16_t(u'0' + I % 10), {});
    if (I % 4 == 3)
      for (int32_t K = 0; K < 4; ++K) F->Edit_CopyrightInfo->InsertKey(vkBack, 0, {});
    F->CheckBox_CopyrightFirstSlideOnly->SetIsChecked(I % 2 == 1);
    if (I % 25 == 0) {
      F->UpdatePreview();
      Pump();
    }
  }
  const auto Elapsed = std::chrono::steady_clock::now() - Start;
  Painter.Stop();
  EXPECT_LT(Elapsed, std::chrono::seconds(120)) << "the writes end within the bound";
  EXPECT_GT(Painter.Requests(), 0);
  EXPECT_EQ(F->LockPreviewOutputCount(), 0);
  // The last round's values, in both copies: the block's visibility, the size (cut to 0.15
  // when the block shows and twice it is above 0.3) and its band, the licence the box shows,
  // first slide only.
  const int32_t Last = Rounds - 1;
  const bool Visible = Last % 3 != 0;
  const double Written = 0.05 + (Last % 20) * 0.01;
  // A hidden block has no band: its size is not cut, and its disabled boxes read unchecked.
  const double Size = Visible && 2 * Written > 0.3 ? 0.15 : Written;
  for (TkvSlideElement* E : {Prev, Screen}) {
    EXPECT_EQ(E->Hidden(), !Visible);
    EXPECT_NEAR(Num(E->GetStylePropertyValue(u"Text_Style_103", u"Font_Size")), Size, 1e-9);
    EXPECT_NEAR(E->Height(), Visible ? 2 * Size : 0, 1e-6);
    EXPECT_EQ(VarToStr(E->GetStylePropertyValue(u"Song_Copyright_Attributes", u"License_Info")),
              F->Edit_CopyrightInfo->Text());
    EXPECT_EQ(E->GetStylePropertyValue(u"Song_Copyright_Attributes", u"First_Slide_Only").AsBoolean(),
              Visible && Last % 2 == 1);
  }
  F->EndLivePreview();
  delete F;
  delete Out;
}

}  // namespace
