#include "KV.FolderWatch.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex GReportLock;
TkvFolderWatch::TReportProc& ReportProc() {
  static TkvFolderWatch::TReportProc P;
  return P;
}

void ReportCallBackError(const String& Text) {
  TkvFolderWatch::TReportProc P;
  {
    std::lock_guard<std::mutex> L(GReportLock);
    P = ReportProc();
  }
  if (P) {
    P(Text);
    return;
  }
  std::fprintf(stderr, "Folder watch callback: %s\n", UTF16ToUTF8(Text).c_str());
}

TkvFolderWatch*& GlobalFolderWatch() {
  static TkvFolderWatch* P = nullptr;
  return P;
}

}  // namespace

TkvFolderWatchItem::TkvFolderWatchItem(uint64_t AHandle, TkvThreadFileWatchItem* AWatchItem,
                                       TkvFolderWatchNotify ANotifyCallBack)
    : Handle(AHandle), WatchItem(AWatchItem), NotifyCallBack(std::move(ANotifyCallBack)) {}

TkvFolderWatchItem::~TkvFolderWatchItem() {
  if (WatchItem) WatchItem->Release();
}

TkvFolderWatch::TkvFolderWatch() : FThreadFolderWatch(TThread::Create<TkvThreadFolderWatch>(true)) {
  FThreadFolderWatch->SetName(u"GlobalFolderWatch");
  FThreadFolderWatch->SetPriority(tpIdle);
  FThreadFolderWatch->SetOnLoop([this] { ThreadLoop(); });
}

TkvFolderWatch::~TkvFolderWatch() {
  FThreadFolderWatch->SetAbortThread(true);
  {
    std::lock_guard<TkvCriticalSection> G(FThreadFolderWatch->ListLock());
    FFolderList.clear();
  }
  TkvThread::DestroyNoWait(FThreadFolderWatch, 4000);
  FChangedHandles.clear();
}

TkvFolderWatch& TkvFolderWatch::GetGlobalFolderWatch() {
  TkvFolderWatch*& P = GlobalFolderWatch();
  if (!P) P = new TkvFolderWatch();
  return *P;
}

void TkvFolderWatch::FreeGlobalFolderWatch() {
  TkvFolderWatch*& P = GlobalFolderWatch();
  delete P;
  P = nullptr;
}

void TkvFolderWatch::SetCallBackErrorReport(TReportProc Proc) {
  std::lock_guard<std::mutex> L(GReportLock);
  ReportProc() = std::move(Proc);
}

uint64_t TkvFolderWatch::AquireFileItem(const String& FolderName, const String& FileName, int32_t FolderType,
                                        const TkvFolderWatchFlags& ChangeFlags, bool SubTree,
                                        TkvFolderWatchNotify NotifyCallBack) {
  uint64_t Handle;
  {
    std::lock_guard<TkvCriticalSection> G(FThreadFolderWatch->ListLock());
    TkvThreadFileWatchItem* W =
        FThreadFolderWatch->AquireFileItem(FolderName, FileName, FolderType, ChangeFlags, SubTree);
    Handle = static_cast<uint64_t>(FNextHandle++);
    FFolderList[Handle] = std::make_unique<TkvFolderWatchItem>(Handle, W, std::move(NotifyCallBack));
  }
  FThreadFolderWatch->UnPauseThread();
  return Handle;
}

void TkvFolderWatch::CloseHandle(uint64_t Handle) {
  std::unique_ptr<TkvFolderWatchItem> Item;
  std::lock_guard<TkvCriticalSection> G(FThreadFolderWatch->ListLock());
  auto It = FFolderList.find(Handle);
  if (It == FFolderList.end()) return;
  Item = std::move(It->second);
  FFolderList.erase(It);
  Item.reset();  // releases the pattern item (under the lock, which is re-entrant)
}

void TkvFolderWatch::Pause() { FThreadFolderWatch->SetAbortThread(true); }

void TkvFolderWatch::Resume() {
  FThreadFolderWatch->SetAbortThread(false);
  FThreadFolderWatch->UnPauseThread();
}

void TkvFolderWatch::ThreadLoop() {
  if (FThreadFolderWatch->AbortThread()) return;
  {
    std::lock_guard<TkvCriticalSection> G(FThreadFolderWatch->ListLock());
    for (const auto& [Handle, Item] : FFolderList)
      if (Item->WatchItem && Item->WatchItem->Changed()) FChangedHandles.push_back(Handle);
  }
  TThread::Queue(FThreadFolderWatch.get(), [this] { NotifyChanges(); });
}

void TkvFolderWatch::NotifyChanges() {
  std::vector<TkvFolderWatchNotify> Calls;
  {
    std::lock_guard<TkvCriticalSection> G(FThreadFolderWatch->ListLock());
    if (FThreadFolderWatch->AbortThread()) {
      // Changes collected before a pause are not reported after it either.
      FChangedHandles.clear();
      return;
    }
    for (uint64_t Handle : FChangedHandles) {
      auto It = FFolderList.find(Handle);
      if (It == FFolderList.end() || !It->second->NotifyCallBack) continue;
      const TkvFolderWatchNotify& N = It->second->NotifyCallBack;
      bool Known = false;
      for (const TkvFolderWatchNotify& C : Calls) Known = Known || C.SameMethod(N);
      if (!Known) Calls.push_back(N);
    }
    FChangedHandles.clear();
  }
  for (const TkvFolderWatchNotify& C : Calls) {
    if (FThreadFolderWatch->AbortThread()) return;
    // A failing callback is reported; the rest of the delivery still runs.
    try {
      C.Proc();
    } catch (const Exception& E) {
      ReportCallBackError(E.Message());
    } catch (const std::exception& E) {
      ReportCallBackError(UTF8ToUTF16(E.what()));
    } catch (...) {
      ReportCallBackError(u"unknown exception");
    }
  }
}
