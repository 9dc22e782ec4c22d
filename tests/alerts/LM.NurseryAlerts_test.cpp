// Nursery ids on a real nursery show controller's alert slide, with a test clock and the fake
// timer service: the joined text, the one re-armed timer, the delay options, and a wall clock
// moved across a daylight-saving change.
#include "LM.NurseryAlerts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FMX.Platform.h"
#include "KV.WordWrapUtils.Linux.h"
#include "LM.MessageAlerts.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.ShowController.h"
#include "LM.SlideElementText.h"
#include "ModelTestSupport.h"
#include "System.Clock.h"
#include "TestShowController.h"

namespace {

using lmrtest::TextOf;

class TNurseryController : public lmrtest::TCollectorDrain, public TkvShowController {
 public:
  ~TNurseryController() override { SetRenderer(nullptr); }
};

class NurseryAlerts : public ::testing::Test {
 protected:
  void SetUp() override {
    InitWordWrapUtilsLinux();
    TPlatformServices::Current().AddPlatformService<IFMXTimerService>(Ref<IFMXTimerService>(Timers.get()));
    SC.SetOutputSize(TRect(0, 0, 1920, 1080));
    Display = SC.PresentationList()->CreatePresentation(ptNursery);
    TkvPresentation* Global = Display->Themes()->CreatePresentation(ptTheme);
    Global->SetUID(u"GLOBAL");
    TkvSlide* S = lmrtest::AddSlide(Display);
    Alert = TkvPresentationsLoaderOps::CreateTextElement(S, u"NURSERY_ALERT");
    SC.SetCurrentSlide(S);
    ASSERT_NE(TextOf(Alert), nullptr);
  }
  void TearDown() override {
    List.reset();
    TPlatformServices::Current().RemovePlatformService<IFMXTimerService>();
  }
  // The display's nursery options, then a list on it.
  void Make(bool AutoRemove, int32_t Delay) {
    Display->GlobalTheme()->SetGlobalStylePropertyValue(u"P", u"Nursery_Attributes", u"Auto_Remove", dtBoolean,
                                                        Variant(AutoRemove));
    Display->GlobalTheme()->SetGlobalStylePropertyValue(u"P", u"Nursery_Attributes", u"Delay", dtInt, Variant(Delay));
    List = std::make_unique<TkvNurseryAlerts>();
    List->SetOnChanged([this](TObject* S) {
      EXPECT_EQ(S, List.get());
      ++Changes;
    });
    List->SetShowController(&SC);
  }
  // Both clocks move together.
  void Advance(int64_t Ms) {
    Clock.Advance(uint64_t(Ms));
    Timers->Advance(Ms);
  }
  // The element's text with its own characters (the plain text shows a no-break space as a
  // blank), without the paragraph's end.
  String Shown() {
    String T = TextOf(Alert)->Text();
    while (!T.empty() && (T.back() == u'\r' || T.back() == u'\n' || T.back() == u'\x2029')) T.pop_back();
    return T;
  }
  std::vector<String> IDs() {
    std::vector<String> R;
    for (int32_t I = 0; I < List->Count(); ++I) R.push_back(List->Items(I)->ID);
    return R;
  }

  TTestClock Clock{1000};
  Ref<TFakeTimerService> Timers = MakeRef<TFakeTimerService>();
  TNurseryController SC;
  TkvPresentation* Display = nullptr;
  TkvSlideElement* Alert = nullptr;
  std::unique_ptr<TkvNurseryAlerts> List;
  int32_t Changes = 0;
};

}  // namespace

TEST_F(NurseryAlerts, IdsJoinWithANoBreakSpaceAndAnIdAddedAgainMovesToTheEnd) {
  Make(false, 60000);
  EXPECT_EQ(List->Delay(), NurseryDelayNever);
  List->AddNurseryAlert(u"12");
  List->AddNurseryAlert(u"7");
  List->AddNurseryAlert(u"12");
  List->UpdateNurseryText();
  EXPECT_EQ(IDs(), (std::vector<String>{u"7", u"12"}));
  EXPECT_EQ(Shown(), u"7,\u00A012");
  EXPECT_EQ(List->IndexOfID(u"12"), 1);
  EXPECT_EQ(List->IndexOfID(u"7"), 0);
  List->AddNurseryAlert(u"a1");
  EXPECT_EQ(List->IndexOfID(u"A1"), -1) << "case-sensitive";
  EXPECT_EQ(List->Items(0)->DurationLeft(), NurseryDelayNever);

  // Without Auto_Remove nothing times out and no timer runs.
  Advance(10 * 60 * 60 * 1000);
  EXPECT_EQ(List->Count(), 3);
  EXPECT_FALSE(List->HasTimer());
  EXPECT_EQ(Timers->TimerCount(), 0);

  const int32_t Before = Changes;
  List->RemoveNurseryAlert(u"unknown");
  EXPECT_EQ(Changes, Before) << "nothing removed, no text sent";
  for (const char16_t* ID : {u"7", u"12", u"a1"}) List->RemoveNurseryAlert(ID);
  EXPECT_EQ(Shown(), u"") << "the last one removed empties the layer's text";
  EXPECT_EQ(Changes, Before + 3);
}

