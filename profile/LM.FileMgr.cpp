#include "LM.FileMgr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "KV.AccessRights.h"
#include "KV.DataSet.h"
#include "KV.FileList.h"
#include "KV.FileSearch.h"
#include "KV.Globals.h"
#include "KV.HighResTickCount.h"
#include "KV.LogList.h"
#include "KV.MessageDlg.h"
#include "KV.Mutex.h"
#include "KV.OptionsFile.h"
#include "KV.SQLDB.h"
#include "KV.Utils.h"
#include "LM.Database.h"
#include "OS.FileLock.h"
#include "OS.Rename.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

TlmProfile* ReplacedProfile = nullptr;

namespace {

// Messages (translatable texts).
const Char* const SProfileExists = u"This profile name already exists.  Please try a different name.";
const Char* const SProfileNameChars =
    u"A Profile name cannot contain any of the following characters:\r\n\\ / : * ? \" < > |";
const Char* const SNewProfile = u"New Profile";
const Char* const SDBAccessErrorTitle = u"Database Access Error";
const Char* const SDBAccessMac =
    u"This database is currently being accessed by someone on a MAC not using the SMB protocol.";
const Char* const SDBAccessUpdating =
    u"This database is currently being updated by another process and cannot be open at this time.";
const Char* const SDBAccessOthers =
    u"It appears that other users are accessing this database. Make sure all other users are logged out of "
    u"Lumorascene and then try again.";
const Char* const SDBAccessGeneral = u"There was a general error when trying to obtain a lock on the database.";
const Char* const SRetry = u"Retry";
const Char* const SCancel = u"Cancel";

const Char* const STempMutexName = u"LumorasceneTmpLckMutex";
constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kDBLockWaitMs = 5000;

std::atomic<TlmFileMgr::TlmConvertSettingsMethod> GConvertSettings{nullptr};
std::string U8(const String& S) { return UTF16ToUTF8(S); }

// Creates a folder with its missing parents; a failure is left for the file operation
// that needs the folder to report.
void MakeFolder(const String& Folder) {
  if (Folder.empty()) return;
  try {
    ForceDirectories(Folder);
  } catch (const Exception&) {
    // Reported by the file operation that needs the folder.
  }
}

// A folder the computer's users share: created, then made group-writable where it lies
// below a shared base folder (GrantFullAccess leaves other paths alone).
void MakeSharedFolder(const String& Folder) {
  MakeFolder(Folder);
  if (DirectoryExists(Folder)) GrantFullAccess(Folder);
}

// A name that stays inside its folder when a folder is put in front of it.
bool IsPlainFileName(const String& Name) { return IsValidFileName(Name) && Name != u"." && Name != u".."; }

// A stored data folder as a usable absolute folder with a trailing delimiter: "\" becomes
// "/", a relative path is taken from the current folder, and an existing folder is named by
// its real path (links resolved, as a mapped drive is named by its network path). Empty
// for an empty or a Windows path.
String ResolveDataFolder(const String& Stored) {
  if (Stored.empty() || IsForeignPath(Stored)) return String();
  String p = Stored;
  for (Char& c : p)
    if (c == u'\\') c = u'/';
  p = ExpandFileName(p);
  if (char* real = ::realpath(U8(p).c_str(), nullptr)) {
    p = UTF8ToUTF16(real);
    std::free(real);
  }
  return IncludeTrailingDelimiterEx(p);
}

// ---------------------------------------------------------------------------
// Library lock files
// ---------------------------------------------------------------------------
// Every holder keeps an exclusive lock on the whole file (OS.FileLock's lock-file rule):
// the kernel refuses it to everyone else and drops it when the holder dies.

// Opens FileName (created empty when missing) and locks it, trying again after random
// pauses of 50 to 499 ms until 5000 ms have passed since the first attempt.
TOSFd OpenDBLockFile(const String& FileName) {
  if (FileName.empty()) return TOSFd();
  return OSOpenLockFile(U8(FileName), true, true, kDBLockWaitMs);
}

// A client file nobody holds was left by a program that ended without removing it: it
// is deleted (true). A file that someone holds is live (false).
bool RemoveIfStale(const String& FileName) {
  const std::string path = U8(FileName);
  TOSFd fd = OSTryLockFile(path, true, false);
  if (!fd) return errno == ENOENT;
  (void)OSReleaseLockFile(fd, path, true);
  return true;
}

// Releases a held lock file: deleted while still locked (when the path still names it),
// then closed.
void ReleaseDBLockFile(TOSFd& Fd, String* FileName) {
  if (Fd && FileName && !FileName->empty()) (void)OSReleaseLockFile(Fd, U8(*FileName), true);
  Fd.Reset();
  if (FileName) FileName->clear();
}

// The lowest client number not taken by the (naturally sorted) live client files.
int32_t NextClientNumber(const TkvFileList& List) {
  int32_t n = 1;
  for (int32_t i = 0; i < List.Count(); ++i) {
    const String name = ExtractFileName(List.GetItem(i)->FullName);
    if (!StartsText(u"Client (", name)) continue;
    String s = ChangeFileExt(name, String());
    s = s.size() > 8 ? s.substr(8) : String();
    if (!s.empty()) s.pop_back();
    int32_t k = 0;
    if (!TryStrToInt(s, k)) continue;
    if (n < k) break;
    if (n == k) ++n;
  }
  return n;
}

// Clears List and adds the names (without folder and extension) of every file and folder
// matching Mask; a plain string list is then sorted in natural order.
void FillNameList(const String& Mask, TStrings& List) {
  List.Clear();
  TkvFileSearch search(Mask, kvFileAttrAnyFile);
  for (bool found = search.Found(); found; found = search.FindNext()) {
    const String& name = search.Name();
    if (name == u"." || name == u"..") continue;
    List.Add(ChangeFileExt(name, String()));
  }
  if (auto* sl = dynamic_cast<TStringList*>(&List)) sl->CustomSort(NaturalStringListCompare);
}

void CopyFileIfNeeded(const String& DstPath, const String& SrcFile) {
  if (!FileExists(SrcFile)) return;
  const String target = IncludeTrailingPathDelimiter(DstPath) + ExtractFileName(SrcFile);
  if (FileOrFolderExists(target)) return;
  CopyFileWithProgress(SrcFile, target, nullptr);
}

void RollbackQuietly(TkvSQLBase& DB) {
  try {
    if (DB.TransCount() > 0) DB.Rollback();
  } catch (const Exception&) {
    // Called while handling an error already; the engine rolls back when the connection closes.
  }
}

// A library database of the active profile's data folder, or null when the file is
// missing (opening it would create an empty one).
std::unique_ptr<TkvSQLDB> OpenDataDB(const String& DataPath, const String& FileName) {
  if (DataPath.empty() || !FileExists(DataPath + FileName)) return nullptr;
  return std::make_unique<TkvSQLDB>(DataPath + FileName, false, TlmDatabase::GetLocaleName(DataPath));
}

}  // namespace

