// The installation's file manager: the folder layout of one program version (computer,
// user, shared-documents and temporary folders with their settings files), the shared
// temporary folder that the last running instance empties, the computer and user ids,
// the profiles that name libraries (profile files, loading a profile's folders, the
// profiles manager) and the lock files that let several programs share one library.
// Folders end in '/'; the known folders come from KV.FileUtils (XDG, or the folders below
// LUMORASCENE_ROOT).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "KV.FileUtils.h"
#include "OS.Fd.h"
#include "System.h"

class TStrings;
class TkvFileList;
class TlmFileMgr;

// The locale name that means "no sorting locale chosen".
inline constexpr const Char* kvNoLocaleSelected = u"{kvNoLocaleSelected}";

// Results of loading a profile.
inline constexpr int32_t plrLoaded = 0;         // loaded (and, for the file manager, active)
inline constexpr int32_t plrNotActivated = 1;   // not made active (switch in progress, database check failed)
inline constexpr int32_t plrNoProfileFile = 2;  // the profile file does not exist in ProfilesPath
inline constexpr int32_t plrNoDataFolder = 3;   // no (usable) "AppInstDataDir"
inline constexpr int32_t plrNoOptions = 4;      // no "Options"
inline constexpr int32_t plrNoAccess = 5;       // the user cannot read, write and delete in the data folder
inline constexpr int32_t plrNoDefault = 6;      // no default profile recorded and several exist

enum TlmProfileLockType : uint8_t { pltNone, pltUseLock, pltExclusive, pltExclusiveWithOld, pltOptions };

struct TlmProfileRec {
  String Id;
  String Name;
  String DataInstPath;
  String Options;
  String DesiredLocale;
};

// ---------------------------------------------------------------------------
// TlmProfile: one loaded profile, its library folders and its database locks
// ---------------------------------------------------------------------------

// Why TlmProfile::LockDB failed (LockDBErrorNo; 0 when it did not).
inline constexpr int32_t lmDBLockErrOldLayout = 1;      // the version-5 programs' "dbInfo.dat" is held
inline constexpr int32_t lmDBLockErrProtocol = 2;       // no Locks folder, or "Protocol.elck" is held
inline constexpr int32_t lmDBLockErrUnmarked = 3;       // clients of a program without the protocol mark
inline constexpr int32_t lmDBLockErrClient = 4;         // the client file cannot be taken
inline constexpr int32_t lmDBLockErrOthersPresent = 5;  // exclusive, but other clients are registered
inline constexpr int32_t lmDBLockErrOptions = 6;        // "profile.lck" (the options lock) is held

class TlmProfile {
 public:
  // A profile of FileMgr's Profiles folder, nothing loaded, no lock held.
  explicit TlmProfile(TlmFileMgr& FileMgr);
  // Releases the database locks.
  ~TlmProfile();
  TlmProfile(const TlmProfile&) = delete;
  TlmProfile& operator=(const TlmProfile&) = delete;

  // LoadByFile(ProfileName + ".lmp").
  int32_t LoadByName(const String& ProfileName);
  // Loads the profile file Profile (a file name inside ProfilesPath; a name that is not a
  // plain file name gives plrNoProfileFile), fills the library paths and creates the
  // folders. A stored drive-letter or network ("\\server") data folder counts as missing.
  int32_t LoadByFile(const String& Profile);

  // Takes a lock of LockType on the library, releasing any lock held before; on failure
  // nothing stays held and LockDBErrorNo tells why (lmDBLockErr..., 1 to 6).
  bool LockDB(TlmProfileLockType LockType);
  // LockDB, asking the user to retry or cancel after a failure (no dialog, false, when
  // FileMgr is in silent mode).
  bool LockDBMsg(TlmFileMgr& FileMgr, TlmProfileLockType LockType);
  // Releases every lock held; nothing happens when none is.
  void UnLockDB();

