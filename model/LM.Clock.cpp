#include "LM.Clock.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "KV.DataSet.h"
#include "KV.DateUtils.h"
#include "KV.MsgHandler.h"
#include "KV.SQLDB.h"
#include "System.DateUtils.h"
#include "System.SysUtils.h"

namespace {

constexpr int32_t kHoursPerWeek = 168;
// 9999-12-31, the last day a date-time holds.
constexpr double kMaxDateTime = 2958465.0;

// 1 = Monday ... 7 = Sunday.
uint16_t ISODayOfWeek(TDateTime V) { return static_cast<uint16_t>((DayOfWeek(V) + 5) % 7 + 1); }

// The value on whole milliseconds: a time read back from its stored 100-ns count may lie a hair
// off the value that was saved, enough to move midnight into the day before.
TDateTime ToMilliseconds(TDateTime V) { return MillisecondsToDateTime(DateTimeToMilliseconds(V)); }

// A stored time of a row: false for null, and for a count that is no date (0, which the data
// layer reads as "now", a negative count or one beyond the year 9999).
bool ReadStoredTime(TkvDataSet& Table, const char16_t* Name, bool AsLocal, TDateTime& Value) {
  TkvField* F = Table.FieldByName(Name);
  int64_t raw = 0;
  if (!F || !F->GetData(&raw) || raw <= 0) return false;
  const TFileTime FT = Int64ToFileTime(raw);
  if (FileTimeToDateTime(FT) > kMaxDateTime) return false;
  Value = FileTimeToDateTimeEx(FT, AsLocal);
  return true;
}

}  // namespace

TlmClock::TlmClock(TWallClockFunc WallClock) : TkvClock(std::move(WallClock)), FLock(new TkvCriticalSection) {
  FMsgHandle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& Msg) { RevisionMessage(Msg); });
}

TlmClock::~TlmClock() {
  DisconnectFromServiceIntervals();
  TkvMsgHandler::RemoveHandle(FMsgHandle);
}

TlmClockIntervals& TlmClock::LockServiceIntervals() {
  Lock();
  return FIntervals;
}

void TlmClock::ClearServiceIntervals() {
  std::lock_guard<TkvCriticalSection> L(*FLock);
  FIntervals.clear();
}

TDateTime TlmClock::EncodeFixedDayOfWeek(uint16_t DayOfWeek, TDateTime Time) {
  // The time of day is the fraction's magnitude in either encoding of the date.
  return EncodeDate(2000, 1, 10) + (DayOfWeek - 1) + std::fabs(TimeOf(Time));
}

void TlmClock::NormalizeInterval(TDateTime& Start, TDateTime& End) {
  Start = ToMilliseconds(Start);
  End = ToMilliseconds(End);
  if (Start > End) End = Start;
  const uint16_t startDay = ISODayOfWeek(Start);
  const uint16_t endDay = ISODayOfWeek(End);
  Start = EncodeFixedDayOfWeek(startDay, Start);
  End = EncodeFixedDayOfWeek(endDay, End);
  if (endDay < startDay) End = IncHour(End, kHoursPerWeek);
}

bool TlmClock::AddServiceInterval(TDateTime StartTime, TDateTime EndTime) {
  std::lock_guard<TkvCriticalSection> L(*FLock);
  NormalizeInterval(StartTime, EndTime);
  // Times closer than a millisecond are the same time, so that touching intervals stay touching
  // after a trip through the file.
  auto inside = [](TDateTime V, TDateTime From, TDateTime To) {
    return CompareDates(V, From) >= 0 && CompareDates(V, To) <= 0;
  };
  auto same = [](TDateTime A, TDateTime B) { return CompareDates(A, B) == 0; };
  for (const auto& I : FIntervals) {
    const TDateTime S = I->StartTime, E = I->EndTime;
    if ((inside(S, StartTime, EndTime) && !same(S, EndTime)) ||
        (inside(E, StartTime, EndTime) && !same(E, StartTime)) || (inside(StartTime, S, E) && !same(StartTime, E)) ||
        (inside(EndTime, S, E) && !same(EndTime, S)))
      return false;
  }
  auto item = std::make_unique<TlmClockInterval>();
  item->StartTime = StartTime;
  item->EndTime = EndTime;
  FIntervals.push_back(std::move(item));
  return true;
}