// ---------------------------------------------------------------------------
// TlmFileMgr
// ---------------------------------------------------------------------------

TlmFileMgr::TlmFileMgr(int32_t Version) {
  FVersion = Version == 0 ? CurrentVersion : Version;
  const bool current = FVersion == CurrentVersion;
  FDataAppMajorVer = FVersion == 5 ? String() : String(u"v6.1/");
  const String suffix = FVersion == 5 ? String(u"/") : u"." + GetAppFolder(FVersion);

  const String P = GetPublicDir();
  const String H = GetHomeDir();
  const String C = GetCommonDocumentsDir();
  const String T = GetTempDir();

  const String maker = P + u"Korvane/";
  if (current) MakeSharedFolder(maker);

  FLocalUserPath = H + u"Korvane/" + u"Lumorascene" + suffix;
  FSharedPath = C + u"Korvane/" + u"Lumorascene" + u"/";
  FOldComputerSettingsPath = maker + u"Lumorascene" + u"/" + u"Settings/";
  FComputerPath = maker + u"Lumorascene" + suffix;
  // Each path is its base (set by an earlier row) and a rest; folders are made for the
  // current version only, shared (group-writable below the shared folders) or private.
  enum TFolderMake : uint8_t { fmNone, fmShared, fmPrivate };
  struct TPathRow {
    String* Field;
    const String* Base;
    const Char* Rest;
    TFolderMake Make;
  };
  const TPathRow rows[] = {
      {&FProfilesPath, &FComputerPath, u"Profiles/", fmShared},
      {&FComputerSettingsPath, &FComputerPath, u"Settings/", fmShared},
      {&FLocalUserSettingsPath, &FLocalUserPath, u"Settings/", fmPrivate},
      {&FComputerAddictDictPath, &FComputerPath, u"Dictionaries/", fmShared},
      {&FLocalUserSpellingPath, &FLocalUserPath, u"Spelling/", fmPrivate},
      {&FCustomFontFallbacksPath, &FComputerSettingsPath, u"CustomFontFallbacks.dat", fmNone},
      {&FSuperfontsPath, &FComputerSettingsPath, u"CompatibilityFonts.dat", fmNone},
      {&FAppPluginsBasePath, &FComputerPath, u"Plugins/", fmNone},
      {&FBiblePluginsPath, &FComputerPath, u"Plugins/Bibles/", fmShared},
      {&FBibleDownloadDBFileName, &FBiblePluginsPath, u"bible_downloads", fmNone},
      {&FBibleLocksPath, &FBiblePluginsPath, u"Locks/", fmShared},
      {&FPackagesPluginsPath, &FComputerPath, u"Plugins/Packages/", fmShared},
      {&FDemoPackageFileName, &FPackagesPluginsPath, u"demo.v5.lmpck", fmNone},
      {&FExtensionsPath, &FComputerPath, u"Plugins/Extensions/", fmShared},
      {&FTransitionsPath, &FComputerPath, u"Plugins/Transitions/", fmShared},
      {&FEffectsPath, &FComputerPath, u"Plugins/Effects/", fmShared},
      {&FShapesPath, &FComputerPath, u"Plugins/Shapes/", fmShared},
      {&FShapesPresetFile, &FShapesPath, u"KV.PresetShapes.1.xml", fmNone},
      {&FShapesListFile, &FShapesPath, u"KV.ShapesList.xml", fmNone},
      {&FShapesListFileExt, &FShapesPath, u"*.List.xml", fmNone},
      {&FComputerDataCache, &FComputerPath, u"Datacache/", fmShared},
      {&FComputerDataPath, &FComputerPath, u"Data/", fmShared},
      {&FWebPath, &FComputerPath, u"Plugins/Web/", fmShared},
      {&FUpdatesPath, &FComputerPath, u"Plugins/Updates/", fmShared},
      {&FLocalUserDataPath, &FLocalUserPath, u"Datacache/", fmPrivate},
  };
  for (const TPathRow& row : rows) {
    *row.Field = *row.Base + row.Rest;
    if (!current || row.Make == fmNone) continue;
    if (row.Make == fmShared)
      MakeSharedFolder(*row.Field);
    else
      MakeFolder(*row.Field);
  }
  // The temporary folder always belongs to the current version.
  FTempRootPath = T + u"krvan/lm/" + GetAppFolder(CurrentVersion);
  FTempPath = FTempRootPath + u"temp/";

  // Bible settings that earlier builds kept in the data cache move to the settings folder.
  const String oldBibleSettings = FLocalUserDataPath + u"BibleSettings" + u".ini";
  if (FileExists(oldBibleSettings) && !FileOrFolderExists(BibleSettingsFile()))
    RenameFile(oldBibleSettings, BibleSettingsFile());

  OpenTempLock();

  if (current) {
    try {
      ReadOrCreateID(u"Computer", ComputerIDFile(), FComputerUID);
      ReadOrCreateID(u"User", UserIDFile(), FUserID);
    } catch (...) {
      CloseTempLock();
      throw;
    }
  }
}

TlmFileMgr::~TlmFileMgr() {
  CloseTempLock();
  FActiveProfile.reset();
}

void TlmFileMgr::OpenTempLock() {
  try {
    // The mutex keeps a last instance's clean-up and a new instance's open apart.
    Ref<TkvMutex> mutex = TkvMutex::Lock(STempMutexName, kInfinite);
    OpenLockFile(FTempPath + u"tmp.lck", FTempLock, 0, false);
  } catch (const Exception&) {
    // Without the shared lock the temporary folder is only not kept from a last instance's clean-up.
  }
}

