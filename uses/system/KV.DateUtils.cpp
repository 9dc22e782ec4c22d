#include "KV.DateUtils.h"

#include <cmath>
#include <limits>

#include "System.Math.h"
#include "System.SysUtils.h"

namespace {

// 1601-01-01 on the date-time scale, and one day in 100-ns units.
constexpr double FileTimeDateDelta = 109205.0;
constexpr double FileTimeUnitsPerDay = 864000000000.0;
// One DOS time step: two seconds in 100-ns units.
constexpr int64_t DosStep = 20000000;
// Beyond this many milliseconds (some 285,000 years) a count is no date.
constexpr double MaxMSecs = 9.0e15;

// The days on a straight line: -1.25 (1899-12-29 06:00) is -0.75.
double Linear(TDateTime V) {
  if (V >= 0) return V;
  double whole = std::trunc(V);
  return whole - (V - whole);
}

// Back from the straight line to the negative encoding.
TDateTime FromLinear(double L) {
  double whole = std::trunc(L);
  double frac = L - whole;
  if (frac < 0) return (whole - 1) - (frac + 1);
  return L;
}

}  // namespace

TFileTime DateTimeToFileTime(TDateTime V) {
  return Int64ToFileTime(Round((Linear(V) + FileTimeDateDelta) * FileTimeUnitsPerDay));
}

TDateTime FileTimeToDateTime(const TFileTime& FT) {
  return FromLinear(-FileTimeDateDelta + static_cast<double>(FileTimeToInt64(FT)) / FileTimeUnitsPerDay);
}

TFileTime LocalDateTimeToFileTime(TDateTime V) {
  int64_t offset = TTimeZone::Local().GetUtcOffsetSeconds(V);
  return DateTimeToFileTime(IncMilliSecond(V, -offset * MSecsPerSec));
}

TDateTime FileTimeToLocalDateTime(const TFileTime& FT) {
  return TTimeZone::Local().ToLocalTime(FileTimeToDateTime(FT));
}

TFileTime DateTimeToFileTimeEx(TDateTime V, bool IsLocal) {
  return IsLocal ? LocalDateTimeToFileTime(V) : DateTimeToFileTime(V);
}

TDateTime FileTimeToDateTimeEx(const TFileTime& FT, bool AsLocal) {
  return AsLocal ? FileTimeToLocalDateTime(FT) : FileTimeToDateTime(FT);
}

int64_t FileTimeToInt64(const TFileTime& FT) {
  return static_cast<int64_t>((uint64_t(FT.dwHighDateTime) << 32) | FT.dwLowDateTime);
}

TFileTime Int64ToFileTime(int64_t N) {
  uint64_t u = static_cast<uint64_t>(N);
  return TFileTime{static_cast<uint32_t>(u & 0xFFFFFFFFu), static_cast<uint32_t>(u >> 32)};
}

TFileTime MSecSinceYear1ToFileTime(double MS) {
  // The count comes from stored data: what is no number or no date stays "no date".
  if (MS == 0 || !std::isfinite(MS) || std::fabs(MS) > MaxMSecs) return TFileTime{};
  int64_t days = static_cast<int64_t>(std::trunc(MS / MSecsPerDay));
  int64_t secs = static_cast<int64_t>(std::trunc(MS / MSecsPerSec)) % SecsPerDay;
  int64_t hour = secs / 3600;
  int64_t minute = static_cast<int64_t>(std::trunc(secs / 60.0)) % 60;
  int64_t second = secs % 60;
  int64_t msec = static_cast<int64_t>(std::trunc(MS)) % MSecsPerSec;
  double date = static_cast<double>(days - DateDelta);
  double time = static_cast<double>(hour * 3600000 + minute * 60000 + second * 1000 + msec) / MSecsPerDay;
  return DateTimeToFileTimeEx(date >= 0 ? date + time : date - time, true);
}

TDateTime EncodeDateKeepTime(uint16_t Year, uint16_t Month, uint16_t Day, TDateTime V) {
  TDateTime d = EncodeDate(Year, Month, Day);
  // The time of day is the fraction's magnitude in either encoding (-1.25 is 06:00),
  // so a time taken from a date before 1899-12-30 keeps its hour on the new date.
  double t = std::fabs(V - std::trunc(V));
  return d >= 0 ? d + t : d - t;
}

TDateTime GetNow() { return Now(); }

String FormatNowStamp() {
  uint16_t y, m, d, h, n, s, z;
  DecodeDateTime(Now(), y, m, d, h, n, s, z);
  return Format(u"%4.4d.%2.2d.%2.2d %2.2d.%2.2d.%2.2d", {y, m, d, h, n, s});
}

TDateTime FileTimeToDosPrecision(const TFileTime& FT) {
  // A DOS date keeps the clock reading of the file time as it is (no zone shift)
  // in two-second steps. The steps start at 1601-01-01 00:00 and every day holds a
  // whole number of them, so flooring the count to a multiple of two seconds gives
  // exactly the DOS reading within the years DOS can hold (1980-2107) and the same
  // rule outside them. Cutting at those years instead would make every older file
  // date equal to every other.
  const int64_t n = FileTimeToInt64(FT);
  int64_t r = n % DosStep;
  if (r < 0) r += DosStep;
  // (A count within one step of the lowest 64-bit value is no date; it steps up.)
  if (n < std::numeric_limits<int64_t>::min() + r) r -= DosStep;
  return FileTimeToDateTime(Int64ToFileTime(n - r));
}

TDateTime DateTimeToDosPrecision(TDateTime V) {
  // A date-time holds its instant only to a few units of its last binary digit
  // (some microseconds today), and 10:00:00 as a date-time may give a count a few
  // hundred nanoseconds short of 10:00:00. A count that close below a step
  // boundary belongs to the step that starts there; file times, which are exact,
  // are cut without this allowance.
  const double x = std::fabs(Linear(V) + FileTimeDateDelta);
  const int64_t slack = static_cast<int64_t>(std::ceil(4 * (std::nextafter(x, INFINITY) - x) * FileTimeUnitsPerDay));
  const int64_t n = FileTimeToInt64(DateTimeToFileTime(V));
  const bool room = n <= std::numeric_limits<int64_t>::max() - slack;
  return FileTimeToDosPrecision(Int64ToFileTime(room ? n + slack : n));
}

int32_t CompareDates(TDateTime A, TDateTime B) {
  // On the straight line, so that two times of a day before 1899-12-30 keep their order.
  double a = Linear(A);
  double b = Linear(B);
  if (std::fabs(a - b) < OneMillisecond) return 0;
  return a < b ? -1 : 1;
}

int32_t CompareFileDates(TDateTime A, TDateTime B) {
  int32_t r = CompareDates(A, B);
  if (r != 0) r = CompareDates(DateTimeToDosPrecision(A), DateTimeToDosPrecision(B));
  return r;
}
