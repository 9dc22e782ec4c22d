#include "System.DateUtils.h"

#include <time.h>

#include <cmath>
#include <cstdlib>

#include "System.Math.h"

namespace {

constexpr uint16_t MonthDays[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Beyond this many days a value is no date (and its milliseconds would not fit).
constexpr double MaxDays = 1.0e9;

// Milliseconds of 1970-01-01 00:00 on the straight line of DateTimeToMilliseconds.
constexpr int64_t UnixEpochMSecs = int64_t(DateDelta + 25569) * MSecsPerDay;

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
  int64_t t = RoundMSecs(V);
  Day = DateDelta + t / MSecsPerDay;
  MSecOfDay = static_cast<int32_t>(std::llabs(t) % MSecsPerDay);
}

// Civil date of a stamp day (H. Hinnant's algorithm on days since 1970-01-01).
void CivilFromStampDay(int64_t Day, int64_t& Y, unsigned& M, unsigned& D) {
  int64_t z = Day - 719163 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  D = doy - (153 * mp + 2) / 5 + 1;
  M = mp < 10 ? mp + 3 : mp - 9;
  Y = static_cast<int64_t>(yoe) + era * 400 + (M <= 2);
}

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
  cand[0] = ZoneAtUnix(L - SecsPerDay).Offset;
  cand[1] = ZoneAtUnix(L + SecsPerDay).Offset;
  cand[2] = ZoneAtUnix(L).Offset;
  cand[3] = ZoneAtUnix(L - cand[2]).Offset;
  bool found = false;
  TZoneInfo best;
  for (int32_t c : cand) {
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

int64_t LocalSecondsOf(TDateTime V) { return FloorDiv(DateTimeToMilliseconds(V) - UnixEpochMSecs, MSecsPerSec); }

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

uint16_t DaysInAMonth(uint16_t Year, uint16_t Month) {
  if (Month < 1 || Month > 12) return 0;
  return MonthDays[IsLeapYear(Year)][Month - 1];
}

bool TryEncodeDate(uint16_t Year, uint16_t Month, uint16_t Day, TDateTime& Out) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12) return false;
  const uint16_t* table = MonthDays[IsLeapYear(Year)];
  if (Day < 1 || Day > table[Month - 1]) return false;
  int32_t d = Day;
  for (int i = 0; i < Month - 1; ++i) d += table[i];
  int32_t i = Year - 1;
  Out = i * 365 + i / 4 - i / 100 + i / 400 + d - DateDelta;
  return true;
}

TDateTime EncodeDate(uint16_t Year, uint16_t Month, uint16_t Day) {
  TDateTime r;
  if (!TryEncodeDate(Year, Month, Day, r)) throw EConvertError(u"Invalid argument to date encode");
  return r;
}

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

bool TryEncodeDateTime(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour, uint16_t Minute,
                       uint16_t Second, uint16_t MilliSecond, TDateTime& Out) {
  TDateTime d, t;
  if (!TryEncodeDate(Year, Month, Day, d) || !TryEncodeTime(Hour, Minute, Second, MilliSecond, t)) return false;
  Out = d >= 0 ? d + t : d - t;
  return true;
}

TDateTime EncodeDateTime(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour, uint16_t Minute,
                         uint16_t Second, uint16_t MilliSecond) {
  TDateTime r;
  if (!TryEncodeDateTime(Year, Month, Day, Hour, Minute, Second, MilliSecond, r)) {
    auto n = [](uint16_t v) { return UTF8ToUTF16(std::to_string(v)); };
    throw EConvertError(u"'" + n(Year) + u"/" + n(Month) + u"/" + n(Day) + u" " + n(Hour) + u":" + n(Minute) +
                        u":" + n(Second) + u"." + n(MilliSecond) + u"' is not a valid date and time");
  }
  return r;
}

