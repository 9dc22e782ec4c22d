/*
 * Keeps the profile's global themes in a list of slots and moves them between memory and their
 * database files. AddTheme fills the slots with default themes, LoadProfileOptions replaces those
 * whose file stamp differs from the recorded one, and SaveProfileOptions writes those whose layout
 * revision moved. Both work under a lock file shared between processes, while FLock guards the
 * list and theme pointers between threads. Themes are built and freed outside FLock, because their
 * constructors and destructors take the show controller's lock.
 */
#include "LM.Profile.Themes.h"

#include <cassert>
#include <utility>

#include "KV.FileUtils.h"
#include "KV.FolderWatch.h"
#include "KV.MessageDlg.h"
#include "KV.SQLBase.h"
#include "LM.FileMgr.h"
#include "LM.Options.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.ShowControllerBase.h"
#include "System.IOUtils.h"

namespace {

// Applies to each attempt: every Retry in the message box waits anew.
constexpr uint32_t kProfileLockTimeoutMs = 4000;
// Three contexts times three kinds, slots 0 to 8. Fold-back has no nursery theme, so slot 2 x 3 +
// 1 = 7 stays empty.
constexpr int32_t kSlotCount = 9;

// The file's time stamp; 0 when it cannot be read.
TDateTime FileStamp(const String& FileName) { return FileExists(FileName) ? GetFileOrFolderDate(FileName) : 0; }

// Merges the program options into the theme's globals, replacing values.
void MergeProgramOptions(TkvPresentation* Theme) {
  if (TkvPropertySet* G = Theme->Globals()) G->Merge(GetOptions(), true);
}

// Releases the profile lock file however the scope is left.
class TLockFileScope {
 public:
  // Keeps a reference, so Info must be declared before the scope object and outlive it.
  explicit TLockFileScope(TkvLockFileInfo& Info) : FInfo(Info) {}
  ~TLockFileScope() { CloseLockFile(FInfo); }
  TLockFileScope(const TLockFileScope&) = delete;
  TLockFileScope& operator=(const TLockFileScope&) = delete;

 private:
  TkvLockFileInfo& FInfo;
};

}  // namespace

TlmProfileThemes::~TlmProfileThemes() {
  // A handle of 0 means that no watch is on.
  if (FFileWatchProfileHandle != 0) TkvFolderWatch::GetGlobalFolderWatch().CloseHandle(FFileWatchProfileHandle);
}

TlmProfileThemes& TlmProfileThemes::Instance() {
  static TlmProfileThemes Registry;
  return Registry;
}

int32_t TlmProfileThemes::SlotOf(TkvProfileThemeContext aThemeContext, TkvProfileThemeType aThemeType) {
  // Alternate message is 1 x 3 + 2 = 5. The result depends on the ordinals of both enums, so
  // reordering them moves the slots.
  return int32_t(aThemeContext) * 3 + int32_t(aThemeType);
}

String TlmProfileThemes::LockFileName() { return GetFileMgr()->SharedDataLocksPath() + u"profile" + u".lck"; }

std::vector<TlmProfileThemeItem*> TlmProfileThemes::Items() {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  std::vector<TlmProfileThemeItem*> Result;
  // Empty slots are skipped, so an index in the result is not a slot number. The pointers stay
  // valid when FItems grows, as each item has its own allocation, but not after ClearItems.
  for (const auto& Item : FItems)
    if (Item) Result.push_back(Item.get());
  return Result;
}

std::unique_ptr<TkvPresentation> TlmProfileThemes::SwapTheme(TlmProfileThemeItem& Item,
                                                             std::unique_ptr<TkvPresentation> Theme) {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  // A concurrent GetTheme sees either the old theme or the new one. The old one is handed back so
  // that the caller destroys it after the lock is gone.
  std::swap(Item.FTheme, Theme);
  return Theme;
}

// Merges no program options itself; ResetThemes and ReloadItem do that afterwards.
std::unique_ptr<TkvPresentation> TlmProfileThemes::NewDefaultTheme(TlmThemeClass ClassType) const {
  assert(ClassType && "a global theme without a class");
  return std::unique_ptr<TkvPresentation>(ClassType(FShowController));
}

