#include "LM.ConvertMain.h"

#include "KV.SQLDB.h"
#include "KV.VersionInfo.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

const char16_t* const kItems[] = {u"Songs.db",          u"SongKeys.db",       u"SongWords.db",
                                  u"Media.db",          u"MediaKeys.db",      u"Collections.db",
                                  u"Users.db",          u"Presentations.db",  u"PresentationKeys.db",
                                  u"Themes.db",         u"ThemeKeys.db",      u"PresentationLayouts.db",
                                  u"SongHistory.db",    u"Packages.db",       u"Computers.db"};
constexpr int32_t kItemCount = 15;

constexpr int32_t kMediaDB = 3;
constexpr int32_t kPresentationsDB = 7;
constexpr int32_t kPresentationLayoutsDB = 11;

// Stored type numbers the steps name.
constexpr int32_t kPtPowerPoint = 10;
constexpr int32_t kMtVideo = 1, kMtImage = 2, kMtFeed = 3, kMtDVD = 4, kMtAudio = 5;

}  // namespace

TlmConvertMain::TlmConvertMain(TlmFileMgr* AlmFileMgr, TlmProfile* AProfile) : TlmConvertBase(AlmFileMgr, AProfile) {
  SetAppDBVersion(u"8.0.7.0");
  SetAppDBMinVersion(u"6.5.1.0");
  if (AProfile) {
    SetDataPath(AProfile->DataPath());
    SetTempPath(IncludeTrailingPathDelimiter(AProfile->DatabaseRootPath()) + u"$conversion_temp/");
    SetArchivePath(AProfile->ArchivePath());
  }
}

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
  DB->ExecSQL(u"PRAGMA journal_mode=OFF");
  DB->ExecSQL(u"PRAGMA synchronous=OFF");
  return DB;
}

bool TlmConvertMain::DataVersionBelow(const String& Version) {
  uint64_t Data = 0;
  try {
    Data = VersionStringToInt64(DataVersion());
  } catch (const EConvertError&) {
  }
  return Data < VersionStringToInt64(Version);
}

bool TlmConvertMain::RunStep(const std::vector<int32_t>& DBIndexes, const std::function<void(TkvSQLDB&)>& Body) {
  try {
    std::unique_ptr<TkvSQLDB> DB = OpenConvertDB(TempPath(), DBIndexes);
    DB->SetOnUpdateEvent([this](TkvSQLBase*, int32_t, const String&, const String&, int64_t) {
      SetProgress(Progress() + 1);
    });
    DB->BeginTransactionImmediate(500);
    try {
      Body(*DB);
      DB->Commit();
    } catch (...) {
      DB->Rollback();
      throw;
    }
    DB->SetOnUpdateEvent(nullptr);
    DB->ExecSQL(u"VACUUM");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TlmConvertMain::UpgradeStep() {
  SetProgressText(u"Updating database to match this version...");
  bool Ok = true;
  try {
    UpdateVersionInfo(TempPath() + GetItems(kPresentationLayoutsDB), AppDBVersion(), AppDBMinVersion());
  } catch (const std::exception&) {
    Ok = false;
  }

  // Data below 6.4.0.0 also get their songs' slide ids rebuilt from the song text and
  // the demo songs checked; that step joins here with the song text splitter and the
  // demo-content helper.

  if (Ok && DataVersionBelow(u"6.5.1.1")) {
    SetProgressMax(0);
    // PowerPoint presentations that no file refers to. The clean-up of resources and
    // file rows that nothing references runs here too once the presentations loader
    // offers it.
    Ok = RunStep({kPresentationLayoutsDB, kPresentationsDB}, [](TkvSQLDB& DB) {
      DB.ExecSQL(SQLFormat(u"DELETE FROM presentation WHERE presentation_type=%d AND rowid NOT in (SELECT DISTINCT "
                           u"presentation_id AS rowid FROM %s.file_item WHERE presentation_id <> 0)",
                           {kPtPowerPoint, DB.SQLDBPrefix(u"presentations")}));
    });
    SetProgress(ProgressMax());
  }

  // Data below 6.8.1.0 also get their search keys rebuilt in the temporary folder; that
  // step joins here with the key rebuild.

  SetProgressMax(0);
  SetProgress(0);

  if (Ok && DataVersionBelow(u"6.7.10.0")) {
    Ok = RunStep({kMediaDB}, [](TkvSQLDB& DB) {
      DB.ExecSQL(SQLFormat(u"UPDATE media SET want_mediainfo=1 WHERE media_type in (%d, %d)", {kMtVideo, kMtAudio}));
    });
  }

  if (Ok && DataVersionBelow(u"7.4.0.8")) {
    Ok = RunStep({kMediaDB}, [](TkvSQLDB& DB) {
      DB.ExecSQL(
          SQLFormat(u"UPDATE media SET usage_type=0 WHERE usage_type is NULL;", {}) +
          SQLFormat(u"UPDATE media SET aspect_type=0 WHERE aspect_type is NULL AND media_type in (%d, %d, %d, %d);",
                    {kMtVideo, kMtImage, kMtFeed, kMtDVD}) +
          SQLFormat(u"UPDATE media SET repeating_type=0 WHERE repeating_type is NULL AND media_type in (%d, %d, %d, "
                    u"%d);",
                    {kMtVideo, kMtFeed, kMtDVD, kMtAudio}));
    });
  }

  if (!Ok) {
    SetErrorResult(u"Unable to update data to match this version.");
    return false;
  }
  return true;
}
