#include "System.DateUtils.h"

#include "System.Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Runs a test under a fixed time zone and puts the process's zone back afterwards.
class DateTimeZoneBerlin : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) FOldTZ = tz;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  void TearDown() override {
    if (FOldTZ) setenv("TZ", FOldTZ->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> FOldTZ;
};

struct Stamp {
  uint16_t Y, M, D, H, N, S, Z;
};

std::string Text(const Stamp& s) {
  char b[64];
  snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u:%02u.%03u", s.Y, s.M, s.D, s.H, s.N, s.S, s.Z);
  return b;
}

Stamp Decode(TDateTime V) {
  Stamp s{};
  DecodeDateTime(V, s.Y, s.M, s.D, s.H, s.N, s.S, s.Z);
  return s;
}

TDateTime Encode(const Stamp& s) { return EncodeDateTime(s.Y, s.M, s.D, s.H, s.N, s.S, s.Z); }

TEST(DateTimeEncoding, RoundTripsThroughBothEncodings) {
  struct Case {
    Stamp S;
    double V;
  };
  const Case cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},   // the fraction counts forward from midnight
      {{1899, 12, 29, 18, 0, 0, 0}, -1.75},
      {{1899, 12, 30, 12, 0, 0, 0}, 0.5},
      {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
      {{1900, 3, 1, 0, 0, 0, 0}, 61.0},      // 1900 has no 29 February
      {{2000, 2, 29, 12, 0, 0, 0}, 36585.5},
      {{1, 1, 1, 0, 0, 0, 0}, -693593.0},
      {{9999, 12, 31, 0, 0, 0, 0}, 2958465.0},
      {{1601, 1, 1, 0, 0, 0, 0}, -109205.0},
      {{1970, 1, 1, 0, 0, 0, 0}, 25569.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(Encode(c.S), c.V) << Text(c.S);
    EXPECT_EQ(Text(Decode(c.V)), Text(c.S)) << c.V;
  }
  const Stamp odd{2024, 3, 7, 9, 5, 7, 123};
  EXPECT_EQ(Text(Decode(Encode(odd))), Text(odd));
  const Stamp old{1850, 6, 1, 23, 59, 59, 999};
  EXPECT_LT(Encode(old), 0.0);
  EXPECT_EQ(Text(Decode(Encode(old))), Text(old));
  EXPECT_DOUBLE_EQ(DateOf(-1.25), -1.0);
  EXPECT_DOUBLE_EQ(TimeOf(36585.5), 0.5);
}

TEST(DateTimeEncoding, DecodingRoundsToTheMillisecond) {
  EXPECT_EQ(Text(Decode(EncodeDate(2024, 3, 7) + 0.9999999999)), "2024-03-08 00:00:00.000");
  EXPECT_EQ(Text(Decode(EncodeDate(2024, 3, 7) + 0.4 / MSecsPerDay)), "2024-03-07 00:00:00.000");
  // Before the first day of year 1 there is no date.
  EXPECT_EQ(Text(Decode(-693594.0)), "0000-00-00 00:00:00.000");
  EXPECT_THROW(Decode(NaN), EInvalidOp);
  EXPECT_THROW(Decode(1e12), EInvalidOp);
}

TEST(DateTimeEncoding, LeapYearsAndInvalidArguments) {
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(DaysInAMonth(1900, 2), 28);
  EXPECT_EQ(DaysInAMonth(2000, 2), 29);
  EXPECT_EQ(DaysInAMonth(2023, 4), 30);
  TDateTime v = 7;
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, v));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, v));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, v));
  EXPECT_FALSE(TryEncodeDate(2023, 13, 1, v));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, v));
  EXPECT_EQ(v, 7);
  try {
    EncodeDate(2023, 2, 29);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Invalid argument to date encode");
  }
  try {
    EncodeTime(12, 60, 0, 0);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Invalid argument to time encode");
  }
  try {
    EncodeDateTime(2023, 2, 29, 10, 5, 0, 0);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'2023/2/29 10:5:0.0' is not a valid date and time");
  }
}

TEST(DateTimeArithmetic, StepsAcrossTheStartOfTheScale) {
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 7)), 5);  // Thursday
  EXPECT_EQ(DayOfWeek(0.0), 7);                     // 1899-12-30 was a Saturday
  EXPECT_EQ(DayOfWeek(-1.25), 6);
  EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);     // a Monday

  EXPECT_DOUBLE_EQ(IncHour(-1.25, 24), 0.25);
  EXPECT_DOUBLE_EQ(IncHour(-1.25, 12), -1.75);
  EXPECT_DOUBLE_EQ(IncMinute(0.25, -24 * 60), -1.25);
  EXPECT_DOUBLE_EQ(IncSecond(0.0, -1), -1.0 - (86399.0 / 86400));
  EXPECT_EQ(Text(Decode(IncMilliSecond(EncodeDateTime(2024, 12, 31, 23, 59, 59, 999), 1))),
            "2025-01-01 00:00:00.000");
  // Whole days are added to the raw value, as the run-time library always did.
  EXPECT_DOUBLE_EQ(IncDay(36585.5, -2), 36583.5);
  EXPECT_DOUBLE_EQ(IncDay(-1.25), -0.25);

  EXPECT_EQ(MilliSecondsBetween(-1.25, 0.25), 86400000);
  EXPECT_EQ(MilliSecondsBetween(0.25, -1.25), 86400000);
  EXPECT_EQ(SecondsBetween(EncodeTime(10, 0, 0, 0), EncodeTime(10, 0, 1, 999)), 1);
}

