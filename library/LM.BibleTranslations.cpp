/*
 * Builds the table of installed Bible files and publishes it to readers on any thread. One rescan,
 * run by the constructor and by both folder watches, installs pending files, reads the settings
 * and swaps in a new table while clients are told before and after. Readers copy a shared pointer
 * under a short mutex, while rescans, callbacks and settings writes hold the re-entrant lock. The
 * hidden state lives in the entries: saving writes it as a list of table indexes, and the next
 * rescan matches that list against the header ids.
 */
#include "LM.BibleTranslations.h"

#include <algorithm>

#include "KV.DataSet.h"
#include "KV.FileList.h"
#include "KV.FileSearch.h"
#include "KV.FolderWatch.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "KV.PropertySet.h"
#include "KV.SQLiteDB.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

// The translation number is the primary key, so the cache holds at most one row for a translation.
const char16_t* const cBibleWordWrapCacheCreateSQL =
    u"CREATE TABLE \"word_wrap_cache\" (\"translation\" INTEGER  PRIMARY KEY NOT NULL,\"translation_version\" "
    u"INTEGER  NULL,\"font_name\" TEXT  NULL,\"font_size\"  DOUBLE  NULL,\"font_scale\" DOUBLE  NULL,"
    u"\"word_wrap_list\" BLOB  NULL)";

namespace {

const String cSection = u"Bible_Settings";
const String cLastBible = u"Last_Bible";
const String cRemovedBibles = u"Removed_Bibles";
// Part of the cache's file name. Raising it makes CheckBibleCacheVersion find no file and create a
// new one; an existing file is never altered, so a changed table layout needs a new number here.
constexpr int32_t cBibleCacheFormat = 3;

// The pointer sits in a function-local static, so it is constructed at first use and does not
// depend on the order in which other statics are initialised.
std::unique_ptr<TkvBibleTranslations>& GlobalInstance() {
  static std::unique_ptr<TkvBibleTranslations> Instance;
  return Instance;
}

const TkvFolderWatchFlags& WatchFlags() {
  static const TkvFolderWatchFlags Flags{fwFileName, fwLastWrite, fwCreate};
  return Flags;
}

}  // namespace

// The entry returned is in no table yet; Refresh places it. Exceptions are left to the caller,
// which skips the file.
TkvBibleTranslationRef TkvBibleTranslations::ReadTranslationFile(const String& FileName,
                                                                 const std::vector<String>& Removed) {
  TkvSQLiteDB DB(FileName, true, u"", true);
  std::unique_ptr<TkvDataSet> Header =
      DB.ExecSQLResultTable(u"SELECT name, abbrev_name, id, lang_code, plugin_version FROM header LIMIT 1");
  if (!Header || Header->Empty()) return nullptr;
  Header->First();
  // A missing column raises here, so the reads below never go through a null field.
  const auto Value = [&Header](const String& Name) -> TkvField* {
    TkvField* F = Header->FieldByName(Name);
    if (!F) throw Exception(u"Missing header column " + Name);
    return F;
  };
  auto T = std::make_shared<TkvBibleTranslation>(this);
  T->Name = Value(u"name")->AsString();
  T->AbbrevName = Value(u"abbrev_name")->AsString();
  // The mask keeps the low seven bits, so the table never needs more than 128 slots: an id of 130
  // becomes 2.
  T->Translation = int32_t(Value(u"id")->AsInt64() & 0x7F);
  T->LangCode = Value(u"lang_code")->AsString();
  T->Version = uint8_t(Value(u"plugin_version")->AsInt64());
  T->FileName = FileName;
  T->PostProcessBracketRemoval = T->AbbrevName == u"KJV";
  T->Valid = true;
  // The comparison is between texts: number 5 is hidden only by an element that is exactly "5".
  // The flag is written directly because SetVisible would save the settings and call the clients
  // in the middle of a rescan.
  T->FVisible = std::find(Removed.begin(), Removed.end(), IntToStr(T->Translation)) == Removed.end();
  return T;
}

