/*
 * Brings a library's databases up to the current version and remembers the parts it had to leave
 * undone. The constructor fixes the target versions and the paths, DecideConvertType picks the
 * conversion, and UpgradeStep runs the version-gated steps on the databases in the temporary
 * folder. Two steps need methods that must be registered beforehand. When one is missing, the
 * upgrade still succeeds, but the step's name is stored in the layouts database, and
 * DecideConvertType asks for another upgrade once the method is there. Steps report failure as
 * false after logging it, and the first failure skips the later steps.
 */
#include "LM.ConvertMain.h"

#include <mutex>

#include "KV.DataSet.h"
#include "KV.DemoDownloadHelper.h"
#include "KV.Globals.h"
#include "KV.Int64List.h"
#include "KV.LibraryConsts.h"
#include "KV.LogList.h"
#include "KV.SQLDB.h"
#include "KV.SQLSavepoint.h"
#include "KV.Utils.h"
#include "KV.VersionInfo.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.PresentationsLoader.h"
#include "LM.RTFSong.h"
#include "System.DateUtils.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

// The position in this table is the item index used by GetItems and by the index constants here
// and in the import, so entries must not be reordered. For example, index 11 gives
// PresentationLayouts.db.
const char16_t* const kItems[] = {u"Songs.db",       u"SongKeys.db",      u"SongWords.db",
                                  u"Media.db",       u"MediaKeys.db",     cCollectionsDBFileName,
                                  u"Users.db",       u"Presentations.db", u"PresentationKeys.db",
                                  u"Themes.db",      u"ThemeKeys.db",     u"PresentationLayouts.db",
                                  u"SongHistory.db", u"Packages.db",      u"Computers.db"};
// Must equal the number of names above, because GetItems uses it as its bounds check.
constexpr int32_t kItemCount = 15;

constexpr int32_t kSongsDB = 0;
constexpr int32_t kSongWordsDB = 2;
constexpr int32_t kMediaDB = 3;
constexpr int32_t kPresentationsDB = 7;
constexpr int32_t kPresentationLayoutsDB = 11;
String LayoutsFileName() { return kItems[kPresentationLayoutsDB]; }

// The steps an upgrade could not run yet (their method was not registered), recorded in
// the layouts database beside its version row, and run by a later upgrade once the
// method exists.
const char16_t* const kOwedSongSlideIDs = u"song slide ids";
const char16_t* const kOwedSearchKeys = u"search keys";
const char16_t* const kOwedTable = u"owed_step";

// The owed steps recorded in the layouts database of Folder; none when the file or the
// table is missing.
std::vector<String> ReadOwedSteps(const String& Folder) {
  std::vector<String> R;
  const String File = IncludeTrailingPathDelimiter(Folder) + LayoutsFileName();
  if (!FileExists(File)) return R;
  TkvSQLDB DB(File, true, String());
  if (DB.ExecSQLResultInt(SQLFormat(u"SELECT count(*) FROM sqlite_master WHERE type='table' AND name=%s",
                                    {QuotedStr(kOwedTable)})) == 0)
    return R;
  std::unique_ptr<TkvDataSet> T = DB.ExecSQLResultTable(SQLFormat(u"SELECT name FROM %s ORDER BY name", {kOwedTable}));
  for (bool Ok = T && T->First(); Ok && !T->Eof(); Ok = T->Next()) R.push_back(T->GetField(0)->AsString());
  return R;
}

// The reason an upgrade step failed, for the troubleshooting log (the user sees only
// "Unable to update data to match this version.").
void LogStepFailure(const char16_t* Step, const std::exception& E) {
  TroubleshootingLog().AddListFromString(String(u"Convert: ") + Step + u" failed: " + UTF8ToUTF16(E.what()));
}

bool Contains(const std::vector<String>& List, const String& Name) {
  for (const String& S : List)
    if (S == Name) return true;
  return false;
}

