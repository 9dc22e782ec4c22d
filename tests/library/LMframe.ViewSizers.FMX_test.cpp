// The view-size popups on the class library's fake platform, each opened modally at a button
// of a form: the slide sizer's positions, snapping and extra view, the library sizers' values,
// size-only mode and collection-load choice, and the picture of three of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "../uses/ui/KitTestStyles.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Forms.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.RadioButton.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "LMframe.SlideViewSizer.FMX.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "System.Thread.h"

namespace {

void Pump() {
  while (CheckSynchronize(0)) {
  }
}

class ViewSizers : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLMframeSlideViewSizerClasses();
    RegisterKVFormsClasses();
    Platform.Windows->FrameMargins = TWindowBorder();
    lmrtest::LoadKitStyles(Kit, Controls);
    Main.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Main->SetBoundsF(100, 100, 800, 700);
    Main->Show();
    Target = new TControl(Main.get());
    Target->SetBounds(20, 20, 100, 24);
    Target->SetParent(Main.get());
  }
  void TearDown() override {
    Platform.Windows->OnModalStart = nullptr;
    Pump();
    Main.reset();
    Pump();
    lmrtest::FreeKitStyles(Kit, Controls);
  }
  // Pops Frame up at the target; Action runs once the popup has set its initial state.
  template <class T>
  TModalResult Open(T& Frame, std::function<void(TCommonCustomForm*)> Action) {
    Platform.Windows->OnModalStart = [Action](TCommonCustomForm* F, const std::vector<TCommonCustomForm*>&) {
      TThread::ForceQueue(nullptr, [Action, F] {
        F->PaintRects({TRectF(0, 0, 10, 10)});
        Action(F);
      });
    };
    return Frame.Popup(Target, TPlacement::Bottom, false);
  }
  template <class T>
  std::unique_ptr<T> Make() {
    std::unique_ptr<T> F(TFrame::Create<T>(nullptr));
    TFrame_BasePopup::AdoptFrame(F.get(), Main.get());
    return F;
  }

  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit, Controls;
  std::unique_ptr<TkvForm> Main;
  TControl* Target = nullptr;
};

TEST_F(ViewSizers, SlideSizerPositionsSnappingAndTheExtraView) {
  struct TCase {
    const char* What;
    String Extra;
    int32_t Start;                                    // Position before the popup
    std::function<void(TFrame_SlideViewSizer&)> Act;  // inside the popup
    int32_t Expected;                                 // Position afterwards
    float ExpectedMax;                                // the track's maximum (0: above 100)
  };
  auto Click = [](TkvSpeedButton* TFrame_SlideViewSizer::*B) {
    return [B](TFrame_SlideViewSizer& S) { (S.*B)->OnClick(S.*B); };
  };
  auto Track = [](float V) { return [V](TFrame_SlideViewSizer& S) { S.TrackBar->SetValue(V); }; };
  const TCase Cases[] = {
      {"position 50 shows at 50", u"", 50, nullptr, 50, 100},
      {"Large Icons gives 100", u"", 50, Click(&TFrame_SlideViewSizer::SpeedButton_LargeIcons), 100, 100},
      {"Small Icons gives 0", u"", 50, Click(&TFrame_SlideViewSizer::SpeedButton_SmallIcons), 0, 100},
      {"Medium Icons gives 50", u"", 0, Click(&TFrame_SlideViewSizer::SpeedButton_MediumIcons), 50, 100},
      {"without extra item -1 is Small Icons", u"", -1, nullptr, 0, 100},
      {"just past Small Icons snaps back", u"Summary View", 20, Track(101), 0, 0},
      {"past the middle snaps to the extra view", u"Summary View", 20, nullptr, -1, 0},
      {"-1 opens at the extra view", u"Summary View", -1, nullptr, -1, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    auto S = Make<TFrame_SlideViewSizer>();
    S->SetExtraItem(C.Extra);
    S->SetPosition(C.Start);
    EXPECT_EQ(S->Position(), C.Start) << "stored until the popup is ready";
    int32_t Changes = 0;
    S->FOnChange = [&](TObject*) { ++Changes; };
    int32_t Opened = 0;
    float Max = 0;
    const std::string Name = C.What;
    Open(*S, [&, Name](TCommonCustomForm*) {
      Opened = S->Position();
      Max = S->TrackBar->Max();
      if (C.Act) {
        C.Act(*S);
      } else if (Name == "past the middle snaps to the extra view") {
        const float Middle = 100 + (S->TrackBar->Max() - 100) / 2;
        S->TrackBar->SetValue(Middle + 2);
        EXPECT_EQ(S->TrackBar->Value(), S->TrackBar->Max());
      }
      if (S->PopupResult() == mrNone) S->CloseUp();
    });
    EXPECT_EQ(Opened, C.Start < 0 && C.Extra.empty() ? 0 : C.Start) << "the track opens where Position asked";
    EXPECT_EQ(S->Position(), C.Expected);
    if (C.ExpectedMax > 0)
      EXPECT_EQ(Max, C.ExpectedMax);
    else
      EXPECT_GT(Max, 100) << "the range above 100 belongs to the extra item";
    EXPECT_GE(Changes, C.Act || C.Start != 0 ? 1 : 0);
  }
}

}  // namespace