void TlmClock::ConnectToServiceIntervals(const String& DBFileName) {
  DisconnectFromServiceIntervals();
  try {
    FDB = std::make_unique<TkvSQLDB>(DBFileName, false, String());
    FDB->AddRevisionTableToUpdate(u"interval", 0);
    LoadServiceIntervals();
  } catch (...) {
    DisconnectFromServiceIntervals();
    throw;
  }
}

void TlmClock::DisconnectFromServiceIntervals() {
  if (!FDB) return;
  FDB->RemoveRevisionMonitor(u"interval");
  FDB.reset();  // its destructor waits for a counter read of the monitor in progress
}

void TlmClock::MonitorRevision() { FDB->AddRevisionMonitor(u"interval", FMsgHandle, 0, FLastRevision); }

void TlmClock::LoadServiceIntervals() {
  if (!FDB) return;
  bool wantSave = false;
  // The rows are read before the list is replaced under the clock's lock: the clock's lock is
  // never taken while the file's transaction is held (a save holds them the other way round).
  std::vector<std::pair<TDateTime, TDateTime>> rows;
  FDB->BeginTransactionImmediate();
  try {
    const int32_t revision = FDB->GetRevision(u"interval", 0);
    std::unique_ptr<TkvDataSet> table = FDB->ExecSQLResultTable(u"SELECT * FROM interval ORDER BY start_time_fixed");
    for (bool ok = table->First(); ok; ok = table->Next()) {
      TDateTime start = 0, end = 0;
      if (!ReadStoredTime(*table, u"start_time_fixed", false, start)) {
        if (!ReadStoredTime(*table, u"start_time", true, start)) continue;  // a row without a start is skipped
        wantSave = true;
      }
      if (!ReadStoredTime(*table, u"end_time_fixed", false, end)) {
        if (!ReadStoredTime(*table, u"end_time", true, end)) continue;
        wantSave = true;
      }
      rows.emplace_back(start, end);
    }
    FLastRevision = revision;
    MonitorRevision();
    FDB->Rollback();  // nothing was written
  } catch (...) {
    FDB->Rollback();
    throw;
  }
  {
    std::lock_guard<TkvCriticalSection> L(*FLock);
    FIntervals.clear();
    for (const auto& [start, end] : rows) AddServiceInterval(start, end);  // overlapping rows are skipped
  }
  if (wantSave) SaveServiceIntervals();
}

void TlmClock::SaveServiceIntervals() {
  if (!FDB) return;
  std::lock_guard<TkvCriticalSection> L(*FLock);
  FDB->BeginTransactionImmediate(500);
  try {
    // Our own change must not come back as a reload.
    FDB->RemoveRevisionMonitor(u"interval");
    FDB->ExecSQL(u"DELETE FROM interval");
    for (const auto& I : FIntervals)
      FDB->ExecSQL(SQLFormat(
          u"INSERT INTO interval (start_time, end_time, start_time_fixed, end_time_fixed) VALUES (%d, %d, %d, %d)",
          {DateTimeToSQLTimeUTC(I->StartTime), DateTimeToSQLTimeUTC(I->EndTime), DateTimeToSQLTime(I->StartTime),
           DateTimeToSQLTime(I->EndTime)}));
    FDB->Commit();
    FLastRevision = FDB->GetRevision(u"interval", 0);
    MonitorRevision();
  } catch (...) {
    FDB->Rollback();
    // Changes of other processes still reach the list.
    MonitorRevision();
    throw;
  }
}

void TlmClock::RevisionMessage(const Ref<IkvMsgHandleMsg>& Msg) {
  if (Msg->Msg() != TkvSQLRevisions::RevisionChangedMsg) return;
  if (Msg->lParam() != FLastRevision) LoadServiceIntervals();
}

TDateTime TlmClock::NextOccurrence(TDateTime T, TDateTime Now, int64_t Grace) {
  TDateTime result = DateOf(Now) + std::fabs(TimeOf(T));
  result = IncDay(result, ISODayOfWeek(T) - ISODayOfWeek(Now));
  if (result < Now && SecondsBetween(Now, result) > Grace) result = IncHour(result, kHoursPerWeek);
  return result;
}

