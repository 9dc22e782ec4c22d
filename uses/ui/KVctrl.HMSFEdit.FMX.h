// TkvHMSFEdit: the entry field of media times (in-points and out-points, delays and
// durations), a TkvTimeEdit whose value is a media time: a 64-bit count of 100 ns units,
// 10,000,000 a second. It shows hours, minutes, seconds and milliseconds ("hh:nn:ss:zzz"
// at creation, with the millisecond part current; "nn:ss:zzz", "ss:zzz" and "nn:ss" work
// the same), keeps the full precision of the value while the display is untouched, steps
// the milliseconds by whole frames of the grid 1000 div MillisecInc frames a second (at
// least 1), and clamps the value to 0 and to MaxMediaTime (0: no maximum).
//
// The value is MediaTime; the display follows it. What the user types or rolls reaches
// the value on the spin events, on leaving the edit and before a frame step. OnChange
// fires once per change of the value (never for setting what it holds, never from the
// NoChange setters, which property inspectors use through IVariantNoChange in
// milliseconds). A display shows milliseconds rounded to nearest (ties to even); one that
// rounds to 1000 carries into the seconds; a value of 24 hours or more shows 23:59:59:999
// and keeps its value.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "KVctrl.Base.FMX.h"
#include "KVctrl.TimeEdit.FMX.h"
#include "System.Math.h"

inline constexpr int64_t MediaTimeUnitsPerSecond = 10000000;

int64_t HoursToMediaTime(int64_t h);
int64_t MinutesToMediaTime(int64_t m);
int64_t SecondsToMediaTime(int64_t s);
int64_t MillisecondsToMediaTime(int64_t ms);
int64_t MillisecondsFToMediaTime(double ms);
// Count frames at Rate a second (Rate 1000 for milliseconds).
double UnitsToMediaTime(double Count, double Rate);
int64_t MediaTimeToMilliseconds(int64_t t);
// Hours, minutes, seconds and the rest as a fraction of a second times FracScale.
void SplitMediaTime(int64_t t, double FracScale, int64_t& Hours, int32_t& Minutes, int32_t& Seconds, double& Frac);
// SplitMediaTime at 1000 with the fraction rounded to whole milliseconds.
void DecodeMediaTime(int64_t t, int64_t& Hours, int32_t& Minutes, int32_t& Seconds, int32_t& Milliseconds);
// The time of day of t (milliseconds rounding up to a second carried; 24 hours or more
// gives 23:59:59.999).
TDateTime MediaTimeToTime(int64_t t);
int64_t HMSMToMediaTime(int64_t h, int64_t m, int64_t s, double ms);
// t on the grid of Rate frames a second: unchanged when on it, else rounded by Mode.
int64_t SnapToFrameGrid(int64_t t, double Rate, TRoundingMode Mode);
// t moved by n frames; from between grid lines the first frame goes to the neighbouring
// line. Never below 0.
int64_t StepFrames(int64_t t, int32_t n, double Rate);

class TkvHMSFEdit : public TkvTimeEdit, public IVariantNoChange {
 public:
  explicit TkvHMSFEdit(TComponent* AOwner);

  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }

  int64_t MediaTime() const { return FMediaTime; }
  void SetMediaTime(int64_t Value);
  void SetMediaTimeNoChange(int64_t Value);
  int64_t MaxMediaTime() const { return FMaxMediaTime; }
  void SetMaxMediaTime(int64_t Value);
  int64_t Milliseconds() const { return MediaTimeToMilliseconds(FMediaTime); }
  void SetMilliseconds(int64_t Value) { SetMediaTime(MillisecondsToMediaTime(Value)); }
  int64_t MillisecondsNoChange() const { return Milliseconds(); }
  void SetMillisecondsNoChange(int64_t Value) { SetMediaTimeNoChange(MillisecondsToMediaTime(Value)); }
  float FramesPerSec() const { return FFramesPerSec; }

  Variant GetVariantNoChange() override { return Variant(int64_t(Milliseconds())); }
  void SetVariantNoChange(const Variant& Value) override { SetMillisecondsNoChange(Value.AsInt64()); }

  // Value clamped to 0 and the maximum; with RoundMillis also snapped to the frame grid.
  int64_t FixMediaTime(int64_t Value, bool RoundMillis) const;
  double FixMSecs(double Value, bool RoundMillis) const;

  bool AdjustPart(int32_t Index, int32_t Delta) override;

 protected:
  void DoEnter() override;
  void DoExit() override;
  void DoDateTimeChanged() override;
  bool AcceptDateTime(TDateTime& NewDateTime) override;
  void DoSpinChange() override;
  void MillisecIncChanged() override;

 private:
  void SyncMediaTimeFromTime();

  float FFramesPerSec = 4;
  int64_t FMediaTime = 0;
  int64_t FMaxMediaTime = 0;
  TDateTime FMaxTime = 0;
  TDateTime FLastTime = 0;
  int64_t FLastMediaTime = 0;
  int32_t FAdjustDepth = 0;  // nested AdjustPart calls of one carry or borrow
};

// Registers TkvHMSFEdit with the class registry and publishes its properties, once.
void RegisterKVHMSFEditClasses();
