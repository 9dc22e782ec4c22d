// The element's text scrolling on a test clock: positions by speed and output width, rebasing
// on a speed change, the vertical slide-in and the stored speeds that packages carry.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include "LM.PresentationsLoaderOps.h"
#include "ModelTestSupport.h"
#include "System.Clock.h"
#include "TestShowController.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;

class Scroll : public ::testing::Test {
 protected:
  void SetUp() override {
    SC.SetOutputSize(TRect(0, 0, 1920, 1080));
    P = SC.List()->CreatePresentation(ptSong);
    S = AddSlide(P);
    E = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT");
  }
  // Starts a horizontal scroll at Speed.
  void Start(int32_t Speed) {
    E->SetScrollSpeed(Speed);
    E->SetScrollDir(kvHorz);
    E->SetScrolling(true);
  }

  TTestClock Clock{5000};
  TModelController SC;
  TkvPresentation* P = nullptr;
  TkvSlide* S = nullptr;
  TkvSlideElement* E = nullptr;
};

}  // namespace

TEST_F(Scroll, OneScreenWidthPerPeriodOnOneScreenOrAWall) {
  struct Case {
    const char* Name;
    TRect Output;
    int32_t Speed;
    uint64_t Ms;
    float Pos;
  } Cases[] = {
      {"speed 50", TRect(0, 0, 1920, 1080), 50, 4000, 960},
      {"three screens side by side", TRect(0, 0, 5760, 1080), 50, 4000, 960},
      {"speed 0", TRect(0, 0, 1920, 1080), 0, 7500, 960},
      {"speed 100", TRect(0, 0, 1920, 1080), 100, 500, 960},
      // A stored speed above 100 would give a period of 20 ms at 107 and a negative one from 108
      // on: it runs as 100, forwards.
      {"speed 107", TRect(0, 0, 1920, 1080), 107, 500, 960},
      {"speed 150", TRect(0, 0, 1920, 1080), 150, 500, 960},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    SC.SetOutputSize(C.Output);
    E->SetScrollDir(kvNone);
    Start(C.Speed);
    EXPECT_EQ(E->ScrollPos(), 0);
    Clock.Advance(C.Ms);
    EXPECT_EQ(E->ScrollPos(), C.Pos);
    E->SetScrolling(false);
    Clock.Advance(1000);
    EXPECT_EQ(E->ScrollPos(), C.Pos) << "stopped, it stays";
  }
  EXPECT_EQ(E->GetStylePropertyValue(u"Text_Format", u"ScrollSpeed").AsInteger(), 150) << "the stored value is kept";
}

TEST_F(Scroll, AMessageSpeedChangeRunsOnFromWhereTheTextWas) {
  TkvPresentation* Global = P->Themes()->CreatePresentation(ptSongTheme);
  Global->SetUID(u"GLOBAL");
  SC.SetOutputSize(TRect(0, 0, 1920, 1080));
  E->SetUID(u"MESSAGE_ALERT");
  Start(50);
  EXPECT_EQ(E->ScrollSpeed(), 50);
  Clock.Advance(4000);
  EXPECT_EQ(E->ScrollPos(), 960);
  E->SetScrollSpeed(100);  // 1000 ms a screen from here
  EXPECT_EQ(E->ScrollPos(), 960) << "no jump";
  Clock.Advance(250);
  EXPECT_EQ(E->ScrollPos(), 960 + 480);
  // A new direction starts again from 0, stopped.
  E->SetScrollDir(kvStatic);
  Clock.Advance(1000);
  EXPECT_EQ(E->ScrollPos(), 0);
  EXPECT_FALSE(E->Scrolling());
}

TEST_F(Scroll, TheVerticalScrollSlidesInOverThreeSecondsThenCompletes) {
  E->SetPositionLow(0, 0.5f, 1, 0.25f);
  const float H = E->ScreenDims().Height;
  ASSERT_GT(H, 0);
  E->SetScrollVOffset(10);
  E->SetScrollDir(kvHorz);
  EXPECT_EQ(E->ScrollVPos(), 10) << "only a vertical scroll moves it";
  E->SetScrollDir(kvVert);
  EXPECT_FALSE(E->ScrollCompleted());
  E->SetScrolling(true);
  EXPECT_FLOAT_EQ(E->ScrollVPos(), 10 - H);
  Clock.Advance(400);
  const float Early = E->ScrollVPos();
  EXPECT_GT(Early, 10 - H);
  EXPECT_LT(Early, 10);
  EXPECT_FALSE(E->ScrollCompleted());
  Clock.Advance(2800);  // 3.2 s in
  EXPECT_FLOAT_EQ(E->ScrollVPos(), 10);
  EXPECT_TRUE(E->ScrollCompleted());
  EXPECT_FALSE(E->Scrolling()) << "completing stops it";
}
