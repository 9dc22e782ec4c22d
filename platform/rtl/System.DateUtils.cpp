/*
 * Converts TDateTime values to and from calendar fields, stamps, Unix time, file dates, local or
 * UTC time and text. A TDateTime counts days from 1899-12-30, and before that day its fraction
 * still counts forward from midnight, so the values do not form a straight line. SplitDateTime
 * therefore turns a value into a day number and the milliseconds of that day, and StampToDateTime
 * turns them back; millisecond arithmetic and zone shifts run on the linear count built from the
 * two. Text output goes through TDateTimeWriter and text input through TDateTimeScanner, both
 * driven by the caller's TFormatSettings.
 */
#include "System.DateUtils.h"

#include <time.h>

#include <cmath>
#include <cstdlib>

#include "System.Math.h"

namespace {

// The first index is the result of IsLeapYear (0 or 1), the second the month less one.
constexpr uint16_t MonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                       {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Beyond this many days a value is no date (and its milliseconds would not fit).
constexpr double MaxDays = 1.0e9;

// Milliseconds of 1970-01-01 00:00 on the straight line of DateTimeToMilliseconds.
constexpr int64_t UnixEpochMSecs = int64_t(DateDelta + 25569) * MSecsPerDay;

// Division that rounds down where C++ rounds towards zero: FloorDiv(-1, 1000) is -1, not 0.
// Moments before the zero point thus land in the second or day that contains them. B must not be
// zero.
int64_t FloorDiv(int64_t A, int64_t B) {
  int64_t q = A / B;
  if ((A % B != 0) && ((A < 0) != (B < 0))) --q;
  return q;
}

// Delphi's Round of the milliseconds (ties to even).
int64_t RoundMSecs(TDateTime V) {
  if (std::fabs(V) > MaxDays) throw EInvalidOp(u"Invalid floating point operation");
  return Round(V * MSecsPerDay);
}

// The stamp day (0001-01-01 = 1) and the milliseconds of the day of V.
void SplitDateTime(TDateTime V, int64_t& Day, int32_t& MSecOfDay) {
  // Rounding comes before the split, so that day and time are cut from the same whole number of
  // milliseconds. For -1.25, t is -108000000, days is -1 and the time is 21600000 ms: 06:00 on
  // 1899-12-29.
  int64_t t = RoundMSecs(V);
  int64_t days = t / MSecsPerDay;
  MSecOfDay = static_cast<int32_t>(std::llabs(t) % MSecsPerDay);
  // A time of day that rounds up to midnight moves to the following day. Before
  // 1899-12-30 the rounded count would carry the other way (to the day before the
  // value's own day, two days early), so the carry is made forward there too.
  const auto whole = static_cast<int64_t>(std::trunc(V));
  // Example: a value a hair above -2 is the last instant of 1899-12-29. It rounds to days = -2
  // with time 0, while whole is -1; the carry makes days 0, midnight of 1899-12-30.
  if (V < 0 && days == whole - 1) days = whole + 1;
  Day = DateDelta + days;
}

// Civil date of a stamp day (H. Hinnant's algorithm on days since 1970-01-01).
void CivilFromStampDay(int64_t Day, int64_t& Y, unsigned& M, unsigned& D) {
  // Shifts the count to start at 0000-03-01. With years that begin in March the leap day is the
  // last day of a year, so month lengths follow one formula. Stamp day 719163 gives z = 719468,
  // era 4, yoe 369, doy 306, mp 10, and so 1970-01-01.
  int64_t z = Day - 719163 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  D = doy - (153 * mp + 2) / 5 + 1;
  M = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year that began before them, hence the extra
  // one.
  Y = static_cast<int64_t>(yoe) + era * 400 + (M <= 2);
}

// Inverse of SplitDateTime. The sign is chosen from the day alone, before the time is put in: the
// day before 1899-12-30 with 21600000 ms gives -86400000 - 21600000, which is -1.25. Adding the
// time there would give -0.75, another day and hour.
TDateTime StampToDateTime(int64_t Day, int64_t MSecOfDay) {
  int64_t t = (Day - DateDelta) * MSecsPerDay;
  t = t >= 0 ? t + MSecOfDay : t - MSecOfDay;
  return static_cast<double>(t) / MSecsPerDay;
}

// ---- the C library's zone -------------------------------------------------

struct TZoneInfo {
  int32_t Offset = 0;
  bool Dst = false;
};

// Zone data in force at the UTC second T. The offset is in seconds, positive east of Greenwich. If
// the C library cannot convert T, the result is offset 0 without daylight time.
TZoneInfo ZoneAtUnix(int64_t T) {
  time_t tt = static_cast<time_t>(T);
  struct tm tm {};
  if (!localtime_r(&tt, &tm)) return {};
  return {static_cast<int32_t>(tm.tm_gmtoff), tm.tm_isdst > 0};
}

// Offset of the local clock reading L (seconds since 1970 as if it were UTC).
int32_t OffsetOfLocalSeconds(int64_t L, bool ForceDaylight) {
  // The offsets in force a day before and after, and those the clock reading
  // itself suggests; a candidate is right when the UTC time it gives has it.
  int32_t cand[4];
  // The order matters: cand[0], the offset of the day before, is also the fallback when no
  // candidate fits.
  cand[0] = ZoneAtUnix(L - SecsPerDay).Offset;
  cand[1] = ZoneAtUnix(L + SecsPerDay).Offset;
  cand[2] = ZoneAtUnix(L).Offset;
  cand[3] = ZoneAtUnix(L - cand[2]).Offset;
  bool found = false;
  TZoneInfo best;
  for (int32_t c : cand) {
    // Example with offsets 3600 (standard) and 7200 (daylight), clocks going back at 01:00 UTC:
    // the reading 02:30 fits both, as 00:30 UTC with 7200 and as 01:30 UTC with 3600. The first
    // match is 7200; without ForceDaylight the standard-time match then replaces it.
    TZoneInfo z = ZoneAtUnix(L - c);
    if (z.Offset != c) continue;
    if (!found) {
      best = z;
      found = true;
    } else if (z.Offset != best.Offset) {
      // Occurs twice: standard time unless daylight time is asked for.
      if (z.Dst == ForceDaylight && best.Dst != ForceDaylight) best = z;
    }
  }
  // Does not occur (the clocks went forward): the offset before the change.
  return found ? best.Offset : cand[0];
}

// Seconds since 1970 on whatever clock V is expressed in; no zone is applied, so UTC values may be
// passed too. Fractions go down: 1 ms before 1970 is second -1.
int64_t LocalSecondsOf(TDateTime V) { return FloorDiv(DateTimeToMilliseconds(V) - UnixEpochMSecs, MSecsPerSec); }

// Reads the system's wall clock directly, which can be set and can jump. A TClockOverride or
// TTestClock does not change it.
void NowUnix(int64_t& Sec, int32_t& MSec) {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  Sec = ts.tv_sec;
  MSec = static_cast<int32_t>(ts.tv_nsec / 1000000);
}

}  // namespace

// ---------------------------------------------------------------------------
// Encoding and decoding
// ---------------------------------------------------------------------------

bool IsLeapYear(uint16_t Year) { return (Year % 4 == 0) && ((Year % 100 != 0) || (Year % 400 == 0)); }

// An invalid month gives 0 rather than an exception.
uint16_t DaysInAMonth(uint16_t Year, uint16_t Month) {
  if (Month < 1 || Month > 12) return 0;
  return MonthDays[IsLeapYear(Year)][Month - 1];
}

// Accepts years 1 to 9999 and leaves Out untouched on failure.
bool TryEncodeDate(uint16_t Year, uint16_t Month, uint16_t Day, TDateTime& Out) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12) return false;
  const uint16_t* table = MonthDays[IsLeapYear(Year)];
  if (Day < 1 || Day > table[Month - 1]) return false;
  int32_t d = Day;
  for (int i = 0; i < Month - 1; ++i) d += table[i];
  int32_t i = Year - 1;
  // Whole years before this one, with their leap days, plus the day of the year. For 1970-01-01, i
  // is 1969: 718685 + 492 - 19 + 4 + 1 = 719163, the stamp day, and taking off DateDelta leaves
  // 25569.
  Out = i * 365 + i / 4 - i / 100 + i / 400 + d - DateDelta;
  return true;
}

