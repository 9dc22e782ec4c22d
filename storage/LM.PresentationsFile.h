// The presentation package file: a presentation (".lmpx"), theme (".lmtx") or schedule
// (".lmsx") travels as one ZIP archive holding its SQLite database "main.db" and, when saved
// with its media, a folder "media" with the media files the database uses. The same schema
// makes the profile's PresentationLayouts.db.
//
// TkvPresentationFile unpacks a package into a work folder, keeps that folder counted while
// it is in use, creates package databases, converts databases of older versions and writes
// the work folder back into the package.
//   Work folders   LockFolder/UnLockFolder count the users of a folder process-wide, by its
//                  lower-cased name; the last user that may clean up deletes the folder (the
//                  name as passed, with everything in it).
//   Open           the archive is held open read-only with a shared lock (others may read
//                  it, nobody that takes locks may write it). A damaged archive opens with an
//                  empty work folder; entries that would leave the work folder (".." parts,
//                  absolute names, symbolic links) stop the extraction with nothing of them
//                  written. Callers check "main.db" through the version gate.
//   SaveAs         writes NewFileName + ".tmp", then flushes it and renames it over the
//                  package in one step: the package is always the old one or the new one.
//                  A failed write (a full disk, a file-size limit) gives false with no
//                  ".tmp" left and the package untouched; a failed rename gives false with
//                  the complete ".tmp" kept.
//   ConvertDB      builds a fresh database of the current schema in "$conversion_temp/"
//                  beside the old one, copies the data and renames it over the old one.
// Stored media names (file.filename) come from other people's packages: only a bare name
// (KV.FileUtils' IsBareFileName) is joined to the "media" folder; anything else counts as
// a missing file and is never read or dated.
// Progress texts: "Opening file. Please wait...", "Saving file. Please wait...",
// "Closing file. Please wait..."; a progress callback that answers true cancels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "KV.PleaseWaitDlg.h"
#include "KV.Zip.h"
#include "System.h"

class TFileStream;
class TStringList;
class TkvSQLDB;
class TlmFileMgr;
class TkvPresentationsQuickInfoList;
class TkvPresentation;
class TkvPresentationFile;
enum TkvPresentationType : uint8_t;

// Answers true to ask for cancellation.
using TkvPresentationFileProgressEvent =
    std::function<bool(TkvPresentationFile* Sender, const String& Status, int64_t Total, int64_t Written)>;

class TkvPresentationFile {
 public:
  TkvPresentationFile();
  // Closes first.
  ~TkvPresentationFile();
  TkvPresentationFile(const TkvPresentationFile&) = delete;
  TkvPresentationFile& operator=(const TkvPresentationFile&) = delete;

  // --- Class operations ------------------------------------------------------------------
  static void LockFolder(const String& FolderName);
  // Deletes the folder when its count reaches zero and CanCleanUp; an unlisted folder is left
  // alone.
  static void UnLockFolder(const String& FolderName, bool CanCleanUp);
  // The file's extension equals Ext (with its dot, any case) and the file is a readable ZIP.
  static bool IsValidFile(const String& FileName, const String& Ext);
  // A presentation or theme package (schedules are not presentation files).
  static bool IsPresentationFile(const String& FileName);
  // False for a missing file; else true when another open holds any lock on it, or it cannot
  // be opened for reading and writing.
  static bool IsFileLocked(const String& FileName);
  // Appends the 31 CREATE TABLE and then the 35 CREATE INDEX statements of the package
  // schema, one clause a line (text columns that sort are declared COLLATE NOCASE, which
  // the library's collation fix replaces). No version row, no pragmas.
  static void BuildPresentationSQL(TStringList& List);
  // A new package database at FileName (its folder made, an existing file replaced), with the
  // version row "8.0.7.0", "6.5.1.0" when InsertInfo; owned by the caller. Raises the
  // database layer's errors.
  static std::unique_ptr<TkvSQLDB> CreateDBLow(const String& FileName, bool InsertInfo);
  // Empties Folder (keeping it), creates a database without version row in it and answers its
  // file name.
  static String CreateTempDB(const String& Folder);
  // Writes the current version row (inserted when missing); nothing for a missing file.
  static void UpdateVersionInfo(const String& DBFileName);
  // Converts the package database DBFileName of an older version in place; false on any
  // failure, and then the old database is as it was. Version is not consulted (the copy reads
  // the source's versions itself). Without a dialog one titled "Converting Presentation" is
  // made for the call.
  static bool ConvertDB(const String& DBFileName, const String& Version, Ref<IkvPleaseWaitDlg> PleaseWaitDlg);

