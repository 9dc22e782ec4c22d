// The installed Bible translations: the process-wide table of the ".lmb" files of the Bibles
// plug-in folder, indexed by translation number (0 to 127). It installs files that arrived as
// "*.new", keeps the hidden translations and the last one used in the Bible settings file,
// rescans when the folder watch reports a change, and tells its clients before and after each
// rescan and when a translation is shown or hidden.
//
// The table is held by shared ownership: a rescan builds a new table and swaps it in under the
// lock, so a reader on another thread that holds an entry (or the table) never reads a freed one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "KV.CriticalSection.h"
#include "LM.BibleTypes.h"
#include "System.h"

class TkvBibleTranslations;

// One installed (or, made by the download list, installable) translation.
class TkvBibleTranslation {
 public:
  // A new, empty translation of that list (not valid).
  explicit TkvBibleTranslation(TkvBibleTranslations* BibleTranslations);

  bool Visible() const noexcept { return FVisible.load(std::memory_order_relaxed); }
  // When it differs: stores it, saves the owner's settings, then tells the owner's clients
  // (bcrtVisibleChanged). Main thread.
  void SetVisible(bool Value);

  TkvBibleTranslations* FBibleTranslations;
  int32_t Translation = 0;  // header id AND 0x7F
  uint8_t Version = 0;      // header plugin_version
  String Name;
  String AbbrevName;
  String AbbrevCaption;  // the download list's caption; empty from the folder scan
  String LangCode;
  String FileName;  // full path of the file
  // True for "KJV" exactly: verse texts lose their square brackets.
  bool PostProcessBracketRemoval = false;
  // True for a translation the folder scan installed (a file with a header row); false for
  // the entries the download list creates.
  bool Valid = false;

 private:
  friend class TkvBibleTranslations;
  std::atomic<bool> FVisible{true};
};

using TkvBibleTranslationRef = std::shared_ptr<TkvBibleTranslation>;
// Index = translation number; empty slots are null.
using TkvBibleTranslationTable = std::vector<TkvBibleTranslationRef>;

// A client's callback: the sender (the table), the table, and the reason.
using TkvBibleCallBackMethod =
    std::function<void(TObject* Sender, TkvBibleTranslations* BibleTranslations, TkvBibleCallBackReasonType Reason)>;

struct TkvBibleCallBackItem {
  uint64_t Handle = 0;
  TkvBibleCallBackMethod CallBack;
};

class TkvBibleTranslations : public TObject {
 public:
  // Scans the folder (Refresh), starts the two folder watches and makes the word-wrap cache
  // file when it is missing. The folders get a trailing delimiter.
  TkvBibleTranslations(const String& aPluginPath, const String& aLocalUserDataPath, const String& SettingsFile);
  // Closes both watches; frees the table and the callbacks.
  ~TkvBibleTranslations() override;
  TkvBibleTranslations(const TkvBibleTranslations&) = delete;
  TkvBibleTranslations& operator=(const TkvBibleTranslations&) = delete;

  // Makes the process-wide instance (replacing one there), on the main thread.
  static void InitBibleTranslations(const String& aBiblePluginsPath, const String& aLocalUserDataPath,
                                    const String& aBibleSettingsFile);
  // Frees the process-wide instance (at the program's end), on the main thread.
  static void FreeBibleTranslations();

  bool TryLock() { return FLock->TryEnter(); }
  void Lock() { FLock->Enter(); }
  void UnLock() { FLock->Leave(); }

  // Handles 1, 2, 3, ... in order of registration.
  uint64_t CreateCallBackHandle(TkvBibleCallBackMethod CallBack);
  // Unknown handles are ignored.
  void CloseCallBackHandle(uint64_t CallBackHandle);
  // Under the lock, every registered callback with reason 0, 1 or 2, in handle order.
  void DisconnectClients() { CallClients(bcrtDisconnect); }
  void ReConnectClients() { CallClients(bcrtReConnect); }
  void VisibleChanged() { CallClients(bcrtVisibleChanged); }

  // Any thread, without the lock. The table at this moment: it stays as it is while held.
  std::shared_ptr<const TkvBibleTranslationTable> Table() const;
  // The highest installed translation number + 1 (0 when none).
  int32_t Count() const;
  // The translation, or null when Index >= Count or the slot is empty; a negative Index
  // raises EArgumentOutOfRangeException.
  TkvBibleTranslationRef Items(int32_t Index) const;
  // Replaces the entry (growing the table); main thread.
  void SetItems(int32_t Index, TkvBibleTranslationRef Value);

  int32_t LastBibleTranslation() const noexcept { return FLastBibleTranslation.load(std::memory_order_relaxed); }
  // When it differs: stores it and saves the settings.
  void SetLastBibleTranslation(int32_t Value);

  // Writes "Bible_Settings": "Last_Bible" and "Removed_Bibles" (the hidden installed
  // numbers ascending, joined by ","), replacing the file.
  void SaveSettings();
  // Installs pending "*.new" files, reads the settings and scans the folder into a new
  // table, between bcrtDisconnect and bcrtReConnect. A failed rename raises after the
  // clients are reconnected.
  void Refresh();

  const String& PluginPath() const noexcept { return FPluginPath; }
  const String& LocalUserDataPath() const noexcept { return FLocalUserDataPath; }
  const String& SettingsFile() const noexcept { return FSettingsFile; }
  // The word-wrap cache: the local user data folder + "biblewraps.3.db".
  String BibleCachePath() const;
  // Creates the cache file with its table when the file does not exist.
  void CheckBibleCacheVersion();

 private:
  // The translation of one file, or null when it has no header row; raises when the file is
  // no readable translation.
  TkvBibleTranslationRef ReadTranslationFile(const String& FileName, const std::vector<String>& Removed);
  void CallClients(TkvBibleCallBackReasonType Reason);
  void AcquireWatches();
  void CloseWatches();
  void SwapTable(std::shared_ptr<const TkvBibleTranslationTable> NewTable);

  String FPluginPath;
  String FLocalUserDataPath;
  String FSettingsFile;
  std::atomic<int32_t> FLastBibleTranslation{0};
  uint64_t FwebChangeHandle = 0;
  uint64_t FnewChangeHandle = 0;
  // Guards the rescan, the callback list and FNextCallBackHandle (re-entrant; callbacks run
  // with it held).
  Ref<TkvCriticalSection> FLock;
  std::map<uint64_t, TkvBibleCallBackItem> FCallBackList;
  int32_t FNextCallBackHandle = 1;
  // FTableLock guards the pointer FBibles only (readers copy it and let go at once).
  mutable std::mutex FTableLock;
  std::shared_ptr<const TkvBibleTranslationTable> FBibles;
};

// The process-wide instance, or null before InitBibleTranslations and after it is freed.
TkvBibleTranslations* BibleTranslations() noexcept;

// The statement that makes the word-wrap cache's table.
extern const char16_t* const cBibleWordWrapCacheCreateSQL;