// Stored type numbers the steps name.
constexpr int32_t kPtPowerPoint = 10;
constexpr int32_t kMtVideo = 1, kMtImage = 2, kMtFeed = 3, kMtDVD = 4, kMtAudio = 5;

// Lock guards both methods. A method that was never registered is empty and tests false, which is
// how the steps learn that they cannot run.
struct TRegisteredSteps {
  std::mutex Lock;
  TlmSongSlideCountMethod SongSlideCount;
  TlmRebuildKeysMethod RebuildKeys;
};
// The function-local static is built on first use, so a registration made during another unit's
// static initialization still finds a constructed object.
TRegisteredSteps& RegisteredSteps() {
  static TRegisteredSteps R;
  return R;
}
// A copy of one registered method, taken under the lock.
template <typename TMethod>
TMethod RegisteredMethod(TMethod TRegisteredSteps::*Member) {
  // The return value is copied before the guard releases the lock. Callers then run their copy
  // without holding it, so a long rebuild does not block a registration.
  std::lock_guard<std::mutex> G(RegisteredSteps().Lock);
  return RegisteredSteps().*Member;
}

// A song with a layout: the word row's slide ids and revisions become those of the layout's
// slides, in slide order (ids as a strict comma list, revisions as id lists, marked modified).
void CopyLayoutSlideIDs(TkvSQLDB& DB, const String& LayoutsPrefix, int64_t PresentationID, TkvDataSet& Words) {
  std::unique_ptr<TkvDataSet> Slides =
      DB.ExecSQLResultTable(SQLFormat(u"SELECT slide_uid, layout_revision, thumbnail_desired_rev FROM %s.slide WHERE "
                                      u"presentation_id=%d ORDER BY order_index",
                                      {LayoutsPrefix, PresentationID}));
  // With no slides the text and both lists stay empty, and the word row is overwritten with those
  // empty values.
  String UIDs;
  TkvInt64List LayoutRevs, Revisions;
  if (Slides && Slides->First()) {
    do {
      // LayoutRevs grows only after this test, so its count is the number of ids already written.
      // The first slide gets no comma, and three slides a, b and c give "a,b,c".
      if (LayoutRevs.Count() > 0) UIDs += u",";
      UIDs += Slides->FieldByName(u"slide_uid")->AsString();
      LayoutRevs.Add(Slides->FieldByName(u"layout_revision")->AsInt64());
      Revisions.Add(Slides->FieldByName(u"thumbnail_desired_rev")->AsInt64());
    } while (Slides->Next());
  }
  Words.FieldByName(u"slide_uids")->SetAsString(UIDs);
  auto SetIDList = [&Words](const char16_t* Name, const TkvInt64List& List) {
    TkvField* F = Words.FieldByName(Name);
    // The list is filled through the pointer the field hands out rather than through a setter, so
    // the field has to be told separately that it changed.
    F->GetInt64List()->Assign(List);
    F->SetModified(true);
  };
  SetIDList(u"slide_layout_revisions", LayoutRevs);
  SetIDList(u"slide_revisions", Revisions);
}

}  // namespace

// A later registration replaces the earlier one, and registering an empty method makes the step
// unavailable again.
void RegisterSongSlideCountMethod(TlmSongSlideCountMethod Method) {
  std::lock_guard<std::mutex> G(RegisteredSteps().Lock);
  RegisteredSteps().SongSlideCount = std::move(Method);
}

// Counts slides by parsing the song's RTF. It has to run before an upgrade starts, otherwise
// UpgradeSongs finds no method and the slide ids of songs without a layout are owed.
void InitSongSlideCount() {
  RegisterSongSlideCountMethod([](const String& Words) {
    TaeRTFSong Song;
    Song.SetRTF(Words);
    return Song.SlideCount();
  });
}

void RegisterRebuildKeysMethod(TlmRebuildKeysMethod Method) {
  std::lock_guard<std::mutex> G(RegisteredSteps().Lock);
  RegisteredSteps().RebuildKeys = std::move(Method);
}

