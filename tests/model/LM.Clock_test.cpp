#include "LM.Clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KV.DataSet.h"
#include "KV.MsgHandler.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "System.Clock.h"
#include "System.DateUtils.h"
#include "System.SysUtils.h"
#include "TestFixtures.h"
#include "TestRoot.h"
#include "TestWait.h"

namespace {

using lmrtest::PumpUntil;

// 27 December 2026 is a Sunday, 28 December a Monday.
TDateTime At(uint16_t Day, uint16_t Hour, uint16_t Minute, uint16_t Second = 0, uint16_t Month = 12,
             uint16_t Year = 2026) {
  return EncodeDateTime(Year, Month, Day, Hour, Minute, Second, 0);
}

std::string Stamp(TDateTime V) { return UTF16ToUTF8(FormatDateTime(u"ddd yyyy-mm-dd hh:nn:ss.zzz", V)); }

struct TSpan {
  std::string Start, End;
  bool operator==(const TSpan&) const = default;
};

std::vector<TSpan> Spans(TlmClock& Clock) {
  std::vector<TSpan> r;
  for (const auto& I : Clock.LockServiceIntervals()) r.push_back({Stamp(I->StartTime), Stamp(I->EndTime)});
  Clock.UnLockServiceIntervals();
  return r;
}

void PrintTo(const TSpan& S, std::ostream* Os) { *Os << S.Start << " - " << S.End; }

TEST(LmClock, IntervalsGoIntoTheReferenceWeekByTheirWeekday) {
  struct Case {
    TDateTime Start, End;
    TSpan Expect;
  };
  const Case cases[] = {
      // Over Sunday midnight: the end moves into the week after, to Monday 17 January.
      {At(27, 23, 0), At(28, 1, 0), {"Sun 2000-01-16 23:00:00.000", "Mon 2000-01-17 01:00:00.000"}},
      {At(27, 10, 0), At(27, 11, 30), {"Sun 2000-01-16 10:00:00.000", "Sun 2000-01-16 11:30:00.000"}},
      // Wednesday 30 December to Thursday: same week, no move.
      {At(30, 20, 0), At(31, 2, 15), {"Wed 2000-01-12 20:00:00.000", "Thu 2000-01-13 02:15:00.000"}},
      // An end before its start is the start.
      {At(28, 9, 0), At(27, 9, 0), {"Mon 2000-01-10 09:00:00.000", "Mon 2000-01-10 09:00:00.000"}},
      // Dates before 1899-12-30 keep their time of day: Friday 29 December 1899 06:00 to Saturday 12:00.
      {-1.25, -0.5, {"Fri 2000-01-14 06:00:00.000", "Sat 2000-01-15 12:00:00.000"}},
  };
  for (const Case& c : cases) {
    TlmClock Clock;
    EXPECT_TRUE(Clock.AddServiceInterval(c.Start, c.End));
    EXPECT_EQ(Spans(Clock), std::vector<TSpan>{c.Expect});
  }
}

TEST(LmClock, IntervalsMayTouchButNeverOverlap) {
  // Against Sunday 10:00 to 11:30 (and, from the table's own dates, nothing else).
  struct Case {
    TDateTime Start, End;
    bool Added;
  };
  const Case cases[] = {
      {At(27, 11, 30), At(27, 12, 0), true},   // starts where it ends
      {At(27, 9, 0), At(27, 10, 0), true},     // ends where it starts
      {At(27, 11, 29), At(27, 12, 0), false},  // starts inside
      {At(27, 9, 0), At(27, 10, 1), false},    // ends inside
      {At(27, 10, 15), At(27, 11, 0), false},  // lies inside
      {At(27, 9, 0), At(27, 12, 0), false},    // covers it
      {At(27, 10, 0), At(27, 11, 30), false},  // the same
      {At(20, 10, 0), At(20, 11, 30), false},  // the same a week earlier
      {At(28, 10, 0), At(28, 11, 30), true},   // Monday
      {At(26, 23, 0), At(27, 0, 0), true},     // Saturday to Sunday midnight
  };
  for (const Case& c : cases) {
    TlmClock Clock;
    ASSERT_TRUE(Clock.AddServiceInterval(At(27, 10, 0), At(27, 11, 30)));
    EXPECT_EQ(Clock.AddServiceInterval(c.Start, c.End), c.Added) << Stamp(c.Start) << " - " << Stamp(c.End);
    EXPECT_EQ(Spans(Clock).size(), c.Added ? 2u : 1u);
  }
  TlmClock Clock;
  ASSERT_TRUE(Clock.AddServiceInterval(At(27, 10, 0), At(27, 11, 30)));
  Clock.ClearServiceIntervals();
  EXPECT_TRUE(Spans(Clock).empty());
  EXPECT_TRUE(Clock.AddServiceInterval(At(27, 10, 0), At(27, 11, 30)));
}

TEST(LmClock, FormatDateDiffCountsDownAndOver) {
  const TDateTime target = At(27, 10, 0);
  struct Case {
    TDateTime Now;
    const char16_t* Format;
    bool AllowOverRun;
    const char16_t* Text;
    bool Expired;
  };
  const Case cases[] = {
      // Counting down includes the running second, and the running minute without seconds.
      {IncSecond(target, -90), u"nn:ss", false, u"01:31", false},
      {IncSecond(target, -90), u"nn", false, u"02", false},
      {IncSecond(target, -90), u"hh:nn:ss", false, u"00:01:31", false},
      {IncSecond(target, -(2 * 86400 + 3 * 3600)), u"hh:nn", false, u"2 days 03:01", false},
      {IncSecond(target, -86400), u"hh:nn", false, u"1 day 00:01", false},
      {IncSecond(target, -(5 * 3600 + 59)), u"nn:ss", false, u"05:01:00", false},  // hours show when not 0
      {IncSecond(target, -30), u"{ss}", false, u"00:00:31", false},
      {target, u"nn:ss", false, u"00:01", false},
      // Over the target: a sign, and expired only from 60 whole minutes on.
      {IncMinute(target, 10), u"nn:ss", true, u"-10:00", false},
      {IncMinute(target, 59), u"nn:ss", true, u"-59:00", false},
      {IncMinute(target, 61), u"hh:nn:ss", true, u"-01:01:00", true},
      {IncHour(target, 25), u"hh:nn", true, u"1 day 01:00", true},  // the day text replaces the sign
  };
  for (const Case& c : cases) {
    bool expired = !c.Expired;
    EXPECT_EQ(UTF16ToUTF8(TlmClock::FormatDateDiff(c.Format, c.Now, 0, target, false, c.AllowOverRun, expired)),
              UTF16ToUTF8(c.Text))
        << UTF16ToUTF8(c.Format) << " at " << Stamp(c.Now);
    EXPECT_EQ(expired, c.Expired) << UTF16ToUTF8(c.Format) << " at " << Stamp(c.Now);
  }
  // Without over-run a passed target is expired at once.
  bool expired = false;
  TlmClock::FormatDateDiff(u"nn:ss", IncMinute(target, 1), 0, target, false, false, expired);
  EXPECT_TRUE(expired);
}

TEST(LmClock, FormatDateDiffWithFixDayTakesTheStartDate) {
  bool expired = true;
  // 10:30 of any date, on the day the clock started.
  EXPECT_EQ(
      TlmClock::FormatDateDiff(u"nn:ss", At(27, 10, 0), At(27, 9, 0), At(10, 10, 30, 0, 1, 2000), true, false, expired),
      u"30:01");
  EXPECT_FALSE(expired);
  // 01:00 lies before a start at 23:00: it is the next night's.
  EXPECT_EQ(TlmClock::FormatDateDiff(u"hh:nn:ss", At(27, 23, 30), At(27, 23, 0), At(10, 1, 0, 0, 1, 2000), true, false,
                                     expired),
            u"01:30:01");
}

TEST(LmClock, NextOccurrenceIsInNowsWeekUnlessPastTheGrace) {
  const TDateTime sundayTen = EncodeDateTime(2000, 1, 16, 10, 0, 0, 0);
  EXPECT_EQ(Stamp(TlmClock::NextOccurrence(sundayTen, At(25, 8, 0), 900)), "Sun 2026-12-27 10:00:00.000");
  EXPECT_EQ(Stamp(TlmClock::NextOccurrence(sundayTen, At(27, 10, 15), 900)), "Sun 2026-12-27 10:00:00.000");
  EXPECT_EQ(Stamp(TlmClock::NextOccurrence(sundayTen, At(27, 10, 15, 1), 900)), "Sun 2027-01-03 10:00:00.000");
  // Monday is the first day of the week: on Monday the Sunday is six days ahead.
  EXPECT_EQ(Stamp(TlmClock::NextOccurrence(sundayTen, At(28, 9, 0), 900)), "Sun 2027-01-03 10:00:00.000");
}

// A clock whose wall time the test sets; the tick does not move in these tests, so Now is
// exactly that time.
struct TClockAt {
  TDateTime Wall = 0;
  std::unique_ptr<TlmClock> Clock;
  explicit TClockAt(TDateTime Now) : Wall(Now) {
    Clock = std::make_unique<TlmClock>([this] { return Wall; });
  }
};

TEST(LmClock, CountDownsPickTheNearestTarget) {
  TTestClock Ticks;
  {
    TClockAt C(At(27, 9, 58, 30));
    bool expired = true;
    EXPECT_EQ(C.Clock->GetCountDownStartTime(u"nn:ss", 0, false, expired), u"!");  // no intervals
    ASSERT_TRUE(C.Clock->AddServiceInterval(At(27, 10, 0), At(27, 11, 30)));
    ASSERT_TRUE(C.Clock->AddServiceInterval(At(27, 18, 0), At(27, 19, 0)));
  }
  struct Case {
    TDateTime Now;
    int Mode;  // 0 start, 1 end, 2 automatic
    const char16_t* Format;
    bool AllowOverRun;
    const char16_t* Text;
    bool Expired;
  };
  const Case cases[] = {
      {At(27, 9, 58, 30), 0, u"nn:ss", false, u"01:31", false},
      {At(27, 9, 58, 30), 1, u"hh:nn:ss", false, u"01:31:31", false},
      {At(27, 9, 58, 30), 2, u"nn:ss", false, u"01:31", false},  // the start comes first
      {At(25, 7, 0), 0, u"hh:nn", false, u"2 days 03:01", false},
      // Within the grace of 900 s a start is still the one just passed.
      {At(27, 10, 10), 0, u"nn:ss", true, u"-10:00", false},
      {At(27, 10, 10), 0, u"nn:ss", false, u"00:00", true},
      {At(27, 10, 10), 2, u"nn:ss", true, u"-10:00", false},
      // Past it, the next one: 18:00 today rather than 10:00 next week.
      {At(27, 10, 20), 0, u"hh:nn", false, u"07:41", false},
      {At(27, 17, 0), 0, u"hh:nn", false, u"01:01", false},
      {At(27, 11, 0), 1, u"nn:ss", false, u"30:01", false},
      // Automatic after the start's grace: the end of the running service.
      {At(27, 10, 20), 2, u"hh:nn:ss", false, u"01:10:01", false},
      // After the last service of the week: the first of the next week.
      {At(27, 19, 30), 0, u"hh:nn", false, u"6 days 14:31", false},
  };
  for (const Case& c : cases) {
    TClockAt C(c.Now);
    ASSERT_TRUE(C.Clock->AddServiceInterval(At(27, 10, 0), At(27, 11, 30)));
    ASSERT_TRUE(C.Clock->AddServiceInterval(At(27, 18, 0), At(27, 19, 0)));
    bool expired = !c.Expired;
    String text = c.Mode == 0   ? C.Clock->GetCountDownStartTime(c.Format, 0, c.AllowOverRun, expired)
                  : c.Mode == 1 ? C.Clock->GetCountDownEndTime(c.Format, 0, c.AllowOverRun, expired)
                                : C.Clock->GetCountDownAuto(c.Format, 0, c.AllowOverRun, expired);
    EXPECT_EQ(UTF16ToUTF8(text), UTF16ToUTF8(c.Text)) << "mode " << c.Mode << " at " << Stamp(c.Now);
    EXPECT_EQ(expired, c.Expired) << "mode " << c.Mode << " at " << Stamp(c.Now);
  }
}

TEST(LmClock, AShortServiceHasAThirdOfItsLengthAsGrace) {
  TTestClock Ticks;
  // Monday 09:00 to 09:30: 1800 s, so 600 s of grace in automatic mode.
  for (auto [now, text] : {std::pair{At(28, 9, 9), u"-09:00"}, std::pair{At(28, 9, 11), u"19:01"}}) {
    TClockAt C(now);
    ASSERT_TRUE(C.Clock->AddServiceInterval(At(28, 9, 0), At(28, 9, 30)));
    bool expired = true;
    EXPECT_EQ(UTF16ToUTF8(C.Clock->GetCountDownAuto(u"nn:ss", 0, true, expired)), UTF16ToUTF8(text)) << Stamp(now);
    EXPECT_FALSE(expired);
  }
}

// The profile's interval file, a clock connected to it and another connection that writes as
// another process would.
class LmClockFile : public lmrtest::BerlinTimeZoneTest {
 protected:
  void SetUp() override {
    lmrtest::BerlinTimeZoneTest::SetUp();
    File = UTF8ToUTF16(lmrtest::MakeTempDir("clock")) + u"/ServiceIntervals.db";
    ASSERT_TRUE(TlmDatabase::CreateProfileDB(6, File));
    Other = std::make_unique<TkvSQLDB>(File, false, String());
    Other->AddRevisionTableToUpdate(u"interval", 0);
  }
  void TearDown() override {
    Clock.reset();
    Other.reset();
    PumpUntil([] { return TkvMsgHandler::QueuedCount() == 0; });
    lmrtest::BerlinTimeZoneTest::TearDown();
  }
  // A row as another writer stores it: UTC times and fixed-week times, each may be left out.
  void InsertRow(const String& StartUTC, const String& EndUTC, const String& StartFixed, const String& EndFixed) {
    Other->ExecSQL(u"INSERT INTO interval (start_time, end_time, start_time_fixed, end_time_fixed) VALUES (" +
                   StartUTC + u", " + EndUTC + u", " + StartFixed + u", " + EndFixed + u")");
  }
  static String Fixed(TDateTime V) { return IntToStr(DateTimeToSQLTime(V)); }
  static String UTC(TDateTime V) { return IntToStr(DateTimeToSQLTimeUTC(V)); }
  // The table's rows as (start, end) of the fixed columns, and of the UTC columns as local times.
  std::vector<TSpan> Rows(bool FixedColumns) {
    std::vector<TSpan> r;
    auto T = Other->ExecSQLResultTable(u"SELECT * FROM interval ORDER BY start_time_fixed");
    for (bool ok = T->First(); ok; ok = T->Next()) {
      if (FixedColumns)
        r.push_back({Stamp(T->FieldByName(u"start_time_fixed")->AsDateTimeUTC()),
                     Stamp(T->FieldByName(u"end_time_fixed")->AsDateTimeUTC())});
      else
        r.push_back(
            {Stamp(T->FieldByName(u"start_time")->AsDateTime()), Stamp(T->FieldByName(u"end_time")->AsDateTime())});
    }
    return r;
  }
  // Bumps a counter nobody but Seen watches and waits for its message, then for every message
  // queued before it: the monitor has passed over the file since every earlier commit.
  void AwaitMonitorPass() {
    int64_t seen = -1;
    Ref<IkvMsgHandle> H = TkvMsgHandler::CreateMsgHandle([&](const Ref<IkvMsgHandleMsg>& M) { seen = M->lParam(); });
    auto Watcher = std::make_unique<TkvSQLDB>(File, false, String());
    const int32_t before = Watcher->GetRevision(u"sentinel", 0);
    Watcher->AddRevisionMonitor(u"sentinel", H, 0, before);
    Other->BeginTransaction();
    Other->ForceRevisionTableToUpdate(u"sentinel", 0);
    Other->Commit();
    EXPECT_TRUE(PumpUntil([&] { return seen > before; }));
    EXPECT_TRUE(PumpUntil([] { return TkvMsgHandler::QueuedCount() == 0; }));
    Watcher.reset();
    TkvMsgHandler::RemoveHandle(H);
  }

