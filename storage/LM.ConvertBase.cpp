/*
 * Decides what a data folder needs from version.dat, the locale file and the databases present,
 * builds fresh databases in a temporary folder and then puts them in place. ConvertType caches the
 * decision, and Convert picks the path for the type it is handed. An upgrade runs prepare,
 * compare, copy, UpgradeStep, locale and swap in that order, each step relying on what the one
 * before left under FTempPath. FConvertList carries the copy plan from comparison to copy. A
 * marker file in the temporary folder records whether it may be deleted, so it is written and
 * removed at fixed points around the renames.
 */
#include "LM.ConvertBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "KV.DataSet.h"
#include "KV.FileList.h"
#include "KV.FileUtils.h"
#include "KV.Globals.h"
#include "KV.Locale.h"
#include "KV.LogList.h"
#include "KV.SQLSavepoint.h"
#include "KV.SQLDB.h"
#include "KV.VersionInfo.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "OS.Rename.h"
#include "System.Classes.h"
#include "System.DateUtils.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

// The single wait between the two attempts of a rename step; it blocks the calling thread.
constexpr uint32_t kRetryPauseMs = 500;

// The empty file that marks a temporary folder as the converter's own, so that it may
// be cleared. It is removed before the folder is renamed into place.
const String kTempMarker = u".conversion-temp";

// The quoted form of a name in SQL text: double quotes, an inner one doubled.
String QuoteIdent(const String& Name) { return SQLQuotedName(Name); }

// Strips trailing delimiters but keeps the last character, so "/a/tmp//" gives "/a/tmp" and "/"
// stays "/". Callers append suffixes such as " (old data)" to the result, and lstat would follow a
// symbolic link if the delimiter stayed.
String WithoutDelimiter(const String& Path) {
  String P = Path;
  while (P.size() > 1 && P.back() == PathDelim) P.pop_back();
  return P;
}

// Writes MTimeNs and Inode only on success, so the caller's starting values survive a missing file
// or one that is not a regular file. A symbolic link is followed.
bool StatFile(const String& FileName, int64_t& MTimeNs, uint64_t& Inode) {
  struct stat St {};
  if (::stat(UTF16ToUTF8(FileName).c_str(), &St) != 0 || !S_ISREG(St.st_mode)) return false;
  // The cast comes before the multiplication to keep the product in 64 bits: 1 s and 5 ns give
  // 1000000005.
  MTimeNs = static_cast<int64_t>(St.st_mtim.tv_sec) * 1000000000 + St.st_mtim.tv_nsec;
  Inode = static_cast<uint64_t>(St.st_ino);
  return true;
}

// The plain files of Folder whose names end in Ext (ASCII letters without case).
std::vector<String> FilesWithExt(const String& Folder, const String& Ext) {
  std::vector<String> R;
  std::error_code EC;
  std::filesystem::directory_iterator It(std::filesystem::path(UTF16ToUTF8(Folder)), EC);
  // A folder that cannot be opened gives an empty list instead of an exception.
  if (EC) return R;
  for (const auto& E : It) {
    std::error_code FE;
    if (!E.is_regular_file(FE)) continue;
    const String Name = UTF8ToUTF16(E.path().filename().string());
    // An empty Ext accepts every plain file, since the compared tail is then empty too;
    // DropReplacedFolder relies on this.
    if (Name.size() >= Ext.size() && SameText(Name.substr(Name.size() - Ext.size()), Ext)) R.push_back(Name);
  }
  return R;
}

void LogConvertError(const String& Text) { TroubleshootingLog().AddListFromString(u"Convert: " + Text); }

void PauseBeforeRetry() { std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs)); }

String ProfileDesiredLocale(const TlmProfile& Profile) { return Profile.DesiredLocale(); }

