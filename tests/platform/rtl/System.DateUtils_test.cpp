/*
 * Exercises date and time values held as a double that counts days from 1899-12-30: encoding and
 * decoding, stepping, Unix seconds, local time zone, and text in both directions. Most checks push
 * a value through one conversion and compare it with a table row or with the way back, using small
 * helpers that turn calendar fields into a double and into readable text. The time zone cases
 * depend on a fixture for Berlin local time, while the text cases pass their format settings
 * explicitly. Values before the start of the scale recur throughout, because there the fraction
 * still counts forward from midnight while the number itself is negative.
 */
#include "System.DateUtils.h"

#include "System.Math.h"

#include "TestFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// The empty class only gives these cases a suite name of their own; set-up comes from the base
// fixture. Cases that expect Berlin offsets must use TEST_F with it, since TTimeZone::Local()
// takes no zone argument.
class DateTimeZoneBerlin : public lmrtest::BerlinTimeZoneTest {};

// The field order matches the parameter order of EncodeDateTime and DecodeDateTime, and the brace
// initialisers in the tables rely on it. M is the month, so the minute is N.
struct Stamp {
  uint16_t Y, M, D, H, N, S, Z;
};

// Gives stamps a fixed-width form, so one string comparison covers all seven fields and a failure
// prints a readable date. Even with five digits in each field the text needs 41 characters, which
// fits the buffer.
std::string Text(const Stamp& s) {
  char b[64];
  snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u:%02u.%03u", s.Y, s.M, s.D, s.H, s.N, s.S, s.Z);
  return b;
}

// The stamp starts zeroed, so a field that DecodeDateTime left unwritten would show as zero
// instead of an indeterminate value.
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
  // The whole part picks the day and the size of the fraction picks the time. For example, -1.25
  // is day -1, 1899-12-29, plus a quarter of a day, 06:00. On such days a later time is therefore
  // a smaller number: 18:00 is -1.75.
  const Case cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},  // the fraction counts forward from midnight
      {{1899, 12, 29, 18, 0, 0, 0}, -1.75},
      {{1899, 12, 30, 12, 0, 0, 0}, 0.5},
      {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
      {{1900, 3, 1, 0, 0, 0, 0}, 61.0},  // 1900 has no 29 February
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
  // 09:05:07.123 has no exact binary fraction, so only the round trip is compared, not the double.
  // It holds because decoding rounds to the nearest millisecond.
  const Stamp odd{2024, 3, 7, 9, 5, 7, 123};
  EXPECT_EQ(Text(Decode(Encode(odd))), Text(odd));
  // The last millisecond of a day on the negative side: a slip in sign or rounding would move the
  // result to a neighbouring day.
  const Stamp old{1850, 6, 1, 23, 59, 59, 999};
  EXPECT_LT(Encode(old), 0.0);
  EXPECT_EQ(Text(Decode(Encode(old))), Text(old));
  // The date part is cut towards zero. Rounding down would give -2, which is the day before.
  EXPECT_DOUBLE_EQ(DateOf(-1.25), -1.0);
  EXPECT_DOUBLE_EQ(TimeOf(36585.5), 0.5);
}

TEST(DateTimeEncoding, DecodingRoundsToTheMillisecond) {
  // 0.9999999999 of a day is about 86399999.99 ms, which rounds to a full 86400000 and must carry
  // into the next date instead of showing hour 24.
  EXPECT_EQ(Text(Decode(EncodeDate(2024, 3, 7) + 0.9999999999)), "2024-03-08 00:00:00.000");
  EXPECT_EQ(Text(Decode(EncodeDate(2024, 3, 7) + 0.4 / MSecsPerDay)), "2024-03-07 00:00:00.000");
  // Before 1899-12-30 the carry to midnight goes forward as well.
  EXPECT_EQ(Text(Decode(-1.9999999999)), "1899-12-30 00:00:00.000");
  // The fraction is about 0.009 ms and rounds to nothing, so the value stays at the midnight that
  // opens day -1.
  EXPECT_EQ(Text(Decode(-1.0000000001)), "1899-12-29 00:00:00.000");
  // The whole part here is 0, so the day is 1899-12-30 and its fraction rounds up to the next
  // midnight, the 31st.
  EXPECT_EQ(Text(Decode(-0.9999999999)), "1899-12-31 00:00:00.000");
  // 0.99999 of a day is 86399136 ms, 864 ms short of midnight, so nothing carries.
  EXPECT_EQ(Text(Decode(-1.99999)), "1899-12-29 23:59:59.136");
  EXPECT_EQ(DateTimeToMilliseconds(-1.9999999999), DateTimeToMilliseconds(0.0));
  // Before the first day of year 1 there is no date.
  EXPECT_EQ(Text(Decode(-693594.0)), "0000-00-00 00:00:00.000");
  // NaN and values far out of range raise an exception instead of yielding a stamp. 1e12 days
  // would be 8.64e19 ms, more than a signed 64-bit count can hold.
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
  // The 7 is a marker: after all six failed calls it must still be there, which shows that a
  // failing Try function leaves its output alone.
  TDateTime v = 7;
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, v));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, v));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, v));
  EXPECT_FALSE(TryEncodeDate(2023, 13, 1, v));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, v));
  EXPECT_EQ(v, 7);
  // A try block is used because the message is checked as well as the type. ADD_FAILURE is reached
  // only if the call returns normally.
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
  // The combined encoder reports its own message, with the fields unpadded, even though only the
  // date part is invalid.
  try {
    EncodeDateTime(2023, 2, 29, 10, 5, 0, 0);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'2023/2/29 10:5:0.0' is not a valid date and time");
  }
}

