// The Alerts page's controls write while the preview's and the real output's render threads
// paint the same theme copies (GL on llvmpipe, the live preview on): enable boxes, fonts
// (the cap and the next-item band), opacity, colours, locations and formats of every layer
// end within a bound, no lock-order deadlock with the render threads, and the copies hold the
// last values written.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../OptionsFrameFixture.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "LM.PresentationsRenderer.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.LiveOutput.FMX.h"

namespace {

using lmrtest::Num;
using lmrtest::OptionsFrameQt;
using lmrtest::TMainWindowProbe;

class AlertsPageThreads : public OptionsFrameQt {};

TEST_F(AlertsPageThreads, TheLayersAreWrittenWhileBothOutputsPaint) {
#if defined(__SANITIZE_THREAD__)
  // A paint of the form on the software canvas is slow under the thread sanitizer: the form
  // stays hidden and the renderers paint their targets alone; a round waits for frames of
  // both renderers many times over, so few rounds.
  ShowPage = false;
  constexpr int32_t Rounds = 4;
#else
  constexpr int32_t Rounds = 20;
#endif
  for (const TkvOptionsType Kind : {fotFoldBack, fotLive}) {
    SCOPED_TRACE(int(Kind));
    TMainWindowProbe Main;
    TForm_LiveOutput* Out = TForm_LiveOutput::CreateWithTag(Form.get(), 1);
    Out->Init(dtMain, nullptr);
    (Kind == fotLive ? Main.LiveOutput : Main.FoldBackOutput) = Out;
    SetMainIntf(&Main);
    struct TClear {
      ~TClear() { SetMainIntf(nullptr); }
    } Clear;
    TkvPresentation* G = Kind == fotLive ? Live.get() : FoldBack.get();
    SetMonitor(G, Kind == fotLive ? u"Live" : u"FoldBack", u"Enabled", dtBoolean, Variant(true));
    bool Ok = false;
    TFrame_Options* F = InitPage(Kind, &Ok);
    ASSERT_TRUE(Ok);
    ASSERT_EQ(F->FormOutput(), Out);
    F->StartLivePreview();
    ASSERT_TRUE(F->PreviewLiveOutput());
    TkvPresentationsRenderer* Preview = F->FramePreviewOutput()->PresentationWin()->Renderer();
    TkvPresentationsRenderer* Real = Out->Frame_LiveOutput->PresentationWin()->Renderer();
    ASSERT_NE(Preview, nullptr);
    ASSERT_NE(Real, nullptr);

    lmrtest::TPaintRequester PreviewPainter({Preview}), RealPainter({Real});
    const auto Start = std::chrono::steady_clock::now();
    for (int32_t I = 0; I < Rounds; ++I) {
      const bool On = I % 2 == 0;
      const float Opacity = float(20 + I % 80);
      F->TrackBar_MessageOpacity->SetValue(Opacity);
      F->MessageColorSelected(nullptr, 0, On ? 0xFF2040A0 : 0);
      F->ComboBox_MessageLocation->SetItemIndex(I % 2);
      F->TrackBar_MessageScrollSpeed->SetValue(float(I % 100));
      if (Kind == fotLive) {
        F->CheckBox_NurseryEnabled->SetIsChecked(On);
        F->SetElementTextStyleValue(F->PrevNurseryAlertElement(), nullptr, 500, u"Font_Size", dtNumeric,
                                    Variant(0.2 + I * 1e-3));
        F->NurseryFontChanged(nullptr);
        F->TrackBar_NurseryOpacity->SetValue(Opacity);
        F->ComboBox_NurseryLocation->SetItemIndex(I % 4);
      } else {
        F->CheckBox_NextItemEnabled->SetIsChecked(true);
        F->CheckBox_NextItemTwoLines->SetIsChecked(On);
        F->CheckBox_ClockEnabled->SetIsChecked(On);
        F->CheckBox_ServiceIntervalEnabled->SetIsChecked(!On);
        F->SetElementTextStyleValue(F->PrevNextItemElement(), nullptr, 400, u"Font_Size", dtNumeric,
                                    Variant(0.1 + I * 1e-3));
        F->NextItemFontChanged(nullptr);
        F->TrackBar_ClockOpacity->SetValue(Opacity);
        F->ClockColorSelected(nullptr, 0, On ? 0xFF00A000 : 0xFF800000);
        F->ComboBox_ClockLocation->SetItemIndex(I % 4);
        F->ComboBox_ClockFormat->SetItemIndex(I % 6);
      }
      if (I % 20 == 0) Pump();
    }
    const auto Elapsed = std::chrono::steady_clock::now() - Start;
    PreviewPainter.Stop();
    RealPainter.Stop();
    EXPECT_LT(Elapsed, std::chrono::seconds(120)) << "the writes end within the bound";
    EXPECT_GT(PreviewPainter.Requests() + RealPainter.Requests(), 0);
    const float Last = float(20 + (Rounds - 1) % 80);
    EXPECT_EQ(Num(F->PrevMessageAlertElement()->GetStylePropertyValue(u"Background", u"Opacity")), Last);
    if (Kind == fotFoldBack) {
      const double A = 0.1 + (Rounds - 1) * 1e-3;
      const double H = (Rounds - 1) % 2 == 0 ? 2 * A : A;
      EXPECT_NEAR(F->PrevNextItemElement()->Height(), H, 1e-6);
      EXPECT_NEAR(F->ScreenNextItemElement()->Height(), H, 1e-6) << "the real output's copy moved too";
    }
    F->EndLivePreview();
    delete F;
    delete Out;
  }
}

}  // namespace