TlmConvertMain::TlmConvertMain(TlmFileMgr* AlmFileMgr, TlmProfile* AProfile) : TlmConvertBase(AlmFileMgr, AProfile) {
  SetAppDBVersion(u"8.0.7.0");
  SetAppDBMinVersion(u"6.5.1.0");
  if (AProfile) {
    SetDataPath(AProfile->DataPath());
    // The trailing slash matters: UpgradeStep and WriteOwedSteps append a file name directly to
    // TempPath(). Without a profile none of the three paths is set here.
    SetTempPath(IncludeTrailingPathDelimiter(AProfile->DatabaseRootPath()) + u"$conversion_temp/");
    SetArchivePath(AProfile->ArchivePath());
  }
}

// An index outside 0 to 14 gives an empty string rather than an error.
String TlmConvertMain::GetItems(int32_t Index) {
  return Index >= 0 && Index < kItemCount ? String(kItems[Index]) : String();
}

int32_t TlmConvertMain::ItemCount() { return kItemCount; }

bool TlmConvertMain::OldDataExists() {
  return Profile() && !Profile()->OldDataPath().empty() &&
         FileExists(IncludeTrailingPathDelimiter(Profile()->OldDataPath()) + u"version.dat");
}

bool TlmConvertMain::CreateItemDB(int32_t Index, const String& FileName, TlmDatabaseConvertType) {
  return TlmDatabase::CreateDB(Index, FileName, LocaleDesired());
}

std::unique_ptr<TkvSQLDB> TlmConvertMain::OpenConvertDB(const String& DataPath, const std::vector<int32_t>& DBIndexes) {
  std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(DataPath, DBIndexes);
  if (!DB) throw ESQLException(Format(u"No database to convert in %s", {DataPath}));
  // Without a journal or syncing, writing is faster, but SQLite cannot undo a failed statement and
  // a crash can leave the file damaged. Use this only on databases that can be discarded. A caller
  // that relies on savepoints must choose another journal mode afterwards, as the import does.
  DB->ExecSQL(u"PRAGMA journal_mode=OFF");
  DB->ExecSQL(u"PRAGMA synchronous=OFF");
  return DB;
}

bool TlmConvertMain::DataVersionBelow(const String& Version) {
  uint64_t Data = 0;
  try {
    Data = VersionStringToInt64(DataVersion());
  } catch (const EConvertError&) {
    // A version text that does not parse counts as 0: older than every step's version.
  }
  return Data < VersionStringToInt64(Version);
}

// Runs Body in one immediate transaction on the temporary databases, advancing the progress by one
// for each row update reported. Any std::exception, including one from opening or from VACUUM, is
// logged and becomes false.
bool TlmConvertMain::RunStep(const std::vector<int32_t>& DBIndexes, const std::function<void(TkvSQLDB&)>& Body) {
  try {
    std::unique_ptr<TkvSQLDB> DB = OpenConvertDB(TempPath(), DBIndexes);
    DB->SetOnUpdateEvent(
        [this](TkvSQLBase*, int32_t, const String&, const String&, int64_t) { SetProgress(Progress() + 1); });
    InImmediateTransaction(
        *DB, [&] { Body(*DB); }, 500);
    DB->SetOnUpdateEvent(nullptr);
    // SQLite refuses VACUUM inside a transaction, so it has to follow the transaction above.
    DB->ExecSQL(u"VACUUM");
    return true;
  } catch (const std::exception& E) {
    LogStepFailure(u"upgrade step", E);
    return false;
  }
}