void TlmProfileThemes::AddTheme(TkvProfileThemeContext aThemeContext, TkvProfileThemeType aThemeType,
                                TlmThemeClass aThemeClassType, const String& aLocation,
                                TkvProfileOptionChangeFlag aChangeFlag) {
  TlmProfileThemes& R = Instance();
  const int32_t Slot = SlotOf(aThemeContext, aThemeType);
  assert(Slot >= 0 && Slot < kSlotCount && "a global theme slot out of range");
  // The theme is made before the list's lock is taken: its constructor takes the controller's
  // lock, and a thread holding that one may ask for a theme.
  std::unique_ptr<TkvPresentation> Theme(aThemeClassType(R.FShowController));
  const TDateTime FileDate = FileStamp(aLocation);
  std::lock_guard<std::recursive_mutex> Guard(R.FLock);
  // Grows only as far as the slot needs; slots skipped on the way hold null, which GetTheme and
  // Items allow for.
  if (Slot >= int32_t(R.FItems.size())) R.FItems.resize(size_t(Slot) + 1);
  std::unique_ptr<TlmProfileThemeItem>& Item = R.FItems[size_t(Slot)];
  if (!Item) Item = std::make_unique<TlmProfileThemeItem>();
  Item->FThemeContext = aThemeContext;
  Item->FThemeType = aThemeType;
  Item->FLocation = aLocation;
  Item->FFileDate = FileDate;
  // Zero marks the item as never loaded, so the next LoadProfileOptions reads it whatever its
  // file's stamp.
  Item->FLastFileDate = 0;
  Item->FClassType = aThemeClassType;
  if (Item->FTheme) R.FRetired.push_back(std::move(Item->FTheme));
  Item->FTheme = std::move(Theme);
  Item->FChangeFlag = aChangeFlag;
}

TkvPresentation* TlmProfileThemes::GetTheme(TkvProfileThemeContext aThemeContext, TkvProfileThemeType aThemeType) {
  TlmProfileThemes& R = Instance();
  const int32_t Slot = SlotOf(aThemeContext, aThemeType);
  std::lock_guard<std::recursive_mutex> Guard(R.FLock);
  // Covers a slot beyond the current size as well as one skipped when the list grew.
  if (Slot < 0 || Slot >= int32_t(R.FItems.size()) || !R.FItems[size_t(Slot)]) return nullptr;
  return R.FItems[size_t(Slot)]->FTheme.get();
}

void TlmProfileThemes::ClearItems() {
  TlmProfileThemes& R = Instance();
  // The lists are swapped into locals under the lock, so other threads find the registry empty at
  // once while the themes are still being freed.
  std::vector<std::unique_ptr<TlmProfileThemeItem>> Items;
  std::vector<std::unique_ptr<TkvPresentation>> Retired;
  {
    std::lock_guard<std::recursive_mutex> Guard(R.FLock);
    Items.swap(R.FItems);
    Retired.swap(R.FRetired);
  }
  // Freed outside the list's lock: a theme's destructor takes its controller's.
  Items.clear();
  Retired.clear();
}

void TlmProfileThemes::ResetThemes() {
  TlmProfileThemes& R = Instance();
  for (TlmProfileThemeItem* Item : R.Items()) {
    std::unique_ptr<TkvPresentation> Theme = R.NewDefaultTheme(Item->FClassType);
    MergeProgramOptions(Theme.get());
    // Taken after the merge, so that SaveProfileOptions does not count the merge itself as a
    // change to the theme.
    Item->FLastThemeRev = Theme->LayoutRev();
    R.SwapTheme(*Item, std::move(Theme));
  }
}

void TlmProfileThemes::ConnectFileWatch() {
  TlmProfileThemes& R = Instance();
  // A second call while watching does nothing, so callers need not track the state.
  if (R.FFileWatchProfileHandle != 0) return;
  R.FFileWatchProfileHandle = TkvFolderWatch::GetGlobalFolderWatch().AquireFileItem(
      GetFileMgr()->SharedDataOptionsProfileDataPath(), u"*.settings.db", 0,
      TkvFolderWatchFlags{fwFileName, fwLastWrite, fwCreate}, false,
      FolderWatchMethod<TlmProfileThemes, &TlmProfileThemes::FileWatchNotify>(&R));
}

void TlmProfileThemes::DisconnectFileWatch() {
  TlmProfileThemes& R = Instance();
  if (R.FFileWatchProfileHandle == 0) return;
  TkvFolderWatch::GetGlobalFolderWatch().CloseHandle(R.FFileWatchProfileHandle);
  R.FFileWatchProfileHandle = 0;
}