void TlmFileMgr::CloseTempLock() {
  // A manager that never held the lock cannot tell whether others use the folder: it
  // leaves the folder alone.
  if (!FTempLock.Locked) return;
  try {
    Ref<TkvMutex> mutex = TkvMutex::Lock(STempMutexName, kInfinite);
    // The lock file goes only when no other instance holds it: this is the last one.
    if (CloseLockFile(FTempLock)) DeleteFilesAndFolder(FTempPath + u"*.*", false);
  } catch (const Exception&) {
    // Runs at shut-down: a temporary folder left behind is cleared by the next last instance.
  }
}

std::unique_ptr<TlmFileMgr> TlmFileMgr::CreateQuick(int32_t Version) { return std::make_unique<TlmFileMgr>(Version); }

std::unique_ptr<TlmFileMgr> TlmFileMgr::Create(int32_t Version) {
  auto m = CreateQuick(Version);
  m->CheckForConversion();
  return m;
}

std::unique_ptr<TlmFileMgr> TlmFileMgr::CreateFileMgrDefaultProfile() {
  auto m = Create(CurrentVersion);
  m->SetSilentMode(true);
  m->SetIgnoreDBVer(true);
  m->LoadDefaultProfile();
  return m;
}

void TlmFileMgr::CheckForConversion() {
  if (FVersion != CurrentVersion) return;
  if (TlmConvertSettingsMethod convert = GConvertSettings.load()) convert(*this);
}

void TlmFileMgr::RegisterConvertSettingsMethod(TlmConvertSettingsMethod Method) noexcept { GConvertSettings = Method; }

std::unique_ptr<TlmFileMgr> TlmFileMgr::CreateLastVersion(const TlmFileMgr& FileMgr) {
  for (int32_t v = FileMgr.Version() - 1; v >= 5; --v) {
    auto m = Create(v);
    if (DirectoryExists(m->ProfilesPath())) return m;
  }
  return nullptr;
}

String TlmFileMgr::GetAppFolder(int32_t Version) {
  switch (Version) {
    case 5: return String();
    case 6: return u"v6.1/";
    case 7: return u"v7/";
    default: return u"v8/";
  }
}

String TlmFileMgr::GetNewPresentationDir() {
  return IncludeTrailingPathDelimiter(CreateUniqueSubDir(FTempPath, u"pres-"));
}

std::unique_ptr<TlmProfile> TlmFileMgr::TakeActiveProfile(std::unique_ptr<TlmProfile> Profile) {
  std::swap(FActiveProfile, Profile);
  return Profile;
}

String TlmFileMgr::ComputerSettingsFile() const { return FComputerSettingsPath + u"ComputerSettings" + u".ini"; }
String TlmFileMgr::OldComputerSettingsFile() const { return FOldComputerSettingsPath + u"ComputerSettings" + u".ini"; }
String TlmFileMgr::ComputerIDFile() const { return FComputerSettingsPath + u"ComputerID" + u".ini"; }
String TlmFileMgr::HotKeySettingsFile() const { return FComputerSettingsPath + u"HotKeys.2" + u".ini"; }
String TlmFileMgr::RemoteControlSettingsFile() const {
  return FComputerSettingsPath + u"RemoteControlSettings" + u".ini";
}
String TlmFileMgr::UserIDFile() const { return FLocalUserSettingsPath + u"UserID" + u".ini"; }
String TlmFileMgr::UserSettingsFile() const { return FLocalUserSettingsPath + u"UserSettings" + u".ini"; }
String TlmFileMgr::WindowSettingsFile() const { return FLocalUserSettingsPath + u"WindowSettings" + u".ini"; }
String TlmFileMgr::HistoryFile() const { return FLocalUserSettingsPath + u"History" + u".ini"; }
String TlmFileMgr::BibleSettingsFile() const { return FLocalUserSettingsPath + u"BibleSettings" + u".ini"; }
String TlmFileMgr::WebVarsComputerFile() const { return FComputerDataCache + u"webvars" + u".ini"; }
String TlmFileMgr::WebVarsUserFile() const { return FLocalUserDataPath + u"webvars" + u".ini"; }

#define LM_PROFILE_GETTER(Name, Member) \
  String TlmFileMgr::Name() const { return FActiveProfile ? FActiveProfile->Member() : String(); }

LM_PROFILE_GETTER(ActiveProfileName, CurrentProfile)
LM_PROFILE_GETTER(ProfileUID, ProfileUID)
LM_PROFILE_GETTER(DatabaseRootPath, DatabaseRootPath)
LM_PROFILE_GETTER(MediaDataPath, MediaDataPath)
LM_PROFILE_GETTER(DataCacheTempPath, DataCacheTempPath)
LM_PROFILE_GETTER(PosterFramePath, PosterFramePath)
LM_PROFILE_GETTER(ThumbnailPath, ThumbnailPath)
LM_PROFILE_GETTER(OldDatabaseRootPath, OldDatabaseRootPath)
LM_PROFILE_GETTER(OldDataPath, OldDataPath)
LM_PROFILE_GETTER(ResourceRoot, ResourceRoot)
LM_PROFILE_GETTER(ResAudioPath, ResAudioPath)
LM_PROFILE_GETTER(ResImagePath, ResImagePath)
LM_PROFILE_GETTER(ResPresentationPath, ResPresentationPath)
LM_PROFILE_GETTER(ResVideoPath, ResVideoPath)
LM_PROFILE_GETTER(ResThemePath, ResThemePath)
LM_PROFILE_GETTER(ResSchedulePath, ResSchedulePath)
LM_PROFILE_GETTER(SharedDataInstPath, SharedDataInstPath)
LM_PROFILE_GETTER(SharedDataOptionsPath, SharedDataOptionsPath)
LM_PROFILE_GETTER(SharedDataOptionsProfilePath, SharedDataOptionsProfilePath)
LM_PROFILE_GETTER(SharedDataOptionsProfileDataPath, SharedDataOptionsProfileDataPath)
LM_PROFILE_GETTER(SharedDataOptionsThumbnailPath, SharedDataOptionsThumbnailPath)
LM_PROFILE_GETTER(SharedDataLocksPath, LocksPath)
LM_PROFILE_GETTER(SharedDataOptionsLiveFile, SharedDataOptionsProfileLive)
LM_PROFILE_GETTER(SharedDataOptionsAltFile, SharedDataOptionsProfileAlt)
LM_PROFILE_GETTER(SharedDataOptionsFoldBackFile, SharedDataOptionsProfileFoldBack)
LM_PROFILE_GETTER(SharedDataOptionsLiveNurseryFile, SharedDataOptionsProfileLiveNursery)
LM_PROFILE_GETTER(SharedDataOptionsLiveMessageFile, SharedDataOptionsProfileLiveMessage)
LM_PROFILE_GETTER(SharedDataOptionsFoldBackMessageFile, SharedDataOptionsProfileFoldBackMessage)
LM_PROFILE_GETTER(SharedDataOptionsAltOutMessageFile, SharedDataOptionsProfileAltOutMessage)
LM_PROFILE_GETTER(SharedDataOptionsAltOutNurseryFile, SharedDataOptionsProfileAltOutNursery)