TEST(DateTimeArithmetic, StepsAcrossTheStartOfTheScale) {
  // Days of the week run from 1 for Sunday to 7 for Saturday.
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 7)), 5);  // Thursday
  EXPECT_EQ(DayOfWeek(0.0), 7);                     // 1899-12-30 was a Saturday
  EXPECT_EQ(DayOfWeek(-1.25), 6);
  EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);  // a Monday

  // Steps in hours and smaller units work on elapsed time, not on the raw number. From 29 December
  // 06:00, 24 hours lead to 30 December 06:00, which is 0.25.
  EXPECT_DOUBLE_EQ(IncHour(-1.25, 24), 0.25);
  // Twelve hours on is 18:00 the same day, so the number falls. Adding 0.5 to the raw value would
  // give -0.75, which is 18:00 a day later.
  EXPECT_DOUBLE_EQ(IncHour(-1.25, 12), -1.75);
  EXPECT_DOUBLE_EQ(IncMinute(0.25, -24 * 60), -1.25);
  // One second before the start of the scale is 23:59:59 on day -1, hence -1 with the fraction
  // 86399/86400 added to its size.
  EXPECT_DOUBLE_EQ(IncSecond(0.0, -1), -1.0 - (86399.0 / 86400));
  EXPECT_EQ(Text(Decode(IncMilliSecond(EncodeDateTime(2024, 12, 31, 23, 59, 59, 999), 1))), "2025-01-01 00:00:00.000");
  // Whole days are added to the raw value, as the run-time library always did.
  EXPECT_DOUBLE_EQ(IncDay(36585.5, -2), 36583.5);
  // The step defaults to one day. The result -0.25 still means 30 December 06:00, the same moment
  // as the 0.25 that IncHour gives above.
  EXPECT_DOUBLE_EQ(IncDay(-1.25), -0.25);

  // The raw values differ by 1.5 but the moments lie exactly one day apart. The order of the
  // arguments does not matter, as the result has no sign.
  EXPECT_EQ(MilliSecondsBetween(-1.25, 0.25), 86400000);
  EXPECT_EQ(MilliSecondsBetween(0.25, -1.25), 86400000);
  // Part seconds are dropped, not rounded: 1.999 s counts as 1.
  EXPECT_EQ(SecondsBetween(EncodeTime(10, 0, 0, 0), EncodeTime(10, 0, 1, 999)), 1);
}

TEST(DateTimeArithmetic, UnixTime) {
  EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 2)), 86400);
  // Half a day before the Unix epoch is noon on 1969-12-31, so times before 1970 give negative
  // seconds.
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
  // Passing false marks the date as local time: 01:00 in Berlin at an offset of one hour is
  // midnight UTC, second 0. The next check goes the other way.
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
  // The last two rows are an hour apart in UTC yet give the same local text, so local time alone
  // cannot always be turned back into one UTC moment.
  for (const auto& c : toLocal) EXPECT_EQ(Text(Decode(tz.ToLocalTime(Encode(c.Utc)))), c.Local) << Text(c.Utc);

  // These two lie on either side of the skipped hour. Their local times differ by two hours, but
  // their UTC times by only one, as the offset grows from one hour to two.
  const TDateTime before = EncodeDateTime(2024, 3, 31, 1, 30, 0, 0);
  const TDateTime after = EncodeDateTime(2024, 3, 31, 3, 30, 0, 0);
  EXPECT_EQ(Text(Decode(tz.ToUniversalTime(before))), "2024-03-31 00:30:00.000");
  EXPECT_EQ(Text(Decode(tz.ToUniversalTime(after))), "2024-03-31 01:30:00.000");
  // 02:30 never happened that day: read with the offset before the change.
  EXPECT_EQ(Text(Decode(tz.ToUniversalTime(EncodeDateTime(2024, 3, 31, 2, 30, 0, 0)))), "2024-03-31 01:30:00.000");
  // 02:30 happened twice in October: standard time unless daylight time is asked for.
  const TDateTime twice = EncodeDateTime(2024, 10, 27, 2, 30, 0, 0);
  // With the standard offset of one hour 02:30 becomes 01:30 UTC; with the daylight offset of two
  // hours it becomes 00:30.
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
  EXPECT_LE(Date(), Now());
  EXPECT_DOUBLE_EQ(Date(), std::trunc(Date()));
  EXPECT_GE(Time(), 0.0);
  EXPECT_LT(Time(), 1.0);
}

}  // namespace