// A wanted locale is applied once: the profile file forgets it (same name, data folder
// and options set).
void ClearProfileDesiredLocale(TlmFileMgr& FileMgr, const TlmProfile& Profile) {
  TlmProfilesMgr Mgr(FileMgr);
  TlmProfileRec Rec;
  // A profile not found under its name has no stored wish to forget.
  if (!Mgr.GetProfileDataByName(Profile.CurrentProfile(), Rec)) return;
  Mgr.UpdateProfile(Profile.CurrentProfile(), Profile.CurrentProfile(), Rec.DataInstPath, Rec.Options,
                    kvNoLocaleSelected);
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle and properties
// ---------------------------------------------------------------------------

TlmConvertBase::TlmConvertBase(TlmFileMgr* AlmFileMgr, TlmProfile* AProfile)
    : FProfile(AProfile), FlmFileMgr(AlmFileMgr) {
  // Without a profile no locale is wanted, and LocaleDesired falls back to the folder's own.
  FLocaleDesired = AProfile ? ProfileDesiredLocale(*AProfile) : String(kvNoLocaleSelected);
}

TlmConvertBase::~TlmConvertBase() {
  try {
    // ClearTempFolder is not virtual and calls no virtual method, so it works here although the
    // derived part of the object is already gone. With no temporary path set it does nothing.
    ClearTempFolder();
  } catch (const std::exception& E) {
    // A destructor must not raise; the folder is cleared at the start of the next run.
    LogConvertError(u"Clearing the temporary folder failed: " + UTF8ToUTF16(E.what()));
  }
}

String TlmConvertBase::GetItems(int32_t) { return String(); }
int32_t TlmConvertBase::ItemCount() { return 0; }
bool TlmConvertBase::OldDataExists() { return false; }
// A converter that reports items must override this: the false makes the conversion fail at its
// first item.
bool TlmConvertBase::CreateItemDB(int32_t, const String&, TlmDatabaseConvertType) { return false; }
// Success by default, because a converter without version-dependent changes has nothing to do
// here.
bool TlmConvertBase::UpgradeStep() { return true; }
bool TlmConvertBase::ImportOldData() { return true; }

void TlmConvertBase::Reset() {
  FErrorResult.clear();
  // Only the flag is dropped; the next ConvertType call reads the folder again and overwrites the
  // old type. The wanted locale and the progress values stay.
  FLoaded = false;
}

TlmDatabaseConvertType TlmConvertBase::ConvertType() {
  // The folder, the application versions and a wanted locale must be set before the first call:
  // their setters do not clear FLoaded, so a later change has no effect on the type until Reset.
  if (!FLoaded) {
    FConvertType = DecideConvertType();
    FLoaded = true;
  }
  return FConvertType;
}

bool TlmConvertBase::VersionChanged() {
  int64_t MTime = -1;
  uint64_t Inode = 0;
  // A file that has vanished since it was read counts as changed; one that was missing then and
  // still is does not.
  if (!StatFile(FDataPath + u"version.dat", MTime, Inode)) return FVersionDate != -1;
  // The inode catches a file replaced by another with the same modification time.
  return MTime != FVersionDate || Inode != FVersionInode;
}

String TlmConvertBase::LocaleDesired() const {
  return FLocaleDesired == kvNoLocaleSelected ? FLocaleName : FLocaleDesired;
}

void TlmConvertBase::SetTempPath(const String& Value) {
  // An empty path means there is no temporary folder: ClearTempFolder tests for it and the
  // conversion paths abort on it, so it must not gain a delimiter.
  FTempPath = Value.empty() ? String() : IncludeTrailingPathDelimiter(Value);
}

void TlmConvertBase::SetDataPath(const String& Value) { FDataPath = IncludeTrailingPathDelimiter(Value); }

void TlmConvertBase::SetArchivePath(const String& Value) { FArchivePath = IncludeTrailingPathDelimiter(Value); }

void TlmConvertBase::SetProgressText(const String& Value) {
  if (Value == FProgressText) return;
  FProgressText = Value;
  DoProgress();
}

void TlmConvertBase::SetProgress(int64_t Value) {
  // During a whole-file copy many calls carry the same value, as 1500 and 1900 bytes both give 1
  // unit, and these cause no notification.
  if (Value == FProgress) return;
  FProgress = Value;
  DoProgress();
}

void TlmConvertBase::SetProgressMax(int64_t Value) {
  if (Value == FProgressMax) return;
  FProgressMax = Value;
  DoProgress();
}

void TlmConvertBase::SetProgressAll(const String& Text, int64_t Position, int64_t Maximum) {
  if (Text == FProgressText && Position == FProgress && Maximum == FProgressMax) return;
  FProgressText = Text;
  FProgress = Position;
  FProgressMax = Maximum;
  DoProgress();
}

void TlmConvertBase::UpdateVersionInfo(const String& FileName, const String& Version, const String& VersionMin) {
  if (!FileExists(FileName)) return;
  TkvSQLDB DB(FileName, false, String());
  InImmediateTransaction(DB, [&] {
    DB.ExecSQL(SQLFormat(u"UPDATE info SET version=%s, version_min=%s WHERE rowid=1",
                         {QuotedStr(Version), QuotedStr(VersionMin)}));
    // The update touches no row when row 1 is missing, and then it is inserted. Both statements
    // share one immediate transaction, so no other writer can add the row between them.
    if (DB.GetRowsAffected() == 0)
      DB.ExecSQL(SQLFormat(u"INSERT INTO info (rowid, version, version_min) VALUES (1, %s, %s)",
                           {QuotedStr(Version), QuotedStr(VersionMin)}));
  });
}

void TlmConvertBase::DoProgress() {
  if (FOnProgress) FOnProgress(this);
  if (FForm) {
    FForm->SetProgressStatus(FProgressText);
    // The maximum is passed before the position, so a new position is not shown against the old
    // maximum.
    FForm->SetProgressMax(FProgressMax);
    FForm->SetProgress(FProgress);
  }
}

// ---------------------------------------------------------------------------
// Reading the folder and deciding
// ---------------------------------------------------------------------------

void TlmConvertBase::ReadVersionFile() {
  // The defaults stand when the file is missing or has too few lines; a file with one line leaves
  // the minimum at "0", which blocks no application version.
  FDataVersion = u"0";
  FDataMinVersion = u"0";
  FMissingVerFile = true;
  const String FileName = FDataPath + u"version.dat";
  FVersionDate = -1;
  FVersionInode = 0;
  // The file's identity is taken before its text is loaded. If another process replaces the file
  // in between, VersionChanged reports it; in the other order the change would go unnoticed.
  if (!StatFile(FileName, FVersionDate, FVersionInode)) {
    FVersionDate = -1;
    return;
  }
  FMissingVerFile = false;
  TStringList Lines;
  Lines.SetText(LoadTextFile(FileName));
  if (Lines.Count() > 0) FDataVersion = Trim(Lines[0]);
  if (Lines.Count() > 1) FDataMinVersion = Trim(Lines[1]);
}

void TlmConvertBase::ReadLocaleInfo() {
  FLocaleName.clear();
  FLocaleDisplayName.clear();
  if (!TlmDatabase::ReadLocaleFile(FDataPath, FLocaleName, FLocaleDisplayName)) {
    FLocaleName.clear();
    FLocaleDisplayName = LocaleServices()->GetLocaleDisplayName(String());
  }
  // True only for a wish that differs from the folder: with folder "de_DE", wanting "en_US" sets
  // it and wanting "de_DE" does not.
  FChangeLocale = FLocaleDesired != kvNoLocaleSelected && FLocaleDesired != FLocaleName;
  // Each reading overwrites both flags, so values given through SetChangeLocale or
  // SetInvalidLocale last only until the next one.
  FInvalidLocale = false;
}

namespace {
// A version text that does not parse counts as 0 (older than everything).
uint64_t PackedVersion(const String& S) {
  try {
    return VersionStringToInt64(S);
  } catch (const EConvertError&) {
    // For DecideConvertType this means that an unreadable data version leads to an upgrade when
    // the application version is above 0, and an unreadable minimum does not block.
    return 0;
  }
}
}  // namespace

TlmDatabaseConvertType TlmConvertBase::DecideConvertType() {
  ReadVersionFile();
  ReadLocaleInfo();
  // Databases without a version file are taken as an older installation to upgrade. Only a folder
  // without databases is checked for old data of another form.
  if (FMissingVerFile) {
    if (!FilesWithExt(FDataPath, u".db").empty()) return ctConvertUP;
    return OldDataExists() ? ctConvertOldData : ctNoDB;
  }
  // A locale change and an upgrade take the same path in Convert, so a folder that needs both gets
  // both in one run.
  if (FChangeLocale || FInvalidLocale) return ctConvertLocale;
  if (PackedVersion(FDataVersion) < PackedVersion(FAppDBVersion)) return ctConvertUP;
  // Data newer than the application are still accepted as long as the application reaches the
  // minimum version the data name.
  if (PackedVersion(FAppDBVersion) < PackedVersion(FDataMinVersion)) return ctConvertUpgradeReq;
  for (int32_t I = 0; I < ItemCount(); ++I)
    if (!FileExists(FDataPath + GetItems(I))) return ctConvertFIX;
  return ctNone;
}

// ---------------------------------------------------------------------------
// Conversion paths
// ---------------------------------------------------------------------------

bool TlmConvertBase::Convert(TlmDatabaseConvertType AConvertType) {
  switch (AConvertType) {
    case ctNoDB:
    case ctConvertFIX: return CreateMissingDatabases(AConvertType);
    case ctConvertOldData: return ConvertOldData(AConvertType);
    case ctConvertUP:
    // CreateItemDB is handed ctNone here, so an override cannot tell an upgrade from a locale
    // change by its argument.
    case ctConvertLocale: return UpgradeDatabases(ctNone);
    // Types that call for no work, among them ctConvertUpgradeReq and ctConvertBlock, also return
    // true. The result therefore does not say that the folder can be used; the caller has to look
    // at the type.
    default: return true;
  }
}

void TlmConvertBase::ClearTempFolder() {
  if (FTempPath.empty()) return;
  const std::filesystem::path Temp(UTF16ToUTF8(WithoutDelimiter(FTempPath)));
  std::error_code EC;
  // symlink_status does not follow links, so even a link to nowhere counts as something present
  // under this name.
  if (!std::filesystem::exists(std::filesystem::symlink_status(Temp, EC))) return;
  // Only a folder this converter made (it carries the marker) or an empty one is
  // cleared. Anything else under the temporary name is data a failed replacement left
  // there, possibly the only copy of the old data: it is set aside, never deleted.
  if (!FileExists(FTempPath + kTempMarker) && !std::filesystem::is_empty(Temp, EC)) {
    const String Rescue = RescueFolderName();
    if (OSRenameNoReplace(FTempPath, Rescue))
      LogConvertError(u"Data found in the temporary folder were kept in " + Rescue);
    else
      LogConvertError(u"Data found in the temporary folder could not be set aside: " + FTempPath);
    // If the rename failed, the data are still here, and MakeTempFolder will refuse the folder.
    return;
  }
  std::filesystem::remove_all(Temp, EC);
}

bool TlmConvertBase::MakeTempFolder() {
  ForceDirectories(FTempPath);
  std::error_code EC;
  // If the folder could not be created, is_empty fails and returns false, so that case is refused
  // as well.
  if (!FileExists(FTempPath + kTempMarker) &&
      !std::filesystem::is_empty(std::filesystem::path(UTF16ToUTF8(WithoutDelimiter(FTempPath))), EC))
    return false;  // data that ClearTempFolder could not set aside: never written into
  // The marker goes in before any database, so that a run broken off halfway leaves a folder the
  // next run may clear.
  SaveTextFile(String(), FTempPath + kTempMarker);
  return true;
}

void TlmConvertBase::WriteVersionFile() {
  // The line order must match ReadVersionFile: data version first, minimum version second.
  SaveTextFile(FAppDBVersion + u"\r\n" + FAppDBMinVersion + u"\r\n", FTempPath + u"version.dat");
}

void TlmConvertBase::WriteTempLocaleFile() {
  const String Locale = LocaleDesired();
  TlmDatabase::WriteLocaleFile(FTempPath, Locale, LocaleServices()->GetLocaleDisplayName(Locale));
}

void TlmConvertBase::FinishLocale() {
  // A wanted locale is applied once: the profile forgets it.
  if (FProfile && ProfileDesiredLocale(*FProfile) != kvNoLocaleSelected)
    ClearProfileDesiredLocale(FlmFileMgr ? *FlmFileMgr : FProfile->FileMgr(), *FProfile);
  // Must run after the copy: a database copied whole brings along indexes ordered by the old
  // locale. FLocaleName still holds the name read from the data folder.
  if (LocaleDesired() != FLocaleName) {
    TlmDatabase::ResetCustomCollationIndexes(FTempPath);
    FLocaleDesired = kvNoLocaleSelected;
  }
}

bool TlmConvertBase::CreateMissingDatabases(TlmDatabaseConvertType AConvertType) {
  FErrorResult.clear();
  if (FTempPath.empty()) Abort();
  ClearTempFolder();
  if (!MakeTempFolder()) return false;
  // Databases the folder keeps have their indexes built with the folder's collation: the
  // new ones join them in that locale, and a wanted locale is left for its own rebuild,
  // which rebuilds every database.
  bool KeepsDatabases = false;
  for (int32_t I = 0; I < ItemCount(); ++I) KeepsDatabases = KeepsDatabases || FileExists(FDataPath + GetItems(I));
  const String Wanted = FLocaleDesired;
  // With the wish hidden, LocaleDesired returns the folder's locale for the new databases and the
  // locale file. The wish is put back afterwards so that a later decision still sees it.
  if (KeepsDatabases) FLocaleDesired = kvNoLocaleSelected;
  for (int32_t I = 0; I < ItemCount(); ++I) {
    const String Name = GetItems(I);
    // With two items of which the first exists, only the second is created and moved; the existing
    // file is not touched.
    if (FileExists(FDataPath + Name)) continue;
    if (!CreateItemDB(I, FTempPath + Name, AConvertType)) {
      FLocaleDesired = Wanted;
      ClearTempFolder();
      return false;
    }
  }
  WriteVersionFile();
  WriteTempLocaleFile();
  if (KeepsDatabases)
    FLocaleDesired = Wanted;
  else
    FinishLocale();
  ForceDirectories(FDataPath);
  TkvFileList List;
  // Only these two patterns are moved. The marker matches neither, so it stays behind and the
  // temporary folder can still be cleared.
  List.AddSource(FTempPath + u"*.db", kvFileAttrAnyFile, false);
  List.AddSource(FTempPath + u"*.dat", kvFileAttrAnyFile, false);
  List.MoveFilesTo(FDataPath);
  // An empty list after the move is taken as success; entries still in it count as files that were
  // not moved.
  const bool Moved = List.Count() == 0;
  ClearTempFolder();
  return Moved;
}

bool TlmConvertBase::PrepareTempDatabases(TlmDatabaseConvertType AConvertType) {
  if (FTempPath.empty()) Abort();
  ClearTempFolder();
  if (!MakeTempFolder()) {
    FErrorResult = u"Unable to create temporary database.";
    return false;
  }
  // Every item is created, even one the data folder already has, because the whole temporary
  // folder will replace the data folder.
  for (int32_t I = 0; I < ItemCount(); ++I) {
    if (!CreateItemDB(I, FTempPath + GetItems(I), AConvertType)) {
      FErrorResult = u"Unable to create temporary database.";
      ClearTempFolder();
      return false;
    }
  }
  WriteVersionFile();
  // The locale file must exist before the copy: OpenCopyTarget takes the locale from the folder of
  // the destination file.
  WriteTempLocaleFile();
  return true;
}

bool TlmConvertBase::BuildConvertList() {
  // UpdateConvertList appends to the list and adds to the maximum, so both start afresh. The list
  // stays null when no item exists on both sides, and the copy then does nothing.
  FConvertList.reset();
  FProgress = 0;
  FProgressMax = 0;
  try {
    for (int32_t I = 0; I < ItemCount(); ++I) UpdateConvertList(FDataPath + GetItems(I), FTempPath + GetItems(I));
    return true;
  } catch (const std::exception&) {
    FErrorResult = u"Error converting data.";
    FConvertList.reset();
    return false;
  }
}

bool TlmConvertBase::UpgradeDatabases(TlmDatabaseConvertType AConvertType) {
  FErrorResult.clear();
  if (!PrepareTempDatabases(AConvertType)) return false;
  if (!BuildConvertList()) return false;
  // A database error here raises past this method. The data folder has not been replaced yet, and
  // the temporary folder still has its marker, so it can be cleared later.
  CopyDataIfNeeded();
  if (!UpgradeStep()) return false;
  // Has to come before the swap, since it works on the databases under FTempPath.
  FinishLocale();
  return SwapAndArchiveDataFolder();
}

bool TlmConvertBase::ConvertOldData(TlmDatabaseConvertType AConvertType) {
  FErrorResult.clear();
  if (!PrepareTempDatabases(AConvertType)) return false;
  bool Imported = false;
  try {
    Imported = ImportOldData();
  } catch (...) {
    // The import's failure reaches the caller; the half-filled temporary folder goes.
    ClearTempFolder();
    throw;
  }
  if (!Imported) {
    ClearTempFolder();
    return false;
  }
  // The data folder holds no databases: it is replaced, not archived, and only once the
  // new databases are in place.
  return MoveTempToDataFolder();
}

String TlmConvertBase::ArchiveFolderName() {
  uint16_t Y, Mo, D, H, Mi, S, Ms;
  DecodeDateTime(Now(), Y, Mo, D, H, Mi, S, Ms);
  String Name = Format(u"%4.4d.%2.2d.%2.2d %2.2d.%2.2d.%2.2d", {Y, Mo, D, H, Mi, S});
  // "0" stands for a version that was not found, so it is left out of the name.
  if (FDataVersion != u"0") Name += Format(u" (v%s)", {FDataVersion});
  String Target = FArchivePath + Name;
  // Two conversions within one second would get the same name; the second gets "(2)", the next
  // "(3)".
  for (int32_t N = 2; DirectoryExists(Target) || FileExists(Target); ++N)
    Target = FArchivePath + Name + u"(" + IntToStr(N) + u")";
  return Target;
}

// The returned function keeps a pointer to this converter and must not outlive it. It makes at
// most two attempts with one pause between them.
TOSReplaceStepRunner TlmConvertBase::RenameStepRunner() {
  return [this](TOSReplaceStep S, const std::function<bool()>& Action) {
    const String Name = S == TOSReplaceStep::Swap ? u"swap" : S == TOSReplaceStep::Archive ? u"archive" : u"move";
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
      if (Attempt > 0) PauseBeforeRetry();
      if (FRenameHook && !FRenameHook(Name)) {
        // Set so that a refusal by the hook looks like one by the system; the step is then
        // retried, and the hook is asked again.
        errno = EACCES;
        continue;
      }
      // The action must leave its error in errno, which is tested right after it and decides
      // whether to retry.
      if (Action()) return true;
      // A file system that cannot do this at all is not asked twice: the caller falls back.
      if (errno == EINVAL || errno == ENOSYS) return false;
    }
    return false;
  };
}

