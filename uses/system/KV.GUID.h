// Sequential ids: 64-bit numbers and id texts that grow strictly with time, taken from the
// local wall clock once a minute and carried forward with the monotonic tick count, so that
// setting the clock back does not make them repeat or decrease.
//
// The ids are unique and increasing within one process only. Two processes (the program
// and its helper) can issue the same id in the same millisecond unless their UserID or
// RunCount differ, and a process started after the clock went back (the autumn change of
// the local time) issues ids below those stored before: the format leaves no room for more.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "System.h"

// The clocks a generator reads; tests inject their own.
struct TkvGUIDClock {
  // The local wall-clock time in ms: (days since 0001-01-01 + 1) * 86400000 + ms since midnight.
  std::function<int64_t()> WallClockMs;
  // Milliseconds as a wrapping 32-bit count (HighResTickCount).
  std::function<uint32_t()> TickMs;
  // Microseconds (HighResTickCountUS).
  std::function<int64_t()> TickUS;

  static TkvGUIDClock System();
};

class TkvGUID : public TObject {
 public:
  TkvGUID();
  explicit TkvGUID(TkvGUIDClock Clock);

  // Bits 63..16 the millisecond value, 15..10 RunCount mod 64, 9..0 UserID mod 1024.
  int64_t GetSeq64Int();
  // GetSeq64Int as 16 upper-case hexadecimal digits.
  String GetSeq64UID();
  // "3-" + the microsecond value as 8-4-4 hexadecimal digits + "-" + 8 random bytes as 4-12
  // digits: 38 characters.
  String GetSeqUID();

  int64_t RunCount() const;
  void SetRunCount(int64_t Value);
  int32_t UserID() const;
  void SetUserID(int32_t Value);

 private:
  void ResetBase();
  int64_t NextMicroseconds();

  TkvGUIDClock FClock;
  // All fields under FLock.
  mutable std::mutex FLock;
  int64_t FBaseTickCount = 0;
  int64_t FBaseTickCountML = 0;
  int64_t FBaseTimeStamp = 0;
  int64_t FBaseTimeStampML = 0;
  int64_t FLastTime = 0;
  int64_t FLastTimeML = 0;
  int64_t FRunCount = 0;
  int32_t FUserID = 0;
};

// The process-wide generator, created on first use (once, also when several threads ask
// at the same time) and freed when the program ends.
TkvGUID* GetGlobalGUID();
