/*
 * Converts between media times, clock times and frame grids, and builds on that an edit that keeps
 * an exact value beside a display in milliseconds. SetMediaTime carries the value to the display
 * and SyncMediaTimeFromTime carries user input back. FLastTime remembers the display as last
 * matched to the value, and FLastMediaTime the value last reported. Code that changes one side has
 * to keep its partner in step, or an untouched field loses precision or a change is reported
 * wrongly.
 */
#include "KVctrl.HMSFEdit.FMX.h"

#include <algorithm>
#include <cmath>

#include "KV.Utils.h"
#include "System.DateUtils.h"
#include "System.TypInfo.h"

namespace {

constexpr int64_t UnitsPerMinute = 60 * MediaTimeUnitsPerSecond;
constexpr int64_t UnitsPerHour = 60 * UnitsPerMinute;
constexpr int64_t MSecsPerDay = 86400000;

// Clock times are fractions of a day in floating point, so times are compared as whole
// milliseconds, where rounding noise disappears.
int64_t TimeToMSecs(TDateTime T) { return std::llround(std::fabs(TimeOf(T)) * double(MSecsPerDay)); }

// The milliseconds of the day t shows: rounded, carried, and kept below 24 hours.
int64_t DisplayMSecs(int64_t t) {
  int64_t H = 0;
  int32_t M = 0, S = 0, Ms = 0;
  DecodeMediaTime(t, H, M, S, Ms);
  // Adding up again performs the carry: 9,999,600 units decode to 0 s and 1000 ms, which gives
  // 1000, exactly one second.
  const int64_t Total = ((H * 60 + M) * 60 + S) * 1000 + Ms;
  return std::min(Total, MSecsPerDay - 1);
}

TDateTime MSecsToTime(int64_t Ms) {
  return EncodeTime(uint16_t(Ms / 3600000), uint16_t(Ms / 60000 % 60), uint16_t(Ms / 1000 % 60), uint16_t(Ms % 1000));
}

}  // namespace

int64_t HoursToMediaTime(int64_t h) { return h * UnitsPerHour; }
int64_t MinutesToMediaTime(int64_t m) { return m * UnitsPerMinute; }
int64_t SecondsToMediaTime(int64_t s) { return s * MediaTimeUnitsPerSecond; }
int64_t MillisecondsToMediaTime(int64_t ms) { return ms * 10000; }
int64_t MillisecondsFToMediaTime(double ms) { return RoundWithMode(ms * 10000.0, rmNearest); }
double UnitsToMediaTime(double Count, double Rate) { return Count * (double(MediaTimeUnitsPerSecond) / Rate); }
int64_t MediaTimeToMilliseconds(int64_t t) { return RoundWithMode(double(t) / 10000.0, rmNearest); }

void SplitMediaTime(int64_t t, double FracScale, int64_t& Hours, int32_t& Minutes, int32_t& Seconds, double& Frac) {
  Hours = t / UnitsPerHour;
  int64_t Rest = t - Hours * UnitsPerHour;
  Minutes = int32_t(Rest / UnitsPerMinute);
  Rest -= Minutes * UnitsPerMinute;
  Seconds = int32_t(Rest / MediaTimeUnitsPerSecond);
  Rest -= Seconds * MediaTimeUnitsPerSecond;
  Frac = double(Rest) * FracScale / double(MediaTimeUnitsPerSecond);
}

void DecodeMediaTime(int64_t t, int64_t& Hours, int32_t& Minutes, int32_t& Seconds, int32_t& Milliseconds) {
  double Frac = 0;
  SplitMediaTime(t, 1000, Hours, Minutes, Seconds, Frac);
  Milliseconds = int32_t(RoundWithMode(Frac, rmNearest));
}

TDateTime MediaTimeToTime(int64_t t) { return MSecsToTime(DisplayMSecs(std::max<int64_t>(t, 0))); }

int64_t HMSMToMediaTime(int64_t h, int64_t m, int64_t s, double ms) {
  return MillisecondsFToMediaTime(ms) + s * MediaTimeUnitsPerSecond + m * UnitsPerMinute + h * UnitsPerHour;
}

int64_t SnapToFrameGrid(int64_t t, double Rate, TRoundingMode Mode) {
  const double L = double(MediaTimeUnitsPerSecond) / Rate;
  const double Frames = double(t) / L;
  // Grid lines are rounded to whole units, so a value on the grid rarely divides evenly. At 30
  // frames a second frame 2 lies at 666,667, or 2.000001 frames, and rmUp alone would push it to
  // frame 3.
  if (RoundWithMode(double(RoundWithMode(Frames, rmNearest)) * L, rmNearest) == t) return t;
  return RoundWithMode(double(RoundWithMode(Frames, Mode)) * L, rmNearest);
}

int64_t StepFrames(int64_t t, int32_t n, double Rate) {
  if (n == 0) return t;
  int64_t r = t;
  if (n > 0) {
    // Reaching the neighbouring line uses up one step. At 4 frames a second, 3,000,000 moved by 2
    // goes to 5,000,000 first and then to 7,500,000.
    r = SnapToFrameGrid(t, Rate, rmUp);
    if (r > t) --n;
  } else {
    r = SnapToFrameGrid(t, Rate, rmDown);
    if (r < t) ++n;
  }
  if (n == 0) return r;
  const double L = double(MediaTimeUnitsPerSecond) / Rate;
  const int64_t Result = RoundWithMode(double(RoundWithMode(double(r) / L, rmNearest) + n) * L, rmNearest);
  return std::max<int64_t>(Result, 0);
}