String TlmConvertBase::RescueFolderName() const {
  const String Base = WithoutDelimiter(FTempPath) + u" (old data)";
  String Name = Base;
  // The name lies beside the temporary folder: "/a/tmp/" gives "/a/tmp (old data)", then "/a/tmp
  // (old data)(2)".
  for (int32_t N = 2; DirectoryExists(Name) || FileExists(Name); ++N) Name = Base + u"(" + IntToStr(N) + u")";
  return Name;
}

// Must be called after a replacement whether it succeeded or not. When the old data ended up under
// the temporary name, no marker is written, so ClearTempFolder will set that folder aside instead
// of deleting it.
void TlmConvertBase::NoteOldDataAt(const TOSReplaceResult& R, const String& Where) {
  // The new databases are still under the temporary name: the folder is ours again.
  if (!R.NewAtPath && R.OldDataAt != TOSOldDataAt::NewPath) SaveTextFile(String(), FTempPath + kTempMarker);
  // The old data are in their own place, so there is no other copy to report.
  if (R.OldDataAt == TOSOldDataAt::Path) return;
  const String At = R.OldDataAt == TOSOldDataAt::NewPath      ? FTempPath
                    : R.OldDataAt == TOSOldDataAt::RescuePath ? Where
                                                              : String();
  if (!R.Ok && !At.empty()) LogConvertError(u"The replaced data were kept in " + At);
}