#undef LM_PROFILE_GETTER

String TlmFileMgr::FileBuilderLockFileName(const String& Folder) const {
  const String Locks = SharedDataLocksPath();
  size_t End = Folder.size();
  while (End > 0 && (Folder[End - 1] == u'/' || Folder[End - 1] == u'\\')) --End;
  size_t Start = End;
  while (Start > 0 && Folder[Start - 1] != u'/' && Folder[Start - 1] != u'\\') --Start;
  const String Name = Folder.substr(Start, End - Start);
  if (Locks.empty() || Name.empty() || Name == u"." || Name == u"..") return String();
  return Locks + u"fb." + LowerCase(Name) + u".lck";
}

String TlmFileMgr::DataPath() const {
  if (!FDataPathOverride.empty()) return FDataPathOverride;
  return FActiveProfile ? FActiveProfile->DataPath() : String();
}

// ---------------------------------------------------------------------------
// Identity
// ---------------------------------------------------------------------------

void TlmFileMgr::ReadOrCreateID(const String& Kind, const String& IDFile, String& Target) {
  if (!FileExists(IDFile)) {
    // An id survives an upgrade: the newest older version's file is taken over.
    if (std::unique_ptr<TlmFileMgr> last = CreateLastVersion(*this))
      CopyFileIfNeeded(ExtractFilePath(IDFile), Kind == u"Computer" ? last->ComputerIDFile() : last->UserIDFile());
  }
  SetFileAttrSafe(IDFile, kvFileAttrHidden);  // writable while it is read and perhaps written
  try {
    TkvOptionsFile file(IDFile, false);
    file.SetTree(Kind + u"_Settings");
    Target = file.ReadString(Kind + u"ID");
    if (Target.empty()) {
      TGUID guid;
      CreateGUID(guid);
      Target = GUIDToString(guid);
      file.WriteString(Kind + u"ID", Target);
      file.SaveChanges();
    }
  } catch (...) {
    SetFileAttrSafe(IDFile, kvFileAttrHidden | kvFileAttrReadOnly);
    throw;
  }
  SetFileAttrSafe(IDFile, kvFileAttrHidden | kvFileAttrReadOnly);
}

void TlmFileMgr::UpdateComputerRowID() {
  int64_t rowID = 0;
  if (FActiveProfile) {
    try {
      std::unique_ptr<TkvSQLDB> db = OpenDataDB(DataPath(), u"Computers.db");
      if (db) {
        db->BeginTransactionImmediate();
        try {
          std::unique_ptr<TkvDataSet> table = db->ExecSQLResultTable(SQLFormat(
              u"SELECT rowid, computer_uid FROM computer WHERE computer_uid=%s", {QuoteString(FComputerUID)}));
          if (table->RecordCount() == 0) {
            table->AddRecord();
            table->AddField(u"computer_uid", dtStr)->SetAsString(FComputerUID);
            db->Insert(*table, u"computer", u"rowid");
            rowID = db->GetLastInsertRowID();
            db->Commit();
          } else {
            table->First();
            rowID = table->FieldByName(u"rowid")->AsInt64();
            db->Rollback();
          }
        } catch (const Exception&) {
          RollbackQuietly(*db);
          rowID = 0;
        }
      }
    } catch (const Exception&) {
      rowID = 0;
    }
  }
  FComputerRowID = rowID;
}

void TlmFileMgr::GetUserInfo(const String& UserName, TDateTime LoginDate, int64_t& UserRowID, int32_t& UserSeqID,
                             int64_t& UserRunCount) {
  UserRowID = 0;
  UserSeqID = 0;
  UserRunCount = 1;
  try {
    std::unique_ptr<TkvSQLDB> db = OpenDataDB(DataPath(), u"Users.db");
    if (!db) return;
    db->BeginTransactionImmediate();
    try {
      std::unique_ptr<TkvDataSet> table = db->ExecSQLResultTable(SQLFormat(
          u"SELECT rowid, user_uid, user_name, last_login_date, seq_id, run_count FROM user WHERE user_uid=%s",
          {QuoteString(FUserID)}));
      if (table->RecordCount() == 0) {
        table->AddRecord();
        table->AddField(u"user_uid", dtStr)->SetAsString(FUserID);
      } else {
        table->First();
        UserRowID = table->FieldByName(u"rowid")->AsInt64();
        UserRunCount = table->FieldByName(u"run_count")->AsInt64() + 1;
      }
      TkvField* seq = table->AddField(u"seq_id", dtInt);
      if (seq->AsInt64() == 0) seq->SetAsInt64(db->ExecSQLResultInt(u"SELECT max(seq_id) FROM user") + 1);
      table->AddField(u"user_name", dtStr)->SetAsString(UserName);
      table->AddField(u"last_login_date", dtDateTime)->SetAsDateTime(LoginDate);
      table->AddField(u"run_count", dtInt64)->SetAsInt64(UserRunCount);
      UserSeqID = static_cast<int32_t>(seq->AsInt64());
      if (UserRowID != 0) {
        db->Update(*table, u"user", u"rowid");
      } else {
        db->Insert(*table, u"user", u"rowid");
        UserRowID = db->GetLastInsertRowID();
      }
      db->Commit();
    } catch (const Exception&) {
      RollbackQuietly(*db);
    }
  } catch (const Exception&) {
    // The user row is bookkeeping only: a database that cannot be opened keeps the defaults.
  }
}