TDateTime EncodeDate(uint16_t Year, uint16_t Month, uint16_t Day) {
  TDateTime r;
  if (!TryEncodeDate(Year, Month, Day, r)) throw EConvertError(u"Invalid argument to date encode");
  return r;
}

// 24:00 and a leap second (Sec = 60) are refused. Out is written only on success.
bool TryEncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec, TDateTime& Out) {
  if (Hour >= HoursPerDay || Min >= MinsPerHour || Sec >= SecsPerMin || MSec >= MSecsPerSec) return false;
  Out = static_cast<double>(Hour * 3600000 + Min * 60000 + Sec * 1000 + MSec) / MSecsPerDay;
  return true;
}

TDateTime EncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec) {
  TDateTime r;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, r)) throw EConvertError(u"Invalid argument to time encode");
  return r;
}

bool TryEncodeDateTime(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour, uint16_t Minute, uint16_t Second,
                       uint16_t MilliSecond, TDateTime& Out) {
  TDateTime d, t;
  if (!TryEncodeDate(Year, Month, Day, d) || !TryEncodeTime(Hour, Minute, Second, MilliSecond, t)) return false;
  // Before 1899-12-30 the time is subtracted, since the fraction counts forward from midnight
  // whatever the sign: 1899-12-29 06:00 is -1 - 0.25 = -1.25.
  Out = d >= 0 ? d + t : d - t;
  return true;
}

