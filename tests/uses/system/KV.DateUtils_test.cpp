#include "KV.DateUtils.h"

#include "TestFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "System.Math.h"

namespace {

class FileTimeBerlin : public lmrtest::BerlinTimeZoneTest {};

constexpr int64_t UnitsPerDay = 864000000000;
constexpr int64_t Zero = 94353120000000000;  // 1899-12-30 00:00

int64_t Count(TDateTime V) { return FileTimeToInt64(DateTimeToFileTime(V)); }
TDateTime FromCount(int64_t N) { return FileTimeToDateTime(Int64ToFileTime(N)); }

TEST(FileTime, StoredCountIsExact) {
  struct Case {
    TDateTime V;
    int64_t N;
  };
  const Case cases[] = {
      {0.0, Zero},
      {-1.25, Zero - UnitsPerDay + UnitsPerDay / 4},      // 1899-12-29 06:00
      {-1.75, Zero - UnitsPerDay + 3 * UnitsPerDay / 4},  // 1899-12-29 18:00
      {0.5, Zero + UnitsPerDay / 2},
      {-109205.0, 0},  // 1601-01-01
      {EncodeDateTime(2024, 3, 7, 9, 5, 0, 0), 133542759000000000},
      {EncodeDateTime(2024, 3, 7, 9, 5, 0, 123), 133542759001230000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Count(c.V), c.N) << c.V;
    EXPECT_DOUBLE_EQ(FromCount(c.N), c.V) << c.N;
  }
  // Dates before 1601 have negative counts and still come back.
  const TDateTime old = EncodeDateTime(1500, 5, 1, 13, 0, 0, 0);
  EXPECT_LT(Count(old), 0);
  EXPECT_DOUBLE_EQ(FromCount(Count(old)), old);
  EXPECT_THROW(DateTimeToFileTime(NaN), EInvalidOp);
}

TEST(FileTime, RecordHalvesAndInt64) {
  const TFileTime ft = Int64ToFileTime(0x0123456789ABCDEF);
  EXPECT_EQ(ft.dwLowDateTime, 0x89ABCDEFu);
  EXPECT_EQ(ft.dwHighDateTime, 0x01234567u);
  EXPECT_EQ(FileTimeToInt64(ft), 0x0123456789ABCDEF);
  EXPECT_EQ(FileTimeToInt64(Int64ToFileTime(-1)), -1);
  EXPECT_EQ(Int64ToFileTime(-1).dwHighDateTime, 0xFFFFFFFFu);
}

TEST_F(FileTimeBerlin, LocalFormsUseTheOffsetOfTheirDate) {
  const TDateTime winter = EncodeDateTime(2024, 1, 15, 12, 0, 0, 0);
  const TDateTime summer = EncodeDateTime(2024, 7, 15, 12, 0, 0, 0);
  EXPECT_EQ(FileTimeToInt64(LocalDateTimeToFileTime(winter)), Count(IncHour(winter, -1)));
  EXPECT_EQ(FileTimeToInt64(LocalDateTimeToFileTime(summer)), Count(IncHour(summer, -2)));
  EXPECT_DOUBLE_EQ(FileTimeToLocalDateTime(DateTimeToFileTime(IncHour(summer, -2))), summer);
  EXPECT_DOUBLE_EQ(FileTimeToLocalDateTime(LocalDateTimeToFileTime(winter)), winter);

  EXPECT_EQ(DateTimeToFileTimeEx(summer, false), DateTimeToFileTime(summer));
  EXPECT_EQ(DateTimeToFileTimeEx(summer, true), LocalDateTimeToFileTime(summer));
  const TFileTime ft = DateTimeToFileTime(winter);
  EXPECT_DOUBLE_EQ(FileTimeToDateTimeEx(ft, false), winter);
  EXPECT_DOUBLE_EQ(FileTimeToDateTimeEx(ft, true), IncHour(winter, 1));

  // One UTC hour apart across the change to summer time: 01:59 and 03:00 local.
  const TFileTime a = DateTimeToFileTime(EncodeDateTime(2024, 3, 31, 0, 59, 0, 0));
  const TFileTime b = DateTimeToFileTime(EncodeDateTime(2024, 3, 31, 1, 0, 0, 0));
  EXPECT_DOUBLE_EQ(FileTimeToLocalDateTime(a), EncodeDateTime(2024, 3, 31, 1, 59, 0, 0));
  EXPECT_DOUBLE_EQ(FileTimeToLocalDateTime(b), EncodeDateTime(2024, 3, 31, 3, 0, 0, 0));
}

TEST_F(FileTimeBerlin, MillisecondsSinceYearOne) {
  EXPECT_EQ(FileTimeToInt64(MSecSinceYear1ToFileTime(0)), 0);
  EXPECT_EQ(FileTimeToInt64(MSecSinceYear1ToFileTime(NaN)), 0);
  EXPECT_EQ(FileTimeToInt64(MSecSinceYear1ToFileTime(Infinity)), 0);
  // A time stamp's milliseconds of local 2024-07-15 12:30:15.250 (summer time).
  const TDateTime local = EncodeDateTime(2024, 7, 15, 12, 30, 15, 250);
  const double ms = static_cast<double>(DateTimeToMilliseconds(local));
  EXPECT_EQ(FileTimeToInt64(MSecSinceYear1ToFileTime(ms)), Count(IncHour(local, -2)));
  // The same for a date before 1899-12-30 (its local offset is the local mean time).
  const TDateTime old = EncodeDateTime(1850, 6, 1, 6, 0, 0, 0);
  EXPECT_EQ(FileTimeToInt64(MSecSinceYear1ToFileTime(static_cast<double>(DateTimeToMilliseconds(old)))),
            Count(IncSecond(old, -3208)));
}

TEST(DateKeepTime, MovesTheTimeOfDayInEitherEncoding) {
  const TDateTime at1430 = EncodeDateTime(2023, 6, 5, 14, 30, 0, 0);
  EXPECT_DOUBLE_EQ(EncodeDateKeepTime(2020, 1, 1, at1430), EncodeDateTime(2020, 1, 1, 14, 30, 0, 0));
  EXPECT_DOUBLE_EQ(EncodeDateKeepTime(1850, 1, 1, at1430), EncodeDateTime(1850, 1, 1, 14, 30, 0, 0));
  // -1.25 is 06:00 on 1899-12-29: the new date gets 06:00, not 18:00 of the day before.
  EXPECT_DOUBLE_EQ(EncodeDateKeepTime(2020, 1, 1, -1.25), EncodeDateTime(2020, 1, 1, 6, 0, 0, 0));
  EXPECT_DOUBLE_EQ(EncodeDateKeepTime(1850, 1, 1, -1.25), EncodeDateTime(1850, 1, 1, 6, 0, 0, 0));
  EXPECT_THROW(EncodeDateKeepTime(2023, 2, 29, at1430), EConvertError);
}

TEST(DosPrecision, TwoSecondStepsForEveryDate) {
  const TDateTime day = EncodeDate(2024, 3, 7);
  EXPECT_DOUBLE_EQ(DateTimeToDosPrecision(day + EncodeTime(10, 0, 1, 999)), day + EncodeTime(10, 0, 0, 0));
  EXPECT_DOUBLE_EQ(DateTimeToDosPrecision(day + EncodeTime(10, 0, 3, 0)), day + EncodeTime(10, 0, 2, 0));
  EXPECT_DOUBLE_EQ(DateTimeToDosPrecision(day + EncodeTime(23, 59, 59, 500)), day + EncodeTime(23, 59, 58, 0));
  // Outside the years DOS can hold the same rule applies.
  for (uint16_t year : {1950, 1601, 1500, 2200}) {
    const TDateTime d = EncodeDate(year, 7, 1);
    const TDateTime t = d >= 0 ? d + EncodeTime(10, 0, 3, 700) : d - EncodeTime(10, 0, 3, 700);
    const TDateTime expect = d >= 0 ? d + EncodeTime(10, 0, 2, 0) : d - EncodeTime(10, 0, 2, 0);
    EXPECT_DOUBLE_EQ(DateTimeToDosPrecision(t), expect) << year;
  }
  // Distinct old dates stay distinct.
  EXPECT_NE(DateTimeToDosPrecision(EncodeDate(1950, 1, 1)), DateTimeToDosPrecision(EncodeDate(1950, 1, 2)));
  EXPECT_NE(DateTimeToDosPrecision(EncodeDate(2200, 1, 1)), DateTimeToDosPrecision(EncodeDate(2201, 1, 1)));
  // File times are exact: one unit short of a step belongs to the step before.
  EXPECT_DOUBLE_EQ(FileTimeToDosPrecision(Int64ToFileTime(Zero + 19999999)), 0.0);
  EXPECT_EQ(MilliSecondsBetween(FileTimeToDosPrecision(Int64ToFileTime(Zero - 1)),
                                EncodeDateTime(1899, 12, 29, 23, 59, 58, 0)),
            0);
}

TEST(DosPrecision, WholeSecondsOfADateTimeLandOnTheirOwnStep) {
  // A date-time cannot hold most whole seconds exactly; its file time may fall
  // just short of the second. Every second of a day must still map to its step.
  for (uint16_t year : {2024, 1950, 2200, 1800}) {
    const TDateTime day = EncodeDate(year, 3, 7);
    for (int32_t sec = 0; sec < SecsPerDay; ++sec) {
      const TDateTime t = EncodeDateTime(year, 3, 7, sec / 3600, sec / 60 % 60, sec % 60, 0);
      const int32_t step = sec - sec % 2;
      const TDateTime expect = IncSecond(day, step);
      const TDateTime got = DateTimeToDosPrecision(t);
      if (MilliSecondsBetween(got, expect) != 0) {
        ADD_FAILURE() << year << " second " << sec << ": " << got << " instead of " << expect;
        break;
      }
    }
  }
}

TEST(CompareFileDates, EqualWithinOneTwoSecondStep) {
  const TDateTime day = EncodeDate(2024, 3, 7);
  struct Case {
    TDateTime A, B;
    int32_t Dates, FileDates;
  };
  const Case cases[] = {
      {day + EncodeTime(10, 0, 0, 0), day + EncodeTime(10, 0, 1, 500), -1, 0},
      {day + EncodeTime(10, 0, 1, 500), day + EncodeTime(10, 0, 0, 0), 1, 0},
      {day + EncodeTime(10, 0, 0, 0), day + EncodeTime(10, 0, 2, 0), -1, -1},
      {day + EncodeTime(10, 0, 1, 999), day + EncodeTime(10, 0, 2, 0), -1, -1},  // neighbouring steps
      {day + EncodeTime(10, 0, 0, 0), day + EncodeTime(10, 0, 0, 0) + 0.5 * OneMillisecond, 0, 0},
      {day, day - 1, 1, 1},
      // Two times of one day before 1899-12-30 keep their order.
      {-1.25, -1.75, -1, -1},
      {EncodeDate(1950, 1, 1), EncodeDate(1950, 1, 2), -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareDates(c.A, c.B), c.Dates) << c.A << " " << c.B;
    EXPECT_EQ(CompareFileDates(c.A, c.B), c.FileDates) << c.A << " " << c.B;
  }
}

TEST(NowStamp, IsTheLocalClockInItsFixedForm) {
  const TDateTime before = GetNow();
  const String s = FormatNowStamp();
  const TDateTime after = GetNow();
  ASSERT_EQ(s.size(), 19u);
  const std::string t = UTF16ToUTF8(s);
  for (size_t i : {4, 7, 13, 16}) EXPECT_EQ(t[i], '.') << t;
  EXPECT_EQ(t[10], ' ');
  const TDateTime stamp =
      EncodeDateTime(std::stoi(t.substr(0, 4)), std::stoi(t.substr(5, 2)), std::stoi(t.substr(8, 2)),
                     std::stoi(t.substr(11, 2)), std::stoi(t.substr(14, 2)), std::stoi(t.substr(17, 2)), 0);
  EXPECT_GT(stamp, IncSecond(before, -1));
  EXPECT_LE(stamp, after);
}

}  // namespace
