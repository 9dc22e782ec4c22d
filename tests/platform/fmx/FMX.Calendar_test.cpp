/*
 * Drives a month calendar through its methods, mouse presses and keys, and compares the dates it
 * reaches and the order of its events. The fixture puts the calendar in a test scene, fixes
 * today's date and writes both events into one log, so a test can tell a change of date from a
 * choice of day. Tests clear the log after setting up a date, because that may report a change as
 * well. A painting test and the month arithmetic on its own complete the set.
 */
#include "FMX.Calendar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "System.DateUtils.h"
#include "TestPixels.h"
#include "TestScene.h"

using lmrtest::PaintScene;
using lmrtest::PixelAt;
using lmrtest::TTestScene;

namespace {

std::string Ymd(TDateTime D) { return UTF16ToUTF8(FormatDateTime(u"yyyy-mm-dd", D)); }

class Calendars : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFmxCalendarClasses();
    Cal = new TCalendar(nullptr);
    Cal->SetParent(&Scene);
    Cal->SetBounds(0, 0, 210, 170);
    Cal->SetFirstDayOfWeek(dowMonday);
    // A fixed today, Sunday 27 December 2026, keeps the results independent of the clock.
    Cal->TodayFunc = [] { return EncodeDate(2026, 12, 27); };
    Cal->OnChange = [this](TObject*) { Log.push_back("change " + Ymd(Cal->Date())); };
    Cal->OnDateSelected = [this](TObject*) { Log.push_back("selected " + Ymd(Cal->Date())); };
  }
  // Presses and releases at the rectangle's centre through the scene, so the calendar gets the
  // mouse as it would from a user.
  void Click(const TRectF& R) {
    const float X = (R.Left + R.Right) / 2, Y = (R.Top + R.Bottom) / 2;
    Scene.Controls.MouseDown(mbLeft, {}, X, Y);
    Scene.Controls.MouseUp(mbLeft, {}, X, Y);
  }
  TTestScene Scene;
  TCalendar* Cal = nullptr;
  std::vector<std::string> Log;
};

TEST_F(Calendars, MonthStepsCrossTheYearsEndAndKeepTheDayWhereTheMonthHasIt) {
  struct TCase {
    TDateTime From;
    int Steps;  // + next, − previous
    const char* To;
  };
  // The day is clamped at each step and not remembered: 30 November plus three goes through 30
  // December and 30 January to 28 February. Thirteen steps back from January 2000 cross two year
  // ends.
  const TCase Cases[] = {
      {EncodeDate(2026, 12, 31), 1, "2027-01-31"}, {EncodeDate(2027, 1, 15), -1, "2026-12-15"},
      {EncodeDate(2024, 3, 31), -1, "2024-02-29"}, {EncodeDate(2023, 1, 31), 1, "2023-02-28"},
      {EncodeDate(2026, 11, 30), 3, "2027-02-28"}, {EncodeDate(2000, 1, 1), -13, "1998-12-01"},
  };
  for (const TCase& C : Cases) {
    Cal->SetDate(C.From);
    Log.clear();
    for (int I = 0; I < std::abs(C.Steps); ++I) C.Steps > 0 ? Cal->NextMonth() : Cal->PrevMonth();
    EXPECT_EQ(Ymd(Cal->Date()), C.To);
    EXPECT_EQ(Log.size(), size_t(std::abs(C.Steps))) << "one change per step";
  }
  // The buttons above the grid do the same.
  Cal->SetDate(EncodeDate(2026, 12, 31));
  Log.clear();
  // The rectangles are asked for anew before each press, as the month shown changes in between.
  Click(Cal->NextButtonRect());
  Click(Cal->PrevButtonRect());
  Click(Cal->PrevButtonRect());
  EXPECT_EQ(Log, (std::vector<std::string>{"change 2027-01-31", "change 2026-12-31", "change 2026-11-30"}));
  EXPECT_EQ(UTF16ToUTF8(Cal->Caption()), "November 2026");
}

TEST_F(Calendars, TheGridStartsOnTheFirstDayOfWeekWithTheNeighbouringMonthsDays) {
  Cal->SetDate(EncodeDate(2026, 12, 24));  // 1 December 2026 is a Tuesday
  struct TCase {
    TCalDayOfWeek First;
    const char* TopLeft;
    const char* BottomRight;
  };
  // The first cell is the last such weekday on or before the 1st. A Tuesday start gives 1 December
  // itself, a Wednesday start goes back to 25 November. The last of the 6 × 7 cells lies 41 days
  // later.
  const TCase Cases[] = {{dowMonday, "2026-11-30", "2027-01-10"},
                         {dowSunday, "2026-11-29", "2027-01-09"},
                         {dowTuesday, "2026-12-01", "2027-01-11"},
                         {dowWednesday, "2026-11-25", "2027-01-05"}};
  for (const TCase& C : Cases) {
    Cal->SetFirstDayOfWeek(C.First);
    EXPECT_EQ(Ymd(Cal->CellDate(0, 0)), C.TopLeft);
    EXPECT_EQ(Ymd(Cal->CellDate(5, 6)), C.BottomRight);
  }
  EXPECT_LE(int(Cal->EffectiveFirstDayOfWeek()), int(dowSunday));
  Cal->SetFirstDayOfWeek(dowLocaleDefault);
  EXPECT_LE(int(Cal->EffectiveFirstDayOfWeek()), int(dowSunday)) << "the locale's is a real day";

  // A press on a neighbouring month's day shows that month and chooses the day.
  Cal->SetFirstDayOfWeek(dowMonday);
  Log.clear();
  Click(Cal->CellRect(5, 6));
  EXPECT_EQ(Log, (std::vector<std::string>{"change 2027-01-10", "selected 2027-01-10"}));
  // The grid now shows January 2027, whose 1st is a Friday, so it begins on Monday 28 December.
  EXPECT_EQ(Ymd(Cal->CellDate(0, 0)), "2026-12-28");
  Log.clear();
  Click(Cal->TodayRect());
  EXPECT_EQ(Log, (std::vector<std::string>{"change 2026-12-27", "selected 2026-12-27"}));
  // Pressing the chosen day again changes nothing but chooses it.
  Log.clear();
  // Works because the press on today brought December back: row 3, column 6 is 27 days after 30
  // November.
  Click(Cal->CellRect(3, 6));
  EXPECT_EQ(Log, (std::vector<std::string>{"selected 2026-12-27"}));
}

