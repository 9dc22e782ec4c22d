// TkvFolderWatch: the process-wide folder watcher. A client acquires a handle for a folder, a
// name pattern and a set of change kinds together with a callback; when the pattern's entries
// change, the callback runs on the main thread, each distinct callback once per pass of the
// watch thread "GlobalFolderWatch". Pause silences all reporting until Resume.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "KV.FolderWatchTypes.h"
#include "KV.ThreadFolderWatch.h"
#include "System.Thread.h"

namespace kv_detail {
template <class C, void (C::*Fn)()>
inline constexpr char FolderWatchMethodTag = 0;
}

// The callback of a watch: a method without arguments. Two callbacks are the same when they name
// the same routine (Code) on the same object (Data); a callback without Code is never the same
// as another.
struct TkvFolderWatchNotify {
  TThreadMethod Proc;
  const void* Data = nullptr;
  const void* Code = nullptr;

  explicit operator bool() const noexcept { return bool(Proc); }
  bool SameMethod(const TkvFolderWatchNotify& O) const noexcept { return Code && Code == O.Code && Data == O.Data; }
};

// The callback that runs Obj->Fn(): FolderWatchMethod<TMyList, &TMyList::Reload>(this).
template <class C, void (C::*Fn)()>
TkvFolderWatchNotify FolderWatchMethod(C* Obj) {
  return TkvFolderWatchNotify{[Obj] { (Obj->*Fn)(); }, Obj, &kv_detail::FolderWatchMethodTag<C, Fn>};
}

// One open handle: its pattern item (one reference held) and its callback.
class TkvFolderWatchItem {
 public:
  TkvFolderWatchItem(uint64_t AHandle, TkvThreadFileWatchItem* AWatchItem, TkvFolderWatchNotify ANotifyCallBack);
  ~TkvFolderWatchItem();  // releases the pattern item
  TkvFolderWatchItem(const TkvFolderWatchItem&) = delete;
  TkvFolderWatchItem& operator=(const TkvFolderWatchItem&) = delete;

  uint64_t Handle;
  TkvThreadFileWatchItem* WatchItem;
  TkvFolderWatchNotify NotifyCallBack;
};

class TkvFolderWatch : public TObject {
 public:
  // The watcher's thread, created suspended, named "GlobalFolderWatch", at idle priority; it
  // starts at the first AquireFileItem.
  TkvFolderWatch();
  // Silences reporting, closes every handle and ends the thread (waiting up to 4000 ms).
  ~TkvFolderWatch() override;

  // The process-wide watcher, made on first call (on the main thread).
  static TkvFolderWatch& GetGlobalFolderWatch();
  // Frees the process-wide watcher (at the program's end, on the main thread).
  static void FreeGlobalFolderWatch();

  // Starts a watch; the result is its handle (from 1 upwards).
  uint64_t AquireFileItem(const String& FolderName, const String& FileName, int32_t FolderType,
                          const TkvFolderWatchFlags& ChangeFlags, bool SubTree, TkvFolderWatchNotify NotifyCallBack);
  // Stops that watch; a handle that is not open does nothing.
  void CloseHandle(uint64_t Handle);
  // Pause stops all reporting, also of changes seen meanwhile; Resume starts it again.
  void Pause();
  void Resume();

  TkvThreadFolderWatch& ThreadFolderWatch() const { return *FThreadFolderWatch; }

  // How an exception from a callback is reported (the default writes stderr); the other
  // callbacks of the delivery still run.
  using TReportProc = std::function<void(const String& Text)>;
  static void SetCallBackErrorReport(TReportProc Proc);

 private:
  // OnLoop of the thread: collects the changed handles and queues NotifyChanges.
  void ThreadLoop();
  // Main thread: calls each distinct callback of the changed handles once.
  void NotifyChanges();

  int32_t FNextHandle = 1;
  // The thread's lock guards FFolderList, FNextHandle and FChangedHandles.
  std::map<uint64_t, std::unique_ptr<TkvFolderWatchItem>> FFolderList;
  TThreadPtr<TkvThreadFolderWatch> FThreadFolderWatch;
  std::vector<uint64_t> FChangedHandles;
};