namespace {

// Month and day names stay as Invariant() supplies them, and the expected texts such as "March"
// and "Thu" rely on that.
TFormatSettings English() {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.DateSeparator = u'/';
  fs.TimeSeparator = u':';
  fs.ShortDateFormat = u"M/d/yyyy";
  fs.LongDateFormat = u"dddd, MMMM d, yyyy";
  fs.ShortTimeFormat = u"h:mm AMPM";
  fs.LongTimeFormat = u"h:mm:ss AMPM";
  fs.TimeAMString = u"AM";
  fs.TimePMString = u"PM";
  fs.DecimalSeparator = u'.';
  return fs;
}

// Only the long names are replaced here; the short ones remain those of Invariant(). The decimal
// comma matters for reading milliseconds, as in "09:05:03,007".
TFormatSettings German() {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.DateSeparator = u'.';
  fs.TimeSeparator = u':';
  fs.ShortDateFormat = u"dd.MM.yyyy";
  fs.LongDateFormat = u"dddd, d. MMMM yyyy";
  fs.ShortTimeFormat = u"HH:mm";
  fs.LongTimeFormat = u"HH:mm:ss";
  fs.TimeAMString = u"";
  fs.TimePMString = u"";
  fs.DecimalSeparator = u',';
  fs.LongMonthNames = {u"Januar", u"Februar", u"M\u00e4rz", u"April",   u"Mai",      u"Juni",
                       u"Juli",   u"August",  u"September", u"Oktober", u"November", u"Dezember"};
  // The list starts with Sunday, in line with DayOfWeek, where Sunday is 1.
  fs.LongDayNames = {u"Sonntag", u"Montag", u"Dienstag", u"Mittwoch", u"Donnerstag", u"Freitag", u"Samstag"};
  return fs;
}

TEST(DateTimeText, FormatTokens) {
  const TFormatSettings en = English();
  // In a format, / and : stand for the separators in the settings, so "yyyy/mm/dd hh:nn" comes out
  // as "2024-03-07 09.05" with these.
  TFormatSettings dots = en;
  dots.DateSeparator = u'-';
  dots.TimeSeparator = u'.';
  // Single-digit fields make the difference between padded and unpadded tokens visible, such as
  // "7" against "07" and "007".
  const TDateTime morning = EncodeDateTime(2024, 3, 7, 9, 5, 3, 7);  // a Thursday
  const TDateTime evening = EncodeDateTime(2024, 3, 7, 21, 5, 3, 7);
  const TDateTime midnight = EncodeDate(2024, 3, 7);
  const TDateTime noon = EncodeDateTime(2024, 3, 7, 12, 30, 0, 0);
  struct Case {
    const char16_t* Format;
    TDateTime V;
    const char16_t* Expect;
    const TFormatSettings* FS;
  };
  // Letter case does not matter in tokens, and an am/pm marker anywhere in the format switches the
  // hour to the 12-hour clock: 21 becomes 9, and midnight becomes 12. The token c, like an empty
  // format, joins the short date and the long time but omits the time at midnight. Quoted text is
  // copied as it stands.
  const Case cases[] = {
      {u"yyyy", morning, u"2024", &en},
      {u"yy", morning, u"24", &en},
      {u"y", EncodeDate(2005, 1, 1), u"05", &en},
      {u"m", morning, u"3", &en},
      {u"mm", morning, u"03", &en},
      {u"mmm", morning, u"Mar", &en},
      {u"mmmm", morning, u"March", &en},
      {u"d", morning, u"7", &en},
      {u"dd", morning, u"07", &en},
      {u"ddd", morning, u"Thu", &en},
      {u"dddd", morning, u"Thursday", &en},
      {u"ddddd", morning, u"3/7/2024", &en},
      {u"dddddd", morning, u"Thursday, March 7, 2024", &en},
      {u"h", morning, u"9", &en},
      {u"hh", morning, u"09", &en},
      {u"hh", evening, u"21", &en},
      {u"n", morning, u"5", &en},
      {u"nn", morning, u"05", &en},
      {u"s", morning, u"3", &en},
      {u"ss", morning, u"03", &en},
      {u"z", morning, u"7", &en},
      {u"zzz", morning, u"007", &en},
      {u"hh:mm", morning, u"09:05", &en},  // m right after h is the minute
      {u"HH:MM:SS", evening, u"21:05:03", &en},
      {u"h:nn am/pm", morning, u"9:05 am", &en},
      {u"h:nn AM/PM", evening, u"9:05 PM", &en},
      {u"h am/pm", midnight, u"12 am", &en},
      {u"h:nn am/pm", noon, u"12:30 pm", &en},
      {u"hh a/p", evening, u"09 p", &en},
      {u"h ampm", evening, u"9 PM", &en},
      {u"c", morning, u"3/7/2024 9:05:03 AM", &en},
      {u"c", midnight, u"3/7/2024", &en},
      {u"", evening, u"3/7/2024 9:05:03 PM", &en},
      {u"t", evening, u"9:05 PM", &en},
      {u"tt", morning, u"9:05:03 AM", &en},
      {u"yyyy/mm/dd hh:nn", morning, u"2024-03-07 09.05", &dots},
      {u"'at' hh 'o''clock'", morning, u"at 09 oclock", &en},
      {u"yyyy-mm-dd\"T\"hh:nn:ss", morning, u"2024-03-07T09:05:03", &en},
      {u"\"d\"d", morning, u"d7", &en},
      {u"yyyy-mm-dd hh:nn", -1.25, u"1899-12-29 06:00", &en},
      {u"dddd", -1.25, u"Friday", &en},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UTF16ToUTF8(FormatDateTime(c.Format, c.V, *c.FS)), UTF16ToUTF8(c.Expect)) << UTF16ToUTF8(c.Format);
  }
  const TFormatSettings de = German();
  EXPECT_EQ(FormatDateTime(u"dddddd", morning, de), u"Donnerstag, 7. M\u00e4rz 2024");
}