  TlmFileMgr& FileMgr() const { return FFileMgr; }
  const String& ProfileUID() const { return FProfileUID; }
  const String& CurrentProfile() const { return FCurrentProfile; }
  bool Valid() const { return !FCurrentProfile.empty(); }
  const String& DesiredLocale() const { return FDesiredLocale; }
  void SetDesiredLocale(const String& Value) { FDesiredLocale = Value; }
  // The data folder as loaded (absolute, with '/').
  const String& AppInstDataDir() const { return FAppInstDataDir; }

  int32_t DBInfoFP() const { return FDBInfoFP.Get(); }
  int32_t DBClientFP() const { return FDBClientFP.Get(); }
  int32_t DBOldInfoFP() const { return FDBOldInfoFP.Get(); }
  int32_t DBOptionsFP() const { return FDBOptionsFP.Get(); }
  const String& DBClientFileName() const { return FDBClientFileName; }
  const String& DBOptionsFileName() const { return FDBOptionsFileName; }
  int32_t LockDBErrorNo() const { return FLockDBErrorNo; }

  const String& OldDatabaseRootPath() const { return FOldDatabaseRootPath; }
  const String& OldDataPath() const { return FOldDataPath; }
  const String& OldDataOptionsPath() const { return FOldDataOptionsPath; }
  const String& OldDataOptionsFile() const { return FOldDataOptionsFile; }
  const String& ResourceRoot() const { return FResourceRoot; }
  const String& SharedDataInstPath() const { return FSharedDataInstPath; }
  const String& SharedDataOptionsPath() const { return FSharedDataOptionsPath; }
  const String& SharedDataOptionsProfilePath() const { return FSharedDataOptionsProfilePath; }
  const String& SharedDataOptionsProfileDataPath() const { return FSharedDataOptionsProfileDataPath; }
  const String& SharedDataOptionsProfileArchivePath() const { return FSharedDataOptionsProfileArchivePath; }
  const String& SharedDataOptionsProfileLive() const { return FSharedDataOptionsProfileLive; }
  const String& SharedDataOptionsProfileAlt() const { return FSharedDataOptionsProfileAlt; }
  const String& SharedDataOptionsProfileFoldBack() const { return FSharedDataOptionsProfileFoldBack; }
  const String& SharedDataOptionsProfileLiveNursery() const { return FSharedDataOptionsProfileLiveNursery; }
  const String& SharedDataOptionsProfileLiveMessage() const { return FSharedDataOptionsProfileLiveMessage; }
  const String& SharedDataOptionsProfileFoldBackMessage() const { return FSharedDataOptionsProfileFoldBackMessage; }
  const String& SharedDataOptionsProfileAltOutMessage() const { return FSharedDataOptionsProfileAltOutMessage; }
  const String& SharedDataOptionsProfileAltOutNursery() const { return FSharedDataOptionsProfileAltOutNursery; }
  const String& SharedDataOptionsThumbnailPath() const { return FSharedDataOptionsThumbnailPath; }
  const String& DatabaseRootPath() const { return FDatabaseRootPath; }
  const String& DataPath() const { return FDataPath; }
  const String& ArchivePath() const { return FArchivePath; }
  const String& LocksPath() const { return FLocksPath; }
  const String& DataCachePath() const { return FDataCachePath; }
  const String& DataCacheTempPath() const { return FDataCacheTempPath; }
  const String& PosterFramePath() const { return FPosterFramePath; }
  const String& ThumbnailPath() const { return FThumbnailPath; }
  const String& ResVideoPath() const { return FResVideoPath; }
  const String& ResImagePath() const { return FResImagePath; }
  const String& ResAudioPath() const { return FResAudioPath; }
  const String& ResPresentationPath() const { return FResPresentationPath; }
  const String& ResThemePath() const { return FResThemePath; }
  const String& ResSchedulePath() const { return FResSchedulePath; }
  const String& MediaDataPath() const { return FMediaDataPath; }

 private:
  void SetLibraryPaths(const String& D, const String& O);
  bool LockDBLow(TlmProfileLockType LockType);
  // The steps of LockDBLow; each false sets FLockDBErrorNo.
  bool TakeProtocolFiles(TlmProfileLockType LockType);
  int32_t CountLiveClients(TkvFileList& Clients) const;
  bool RegisterClient(TlmProfileLockType LockType, TkvFileList& Clients);