  // --- Package summary and import into the library ---------------------------------------
  // The summary of a presentation or theme package (IsPresentationFile), read from its
  // "main.db" alone in a work folder of the file manager that is gone afterwards: a current
  // database is loaded whole (its words are all slide words), any other only queried (no
  // words). An aspect ratio "0" reads "Auto". False when the values could not be read.
  static bool GetPresentationInfo(TlmFileMgr& FileMgr, const String& FileName, TkvPresentationType& PresentationType,
                                  String& UID, String& RevUID, String& Title, String& Author, String& Words,
                                  String& AspectRatio);
  // Imports the package FileName into the library under the library folder's lock file
  // (presentations for ptPresentation, themes otherwise; taken without waiting), in a work
  // folder below TempPath + "pcImport" that is deleted in every case; the package is then
  // saved in place without its media and its library row (RowID, file based) written. PresID
  // names the library presentation it replaces (0: added). Answers 0 imported, 2 lock held,
  // 301 not a package of the kind (ptPresentation and ptTheme are checked), 302 the package
  // or its database could not be opened or read, 303 the import or the library row failed
  // (the package then stays as it was when the import itself failed), 304 a database that is
  // not valid, blocked or needs a newer program, 305 a conversion that failed. FileUID names
  // the work folder when it is a plain file name, else a fresh id does.
  static int32_t ImportPresentation(TlmFileMgr& FileMgr, const String& FileName, int64_t RowID, const String& FileUID,
                                    int64_t PresID, const String& TempPath, TkvPresentationType PresentationType);

  // --- Instance operations ---------------------------------------------------------------
  // A new work folder (and its "media"), locked, with a new "main.db"; owned by the caller.
  std::unique_ptr<TkvSQLDB> CreateDB(const String& Folder);
  // The same in a new folder of the file manager's temporary folder.
  std::unique_ptr<TkvSQLDB> CreateDB(TlmFileMgr& FileMgr);
  // Closes, locks Folder as the work folder and opens the archive for reading (a failure to
  // open it is ignored). Always true; nothing is extracted.
  bool QuickOpen(const String& FileName, const String& Folder);
  // QuickOpen, then every entry extracted into the work folder. PackFiles tells whether a
  // "media" folder came with it; the stored media dates follow the extracted files. False
  // only when cancelled (the file is then closed).
  bool Open(const String& FileName, const String& Folder);
  void Close();
  // SaveAs to FileName.
  bool Save(TlmFileMgr* FileMgr);
  // Writes the work folder into NewFileName (see above); afterwards the object is open on
  // NewFileName. QuickInfoList (may be nil) receives what the save changed of its summaries.
  bool SaveAs(TlmFileMgr* FileMgr, const String& NewFileName, TkvPresentationsQuickInfoList* QuickInfoList);
  // Holds a media source open for reading with a shared lock until UnLockFile; false when it
  // cannot be opened.
  bool LockFile(const String& FileName);
  void UnLockFile(const String& FileName);
  // Last first.
  void UnLockAllFiles();