TDateTime EncodeDateTime(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour, uint16_t Minute, uint16_t Second,
                         uint16_t MilliSecond) {
  TDateTime r;
  if (!TryEncodeDateTime(Year, Month, Day, Hour, Minute, Second, MilliSecond, r)) {
    auto n = [](uint16_t v) { return UTF8ToUTF16(std::to_string(v)); };
    throw EConvertError(u"'" + n(Year) + u"/" + n(Month) + u"/" + n(Day) + u" " + n(Hour) + u":" + n(Minute) + u":" +
                        n(Second) + u"." + n(MilliSecond) + u"' is not a valid date and time");
  }
  return r;
}

// The result says whether the year is a leap year, not whether decoding worked. A value before
// 0001-01-01 sets all four fields to 0, and callers recognise it by Month = 0. DOW runs from 1 for
// Sunday to 7 for Saturday.
bool DecodeDateFully(TDateTime V, uint16_t& Year, uint16_t& Month, uint16_t& Day, uint16_t& DOW) {
  int64_t day;
  int32_t ms;
  SplitDateTime(V, day, ms);
  if (day <= 0) {
    Year = Month = Day = DOW = 0;
    return false;
  }
  // No correction for a negative remainder is needed here, unlike in DayOfWeek, because day is
  // positive by now.
  DOW = static_cast<uint16_t>(day % 7 + 1);
  int64_t y;
  unsigned m, d;
  CivilFromStampDay(day, y, m, d);
  Year = static_cast<uint16_t>(y);
  Month = static_cast<uint16_t>(m);
  Day = static_cast<uint16_t>(d);
  return IsLeapYear(Year);
}

void DecodeDate(TDateTime V, uint16_t& Year, uint16_t& Month, uint16_t& Day) {
  uint16_t dow;
  DecodeDateFully(V, Year, Month, Day, dow);
}

// Works for negative values as well, because SplitDateTime gives the time of day without a sign:
// -1.25 decodes to 06:00.
void DecodeTime(TDateTime V, uint16_t& Hour, uint16_t& Min, uint16_t& Sec, uint16_t& MSec) {
  int64_t day;
  int32_t ms;
  SplitDateTime(V, day, ms);
  Hour = static_cast<uint16_t>(ms / 3600000);
  Min = static_cast<uint16_t>(ms / 60000 % 60);
  Sec = static_cast<uint16_t>(ms / 1000 % 60);
  MSec = static_cast<uint16_t>(ms % 1000);
}

void DecodeDateTime(TDateTime V, uint16_t& Year, uint16_t& Month, uint16_t& Day, uint16_t& Hour, uint16_t& Minute,
                    uint16_t& Second, uint16_t& MilliSecond) {
  DecodeDate(V, Year, Month, Day);
  DecodeTime(V, Hour, Minute, Second, MilliSecond);
}

// Cuts towards zero, which keeps the calendar day on both sides of 1899-12-30: -1.25 becomes -1,
// midnight of the same day.
TDateTime DateOf(TDateTime V) { return std::trunc(V); }

// Keeps the sign of V: -1.25 gives -0.25, which DecodeTime still reads as 06:00.
TDateTime TimeOf(TDateTime V) { return V - std::trunc(V); }

uint16_t DayOfWeek(TDateTime V) {
  int64_t day;
  int32_t ms;
  SplitDateTime(V, day, ms);
  int64_t r = day % 7;
  // The remainder takes the sign of day, so days before 0001-01-01 need lifting into 0..6. The
  // result is 1 for Sunday to 7 for Saturday.
  if (r < 0) r += 7;
  return static_cast<uint16_t>(r + 1);
}

TTimeStamp DateTimeToTimeStamp(TDateTime V) {
  int64_t day;
  int32_t ms;
  SplitDateTime(V, day, ms);
  return TTimeStamp{ms, static_cast<int32_t>(day)};
}

TDateTime TimeStampToDateTime(const TTimeStamp& TS) { return StampToDateTime(TS.Date, TS.Time); }

// A count that rises evenly with time, also across 1899-12-30, where TDateTime itself does not.
// Differences and sums belong on this line.
int64_t DateTimeToMilliseconds(TDateTime V) {
  int64_t day;
  int32_t ms;
  SplitDateTime(V, day, ms);
  return day * MSecsPerDay + ms;
}

TDateTime MillisecondsToDateTime(int64_t MS) {
  // Rounding down keeps the remainder within 0..MSecsPerDay - 1 for negative counts too, as
  // StampToDateTime expects.
  int64_t day = FloorDiv(MS, MSecsPerDay);
  return StampToDateTime(day, MS - day * MSecsPerDay);
}

// ---------------------------------------------------------------------------
// Arithmetic
// ---------------------------------------------------------------------------

TDateTime IncDay(TDateTime V, int32_t NumberOfDays) { return V + NumberOfDays; }

// Goes through the linear count because adding a fraction of a day goes wrong before 1899-12-30:
// -1.25 (06:00) plus six hours must be -1.5 (12:00), while plain addition gives -1.0 (00:00). The
// result is rounded to whole milliseconds.
TDateTime IncMilliSecond(TDateTime V, int64_t NumberOfMilliSeconds) {
  return MillisecondsToDateTime(DateTimeToMilliseconds(V) + NumberOfMilliSeconds);
}

