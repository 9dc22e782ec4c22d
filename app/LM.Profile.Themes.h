// The active profile's global themes: one per output context (live, alternate, fold-back) and
// layer kind (slides, nursery alerts, message alerts; the fold-back output has no nursery
// theme), each kept in its own settings database of the profile's shared options folder and
// carrying the output options in its globals. TlmProfileThemes is the process-wide registry:
// it makes the themes from their defaults, reads their files under the profile lock file,
// writes the changed ones back and watches the folder for other processes' writes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "LM.PresentationsThemes.h"
#include "System.Classes.h"
#include "System.h"

class TkvPresentation;
class TkvShowControllerBase;
class TlmFileMgr;
struct TkvLockFileInfo;

// Stored and compared by ordinal.
enum TkvProfileThemeContext : uint8_t { ptcLive, ptcAlternate, ptcFoldBack };
enum TkvProfileThemeType : uint8_t { pttNormal, pttNursery, pttMessage };
enum class TkvProfileOptionChangeFlag : uint8_t {
  Live,
  FoldBack,
  LiveNursery,
  LiveMessage,
  FoldBackMessage,
  Alt,
  AltOutMessage,
  AltOutNursery
};
using TkvProfileOptionChangeFlags = TByteSet<TkvProfileOptionChangeFlag>;

// One global theme of the registry; owns its theme.
class TlmProfileThemeItem {
 public:
  TlmProfileThemeItem() = default;
  TlmProfileThemeItem(const TlmProfileThemeItem&) = delete;
  TlmProfileThemeItem& operator=(const TlmProfileThemeItem&) = delete;

  TkvProfileThemeContext FThemeContext = ptcLive;
  TkvProfileThemeType FThemeType = pttNormal;
  String FLocation;  // the theme's settings database file
  TlmThemeClass FClassType = nullptr;
  std::unique_ptr<TkvPresentation> FTheme;
  TkvProfileOptionChangeFlag FChangeFlag = TkvProfileOptionChangeFlag::Live;
  TDateTime FFileDate = 0;      // the file's time stamp as last looked at
  TDateTime FLastFileDate = 0;  // the time stamp when last loaded or saved; 0 = never loaded
  int64_t FLastThemeRev = 0;    // FTheme's layout revision when last loaded or saved
};

// The process-wide registry; every operation is class-level. GetTheme (and AddTheme) may be
// called from any thread; the others run on the main thread, as does the watch's callback.
class TlmProfileThemes : public TObject {
 public:
  TlmProfileThemes(const TlmProfileThemes&) = delete;
  TlmProfileThemes& operator=(const TlmProfileThemes&) = delete;
  ~TlmProfileThemes() override;

  // Registers or refills the slot of context and kind: its file, class and change flag, and a
  // new default theme of the class; the next load reads the file. A theme the slot held
  // before is kept (its earlier holders may still use it) until ClearItems.
  static void AddTheme(TkvProfileThemeContext aThemeContext, TkvProfileThemeType aThemeType,
                       TlmThemeClass aThemeClassType, const String& aLocation, TkvProfileOptionChangeFlag aChangeFlag);
  // The slot's theme; nil for a slot never added. The registry keeps it: a load, reset or add
  // may replace it, so callers fetch it again when they need it.
  static TkvPresentation* GetTheme(TkvProfileThemeContext aThemeContext, TkvProfileThemeType aThemeType);
  // Frees every item with its theme, and the retired themes.
  static void ClearItems();
  // Every theme replaced by its defaults with the program options merged into its globals.
  static void ResetThemes();
  // Starts (when not watching) or stops watching the options folder's "*.settings.db" files.
  static void ConnectFileWatch();
  static void DisconnectFileWatch();
  // Reloads, under the profile lock file, the themes whose files changed or were never read;
  // true when it loaded. No file changed: false at once, no lock taken. A lock held elsewhere
  // asks Retry or Cancel (Cancel: false, nothing changed). An item whose reload raises keeps
  // its theme; the exception passes on after the lock is released.
  static bool LoadProfileOptions();
  // Under the profile lock file: writes the options from the live theme's globals and each
  // theme whose layout revision moved, and stamps every file so that these writes are not
  // taken for another process's. The flags of the themes written; empty when cancelled.
  static TkvProfileOptionChangeFlags SaveProfileOptions();
  // The main show controller the themes are made and loaded on (nil at close).
  static void SetShowController(TkvShowControllerBase* Value);
  // Raised, with the registry as sender, when the watched folder's theme files change.
  static void SetOnLoadProfileOptions(TNotifyEvent Value);

  // The registry's lock file: SharedDataLocksPath + "profile" + ".lck".
  static String LockFileName();

 private:
  TlmProfileThemes() = default;
  static TlmProfileThemes& Instance();

  // Slot = context x 3 + kind.
  static int32_t SlotOf(TkvProfileThemeContext aThemeContext, TkvProfileThemeType aThemeType);
  // The items present, in slot order (the list's own pointers; main thread).
  std::vector<TlmProfileThemeItem*> Items();
  // A new default theme of the item's class, with the program options merged into its globals.
  std::unique_ptr<TkvPresentation> NewDefaultTheme(TlmThemeClass ClassType) const;
  // Puts Theme into Item under the lock and hands back the one it replaces.
  std::unique_ptr<TkvPresentation> SwapTheme(TlmProfileThemeItem& Item, std::unique_ptr<TkvPresentation> Theme);
  void ReloadItem(TlmProfileThemeItem& Item);
  // Takes the lock file, asking Retry or Cancel while it is held elsewhere; false on Cancel.
  bool AcquireLock(TkvLockFileInfo& Info, int32_t DefaultResult);
  void FileWatchNotify();

  // FLock guards FItems (the slots and the theme pointers in them) and FRetired.
  mutable std::recursive_mutex FLock;
  std::vector<std::unique_ptr<TlmProfileThemeItem>> FItems;
  std::vector<std::unique_ptr<TkvPresentation>> FRetired;
  // Main thread.
  TkvShowControllerBase* FShowController = nullptr;
  TNotifyEvent FOnLoadProfileOptions;
  uint64_t FFileWatchProfileHandle = 0;
};

// The eight global themes of the active profile registered in their order (live, live
// nursery, live message, alternate, alternate nursery, alternate message, fold-back, fold-back
// message) with the files FileMgr names.
void AddProfileGlobalThemes(const TlmFileMgr& FileMgr);