TkvBibleTranslations* BibleTranslations() noexcept { return GlobalInstance().get(); }

// -- TkvBibleTranslation -------------------------------------------------------

TkvBibleTranslation::TkvBibleTranslation(TkvBibleTranslations* BibleTranslations)
    : FBibleTranslations(BibleTranslations) {}

// The flag is stored before the save because SaveSettings collects the hidden numbers by asking
// the table's entries.
void TkvBibleTranslation::SetVisible(bool Value) {
  if (Visible() == Value) return;
  FVisible = Value;
  if (FBibleTranslations) {
    FBibleTranslations->SaveSettings();
    FBibleTranslations->VisibleChanged();
  }
}

// -- TkvBibleTranslations ------------------------------------------------------

TkvBibleTranslations::TkvBibleTranslations(const String& aPluginPath, const String& aLocalUserDataPath,
                                           const String& SettingsFile)
    : FPluginPath(IncludeTrailingPathDelimiter(aPluginPath)),
      FLocalUserDataPath(IncludeTrailingPathDelimiter(aLocalUserDataPath)),
      FSettingsFile(SettingsFile),
      FLock(new TkvCriticalSection()),
      FBibles(std::make_shared<const TkvBibleTranslationTable>()) {
  // A downloaded file that cannot be installed (a folder of its name, no right to rename) must
  // not keep the program from starting: the table holds every other translation, the file
  // stays where it is and the next rescan tries again.
  try {
    // Runs before the watches are opened, so Refresh finds both handles 0 and leaves opening them
    // to the call below.
    Refresh();
  } catch (const EInOutError& E) {
    TroubleshootingLog().AddListFromString(E.Message());
  }
  AcquireWatches();
  CheckBibleCacheVersion();
}

TkvBibleTranslations::~TkvBibleTranslations() {
  // The watches were given a method bound to this object, so they are closed before its members
  // go.
  CloseWatches();
  std::lock_guard Guard(*FLock);
  FCallBackList.clear();
}

void TkvBibleTranslations::InitBibleTranslations(const String& aBiblePluginsPath, const String& aLocalUserDataPath,
                                                 const String& aBibleSettingsFile) {
  // The old instance goes first, so two never watch at the same time. Until the new constructor
  // has finished, and also if it throws, BibleTranslations() returns null.
  GlobalInstance().reset();
  GlobalInstance() = std::make_unique<TkvBibleTranslations>(aBiblePluginsPath, aLocalUserDataPath, aBibleSettingsFile);
}

void TkvBibleTranslations::FreeBibleTranslations() { GlobalInstance().reset(); }

// Overwrites both handles without closing them, so it may be called only while they are 0.
void TkvBibleTranslations::AcquireWatches() {
  TkvFolderWatch& Watch = TkvFolderWatch::GetGlobalFolderWatch();
  FwebChangeHandle =
      Watch.AquireFileItem(FPluginPath, u"*.lmb", 0, WatchFlags(), false,
                           FolderWatchMethod<TkvBibleTranslations, &TkvBibleTranslations::Refresh>(this));
  FnewChangeHandle =
      Watch.AquireFileItem(FPluginPath, u"*.new", 0, WatchFlags(), false,
                           FolderWatchMethod<TkvBibleTranslations, &TkvBibleTranslations::Refresh>(this));
}

// Zeroing the handles makes a second call do nothing, as when Refresh has closed the watches
// before.
void TkvBibleTranslations::CloseWatches() {
  if (!FwebChangeHandle && !FnewChangeHandle) return;
  TkvFolderWatch& Watch = TkvFolderWatch::GetGlobalFolderWatch();
  if (FwebChangeHandle) Watch.CloseHandle(FwebChangeHandle);
  if (FnewChangeHandle) Watch.CloseHandle(FnewChangeHandle);
  FwebChangeHandle = FnewChangeHandle = 0;
}

