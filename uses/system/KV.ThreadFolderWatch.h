// TkvThreadFolderWatch: a loop thread that watches folders, each with a list of name patterns.
// It waits on all folders' change watches at once (KV.FolderWatchOS), rescans a folder's
// matching entries when the folder signals, and flags (FChanged) every pattern whose entries
// changed in size, last-write time or presence, as each pattern's change kinds ask. A
// pattern's first scan only takes its snapshot. Clients acquire pattern items with
// AquireFileItem and give them back with Release; the owner reads the flags in its OnLoop
// handler, which runs on the thread after every pass.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "KV.CriticalSection.h"
#include "KV.FileSearch.h"
#include "KV.FolderWatchOS.h"
#include "KV.FolderWatchTypes.h"
#include "KV.ThreadLoop.h"

class TkvThreadFolderWatch;
class TkvThreadFolderWatchItem;

// One directory entry seen by a pattern's scans.
struct TkvThreadFileWatchSearchRec {
  bool Touched = false;  // seen in the current scan
  TkvSearchRec SearchRec;
};

// One watched pattern in one folder; it lives by its references.
class TkvThreadFileWatchItem {
 public:
  TkvThreadFileWatchItem(const TkvThreadFileWatchItem&) = delete;
  TkvThreadFileWatchItem& operator=(const TkvThreadFileWatchItem&) = delete;

  // Each returns the new count. The release of the last reference takes the item out of its
  // folder (under the thread's lock) and destroys it.
  int32_t AddRef() noexcept;
  int32_t Release();

  // The folder; null once the watch thread is gone.
  TkvThreadFolderWatchItem* Parent() const noexcept { return FParent; }
  const String& FileName() const noexcept { return FFileName; }
  TkvFolderWatchFlags ChangeFlags() const noexcept { return FChangeFlags; }
  bool SubTree() const noexcept { return FSubTree; }
  // Set by the latest scan when the pattern's entries changed. Read under the thread's lock
  // (or on the watch thread itself).
  bool Changed() const noexcept { return FChanged; }
  // True until the first scan.
  bool New() const noexcept { return FNew; }

 private:
  friend class TkvThreadFolderWatch;
  friend class TkvThreadFolderWatchItem;
  TkvThreadFileWatchItem(TkvThreadFolderWatchItem* AParent, const Ref<TkvCriticalSection>& ALock,
                         const String& AFileName, const TkvFolderWatchFlags& AChangeFlags, bool ASubTree);
  ~TkvThreadFileWatchItem();

  TkvThreadFolderWatchItem* FParent;    // guarded by FLock
  const Ref<TkvCriticalSection> FLock;  // the thread's list lock, kept alive by the item
  const String FFileName;
  const TkvFolderWatchFlags FChangeFlags;
  const bool FSubTree;
  // FLock guards FSearchRecs, FChanged and FNew.
  std::unordered_map<String, TkvThreadFileWatchSearchRec> FSearchRecs;  // full path -> record
  bool FChanged = false;
  bool FNew = true;
  std::atomic<int32_t> FRefCount{0};
};

// One watched folder with its patterns.
class TkvThreadFolderWatchItem {
 public:
  TkvThreadFolderWatchItem(TkvThreadFolderWatch* AParent, const String& AFolderName, int32_t AFolderType);
  ~TkvThreadFolderWatchItem();
  TkvThreadFolderWatchItem(const TkvThreadFolderWatchItem&) = delete;
  TkvThreadFolderWatchItem& operator=(const TkvThreadFolderWatchItem&) = delete;

  TkvThreadFolderWatch* Parent() const noexcept { return FParent; }
  const String& FolderName() const noexcept { return FFolderName; }
  int32_t FolderType() const noexcept { return FFolderType; }
  // It has an OS watch.
  bool Valid() const noexcept { return bool(FChangeHandle); }
  const Ref<IkvFolderWatchOS>& ChangeHandle() const noexcept { return FChangeHandle; }
  int32_t FileCount() const noexcept { return static_cast<int32_t>(FFileList.size()); }

 private:
  friend class TkvThreadFolderWatch;
  friend class TkvThreadFileWatchItem;
  // The pattern item for FileName (its name part; "" is "*.*"), ChangeFlags and SubTree: an
  // existing one or a new one. Under the lock.
  TkvThreadFileWatchItem* AddFileItem(const String& FileName, const TkvFolderWatchFlags& ChangeFlags, bool SubTree);
  // Rebuilds the OS watch from the patterns' union. Under the lock.
  void UpdateChangeHandle();
  void RemoveChangeHandle() { FChangeHandle = nullptr; }
  // The union of the patterns' change kinds.
  TkvFolderWatchFlags UnionFlags() const;