  TlmFileMgr& FFileMgr;
  String FProfileUID;
  String FCurrentProfile;
  // Lock files held; empty when not held.
  TOSFd FDBInfoFP;
  TOSFd FDBClientFP;
  TOSFd FDBOldInfoFP;
  TOSFd FDBOptionsFP;
  String FDBClientFileName;
  String FDBOptionsFileName;
  String FDesiredLocale = kvNoLocaleSelected;
  String FAppInstDataDir;
  String FOldDatabaseRootPath, FOldDataPath, FOldDataOptionsPath, FOldDataOptionsFile;
  String FResourceRoot;
  String FSharedDataInstPath, FSharedDataOptionsPath, FSharedDataOptionsProfilePath;
  String FSharedDataOptionsProfileDataPath, FSharedDataOptionsProfileArchivePath;
  String FSharedDataOptionsProfileLive, FSharedDataOptionsProfileAlt, FSharedDataOptionsProfileFoldBack;
  String FSharedDataOptionsProfileLiveNursery, FSharedDataOptionsProfileLiveMessage;
  String FSharedDataOptionsProfileFoldBackMessage, FSharedDataOptionsProfileAltOutMessage;
  String FSharedDataOptionsProfileAltOutNursery;
  String FSharedDataOptionsThumbnailPath;
  String FDatabaseRootPath, FDataPath, FArchivePath, FLocksPath;
  String FDataCachePath, FDataCacheTempPath, FPosterFramePath, FThumbnailPath;
  String FResVideoPath, FResImagePath, FResAudioPath, FResPresentationPath, FResThemePath, FResSchedulePath;
  String FMediaDataPath;
  int32_t FLockDBErrorNo = 0;
};

// The outgoing profile while a profile switch runs; null otherwise. A lock taken during
// the switch does not count that profile's own client registration.
extern TlmProfile* ReplacedProfile;

// ---------------------------------------------------------------------------
// TlmFileMgr
// ---------------------------------------------------------------------------

using TlmFileMgrEvent = std::function<void(TlmFileMgr* Sender)>;

class TlmFileMgr {
 public:
  static constexpr int32_t CurrentVersion = 8;

  // The layout of Version (0: the current version) without importing older settings.
  // A current manager creates its folders and establishes the computer and user ids;
  // every manager holds the shared lock of the temporary folder.
  explicit TlmFileMgr(int32_t Version);
  // The last manager of all running instances to close empties the temporary folder;
  // the active profile is freed (and with it its database locks).
  ~TlmFileMgr();
  TlmFileMgr(const TlmFileMgr&) = delete;
  TlmFileMgr& operator=(const TlmFileMgr&) = delete;

  static std::unique_ptr<TlmFileMgr> CreateQuick(int32_t Version);
  // CreateQuick followed by CheckForConversion.
  static std::unique_ptr<TlmFileMgr> Create(int32_t Version);
  // A manager of the current version, silent and without the database check, with the
  // default profile loaded (LoadDefaultProfile); the helper program and tools use it.
  static std::unique_ptr<TlmFileMgr> CreateFileMgrDefaultProfile();
  // Current version only: the registered settings import of the newest older version.
  void CheckForConversion();
  // The settings import run by CheckForConversion (registered by the conversion module at
  // start; none until then).
  using TlmConvertSettingsMethod = void (*)(TlmFileMgr& FileMgr);
  static void RegisterConvertSettingsMethod(TlmConvertSettingsMethod Method) noexcept;

  // The manager of the newest older version (FileMgr's Version - 1 down to 5) whose
  // Profiles folder exists; null when none.
  static std::unique_ptr<TlmFileMgr> CreateLastVersion(const TlmFileMgr& FileMgr);
  // "" for 5, "v6.1/" for 6, "v7/" for 7, "v8/" for every other version.
  static String GetAppFolder(int32_t Version);

  // A new unique folder "pres-<base-36 tick>/" below TempPath.
  String GetNewPresentationDir();