TDateTime IncSecond(TDateTime V, int64_t NumberOfSeconds) { return IncMilliSecond(V, NumberOfSeconds * MSecsPerSec); }

TDateTime IncMinute(TDateTime V, int64_t NumberOfMinutes) { return IncMilliSecond(V, NumberOfMinutes * 60000); }

TDateTime IncHour(TDateTime V, int64_t NumberOfHours) { return IncMilliSecond(V, NumberOfHours * 3600000); }

// The distance without a sign, so the order of the arguments does not matter.
int64_t MilliSecondsBetween(TDateTime Now, TDateTime Then) {
  return std::llabs(DateTimeToMilliseconds(Now) - DateTimeToMilliseconds(Then));
}

// Counts complete seconds only: 1999 ms is 1.
int64_t SecondsBetween(TDateTime Now, TDateTime Then) { return MilliSecondsBetween(Now, Then) / MSecsPerSec; }

// ---------------------------------------------------------------------------
// The clock
// ---------------------------------------------------------------------------

TDateTime Now() {
  int64_t sec;
  int32_t ms;
  NowUnix(sec, ms);
  // The offset is looked up for this very instant in UTC, so the hour that occurs twice in autumn
  // is not ambiguous here.
  int64_t local = sec + ZoneAtUnix(sec).Offset;
  return MillisecondsToDateTime(UnixEpochMSecs + local * MSecsPerSec + ms);
}

// Reads the clock anew, as Time does. Calling both can straddle midnight and pair one day with the
// other's time; take Now once and split it where they must agree.
TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
  TDateTime n = Now();
  return n - std::trunc(n);
}

TDateTime NowUTC() {
  int64_t sec;
  int32_t ms;
  NowUnix(sec, ms);
  return MillisecondsToDateTime(UnixEpochMSecs + sec * MSecsPerSec + ms);
}

// ---------------------------------------------------------------------------
// The local time zone
// ---------------------------------------------------------------------------

TTimeZone& TTimeZone::Local() {
  // One shared object, created on first use; the language makes that initialisation thread-safe.
  // The methods below ask the C library for the zone on each call.
  static TTimeZone zone;
  return zone;
}

// V is a local clock reading, which may occur twice or not at all; ForceDaylight picks the
// daylight reading of a repeated hour. GetUtcOffsetSecondsAtUTC takes a UTC value instead, where
// no such choice arises.
int32_t TTimeZone::GetUtcOffsetSeconds(TDateTime V, bool ForceDaylight) const {
  return OffsetOfLocalSeconds(LocalSecondsOf(V), ForceDaylight);
}

int32_t TTimeZone::GetUtcOffsetSecondsAtUTC(TDateTime V) const { return ZoneAtUnix(LocalSecondsOf(V)).Offset; }

// The offset is east of Greenwich, so it is taken off here and added in ToLocalTime: at 7200 s,
// local 12:00 is 10:00 UTC. A local time in a repeated hour survives the round trip only if
// ForceDaylight matches it.
TDateTime TTimeZone::ToUniversalTime(TDateTime V, bool ForceDaylight) const {
  return IncMilliSecond(V, -int64_t(GetUtcOffsetSeconds(V, ForceDaylight)) * MSecsPerSec);
}

TDateTime TTimeZone::ToLocalTime(TDateTime V) const {
  return IncMilliSecond(V, int64_t(GetUtcOffsetSecondsAtUTC(V)) * MSecsPerSec);
}

bool TTimeZone::IsDaylightTime(TDateTime V, bool ForceDaylight) const {
  int64_t l = LocalSecondsOf(V);
  // Daylight time is a property of the instant, so the reading is first turned into UTC. A reading
  // skipped in spring is converted with the offset before the change and so lands after it, in
  // daylight time.
  return ZoneAtUnix(l - OffsetOfLocalSeconds(l, ForceDaylight)).Dst;
}

// ---------------------------------------------------------------------------
// Unix time
// ---------------------------------------------------------------------------

int64_t DateTimeToUnix(TDateTime V, bool InputIsUTC) {
  TDateTime d = InputIsUTC ? V : TTimeZone::Local().ToUniversalTime(V);
  // SecondsBetween has no sign, so the comparison with the epoch puts it back. The result is
  // therefore cut towards zero: 1.5 s before 1970 gives -1.
  int64_t r = SecondsBetween(UnixDateDelta, d);
  return DateTimeToMilliseconds(d) < UnixEpochMSecs ? -r : r;
}

TDateTime UnixToDateTime(int64_t Value, bool ReturnUTC) {
  TDateTime r = IncSecond(UnixDateDelta, Value);
  return ReturnUTC ? r : TTimeZone::Local().ToLocalTime(r);
}

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------