bool TlmConvertBase::SwapAndArchiveDataFolder() {
  SetProgressText(u"Backing up data...");
  ForceDirectories(FArchivePath);
  const String Target = ArchiveFolderName();
  const String Rescue = RescueFolderName();
  // Removed before the rename, or the marker would travel into the data folder. NoteOldDataAt
  // writes it again if the new databases stay under the temporary name.
  DeleteFile(FTempPath + kTempMarker);
  // The new databases go in and the old folder into the archive, in one exchange where
  // the file system has it, else as two renames with the first undone on failure.
  const TOSReplaceResult R = OSReplaceKeepingOld(FTempPath, FDataPath, Target, Rescue, RenameStepRunner());
  NoteOldDataAt(R, Rescue);
  if (R.Ok) return true;
  if (R.FailedStep == TOSReplaceStep::Archive)
    FErrorResult = u"Unable to backup data files.\r\n\r\n(" + SysErrorMessage(R.Error) + u")";
  else
    FErrorResult = u"Unable to move database back into original location during conversion.";
  return false;
}

bool TlmConvertBase::MoveTempToDataFolder() {
  const String Data = WithoutDelimiter(FDataPath);
  struct stat St {};
  DeleteFile(FTempPath + kTempMarker);
  // lstat also finds a link to nowhere. When nothing is there, no old data need keeping and a
  // plain rename is enough; it still refuses to overwrite a folder that appears meanwhile.
  if (::lstat(UTF16ToUTF8(Data).c_str(), &St) != 0) {
    const TOSReplaceStepRunner Run = RenameStepRunner();
    if (Run(TOSReplaceStep::Move, [&] { return OSRenameNoReplace(FTempPath, Data); })) return true;
    // The folder was not renamed, so it gets its marker back and can be cleared by the next run.
    SaveTextFile(String(), FTempPath + kTempMarker);
    FErrorResult = u"Unable to move database back into original location during conversion.";
    return false;
  }
  // The former folder is set aside and dropped only after the new one is in place.
  const String Rescue = RescueFolderName();
  String Aside = WithoutDelimiter(FTempPath) + u" (replaced)";
  for (int32_t N = 2; DirectoryExists(Aside) || FileExists(Aside); ++N)
    Aside = WithoutDelimiter(FTempPath) + u" (replaced)(" + IntToStr(N) + u")";
  // The same replacement as in an upgrade, with the aside name in the place of the archive.
  const TOSReplaceResult R = OSReplaceKeepingOld(FTempPath, FDataPath, Aside, Rescue, RenameStepRunner());
  NoteOldDataAt(R, Rescue);
  if (!R.Ok) {
    FErrorResult = u"Unable to move database back into original location during conversion.";
    return false;
  }
  DropReplacedFolder(IncludeTrailingPathDelimiter(Aside));
  return true;
}

