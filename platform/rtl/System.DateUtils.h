// Date-time routines of the run-time library: TDateTime encoding and decoding,
// Delphi's increment arithmetic, the clock, the local time zone (through the C
// library's localtime_r, so every date uses the offset in force on that date),
// Unix time and the Windows file-time record.
//
// TDateTime counts days since 1899-12-30 00:00. Before that day the value is
// negative while its fraction still counts forward from midnight: -1.25 is
// 1899-12-29 06:00.
#pragma once

#include <cstdint>

#include "System.SysUtils.h"
#include "System.h"

// Days between 0001-01-01 (day 1 of a time stamp) and 1899-12-30.
inline constexpr int32_t DateDelta = 693594;
// The TDateTime of 1970-01-01 00:00.
inline constexpr double UnixDateDelta = 25569.0;
inline constexpr int32_t HoursPerDay = 24;
inline constexpr int32_t MinsPerHour = 60;
inline constexpr int32_t SecsPerMin = 60;
inline constexpr int32_t MSecsPerSec = 1000;
inline constexpr int32_t SecsPerDay = 86400;
inline constexpr int32_t MSecsPerDay = 86400000;
inline constexpr double OneHour = 1.0 / 24;
inline constexpr double OneMinute = 1.0 / (24 * 60);
inline constexpr double OneSecond = 1.0 / 86400;
inline constexpr double OneMillisecond = 1.0 / 86400000;

// Windows' FILETIME: 100-ns intervals since 1601-01-01 00:00, low half first.
struct TFileTime {
  uint32_t dwLowDateTime = 0;
  uint32_t dwHighDateTime = 0;
  bool operator==(const TFileTime&) const = default;
};

// Delphi's TTimeStamp: Date counts days with 0001-01-01 as day 1, Time the
// milliseconds since midnight.
struct TTimeStamp {
  int32_t Time = 0;
  int32_t Date = 0;
};

// ---------------------------------------------------------------------------
// Encoding and decoding
// ---------------------------------------------------------------------------

bool IsLeapYear(uint16_t Year);
// Days of Month (1..12) in Year; 0 for a month out of range.
uint16_t DaysInAMonth(uint16_t Year, uint16_t Month);

// Year 1..9999; raise EConvertError "Invalid argument to date encode".
TDateTime EncodeDate(uint16_t Year, uint16_t Month, uint16_t Day);
bool TryEncodeDate(uint16_t Year, uint16_t Month, uint16_t Day, TDateTime& Out);
// Raise EConvertError "Invalid argument to time encode".
TDateTime EncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec);
bool TryEncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec, TDateTime& Out);
// Date and time in one value, the time subtracted for dates before 1899-12-30.
// Raises EConvertError "'%s' is not a valid date and time".
TDateTime EncodeDateTime(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour, uint16_t Minute, uint16_t Second,
                         uint16_t MilliSecond);
bool TryEncodeDateTime(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour, uint16_t Minute, uint16_t Second,
                       uint16_t MilliSecond, TDateTime& Out);

// Decoding rounds to the nearest millisecond (23:59:59.9996 is the next day).
// A value before 0001-01-01 decodes as year, month and day 0.
void DecodeDate(TDateTime V, uint16_t& Year, uint16_t& Month, uint16_t& Day);
void DecodeTime(TDateTime V, uint16_t& Hour, uint16_t& Min, uint16_t& Sec, uint16_t& MSec);
void DecodeDateTime(TDateTime V, uint16_t& Year, uint16_t& Month, uint16_t& Day, uint16_t& Hour, uint16_t& Minute,
                    uint16_t& Second, uint16_t& MilliSecond);
// Delphi's DecodeDateFully: also the day of the week (1 = Sunday); true in a leap year.
bool DecodeDateFully(TDateTime V, uint16_t& Year, uint16_t& Month, uint16_t& Day, uint16_t& DOW);

// DOS file dates: bits 25..31 the year since 1980, 21..24 the month, 16..20 the day,
// 11..15 the hour, 5..10 the minute, 0..4 the seconds halved. DateTimeToFileDate gives 0
// for a year outside 1980..2107; FileDateToDateTime raises EConvertError for a value
// that is no valid date.
int32_t DateTimeToFileDate(TDateTime V);
TDateTime FileDateToDateTime(int32_t FileDate);

// Trunc(V) and Frac(V), as Delphi has them (TimeOf(-1.25) is -0.25).
TDateTime DateOf(TDateTime V);
TDateTime TimeOf(TDateTime V);
// 1 = Sunday ... 7 = Saturday.
uint16_t DayOfWeek(TDateTime V);

// The value rounded to whole milliseconds as a time stamp, and back. Decoding
// raises EInvalidOp (System.Math) for NaN or a value too large to be a date.
TTimeStamp DateTimeToTimeStamp(TDateTime V);
TDateTime TimeStampToDateTime(const TTimeStamp& TS);
// Milliseconds since 0001-01-01 00:00 minus one day (Delphi's TimeStampToMSecs
// of the time stamp): a straight line through both encodings.
int64_t DateTimeToMilliseconds(TDateTime V);
TDateTime MillisecondsToDateTime(int64_t MS);