String TlmClock::GetCountDownStartTime(const String& Format, TDateTime ClockStart, bool AllowOverRun, bool& Expired) {
  return GetCountDown(Format, ClockStart, AllowOverRun, cdStart, Expired);
}

String TlmClock::GetCountDownEndTime(const String& Format, TDateTime ClockStart, bool AllowOverRun, bool& Expired) {
  return GetCountDown(Format, ClockStart, AllowOverRun, cdEnd, Expired);
}

String TlmClock::GetCountDownAuto(const String& Format, TDateTime ClockStart, bool AllowOverRun, bool& Expired) {
  return GetCountDown(Format, ClockStart, AllowOverRun, cdAuto, Expired);
}

String TlmClock::GetCountDown(const String& Format, TDateTime ClockStart, bool AllowOverRun, TCountDownMode Mode,
                              bool& Expired) {
  std::lock_guard<TkvCriticalSection> L(*FLock);
  if (FIntervals.empty()) return u"!";
  const TDateTime now = Now();
  TDateTime best = 0;
  int64_t bestDiff = -1;
  for (const auto& I : FIntervals) {
    TDateTime target;
    switch (Mode) {
      case cdStart: target = NextOccurrence(I->StartTime, now, 900); break;
      case cdEnd: target = NextOccurrence(I->EndTime, now, 900); break;
      default: {
        const int64_t length = SecondsBetween(I->EndTime, I->StartTime);
        const int64_t grace = length > 2700 ? 900 : length / 3;
        const TDateTime s = NextOccurrence(I->StartTime, now, grace);
        const TDateTime e = NextOccurrence(I->EndTime, now, grace);
        target = e < s ? e : s;
        break;
      }
    }
    const int64_t diff = SecondsBetween(now, target);
    if (bestDiff < 0 || diff < bestDiff) {
      bestDiff = diff;
      best = target;
    }
  }
  return FormatDateDiff(Format, now, ClockStart, best, false, AllowOverRun, Expired);
}

String TlmClock::FormatDateDiff(const String& Format, TDateTime Now, TDateTime ClockStart, TDateTime DateTime,
                                bool FixDay, bool AllowOverRun, bool& Expired) {
  if (FixDay) {
    uint16_t y, m, d;
    DecodeDate(ClockStart, y, m, d);
    DateTime = EncodeDateKeepTime(y, m, d, DateTime);
    if (ClockStart > DateTime) DateTime = IncHour(DateTime, 24);
  }
  const bool countingDown = Now <= DateTime;
  const bool hasSS = ContainsStr(Format, u"ss");
  String result;
  int64_t s = 0, days = 0, hours = 0, minutes = 0, seconds = 0;
  if (countingDown || AllowOverRun) {
    s = SecondsBetween(Now, DateTime);
    if (countingDown)
      ++s;
    else if (s != 0)
      result = u"-";
    days = s / 86400;
    hours = (s / 3600) % 24;
    minutes = (s / 60) % 60;
    seconds = s % 60;
    if (countingDown) {
      if (!hasSS) ++minutes;
      if (!ContainsStr(Format, u"nn")) ++hours;
    }
  }
  Expired = Now > DateTime && !(AllowOverRun && SecondsBetween(Now, DateTime) / 60 < 60);
  if (days == 1)
    result = ::Format(u"%d day ", {days});
  else if (days > 1)
    result = ::Format(u"%d days ", {days});
  if (ContainsStr(Format, u"{ss}") && s < 60) return result + ::Format(u"00:00:%.2d", {seconds});
  if (hours > 0 || ContainsStr(Format, u"hh:")) result += ::Format(u"%.2d:", {hours});
  if (ContainsStr(Format, u"nn:")) {
    result += ::Format(u"%.2d:", {minutes});
    if (hasSS) result += ::Format(u"%.2d", {seconds});
  } else if (ContainsStr(Format, u"nn")) {
    result += ::Format(u"%.2d", {minutes});
  }
  return result;
}

TlmClock& GlobalClock() {
  // Kept to the end of the process: the revision monitor and the message dispatcher it reaches
  // on its way out are kept as long.
  static TlmClock* clock = new TlmClock;
  return *clock;
}