TEST_F(Calendars, KeysMoveTheDateAndEnterChoosesIt) {
  Cal->SetDate(EncodeDate(2026, 12, 31));
  struct TCase {
    uint16_t Key;
    const char* Date;
  };
  // Each key starts from the date the previous one left. Page up clamps 31 December to 30
  // November, so page down comes back to the 30th, not the 31st.
  const TCase Cases[] = {{vkRight, "2027-01-01"}, {vkLeft, "2026-12-31"},  {vkUp, "2026-12-24"},
                         {vkDown, "2026-12-31"},  {vkPrior, "2026-11-30"}, {vkNext, "2026-12-30"},
                         {vkHome, "2026-12-01"},  {vkEnd, "2026-12-31"}};
  for (const TCase& C : Cases) {
    // KeyDown takes the key by reference and sets it to 0 once handled, so it needs a copy that
    // can be written.
    uint16_t Key = C.Key;
    char16_t Ch = 0;
    Cal->KeyDown(Key, Ch, {});
    EXPECT_EQ(Key, 0);
    EXPECT_EQ(Ymd(Cal->Date()), C.Date) << C.Key;
  }
  Log.clear();
  uint16_t Key = vkReturn;
  char16_t Ch = 0;
  Cal->KeyDown(Key, Ch, {});
  EXPECT_EQ(Log, std::vector<std::string>{"selected 2026-12-31"});
  Key = vkEscape;
  Cal->KeyDown(Key, Ch, {});
  EXPECT_EQ(Key, vkEscape) << "Escape is left to the dialog keys";
  // A time of day is dropped.
  Cal->SetDate(EncodeDateTime(2026, 5, 1, 18, 0, 0, 0));
  EXPECT_DOUBLE_EQ(Cal->Date(), EncodeDate(2026, 5, 1));
}

// The chosen day's cell in the style's selection colour, today's framed, the grid's days
// drawn.
TEST_F(Calendars, PaintsTheMonthWithTheChosenDayAndToday) {
  Cal->SetDate(EncodeDate(2026, 12, 24));
  // The same size as the calendar, which sits at 0, 0, so its cell rectangles serve directly as
  // pixel positions.
  TBitmap B(210, 170);
  PaintScene(Scene, B, "calendar-december-2026");
  const TRectF Chosen = Cal->CellRect(3, 3);  // Thursday 24 December
  // Two pixels in from the corner, clear of the cell's edge and of the number in it.
  EXPECT_EQ(PixelAt(B, int(Chosen.Left) + 2, int(Chosen.Top) + 2), 0xFFCCE4F7u);
  const TRectF Today = Cal->CellRect(3, 6);  // Sunday 27 December
  EXPECT_EQ(PixelAt(B, int((Today.Left + Today.Right) / 2), int(Today.Top)), 0xFF0063B1u);
  EXPECT_EQ(PixelAt(B, int(Chosen.Left) + 2, int(Cal->CellRect(2, 3).Top) + 2), 0xFFFFFFFFu) << "the plain cells";
  // Counts pixels whose blue byte is below 0x80. The selection colour's blue is 0xF7, so the
  // background is left out and only the dark digits count.
  int Ink = 0;
  for (int Y = int(Chosen.Top); Y < int(Chosen.Bottom); ++Y)
    for (int X = int(Chosen.Left); X < int(Chosen.Right); ++X)
      if ((PixelAt(B, X, Y) & 0xFF) < 0x80) ++Ink;
  EXPECT_GT(Ink, 5) << "the day's number";
}

TEST(IncMonthClamped, KeepsTheTimeOfDay) {
  EXPECT_DOUBLE_EQ(IncMonthClamped(EncodeDateTime(2024, 1, 31, 10, 30, 0, 0), 1),
                   EncodeDateTime(2024, 2, 29, 10, 30, 0, 0));
  // Day 0 is 30 December 1899, and before it the time still counts away from zero: 29 December
  // 06:00 is -1.25. Simply adding 31 days would give 29.75, which is 28 January 18:00, so date and
  // time have to be handled apart.
  EXPECT_DOUBLE_EQ(IncMonthClamped(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), 1),
                   EncodeDateTime(1900, 1, 29, 6, 0, 0, 0));
  EXPECT_DOUBLE_EQ(IncMonthClamped(EncodeDateTime(1900, 1, 29, 6, 0, 0, 0), -1),
                   EncodeDateTime(1899, 12, 29, 6, 0, 0, 0));
  EXPECT_DOUBLE_EQ(IncMonthClamped(EncodeDate(9999, 12, 1), 1), EncodeDate(9999, 12, 1)) << "no month past 9999";
}

}  // namespace