void TlmConvertBase::DropReplacedFolder(const String& Aside) {
  // Its plain files go; sub-folders (which the data folder may hold beside its
  // databases) move into the new data folder.
  std::error_code EC;
  std::filesystem::directory_iterator It(std::filesystem::path(UTF16ToUTF8(Aside)), EC);
  // The names are collected first, because renaming entries while the folder is being listed could
  // disturb the listing.
  std::vector<String> Folders;
  if (!EC)
    for (const auto& E : It) {
      std::error_code FE;
      if (E.is_directory(FE) && !E.is_symlink(FE)) Folders.push_back(UTF8ToUTF16(E.path().filename().string()));
    }
  bool AllMoved = true;
  // One failure does not stop the others from moving. A sub-folder whose name is already taken in
  // the new data folder is not moved over it.
  for (const String& Name : Folders)
    if (!OSRenameNoReplace(Aside + Name, FDataPath + Name)) AllMoved = false;
  if (!AllMoved) {
    LogConvertError(u"Folders of the replaced data folder were kept in " + Aside);
    return;
  }
  for (const String& Name : FilesWithExt(Aside, u"")) DeleteFile(Aside + Name);
  // Removes only an empty folder, so an entry that was neither moved nor deleted keeps it in
  // place.
  RemoveDir(WithoutDelimiter(Aside));
}

