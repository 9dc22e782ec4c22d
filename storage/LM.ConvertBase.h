// The base of every converter that brings a folder of SQLite databases written by an
// older, damaged or differently sorted installation to the form this version expects:
// it reads the folder's version and locale files, decides what the folder needs (the
// convert type) and carries the work out through a temporary folder beside it, keeping
// the replaced data in an archive folder. Also the schema-to-schema data copy (one
// fresh database of the current schema filled from an old one).
//
// An upgrade never leaves the data folder missing: the finished temporary folder and
// the data folder are swapped in one step, and only then is the old folder, now under
// the temporary name, renamed into the archive; when that rename fails, the two are
// swapped back. Where the file system cannot swap (network shares), the data folder is
// renamed into the archive and the temporary folder into its place, and a failure of
// the second rename puts the data folder back. Replaced data are never deleted before
// their replacement is in place, and a temporary folder that ends up holding the only
// copy of the old data is never cleared.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include "KV.PleaseWaitDlg.h"
#include "OS.Rename.h"
#include "System.h"

class TlmFileMgr;
class TlmProfile;

// The same type is used by the package version gate.
enum TlmDatabaseConvertType : uint8_t {
  ctNone,
  ctNoDB,
  ctConvertOldData,
  ctConvertUP,
  ctConvertBlock,
  ctConvertUpgradeReq,
  ctConvertFIX,
  ctConvertLocale
};

// One table to copy: its name (present in both databases) and the columns both versions
// have, each in double quotes, joined by ", ", in the new table's column order.
class TlmCommonMap {
 public:
  TlmCommonMap(const String& aTableName, const String& aFields) : TableName(aTableName), Fields(aFields) {}
  String TableName;
  String Fields;
};

// One database to copy. Without a map list the schemas are identical and the file is
// copied whole.
class TlmConvertItem {
 public:
  TlmConvertItem(const String& ASrcDBName, const String& ADstDBName,
                 std::unique_ptr<std::vector<std::unique_ptr<TlmCommonMap>>> aCommonMap)
      : SrcDBName(ASrcDBName), DstDBName(ADstDBName), CommonMap(std::move(aCommonMap)) {}
  String SrcDBName;
  String DstDBName;
  std::unique_ptr<std::vector<std::unique_ptr<TlmCommonMap>>> CommonMap;
};

class TlmConvertBase;
using TlmConvertProgressEvent = std::function<void(TlmConvertBase* Sender)>;

class TlmConvertBase {
 public:
  // Profile and FileMgr are not owned and may be null (the package conversion uses a
  // bare converter only for its data copy).
  TlmConvertBase(TlmFileMgr* AlmFileMgr, TlmProfile* AProfile);
  // Empties and removes the temporary folder (unless it holds the old data).
  virtual ~TlmConvertBase();
  TlmConvertBase(const TlmConvertBase&) = delete;
  TlmConvertBase& operator=(const TlmConvertBase&) = delete;

  // The virtual operations that converters override, in this order.
  virtual String GetItems(int32_t Index);  // file name of database Index; "" in the base
  virtual int32_t ItemCount();             // 0 in the base
  virtual bool OldDataExists();            // false in the base
  virtual TlmDatabaseConvertType DecideConvertType();
  // Creates an empty database of the current schema for item Index at FileName.
  virtual bool CreateItemDB(int32_t Index, const String& FileName, TlmDatabaseConvertType ConvertType);
  // Version-dependent changes of the copied data in the temporary folder.
  virtual bool UpgradeStep();
  virtual bool ConvertOldData(TlmDatabaseConvertType ConvertType);
  // Fills the fresh databases in the temporary folder from older-version data.
  virtual bool ImportOldData();
  virtual bool Convert(TlmDatabaseConvertType ConvertType);

  // Clears ErrorResult and forgets the decided type.
  void Reset();
  // DecideConvertType on the first read after creation or Reset.
  TlmDatabaseConvertType ConvertType();
  // True when "version.dat" of DataPath changed since it was read (another process
  // converted the folder meanwhile).
  bool VersionChanged();