TEST(DateTimeText, DateAndTimeTexts) {
  const TFormatSettings en = English();
  const TFormatSettings de = German();
  const TDateTime v = EncodeDateTime(2024, 3, 7, 9, 5, 3, 0);
  const TDateTime midnight = EncodeDate(2024, 3, 7);
  EXPECT_EQ(DateTimeToStr(v, de), u"07.03.2024 09:05:03");
  EXPECT_EQ(DateTimeToStr(midnight, de), u"07.03.2024");  // no time part at midnight
  EXPECT_EQ(DateToStr(v, de), u"07.03.2024");
  EXPECT_EQ(TimeToStr(v, de), u"09:05:03");
  EXPECT_EQ(DateTimeToStr(v, en), u"3/7/2024 9:05:03 AM");
  EXPECT_EQ(TimeToStr(midnight, en), u"12:00:00 AM");
  // A format that names itself stops instead of recursing without end.
  TFormatSettings loop = en;
  // The token ddddd stands for the short date itself and c contains it too, so each level expands
  // into two more. Where expansion stops, a level leaves just its bar; the level around it joins
  // two of those with its own bar, giving "|||".
  loop.ShortDateFormat = u"ddddd|c";
  EXPECT_EQ(DateToStr(midnight, loop), u"|||");
}