  String File;
  std::unique_ptr<TkvSQLDB> Other;
  std::unique_ptr<TlmClock> Clock = std::make_unique<TlmClock>();
};

const TSpan kSunday{"Sun 2000-01-16 10:00:00.000", "Sun 2000-01-16 11:30:00.000"};
const TSpan kSundayNight{"Sun 2000-01-16 23:00:00.000", "Mon 2000-01-17 01:00:00.000"};
const TSpan kMonday{"Mon 2000-01-10 01:00:00.000", "Mon 2000-01-10 02:00:00.000"};

TEST_F(LmClockFile, SavesAndLoadsTheWeek) {
  Clock->ConnectToServiceIntervals(File);
  EXPECT_TRUE(Spans(*Clock).empty());
  // The options page's way: under the lock, clear, add, save.
  Clock->LockServiceIntervals();
  Clock->ClearServiceIntervals();
  ASSERT_TRUE(Clock->AddServiceInterval(At(27, 23, 0), At(28, 1, 0)));
  ASSERT_TRUE(Clock->AddServiceInterval(At(27, 10, 0), At(27, 11, 30)));
  ASSERT_TRUE(Clock->AddServiceInterval(At(28, 1, 0), At(28, 2, 0)));  // touches the night's end a week on
  Clock->SaveServiceIntervals();
  Clock->UnLockServiceIntervals();
  EXPECT_EQ(Rows(true), (std::vector<TSpan>{kMonday, kSunday, kSundayNight}));
  // The UTC columns hold the same local times, an hour earlier in UTC (Berlin in winter).
  EXPECT_EQ(Rows(false), Rows(true));
  auto T = Other->ExecSQLResultTable(u"SELECT start_time, start_time_fixed FROM interval ORDER BY start_time_fixed");
  ASSERT_TRUE(T->First());
  EXPECT_NEAR(T->GetField(1)->AsSQLTime() - T->GetField(0)->AsSQLTime(), 36000000000, 10000);  // within 1 ms

  // A second clock reads the week back, touching intervals included, in the table's order.
  TlmClock Second;
  Second.ConnectToServiceIntervals(File);
  EXPECT_EQ(Spans(Second), (std::vector<TSpan>{kMonday, kSunday, kSundayNight}));
  Second.DisconnectFromServiceIntervals();
  EXPECT_FALSE(Second.Connected());
}

TEST_F(LmClockFile, AnotherWritersChangeReloadsOurOwnSaveDoesNot) {
  Clock->ConnectToServiceIntervals(File);
  ASSERT_TRUE(Clock->AddServiceInterval(At(27, 10, 0), At(27, 11, 30)));
  Clock->SaveServiceIntervals();
  // Held only in memory: a reload would drop it.
  ASSERT_TRUE(Clock->AddServiceInterval(At(28, 1, 0), At(28, 2, 0)));
  AwaitMonitorPass();
  EXPECT_EQ(Spans(*Clock), (std::vector<TSpan>{kSunday, kMonday}));

  InsertRow(u"NULL", u"NULL", Fixed(EncodeDateTime(2000, 1, 16, 23, 0, 0, 0)),
            Fixed(EncodeDateTime(2000, 1, 17, 1, 0, 0, 0)));
  EXPECT_TRUE(PumpUntil([&] { return Spans(*Clock).size() == 2 && Spans(*Clock)[1] == kSundayNight; }));
  EXPECT_EQ(Spans(*Clock), (std::vector<TSpan>{kSunday, kSundayNight}));

  // Once disconnected, changes no longer reach the list.
  Clock->DisconnectFromServiceIntervals();
  Other->ExecSQL(u"DELETE FROM interval");
  AwaitMonitorPass();
  EXPECT_EQ(Spans(*Clock).size(), 2u);
}

TEST_F(LmClockFile, RowsWithoutFixedTimesAreCompletedAndUnreadableRowsSkipped) {
  // Sunday 16 January 2000 09:00 UTC is 10:00 in Berlin.
  InsertRow(UTC(EncodeDateTime(2000, 1, 16, 10, 0, 0, 0)), UTC(EncodeDateTime(2000, 1, 16, 11, 30, 0, 0)), u"NULL",
            u"NULL");
  InsertRow(u"NULL", u"NULL", Fixed(EncodeDateTime(2000, 1, 10, 1, 0, 0, 0)), u"NULL");  // no end at all
  InsertRow(u"NULL", u"NULL", u"'soon'", Fixed(EncodeDateTime(2000, 1, 10, 2, 0, 0, 0)));
  InsertRow(u"NULL", u"NULL", u"-5", Fixed(EncodeDateTime(2000, 1, 10, 2, 0, 0, 0)));
  InsertRow(u"NULL", u"NULL", u"9000000000000000000", Fixed(EncodeDateTime(2000, 1, 10, 2, 0, 0, 0)));
  InsertRow(u"NULL", u"NULL", Fixed(EncodeDateTime(2000, 1, 16, 23, 0, 0, 0)),
            Fixed(EncodeDateTime(2000, 1, 17, 1, 0, 0, 0)));
  InsertRow(u"NULL", u"NULL", Fixed(EncodeDateTime(2000, 1, 16, 11, 0, 0, 0)),
            Fixed(EncodeDateTime(2000, 1, 16, 12, 0, 0, 0)));  // overlaps the first
  Clock->ConnectToServiceIntervals(File);
  EXPECT_EQ(Spans(*Clock), (std::vector<TSpan>{kSunday, kSundayNight}));
  // The completed row made the clock save the week it read.
  EXPECT_EQ(Rows(true), (std::vector<TSpan>{kSunday, kSundayNight}));
  EXPECT_EQ(Rows(false), Rows(true));
}

TEST_F(LmClockFile, AFailedSaveLeavesTheTableAndKeepsWatching) {
  Clock->ConnectToServiceIntervals(File);
  ASSERT_TRUE(Clock->AddServiceInterval(At(27, 10, 0), At(27, 11, 30)));
  Clock->SaveServiceIntervals();
  ASSERT_TRUE(Clock->AddServiceInterval(At(28, 1, 0), At(28, 2, 0)));
  // A trigger refuses the second insert: the whole save is undone.
  Other->ExecSQL(
      u"CREATE TRIGGER refuse BEFORE INSERT ON interval WHEN (SELECT COUNT(*) FROM interval) > 0 "
      u"BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_THROW(Clock->SaveServiceIntervals(), Exception);
  EXPECT_EQ(Rows(true), std::vector<TSpan>{kSunday});
  Other->ExecSQL(u"DROP TRIGGER refuse");
  InsertRow(u"NULL", u"NULL", Fixed(EncodeDateTime(2000, 1, 16, 23, 0, 0, 0)),
            Fixed(EncodeDateTime(2000, 1, 17, 1, 0, 0, 0)));
  EXPECT_TRUE(PumpUntil([&] { return Spans(*Clock) == std::vector<TSpan>{kSunday, kSundayNight}; }));
}

}  // namespace