TEST(DateTimeArithmetic, UnixTime) {
  EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 2)), 86400);
  EXPECT_EQ(DateTimeToUnix(UnixDateDelta - 0.5), -43200);
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2024, 3, 7, 9, 5, 0, 0)), 1709802300);
  EXPECT_DOUBLE_EQ(UnixToDateTime(0), UnixDateDelta);
  EXPECT_DOUBLE_EQ(UnixToDateTime(1709802300), EncodeDateTime(2024, 3, 7, 9, 5, 0, 0));
}

TEST_F(DateTimeZoneBerlin, EachDateUsesItsOwnOffset) {
  TTimeZone& tz = TTimeZone::Local();
  const TDateTime winter = EncodeDateTime(2024, 1, 15, 12, 0, 0, 0);
  const TDateTime summer = EncodeDateTime(2024, 7, 15, 12, 0, 0, 0);
  EXPECT_EQ(tz.GetUtcOffsetSeconds(winter), 3600);
  EXPECT_EQ(tz.GetUtcOffsetSeconds(summer), 7200);
  EXPECT_FALSE(tz.IsDaylightTime(winter));
  EXPECT_TRUE(tz.IsDaylightTime(summer));
  EXPECT_EQ(Text(Decode(tz.ToUniversalTime(winter))), "2024-01-15 11:00:00.000");
  EXPECT_EQ(Text(Decode(tz.ToUniversalTime(summer))), "2024-07-15 10:00:00.000");
  EXPECT_EQ(Text(Decode(tz.ToLocalTime(EncodeDateTime(2024, 1, 15, 11, 0, 0, 0)))), "2024-01-15 12:00:00.000");
  EXPECT_EQ(Text(Decode(tz.ToLocalTime(EncodeDateTime(2024, 7, 15, 10, 0, 0, 0)))), "2024-07-15 12:00:00.000");
  // Local mean time before the zone had hours: +0:53:28.
  EXPECT_EQ(tz.GetUtcOffsetSeconds(EncodeDate(1850, 6, 1)), 3208);
  EXPECT_EQ(Text(Decode(tz.ToLocalTime(EncodeDateTime(1850, 6, 1, 0, 0, 0, 0)))), "1850-06-01 00:53:28.000");
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1970, 1, 1, 1, 0, 0, 0), false), 0);
  EXPECT_DOUBLE_EQ(UnixToDateTime(0, false), UnixDateDelta + OneHour);
}

TEST_F(DateTimeZoneBerlin, AcrossTheDaylightSavingChanges) {
  TTimeZone& tz = TTimeZone::Local();
  struct Case {
    Stamp Utc;
    const char* Local;
  };
  // 2024-03-31 01:00 UTC the clocks went from 02:00 to 03:00; 2024-10-27 01:00 UTC from 03:00 to 02:00.
  const Case toLocal[] = {
      {{2024, 3, 31, 0, 59, 59, 999}, "2024-03-31 01:59:59.999"},
      {{2024, 3, 31, 1, 0, 0, 0}, "2024-03-31 03:00:00.000"},
      {{2024, 10, 27, 0, 30, 0, 0}, "2024-10-27 02:30:00.000"},
      {{2024, 10, 27, 1, 30, 0, 0}, "2024-10-27 02:30:00.000"},
  };
  for (const auto& c : toLocal) EXPECT_EQ(Text(Decode(tz.ToLocalTime(Encode(c.Utc)))), c.Local) << Text(c.Utc);

  const TDateTime before = EncodeDateTime(2024, 3, 31, 1, 30, 0, 0);
  const TDateTime after = EncodeDateTime(2024, 3, 31, 3, 30, 0, 0);
  EXPECT_EQ(Text(Decode(tz.ToUniversalTime(before))), "2024-03-31 00:30:00.000");
  EXPECT_EQ(Text(Decode(tz.ToUniversalTime(after))), "2024-03-31 01:30:00.000");
  // 02:30 never happened that day: read with the offset before the change.
  EXPECT_EQ(Text(Decode(tz.ToUniversalTime(EncodeDateTime(2024, 3, 31, 2, 30, 0, 0)))), "2024-03-31 01:30:00.000");
  // 02:30 happened twice in October: standard time unless daylight time is asked for.
  const TDateTime twice = EncodeDateTime(2024, 10, 27, 2, 30, 0, 0);
  EXPECT_EQ(Text(Decode(tz.ToUniversalTime(twice))), "2024-10-27 01:30:00.000");
  EXPECT_EQ(Text(Decode(tz.ToUniversalTime(twice, true))), "2024-10-27 00:30:00.000");
  EXPECT_EQ(tz.GetUtcOffsetSeconds(twice), 3600);
  EXPECT_EQ(tz.GetUtcOffsetSeconds(twice, true), 7200);
}

TEST_F(DateTimeZoneBerlin, TheClockAgreesWithTheZone) {
  const TDateTime utc = NowUTC();
  const TDateTime local = Now();
  // Both were read within moments of each other; allow a generous minute.
  EXPECT_LT(MilliSecondsBetween(TTimeZone::Local().ToLocalTime(utc), local), 60000);
  EXPECT_LE(Date(), local);
  EXPECT_DOUBLE_EQ(Date(), std::trunc(Date()));
  EXPECT_GE(Time(), 0.0);
  EXPECT_LT(Time(), 1.0);
}

}  // namespace