  TkvThreadFolderWatch* const FParent;
  Ref<IkvFolderWatchOS> FChangeHandle;
  const String FFolderName;  // without a trailing delimiter
  const int32_t FFolderType;
  bool FChanged = true;                            // the pattern list changed: the OS watch must be rebuilt
  std::vector<TkvThreadFileWatchItem*> FFileList;  // not owned
};

class TkvThreadFolderWatch : public TkvThreadLoopProc {
 public:
  // The most wait objects per pass: three of the loop's own, the rest folders.
  static constexpr uint32_t MaxFolders = MAXIMUM_WAIT_OBJECTS - 3;

  explicit TkvThreadFolderWatch(bool CreateSuspended);
  ~TkvThreadFolderWatch() override;

  // The list lock, re-entrant; owners take it to read the flags of their items.
  void Lock() { FLock->Enter(); }
  void UnLock() { FLock->Leave(); }
  // The lock behind Lock and UnLock, for std::lock_guard.
  TkvCriticalSection& ListLock() const { return *FLock; }

  // Starts watching FileName (a name or wildcard pattern; any folder part is dropped, "" means
  // "*.*") in FolderName and returns the pattern item with one reference for the caller, who
  // gives it back with Release. Clients asking for the same folder, pattern, change kinds and
  // sub-tree flag share one item; folder and pattern are compared exactly, as file names are
  // case-sensitive here. Any thread.
  TkvThreadFileWatchItem* AquireFileItem(const String& FolderName, const String& FileName, int32_t FolderType,
                                         const TkvFolderWatchFlags& ChangeFlags, bool SubTree);

  // When set, every write of a matching entry that the OS reports counts as a change of a
  // pattern with fwSize or fwLastWrite, and a polled entry's last-write time is compared in
  // full, not at the two-second precision; such a pattern's first scan counts as a change as
  // well. For owners that re-read anyway and must miss neither two writes within one
  // two-second step nor a write made before the watch stood (the database revision monitor).
  void SetEveryWriteIsChange(bool Value) noexcept { FEveryWriteIsChange.store(Value); }
  bool EveryWriteIsChange() const noexcept { return FEveryWriteIsChange.load(); }

  // When set (the default), a folder that cannot be watched when its patterns change is
  // created with its parents and tried once more. Owners that must not take a folder made
  // empty for one that went away (a library whose share is not mounted) switch it off.
  void SetCreateMissingFolders(bool Value) noexcept { FCreateMissingFolders.store(Value); }
  bool CreateMissingFolders() const noexcept { return FCreateMissingFolders.load(); }

  // Watched folders (a snapshot, for diagnostics and tests).
  int32_t FolderCount();
  // Folder scans finished so far (diagnostics): once it grew by two, a scan that started after
  // the reading has finished.
  uint32_t ScanCount() const noexcept { return FScanCount.load(); }

 protected:
  void GetWaitEvents(TkvEventObjArray& Events, uint32_t& Count) override;
  uint32_t WaitForEvents(uint32_t Timeout) override;

 private:
  friend class TkvThreadFileWatchItem;
  friend class TkvThreadFolderWatchItem;
  static constexpr uint32_t NoPosition = MAXIMUM_WAIT_OBJECTS + 1;  // 65

  int32_t IndexOfFolder(const String& FolderName) const;
  // Rescans Folder's patterns (under the lock); Written: the names the OS reported written
  // (AllWritten: notifications were lost). True when any pattern changed.
  bool ScanFolder(TkvThreadFolderWatchItem& Folder, TDateTime& Newest, const std::vector<String>& Written,
                  bool AllWritten);
  // Sleeps (outside the lock; termination ends it) until the newest entry seen is at least
  // 1.1 s old at two-second precision.
  void WaitForSettle(TDateTime Newest);
  // Releases of pattern items end here, under the lock.
  void RemoveFileItem(TkvThreadFileWatchItem* Item);
  void SignalListChanged();

  // FLock guards FFolderList, every folder's pattern list and the flags of folders and
  // patterns, and the wait bookkeeping below.
  const Ref<TkvCriticalSection> FLock;
  std::vector<std::unique_ptr<TkvThreadFolderWatchItem>> FFolderList;
  uint32_t FHandleOffset = 0;
  uint32_t FHandleCount = 0;
  uint32_t FResetOffset = NoPosition;
  int32_t FValidIndex[MAXIMUM_WAIT_OBJECTS + 1] = {};
  // The first wait position whose folder's rebuild scan found a change (NoPosition: none); the
  // wait that follows returns for it at once. Watch thread only.
  uint32_t FChangedPosition = NoPosition;
  std::atomic<bool> FEveryWriteIsChange{false};
  std::atomic<bool> FCreateMissingFolders{true};
  std::atomic<uint32_t> FScanCount{0};
};