TEST(DateTimeText, ReadsUnderGermanAndEnglishSettings) {
  const TFormatSettings en = English();
  const TFormatSettings de = German();
  TFormatSettings ymd = en;
  ymd.DateSeparator = u'-';
  // The setting supplies the field order and the separator but not the number of digits: a single
  // y still accepts "2024".
  ymd.ShortDateFormat = u"y/m/d";
  uint16_t thisYear, m, d;
  // A date without a year takes the current one, so the expected value for "07.03" has to be
  // computed at run time.
  DecodeDate(Now(), thisYear, m, d);
  struct Case {
    const char16_t* Text;
    const TFormatSettings* FS;
    TDateTime Expect;
  };
  // The short date format decides which number is the day: "07.03." is 7 March in German, "3/7/"
  // the same day in English. With AM or PM, 12 is special: 12:00 AM is hour 0 and 12:15 pm stays
  // 12.
  const Case cases[] = {
      {u"07.03.2024 09:05:03", &de, EncodeDateTime(2024, 3, 7, 9, 5, 3, 0)},
      {u"7.3.2024 9:05", &de, EncodeDateTime(2024, 3, 7, 9, 5, 0, 0)},
      {u"07.03.2024", &de, EncodeDate(2024, 3, 7)},
      {u"07.03.2024 09:05:03,007", &de, EncodeDateTime(2024, 3, 7, 9, 5, 3, 7)},
      {u"29.12.1899 06:00", &de, -1.25},
      {u"07.03.24", &de, EncodeDate(2024, 3, 7)},  // two digits: inside the century window
      {u"07.03.10 12:00", &de, EncodeDateTime(2010, 3, 7, 12, 0, 0, 0)},
      {u"07.03", &de, EncodeDate(thisYear, 3, 7)},
      {u"3/7/2024 9:05:03 PM", &en, EncodeDateTime(2024, 3, 7, 21, 5, 3, 0)},
      {u"3/7/2024 12:00 AM", &en, EncodeDate(2024, 3, 7)},
      {u"3/7/2024 12:15 pm", &en, EncodeDateTime(2024, 3, 7, 12, 15, 0, 0)},
      {u"3/7/2024 PM 9:05", &en, EncodeDateTime(2024, 3, 7, 21, 5, 0, 0)},
      {u"3/7/2024 21:05", &en, EncodeDateTime(2024, 3, 7, 21, 5, 0, 0)},
      {u"9:05:03 PM", &en, EncodeTime(21, 5, 3, 0)},  // a time alone
      {u"2024-03-07", &ymd, EncodeDate(2024, 3, 7)},
  };
  for (const auto& c : cases) {
    // No row expects -1, so a call that reported success without storing a result would fail the
    // comparison.
    TDateTime v = -1;
    EXPECT_TRUE(TryStrToDateTime(c.Text, v, *c.FS)) << UTF16ToUTF8(c.Text);
    EXPECT_DOUBLE_EQ(v, c.Expect) << UTF16ToUTF8(c.Text);
  }
  EXPECT_DOUBLE_EQ(StrToDate(u"3/7/2024", en), EncodeDate(2024, 3, 7));
  EXPECT_DOUBLE_EQ(StrToDate(u"7.3.2024", de), EncodeDate(2024, 3, 7));
  EXPECT_DOUBLE_EQ(StrToTime(u"9:05 pm", en), EncodeTime(21, 5, 0, 0));
  // What the program writes it reads back.
  const TDateTime v = EncodeDateTime(1987, 11, 30, 17, 45, 12, 0);
  // The value has no milliseconds because the long time formats stop at seconds. The English text
  // says 5:45:12 PM, so reading it back must restore hour 17.
  EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(v, de), de), v);
  EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(v, en), en), v);

  struct Bad {
    const char16_t* Text;
    const TFormatSettings* FS;
    int Kind;  // 0 date, 1 time, 2 date and time
    const char16_t* Message;
  };
  // Each row breaks one rule: month 13, the wrong separator, trailing text, 29 February in a
  // common year, an hour past 23, or hour 13 together with PM. The message quotes the whole input
  // and names the kind of value that was asked for.
  const Bad bad[] = {
      {u"13/7/2024", &en, 0, u"'13/7/2024' is not a valid date"},
      {u"07.03.2024", &en, 0, u"'07.03.2024' is not a valid date"},
      {u"3/7/2024 x", &en, 0, u"'3/7/2024 x' is not a valid date"},
      {u"29.02.2023", &de, 0, u"'29.02.2023' is not a valid date"},
      {u"25:00", &de, 1, u"'25:00' is not a valid time"},
      {u"13:00 PM", &en, 1, u"'13:00 PM' is not a valid time"},
      {u"garbage", &de, 2, u"'garbage' is not a valid date and time"},
      {u"07.03.2024 25:00", &de, 2, u"'07.03.2024 25:00' is not a valid date and time"},
      {u"", &de, 2, u"'' is not a valid date and time"},
  };
  for (const auto& b : bad) {
    try {
      // Kind selects the reader, since each one words its error differently.
      if (b.Kind == 0)
        StrToDate(b.Text, *b.FS);
      else if (b.Kind == 1)
        StrToTime(b.Text, *b.FS);
      else
        StrToDateTime(b.Text, *b.FS);
      ADD_FAILURE() << UTF16ToUTF8(b.Text);
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), b.Message);
    }
  }
}

}  // namespace
