// The Scripture page's controls write (profile keys, the reference margins, the verse-number
// style, the sample passage rebuilt on the preview and on the real output) while the
// preview's and the real output's render threads paint the same copies (GL on llvmpipe): all
// rounds end within a bound (no lock-order deadlock between the page's locks, the sample's
// theme-then-presentation locks and the render threads'), and both samples show the last
// settings.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "../OptionsFrameFixture.h"
#include "FMX.TabControl.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "LM.PresentationsRenderer.h"
#include "LM.ShowController.h"
#include "LM.SlideElementText.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.LiveOutput.FMX.h"

namespace {

using lmrtest::Num;
using lmrtest::OptionsFrameQt;
using lmrtest::TMainWindowProbe;

class ScripturePageThreads : public OptionsFrameQt {
 protected:
  static String SampleText(TkvPresentation* P) {
    TkvSlide* S = P ? P->FindSlideByUID(u"SCRIPTURE") : nullptr;
    TkvSlideElement* E = S ? S->FindElementByUID(u"CONTENT_SCRIPTURE") : nullptr;
    auto* R = E ? dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource()) : nullptr;
    return R ? R->Text() : String();
  }
};

TEST_F(ScripturePageThreads, ControlsWriteWhileBothOutputsPaint) {
#if defined(__SANITIZE_THREAD__)
  // The form's software paints are slow under the thread sanitizer: the form stays hidden and
  // the renderers paint their targets alone.
  ShowPage = false;
#endif
  TMainWindowProbe Probe;
  TForm_LiveOutput* Out = TForm_LiveOutput::CreateWithTag(Form.get(), 1);
  Out->Init(dtMain, nullptr);
  Probe.LiveOutput = Out;
  SetMainIntf(&Probe);
  struct TClear {
    ~TClear() { SetMainIntf(nullptr); }
  } Clear;
  SetMonitor(Live.get(), u"Live", u"Enabled", dtBoolean, Variant(true));
  bool Ok = false;
  TFrame_Options* F = InitPage(fotLive, &Ok);
  ASSERT_TRUE(Ok);
  F->TabControl_Main->SetTabIndex(2);
  Window->ActiveTab = 2;
  Window->Context = pcScripture;
  F->UpdatePreview();
  F->StartLivePreview();
  ASSERT_TRUE(F->PreviewLiveOutput());
  TkvPresentationsRenderer* Preview = F->FramePreviewOutput()->PresentationWin()->Renderer();
  TkvPresentationsRenderer* Output = Out->Frame_LiveOutput->PresentationWin()->Renderer();
  ASSERT_NE(Preview, nullptr);
  ASSERT_NE(Output, nullptr);
  TkvPresentation* Screen = Out->Frame_LiveOutput->PresentationWin()->ShowController()->CurrentPresentation();
  ASSERT_NE(Screen, nullptr);

  lmrtest::TPaintRequester Painter({Preview, Output});
  const auto Start = std::chrono::steady_clock::now();
#if defined(__SANITIZE_THREAD__)
  constexpr int32_t Rounds = 16;
#else
  constexpr int32_t Rounds = 60;
#endif
  for (int32_t I = 0; I < Rounds; ++I) {
    const bool Odd = I % 2 == 1;
    F->CheckBox_ScriptureAbbreviateBookNames->SetIsChecked(Odd);
    F->ComboBox_ScriptureRefLocation->SetItemIndex(I % 3);
    F->CheckBox_ScriptureRefIndent->SetIsChecked(Odd);
    F->CheckBox_ScriptureShowVesreNumbers->SetIsChecked(!Odd);
    F->CheckBox_ScriptureBreakOnNewVerse->SetIsChecked(I % 4 == 0);
    if (I % 25 == 0) Pump();
  }
  const auto Elapsed = std::chrono::steady_clock::now() - Start;
  Painter.Stop();
  EXPECT_LT(Elapsed, std::chrono::seconds(60)) << "the writes end within the bound";
  EXPECT_GT(Painter.Requests(), 0);
  // The last round: abbreviated, the reference after the verses unless "Before Each Slide",
  // two verses.
  const int32_t Last = Rounds - 1;
  ASSERT_EQ(Last % 2, 1);
  for (TkvPresentation* P : {F->PrevPresentation(), Screen}) {
    const String Text = SampleText(P);
    const size_t Reference = Text.find(u"GEN 1:1-2 (KJV)");
    const size_t Verse2 = Text.find(u"And the earth");
    ASSERT_NE(Reference, String::npos) << UTF16ToUTF8(Text);
    ASSERT_NE(Verse2, String::npos) << UTF16ToUTF8(Text);
    EXPECT_EQ(Reference < Verse2, Last % 3 == 0) << UTF16ToUTF8(Text);
  }
  EXPECT_DOUBLE_EQ(Num(F->PrevScriptureElement()->GetStylePropertyValue(u"Text_Style_202", u"Left_Margin")), 0.06);
  F->EndLivePreview();
  delete F;
  delete Out;
}

}  // namespace