uint64_t TkvBibleTranslations::CreateCallBackHandle(TkvBibleCallBackMethod CallBack) {
  std::lock_guard Guard(*FLock);
  const uint64_t Handle = uint64_t(FNextCallBackHandle++);
  FCallBackList[Handle] = TkvBibleCallBackItem{Handle, std::move(CallBack)};
  return Handle;
}

void TkvBibleTranslations::CloseCallBackHandle(uint64_t CallBackHandle) {
  std::lock_guard Guard(*FLock);
  FCallBackList.erase(CallBackHandle);
}

void TkvBibleTranslations::CallClients(TkvBibleCallBackReasonType Reason) {
  std::lock_guard Guard(*FLock);
  // A callback may close its own handle: walk a copy of the handles.
  std::vector<uint64_t> Handles;
  for (const auto& [Handle, Item] : FCallBackList) Handles.push_back(Handle);
  // Each handle is looked up again because an earlier callback may have closed it: if 1 closes 2,
  // then 2 is skipped. Clients registered during the walk are first called in the next round.
  for (uint64_t Handle : Handles) {
    auto It = FCallBackList.find(Handle);
    if (It == FCallBackList.end() || !It->second.CallBack) continue;
    // A copy is called, since closing its own handle would otherwise destroy the function while it
    // runs.
    TkvBibleCallBackMethod CallBack = It->second.CallBack;
    CallBack(this, this, Reason);
  }
}

std::shared_ptr<const TkvBibleTranslationTable> TkvBibleTranslations::Table() const {
  std::lock_guard Guard(FTableLock);
  return FBibles;
}

void TkvBibleTranslations::SwapTable(std::shared_ptr<const TkvBibleTranslationTable> NewTable) {
  std::lock_guard Guard(FTableLock);
  FBibles = std::move(NewTable);
}

int32_t TkvBibleTranslations::Count() const { return int32_t(Table()->size()); }

TkvBibleTranslationRef TkvBibleTranslations::Items(int32_t Index) const {
  if (Index < 0) throw EArgumentOutOfRangeException(u"Argument out of range");
  // Holding the table in a local makes the size check and the access use the same one, even when a
  // rescan swaps in between.
  const auto T = Table();
  return size_t(Index) < T->size() ? (*T)[size_t(Index)] : nullptr;
}

void TkvBibleTranslations::SetItems(int32_t Index, TkvBibleTranslationRef Value) {
  if (Index < 0) throw EArgumentOutOfRangeException(u"Argument out of range");
  std::lock_guard Guard(*FLock);
  // A published table is never changed, so the edit is made in a copy of the pointers; the entries
  // themselves are shared. Index 5 in a table of 3 grows it to 6 and leaves slots 3 and 4 null.
  auto NewTable = std::make_shared<TkvBibleTranslationTable>(*Table());
  if (NewTable->size() <= size_t(Index)) NewTable->resize(size_t(Index) + 1);
  (*NewTable)[size_t(Index)] = std::move(Value);
  SwapTable(std::move(NewTable));
}

void TkvBibleTranslations::SetLastBibleTranslation(int32_t Value) {
  if (LastBibleTranslation() == Value) return;
  FLastBibleTranslation = Value;
  SaveSettings();
}

void TkvBibleTranslations::SaveSettings() {
  std::lock_guard Guard(*FLock);
  TkvPropertySet Settings;
  Settings.Field(cSection, cLastBible, true, dtInt)->SetAsInteger(LastBibleTranslation());
  String Removed;
  const auto T = Table();
  for (size_t I = 0; I < T->size(); ++I)
    if ((*T)[I] && !(*T)[I]->Visible()) {
      if (!Removed.empty()) Removed += u',';
      // The index is the translation number, so hidden 2 and 5 give "2,5".
      Removed += IntToStr(int32_t(I));
    }
  Settings.Field(cSection, cRemovedBibles, true, dtStr)->SetAsString(Removed);
  Settings.WriteFile(FSettingsFile);
}

