// The status strip under a list: its count texts, its width, and the busy indicator that
// shows only when loading takes 1500 ms.
#include "LMframe.LoadingStatus.FMX.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FMX.Layouts.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Forms.FMX.h"
#include "ShellPictures.h"

namespace {

class LoadingStatus : public ::testing::Test {
 protected:
  // Frame has no owner, so the unique_ptr alone deletes it. The two nouns are set before any count
  // arrives, because DataChanged builds its text from them.
  void SetUp() override {
    Frame.reset(new TFrame_LoadingStatus(nullptr));
    Frame->SetPostFix(u"song");
    Frame->SetPostFixPlural(u"songs");
  }
  // Declared before Frame, so that the frame, destroyed first, still finds the fake platform and
  // its timers.
  TFakePlatform Platform;
  std::unique_ptr<TFrame_LoadingStatus> Frame;
};

TEST_F(LoadingStatus, TheCountTexts) {
  struct TCase {
    int32_t Selected, Count;
    TkvCollectionLoadContext Context;
    const char16_t* Text;
  };
  // The singular is used for a count of 1 only, so 0 gives "0 songs". A selection is mentioned
  // from two items on: 1 of 10 gives plain "10 songs", 2 of 10 adds the second part. The context
  // comes last, after the selection.
  for (const TCase& C : std::vector<TCase>{{1, 1, clcAll, u"1 song"},
                                           {0, 0, clcAll, u"0 songs"},
                                           {1, 10, clcAll, u"10 songs"},
                                           {2, 10, clcAll, u"10 songs  |  2 songs selected"},
                                           {0, 3, clcInclusions, u"3 songs (inclusions)"},
                                           {3, 4, clcExclusions, u"4 songs  |  3 songs selected (exclusions)"}}) {
    Frame->DataChanged(C.Selected, C.Count, C.Context);
    EXPECT_EQ(Frame->Label_Status->Text(), C.Text);
    // The strip is as wide as its text plus 16, and follows each new text.
    EXPECT_FLOAT_EQ(Frame->Width(), Frame->Label_Status->Width() + 16);
  }
  Frame->DataChanged(2, 10, clcInclusions);
  // In a 20 px panel of a kit form, so that its label takes the kit's style.
  std::unique_ptr<TkvForm> Host(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
  auto* Panel = new TLayout(Host.get());
  Panel->SetParent(Host.get());
  Panel->SetAlign(TAlignLayout::Top);
  Panel->SetHeight(20);
  Frame->SetParent(Panel);
  Frame->Label_Status->ApplyStyleLookup();
  // Sent again because the style just applied can change the label's measured width, and the
  // frame's width must follow it.
  Frame->DataChanged(2, 10, clcInclusions);
  EXPECT_FLOAT_EQ(Frame->Width(), Frame->Label_Status->Width() + 16);
  shelltest::PaintShellPicture(Frame.get(), Frame->Width(), Frame->Height(), 0xFFFFFFFF, "loading-status.png");
  // Host dies at the end of this body, before the fixture's Frame. A parent frees its children, so
  // the frame must leave the panel first or it would be deleted twice.
  Frame->SetParent(nullptr);
}

TEST_F(LoadingStatus, TheIndicatorShowsOnlyAfterTheDelay) {
  // Loaded within the delay: never shown.
  Frame->BeforeDataChanged();
  // 1400 ms is short of the 1500. DataChanged must stop the timer, or the next 3000 ms would bring
  // up the indicator over loaded data.
  Platform.Timers->Advance(1400);
  Frame->DataChanged(0, 5, clcAll);
  Platform.Timers->Advance(3000);
  EXPECT_FALSE(Frame->Loading_Indicator->Visible());
  EXPECT_EQ(Frame->Label_Status->Text(), u"5 songs");

  // A new load restarts the delay.
  Frame->BeforeDataChanged();
  Platform.Timers->Advance(1000);
  Frame->BeforeDataChanged();
  // Now 2000 ms after the first notice but only 1000 after the second, so still hidden. The next
  // 500 reach exactly 1500 from the second.
  Platform.Timers->Advance(1000);
  EXPECT_FALSE(Frame->Loading_Indicator->Visible());
  Platform.Timers->Advance(500);
  EXPECT_TRUE(Frame->Loading_Indicator->Visible());
  EXPECT_TRUE(Frame->Loading_Indicator->Enabled());
  EXPECT_EQ(Frame->Label_Status->Text(), u"loading...");
  EXPECT_FLOAT_EQ(Frame->Width(), Frame->Label_Status->Width() + Frame->Loading_Indicator->Width() + 16);
  // The timer fires once for each load and then stays off.
  EXPECT_FALSE(Frame->Timer->Enabled());

  Frame->DataChanged(0, 1, clcAll);
  EXPECT_FALSE(Frame->Loading_Indicator->Visible());
  EXPECT_EQ(Frame->Label_Status->Text(), u"1 song");
}

}  // namespace
