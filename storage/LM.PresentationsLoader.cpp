/*
 * Reads a presentation database's version row into a conversion verdict, scopes batched controller
 * updates, manages the databases a loader uses for songs, and stores disc names and disc or
 * PowerPoint resources. The version gate and the controller bracket do their work in their
 * constructors, so a gate is complete and a bracket is in force once built. A loader keeps its
 * songs database and private controller between InitSongLoading and FreeSongLoading, while the
 * disc functions open a connection per call. InitPresentationsLoader has to run before the model
 * can obtain the resource kinds built here.
 */
#include "LM.PresentationsLoader.h"

#include "KV.DataSet.h"
#include "KV.FileUtils.h"
#include "KV.SQLBase.h"
#include "KV.SQLDB.h"
#include "KV.VersionInfo.h"
#include "LM.Database.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.ShowControllerBase.h"
#include "LM.SlideElementPowerPoint.h"
#include "LM.SlideElementVideo.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

// ---------------------------------------------------------------------------
// Version gate
// ---------------------------------------------------------------------------

TkvPresentationInfo::TkvPresentationInfo(TkvSQLBase* DB, const String& FileName) {
  // Every early exit below relies on this reset: a missing file, or neither a name nor a DB,
  // returns with Valid false. ctNone alone therefore does not mean "up to date"; check Valid
  // first.
  Clear();
  try {
    if (!FileName.empty()) {
      if (!FileOrFolderExists(FileName)) return;
      TkvSQLDB Own(FileName, true, String(), true);
      Read(Own);
    } else if (DB) {
      Read(*DB);
    }
  } catch (const Exception&) {
    // Whatever could not be read leaves the gate invalid.
    Valid = false;
    // The version strings are not reset here, so after a version that fails to parse they still
    // hold the row's text.
    ConvertType = ctNone;
  }
}

void TkvPresentationInfo::Clear() {
  Valid = false;
  Version = u"6.A.0";
  VersionMin = u"6.A.0";
  ConvertType = ctNone;
}

void TkvPresentationInfo::Read(TkvSQLBase& DB) {
  std::unique_ptr<TkvDataSet> Row =
      DB.ExecSQLResultTable(u"SELECT version, version_min FROM info WHERE rowid=1 LIMIT 1");
  // Too few columns or no row leaves the cleared state, without raising.
  if (Row->FieldCount() < 2 || Row->RecordCount() < 1) return;
  Row->SetRecNo(1);
  Version = Row->GetField(0)->AsString();
  VersionMin = Row->GetField(1)->AsString();
  const uint64_t V = VersionStringToInt64(Version);
  const uint64_t VMin = VersionStringToInt64(VersionMin);
  const uint64_t Current = VersionStringToInt64(u"8.0.7.0");
  TlmDatabaseConvertType T = ctNone;
  if (V < VersionStringToInt64(u"6.B.5"))
    T = ctConvertBlock;
  else if (V < Current)
    T = ctConvertUP;
  else if (VMin > Current)
    T = ctConvertUpgradeReq;
  ConvertType = T;
  Valid = true;
}

// ---------------------------------------------------------------------------
// Show-controller bracket
// ---------------------------------------------------------------------------

TkvShowControllerBracket::TkvShowControllerBracket(TkvShowControllerBase* ShowController)
    : FShowController(ShowController) {
  if (!FShowController) return;
  FShowController->Lock();
  try {
    FShowController->BeginUpdate();
  } catch (...) {
    // A constructor that throws gets no destructor call, so the lock has to be released here
    // before the exception passes on.
    FShowController->UnLock();
    throw;
  }
}

TkvShowControllerBracket::TkvShowControllerBracket(TkvPresentationList* List)
    : TkvShowControllerBracket(List ? List->ShowController() : nullptr) {}

// The bracket does not own the controller, which must outlive it. Exceptions from EndUpdate are
// swallowed because one leaving a destructor would end the program.
TkvShowControllerBracket::~TkvShowControllerBracket() {
  if (!FShowController) return;
  try {
    FShowController->EndUpdate();
  } catch (...) {
    // The batch's announcements failed; the lock is released all the same.
  }
  FShowController->UnLock();
}

// ---------------------------------------------------------------------------
// Loader
// ---------------------------------------------------------------------------

TkvPresentationsLoader::TkvPresentationsLoader() = default;

TkvPresentationsLoader::~TkvPresentationsLoader() { FreeSongLoading(); }