// ---------------------------------------------------------------------------
// The process's file manager
// ---------------------------------------------------------------------------

namespace {

struct TGlobalFileMgr {
  std::unique_ptr<TlmFileMgr> Mgr;
  bool Checked = false;
};

std::atomic<bool> GGlobalMade{false};

TGlobalFileMgr& GlobalFileMgr() {
  // Initialised from the new manager, so that it is destroyed before the services that
  // the manager's construction started.
  static TGlobalFileMgr G{TlmFileMgr::CreateQuick(0)};
  GGlobalMade = true;
  return G;
}

}  // namespace

TlmFileMgr* GetFileMgr() {
  TGlobalFileMgr& g = GlobalFileMgr();
  if (!g.Checked) {
    g.Checked = true;
    if (g.Mgr) g.Mgr->CheckForConversion();
  }
  return g.Mgr.get();
}

void FreeFileMgr() {
  if (GGlobalMade) GlobalFileMgr().Mgr.reset();
}

// ---------------------------------------------------------------------------
// TlmProfile
// ---------------------------------------------------------------------------

TlmProfile::TlmProfile(TlmFileMgr& FileMgr) : FFileMgr(FileMgr) {}

TlmProfile::~TlmProfile() { UnLockDB(); }

int32_t TlmProfile::LoadByName(const String& ProfileName) {
  if (!IsPlainFileName(ProfileName)) return plrNoProfileFile;
  return LoadByFile(ProfileName + u".lmp");
}

// The library's paths below its data folder D for the options set O; every folder is
// made and shared.
void TlmProfile::SetLibraryPaths(const String& D, const String& O) {
  const String& V = FFileMgr.DataAppMajorVer();
  FOldDatabaseRootPath = D + u"Databases/";
  FOldDataPath = FOldDatabaseRootPath + u"Data/";
  FOldDataOptionsPath = D + u"Options/";
  FOldDataOptionsFile = D + u"Options/" + O + u".lmo";
  FResourceRoot = D + u"Resources/";

  FSharedDataInstPath = D + V;
  FSharedDataOptionsPath = D + V + u"Options/";
  FSharedDataOptionsProfilePath = FSharedDataOptionsPath + O + u".lmo" + u"/";
  FSharedDataOptionsProfileDataPath = FSharedDataOptionsProfilePath + u"Data/";
  FSharedDataOptionsProfileArchivePath = FSharedDataOptionsProfilePath + u"Archive/";
  const String& sd = FSharedDataOptionsProfileDataPath;
  FSharedDataOptionsProfileLive = sd + u"Live.Settings" + u".db";
  FSharedDataOptionsProfileAlt = sd + u"Alt.Settings" + u".db";
  FSharedDataOptionsProfileFoldBack = sd + u"Foldback.Settings" + u".db";
  FSharedDataOptionsProfileLiveNursery = sd + u"LiveNursery.Settings" + u".db";
  FSharedDataOptionsProfileLiveMessage = sd + u"LiveMessage.Settings" + u".db";
  FSharedDataOptionsProfileFoldBackMessage = sd + u"FoldbackMessage.Settings" + u".db";
  FSharedDataOptionsProfileAltOutMessage = sd + u"AltOutMessage.Settings" + u".db";
  FSharedDataOptionsProfileAltOutNursery = sd + u"AltOutNursery.Settings" + u".db";
  FSharedDataOptionsThumbnailPath = FSharedDataOptionsProfilePath + u"Thumbnails/";
  MakeSharedFolder(FSharedDataOptionsProfilePath);
  MakeSharedFolder(FSharedDataOptionsThumbnailPath);
  MakeSharedFolder(FSharedDataOptionsProfileDataPath);
  MakeSharedFolder(FSharedDataOptionsProfileArchivePath);

  FDatabaseRootPath = D + V + u"Databases/";
  FDataPath = FDatabaseRootPath + u"Data/";
  FArchivePath = FDatabaseRootPath + u"Archive/";
  FLocksPath = FDatabaseRootPath + u"Locks/";
  MakeSharedFolder(FDataPath);
  MakeSharedFolder(FArchivePath);
  MakeSharedFolder(FLocksPath);

  FDataCachePath = D + V + u"Datacache/";
  FDataCacheTempPath = FDataCachePath + u"temp/";
  FPosterFramePath = FDataCachePath + u"Posterframes/";
  FThumbnailPath = FDataCachePath + u"Thumbnails/";
  MakeSharedFolder(FDataCachePath);
  MakeSharedFolder(FDataCacheTempPath);
  MakeSharedFolder(FPosterFramePath);
  MakeSharedFolder(FThumbnailPath);

  FResVideoPath = FResourceRoot + u"Videos/";
  MakeSharedFolder(FResVideoPath);
  FResImagePath = FResourceRoot + u"Images/";
  MakeSharedFolder(FResImagePath);
  FResAudioPath = FResourceRoot + u"Audio/";
  MakeSharedFolder(FResAudioPath);
  FResPresentationPath = FResourceRoot + u"Presentations/";
  MakeSharedFolder(FResPresentationPath);
  FResThemePath = FResourceRoot + u"Themes/";
  MakeSharedFolder(FResThemePath);
  FResSchedulePath = FResourceRoot + u"Schedules/";
  MakeSharedFolder(FResSchedulePath);
  FMediaDataPath = FResourceRoot + u"SharedMedia/";
  MakeSharedFolder(FMediaDataPath);
  // The folders made on the way down are shared as well.
  for (const String* parent : {&FResourceRoot, &FSharedDataInstPath, &FSharedDataOptionsPath, &FDatabaseRootPath})
    if (DirectoryExists(*parent)) GrantFullAccess(*parent);
}

int32_t TlmProfile::LoadByFile(const String& Profile) {
  if (!IsPlainFileName(Profile) || !FileExists(FFileMgr.ProfilesPath() + Profile)) return plrNoProfileFile;
  TlmProfileRec rec;
  TlmProfilesMgr(FFileMgr).GetProfileDataByFile(Profile, rec);
  const String D = ResolveDataFolder(rec.DataInstPath);
  if (D.empty()) return plrNoDataFolder;
  // The options set names a folder inside the library: a name that would lead out of it
  // is no options set.
  if (!IsPlainFileName(rec.Options)) return plrNoOptions;
  MakeSharedFolder(D);
  FAppInstDataDir = D;

  SetLibraryPaths(D, rec.Options);

  if (!CheckFileAccess(D)) return plrNoAccess;
  FProfileUID = rec.Id;
  FCurrentProfile = rec.Name;
  FDesiredLocale = rec.DesiredLocale;
  return plrLoaded;
}

