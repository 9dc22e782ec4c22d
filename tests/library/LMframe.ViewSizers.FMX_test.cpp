// The view-size popups on the class library's fake platform, each opened modally at a button
// of a form: the slide sizer's positions, snapping and extra view, the library sizers' values,
// size-only mode and collection-load choice, and the picture of three of them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "../uses/ui/KitTestStyles.h"
#include "FMX.Forms.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Forms.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.RadioButton.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "LMframe.MediaViewSizer.FMX.h"
#include "LMframe.ScriptureViewSizer.FMX.h"
#include "LMframe.SlideViewSizer.FMX.h"
#include "LMframe.SongViewSizer.FMX.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "System.Thread.h"

namespace {

// Repeats until CheckSynchronize finds nothing queued, since a queued call may queue another. The
// zero timeout means it does not wait for work that arrives later.
void Pump() {
  while (CheckSynchronize(0)) {
  }
}

class ViewSizers : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLMframeSlideViewSizerClasses();
    RegisterLMframeResourceViewSizerClasses();
    RegisterKVFormsClasses();
    Platform.Windows->FrameMargins = TWindowBorder();
    lmrtest::LoadKitStyles(Kit, Controls);
    Main.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Main->SetBoundsF(100, 100, 800, 700);
    Main->Show();
    // Main owns Target, so the raw pointer is valid until TearDown resets Main and needs no delete
    // of its own.
    Target = new TControl(Main.get());
    Target->SetBounds(20, 20, 100, 24);
    Target->SetParent(Main.get());
  }
  void TearDown() override {
    // The handler still holds the last Action, whose references point into a finished test body,
    // so it goes first. The first Pump then runs leftover calls while the form exists, and the
    // second runs what its destruction queued before the styles are freed.
    Platform.Windows->OnModalStart = nullptr;
    Pump();
    Main.reset();
    Pump();
    lmrtest::FreeKitStyles(Kit, Controls);
  }
  // Pops Frame up at the target; Action runs once the popup has set its initial state.
  template <class T>
  TModalResult Open(T& Frame, std::function<void(TCommonCustomForm*)> Action) {
    // OnModalStart only queues the work; the popup's modal loop then runs it. ForceQueue is needed
    // because a plain Queue on the main thread would call at once. Action and F are captured by
    // value, as this handler has returned by then.
    Platform.Windows->OnModalStart = [Action](TCommonCustomForm* F, const std::vector<TCommonCustomForm*>&) {
      TThread::ForceQueue(nullptr, [Action, F] {
        F->PaintRects({TRectF(0, 0, 10, 10)});
        Action(F);
      });
    };
    // Popup returns only when the modal run ends, so Action may refer to the caller's locals, but
    // it has to close the popup or cause it to close.
    return Frame.Popup(Target, TPlacement::Bottom, false);
  }
  // The frame has no owner, so the returned pointer alone frees it. As a local of the test body it
  // is gone before TearDown resets Main, the form it was adopted to.
  template <class T>
  std::unique_ptr<T> Make() {
    std::unique_ptr<T> F(TFrame::Create<T>(nullptr));
    TFrame_BasePopup::AdoptFrame(F.get(), Main.get());
    return F;
  }

  // Declared first and therefore destroyed last, after the form and the style books.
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
  // Takes a pointer to member because the table is built before any frame exists; the button is
  // looked up in the frame that the case opens.
  auto Click = [](TkvSpeedButton* TFrame_SlideViewSizer::*B) {
    return [B](TFrame_SlideViewSizer& S) { (S.*B)->OnClick(S.*B); };
  };
  auto Track = [](float V) { return [V](TFrame_SlideViewSizer& S) { S.TrackBar->SetValue(V); }; };
  // The track runs against the position: position = 100 - track value. Small Icons (0) is at 100
  // and Large Icons (100) at 0, so Track(101) is one step into the extra range and falls back to
  // 100, position 0.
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
        // The end of the extra range is read from the track, not assumed. With a maximum of 140
        // the middle would be 120, and setting 122 has to jump to 140.
        const float Middle = 100 + (S->TrackBar->Max() - 100) / 2;
        S->TrackBar->SetValue(Middle + 2);
        EXPECT_EQ(S->TrackBar->Value(), S->TrackBar->Max());
      }
      // A clicked button may already have set a result; the popup is closed here only if none has.
      if (S->PopupResult() == mrNone) S->CloseUp();
    });
    // Only -1 without an extra item is changed on opening, to 0. With an extra item -1 stays -1.
    EXPECT_EQ(Opened, C.Start < 0 && C.Extra.empty() ? 0 : C.Start) << "the track opens where Position asked";
    EXPECT_EQ(S->Position(), C.Expected);
    if (C.ExpectedMax > 0)
      EXPECT_EQ(Max, C.ExpectedMax);
    else
      EXPECT_GT(Max, 100) << "the range above 100 belongs to the extra item";
    // A lower bound only: opening at 50 and closing without any action must already report a
    // change.
    EXPECT_GE(Changes, C.Act || C.Start != 0 ? 1 : 0);
  }
}