  String Items(int32_t Index) { return GetItems(Index); }
  TlmProfile* Profile() const { return FProfile; }
  TlmFileMgr* lmFileMgr() const { return FlmFileMgr; }
  const String& AppDBVersion() const { return FAppDBVersion; }
  void SetAppDBVersion(const String& Value) { FAppDBVersion = Value; }
  const String& AppDBMinVersion() const { return FAppDBMinVersion; }
  void SetAppDBMinVersion(const String& Value) { FAppDBMinVersion = Value; }
  const String& DataVersion() const { return FDataVersion; }
  const String& DataMinVersion() const { return FDataMinVersion; }
  const String& LocaleName() const { return FLocaleName; }
  const String& LocaleDisplayName() const { return FLocaleDisplayName; }
  // The wanted locale, or the folder's when none is wanted.
  String LocaleDesired() const;
  void SetLocaleDesired(const String& Value) { FLocaleDesired = Value; }
  bool InvalidLocale() const { return FInvalidLocale; }
  void SetInvalidLocale(bool Value) { FInvalidLocale = Value; }
  bool ChangeLocale() const { return FChangeLocale; }
  void SetChangeLocale(bool Value) { FChangeLocale = Value; }
  bool MissingVerFile() const { return FMissingVerFile; }
  // The folders end in a path delimiter; an empty temporary folder stays empty.
  const String& TempPath() const { return FTempPath; }
  void SetTempPath(const String& Value);
  const String& DataPath() const { return FDataPath; }
  void SetDataPath(const String& Value);
  const String& ArchivePath() const { return FArchivePath; }
  void SetArchivePath(const String& Value);
  const String& ErrorResult() const { return FErrorResult; }
  void SetErrorResult(const String& Value) { FErrorResult = Value; }
  const String& ProgressText() const { return FProgressText; }
  void SetProgressText(const String& Value);
  int64_t Progress() const { return FProgress; }
  void SetProgress(int64_t Value);
  int64_t ProgressMax() const { return FProgressMax; }
  void SetProgressMax(int64_t Value);
  // Sets all three and notifies once when any changed: the progress callback handed to
  // long operations.
  void SetProgressAll(const String& Text, int64_t Position, int64_t Maximum);
  // An optional please-wait dialog that mirrors the progress.
  const Ref<IkvPleaseWaitDlg>& Form() const { return FForm; }
  void SetForm(Ref<IkvPleaseWaitDlg> Value) { FForm = std::move(Value); }
  const TlmConvertProgressEvent& OnProgress() const { return FOnProgress; }
  void SetOnProgress(TlmConvertProgressEvent Value) { FOnProgress = std::move(Value); }

  // The data copy. UpdateConvertList compares the two databases and appends one item
  // (nothing when either file is missing), adding the expected work to ProgressMax;
  // CopyDataIfNeeded carries out every item in order. Database errors raise.
  void UpdateConvertList(const String& SrcFile, const String& DstFile);
  void CopyDataIfNeeded();
  const std::vector<std::unique_ptr<TlmConvertItem>>* ConvertList() const { return FConvertList.get(); }

  // Tests only: called before each step of an upgrade or import that renames folders
  // ("swap", "archive", "move"); returning false makes that step fail as if the system refused it.
  using TlmRenameHook = std::function<bool(const String& Step)>;
  void SetRenameHook(TlmRenameHook Hook) { FRenameHook = std::move(Hook); }

  // Rewrites the version row of a presentation database (inserted when missing); a
  // missing file is skipped. Database errors raise.
  static void UpdateVersionInfo(const String& FileName, const String& Version, const String& VersionMin);

 protected:
  void ReadVersionFile();
  void ReadLocaleInfo();
  bool CreateMissingDatabases(TlmDatabaseConvertType ConvertType);
  bool PrepareTempDatabases(TlmDatabaseConvertType ConvertType);
  bool UpgradeDatabases(TlmDatabaseConvertType ConvertType);
  bool BuildConvertList();
  void WriteVersionFile();
  void WriteTempLocaleFile();
  void FinishLocale();
  // Clears the converter's own temporary folder; a folder under that name that is not
  // its own (old data a failed replacement left there) is renamed aside instead.
  void ClearTempFolder();
  // Creates the temporary folder with the marker that makes it the converter's own;
  // false when a folder of that name holds data that are not its own.
  bool MakeTempFolder();
  // The upgrade's replacement of the data folder: swap in, then archive the old one.
  bool SwapAndArchiveDataFolder();
  // The import's: the new folder is renamed in and the database-less data folder it
  // replaces is dropped afterwards (its sub-folders move into the new one).
  bool MoveTempToDataFolder();
  void DropReplacedFolder(const String& Aside);
  // Retries each rename step once after a pause and offers it to the test hook.
  TOSReplaceStepRunner RenameStepRunner();
  // A free name beside the temporary folder for old data that could not go back.
  String RescueFolderName() const;
  // Remembers where a replacement left the old data (and logs a kept copy).
  void NoteOldDataAt(const TOSReplaceResult& R, const String& RescuePath);
  String ArchiveFolderName();
  void DoProgress();

  TlmProfile* FProfile;
  TlmFileMgr* FlmFileMgr;
  String FAppDBVersion;
  String FAppDBMinVersion;
  String FDataVersion;
  String FDataMinVersion;
  String FLocaleName;
  String FLocaleDisplayName;
  bool FMissingVerFile = false;
  bool FInvalidLocale = false;
  bool FChangeLocale = false;
  String FLocaleDesired;
  // Modification time (ns) and inode of "version.dat" when read; -1 when missing.
  int64_t FVersionDate = -1;
  uint64_t FVersionInode = 0;
  bool FLoaded = false;
  Ref<IkvPleaseWaitDlg> FForm;
  String FTempPath;
  String FDataPath;
  String FArchivePath;
  std::unique_ptr<std::vector<std::unique_ptr<TlmConvertItem>>> FConvertList;
  String FErrorResult;
  String FProgressText;
  int64_t FProgress = 0;
  int64_t FProgressMax = 0;
  int64_t FProgressMarker = 0;
  TlmConvertProgressEvent FOnProgress;
  TlmDatabaseConvertType FConvertType = ctNone;
  TlmRenameHook FRenameHook;
};