// ---------------------------------------------------------------------------
// Data copy between schema versions
// ---------------------------------------------------------------------------

namespace {

// An old database is outside input (a package from someone else): its schema is not
// trusted to run functions.
std::unique_ptr<TkvSQLDB> OpenCopyTarget(const String& DstFile, const String& SrcFile) {
  auto DB = std::make_unique<TkvSQLDB>(DstFile, false, TlmDatabase::GetLocaleName(ExtractFilePath(DstFile)), true);
  // With the source attached as DBSrc, one statement can read the old table and write the new one;
  // a table name without that prefix means the destination.
  DB->ExecSQL(u"ATTACH " + QuoteIdent(SrcFile) + u" AS DBSrc");
  return DB;
}

std::vector<String> ColumnNames(TkvSQLDB& DB, const String& SQL) {
  // Callers pass a query limited to no rows: only the column names are needed, and they are known
  // without data.
  std::unique_ptr<TkvDataSet> T = DB.ExecSQLResultTable(SQL);
  std::vector<String> R;
  for (int32_t I = 0; I < T->FieldCount(); ++I) R.push_back(T->GetField(I)->FieldName());
  return R;
}

bool SameSchema(TkvDataSet& A, TkvDataSet& B) {
  if (A.RecordCount() != B.RecordCount() || A.FieldCount() != B.FieldCount()) return false;
  A.First();
  B.First();
  while (!A.Eof() && !B.Eof()) {
    for (int32_t I = 0; I < A.FieldCount(); ++I) {
      TkvField* F = A.GetField(I);
      // The root page is a table's position inside its file and differs between databases with
      // equal schemas, for example 2 in one and 5 in the other.
      if (SameText(F->FieldName(), u"rootpage")) continue;
      TkvField* G = B.FindField(F->FieldName());
      if (!G || F->AsString() != G->AsString()) return false;
    }
    A.Next();
    B.Next();
  }
  return true;
}

}  // namespace

