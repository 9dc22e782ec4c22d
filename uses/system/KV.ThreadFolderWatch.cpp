/*
 * Each wait of the loop thread starts by rebuilding the wait list from the folder list and
 * scanning each watched folder against the snapshots its patterns keep. The wait itself ends on a
 * control event, a folder's signal or a change that the rebuild scan already found. A signalled
 * folder is scanned again before the call returns to the loop, whose next pass lets the owner read
 * the flags; the following rebuild clears them. Clients add and release patterns from other
 * threads under the shared lock, and each change of the lists sets the extra event, which sends
 * the watch thread back to a rebuild. Only the watch thread erases folders while it runs, so
 * positions noted in a rebuild hold until the next one.
 */
#include "KV.ThreadFolderWatch.h"

#include <mutex>

#include <algorithm>
#include <cmath>

#include "KV.DateUtils.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

constexpr double MSecPerDay = 86400000.0;
constexpr int32_t SettleMs = 1100;

// "/data//" becomes "/data", and both "/" and "" become "", so the same folder is always found
// under one spelling. The loop stops at one character, which leaves "/" for the root test below.
String FolderWithoutDelimiter(const String& FolderName) {
  String F = FolderName;
  while (F.size() > 1 && F.back() == PathDelim) F.pop_back();
  if (F == u"/") F.clear();  // the root: entries are "" + "/" + name
  return F;
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvThreadFileWatchItem
// ---------------------------------------------------------------------------

TkvThreadFileWatchItem::TkvThreadFileWatchItem(TkvThreadFolderWatchItem* AParent, const Ref<TkvCriticalSection>& ALock,
                                               const String& AFileName, const TkvFolderWatchFlags& AChangeFlags,
                                               bool ASubTree)
    : FParent(AParent), FLock(ALock), FFileName(AFileName), FChangeFlags(AChangeFlags), FSubTree(ASubTree) {}

TkvThreadFileWatchItem::~TkvThreadFileWatchItem() = default;

int32_t TkvThreadFileWatchItem::AddRef() noexcept { return FRefCount.fetch_add(1) + 1; }

int32_t TkvThreadFileWatchItem::Release() {
  // Counted down under the lock, so that AquireFileItem (which finds and counts up items under
  // the lock) never revives an item that is about to go.
  const Ref<TkvCriticalSection> L = FLock;
  int32_t N;
  {
    // L is a reference of its own because another thread's Release can destroy the item, and its
    // FLock with it, the moment this guard lets go.
    std::lock_guard<TkvCriticalSection> G(*L);
    N = FRefCount.fetch_sub(1) - 1;
    // FParent is null once the folder is gone, and then there is no list to leave. RemoveFileItem
    // enters the same lock again, which works because the lock is re-entrant.
    if (N == 0 && FParent) FParent->FParent->RemoveFileItem(this);
  }
  if (N == 0) delete this;
  return N;
}

// ---------------------------------------------------------------------------
// TkvThreadFolderWatchItem
// ---------------------------------------------------------------------------

TkvThreadFolderWatchItem::TkvThreadFolderWatchItem(TkvThreadFolderWatch* AParent, const String& AFolderName,
                                                   int32_t AFolderType)
    : FParent(AParent), FFolderName(AFolderName), FFolderType(AFolderType) {}

TkvThreadFolderWatchItem::~TkvThreadFolderWatchItem() {
  // Items still referenced by clients outlive their folder; they no longer report.
  for (TkvThreadFileWatchItem* I : FFileList) I->FParent = nullptr;
}

TkvThreadFileWatchItem* TkvThreadFolderWatchItem::AddFileItem(const String& FileName,
                                                              const TkvFolderWatchFlags& ChangeFlags, bool SubTree) {
  String Name = ExtractFileName(FileName);
  if (Name.empty()) Name = u"*.*";
  // Names are compared exactly: on this file system "a.txt" and "A.TXT" name different files.
  for (TkvThreadFileWatchItem* I : FFileList)
    if (I->FChangeFlags == ChangeFlags && I->FSubTree == SubTree && I->FFileName == Name) return I;
  // A new item starts with a count of 0 and the list holds only a plain pointer; AquireFileItem
  // adds the caller's reference before it gives up the lock.
  auto* I = new TkvThreadFileWatchItem(this, FParent->FLock, Name, ChangeFlags, SubTree);
  FFileList.push_back(I);
  // The new pattern may ask for change kinds or a sub-tree that the present OS watch does not
  // cover.
  FChanged = true;
  FParent->SignalListChanged();
  return I;
}

// A folder has one OS watch for all its patterns, so a signal may concern a kind that only one of
// them asked for; ScanFolder checks each pattern's own flags again.
TkvFolderWatchFlags TkvThreadFolderWatchItem::UnionFlags() const {
  TkvFolderWatchFlags Flags;
  for (TkvThreadFileWatchItem* I : FFileList) Flags += I->FChangeFlags;
  return Flags;
}

// When no watch can be made the handle stays null: the folder is then left out of the wait and the
// scans until its pattern list changes again.
void TkvThreadFolderWatchItem::UpdateChangeHandle() {
  FChangeHandle = nullptr;
  const TkvFolderWatchFlags Flags = UnionFlags();
  bool SubTree = false;
  for (TkvThreadFileWatchItem* I : FFileList) SubTree = SubTree || I->FSubTree;
  const String Folder = FFolderName.empty() ? String(u"/") : FFolderName;
  FChangeHandle = TkvFolderWatchOS::CreateFolderWatch(Folder, SubTree, Flags);
  if (!FChangeHandle && FParent->CreateMissingFolders()) {
    ForceDirectories(Folder);
    FChangeHandle = TkvFolderWatchOS::CreateFolderWatch(Folder, SubTree, Flags);
  }
}

// ---------------------------------------------------------------------------
// TkvThreadFolderWatch
// ---------------------------------------------------------------------------

TkvThreadFolderWatch::TkvThreadFolderWatch(bool CreateSuspended)
    : TkvThreadLoopProc(CreateSuspended), FLock(new TkvCriticalSection()) {
  SetExtraEvent(Ref<IkvEventObj>(new TkvEventObj(false)));
}

TkvThreadFolderWatch::~TkvThreadFolderWatch() {
  // The thread has ended (BeforeDestruction); pattern items that clients still hold are cut
  // loose from their folders here, so their last Release only frees them.
  std::lock_guard<TkvCriticalSection> G(*FLock);
  // Cleared here rather than by the member's own destruction, so that the folders reset their
  // items' FParent while the lock is held; Release reads that pointer under the same lock.
  FFolderList.clear();
}

// A folder whose last pattern was released still counts until the watch thread's next rebuild
// erases it.
int32_t TkvThreadFolderWatch::FolderCount() {
  std::lock_guard<TkvCriticalSection> G(*FLock);
  return static_cast<int32_t>(FFolderList.size());
}

void TkvThreadFolderWatch::SignalListChanged() { TkvEventObj::SetEvent(ExtraEvent()); }

int32_t TkvThreadFolderWatch::IndexOfFolder(const String& FolderName) const {
  // Folder names are compared exactly: folders differing in case are different folders here.
  for (size_t i = 0; i < FFolderList.size(); ++i)
    if (FFolderList[i]->FFolderName == FolderName) return static_cast<int32_t>(i);
  return -1;
}

// Finding the item and counting it up happen in one hold of the lock, so a Release on another
// thread cannot destroy it in between. FolderType is used only when the folder is new; a folder
// already listed keeps its first type.
TkvThreadFileWatchItem* TkvThreadFolderWatch::AquireFileItem(const String& FolderName, const String& FileName,
                                                             int32_t FolderType, const TkvFolderWatchFlags& ChangeFlags,
                                                             bool SubTree) {
  std::lock_guard<TkvCriticalSection> G(*FLock);
  const String Folder = FolderWithoutDelimiter(FolderName);
  const int32_t Index = IndexOfFolder(Folder);
  TkvThreadFolderWatchItem* F;
  if (Index < 0) {
    FFolderList.push_back(std::make_unique<TkvThreadFolderWatchItem>(this, Folder, FolderType));
    F = FFolderList.back().get();
    F->FChanged = true;
    SignalListChanged();
  } else {
    F = FFolderList[static_cast<size_t>(Index)].get();
  }
  TkvThreadFileWatchItem* Item = F->AddFileItem(FileName, ChangeFlags, SubTree);
  Item->AddRef();
  return Item;
}

// An emptied folder stays in the list for GetWaitEvents to erase. Erasing it here, on a client's
// thread, would shift the indices that WaitForEvents is using.
void TkvThreadFolderWatch::RemoveFileItem(TkvThreadFileWatchItem* Item) {
  std::lock_guard<TkvCriticalSection> G(*FLock);
  TkvThreadFolderWatchItem* F = Item->FParent;
  auto It = std::find(F->FFileList.begin(), F->FFileList.end(), Item);
  if (It != F->FFileList.end()) F->FFileList.erase(It);
  Item->FParent = nullptr;
  F->FChanged = true;
  SignalListChanged();
}

// Works by mark and sweep: all records are unmarked, those found on disk are marked and compared,
// and those left unmarked are erased as deleted. FChanged is only ever set here, so a second scan
// before the next rebuild adds to what the first one found.
bool TkvThreadFolderWatch::ScanFolder(TkvThreadFolderWatchItem& Folder, TDateTime& Newest,
                                      const std::vector<String>& Written, bool AllWritten) {
  const bool EveryWrite = EveryWriteIsChange();
  bool Result = false;
  for (TkvThreadFileWatchItem* I : Folder.FFileList) {
    if (I->FFileName.empty()) {
      I->FChanged = true;
      Result = true;
      continue;
    }
    const TkvFolderWatchFlags Flags = I->FChangeFlags;
    const bool WriteCounts = EveryWrite && (Flags.Contains(fwSize) || Flags.Contains(fwLastWrite));
    for (auto& [Key, Rec] : I->FSearchRecs) Rec.Touched = false;
    TkvFileSearch Search(Folder.FFolderName + PathDelim + I->FFileName, kvFileAttrAnyFile);
    for (bool Found = Search.Found(); Found; Found = Search.FindNext()) {
      TkvSearchRec Entry = Search.SearchRec();
      const String Key = Folder.FFolderName + PathDelim + Entry.Name;
      auto It = I->FSearchRecs.find(Key);
      if (It != I->FSearchRecs.end()) {
        const TkvSearchRec& Old = It->second.SearchRec;
        bool Changed = false;
        if (Flags.Contains(fwSize) && Entry.Size != Old.Size)
          Changed = true;
        else if (Flags.Contains(fwLastWrite) && CompareFileDates(Entry.TimeStamp, Old.TimeStamp) != 0)
          Changed = true;
        // Two writes of equal size within one two-second step look the same to the tests above;
        // the full UTC time or the reported names still tell them apart.
        if (!Changed && WriteCounts)
          Changed = Entry.Size != Old.Size || Entry.TimeStampUTC != Old.TimeStampUTC || AllWritten ||
                    std::find(Written.begin(), Written.end(), Entry.Name) != Written.end();
        if (Changed) I->FChanged = true;
        // The record is replaced even when nothing counted as a change, so the next scan compares
        // with the latest state. Entry is moved from here on, which is why the code below reads
        // the stored record.
        It->second.SearchRec = std::move(Entry);
        It->second.Touched = true;
      } else {
        // Touched starts as true, or the sweep below would erase the record at once. In a
        // pattern's first scan every entry is new, so FNew keeps them from being flagged as
        // created.
        It = I->FSearchRecs.emplace(Key, TkvThreadFileWatchSearchRec{true, std::move(Entry)}).first;
        if (!I->FNew && Flags.Contains(fwCreate)) I->FChanged = true;
      }
      if (CompareFileDates(Newest, It->second.SearchRec.TimeStamp) < 0) Newest = It->second.SearchRec.TimeStamp;
    }
    for (auto It = I->FSearchRecs.begin(); It != I->FSearchRecs.end();) {
      if (It->second.Touched) {
        ++It;
        continue;
      }
      It = I->FSearchRecs.erase(It);
      if (Flags.Contains(fwCreate)) I->FChanged = true;
    }
    // An owner that re-reads on every write also reads once when the watch stands, so that
    // nothing written before it is missed.
    if (I->FNew && WriteCounts) I->FChanged = true;
    Result = Result || I->FChanged;
    I->FNew = false;
  }
  FScanCount.fetch_add(1);
  return Result;
}

// Both times are cut to two-second steps, so D is about 0, 2000, 4000 and so on: the same step
// gives the full 1100 ms wait, and one step apart returns at once. The absolute value lets an
// entry dated well into the future pass without a wait and keeps the remaining time from exceeding
// 1100 ms.
void TkvThreadFolderWatch::WaitForSettle(TDateTime Newest) {
  const double D = std::fabs(DateTimeToDosPrecision(GetNow()) - DateTimeToDosPrecision(Newest)) * MSecPerDay;
  if (D >= SettleMs) return;
  // Outside the lock, so that clients never wait behind the settling; termination ends it.
  TerminateEvent()->WaitFor(static_cast<uint32_t>(SettleMs - std::lround(D)));
}

void TkvThreadFolderWatch::GetWaitEvents(TkvEventObjArray& Events, uint32_t& Count) {
  TkvThreadLoopProc::GetWaitEvents(Events, Count);
  const Ref<IkvEventObj> Extra = ExtraEvent();
  TDateTime Newest;
  {
    std::lock_guard<TkvCriticalSection> G(*FLock);
    FResetOffset = NoPosition;
    for (uint32_t i = 0; i < Count; ++i)
      if (Events[i] == Extra) FResetOffset = i;
    // Reset under the lock before the list is read: an earlier change is seen by the loop below,
    // and a later one sets the event again.
    TkvEventObj::ResetEvent(Extra);
    FHandleOffset = Count;
    FChangedPosition = NoPosition;
    Newest = GetNow() - SettleMs / MSecPerDay;
    for (size_t j = 0; j < FFolderList.size() && Count < MAXIMUM_WAIT_OBJECTS;) {
      TkvThreadFolderWatchItem& F = *FFolderList[j];
      if (F.FFileList.empty()) {
        // The next folder slides into place j, so j is not advanced. Indices already stored in
        // FValidIndex are lower and stay right.
        FFolderList.erase(FFolderList.begin() + static_cast<std::ptrdiff_t>(j));
        continue;
      }
      for (TkvThreadFileWatchItem* I : F.FFileList) I->FChanged = false;
      if (F.FChanged) {
        F.UpdateChangeHandle();
        F.FChanged = false;
      }
      if (F.Valid()) {
        Events[Count] = F.FChangeHandle->Event();
        // Maps a wait position back to its folder, as folders without a watch take no position.
        // With three control events and folder 1 of 0 to 2 unwatched, positions 3 and 4 hold
        // folders 0 and 2, so FValidIndex starts with 0, 2.
        FValidIndex[Count - FHandleOffset] = static_cast<int32_t>(j);
        // This scan catches what changed while no wait was running, such as during the owner's
        // pass.
        const bool Changed = ScanFolder(F, Newest, {}, false);
        // The wait that follows returns for this folder at once.
        if (Changed && FChangedPosition == NoPosition) FChangedPosition = Count;
        ++Count;
      }
      ++j;
    }
    FHandleCount = Count;
  }
  WaitForSettle(Newest);
}

uint32_t TkvThreadFolderWatch::WaitForEvents(uint32_t Timeout) {
  for (;;) {
    TkvEventObjArray Events;
    uint32_t Count = 0;
    GetWaitEvents(Events, Count);
    uint32_t R;
    if (FChangedPosition != NoPosition) {
      // Termination and the unpause event still win; a list change waits for the next
      // rebuild, which would otherwise clear the changes this one found before any report.
      R = TkvEventObj::WaitForMultipleObjects(FHandleOffset, Events, false, 0);
      if (R == WAIT_TIMEOUT || R == FResetOffset) R = FChangedPosition;
    } else {
      R = TkvEventObj::WaitForMultipleObjects(Count, Events, false, Timeout);
    }
    if (R == FResetOffset) continue;  // the watch list changed
    if (R >= FHandleOffset && R < FHandleCount) {
      Ref<IkvFolderWatchOS> Watch;
      size_t Index;
      {
        std::lock_guard<TkvCriticalSection> G(*FLock);
        Index = static_cast<size_t>(FValidIndex[R - FHandleOffset]);
        Watch = FFolderList[Index]->FChangeHandle;
      }
      // Only this thread deletes folders, so Index stays right; the burst is swallowed
      // outside the lock.
      std::vector<String> Written;
      bool AllWritten = false;
      // False when the rebuild scan alone led here; its flags are then reported as they stand,
      // without another scan.
      const bool Signalled = Watch && TkvEventObj::IsSet(Watch->Event());
      if (Signalled) {
        Watch->RemoveExtraEvents();
        AllWritten = Watch->TakeWrittenNames(Written);
      }
      TDateTime Newest;
      {
        std::lock_guard<TkvCriticalSection> G(*FLock);
        Newest = GetNow() - SettleMs / MSecPerDay;
        TkvThreadFolderWatchItem& F = *FFolderList[Index];
        if (Signalled) {
          if (Watch->Gone() && F.FChangeHandle == Watch) {
            // The folder went away: poll it from now on, so that its return is seen too.
            F.FChangeHandle = TkvFolderWatchOS::CreateFolderPoll(F.FFolderName, F.UnionFlags());
          }
          ScanFolder(F, Newest, Written, AllWritten);
        }
      }
      WaitForSettle(Newest);
      return R;
    }
    // An abandoned event is reported as its position plus WAIT_ABANDONED_0. The folder loses its
    // watch, and the next rebuild leaves it out of the wait.
    if (R >= WAIT_ABANDONED_0 + FHandleOffset && R < WAIT_ABANDONED_0 + FHandleCount) {
      std::lock_guard<TkvCriticalSection> G(*FLock);
      TkvThreadFolderWatchItem& F =
          *FFolderList[static_cast<size_t>(FValidIndex[R - WAIT_ABANDONED_0 - FHandleOffset])];
      if (F.FChangeHandle && TkvEventObj::IsAbandoned(F.FChangeHandle->Event())) F.RemoveChangeHandle();
      continue;
    }
    // Folder positions were handled above, so this is termination, the unpause event or a
    // time-out; each goes back to the loop.
    if (R < FHandleCount || R == WAIT_TIMEOUT) return R;
    if (R == WAIT_FAILED) {
      // A failing wait must not spin: pause a little, then let the loop run another pass.
      TerminateEvent()->WaitFor(100);
      return R;
    }
  }
}