bool TlmConvertMain::UpgradeStep() {
  SetProgressText(u"Updating database to match this version...");
  bool Ok = true;
  std::vector<String> OwedBefore;
  try {
    // Owed steps are read from the data folder, while the version row and the new owed list are
    // written to the temporary folder.
    OwedBefore = ReadOwedSteps(DataPath());
    UpdateVersionInfo(TempPath() + GetItems(kPresentationLayoutsDB), AppDBVersion(), AppDBMinVersion());
  } catch (const std::exception& E) {
    LogStepFailure(u"version row", E);
    Ok = false;
  }
  std::vector<String> Owed;

  const bool SongsDue = DataVersionBelow(u"6.4.0.0");
  if (Ok && (SongsDue || Contains(OwedBefore, kOwedSongSlideIDs))) {
    // A step run only because it was owed does the part that was left out, nothing else.
    bool SlideIDsDone = false;
    Ok = UpgradeSongs(!SongsDue, SlideIDsDone);
    // The owed list is built anew on each upgrade, so a step that still cannot run must be added
    // again or it would be forgotten.
    if (!SlideIDsDone) Owed.push_back(kOwedSongSlideIDs);
    SetProgress(ProgressMax());
  }

  if (Ok && DataVersionBelow(u"6.5.1.1")) {
    SetProgressMax(0);
    // PowerPoint presentations that no file refers to, then the resources and file rows
    // that nothing references any more.
    Ok = RunStep({kPresentationLayoutsDB, kPresentationsDB}, [](TkvSQLDB& DB) {
      // The <> 0 filter also drops NULL ids. A single NULL in the list would keep NOT IN from ever
      // being true, and no presentation would be deleted.
      DB.ExecSQL(
          SQLFormat(u"DELETE FROM presentation WHERE presentation_type=%d AND rowid NOT in (SELECT DISTINCT "
                    u"presentation_id AS rowid FROM %s.file_item WHERE presentation_id <> 0)",
                    {kPtPowerPoint, DB.SQLDBPrefix(u"presentations")}));
      // These cleanups come after the delete, so that what only the deleted presentations used is
      // already unreferenced.
      TkvPresentationsLoader::CleanupResources(DB);
      TkvPresentationsLoader::CleanupFileHash(DB);
    });
    SetProgress(ProgressMax());
  }

  if (Ok && (DataVersionBelow(u"6.8.1.0") || Contains(OwedBefore, kOwedSearchKeys))) {
    SetProgressMax(0);
    bool Rebuilt = false;
    Ok = RebuildSearchKeys(Rebuilt);
    if (!Rebuilt) Owed.push_back(kOwedSearchKeys);
    SetProgress(ProgressMax());
  }

  SetProgressMax(0);
  SetProgress(0);

  if (Ok && DataVersionBelow(u"6.7.10.0")) {
    Ok = RunStep({kMediaDB}, [](TkvSQLDB& DB) {
      DB.ExecSQL(SQLFormat(u"UPDATE media SET want_mediainfo=1 WHERE media_type in (%d, %d)", {kMtVideo, kMtAudio}));
    });
  }

  if (Ok && DataVersionBelow(u"7.4.0.8")) {
    Ok = RunStep({kMediaDB}, [](TkvSQLDB& DB) {
      // Only NULL values are filled, so settings already stored survive. Audio gets no aspect type
      // and images get no repeating type.
      DB.ExecSQL(
          SQLFormat(u"UPDATE media SET usage_type=0 WHERE usage_type is NULL;", {}) +
          SQLFormat(u"UPDATE media SET aspect_type=0 WHERE aspect_type is NULL AND media_type in (%d, %d, %d, %d);",
                    {kMtVideo, kMtImage, kMtFeed, kMtDVD}) +
          SQLFormat(u"UPDATE media SET repeating_type=0 WHERE repeating_type is NULL AND media_type in (%d, %d, %d, "
                    u"%d);",
                    {kMtVideo, kMtFeed, kMtDVD, kMtAudio}));
    });
  }

  if (Ok) {
    try {
      // Runs even when nothing is owed, so that a list left by an earlier upgrade is emptied.
      WriteOwedSteps(Owed);
    } catch (const std::exception& E) {
      LogStepFailure(u"owed steps", E);
      Ok = false;
    }
  }
  if (!Ok) {
    SetErrorResult(u"Unable to update data to match this version.");
    return false;
  }
  return true;
}

