// The program's clock: the cheap current time of KV.Clock, the weekly service intervals the
// operator enters (table "interval" of the profile's "ServiceIntervals.db", reloaded when
// another process changes it) and the count-downs to the start or end of a service that text
// tokens show. Weekly times live in a fixed reference week: Monday 10 to Sunday 16 January 2000.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "KV.Clock.h"
#include "KV.CriticalSection.h"
#include "System.h"

class IkvMsgHandle;
class IkvMsgHandleMsg;
class TkvSQLDB;

// One weekly interval, both times inside the reference week (the end possibly in the week
// after, when the interval runs over Sunday midnight).
struct TlmClockInterval {
  TDateTime StartTime = 0;
  TDateTime EndTime = 0;
};

using TlmClockIntervals = std::vector<std::unique_ptr<TlmClockInterval>>;

class TlmClock : public TkvClock {
 public:
  explicit TlmClock(TWallClockFunc WallClock = nullptr);
  ~TlmClock() override;

  // The clock's lock (re-entrant): it guards the interval list.
  void Lock() { FLock->Enter(); }
  void UnLock() { FLock->Leave(); }
  // Takes the lock and gives the list; UnLockServiceIntervals releases it.
  TlmClockIntervals& LockServiceIntervals();
  void UnLockServiceIntervals() { UnLock(); }
  void ClearServiceIntervals();
  // Adds the interval mapped into the reference week (NormalizeInterval); false, and the list
  // unchanged, when it overlaps one already there. Intervals may touch end to start.
  bool AddServiceInterval(TDateTime StartTime, TDateTime EndTime);

  // The date of ISO day DayOfWeek (1 = Monday ... 7 = Sunday) of the reference week plus the
  // time of day of Time.
  static TDateTime EncodeFixedDayOfWeek(uint16_t DayOfWeek, TDateTime Time);
  // An end before the start becomes the start; both go into the reference week by their own
  // weekday; an end whose weekday comes before the start's moves 168 hours later.
  static void NormalizeInterval(TDateTime& Start, TDateTime& End);

  // Closes any open file, opens DBFileName, counts revisions of table "interval" and loads it.
  // An open or read failure closes the file again and raises.
  void ConnectToServiceIntervals(const String& DBFileName);
  void DisconnectFromServiceIntervals();
  bool Connected() const { return FDB != nullptr; }
  // Replaces the list with the table's rows (nothing without a file). A row that lacks its
  // fixed-week times takes them from its UTC times, and the table is then saved once.
  void LoadServiceIntervals();
  // Replaces the table's rows with the list (nothing without a file); raises on failure with
  // the table unchanged. The clock's own save does not make it reload.
  void SaveServiceIntervals();

  // The time with T's weekday and time of day in the ISO week of Now, a week later when that
  // lies more than Grace seconds before Now.
  static TDateTime NextOccurrence(TDateTime T, TDateTime Now, int64_t Grace);

  // The count-down to the nearest start, end, or (automatic) start or end of a service as
  // FormatDateDiff gives it; "!" when there are no intervals.
  String GetCountDownStartTime(const String& Format, TDateTime ClockStart, bool AllowOverRun, bool& Expired);
  String GetCountDownEndTime(const String& Format, TDateTime ClockStart, bool AllowOverRun, bool& Expired);
  String GetCountDownAuto(const String& Format, TDateTime ClockStart, bool AllowOverRun, bool& Expired);

  // The time from Now to DateTime as text: "%d day "/"%d days ", then hours, minutes and seconds
  // as Format asks ("hh:", "nn:", "nn", "ss", "{ss}"); counting down includes the running second
  // (and minute or hour when the format shows no smaller unit); past DateTime the text starts
  // with "-" and is only given with AllowOverRun. With FixDay DateTime is taken on ClockStart's
  // date (a day later when that is before ClockStart). Expired: Now is past DateTime, with
  // AllowOverRun only from 60 whole minutes on.
  static String FormatDateDiff(const String& Format, TDateTime Now, TDateTime ClockStart, TDateTime DateTime,
                               bool FixDay, bool AllowOverRun, bool& Expired);

 private:
  enum TCountDownMode : uint8_t { cdStart, cdEnd, cdAuto };
  String GetCountDown(const String& Format, TDateTime ClockStart, bool AllowOverRun, TCountDownMode Mode,
                      bool& Expired);
  void RevisionMessage(const Ref<IkvMsgHandleMsg>& Msg);
  // Registers the message handle as the monitor of table "interval" at FLastRevision.
  void MonitorRevision();

  const Ref<TkvCriticalSection> FLock;
  Ref<IkvMsgHandle> FMsgHandle;
  // FLock guards FIntervals.
  TlmClockIntervals FIntervals;
  std::unique_ptr<TkvSQLDB> FDB;
  int32_t FLastRevision = 0;
};

// The program's one clock, made on first use and kept to the end of the process.
TlmClock& GlobalClock();