std::unique_ptr<TkvSQLDB> TkvPresentationsLoader::OpenSongDB(const String& DataPath, bool WantLayout, bool WantKeys) {
  std::vector<int32_t> Types{0, 2};
  if (WantLayout) Types.push_back(11);
  if (WantKeys) Types.push_back(1);
  std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(DataPath, Types);
  // A null result becomes an exception, so callers need no null check.
  if (!DB) throw ESQLException(Format(u"No song database exists in \"%s\"", {DataPath}));
  DB->AddRevisionTableToUpdate(DB->SQLDBPrefix(u"songs") + u".song", 0);
  return DB;
}

// The path delimiter is added here because OpenSongDB passes its path on as given. If opening
// fails, a controller created just before stays in the loader until FreeSongLoading or the
// destructor.
void TkvPresentationsLoader::InitSongLoading(const String& DataPath, bool WantShowController, bool WantKeys) {
  if (WantShowController) FShowController = TkvShowControllerBase::CreateShowController();
  FSongDB = OpenSongDB(IncludeTrailingPathDelimiter(DataPath), true, WantKeys);
}

void TkvPresentationsLoader::FreeSongLoading() {
  FSongDB.reset();
  FShowController.reset();
}

// ---------------------------------------------------------------------------
// Disc names
// ---------------------------------------------------------------------------

int64_t TkvPresentationsLoader::AddDVDDisk(const String& DBFileName, const String& SerialNumber,
                                           const String& NewName) {
  TkvSQLDB DB(DBFileName, false, String());
  const int64_t Existing = DB.ExecSQLResultInt(
      SQLFormat(u"SELECT rowid FROM dvd_disk WHERE disk_uid=%s LIMIT 1", {QuotedStr(SerialNumber)}));
  // A row id of 0 stands for "no row". Storing "A" and then "B" for one serial number inserts a
  // row, say 5, then renames row 5 and answers 5 again.
  if (Existing != 0) {
    DB.ExecSQL(SQLFormat(u"UPDATE dvd_disk SET disk_name=%s WHERE rowid=%d", {QuotedStr(NewName), Existing}));
    return Existing;
  }
  DB.ExecSQL(SQLFormat(u"INSERT INTO dvd_disk (disk_uid, disk_name) VALUES (%s, %s)",
                       {QuotedStr(SerialNumber), QuotedStr(NewName)}));
  // SQLite keeps the last insert id per connection, so it must be read from the same DB object
  // that ran the INSERT.
  return DB.GetLastInsertRowID();
}

String TkvPresentationsLoader::GetDVDDiskName(const String& DBFileName, const String& SerialNumber) {
  TkvSQLDB DB(DBFileName, false, String());
  return DB.ExecSQLResultString(
      SQLFormat(u"SELECT disk_name FROM dvd_disk WHERE disk_uid=%s LIMIT 1", {QuotedStr(SerialNumber)}));
}

// ---------------------------------------------------------------------------
// Resource factory
// ---------------------------------------------------------------------------

namespace {

// The kinds the model has no class of its own for.
TkvShowResource* CreateLoaderKind(uint8_t ResourceType, const String& UID) {
  // The smart pointer frees the resource if a setter below throws; release() then hands ownership
  // to the caller.
  std::unique_ptr<TkvShowResource> R;
  switch (ResourceType) {
    case rtDVD: R = std::make_unique<TkvVideoResource>(); break;
    case rtPowerPoint: R = std::make_unique<TkvPowerPointResource>(); break;
    default: return nullptr;  // rtNone, rtCommentBK: no resource
  }
  R->SetUID(UID);
  // The kind is set explicitly because a disc shares its class with videos and is told apart by
  // this value.
  R->SetResourceType(static_cast<TkvShowResourceType>(ResourceType));
  return R.release();
}

}  // namespace

TkvShowResource* TkvPresentationsLoader::CreateResource(TkvShowResourceType ResourceType, const String& UID) {
  // The model makes its own kinds and asks CreateLoaderKind (registered at start) for the rest.
  return TkvPresentationsLoaderOps::CreateResource(ResourceType, UID);
}

void InitPresentationsLoader() noexcept {
  TkvPresentationsLoaderOps::RegisterCreateResource(&CreateLoaderKind);
  InitPresentationsLoaderThemes();
  InitPresentationsLoaderMedia();
  InitPresentationsLoaderWriting();
  InitPresentationsLoaderScripture();
}