namespace {

// ASCII letters only, independent of the locale; other characters come back unchanged.
Char UpCase(Char C) { return (C >= u'a' && C <= u'z') ? Char(C - 32) : C; }

// The format's text at P starts with Word (ASCII letters, any case).
bool StartsWithCI(const Char* P, const Char* End, const char* Word) {
  for (; *Word; ++Word, ++P) {
    // The end is tested before P is read, so a word cut off by the end of the format does not
    // match.
    if (P >= End || UpCase(*P) != UpCase(Char(*Word))) return false;
  }
  return true;
}

// Writes one value by a format string, appending to the caller's string. It holds references to
// the output and the settings, so both must outlive it. A format that names another one calls
// AppendFormat again, with FLevel counting the depth.
class TDateTimeWriter {
 public:
  TDateTimeWriter(String& Out, TDateTime V, const TFormatSettings& FS) : FOut(Out), FValue(V), FS(FS) {}

  void AppendFormat(const String& Format) { AppendFormat(Format.data(), Format.data() + Format.size()); }

 private:
  String& FOut;
  TDateTime FValue;
  const TFormatSettings& FS;
  int FLevel = 0;

  // Digits is a minimum: 7 with 3 digits gives "007", but 123 with 1 digit stays "123".
  void Number(uint32_t N, int Digits) {
    String d = UTF8ToUTF16(std::to_string(N));
    if (int(d.size()) < Digits) FOut.append(Digits - d.size(), u'0');
    FOut += d;
  }

  void AppendFormat(const Char* P, const Char* End) {
    // Formats may name other formats (c, ddddd, t); two levels deep at most.
    if (FLevel >= 2) return;
    // Apart from the depth, the state below is local to this call: a nested format has its own
    // 12-hour mode and does not inherit an hour that came before it. At level 2 a further
    // reference writes nothing.
    ++FLevel;
    Char lastToken = u' ';
    bool use12Hour = false;
    uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    bool dateDecoded = false, timeDecoded = false;
    auto getDate = [&] {
      if (!dateDecoded) DecodeDate(FValue, year, month, day);
      dateDecoded = true;
    };
    auto getTime = [&] {
      if (!timeDecoded) DecodeTime(FValue, hour, minute, second, msec);
      timeDecoded = true;
    };
    auto dayName = [&](const std::array<String, 7>& Names) {
      getDate();
      // Month 0 marks a value before 0001-01-01, for which no name is written. The name tables
      // start with Sunday.
      if (month != 0) FOut += Names[DayOfWeek(FValue) - 1];
    };
    while (P < End) {
      const Char starter = *P++;
      Char token = UpCase(starter);
      if (token >= u'A' && token <= u'Z') {
        // An m whose preceding letter token is h means minutes. Only letters update lastToken, so
        // the colon in "hh:mm" does not break the link; in "hh:mm mm" the second mm is the month
        // again, as the first was stored as N.
        if (token == u'M' && lastToken == u'H') token = u'N';
        lastToken = token;
      }
      int count = 1;
      // Compares with the exact character, so a run ends where the letter case changes: "Dd" is
      // two single tokens.
      auto getCount = [&] {
        while (P < End && *P == starter) {
          ++P;
          ++count;
        }
      };
      switch (token) {
        case u'Y':
          getCount();
          getDate();
          if (count <= 2)
            Number(year % 100, 2);
          else
            Number(year, 4);
          break;
        case u'M':
          getCount();
          getDate();
          // One or two letters give digits, three the short name, more the long name. The test for
          // 0 also keeps the index month - 1 inside the table.
          if (count <= 2)
            Number(month, count);
          else if (month != 0)
            FOut += (count == 3 ? FS.ShortMonthNames : FS.LongMonthNames)[month - 1];
          break;
        case u'D':
          getCount();
          switch (count) {
            case 1:
            case 2:
              getDate();
              Number(day, count);
              break;
            case 3: dayName(FS.ShortDayNames); break;
            case 4: dayName(FS.LongDayNames); break;
            case 5: AppendFormat(FS.ShortDateFormat); break;
            default: AppendFormat(FS.LongDateFormat); break;
          }
          break;
        case u'H': {
          getCount();
          getTime();
          // A 12-hour clock when an am/pm marker follows before the next hour.
          bool quoted = false;
          // Looks ahead without moving P, because the hour is written before its marker is
          // reached. Quoted text is skipped, and the first unquoted a decides the matter even if
          // it starts no marker.
          for (const Char* q = P; q < End; ++q) {
            Char c = UpCase(*q);
            if (c == u'A' && !quoted) {
              if (StartsWithCI(q, End, "AM/PM") || StartsWithCI(q, End, "A/P") || StartsWithCI(q, End, "AMPM"))
                use12Hour = true;
              break;
            }
            if (c == u'H') break;
            if (c == u'\'' || c == u'"') quoted = !quoted;
          }
          uint16_t h = hour;
          if (use12Hour) {
            // Midnight shows as 12 and 13 as 1, while hours 1 to 12 stay as they are.
            if (h == 0)
              h = 12;
            else if (h > 12)
              h -= 12;
          }
          Number(h, count > 2 ? 2 : count);
          break;
        }
        case u'N':
          getCount();
          getTime();
          Number(minute, count > 2 ? 2 : count);
          break;
        case u'S':
          getCount();
          getTime();
          Number(second, count > 2 ? 2 : count);
          break;
        case u'T':
          getCount();
          AppendFormat(count == 1 ? FS.ShortTimeFormat : FS.LongTimeFormat);
          break;
        case u'Z':
          getCount();
          getTime();
          // z and zz write the milliseconds without padding, zzz pads them to three digits: 7
          // becomes "7" or "007".
          Number(msec, count <= 2 ? 1 : 3);
          break;
        case u'A': {
          getTime();
          // The first letter is already consumed, so q steps back to it, and the steps of P below
          // are one less than the length of the word.
          const Char* q = P - 1;
          if (StartsWithCI(q, End, "AM/PM")) {
            // Copies the marker from the format itself, which keeps its letter case: "am/pm" at
            // 15:00 writes "pm". Only AMPM takes its text from the settings.
            FOut.append(q + (hour >= 12 ? 3 : 0), 2);
            P += 4;
            use12Hour = true;
          } else if (StartsWithCI(q, End, "A/P")) {
            FOut.append(q + (hour >= 12 ? 2 : 0), 1);
            P += 2;
            use12Hour = true;
          } else if (StartsWithCI(q, End, "AMPM")) {
            FOut += hour < 12 ? FS.TimeAMString : FS.TimePMString;
            P += 3;
            use12Hour = true;
          } else if (StartsWithCI(q, End, "AAAA")) {
            // The four-letter form must be tested before AAA, which would match it as well.
            dayName(FS.LongDayNames);
            P += 3;
          } else if (StartsWithCI(q, End, "AAA")) {
            dayName(FS.ShortDayNames);
            P += 2;
          } else {
            FOut += starter;
          }
          break;
        }
        case u'C':
          getCount();
          AppendFormat(FS.ShortDateFormat);
          getTime();
          // At exactly midnight the time is left out, so a pure date prints without "00:00:00".
          if (hour != 0 || minute != 0 || second != 0 || msec != 0) {
            FOut += u' ';
            AppendFormat(FS.LongTimeFormat);
          }
          break;
        case u'/':
          if (FS.DateSeparator != 0) FOut += FS.DateSeparator;
          break;
        case u':':
          if (FS.TimeSeparator != 0) FOut += FS.TimeSeparator;
          break;
        case u'\'':
        case u'"': {
          // Quoted text is copied as it stands. Without a closing quote it runs to the end of the
          // format; an empty pair writes nothing.
          const Char* q = P;
          while (P < End && *P != starter) ++P;
          FOut.append(q, P - q);
          if (P < End) ++P;
          break;
        }
        default: FOut += starter; break;
      }
    }
    --FLevel;
  }
};

// ---- reading --------------------------------------------------------------

enum TDateOrder { doMDY, doDMY, doYMD };

// The first date letter in the format decides: "dd.mm.yyyy" gives day, month, year. A format with
// none of these letters counts as month first.
TDateOrder GetDateOrder(const String& Format) {
  for (Char c : Format) {
    switch (UpCase(c)) {
      case u'E':
      case u'Y': return doYMD;
      case u'M': return doMDY;
      case u'D': return doDMY;
      default: break;
    }
  }
  return doMDY;
}

// Reads a text from left to right with Pos as the cursor. A failed call may already have moved
// Pos, so a caller that wants another attempt must set it back, as TryStrToDateTime does. The text
// and settings are held by reference and must outlive the scanner.
class TDateTimeScanner {
 public:
  TDateTimeScanner(const String& S, const TFormatSettings& FS) : S(S), FS(FS) {}