// Replaces the stored list with Owed. The table is created only when there is something to record,
// and once it exists an empty Owed clears it.
void TlmConvertMain::WriteOwedSteps(const std::vector<String>& Owed) {
  const String File = TempPath() + GetItems(kPresentationLayoutsDB);
  TkvSQLDB DB(File, false, String());
  const bool HasTable = DB.ExecSQLResultInt(SQLFormat(u"SELECT count(*) FROM sqlite_master WHERE type='table' AND "
                                                      u"name=%s",
                                                      {QuotedStr(kOwedTable)})) > 0;
  if (Owed.empty() && !HasTable) return;
  // One transaction keeps the delete and the inserts together.
  InImmediateTransaction(DB, [&] {
    DB.ExecSQL(SQLFormat(u"CREATE TABLE IF NOT EXISTS %s (name text PRIMARY KEY)", {kOwedTable}));
    DB.ExecSQL(SQLFormat(u"DELETE FROM %s", {kOwedTable}));
    for (const String& Name : Owed)
      DB.ExecSQL(SQLFormat(u"INSERT INTO %s (name) VALUES (%s)", {kOwedTable, QuotedStr(Name)}));
  });
}

// True when at least one recorded step now has its method. If both are owed and only the slide
// count is registered, the upgrade runs and records the search keys again; after that, the keys
// alone do not trigger another upgrade.
bool TlmConvertMain::OwedStepsCanRun() {
  std::vector<String> Owed;
  try {
    Owed = ReadOwedSteps(DataPath());
  } catch (const std::exception& E) {
    // An unreadable layouts database is the database check's to report, not this one's.
    TroubleshootingLog().AddListFromString(u"Convert: owed steps unreadable: " + UTF8ToUTF16(E.what()));
    return false;
  }
  return (Contains(Owed, kOwedSongSlideIDs) && RegisteredMethod(&TRegisteredSteps::SongSlideCount)) ||
         (Contains(Owed, kOwedSearchKeys) && RegisteredMethod(&TRegisteredSteps::RebuildKeys));
}

TlmDatabaseConvertType TlmConvertMain::DecideConvertType() {
  const TlmDatabaseConvertType Result = TlmConvertBase::DecideConvertType();
  // Current data with steps an earlier upgrade owed, whose methods now exist: upgrade
  // again so that they run.
  if (Result == ctNone && OwedStepsCanRun()) return ctConvertUP;
  return Result;
}