// ---------------------------------------------------------------------------
// TkvHMSFEdit
// ---------------------------------------------------------------------------

TkvHMSFEdit::TkvHMSFEdit(TComponent* AOwner) : TkvTimeEdit(AOwner) {
  RegisterKVHMSFEditClasses();
  MillisecIncChanged();
  SetFormat(u"hh:nn:ss:zzz");
  SetDateTime(0);
  SetFormatPart(TDTFormatPartKind::MSec);
}

void TkvHMSFEdit::MillisecIncChanged() {
  // A step above a second (or none) still keeps a grid: one frame a second.
  const int32_t Inc = MillisecInc();
  // The division is whole: a step of 40 gives 25 frames, 300 gives 3 and 2000 gives 1.
  FFramesPerSec = float(Inc > 0 ? std::max(1, 1000 / Inc) : 1);
}

int64_t TkvHMSFEdit::FixMediaTime(int64_t Value, bool RoundMillis) const {
  if (Value < 0) return 0;
  if (FMaxMediaTime != 0 && Value > FMaxMediaTime) return FMaxMediaTime;
  if (!RoundMillis) return Value;
  Value = SnapToFrameGrid(Value, FFramesPerSec, rmNearest);
  if (Value < 0) return 0;
  // Snapping can round up past a maximum that is not on the grid, so the limits are applied a
  // second time.
  if (FMaxMediaTime != 0 && Value > FMaxMediaTime) return FMaxMediaTime;
  return Value;
}

double TkvHMSFEdit::FixMSecs(double Value, bool RoundMillis) const {
  return double(MediaTimeToMilliseconds(FixMediaTime(MillisecondsFToMediaTime(Value), RoundMillis)));
}

void TkvHMSFEdit::SetMediaTime(int64_t Value) {
  const int64_t t = FixMediaTime(Value, false);
  FMediaTime = t;
  SetTimeNoChange(MSecsToTime(DisplayMSecs(t)));
  // Read back from the display, so that the next sync sees no user input in what was just written.
  FLastTime = Time();
  DoDateTimeChanged();
}

void TkvHMSFEdit::SetMediaTimeNoChange(int64_t Value) {
  const int64_t t = FixMediaTime(Value, false);
  // Recorded in advance, so DoDateTimeChanged finds nothing new and stays silent.
  FLastMediaTime = t;
  SetMediaTime(t);
}

void TkvHMSFEdit::SetMaxMediaTime(int64_t Value) {
  FMaxMediaTime = Value;
  FMaxTime = Value != 0 ? MediaTimeToTime(Value) : 0;
  if (Value != 0 && Value < FMediaTime) SetMediaTime(Value);
}

bool TkvHMSFEdit::AcceptDateTime(TDateTime& NewDateTime) {
  if (FMaxMediaTime != 0 && TimeToMSecs(NewDateTime) > TimeToMSecs(FMaxTime)) NewDateTime = FMaxTime;
  return true;
}

bool TkvHMSFEdit::AdjustPart(int32_t Index, int32_t Delta) {
  const int32_t N = FDateTimeFormatter->Count();
  while (Index >= 0 && (Index >= N || FDateTimeFormatter->Parts(Index).IsLiteral())) --Index;
  if (Index < 0) return false;
  if (FDateTimeFormatter->Parts(Index).Kind() == TDTFormatPartKind::MSec) {
    // Pending input must reach the value first, because SetMediaTime rewrites the display from it.
    SyncMediaTimeFromTime();
    SetMediaTime(StepFrames(FMediaTime, Delta, FFramesPerSec));
    return true;
  }
  // A carry or borrow adjusts the parts before this one through here: the value follows
  // the display once, when the outermost step is done.
  ++FAdjustDepth;
  const bool Result = TkvTimeEdit::AdjustPart(Index, Delta);
  --FAdjustDepth;
  if (FAdjustDepth == 0) SyncMediaTimeFromTime();
  return Result;
}

void TkvHMSFEdit::SyncMediaTimeFromTime() {
  const TDateTime T = Time();
  // An untouched display leaves the value alone: 12,345 units show as 1 ms, and reading that back
  // would cut them to 10,000.
  if (TimeToMSecs(T) == TimeToMSecs(FLastTime)) return;
  FLastTime = T;
  const int64_t Ms = TimeToMSecs(T);
  SetMediaTime(HMSMToMediaTime(Ms / 3600000, Ms / 60000 % 60, Ms / 1000 % 60, double(Ms % 1000)));
}

void TkvHMSFEdit::DoEnter() {
  FLastTime = Time();
  TkvTimeEdit::DoEnter();
}

void TkvHMSFEdit::DoExit() {
  SyncMediaTimeFromTime();
  TkvTimeEdit::DoExit();
}

void TkvHMSFEdit::DoSpinChange() {
  TkvTimeEdit::DoSpinChange();
  SyncMediaTimeFromTime();
}

void TkvHMSFEdit::DoDateTimeChanged() {
  if (FMediaTime == FLastMediaTime) return;
  // Stored before the event, so a nested call with the same value does not fire again. While
  // loading, the value is recorded without an event.
  FLastMediaTime = FMediaTime;
  if (!ComponentState().Contains(csLoading)) TTimeEdit::DoDateTimeChanged();
}

void RegisterKVHMSFEditClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVTimeEditClasses();
  Publish<TkvHMSFEdit, TkvTimeEdit>();
  RegisterClass<TkvHMSFEdit>(u"TkvHMSFEdit");
}