  // Establishes one id (Kind "Computer" or "User") in IDFile: copied from the newest older
  // version when the file is missing there, created as a new GUID when it holds none; the
  // file is left read-only.
  void ReadOrCreateID(const String& Kind, const String& IDFile, String& Target);
  // The row of ComputerUID in the active library's "computer" table (added when missing);
  // 0 without an active profile or when the database cannot be used.
  void UpdateComputerRowID();
  // Registers this user in the active library's users database: a new row or the next run
  // of the existing one, with a sequence number given once per user. Database failures
  // are rolled back and leave what was set so far (row 0, sequence 0, run count 1).
  void GetUserInfo(const String& UserName, TDateTime LoginDate, int64_t& UserRowID, int32_t& UserSeqID,
                   int64_t& UserRunCount);

  // The active profile (owned); null when none.
  TlmProfile* ActiveProfile() const { return FActiveProfile.get(); }
  // Replaces the active profile and hands the previous one back (the profile switch runs
  // its checks around this).
  std::unique_ptr<TlmProfile> TakeActiveProfile(std::unique_ptr<TlmProfile> Profile);

  // Profile switching. The database check that a profile passes before it becomes active
  // belongs to the conversion module of a higher layer, which registers it at start;
  // without one a profile is activated unchecked.
  using TlmProfileCheckMethod = std::function<bool(TlmFileMgr& FileMgr, TlmProfile& Profile)>;
  static void RegisterProfileCheckMethod(TlmProfileCheckMethod Method);
  // Loads the profile file (inside ProfilesPath) under the busy cursor and activates it;
  // the profile load result, or 1 when the activation failed.
  int32_t LoadProfileByFile(const String& Profile);
  int32_t LoadProfileByName(const String& ProfileName);
  // The default profile of this installation ("default_profile" in the history file, in
  // the section named after the program's folder); without one the only profile, or a
  // new "Default" profile when there is none; 6 when several exist.
  int32_t LoadDefaultProfile();
  // Makes Value (owned in every case) the active profile after its database check: 0, or
  // 1 when a switch is already running, the check fails or anything raises (the previous
  // profile is then active again, unless it had the same id and was freed for the check).
  // A null Value unloads.
  int32_t SetActiveProfile(std::unique_ptr<TlmProfile> Value);
  // Records the active profile as this installation's default (not in silent mode).
  void UpdateDefaultProfile();