  const String& S;
  const TFormatSettings& FS;
  size_t Pos = 0;  // 0-based

  bool AtEnd() const { return Pos >= S.size(); }

  void Blanks() {
    while (Pos < S.size() && S[Pos] == u' ') ++Pos;
  }

  void ToNumber() {
    while (Pos < S.size() && !(S[Pos] >= u'0' && S[Pos] <= u'9')) ++Pos;
  }

  bool Number(uint16_t& N, int& Length) {
    Blanks();
    size_t i = Pos;
    uint32_t n = 0;
    // Stops once the number has reached 1000, so it stays below 10000 and fits N: "20245" is read
    // as 2024 and leaves the 5. Length counts the digits read, leading zeros included.
    while (i < S.size() && S[i] >= u'0' && S[i] <= u'9' && n < 1000) {
      n = n * 10 + (S[i] - u'0');
      ++i;
    }
    if (i == Pos) return false;
    Length = static_cast<int>(i - Pos);
    Pos = i;
    N = static_cast<uint16_t>(n);
    return true;
  }

  bool Char_(Char C) {
    Blanks();
    if (Pos < S.size() && S[Pos] == C) {
      ++Pos;
      return true;
    }
    return false;
  }

  bool Symbol(const String& Sym) {
    Blanks();
    // An empty symbol must not match, or a missing AM text in the settings would be found
    // everywhere.
    if (Sym.empty() || S.size() - Pos < Sym.size()) return false;
    if (!AnsiSameText(S.substr(Pos, Sym.size()), Sym)) return false;
    Pos += Sym.size();
    return true;
  }