bool DecodeDateFully(TDateTime V, uint16_t& Year, uint16_t& Month, uint16_t& Day, uint16_t& DOW) {
  int64_t day;
  int32_t ms;
  SplitDateTime(V, day, ms);
  if (day <= 0) {
    Year = Month = Day = DOW = 0;
    return false;
  }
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

void DecodeTime(TDateTime V, uint16_t& Hour, uint16_t& Min, uint16_t& Sec, uint16_t& MSec) {
  int64_t day;
  int32_t ms;
  SplitDateTime(V, day, ms);
  Hour = static_cast<uint16_t>(ms / 3600000);
  Min = static_cast<uint16_t>(ms / 60000 % 60);
  Sec = static_cast<uint16_t>(ms / 1000 % 60);
  MSec = static_cast<uint16_t>(ms % 1000);
}

void DecodeDateTime(TDateTime V, uint16_t& Year, uint16_t& Month, uint16_t& Day, uint16_t& Hour,
                    uint16_t& Minute, uint16_t& Second, uint16_t& MilliSecond) {
  DecodeDate(V, Year, Month, Day);
  DecodeTime(V, Hour, Minute, Second, MilliSecond);
}

TDateTime DateOf(TDateTime V) { return std::trunc(V); }

TDateTime TimeOf(TDateTime V) { return V - std::trunc(V); }

uint16_t DayOfWeek(TDateTime V) {
  int64_t day;
  int32_t ms;
  SplitDateTime(V, day, ms);
  int64_t r = day % 7;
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

int64_t DateTimeToMilliseconds(TDateTime V) {
  int64_t day;
  int32_t ms;
  SplitDateTime(V, day, ms);
  return day * MSecsPerDay + ms;
}

TDateTime MillisecondsToDateTime(int64_t MS) {
  int64_t day = FloorDiv(MS, MSecsPerDay);
  return StampToDateTime(day, MS - day * MSecsPerDay);
}

// ---------------------------------------------------------------------------
// Arithmetic
// ---------------------------------------------------------------------------

TDateTime IncDay(TDateTime V, int32_t NumberOfDays) { return V + NumberOfDays; }

TDateTime IncMilliSecond(TDateTime V, int64_t NumberOfMilliSeconds) {
  return MillisecondsToDateTime(DateTimeToMilliseconds(V) + NumberOfMilliSeconds);
}

TDateTime IncSecond(TDateTime V, int64_t NumberOfSeconds) { return IncMilliSecond(V, NumberOfSeconds * MSecsPerSec); }

TDateTime IncMinute(TDateTime V, int64_t NumberOfMinutes) { return IncMilliSecond(V, NumberOfMinutes * 60000); }

TDateTime IncHour(TDateTime V, int64_t NumberOfHours) { return IncMilliSecond(V, NumberOfHours * 3600000); }

int64_t MilliSecondsBetween(TDateTime Now, TDateTime Then) {
  return std::llabs(DateTimeToMilliseconds(Now) - DateTimeToMilliseconds(Then));
}

int64_t SecondsBetween(TDateTime Now, TDateTime Then) { return MilliSecondsBetween(Now, Then) / MSecsPerSec; }

// ---------------------------------------------------------------------------
// The clock
// ---------------------------------------------------------------------------

TDateTime Now() {
  int64_t sec;
  int32_t ms;
  NowUnix(sec, ms);
  int64_t local = sec + ZoneAtUnix(sec).Offset;
  return MillisecondsToDateTime(UnixEpochMSecs + local * MSecsPerSec + ms);
}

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
  static TTimeZone zone;
  return zone;
}

int32_t TTimeZone::GetUtcOffsetSeconds(TDateTime V, bool ForceDaylight) const {
  return OffsetOfLocalSeconds(LocalSecondsOf(V), ForceDaylight);
}

int32_t TTimeZone::GetUtcOffsetSecondsAtUTC(TDateTime V) const { return ZoneAtUnix(LocalSecondsOf(V)).Offset; }

TDateTime TTimeZone::ToUniversalTime(TDateTime V, bool ForceDaylight) const {
  return IncMilliSecond(V, -int64_t(GetUtcOffsetSeconds(V, ForceDaylight)) * MSecsPerSec);
}

TDateTime TTimeZone::ToLocalTime(TDateTime V) const {
  return IncMilliSecond(V, int64_t(GetUtcOffsetSecondsAtUTC(V)) * MSecsPerSec);
}

bool TTimeZone::IsDaylightTime(TDateTime V, bool ForceDaylight) const {
  int64_t l = LocalSecondsOf(V);
  return ZoneAtUnix(l - OffsetOfLocalSeconds(l, ForceDaylight)).Dst;
}

// ---------------------------------------------------------------------------
// Unix time
// ---------------------------------------------------------------------------

int64_t DateTimeToUnix(TDateTime V, bool InputIsUTC) {
  TDateTime d = InputIsUTC ? V : TTimeZone::Local().ToUniversalTime(V);
  int64_t r = SecondsBetween(UnixDateDelta, d);
  return DateTimeToMilliseconds(d) < UnixEpochMSecs ? -r : r;
}

TDateTime UnixToDateTime(int64_t Value, bool ReturnUTC) {
  TDateTime r = IncSecond(UnixDateDelta, Value);
  return ReturnUTC ? r : TTimeZone::Local().ToLocalTime(r);
}