void TlmProfileThemes::FileWatchNotify() {
  if (FOnLoadProfileOptions) FOnLoadProfileOptions(this);
}

void TlmProfileThemes::SetShowController(TkvShowControllerBase* Value) { Instance().FShowController = Value; }

void TlmProfileThemes::SetOnLoadProfileOptions(TNotifyEvent Value) {
  Instance().FOnLoadProfileOptions = std::move(Value);
}

bool TlmProfileThemes::AcquireLock(TkvLockFileInfo& Info, int32_t DefaultResult) {
  const String FileName = LockFileName();
  while (!CreateLockFile(FileName, Info, kProfileLockTimeoutMs)) {
    // Any answer other than Retry ends the loop with no lock held. DefaultResult is handed to the
    // message box; SaveProfileOptions passes mrNone.
    if (TkvMessageDlg::kvMessageDlg(u"Unable to secure lock to save/load settings!", mtWarning,
                                    TMsgDlgButtons{mbRetry, mbCancel}, 0, DefaultResult) != mrRetry)
      return false;
  }
  return true;
}

void TlmProfileThemes::ReloadItem(TlmProfileThemeItem& Item) {
  // The stamp is read again under the lock file, and an item whose file did not change is left
  // alone. An item never loaded skips this test and keeps the stamp that LoadProfileOptions took.
  if (Item.FLastFileDate != 0) {
    Item.FFileDate = FileStamp(Item.FLocation);
    if (Item.FFileDate == Item.FLastFileDate) return;
  }
  // The replacement is built whole before it takes the item's place: when any step raises,
  // the item keeps the theme it had.
  std::unique_ptr<TkvPresentation> Src = NewDefaultTheme(Item.FClassType);
  std::unique_ptr<TkvPresentation> Loaded;
  if (FileExists(Item.FLocation)) {
    try {
      Loaded.reset(TkvPresentationsLoader::DBFileToPresentation(
          GetFileMgr(), Item.FLocation, FShowController ? FShowController->PresentationList() : nullptr, nullptr,
          nullptr, String(), String(), 0, false));
    } catch (const ESQLException&) {
      // A damaged database file is an unreadable theme file: the defaults take its place.
      Loaded.reset();
    }
    if (Loaded) {
      // The defaults are merged in before the check, so IsValidTheme judges the completed theme.
      // One that fails is dropped and the defaults are used instead.
      Loaded->Merge(Src.get());
      if (!TlmThemeBase::IsValidTheme(Loaded.get())) Loaded.reset();
    }
  }
  std::unique_ptr<TkvPresentation> Theme = Loaded ? std::move(Loaded) : std::move(Src);
  Theme->SetUID(u"GLOBAL");
  MergeProgramOptions(Theme.get());
  // Read after the UID and the options are set, so those steps do not make the theme look edited
  // at the next save. It must also precede the swap, which empties Theme.
  const int64_t Rev = Theme->LayoutRev();
  Src.reset();
  std::unique_ptr<TkvPresentation> Old = SwapTheme(Item, std::move(Theme));
  // Recorded only once the new theme is in place: after an exception the old stamp stays, and the
  // next load tries this item again.
  Item.FLastFileDate = Item.FFileDate;
  Item.FLastThemeRev = Rev;
  Old.reset();
}

bool TlmProfileThemes::LoadProfileOptions() {
  TlmProfileThemes& R = Instance();
  // Retry goes back to the stamps and not just to the lock, since the files may have changed while
  // the message box was open.
  for (;;) {
    const std::vector<TlmProfileThemeItem*> Items = R.Items();
    bool Wanted = false;
    for (TlmProfileThemeItem* Item : Items) {
      Item->FFileDate = FileStamp(Item->FLocation);
      // The test is for a different stamp, not a later one, so an older file copied back is also
      // read. The test for 0 is needed because a missing file has stamp 0 as well, and 0 against 0
      // would pass as unchanged.
      if (Item->FLastFileDate == 0 || Item->FLastFileDate != Item->FFileDate) Wanted = true;
    }
    if (!Wanted) return false;
    TkvLockFileInfo Info;
    if (CreateLockFile(LockFileName(), Info, kProfileLockTimeoutMs)) {
      TLockFileScope Release(Info);
      // All items are passed on, and ReloadItem sorts out the unchanged ones. If one raises, those
      // before it are already replaced and those after it wait for the next load.
      for (TlmProfileThemeItem* Item : Items) R.ReloadItem(*Item);
      return true;
    }
    if (TkvMessageDlg::kvMessageDlg(u"Unable to secure lock to save/load settings!", mtWarning,
                                    TMsgDlgButtons{mbRetry, mbCancel}, 0, mrCancel) != mrRetry)
      return false;
  }
}