  // -1 none, 0 AM, 12 PM.
  int AmPm() {
    // The texts of the settings come first, then plain AM and PM. The value returned is what Time
    // adds to the hour.
    if (Symbol(FS.TimeAMString) || Symbol(u"AM")) return 0;
    if (Symbol(FS.TimePMString) || Symbol(u"PM")) return 12;
    return -1;
  }

  // The field order comes from ShortDateFormat; a third number is optional. Only the date is
  // consumed, and callers check what follows.
  bool Date(TDateTime& Out) {
    uint16_t n1, n2, n3, y = 0, m = 0, d = 0;
    int l1, l2, l3, yearLen = 0;
    const TDateOrder order = GetDateOrder(FS.ShortDateFormat);
    if (!(Number(n1, l1) && Char_(FS.DateSeparator) && Number(n2, l2))) return false;
    if (Char_(FS.DateSeparator)) {
      if (!Number(n3, l3)) return false;
      switch (order) {
        case doMDY:
          y = n3;
          yearLen = l3;
          m = n1;
          d = n2;
          break;
        case doDMY:
          y = n3;
          yearLen = l3;
          m = n2;
          d = n1;
          break;
        case doYMD:
          y = n1;
          yearLen = l1;
          m = n2;
          d = n3;
          break;
      }
      if (yearLen <= 2) {
        // Puts a year of one or two digits into the 100 years that start at centuryBase. In 2024
        // with a window of 50 the base is 1974: 80 becomes 1980, while 30 becomes 1930, lies below
        // the base and moves to 2030. With a window of 0 the current century is used. The digit
        // count decides, so "0080" stays the year 80.
        const int32_t centuryBase = CurrentYear() - FS.TwoDigitYearCenturyWindow;
        int32_t year = y + centuryBase / 100 * 100;
        if (FS.TwoDigitYearCenturyWindow > 0 && year < centuryBase) year += 100;
        y = static_cast<uint16_t>(year);
      }
    } else {
      // Two numbers are day and month of the current year; the year-first order reads them month
      // first. The same text thus gives another date in another year.
      y = CurrentYear();
      if (order == doDMY) {
        d = n1;
        m = n2;
      } else {
        m = n1;
        d = n2;
      }
    }
    // A separator may also follow the last number, as in "24.12.".
    Char_(FS.DateSeparator);
    Blanks();
    return TryEncodeDate(y, m, d, Out);
  }

  // Accepts an AM/PM marker before or after the time; minutes and seconds may be missing and are
  // then 0.
  bool Time(TDateTime& Out) {
    int base = AmPm();
    if (base >= 0) Blanks();
    uint16_t hour, minute = 0, second = 0, msec = 0;
    int len;
    if (!Number(hour, len)) return false;
    if (Char_(FS.TimeSeparator)) {
      if (!Number(minute, len)) return false;
      if (Char_(FS.TimeSeparator)) {
        if (!Number(second, len)) return false;
        // The digits after the decimal separator are a count of milliseconds, not a fraction: ".5"
        // is 5 ms.
        if (Char_(FS.DecimalSeparator) && !Number(msec, len)) return false;
      }
    }
    if (base < 0) base = AmPm();
    if (base >= 0) {
      // With a marker the hour must be 1 to 12. Twelve becomes 0 before the base is added, so 12
      // AM is 0, 12 PM is 12 and 1 PM is 13.
      if (hour == 0 || hour > 12) return false;
      if (hour == 12) hour = 0;
      hour = static_cast<uint16_t>(hour + base);
    }
    Blanks();
    return TryEncodeTime(hour, minute, second, msec, Out);
  }

 private:
  static uint16_t CurrentYear() {
    uint16_t y, m, d;
    DecodeDate(Now(), y, m, d);
    return y;
  }
};

[[noreturn]] void RaiseConvert(const String& S, const char16_t* What) {
  throw EConvertError(u"'" + S + u"' is not a valid " + What);
}

}  // namespace

void DateTimeToString(String& Result, const String& Format, TDateTime V, const TFormatSettings& FS) {
  // Cleared before Format is read, so Format must not be the same string as Result.
  Result.clear();
  TDateTimeWriter w(Result, V, FS);
  w.AppendFormat(Format.empty() ? String(u"C") : Format);
}

String FormatDateTime(const String& Format, TDateTime V, const TFormatSettings& FS) {
  String r;
  DateTimeToString(r, Format, V, FS);
  return r;
}

String FormatDateTime(const String& Format, TDateTime V) { return FormatDateTime(Format, V, FormatSettings()); }

String DateToStr(TDateTime V, const TFormatSettings& FS) { return FormatDateTime(FS.ShortDateFormat, V, FS); }
String DateToStr(TDateTime V) { return DateToStr(V, FormatSettings()); }
String TimeToStr(TDateTime V, const TFormatSettings& FS) { return FormatDateTime(FS.LongTimeFormat, V, FS); }
String TimeToStr(TDateTime V) { return TimeToStr(V, FormatSettings()); }
// The empty format stands for "C": short date, then the long time unless it is midnight.
String DateTimeToStr(TDateTime V, const TFormatSettings& FS) { return FormatDateTime(String(), V, FS); }
String DateTimeToStr(TDateTime V) { return DateTimeToStr(V, FormatSettings()); }

