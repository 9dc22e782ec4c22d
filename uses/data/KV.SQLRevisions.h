// TkvSQLRevisions: the process-wide revision monitor. A receiver registers its message handle
// for a (database, table, key) triple with the revision it loaded; the monitor thread
// "SQLRevisionMonitor" wakes when a watched database file changes, reads the counters of that
// file's triples and queues message 36869 (wParam = the registration's Data, lParam = the new
// revision) to each receiver whose counter differs from the revision it registered.
// Part of KV.SQLBase, which includes it; callers normally use TkvSQLBase::AddRevisionMonitor.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "KV.Base.h"
#include "KV.CriticalSection.h"
#include "KV.MsgHandler.h"
#include "KV.ThreadFolderWatch.h"

class TkvSQLBase;

// One registration. A copy holds its own reference on the watched-file item.
struct TkvRevMonitorItem {
  TkvSQLBase* DB = nullptr;  // not owned
  String TableName;          // as registered, possibly "schema.table"
  int32_t Key = 0;
  int32_t Revision = 0;
  Ref<IkvMsgHandle> Handle;
  int32_t Data = 0;
  TkvThreadFileWatchItem* FileWatchItem = nullptr;  // one counted reference

  TkvRevMonitorItem() = default;
  TkvRevMonitorItem(const TkvRevMonitorItem& O);
  TkvRevMonitorItem& operator=(const TkvRevMonitorItem&) = delete;
  ~TkvRevMonitorItem();
};

class TkvSQLRevisions : public TkvObject {
 public:
  // The message every receiver of revision changes handles.
  static constexpr int64_t RevisionChangedMsg = 36869;

  TkvSQLRevisions();
  // Stops the monitor thread (waiting at most 7000 ms), then frees the registrations.
  ~TkvSQLRevisions() override;

  // Registers the triple, or updates its registration (handle, data and revision replaced).
  void AddMonitor(TkvSQLBase* DB, const String& TableName, int32_t Key, const Ref<IkvMsgHandle>& Handle, int32_t Data,
                  int32_t Revision);
  void RemoveMonitor(TkvSQLBase* DB, const String& TableName, int32_t Key);
  // Removes every registration of DB and returns only when no counter read of DB by the monitor
  // thread is in progress, so that DB may be destroyed afterwards.
  void RemoveAllMonitorsForDB(TkvSQLBase* DB);
  // The position of the triple's registration (same object, table name ignoring case, same
  // key); -1 when none.
  int32_t IndexOf(TkvSQLBase* DB, const String& TableName, int32_t Key);
  int32_t Count();

  // Pause: no counter is read and no message queued until Resume. Resume: the next pass reads
  // every registration once, so counters that moved meanwhile are reported.
  void Pause();
  void Resume();
  void Lock() { FLock->Enter(); }
  void UnLock() { FLock->Leave(); }

  TkvThreadFolderWatch& MonitorThread() const { return *FMonitorThread; }

 private:
  // Once per pass of the monitor thread, on it.
  void MonitorLoop();
  void EndRead();

  TThreadPtr<TkvThreadFolderWatch> FMonitorThread;
  // FLock guards FTablesToMonitor.
  std::vector<std::unique_ptr<TkvRevMonitorItem>> FTablesToMonitor;
  const Ref<TkvCriticalSection> FLock;
  // FUseLock guards FReadingDB: the database whose counter the monitor thread is reading.
  std::mutex FUseLock;
  std::condition_variable FReadDone;
  TkvSQLBase* FReadingDB = nullptr;
  std::atomic<bool> FCheckAll{false};
};

// The process-wide registry, made on first use and kept to the end of the process.
TkvSQLRevisions& SQLRevisions();
// The registry when it was made already, else null (so that unregistering makes none).
TkvSQLRevisions* SQLRevisionsIfMade() noexcept;