void TkvBibleTranslations::Refresh() {
  DisconnectClients();
  // Kept until the end, so that a failed rename neither skips the scan nor leaves the clients
  // disconnected.
  std::exception_ptr RenameError;
  {
    std::lock_guard Guard(*FLock);
    // Pending installs.
    TkvFileList Pending;
    Pending.AddSource(FPluginPath + u"*.new", kvFileAttrArchive | kvFileAttrNormal, false);
    if (Pending.Count() > 0) {
      // The renames touch the watched names, so the watches are closed meanwhile and reopened only
      // if they were open.
      const bool Watching = FwebChangeHandle || FnewChangeHandle;
      CloseWatches();
      try {
        Pending.RenameFilesTo(u".lmb");
        // What is still in the list after the call counts as not renamed; the message names the
        // first one.
        if (Pending.Count() > 0)
          throw EInOutError(u"The Bible file could not be installed: " + Pending.GetItem(0)->FullName);
      } catch (...) {
        RenameError = std::current_exception();
      }
      if (Watching) AcquireWatches();
    }

    // Settings.
    std::vector<String> Removed;
    if (FileExists(FSettingsFile)) {
      try {
        TkvPropertySet Settings;
        Settings.ReadFile(FSettingsFile);
        // A missing entry keeps the value in memory, so a rescan does not set it back to 0.
        if (Settings.Contains(cSection, cLastBible))
          FLastBibleTranslation = Settings.GetPropertyValue(cSection, cLastBible, 0).AsInteger();
        if (Settings.Contains(cSection, cRemovedBibles)) {
          const String Text = Settings.GetPropertyValue(cSection, cRemovedBibles, u"").AsString();
          size_t Start = 0;
          // "2,5" gives "2" and "5". An empty text gives one empty element, which equals no
          // number.
          while (Start <= Text.size()) {
            const size_t End = std::min(Text.find(u',', Start), Text.size());
            Removed.push_back(Text.substr(Start, End - Start));
            Start = End + 1;
          }
        }
      } catch (const Exception&) {
        // An unreadable settings file leaves the defaults.
      }
    }

    // The folder scan, into a new table.
    auto NewTable = std::make_shared<TkvBibleTranslationTable>();
    TkvFileList Files;
    Files.AddSource(FPluginPath + u"*.lmb", kvFileAttrReadOnly | kvFileAttrArchive, false);
    for (int32_t I = 0; I < Files.Count(); ++I) {
      TkvBibleTranslationRef T;
      try {
        T = ReadTranslationFile(Files.GetItem(I)->FullName, Removed);
      } catch (const std::exception&) {
        continue;  // not a readable translation file: skipped
      }
      if (!T) continue;
      const size_t Slot = size_t(T->Translation);
      // Number 40 as the first file makes 41 slots with 0 to 39 null. A later file with the same
      // number replaces the earlier one.
      if (NewTable->size() <= Slot) NewTable->resize(Slot + 1);
      (*NewTable)[Slot] = std::move(T);
    }
    // Swapped before the clients are reconnected, so they find the new table when they are called.
    SwapTable(std::move(NewTable));
  }
  ReConnectClients();
  if (RenameError) std::rethrow_exception(RenameError);
}

String TkvBibleTranslations::BibleCachePath() const {
  return FLocalUserDataPath + u"biblewraps." + IntToStr(cBibleCacheFormat) + u".db";
}

void TkvBibleTranslations::CheckBibleCacheVersion() {
  const String Path = BibleCachePath();
  if (FileExists(Path)) return;
  TkvSQLiteDB DB(Path, false, u"");
  DB.ExecSQL(cBibleWordWrapCacheCreateSQL);
}