bool TlmProfile::LockDB(TlmProfileLockType LockType) {
  FLockDBErrorNo = 0;
  UnLockDB();
  if (LockType == pltNone) return true;
  if (!LockDBLow(LockType)) {
    UnLockDB();
    return false;
  }
  return true;
}

bool TlmProfile::LockDBLow(TlmProfileLockType LockType) {
  const bool exclusive = LockType == pltExclusive || LockType == pltExclusiveWithOld;
  if (!TakeProtocolFiles(LockType)) return false;

  uint8_t marker = 0;
  if (::pread(FDBInfoFP.Get(), &marker, 1, 0) != 1) marker = 0;
  TkvFileList clients;
  const int32_t c = CountLiveClients(clients);
  if (marker != 1) {
    if (c > 0) {
      FLockDBErrorNo = lmDBLockErrUnmarked;
      return false;
    }
    const uint8_t one = 1;
    if (::pwrite(FDBInfoFP.Get(), &one, 1, 0) != 1) {
      // The lock itself still holds; only the marker for later clients is missing.
    }
  }
  if (!RegisterClient(LockType, clients)) return false;

  if (!exclusive || c > 0) {
    ReleaseDBLockFile(FDBInfoFP, nullptr);
    if (exclusive) FLockDBErrorNo = lmDBLockErrOthersPresent;
  }

  switch (LockType) {
    case pltUseLock: return FDBClientFP.Valid();
    case pltExclusive:
    case pltExclusiveWithOld: return FDBInfoFP.Valid();
    case pltOptions: return FDBOptionsFP.Valid();
    default: return false;
  }
}

// The protocol file, and for pltExclusiveWithOld the old layout's file.
bool TlmProfile::TakeProtocolFiles(TlmProfileLockType LockType) {
  if (FLocksPath.empty()) {
    FLockDBErrorNo = lmDBLockErrProtocol;
    return false;
  }
  FDBInfoFP = OpenDBLockFile(FLocksPath + u"Protocol.elck");
  if (!FDBInfoFP) {
    FLockDBErrorNo = lmDBLockErrProtocol;
    return false;
  }
  if (LockType == pltExclusiveWithOld && DirectoryExists(FOldDatabaseRootPath)) {
    // Programs of the version-5 layout hold this file while they use the library.
    FDBOldInfoFP = OpenDBLockFile(FOldDatabaseRootPath + u"dbInfo.dat");
    if (!FDBOldInfoFP) {
      FLockDBErrorNo = lmDBLockErrOldLayout;
      return false;
    }
  }
  return true;
}

// Registered clients: files nobody holds any more are removed, the live ones left in
// Clients and counted (the outgoing profile of this program's switch not).
int32_t TlmProfile::CountLiveClients(TkvFileList& Clients) const {
  Clients.AddSource(FLocksPath + u"*" + u".ulck", kvFileAttrAnyFile & ~kvFileAttrDirectory, false);
  for (int32_t i = Clients.Count() - 1; i >= 0; --i)
    if (RemoveIfStale(Clients.GetItem(i)->FullName)) Clients.Delete(i);
  int32_t c = Clients.Count();
  if (c == 1 && ReplacedProfile && SameText(Clients.GetItem(0)->FullName, ReplacedProfile->DBClientFileName())) c = 0;
  return c;
}

// A use or options lock registers as the lowest free client number; an options lock
// also takes "profile.lck".
bool TlmProfile::RegisterClient(TlmProfileLockType LockType, TkvFileList& Clients) {
  if (LockType != pltUseLock && LockType != pltOptions) return true;
  Clients.Sort();
  const int32_t n = NextClientNumber(Clients);
  FDBClientFileName = FLocksPath + u"Client (" + Format(u"%d)", {n}) + u".ulck";
  FDBClientFP = OpenDBLockFile(FDBClientFileName);
  if (!FDBClientFP) {
    FLockDBErrorNo = lmDBLockErrClient;
    FDBClientFileName.clear();
    return false;
  }
  if (LockType == pltOptions) {
    FDBOptionsFileName = FLocksPath + u"profile" + u".lck";
    FDBOptionsFP = OpenDBLockFile(FDBOptionsFileName);
    if (!FDBOptionsFP) {
      FLockDBErrorNo = lmDBLockErrOptions;
      FDBOptionsFileName.clear();
      return false;
    }
  }
  return true;
}

void TlmProfile::UnLockDB() {
  ReleaseDBLockFile(FDBOldInfoFP, nullptr);
  ReleaseDBLockFile(FDBOptionsFP, &FDBOptionsFileName);
  ReleaseDBLockFile(FDBClientFP, &FDBClientFileName);
  ReleaseDBLockFile(FDBInfoFP, nullptr);  // the protocol file stays
}

bool TlmProfile::LockDBMsg(TlmFileMgr& FileMgr, TlmProfileLockType LockType) {
  for (;;) {
    if (LockDB(LockType)) return true;
    if (FileMgr.SilentMode()) return false;
    String msg;
    switch (FLockDBErrorNo) {
      case lmDBLockErrUnmarked: msg = SDBAccessMac; break;
      case lmDBLockErrOldLayout:
      case lmDBLockErrProtocol:
      case lmDBLockErrOthersPresent:
      case lmDBLockErrOptions:
        msg = (LockType == pltUseLock || LockType == pltOptions) ? SDBAccessUpdating : SDBAccessOthers;
        break;
      default: msg = SDBAccessGeneral; break;
    }
    const int32_t answer = TkvMessageDlg::kvMessageDlgEx(SDBAccessErrorTitle, msg, mtWarning, {},
                                                         {{SRetry, mrRetry}, {SCancel, mrCancel}}, 0, mrCancel);
    if (answer != mrRetry) return false;
  }
}

// ---------------------------------------------------------------------------
// TlmProfilesMgr
// ---------------------------------------------------------------------------