// ---------------------------------------------------------------------------
// Arithmetic
// ---------------------------------------------------------------------------

// V + N (Delphi adds the days to the raw value).
TDateTime IncDay(TDateTime V, int32_t NumberOfDays = 1);
// These go through whole milliseconds on the straight line, so they step
// correctly across 1899-12-30 and round the result to a millisecond.
TDateTime IncHour(TDateTime V, int64_t NumberOfHours = 1);
TDateTime IncMinute(TDateTime V, int64_t NumberOfMinutes = 1);
TDateTime IncSecond(TDateTime V, int64_t NumberOfSeconds = 1);
TDateTime IncMilliSecond(TDateTime V, int64_t NumberOfMilliSeconds = 1);

// Whole units between two values, never negative.
int64_t MilliSecondsBetween(TDateTime Now, TDateTime Then);
int64_t SecondsBetween(TDateTime Now, TDateTime Then);

// ---------------------------------------------------------------------------
// The clock
// ---------------------------------------------------------------------------

TDateTime Now();     // local date and time, millisecond precision
TDateTime Date();    // today, local
TDateTime Time();    // the local time of day
TDateTime NowUTC();  // the current UTC date and time

// ---------------------------------------------------------------------------
// The local time zone
// ---------------------------------------------------------------------------
// The zone is the C library's (TZ; call tzset() after changing TZ). A local time that
// occurs twice (when the clocks go back) is read as standard time unless
// ForceDaylight; a local time that does not exist (when the clocks go forward)
// is read with the offset in force before the change.

class TTimeZone {
 public:
  static TTimeZone& Local();

  // Offset of the local time V from UTC in seconds (east positive).
  int32_t GetUtcOffsetSeconds(TDateTime V, bool ForceDaylight = false) const;
  // Offset in force at the UTC time V, in seconds.
  int32_t GetUtcOffsetSecondsAtUTC(TDateTime V) const;
  TDateTime ToUniversalTime(TDateTime V, bool ForceDaylight = false) const;
  TDateTime ToLocalTime(TDateTime V) const;
  // Whether daylight saving time is in force at the local time V.
  bool IsDaylightTime(TDateTime V, bool ForceDaylight = false) const;
};

// ---------------------------------------------------------------------------
// Unix time
// ---------------------------------------------------------------------------

// Whole seconds since 1970-01-01 00:00 UTC (V is taken as local time when
// InputIsUTC is false).
int64_t DateTimeToUnix(TDateTime V, bool InputIsUTC = true);
TDateTime UnixToDateTime(int64_t Value, bool ReturnUTC = true);

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------
// Format tokens (any letter case): y/yy (two-digit year), yyy/yyyy, m mm (month;
// minutes right after an h), mmm mmmm (names), d dd, ddd dddd (day names), ddddd
// (short date), dddddd (long date), h hh (12-hour when am/pm follows), n nn, s ss,
// z (milliseconds), zzz (three digits), am/pm and a/p (the format's own letters),
// ampm (the settings' texts), c (short date, and the long time unless midnight),
// t (short time), tt (long time), "/" and ":" (the settings' separators), text in
// '...' or "..." as it stands; anything else is copied. An empty format is "c".

String FormatDateTime(const String& Format, TDateTime V);
String FormatDateTime(const String& Format, TDateTime V, const TFormatSettings& FS);
void DateTimeToString(String& Result, const String& Format, TDateTime V, const TFormatSettings& FS);
// The short date format / the long time format / both ("c": no time at midnight).
String DateToStr(TDateTime V);
String DateToStr(TDateTime V, const TFormatSettings& FS);
String TimeToStr(TDateTime V);
String TimeToStr(TDateTime V, const TFormatSettings& FS);
String DateTimeToStr(TDateTime V);
String DateTimeToStr(TDateTime V, const TFormatSettings& FS);

// Reading: the order of day, month and year comes from the short date format's
// first letter among d, m, y; numbers are separated by the settings' date
// separator; a missing year is the current one; a year of one or two digits
// falls into the century window (TwoDigitYearCenturyWindow years before the
// current one). Times read h[:n[:s[<decimal separator>z]]] with an optional
// AM/PM (the settings' texts or "AM"/"PM", any case) before or after them.
// Errors raise EConvertError "'<S>' is not a valid date" (time; date and time).
TDateTime StrToDate(const String& S);
TDateTime StrToDate(const String& S, const TFormatSettings& FS);
bool TryStrToDate(const String& S, TDateTime& Value);
bool TryStrToDate(const String& S, TDateTime& Value, const TFormatSettings& FS);
TDateTime StrToTime(const String& S);
TDateTime StrToTime(const String& S, const TFormatSettings& FS);
bool TryStrToTime(const String& S, TDateTime& Value);
bool TryStrToTime(const String& S, TDateTime& Value, const TFormatSettings& FS);
TDateTime StrToDateTime(const String& S);
TDateTime StrToDateTime(const String& S, const TFormatSettings& FS);
bool TryStrToDateTime(const String& S, TDateTime& Value);
bool TryStrToDateTime(const String& S, TDateTime& Value, const TFormatSettings& FS);