void TlmConvertBase::UpdateConvertList(const String& SrcFile, const String& DstFile) {
  // Without an old file the fresh database simply stays empty.
  if (!FileExists(SrcFile) || !FileExists(DstFile)) return;
  if (!FConvertList) FConvertList = std::make_unique<std::vector<std::unique_ptr<TlmConvertItem>>>();
  std::unique_ptr<TkvSQLDB> DB = OpenCopyTarget(DstFile, SrcFile);

  std::unique_ptr<TkvDataSet> OldSchema = DB->ExecSQLResultTable(u"SELECT * FROM DBSrc.sqlite_master ORDER BY name");
  std::unique_ptr<TkvDataSet> NewSchema = DB->ExecSQLResultTable(u"SELECT * FROM sqlite_master ORDER BY name");
  if (SameSchema(*OldSchema, *NewSchema)) {
    // A whole-file copy counts one unit per 1000 bytes, so 2500000 bytes add 2500; a table copy
    // counts one unit per row.
    FProgressMax += FileSize(SrcFile) / 1000;
    FConvertList->push_back(std::make_unique<TlmConvertItem>(SrcFile, DstFile, nullptr));
    return;
  }

  auto Maps = std::make_unique<std::vector<std::unique_ptr<TlmCommonMap>>>();
  std::unique_ptr<TkvDataSet> OldTables =
      DB->ExecSQLResultTable(u"SELECT * FROM DBSrc.sqlite_master WHERE type=\"table\" ORDER BY name");
  std::unique_ptr<TkvDataSet> NewTables =
      DB->ExecSQLResultTable(u"SELECT * FROM sqlite_master WHERE type=\"table\" ORDER BY name");
  std::vector<String> OldNames;
  for (bool Ok = OldTables->First(); Ok && !OldTables->Eof(); Ok = OldTables->Next())
    OldNames.push_back(OldTables->FieldByName(u"name")->AsString());
  for (bool Ok = NewTables->First(); Ok && !NewTables->Eof(); Ok = NewTables->Next()) {
    const String Table = NewTables->FieldByName(u"name")->AsString();
    // Tables with this prefix belong to SQLite itself and are not copied.
    if (StartsText(u"sqlite_", Table)) continue;
    bool InOld = false;
    for (const String& N : OldNames) InOld = InOld || SameText(N, Table);
    // A table only the new schema has stays empty; one only the old schema has is left out, since
    // the loop runs over the new tables.
    if (!InOld) continue;
    const std::vector<String> OldCols = ColumnNames(*DB, u"SELECT * FROM DBSrc." + QuoteIdent(Table) + u" LIMIT 0, 0");
    const std::vector<String> NewCols = ColumnNames(*DB, u"SELECT * FROM " + QuoteIdent(Table) + u" LIMIT 0, 0");
    // With old columns id, a, b and new columns id, b, c the list becomes "id", "b": the data of a
    // are not carried over, and c gets its default.
    String Fields;
    for (const String& C : NewCols) {
      bool Common = false;
      for (const String& O : OldCols) Common = Common || SameText(O, C);
      if (!Common) continue;
      if (!Fields.empty()) Fields += u", ";
      Fields += QuoteIdent(C);
    }
    if (Fields.empty()) continue;
    FProgressMax += DB->ExecSQLResultInt(u"SELECT count(*) FROM DBSrc." + QuoteIdent(Table));
    Maps->push_back(std::make_unique<TlmCommonMap>(Table, Fields));
  }
  FConvertList->push_back(std::make_unique<TlmConvertItem>(SrcFile, DstFile, std::move(Maps)));
}