  const TlmFileMgrEvent& OnBeforeChange() const { return FOnBeforeChange; }
  void SetOnBeforeChange(TlmFileMgrEvent Value) { FOnBeforeChange = std::move(Value); }
  const TlmFileMgrEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TlmFileMgrEvent Value) { FOnChange = std::move(Value); }
  const TlmFileMgrEvent& OnAfterChange() const { return FOnAfterChange; }
  void SetOnAfterChange(TlmFileMgrEvent Value) { FOnAfterChange = std::move(Value); }

  int32_t Version() const { return FVersion; }
  const String& DataAppMajorVer() const { return FDataAppMajorVer; }
  const String& ComputerUID() const { return FComputerUID; }
  int64_t ComputerRowID() const { return FComputerRowID; }
  const String& UserID() const { return FUserID; }
  bool SilentMode() const { return FSilentMode; }
  void SetSilentMode(bool Value) { FSilentMode = Value; }
  bool IgnoreDBVer() const { return FIgnoreDBVer; }
  void SetIgnoreDBVer(bool Value) { FIgnoreDBVer = Value; }
  const String& DataPathOverride() const { return FDataPathOverride; }
  void SetDataPathOverride(const String& Value) { FDataPathOverride = Value; }
  // True while this manager holds the shared lock of the temporary folder.
  bool HoldsTempLock() const { return FTempLock.Locked; }

  // Folders of the layout.
  const String& LocalUserPath() const { return FLocalUserPath; }
  const String& SharedPath() const { return FSharedPath; }
  const String& OldComputerSettingsPath() const { return FOldComputerSettingsPath; }
  const String& ComputerPath() const { return FComputerPath; }
  const String& ProfilesPath() const { return FProfilesPath; }
  const String& ComputerSettingsPath() const { return FComputerSettingsPath; }
  const String& LocalUserSettingsPath() const { return FLocalUserSettingsPath; }
  const String& ComputerAddictDictPath() const { return FComputerAddictDictPath; }
  const String& LocalUserSpellingPath() const { return FLocalUserSpellingPath; }
  const String& CustomFontFallbacksPath() const { return FCustomFontFallbacksPath; }
  const String& SuperfontsPath() const { return FSuperfontsPath; }
  const String& AppPluginsBasePath() const { return FAppPluginsBasePath; }
  const String& BiblePluginsPath() const { return FBiblePluginsPath; }
  const String& BibleDownloadDBFileName() const { return FBibleDownloadDBFileName; }
  const String& BibleLocksPath() const { return FBibleLocksPath; }
  const String& PackagesPluginsPath() const { return FPackagesPluginsPath; }
  const String& DemoPackageFileName() const { return FDemoPackageFileName; }
  const String& ExtensionsPath() const { return FExtensionsPath; }
  const String& TransitionsPath() const { return FTransitionsPath; }
  const String& EffectsPath() const { return FEffectsPath; }
  const String& ShapesPath() const { return FShapesPath; }
  const String& ShapesPresetFile() const { return FShapesPresetFile; }
  const String& ShapesListFile() const { return FShapesListFile; }
  const String& ShapesListFileExt() const { return FShapesListFileExt; }
  const String& ComputerDataCache() const { return FComputerDataCache; }
  const String& ComputerDataPath() const { return FComputerDataPath; }
  const String& WebPath() const { return FWebPath; }
  const String& UpdatesPath() const { return FUpdatesPath; }
  const String& LocalUserDataPath() const { return FLocalUserDataPath; }
  const String& TempRootPath() const { return FTempRootPath; }
  const String& TempPath() const { return FTempPath; }

  // Settings files.
  String ComputerSettingsFile() const;
  String OldComputerSettingsFile() const;
  String ComputerIDFile() const;
  String HotKeySettingsFile() const;
  String RemoteControlSettingsFile() const;
  String UserIDFile() const;
  String UserSettingsFile() const;
  String WindowSettingsFile() const;
  String HistoryFile() const;
  String BibleSettingsFile() const;
  String WebVarsComputerFile() const;
  String WebVarsUserFile() const;

  // The active profile's values; empty without an active profile.
  String ActiveProfileName() const;
  String ProfileUID() const;
  String DatabaseRootPath() const;
  // DataPathOverride when set, else the profile's data folder.
  String DataPath() const;
  String MediaDataPath() const;
  String DataCacheTempPath() const;
  String PosterFramePath() const;
  String ThumbnailPath() const;
  String OldDatabaseRootPath() const;
  String OldDataPath() const;
  String ResourceRoot() const;
  String ResAudioPath() const;
  String ResImagePath() const;
  String ResPresentationPath() const;
  String ResVideoPath() const;
  String ResThemePath() const;
  String ResSchedulePath() const;
  String SharedDataInstPath() const;
  String SharedDataOptionsPath() const;
  String SharedDataOptionsProfilePath() const;
  String SharedDataOptionsProfileDataPath() const;
  String SharedDataOptionsThumbnailPath() const;
  String SharedDataLocksPath() const;
  String SharedDataOptionsLiveFile() const;
  String SharedDataOptionsAltFile() const;
  String SharedDataOptionsFoldBackFile() const;
  String SharedDataOptionsLiveNurseryFile() const;
  String SharedDataOptionsLiveMessageFile() const;
  String SharedDataOptionsFoldBackMessageFile() const;
  String SharedDataOptionsAltOutMessageFile() const;
  String SharedDataOptionsAltOutNurseryFile() const;

  // The lock file that keeps the library's writers of one library folder apart (the file
  // builder and the package import): "fb." + the folder's name in lower case + ".lck" in
  // SharedDataLocksPath, however the caller spells the folder ("Presentations\",
  // "presentations", ".../Themes/"); empty without an active profile or a folder name.
  String FileBuilderLockFileName(const String& Folder) const;

 private:
  void OpenTempLock();
  void CloseTempLock();

  std::unique_ptr<TlmProfile> FActiveProfile;
  TlmFileMgrEvent FOnBeforeChange, FOnChange, FOnAfterChange;
  String FDataAppMajorVer;
  int32_t FVersion = CurrentVersion;
  String FLocalUserPath, FSharedPath, FOldComputerSettingsPath, FComputerPath, FProfilesPath;
  String FComputerSettingsPath, FLocalUserSettingsPath, FComputerAddictDictPath, FLocalUserSpellingPath;
  String FCustomFontFallbacksPath, FSuperfontsPath, FAppPluginsBasePath, FBiblePluginsPath;
  String FBibleDownloadDBFileName, FBibleLocksPath, FPackagesPluginsPath, FDemoPackageFileName;
  String FExtensionsPath, FTransitionsPath, FEffectsPath, FShapesPath, FShapesPresetFile, FShapesListFile;
  String FShapesListFileExt, FComputerDataCache, FComputerDataPath, FWebPath, FUpdatesPath, FLocalUserDataPath;
  String FTempRootPath, FTempPath;
  // The shared lock on TempPath + "tmp.lck".
  TkvLockFileInfo FTempLock;
  String FComputerUID;
  int64_t FComputerRowID = 0;
  String FUserID;
  bool FSilentMode = false;
  bool FIgnoreDBVer = false;
  String FDataPathOverride;
};