TkvProfileOptionChangeFlags TlmProfileThemes::SaveProfileOptions() {
  TlmProfileThemes& R = Instance();
  TkvProfileOptionChangeFlags Result;
  TkvLockFileInfo Info;
  if (!R.AcquireLock(Info, mrNone)) return Result;
  // Declared before the lock scope and the stamps, so it is destroyed after them: on leaving, the
  // files are stamped, then the lock file is released, then the watch is connected. A cancelled
  // lock returns above and leaves the watch as it was.
  struct TReconnect {
    ~TReconnect() { ConnectFileWatch(); }
  } Reconnect;
  TLockFileScope Release(Info);
  // Off during the writes, so that they do not raise FileWatchNotify in this process.
  DisconnectFileWatch();
  if (TkvPresentation* Live = GetTheme(ptcLive, pttNormal))
    if (TkvPropertySet* G = Live->Globals()) GetOptions()->SaveOptions(*G);
  const std::vector<TlmProfileThemeItem*> Items = R.Items();
  // Every file is stamped, also when a write raises, so that what was written is not taken
  // for another process's change.
  struct TStamp {
    const std::vector<TlmProfileThemeItem*>& Items;
    ~TStamp() {
      for (TlmProfileThemeItem* Item : Items) Item->FLastFileDate = FileStamp(Item->FLocation);
    }
  } Stamp{Items};
  for (TlmProfileThemeItem* Item : Items) {
    TkvPresentation* Theme = Item->FTheme.get();
    // With a last revision of 10 and a current one of 12, the theme is written and 12 is recorded.
    // Because it is recorded after the write, a write that raises leaves 10, and the next save
    // tries again.
    const int64_t Rev = Theme->LayoutRev();
    if (Rev == Item->FLastThemeRev) continue;
    Result.Include(Item->FChangeFlag);
    TkvPresentationsLoader::PresentationToDBFile(GetFileMgr(), Item->FLocation, Theme, 0, 0, true, true);
    Item->FLastThemeRev = Rev;
  }
  return Result;
}

// The themes are made on the controller the registry holds at this moment, so SetShowController
// has to come first. A repeated call refills the same slots and retires the former themes. Nursery
// and message themes use the same class in each context, while the normal ones have a class per
// context.
void AddProfileGlobalThemes(const TlmFileMgr& FileMgr) {
  using F = TkvProfileOptionChangeFlag;
  TlmProfileThemes::AddTheme(ptcLive, pttNormal, &TlmLiveGlobalTheme::Create, FileMgr.SharedDataOptionsLiveFile(),
                             F::Live);
  TlmProfileThemes::AddTheme(ptcLive, pttNursery, &TlmNurseryGlobalTheme::Create,
                             FileMgr.SharedDataOptionsLiveNurseryFile(), F::LiveNursery);
  TlmProfileThemes::AddTheme(ptcLive, pttMessage, &TlmMessageGlobalTheme::Create,
                             FileMgr.SharedDataOptionsLiveMessageFile(), F::LiveMessage);
  TlmProfileThemes::AddTheme(ptcAlternate, pttNormal, &TlmAltGlobalTheme::Create, FileMgr.SharedDataOptionsAltFile(),
                             F::Alt);
  TlmProfileThemes::AddTheme(ptcAlternate, pttNursery, &TlmNurseryGlobalTheme::Create,
                             FileMgr.SharedDataOptionsAltOutNurseryFile(), F::AltOutNursery);
  TlmProfileThemes::AddTheme(ptcAlternate, pttMessage, &TlmMessageGlobalTheme::Create,
                             FileMgr.SharedDataOptionsAltOutMessageFile(), F::AltOutMessage);
  TlmProfileThemes::AddTheme(ptcFoldBack, pttNormal, &TlmFoldBackGlobalTheme::Create,
                             FileMgr.SharedDataOptionsFoldBackFile(), F::FoldBack);
  TlmProfileThemes::AddTheme(ptcFoldBack, pttMessage, &TlmMessageGlobalTheme::Create,
                             FileMgr.SharedDataOptionsFoldBackMessageFile(), F::FoldBackMessage);
}