void TlmConvertBase::CopyDataIfNeeded() {
  if (!FConvertList) return;
  SetProgressText(u"Converting database to latest version...");
  for (const auto& Item : *FConvertList) {
    if (Item->CommonMap) {
      std::unique_ptr<TkvSQLDB> DB = OpenCopyTarget(Item->DstDBName, Item->SrcDBName);
      // The destination can be built again from the source, so speed goes before protection
      // against a crash. Without a journal a failed insert cannot be rolled back, and the file
      // must then be discarded.
      DB->ExecSQL(u"PRAGMA journal_mode=OFF");
      DB->ExecSQL(u"PRAGMA synchronous=OFF");
      // Tables are copied in name order, so a child table may be filled before the parent it
      // refers to.
      DB->ExecSQL(u"PRAGMA foreign_keys=OFF");
      // Fires for each inserted row, matching the row counts UpdateConvertList added to the
      // maximum.
      DB->SetOnUpdateEvent(
          [this](TkvSQLBase*, int32_t, const String&, const String&, int64_t) { SetProgress(FProgress + 1); });
      for (const auto& Map : *Item->CommonMap) {
        const String Table = QuoteIdent(Map->TableName);
        DB->ExecSQL(u"INSERT INTO " + Table + u" (" + Map->Fields + u") SELECT " + Map->Fields + u" From DBSrc." +
                    Table);
      }
    } else {
      // Done counts from the start of this file, so the progress reached before it is kept as the
      // base: at 100, with 250000 bytes done, the position is 350.
      FProgressMarker = FProgress;
      CopyFileResumable(
          Item->SrcDBName, Item->DstDBName,
          [this](int64_t, int64_t Done) {
            SetProgress(FProgressMarker + Done / 1000);
            return false;
          },
          false);
    }
  }
}