TEST_F(NurseryAlerts, EachIdGoesItsDelayAfterItCameOnOneTimer) {
  Make(true, 60000);
  List->AddNurseryAlert(u"12");  // at 0 s
  EXPECT_TRUE(List->HasTimer());
  Advance(30000);
  List->AddNurseryAlert(u"7");  // at 30 s
  EXPECT_EQ(Timers->TimerCount(), 1) << "one timer serves both";
  EXPECT_EQ(List->Items(0)->DurationLeft(), 30000u);
  EXPECT_EQ(List->Items(1)->DurationLeft(), 60000u);
  Advance(29999);
  EXPECT_EQ(IDs(), (std::vector<String>{u"12", u"7"}));
  Advance(1);  // 60 s
  EXPECT_EQ(IDs(), (std::vector<String>{u"7"}));
  EXPECT_EQ(Shown(), u"7");
  EXPECT_EQ(Timers->TimerCount(), 1);
  Advance(30000);  // 90 s
  EXPECT_TRUE(IDs().empty());
  EXPECT_EQ(Shown(), u"");
  EXPECT_FALSE(List->HasTimer());
  EXPECT_EQ(Timers->TimerCount(), 0);
}

TEST_F(NurseryAlerts, ADelayOfZeroRemovesEveryIdAtOnce) {
  Make(false, 0);
  List->AddNurseryAlert(u"1");
  List->AddNurseryAlert(u"2");
  Make(true, 0);
  for (const char16_t* ID : {u"1", u"2"}) List->AddNurseryAlert(ID);
  EXPECT_TRUE(IDs().empty());
  // A list that has ids when a shorter delay comes: they are due at once.
  Make(false, 0);
  List->AddNurseryAlert(u"3");
  Advance(5000);
  Display->GlobalTheme()->SetGlobalStylePropertyValue(u"P", u"Nursery_Attributes", u"Auto_Remove", dtBoolean,
                                                      Variant(true));
  Display->GlobalTheme()->SetGlobalStylePropertyValue(u"P", u"Nursery_Attributes", u"Delay", dtInt, Variant(4000));
  List->SetShowController(&SC);
  EXPECT_TRUE(IDs().empty());
  EXPECT_EQ(Shown(), u"");
  // Without a controller the text goes nowhere, but the list still tells its watchers.
  List->SetShowController(nullptr);
  const int32_t Before = Changes;
  List->AddNurseryAlert(u"4");
  EXPECT_EQ(Changes, Before + 1);
  EXPECT_EQ(Shown(), u"");
}

// The local clock jumps an hour at a daylight-saving change; the time left does not.
TEST_F(NurseryAlerts, AWallClockChangeMovesNoTimeLeft) {
  const char* OldTZ = std::getenv("TZ");
  const std::string Saved = OldTZ ? OldTZ : "";
  Make(true, 60000);
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  List->AddNurseryAlert(u"12");
  const TDateTime Start = List->Items(0)->StartTime;
  // Another zone an hour apart stands for the change of the wall clock.
  setenv("TZ", "Europe/London", 1);
  tzset();
  Advance(20000);
  EXPECT_EQ(List->Items(0)->DurationLeft(), 40000u);
  EXPECT_EQ(List->Items(0)->StartTime, Start) << "the record stays as it was";
  Advance(40000);
  EXPECT_TRUE(IDs().empty());
  if (OldTZ)
    setenv("TZ", Saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(NurseryAlertsGlobal, TwoListsBetweenInitAndDeInit) {
  EXPECT_EQ(GetNurseryAlerts(atLive), nullptr);
  InitAlerts();
  TkvNurseryAlerts* Live = GetNurseryAlerts(atLive);
  ASSERT_NE(Live, nullptr);
  EXPECT_NE(GetNurseryAlerts(atAlt), nullptr);
  EXPECT_NE(GetNurseryAlerts(atAlt), Live);
  EXPECT_EQ(GetNurseryAlerts(atFoldBack), nullptr);
  GetMessageAlerts(atLive);
  DeInitAlerts();
  EXPECT_EQ(GetNurseryAlerts(atLive), nullptr);
}