// Handles each song by whether it has a presentation: with one, slide ids are copied from the
// layout; without one, they are generated from the text, which needs the registered method.
// SlideIDsDone reports only whether that method existed, not whether the step succeeded.
bool TlmConvertMain::UpgradeSongs(bool SlideIDsOnly, bool& SlideIDsDone) {
  const TlmSongSlideCountMethod SlideCount = RegisteredMethod(&TRegisteredSteps::SongSlideCount);
  SlideIDsDone = bool(SlideCount);
  const bool FixDemoSongs = !SlideIDsOnly && DataVersionBelow(u"6.2.2.0");
  TkvInt64List InstalledPackages;
  bool Ok = true;
  try {
    std::unique_ptr<TkvSQLDB> DB = OpenConvertDB(TempPath(), {kSongsDB, kSongWordsDB, kPresentationLayoutsDB});
    DB->BeginTransactionImmediate(500);
    try {
      TkvInt64List IDs;
      // Row ids are collected first, so the updates in the loop do not run while a query over the
      // song table is still being read.
      DB->ExecSQLWithIntArray(u"SELECT rowid FROM song", IDs, false, slaCopy);
      SetProgress(0);
      SetProgressMax(IDs.Count());
      const String LayoutsPrefix = DB->SQLDBPrefix(u"presentationlayouts");
      for (int32_t I = 0; I < IDs.Count(); ++I) {
        SetProgress(I + 1);
        const auto SongID = static_cast<int64_t>(IDs.Items()[I]);
        std::unique_ptr<TkvDataSet> Song =
            DB->ExecSQLResultTable(SQLFormat(u"SELECT * FROM song WHERE rowid=%d", {SongID}));
        if (!Song || Song->RecordCount() == 0) continue;
        Song->First();
        std::unique_ptr<TkvDataSet> Words = DB->ExecSQLResultTable(
            SQLFormat(u"SELECT rowid, words, slide_uids, slide_layout_revisions, slide_revisions FROM word WHERE "
                      u"song_id=%d",
                      {Song->FieldByName(u"rowid")->AsInt64()}));
        if (!Words || Words->RecordCount() == 0) continue;
        Words->First();

        bool SongChanged = false;
        if (FixDemoSongs) SongChanged = TkvDemoDownloadHelper::FixOldSongs(*Song, *Words, InstalledPackages);

        bool WordsChanged = false;
        const int64_t PresentationID = Song->FieldByName(u"presentation_id")->AsInt64();
        if (PresentationID > 0) {
          // Copying from the layout never needed the registered method, so the earlier upgrade
          // that left the slide ids owed has already handled these songs.
          if (SlideIDsOnly) continue;
          CopyLayoutSlideIDs(*DB, LayoutsPrefix, PresentationID, *Words);
          WordsChanged = true;
        } else if (SlideCount) {
          // New slide ids from the song text, kept only where the song has none yet.
          const int32_t Count = SlideCount(Words->FieldByName(u"words")->AsString());
          String UIDs;
          // A count of 3 gives three new GUIDs joined by two commas, and a count of 0 gives an
          // empty string.
          for (int32_t S = 0; S < Count; ++S) UIDs += (S > 0 ? u"," : u"") + NewGUIDString();
          TkvField* SlideUIDs = Words->FieldByName(u"slide_uids");
          if (SlideUIDs->AsString().empty()) SlideUIDs->SetAsString(UIDs);
          WordsChanged = true;
        }
        if (SongChanged) DB->Update(*Song, u"song", u"rowid");
        if (WordsChanged) DB->Update(*Words, u"word", u"rowid");
      }
      DB->Commit();
    } catch (...) {
      DB->Rollback();
      throw;
    }
  } catch (const std::exception& E) {
    LogStepFailure(u"song step", E);
    Ok = false;
  }
  // Demo songs still as the demo content left them: the package counts as installed.
  for (int32_t I = 0; I < InstalledPackages.Count(); ++I) {
    // Each package has its own try, so one failure makes the result false but the remaining
    // packages are still marked.
    try {
      TkvDemoDownloadHelper::SetStatus(TempPath(), ddhsInstalled, Now(),
                                       static_cast<int64_t>(InstalledPackages.Items()[I]));
    } catch (const std::exception& E) {
      LogStepFailure(u"demo package status", E);
      Ok = false;
    }
  }
  return Ok;
}

// A missing method returns true with Rebuilt false, so the caller records the step as owed. A
// rebuild that throws returns false with Rebuilt true, which fails the upgrade.
bool TlmConvertMain::RebuildSearchKeys(bool& Rebuilt) {
  const TlmRebuildKeysMethod Rebuild = RegisteredMethod(&TRegisteredSteps::RebuildKeys);
  Rebuilt = bool(Rebuild);
  if (!Rebuild) {
    TroubleshootingLog().AddListFromString(
        u"Convert: no search-key rebuild available; the older index is kept and the rebuild is owed.");
    return true;
  }
  TlmFileMgr* FM = lmFileMgr();
  // Points the shared file manager at the temporary folder while the rebuild runs.
  if (FM) FM->SetDataPathOverride(TempPath());
  bool Ok = true;
  try {
    Rebuild(FM, TempPath(),
            [this](const String& Text, int64_t Position, int64_t Maximum) { SetProgressAll(Text, Position, Maximum); });
  } catch (const std::exception& E) {
    LogStepFailure(u"search-key rebuild", E);
    Ok = false;
  }
  // The catch above does not return, so the override is also reset after a logged failure;
  // otherwise the file manager would keep using the temporary folder.
  if (FM) FM->SetDataPathOverride(String());
  return Ok;
}