String TlmProfilesMgr::GetNextProfileName() {
  String candidate = SNewProfile;
  int32_t n = 1;
  while (ProfileExistsByName(candidate)) {
    ++n;
    candidate = String(SNewProfile) + u" (" + IntToStr(n) + u")";
  }
  return candidate;
}

bool TlmProfilesMgr::CreateNewProfile(const String& ProfileName, const String& Location, const String& OptionsName,
                                      const String& LocaleName, bool CreateFolder) {
  if (!IsPlainFileName(ProfileName)) {
    TkvMessageDlg::kvMessageDlg(SProfileNameChars, mtWarning, TMsgDlgButtons{mbOK}, 0, mrOk);
    return false;
  }
  if (FileOrFolderExists(FFileMgr.ProfilesPath() + ProfileName + u".lmp")) {
    TkvMessageDlg::kvMessageDlg(SProfileExists, mtWarning, TMsgDlgButtons{mbOK}, 0, mrOk);
    return false;
  }
  TlmProfileRec rec;
  rec.Name = ProfileName;
  rec.DataInstPath = Location;
  rec.Options = OptionsName;
  rec.DesiredLocale = LocaleName;
  return SaveProfileData(rec, CreateFolder);
}

bool TlmProfilesMgr::UpdateProfile(const String& ProfileName, const String& NewName, const String& DataInstPath,
                                   const String& Options, const String& LocaleName) {
  if (!IsPlainFileName(NewName) || !IsPlainFileName(ProfileName)) {
    TkvMessageDlg::kvMessageDlg(SProfileNameChars, mtWarning, TMsgDlgButtons{mbOK}, 0, mrOk);
    return false;
  }
  const String& folder = FFileMgr.ProfilesPath();
  // Any change of the name renames the file, a change of letter case too: file names that
  // differ in case are different files here, and the file is read back by its new name.
  if (ProfileName != NewName && !OSRenameNoReplace(folder + ProfileName + u".lmp", folder + NewName + u".lmp")) {
    TkvMessageDlg::kvMessageDlg(SProfileExists, mtWarning, TMsgDlgButtons{mbOK}, 0, mrOk);
    return false;
  }
  TlmProfileRec rec;
  GetProfileDataByName(NewName, rec);
  rec.Name = NewName;
  rec.Options = Options;
  rec.DataInstPath = IncludeTrailingDelimiterEx(DataInstPath);
  rec.DesiredLocale = LocaleName;
  return SaveProfileData(rec, false);
}

bool TlmProfilesMgr::DeleteProfileByName(const String& ProfileName) {
  return IsPlainFileName(ProfileName) && DeleteProfileByFile(ProfileName + u".lmp");
}

bool TlmProfilesMgr::DeleteProfileByFile(const String& Profile) {
  return IsPlainFileName(Profile) && DeleteFile(FFileMgr.ProfilesPath() + Profile);
}

bool TlmProfilesMgr::GetProfileDataByName(const String& ProfileName, TlmProfileRec& AProfileRec) {
  if (!IsPlainFileName(ProfileName)) {
    AProfileRec = TlmProfileRec();
    return false;
  }
  return GetProfileDataByFile(ProfileName + u".lmp", AProfileRec);
}

bool TlmProfilesMgr::GetProfileDataByFile(const String& Profile, TlmProfileRec& AProfileRec) {
  AProfileRec = TlmProfileRec();
  if (!IsPlainFileName(Profile)) return false;
  TkvOptionsFile file(FFileMgr.ProfilesPath() + Profile, false);
  file.SetTree(u"Profile");
  AProfileRec.Name = ChangeFileExt(Profile, String());
  AProfileRec.Id = file.ReadString(u"Id");
  AProfileRec.DataInstPath = file.ReadString(u"AppInstDataDir");
  AProfileRec.Options = file.ReadString(u"Options");
  AProfileRec.DesiredLocale = file.ReadString(u"DesiredLocale", kvNoLocaleSelected);
  return true;
}

bool TlmProfilesMgr::SaveProfileData(const TlmProfileRec& AProfileRec, bool CreateFolder) {
  if (!IsPlainFileName(AProfileRec.Name)) return false;
  TkvOptionsFile file(FFileMgr.ProfilesPath() + AProfileRec.Name + u".lmp", false);
  file.SetTree(u"Profile");
  file.WriteString(u"Id", AProfileRec.Id.empty() ? NewGUIDString() : AProfileRec.Id);
  file.WriteString(u"AppInstDataDir", AProfileRec.DataInstPath);
  file.WriteString(u"Options", AProfileRec.Options);
  file.WriteString(u"DesiredLocale", AProfileRec.DesiredLocale);
  file.SaveChanges();
  if (CreateFolder) {
    const String folder = ResolveDataFolder(AProfileRec.DataInstPath);
    if (!folder.empty()) {
      MakeFolder(folder);
      GrantFullAccess(folder);
    }
  }
  return true;
}

bool TlmProfilesMgr::ProfileExistsByName(const String& ProfileName) {
  return IsPlainFileName(ProfileName) && FileExists(FFileMgr.ProfilesPath() + ProfileName + u".lmp");
}

bool TlmProfilesMgr::ProfileExistsByFile(const String& Profile) { return FileExists(Profile); }

void TlmProfilesMgr::GetProfilesList(TStrings& AProfilesList) {
  FillNameList(FFileMgr.ProfilesPath() + u"*" + u".lmp", AProfilesList);
}

void TlmProfilesMgr::GetOptionsList(const String& DataInstPath, TStrings& AOptionsList) {
  FillNameList(IncludeTrailingDelimiterEx(DataInstPath) + FFileMgr.DataAppMajorVer() + u"Options/" + u"*" + u".lmo",
               AOptionsList);
}

void TlmProfilesMgr::GetOldOptionsList(const String& DataInstPath, TStrings& AOptionsList) {
  FillNameList(IncludeTrailingDelimiterEx(DataInstPath) + u"Options/" + u"*" + u".lmo", AOptionsList);
}

bool TlmProfilesMgr::ValidProfileInstance(const String& InstancePath) {
  const String p = ResolveDataFolder(InstancePath);
  if (p.empty()) return false;
  const String& v = FFileMgr.DataAppMajorVer();
  const String databases = p + v + u"Databases/";
  return DirectoryExists(p + u"Resources/") && DirectoryExists(p + v + u"Options/") && DirectoryExists(databases) &&
         !IsFolderEmpty(databases);
}

