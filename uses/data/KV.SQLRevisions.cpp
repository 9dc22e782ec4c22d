#include "KV.SQLRevisions.h"

#include <mutex>

#include "KV.SQLBase.h"
#include "System.SysUtils.h"

namespace {

constexpr uint32_t MonitorDestroyWait = 7000;

}  // namespace

TkvRevMonitorItem::TkvRevMonitorItem(const TkvRevMonitorItem& O)
    : DB(O.DB),
      TableName(O.TableName),
      Key(O.Key),
      Revision(O.Revision),
      Handle(O.Handle),
      Data(O.Data),
      FileWatchItem(O.FileWatchItem) {
  if (FileWatchItem) FileWatchItem->AddRef();
}

TkvRevMonitorItem::~TkvRevMonitorItem() {
  if (FileWatchItem) FileWatchItem->Release();
}

TkvSQLRevisions::TkvSQLRevisions()
    : FMonitorThread(TThread::Create<TkvThreadFolderWatch>(true)), FLock(new TkvCriticalSection()) {
  FMonitorThread->SetName(u"SQLRevisionMonitor");
  // A commit may leave size and time unchanged at the scan's precision: every write the
  // system reports is read.
  FMonitorThread->SetEveryWriteIsChange(true);
  FMonitorThread->SetOnLoop([this] { MonitorLoop(); });
}

TkvSQLRevisions::~TkvSQLRevisions() {
  FMonitorThread->SetAbortThread(true);
  TkvThread::DestroyNoWait(FMonitorThread, MonitorDestroyWait);
  std::lock_guard<TkvCriticalSection> G(*FLock);
  FTablesToMonitor.clear();
}

int32_t TkvSQLRevisions::IndexOf(TkvSQLBase* DB, const String& TableName, int32_t Key) {
  std::lock_guard<TkvCriticalSection> G(*FLock);
  for (size_t i = 0; i < FTablesToMonitor.size(); ++i) {
    const TkvRevMonitorItem& I = *FTablesToMonitor[i];
    if (I.DB == DB && I.Key == Key && SameText(I.TableName, TableName)) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t TkvSQLRevisions::Count() {
  std::lock_guard<TkvCriticalSection> G(*FLock);
  return static_cast<int32_t>(FTablesToMonitor.size());
}

void TkvSQLRevisions::AddMonitor(TkvSQLBase* DB, const String& TableName, int32_t Key, const Ref<IkvMsgHandle>& Handle,
                                 int32_t Data, int32_t Revision) {
  {
    std::lock_guard<TkvCriticalSection> G(*FLock);
    const int32_t Index = IndexOf(DB, TableName, Key);
    std::unique_ptr<TkvRevMonitorItem> New;
    TkvRevMonitorItem* Item;
    if (Index < 0) {
      New = std::make_unique<TkvRevMonitorItem>();
      Item = New.get();
    } else {
      Item = FTablesToMonitor[static_cast<size_t>(Index)].get();
    }
    Item->DB = DB;
    Item->TableName = TableName;
    Item->Key = Key;
    Item->Revision = Revision;
    Item->Handle = Handle;
    Item->Data = Data;
    if (New) {
      // A database without a file (in memory) has nothing to watch.
      if (!DB->DBFilePath().empty())
        Item->FileWatchItem =
            FMonitorThread->AquireFileItem(DB->DBFilePath(), DB->DBFileName(), 0, {fwSize, fwLastWrite}, false);
      FTablesToMonitor.push_back(std::move(New));
    }
  }
  FMonitorThread->UnPauseThread();
}

void TkvSQLRevisions::RemoveMonitor(TkvSQLBase* DB, const String& TableName, int32_t Key) {
  std::unique_ptr<TkvRevMonitorItem> Gone;
  std::lock_guard<TkvCriticalSection> G(*FLock);
  const int32_t Index = IndexOf(DB, TableName, Key);
  if (Index < 0) return;
  Gone = std::move(FTablesToMonitor[static_cast<size_t>(Index)]);
  FTablesToMonitor.erase(FTablesToMonitor.begin() + Index);
}

void TkvSQLRevisions::RemoveAllMonitorsForDB(TkvSQLBase* DB) {
  {
    std::lock_guard<TkvCriticalSection> G(*FLock);
    std::erase_if(FTablesToMonitor, [DB](const std::unique_ptr<TkvRevMonitorItem>& I) { return I->DB == DB; });
  }
  // No new read of DB can start now; wait for one in progress. The monitor thread itself
  // (a receiver cannot run there, but a handler might) never waits for its own read.
  if (TThread::CurrentThread() == FMonitorThread.get()) return;
  std::unique_lock<std::mutex> L(FUseLock);
  FReadDone.wait(L, [&] { return FReadingDB != DB; });
}

void TkvSQLRevisions::Pause() { FMonitorThread->SetAbortThread(true); }

void TkvSQLRevisions::Resume() {
  FMonitorThread->SetAbortThread(false);
  FCheckAll.store(true);
  FMonitorThread->UnPauseThread();
}

void TkvSQLRevisions::EndRead() {
  {
    std::lock_guard<std::mutex> L(FUseLock);
    FReadingDB = nullptr;
  }
  FReadDone.notify_all();
}

void TkvSQLRevisions::MonitorLoop() {
  if (FMonitorThread->AbortThread()) return;
  const bool All = FCheckAll.exchange(false);
  size_t Position = 0;
  for (;;) {
    std::unique_ptr<TkvRevMonitorItem> Copy;
    {
      std::lock_guard<TkvCriticalSection> G(*FLock);
      // The watched-file items' flags are set by this thread's own scans.
      while (Position < FTablesToMonitor.size()) {
        const TkvRevMonitorItem& I = *FTablesToMonitor[Position++];
        if (All || (I.FileWatchItem && I.FileWatchItem->Changed())) {
          Copy = std::make_unique<TkvRevMonitorItem>(I);
          std::lock_guard<std::mutex> L(FUseLock);
          FReadingDB = Copy->DB;
          break;
        }
      }
    }
    if (!Copy) return;
    if (FMonitorThread->AbortThread()) {
      EndRead();
      return;
    }
    int32_t Counter;
    try {
      Counter = Copy->DB->GetRevision(Copy->TableName, Copy->Key);
    } catch (...) {
      // Ends the pass; the registrations stay and the next change tries again.
      EndRead();
      throw;
    }
    EndRead();
    if (Counter != Copy->Revision && !FMonitorThread->AbortThread())
      TkvMsgHandler::Queue(Copy->Handle, RevisionChangedMsg, Copy->Data, Counter);
  }
}

namespace {
std::atomic<TkvSQLRevisions*> GSQLRevisions{nullptr};
}

TkvSQLRevisions& SQLRevisions() {
  // Kept to the end of the process: databases of other threads may still unregister then.
  static TkvSQLRevisions* P = [] {
    auto* R = new TkvSQLRevisions();
    GSQLRevisions.store(R);
    return R;
  }();
  return *P;
}

TkvSQLRevisions* SQLRevisionsIfMade() noexcept { return GSQLRevisions.load(); }