TEST_F(ViewSizers, LibrarySizerValuesAndTheCollectionChoice) {
  struct TCase {
    const char* What;
    bool SizeOnly;
    float Start;
    const char16_t* Button;  // clicked inside the popup (nil: none)
    float Track;             // the track where the popup opened (-1: the maximum, -2: Details, rounded)
    float Expected;          // GetValue afterwards
  };
  // Here too the track is 100 minus the value: 99 opens at 1 and 40 at 60. Negative values lie
  // above 100 as Details, except in size-only mode, where the track ends at 100 and -1 becomes
  // size 100 at track 0.
  const TCase Cases[] = {
      {"0 sits at List", false, 0, nullptr, 100, 0},
      {"99 sits at Large Icons", false, 99, nullptr, 1, 99},
      {"-1 sits at Details", false, -1, nullptr, -2, -1},
      {"-5 sits at the maximum and reads -1", false, -5, nullptr, -1, -1},
      {"Large Icons gives 99", false, 0, u"SpeedButton_LargeIcons", 100, 99},
      {"List gives 0", false, 50, u"SpeedButton_List", 50, 0},
      {"Details gives -1", false, 50, u"SpeedButton_Details", 50, -1},
      {"size only: 40 stays 40", true, 40, nullptr, 60, 40},
      {"size only: a negative value is the largest size", true, -1, nullptr, 0, 100},
      {"size only: Small Icons gives 0", true, 50, u"SpeedButton_SmallIcons", 50, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    auto M = Make<TFrame_MediaViewSizer>();
    const float FullHeight = M->Height();
    M->SetShowSizeOnly(C.SizeOnly);
    EXPECT_EQ(M->ShowSizeOnly(), C.SizeOnly);
    if (C.SizeOnly) {
      EXPECT_LT(M->Height(), FullHeight) << "the frame is shorter";
    }
    M->SetValue(C.Start);
    EXPECT_EQ(M->GetValue(), C.Start) << "stored until the popup is ready";
    int32_t Changes = 0;
    M->FOnChange = [&](TObject*) { ++Changes; };
    float Opened = 0, Max = 0;
    // Starts at -1 so that the check for 0 fails if the action never ran.
    int32_t ChangesAtOpen = -1;
    Open(*M, [&](TCommonCustomForm*) {
      ChangesAtOpen = Changes;
      Opened = M->TrackBar->Value();
      Max = M->TrackBar->Max();
      if (C.Button) {
        auto* B = dynamic_cast<TkvSpeedButton*>(M->FindComponent(C.Button));
        ASSERT_NE(B, nullptr);
        // OnClick is called directly and would work on a hidden button too, so the visibility of
        // its row is checked separately.
        ASSERT_TRUE(B->ParentControl()->Visible());
        // No CloseUp follows, because the click itself has to close the popup.
        B->OnClick(B);
      } else {
        M->CloseUp();
      }
    });
    EXPECT_EQ(ChangesAtOpen, 0) << "opening reports no change";
    // The maximum need not be a whole number: -1 opens at the maximum rounded, while -5 opens at
    // the exact maximum.
    EXPECT_EQ(Opened, C.Track == -1 ? Max : C.Track == -2 ? std::nearbyint(Max) : C.Track);
    if (C.SizeOnly) {
      EXPECT_EQ(Max, 100);
    } else {
      EXPECT_GT(Max, 100) << "List at 100, Details at the maximum";
    }
    EXPECT_EQ(M->GetValue(), C.Expected);
    EXPECT_EQ(Changes, C.Button ? 1 : 0);
  }
  // The scripture sizer: value 1, "Single Line View" clicked: closed, value 0.
  auto S = Make<TFrame_ScriptureViewSizer>();
  EXPECT_EQ(S->Height(), 147);
  S->SetValue(1);
  EXPECT_EQ(Open(*S, [&](TCommonCustomForm*) { S->SpeedButton_SingleLine->OnClick(S->SpeedButton_SingleLine); }), 1);
  EXPECT_EQ(S->GetValue(), 0);
  EXPECT_EQ(S->TrackBar->Max(), 1);
  // "Exclusions" closes at once and is read back; setting the choice does not close.
  auto Song = Make<TFrame_SongViewSizer>();
  EXPECT_EQ(Song->Height(), 90);
  Song->SetCollectionLoadCtx(clcInclusions);
  EXPECT_EQ(Song->CollectionLoadCtx(), clcInclusions);
  EXPECT_EQ(Song->PopupResult(), mrNone);
  bool StillOpen = false;
  EXPECT_EQ(Open(*Song,
                 [&](TCommonCustomForm*) {
                   Song->RadioButton_Exclusions->SetIsChecked(true);
                   // Read inside the action, right after the choice; once Open has returned the
                   // popup is closed in either case.
                   StillOpen = Song->PopupResult() == mrNone;
                 }),
            1);
  EXPECT_FALSE(StillOpen);
  EXPECT_EQ(Song->CollectionLoadCtx(), clcExclusions);
  // Hiding the collection section takes its height off the frame.
  auto Media = Make<TFrame_MediaViewSizer>();
  const float H = Media->Height();
  Media->SetShowCollectionCtx(false);
  EXPECT_EQ(Media->Height(), H - 83);
  EXPECT_FALSE(Media->ShowCollectionCtx());
}

// The slide, media and scripture popups side by side in test-output/library/view-sizers.png,
// each as its popup window drew it.
TEST_F(ViewSizers, ThePicture) {
  std::vector<std::unique_ptr<TBitmap>> Shots;
  auto Shoot = [&](TFrame_BasePopup& F) {
    Open(F, [&](TCommonCustomForm*) {
      if (TCustomPopupForm* W = F.Popup_Main->PopupForm()) {
        // Open has painted only a 10 x 10 corner, so the whole window is painted before its buffer
        // is copied.
        W->PaintRects({TRectF(0, 0, float(W->Width()), float(W->Height()))});
        auto Copy = std::make_unique<TBitmap>();
        Copy->Assign(W->Buffer());
        Shots.push_back(std::move(Copy));
      }
      // Ends the popup without a choice. A popup without a window adds no shot, which the count of
      // three below reports.
      F.SetPopupResult(mrCancel);
    });
  };
  auto Slide = Make<TFrame_SlideViewSizer>();
  Slide->SetExtraItem(u"Summary View");
  Slide->SetPosition(50);
  Shoot(*Slide);
  auto Media = Make<TFrame_MediaViewSizer>();
  Media->SetValue(0);
  Shoot(*Media);
  auto Scripture = Make<TFrame_ScriptureViewSizer>();
  Scripture->SetValue(1);
  Shoot(*Scripture);
  ASSERT_EQ(Shots.size(), 3u);
  int32_t W = 0, H = 0;
  for (auto& B : Shots) {
    // Each shot takes its width and a gap of 8: widths 100, 120 and 90 give 334, the last 8
    // staying empty at the right.
    W += B->Width() + 8;
    H = std::max(H, B->Height());
  }
  TBitmap Target(W, H);
  TCanvas* C = Target.Canvas();
  ASSERT_TRUE(C->BeginScene());
  // Shots lower than the highest one leave part of the target uncovered, which would otherwise not
  // be white.
  C->Clear(0xFFFFFFFF);
  float X = 0;
  for (auto& B : Shots) {
    const TRectF R(0, 0, float(B->Width()), float(B->Height()));
    C->DrawBitmap(B.get(), R, TRectF(X, 0, X + R.Width(), R.Height()), 1);
    X += R.Width() + 8;
  }
  // The scene ends before saving, so that all drawing has reached the bitmap.
  C->EndScene();
  std::filesystem::create_directories("test-output/library");
  // The path is relative to the working directory. The picture is for looking at; the test
  // compares no pixels.
  Target.SaveToFile(u"test-output/library/view-sizers.png");
}

}  // namespace