bool TlmProfilesMgr::ValidOldProfileInstance(const String& InstancePath) {
  const String p = ResolveDataFolder(InstancePath);
  if (p.empty()) return false;
  const String databases = p + u"Databases/";
  return DirectoryExists(p + u"Resources/") && DirectoryExists(p + u"Options/") && DirectoryExists(databases) &&
         !IsFolderEmpty(databases);
}

// ---------------------------------------------------------------------------
// Profile switching
// ---------------------------------------------------------------------------

namespace {

struct TProfileCheck {
  // Lock guards Method.
  std::mutex Lock;
  TlmFileMgr::TlmProfileCheckMethod Method;
};

TProfileCheck& ProfileCheck() {
  static TProfileCheck C;
  return C;
}

const char16_t* const kDefaultProfileName = u"Default";

// Profile switches run on the main thread only.
bool& SwitchRunning() {
  static bool Running = false;
  return Running;
}

}  // namespace

void TlmFileMgr::RegisterProfileCheckMethod(TlmProfileCheckMethod Method) {
  std::lock_guard<std::mutex> G(ProfileCheck().Lock);
  ProfileCheck().Method = std::move(Method);
}

int32_t TlmFileMgr::LoadProfileByFile(const String& Profile) {
  const TCursor Saved = SwapCursor(crHourGlass);
  struct TRestore {
    TCursor C;
    ~TRestore() { SwapCursor(C); }
  } Restore{Saved};
  auto P = std::make_unique<TlmProfile>(*this);
  const int32_t Loaded = P->LoadByFile(Profile);
  if (Loaded != plrLoaded) return Loaded;
  return SetActiveProfile(std::move(P));
}

int32_t TlmFileMgr::LoadProfileByName(const String& ProfileName) { return LoadProfileByFile(ProfileName + u".lmp"); }

int32_t TlmFileMgr::LoadDefaultProfile() {
  const String Section = IncludeTrailingPathDelimiter(GetProgramDir());
  String Value;
  {
    TkvOptionsFile History(HistoryFile(), false);
    History.SetTree(Section);
    Value = History.ReadString(u"default_profile");
  }
  String Entry =
      u"LoadDefaultProfile: " + HistoryFile() + u"\r\nRead from Section: " + Section + u"\r\ndefault_profile=" + Value;
  if (Value.empty()) {
    Entry += u"\r\nNo default profile found in ini.";
    TlmProfilesMgr Mgr(*this);
    TStringList Profiles;
    Mgr.GetProfilesList(Profiles);
    if (Profiles.Count() == 0) {
      Mgr.CreateNewProfile(kDefaultProfileName, FSharedPath + kDefaultProfileName + u"/", kDefaultProfileName, u"",
                           true);
      Value = String(kDefaultProfileName) + u".lmp";
    } else if (Profiles.Count() == 1) {
      Value = Profiles[0] + u".lmp";
    } else {
      return plrNoDefault;
    }
  }
  Entry += u"\r\nLoading: " + Value;
  TroubleshootingLog().AddListFromString(Entry);
  return LoadProfileByFile(Value);
}

int32_t TlmFileMgr::SetActiveProfile(std::unique_ptr<TlmProfile> Value) {
  // A switch is running (ReplacedProfile alone misses a switch that starts without an
  // active profile): Value is dropped.
  if (ReplacedProfile || SwitchRunning()) return 1;
  SwitchRunning() = true;
  struct TEndSwitch {
    ~TEndSwitch() { SwitchRunning() = false; }
  } EndSwitch;
  TlmProfileCheckMethod Check;
  {
    std::lock_guard<std::mutex> G(ProfileCheck().Lock);
    Check = ProfileCheck().Method;
  }
  std::unique_ptr<TlmProfile> Old;
  int32_t Result = 1;
  // Set once Value is the active profile: only then is there anything to swap back.
  bool Swapped = false;
  ReplacedProfile = FActiveProfile.get();
  try {
    if (FOnBeforeChange) FOnBeforeChange(this);
    if (Value && !FIgnoreDBVer) {
      // The same library must be lockable again by the check: free the outgoing profile
      // (profiles without an id are never taken for the same one).
      if (FActiveProfile && !Value->ProfileUID().empty() && FActiveProfile->ProfileUID() == Value->ProfileUID()) {
        FActiveProfile.reset();
        ReplacedProfile = nullptr;
      }
      Old = std::move(FActiveProfile);
      FActiveProfile = std::move(Value);
      Swapped = true;
      if (Check && !Check(*this, *FActiveProfile)) throw EAbort(u"Operation aborted");
    } else {
      Old = std::move(FActiveProfile);
      FActiveProfile = std::move(Value);
      Swapped = true;
    }
    if (FOnChange) FOnChange(this);
    UpdateDefaultProfile();
    Old.reset();
    ReplacedProfile = nullptr;
    Result = 0;
  } catch (...) {
    // The switch is refused (result 1) whatever raised; the profile that was active on
    // entry stays or becomes active again, with its locks.
    std::unique_ptr<TlmProfile> Failed;
    if (Swapped) {
      Failed = std::move(FActiveProfile);
      FActiveProfile = std::move(Old);
    }
    ReplacedProfile = nullptr;
    Failed.reset();
    Value.reset();
  }
  if (FOnAfterChange) FOnAfterChange(this);
  if (Result == 0) UpdateComputerRowID();
  return Result;
}

void TlmFileMgr::UpdateDefaultProfile() {
  if (!FActiveProfile || FActiveProfile->CurrentProfile().empty() || FSilentMode) return;
  const String Section = IncludeTrailingPathDelimiter(GetProgramDir());
  const String Name = FActiveProfile->CurrentProfile() + u".lmp";
  TkvOptionsFile History(HistoryFile(), false);
  History.SetTree(Section);
  History.WriteString(u"default_profile", Name);
  History.SaveChanges();
  TroubleshootingLog().AddListFromString(u"UpdateDefaultProfile: " + HistoryFile() + u"\r\nWrote to Section: " +
                                         Section + u"\r\nProfile path: " + Name + u"\r\ndefault_profile=" +
                                         History.ReadString(u"default_profile"));
}