  bool CleanUpOnClose() const { return FCleanUpOnClose; }
  void SetCleanUpOnClose(bool Value) { FCleanUpOnClose = Value; }
  bool Cancelled() const { return FCancelled; }
  void SetCancelled(bool Value) { FCancelled = Value; }
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& Value) { FFileName = Value; }
  bool PackFiles() const { return FPackFiles; }
  void SetPackFiles(bool Value) { FPackFiles = Value; }
  // The work folder with a trailing delimiter; empty when nothing is open.
  const String& Location() const { return FLocation; }
  void SetLocation(const String& Value) { FLocation = Value; }
  const String& DBFileName() const { return FDBFileName; }
  const Ref<IkvZip>& ZipFile() const { return FZipFile; }
  void SetZipFile(const Ref<IkvZip>& Value) { FZipFile = Value; }
  // Not owned; when assigned, saved into the package as its global theme.
  TkvPresentation* GlobalTheme() const { return FGlobalTheme; }
  void SetGlobalTheme(TkvPresentation* Value) { FGlobalTheme = Value; }
  const TkvPresentationFileProgressEvent& OnProgress() const { return FOnProgress; }
  void SetOnProgress(TkvPresentationFileProgressEvent Value) { FOnProgress = std::move(Value); }

 protected:
  // Brings "main.db" into its final state before the archive is written, in one immediate
  // transaction: the global theme (SaveGlobalTheme), with PackFiles the media (PackMedia), then the file rows no
  // resource uses are dropped, and the transaction is committed also when the packing failed (the rows of the files
  // copied so far stay); an exception rolls it back. Then "PRAGMA synchronous=OFF" and "VACUUM". False stops the save.
  bool PrepareSave(IkvZip& NewZip, TlmFileMgr* FileMgr, TkvPresentationsQuickInfoList* QuickInfoList);
  // Brings every media file the video, image, audio and PowerPoint resources of DB use into
  // the work folder's "media" folder and adds the entries to NewZip (videos stored, the rest
  // deflated). Contents are told apart by SHA-256: a content already in the package, or
  // shared by several resources, is stored once; a hash the library knows for an unchanged
  // source (size and date) is taken without reading the file. Sources are held with a shared
  // lock from the first look until they are copied or found. A stored media name that is not
  // bare counts as missing. False when a source cannot be held or looked up, a copy fails,
  // or the progress callback cancels; held sources are released on every path.
  bool PackMedia(TkvSQLDB& DB, IkvZip& NewZip, TlmFileMgr* FileMgr, TkvPresentationsQuickInfoList* QuickInfoList);
  // With a global theme: it is written as the database's row of group level 2 (a new row
  // when there is none) unless that row has its revision uid already. In every case the
  // themes and resources no slide uses go.
  void SaveGlobalTheme(TkvSQLDB& DB, TlmFileMgr* FileMgr);
  // Reports Position of FTotalSize as "Preparing file for save. Please wait..." unless it is
  // the position last reported (then false); the answer is Cancelled afterwards.
  bool ReportPrepareProgress(int64_t Position);
  // After unpacking: the media rows' modified_date follows the extracted files.
  void SyncMediaDates();
  // The callback's answer; a true one sets Cancelled. False without a callback.
  bool DoProgress(const String& Status, int64_t Total, int64_t Written);

 private:
  Ref<IkvZip> FZipFile;
  String FLocation;
  String FFileName;
  String FDBFileName;
  bool FPackFiles = true;
  bool FCleanUpOnClose = false;
  // The held media sources, in the order taken.
  std::vector<std::pair<String, std::unique_ptr<TFileStream>>> FLockFiles;
  int64_t FLastTotalProg = 0;
  int64_t FTotalSize = 0;
  int64_t FTotalProgress = 0;
  TkvPresentation* FGlobalTheme = nullptr;
  TkvPresentationFileProgressEvent FOnProgress;
  bool FCancelled = false;
};

// The module's start-up step: registers BuildPresentationSQL with the library databases
// as the schema of PresentationLayouts.db. Called once at start (and by the tests).
void InitPresentationsFile() noexcept;