bool TryStrToDate(const String& S, TDateTime& Value, const TFormatSettings& FS) {
  TDateTimeScanner sc(S, FS);
  TDateTime v;
  // The whole text must be used up; trailing blanks were already skipped by the scanner. Value
  // changes only on success.
  if (!sc.Date(v) || !sc.AtEnd()) return false;
  Value = v;
  return true;
}

bool TryStrToDate(const String& S, TDateTime& Value) { return TryStrToDate(S, Value, FormatSettings()); }

TDateTime StrToDate(const String& S, const TFormatSettings& FS) {
  TDateTime v;
  if (!TryStrToDate(S, v, FS)) RaiseConvert(S, u"date");
  return v;
}

TDateTime StrToDate(const String& S) { return StrToDate(S, FormatSettings()); }

bool TryStrToTime(const String& S, TDateTime& Value, const TFormatSettings& FS) {
  TDateTimeScanner sc(S, FS);
  TDateTime v;
  if (!sc.Time(v) || !sc.AtEnd()) return false;
  Value = v;
  return true;
}

bool TryStrToTime(const String& S, TDateTime& Value) { return TryStrToTime(S, Value, FormatSettings()); }

TDateTime StrToTime(const String& S, const TFormatSettings& FS) {
  TDateTime v;
  if (!TryStrToTime(S, v, FS)) RaiseConvert(S, u"time");
  return v;
}

TDateTime StrToTime(const String& S) { return StrToTime(S, FormatSettings()); }

bool TryStrToDateTime(const String& S, TDateTime& Value, const TFormatSettings& FS) {
  TDateTimeScanner sc(S, FS);
  // Text before the date (a day name, say) is passed over.
  sc.ToNumber();
  TDateTime date;
  // No date found: the text is read again from its start as a time alone, so "10:30" gives a value
  // with day part 0.
  if (!sc.Date(date)) return TryStrToTime(S, Value, FS);
  const size_t afterDate = sc.Pos;
  sc.ToNumber();
  if (sc.AtEnd()) {
    Value = date;
    return true;
  }
  // An AM/PM marker between the date and the time belongs to the time.
  const size_t number = sc.Pos;
  // AmPm serves only as a test here and moves the cursor when it matches; Pos goes back to
  // afterDate so that Time can read the marker itself. Without a marker, reading starts at the
  // next digit, past any text in between.
  sc.Pos = afterDate;
  if (sc.AmPm() < 0)
    sc.Pos = number;
  else
    sc.Pos = afterDate;
  TDateTime time;
  if (!sc.Time(time)) return false;
  Value = date >= 0 ? date + time : date - time;
  return true;
}

bool TryStrToDateTime(const String& S, TDateTime& Value) { return TryStrToDateTime(S, Value, FormatSettings()); }

TDateTime StrToDateTime(const String& S, const TFormatSettings& FS) {
  TDateTime v;
  if (!TryStrToDateTime(S, v, FS)) RaiseConvert(S, u"date and time");
  return v;
}

TDateTime StrToDateTime(const String& S) { return StrToDateTime(S, FormatSettings()); }

// Packs the fields into the DOS layout: 7 bits year since 1980, 4 month, 5 day, then 5 hour, 6
// minute, 5 seconds halved. Odd seconds lose one: 12:30:31 comes back as 12:30:30. Seven bits end
// at 2107; years outside the range give 0. From 2044 on the top bit is set and the result is
// negative.
int32_t DateTimeToFileDate(TDateTime V) {
  uint16_t Year, Month, Day, Hour, Minute, Second, MSec;
  DecodeDateTime(V, Year, Month, Day, Hour, Minute, Second, MSec);
  if (Year < 1980 || Year > 2107) return 0;
  const uint32_t Date = (uint32_t(Year - 1980) << 9) | (uint32_t(Month) << 5) | Day;
  const uint32_t Time = (uint32_t(Hour) << 11) | (uint32_t(Minute) << 5) | (Second / 2u);
  return int32_t((Date << 16) | Time);
}

TDateTime FileDateToDateTime(int32_t FileDate) {
  // Unsigned, so that shifting a negative file date does not drag the sign into the year. Fields
  // that form no valid date raise EConvertError through EncodeDateTime; this includes 0, whose
  // month is 0.
  const uint32_t F = uint32_t(FileDate);
  const uint32_t Date = F >> 16;
  const uint32_t Time = F & 0xFFFFu;
  return EncodeDateTime(uint16_t((Date >> 9) + 1980), uint16_t((Date >> 5) & 15u), uint16_t(Date & 31u),
                        uint16_t(Time >> 11), uint16_t((Time >> 5) & 63u), uint16_t((Time & 31u) * 2u), 0);
}