// The process's file manager for the current version: created on the first call (then
// CheckForConversion runs), the same object afterwards.
TlmFileMgr* GetFileMgr();
// Frees the process's file manager (at shutdown); nothing when none was created.
void FreeFileMgr();

// ---------------------------------------------------------------------------
// TlmProfilesMgr: the profile files of the Profiles folder
// ---------------------------------------------------------------------------
// Every operation that takes a profile name or profile file name refuses (false, or no
// entry) one that is not a plain file name, so nothing outside ProfilesPath is touched.

class TlmProfilesMgr {
 public:
  explicit TlmProfilesMgr(TlmFileMgr& FileMgr) : FFileMgr(FileMgr) {}

  // "New Profile", else "New Profile (2)", "New Profile (3)", ... : the first that is free.
  String GetNextProfileName();
  // Writes a new profile file (a new id); false with a warning when the name exists or is
  // not allowed. With CreateFolder the data folder is created.
  bool CreateNewProfile(const String& ProfileName, const String& Location, const String& OptionsName,
                        const String& LocaleName, bool CreateFolder);
  // Renames (also when only the letter case differs) and rewrites a profile file; the id
  // stays. False with a warning for a name that is not allowed or already taken.
  bool UpdateProfile(const String& ProfileName, const String& NewName, const String& DataInstPath,
                     const String& Options, const String& LocaleName);
  // Deletes the profile file (never the data folder); true when deleted.
  bool DeleteProfileByName(const String& ProfileName);
  bool DeleteProfileByFile(const String& Profile);
  // Reads a profile file into AProfileRec; false (record cleared) for a name not allowed.
  bool GetProfileDataByName(const String& ProfileName, TlmProfileRec& AProfileRec);
  bool GetProfileDataByFile(const String& Profile, TlmProfileRec& AProfileRec);
  // Writes ProfilesPath + Name + ".lmp" (a new id when Id is empty); with CreateFolder the
  // data folder is created. False for a name not allowed.
  bool SaveProfileData(const TlmProfileRec& AProfileRec, bool CreateFolder);
  bool ProfileExistsByName(const String& ProfileName);
  // Whether the file Profile (a full path) exists.
  bool ProfileExistsByFile(const String& Profile);
  // The profile names, in natural order.
  void GetProfilesList(TStrings& AProfilesList);
  // The options sets of a data folder (current layout, ".lmo" folders), natural order.
  void GetOptionsList(const String& DataInstPath, TStrings& AOptionsList);
  // The options files of a version-5 data folder.
  void GetOldOptionsList(const String& DataInstPath, TStrings& AOptionsList);
  // Whether InstancePath holds a library of the current layout (Resources, Options and a
  // Databases folder that is not empty), or of the version-5 layout.
  bool ValidProfileInstance(const String& InstancePath);
  bool ValidOldProfileInstance(const String& InstancePath);

 private:
  TlmFileMgr& FFileMgr;
};
