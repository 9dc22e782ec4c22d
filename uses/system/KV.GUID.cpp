#include "KV.GUID.h"

#include <time.h>

#include "KV.HighResTickCount.h"
#include "System.Math.h"
#include "System.SysUtils.h"

namespace {

// Days from 0001-01-01 to 1970-01-01, plus the one the count starts with.
constexpr int64_t kEpochDays = 719162 + 1;
constexpr int64_t kMsPerDay = 86400000;

int64_t LocalWallClockMs() {
  timespec Ts{};
  clock_gettime(CLOCK_REALTIME, &Ts);
  tm Local{};
  const time_t Secs = Ts.tv_sec;
  localtime_r(&Secs, &Local);
  const int64_t LocalMs = (static_cast<int64_t>(Ts.tv_sec) + Local.tm_gmtoff) * 1000 + Ts.tv_nsec / 1000000;
  return kEpochDays * kMsPerDay + LocalMs;
}

}  // namespace

TkvGUIDClock TkvGUIDClock::System() {
  return TkvGUIDClock{LocalWallClockMs, [] { return HighResTickCount(); }, [] { return HighResTickCountUS(); }};
}

TkvGUID::TkvGUID() : TkvGUID(TkvGUIDClock::System()) {}

TkvGUID::TkvGUID(TkvGUIDClock Clock) : FClock(std::move(Clock)) {
  std::lock_guard<std::mutex> G(FLock);
  ResetBase();
}

void TkvGUID::ResetBase() {
  FBaseTimeStamp = FClock.WallClockMs() * 1000;
  FBaseTimeStampML = (FBaseTimeStamp / 1000) & 0xFFFFFFFFFFFFLL;
  FBaseTickCount = FClock.TickUS();
  FBaseTickCountML = static_cast<int64_t>(FClock.TickMs());
}

int64_t TkvGUID::GetSeq64Int() {
  std::lock_guard<std::mutex> G(FLock);
  const int64_t T = static_cast<int64_t>(FClock.TickMs());
  int64_t D = 0;
  if (T < FBaseTickCountML || T - FBaseTickCountML > 60000)
    ResetBase();  // the tick count wrapped, or a minute has passed
  else
    D = T - FBaseTickCountML;
  int64_t V = FBaseTimeStampML + D;
  if (V <= FLastTimeML) V = FLastTimeML + 1;
  FLastTimeML = V;
  const uint64_t Id = (static_cast<uint64_t>(V) << 16) | (static_cast<uint64_t>(FRunCount & 63) << 10) |
                      static_cast<uint64_t>(FUserID & 1023);
  return static_cast<int64_t>(Id);
}

int64_t TkvGUID::NextMicroseconds() {
  std::lock_guard<std::mutex> G(FLock);
  const int64_t T = FClock.TickUS();
  int64_t D = 0;
  if (T < FBaseTickCount || T - FBaseTickCount > 60000000)
    ResetBase();
  else
    D = T - FBaseTickCount;
  int64_t V = FBaseTimeStamp + D;
  if (V <= FLastTime) V = FLastTime + 1;
  FLastTime = V;
  return V;
}

String TkvGUID::GetSeq64UID() { return Format(u"%.16x", {GetSeq64Int()}); }

String TkvGUID::GetSeqUID() {
  String S = Format(u"%.16x", {NextMicroseconds()});
  S.insert(12, 1, u'-');
  S.insert(8, 1, u'-');
  int32_t R[8];
  for (int32_t& B : R) B = Random(255);  // 0 to 254
  return u"3-" + S + Format(u"-%.2x%.2x-%.2x%.2x%.2x%.2x%.2x%.2x", {R[0], R[1], R[2], R[3], R[4], R[5], R[6], R[7]});
}

int64_t TkvGUID::RunCount() const {
  std::lock_guard<std::mutex> G(FLock);
  return FRunCount;
}

void TkvGUID::SetRunCount(int64_t Value) {
  std::lock_guard<std::mutex> G(FLock);
  FRunCount = Value;
}

int32_t TkvGUID::UserID() const {
  std::lock_guard<std::mutex> G(FLock);
  return FUserID;
}

void TkvGUID::SetUserID(int32_t Value) {
  std::lock_guard<std::mutex> G(FLock);
  FUserID = Value;
}

TkvGUID* GetGlobalGUID() {
  static TkvGUID Instance;
  return &Instance;
}
