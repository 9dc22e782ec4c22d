// The library file builder: one process-wide TkvFileBuilder6 keeps the library tables in step
// with the five library folders below the profile's resource root. A folder-watch thread
// ("FileBuilder", idle priority, inotify on every sub-folder) runs a pass whenever it is
// started or sees a change: each flagged folder is listed under its lock file and, in one
// immediate transaction, its rows are matched against the files found, refreshed, deleted
// when their file is gone and inserted for new files; delete markers (".$del") are carried
// out. The same object adds and deletes library files on request of the library lists.
//
// Stored paths and file keys use "\" as their delimiter, the file system "/": a key is the
// token form of a file's path (DoAbsolutePathToRelativePath) with every "/" turned into "\",
// and it is resolved by DoRelativePathToAbsolutePath with every "\" turned into "/". Keys
// compare without regard to case.
//
// Everything a pass reads lives in a TkvFileBuilderState that the builder shares with its
// worker thread. A thread that does not pause in time is given up with its state: it ends its
// pass (the abort flag is set), commits, releases its lock file and ends; the builder goes on
// with a new thread and a new state that registers the same folders again.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "KV.HashedStringList.h"
#include "KV.ThreadFolderWatch.h"
#include "LM.Database.h"
#include "LM.PresentationsLoader.h"
#include "System.Classes.h"
#include "System.UITypes.h"

class TkvBucketList;
class TkvDataSet;
class TkvInt64List;
class TkvPresentation;
class TkvSlideThumbnailBuilder;
class TkvSQLDB;
class TkvFileBuilder6;
class TkvFileBuilderState;
class TlmFileMgr;

// Turns a path into another form (absolute into token form, or back).
using TkvConvertPathEvent = std::function<String(const String& Path)>;
// Updates what uses media MediaUID (file FileName); the answer replaces the loader's.
using TkvUpdateResourceConnectionsEvent =
    std::function<bool(const String& MediaUID, const String& FileName, TkvUpdateAction Action)>;
// Updates what uses the PowerPoint file FileName.
using TkvUpdatePowerPointConnectionsEvent = std::function<bool(const String& FileName, TkvUpdateAction Action)>;
// Asks what to do with files that exist in the destination already: fills ResultList (one
// modal result per file) and answers mrYesToAll, mrNoToAll, mrCancel or mrOk.
using TkvOnOverwriteEvent =
    std::function<TModalResult(TStrings& DstFiles, TStrings& SrcFiles, std::vector<uint8_t>& ResultList)>;

// One entry of the folder table given to ResetBuilder.
struct TkvFileTypes {
  String FolderName;
  TkvPresentationType FileType = ptNone;
};

// One file found in a library folder by a pass.
struct TkvFileEntry {
  int64_t Size = 0;
  TDateTime TimeStampUTC = 0;
  bool Touched = false;
};

// A watched library folder: created (with any missing parents) when the resource root is
// there, and then registered with the worker thread of its state for all names, file-name,
// folder-name, size, last-write and creation changes, on the whole sub-tree. A folder that is
// missing (no resource root, an unmounted share) has no registration.
class TkvFileBuilderFolder : public TObject {
 public:
  TkvFileBuilderFolder(TkvThreadFolderWatch& FileThread, const String& BaseFolder, const String& aFolderName,
                       TkvPresentationType aFileType);
  ~TkvFileBuilderFolder() override;
  TkvFileBuilderFolder(const TkvFileBuilderFolder&) = delete;
  TkvFileBuilderFolder& operator=(const TkvFileBuilderFolder&) = delete;

  const String& FolderName() const noexcept { return FFolderName; }
  TkvPresentationType FileType() const noexcept { return FFileType; }
  // The folder's registration; its changed flag tells that the thread saw a change.
  TkvThreadFileWatchItem* WatchItem() const noexcept { return FWatchItem; }

 private:
  String FFolderName;
  TkvPresentationType FFileType;
  TkvThreadFileWatchItem* FWatchItem = nullptr;  // one reference held (null: not watched)
};

// What the passes of one worker thread work on, shared by the builder and that thread. It is
// changed only while its thread is paused (or before it first runs); the pass reads it on the
// thread.
class TkvFileBuilderState {
 public:
  TkvFileBuilderState() = default;
  TkvFileBuilderState(const TkvFileBuilderState&) = delete;
  TkvFileBuilderState& operator=(const TkvFileBuilderState&) = delete;
  ~TkvFileBuilderState();

  // The profile's resource root with a trailing "/" (empty before ResetBuilder).
  String FBaseFolder;
  // The watched folders in table order, registered with FFileThread.
  std::vector<std::unique_ptr<TkvFileBuilderFolder>> FFolderList;
  // The next pass scans every folder, flagged or not.
  std::atomic<bool> FInitialScan{false};
  TkvConvertPathEvent FOnAbsolutePathToRelativePath;
  TkvConvertPathEvent FOnRelativePathToAbsolutePath;
  TkvUpdateResourceConnectionsEvent FOnUpdateResourceConnections;
  TkvUpdatePowerPointConnectionsEvent FOnUpdatePowerPointConnections;
  TlmFileMgr* FlmFileMgr = nullptr;
  TkvSlideThumbnailBuilder* FThumbnailBuilder = nullptr;
  // Called on the worker thread once a folder's lock is held and its transaction begun
  // (tests hold a pass there).
  std::function<void(const String& FolderName)> FOnSyncFolderLocked;
  // The thread whose passes read this state (not owned; an abandoned thread outlives it).
  TkvThreadFolderWatch* FFileThread = nullptr;

  bool Aborted() const { return FFileThread && FFileThread->AbortThread(); }

  String DoAbsolutePathToRelativePath(const String& Path) const;
  String DoRelativePathToAbsolutePath(const String& Path) const;
  // Key form (token form with "\") of an absolute file-system path, and back.
  String PathToKey(const String& AbsPath) const;
  String KeyToPath(const String& Key) const;
  bool DoUpdateResourceConnections(TkvSQLDB& DB, const String& ResourceUID, const String& FileName,
                                   TkvUpdateAction Action) const;
  bool DoUpdatePowerPointConnections(const String& FileName, TkvUpdateAction Action) const;
  // Tells the helper program that library rows of RecordType changed (row id 0).
  void DataChanged(TkvPresentationType RecordType) const;

  // The pass: every flagged folder (all while FInitialScan is set) in order, until aborted;
  // FInitialScan is cleared once every folder was scanned.
  void FileThreadLoop();
  // One folder under its lock file in one immediate transaction; false when the folder was
  // not scanned (aborted, or it could not be listed).
  bool SyncFolder(const String& FolderName, TkvPresentationType FileType);

 private:
  // The files of one folder pass: names (keys, without regard to case) with their entry's
  // index as object, and the key prefixes (ending in "\") of sub-folders that could not be
  // listed.
  struct TFileList {
    TkvHashedStringList Names;
    std::vector<TkvFileEntry> Entries;
    std::vector<String> Unlisted;
  };
  // False when RelFolder (below FBaseFolder, "/" delimited) cannot be listed.
  bool ListFolderFiles(const String& RelFolder, TFileList& Files);
  void SyncRows(TkvSQLDB& DB, TkvDataSet& Table, TkvPresentationType FileType, const String& TableName,
                const String& KeyField, TFileList& Files, TkvInt64List& ThumbIDs, TkvInt64List& SlideIDs,
                bool& CleanupDue);
  bool UpdateRowFromFile(TkvSQLDB& DB, TkvDataSet& Row, TkvPresentationType FileType, const String& TableName,
                         const String& Key, TkvFileEntry& Entry);
  int64_t InsertRowForFile(TkvSQLDB& DB, TkvDataSet& Table, TkvPresentationType FileType, const String& TableName,
                           const String& KeyField, const String& Key, TkvFileEntry& Entry);
};

class TkvFileBuilder6 : public TObject {
 public:
  // The waits of the thread's control, in ms.
  static constexpr uint32_t PauseWaitTime = 8000;
  static constexpr uint32_t GiveUpWaitTime = 1000;
  static constexpr uint32_t DestroyWaitTime = 4000;
  static constexpr uint32_t LockWaitTime = 2000;

  TkvFileBuilder6();
  ~TkvFileBuilder6() override;
  TkvFileBuilder6(const TkvFileBuilder6&) = delete;
  TkvFileBuilder6& operator=(const TkvFileBuilder6&) = delete;

  // Stops the current pass and leaves the thread paused; a thread that does not pause within
  // PauseWaitTime is given up and replaced. The abort flag stays set until StartThread.
  void ResetThread();
  // Clears the abort flag and wakes the thread for a pass.
  void StartThread();
  // ResetThread, a pass over every folder, StartThread.
  void Refresh();
  // Re-targets the builder at the active profile of lmFileMgr with the folder table Folders.
  void ResetBuilder(TlmFileMgr& lmFileMgr, const std::vector<TkvFileTypes>& Folders);

  // Forwards to the loader's operation.
  int64_t UpdatePresentationInfo(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvPresentation* Presentation,
                                 const String& FileName, int64_t RowID, bool FileBased);

  // The routines the passes share with adding and deleting files (main thread, thread paused).
  String DoAbsolutePathToRelativePath(const String& Path) const { return FState->DoAbsolutePathToRelativePath(Path); }
  String DoRelativePathToAbsolutePath(const String& Path) const { return FState->DoRelativePathToAbsolutePath(Path); }
  String PathToKey(const String& AbsPath) const { return FState->PathToKey(AbsPath); }
  String KeyToPath(const String& Key) const { return FState->KeyToPath(Key); }
  bool DoUpdateResourceConnections(TkvSQLDB& DB, const String& ResourceUID, const String& FileName,
                                   TkvUpdateAction Action) const {
    return FState->DoUpdateResourceConnections(DB, ResourceUID, FileName, Action);
  }
  bool DoUpdatePowerPointConnections(const String& FileName, TkvUpdateAction Action) const {
    return FState->DoUpdatePowerPointConnections(FileName, Action);
  }
  void DataChanged(TkvPresentationType RecordType) const { FState->DataChanged(RecordType); }

  // The profile's resource root with a trailing "/".
  const String& BaseFolder() const noexcept { return FState->FBaseFolder; }
  TlmFileMgr* FileMgr() const noexcept { return FState->FlmFileMgr; }
  // The folder of FileType in the table, or null.
  TkvFileBuilderFolder* FolderOfType(TkvPresentationType FileType) const;
  const std::vector<std::unique_ptr<TkvFileBuilderFolder>>& FolderList() const noexcept { return FState->FFolderList; }
  bool InitialScan() const noexcept { return FState->FInitialScan.load(); }
  TkvThreadFolderWatch* FileThread() const noexcept { return FFileThread.get(); }

  // Events: set while the thread is paused (the main window sets them once after creating
  // the builder); called on the thread that runs the operation.
  const TkvConvertPathEvent& OnAbsolutePathToRelativePath() const { return FState->FOnAbsolutePathToRelativePath; }
  void SetOnAbsolutePathToRelativePath(TkvConvertPathEvent Value);
  const TkvConvertPathEvent& OnRelativePathToAbsolutePath() const { return FState->FOnRelativePathToAbsolutePath; }
  void SetOnRelativePathToAbsolutePath(TkvConvertPathEvent Value);
  const TkvUpdateResourceConnectionsEvent& OnUpdateResourceConnections() const {
    return FState->FOnUpdateResourceConnections;
  }
  void SetOnUpdateResourceConnections(TkvUpdateResourceConnectionsEvent Value);
  const TkvUpdatePowerPointConnectionsEvent& OnUpdatePowerPointConnections() const {
    return FState->FOnUpdatePowerPointConnections;
  }
  void SetOnUpdatePowerPointConnections(TkvUpdatePowerPointConnectionsEvent Value);
  const TkvOnOverwriteEvent& OnOverwriteEvent() const { return FOnOverwriteEvent; }
  void SetOnOverwriteEvent(TkvOnOverwriteEvent Value) { FOnOverwriteEvent = std::move(Value); }
  // The thumbnail builder that takes the deletions of cached thumbnails (none: nothing queued).
  TkvSlideThumbnailBuilder* ThumbnailBuilder() const noexcept { return FState->FThumbnailBuilder; }
  void SetThumbnailBuilder(TkvSlideThumbnailBuilder* Value);

  // Test seams: the wait for the pause, and a hook called on the worker thread once a
  // folder's lock is held and its transaction begun.
  void SetPauseWait(uint32_t Value) noexcept { FPauseWait = Value; }
  void SetOnSyncFolderLocked(std::function<void(const String& FolderName)> Value);

  // --- Adding and deleting library files (main thread) -------------------------------------
  // Each pauses the folder synchronisation for the length of its work.

  // Puts the files SrcFiles (absolute paths) into the library folder of FileType: as rows
  // naming a copy that the helper program makes (source_filename), or with ShortCutsOnly as
  // shortcuts ("name.lnk") to the files where they are. Existing destinations are settled by
  // OnOverwriteEvent (unassigned: replaced); a destination with a delete marker counts as
  // absent. The row ids written or found go into SelectedList. Unless ShortCutsOnly the
  // helper program is told. Errors roll the rows back and pass on.
  void AddFiles(TStrings& SrcFiles, TkvPresentationType FileType, TkvBucketList& SelectedList, bool ShortCutsOnly,
                int64_t UserID);
  // DeleteFilesLow without SkipOnUse between ResetThread and StartThread; the helper program
  // is told when the items were deleted.
  bool DeleteFiles(const TkvInt64List& SelectedList, TkvPresentationType FileType, bool CheckForUse);
  // Deletes the rows SelectedList of FileType with their search words and previews, and their
  // files where no other row needs them (a file that cannot be deleted keeps a delete marker
  // for a later pass); a read-only file keeps its row and its file. With CheckForUse an item
  // in use makes the call delete nothing and answer false, or with SkipOnUse stays while the
  // others go. The caller pauses the thread.
  bool DeleteFilesLow(const TkvInt64List& SelectedList, TkvPresentationType FileType, bool CheckForUse, bool SkipOnUse);

 private:
  // What AddFileRow writes one row from (defined with it).
  struct TAddFileRowInfo;
  // Writes the current record of the info's table as a new row (Insert) or over its row;
  // answers the row id, 0 when the file gets no row.
  int64_t AddFileRow(TAddFileRowInfo& Info, bool Insert);
  // The file of the current record of Row: File in stored form (the shortcut, else path and
  // filename), Abs its absolute path; false for a row without a file.
  bool GetRowFilePaths(TkvDataSet& Row, TkvPresentationType FileType, String& File, String& Abs) const;
  // Leaves a delete marker (File + ".$del") beside File unless there is one.
  static void MarkFileForDelete(const String& File);

 private:
  // A new worker thread (suspended, "FileBuilder", idle) with a new state that copies the
  // configuration of Previous (when given) and registers its folders again.
  void CreateFileThread(const TkvFileBuilderState* Previous);
  // Frees the folders, then ends the thread within TimeToWait ms (or abandons it).
  void FreeFileThread(uint32_t TimeToWait);

  TThreadPtr<TkvThreadFolderWatch> FFileThread;
  std::shared_ptr<TkvFileBuilderState> FState;
  TkvOnOverwriteEvent FOnOverwriteEvent;
  uint32_t FPauseWait = PauseWaitTime;
  // The thread has been started once (it is created suspended).
  bool FStarted = false;
};

// The process-wide builder, created on first use (main thread), and its end.
TkvFileBuilder6* GetFileBuilder();
void FreeFileBuilder();
// The program's watched library folders: videos, images, audio, presentations and themes.
const std::vector<TkvFileTypes>& LibraryFolderTypes();

// --- Routines of the builder's module -----------------------------------------------------

// The database of FileType (from lmFileMgr's data folder, with its extra attached databases),
// the qualified table and key field, and an empty record set of the table with its field names
// locked. Raises ESQLException when the database is missing.
std::unique_ptr<TkvSQLDB> OpenFileTypeTable(TlmFileMgr& lmFileMgr, TkvPresentationType FileType, String& TableName,
                                            String& KeyField, std::unique_ptr<TkvDataSet>& Table);
// Deletes the poster frames of Row's key value and collects the ids of the cached thumbnails
// to delete: media (FileType below ptSong) the row id into ThumbIDs; presentations and themes
// the presentation id into ThumbIDs and its slides' row ids into SlideIDs.
void DropItemPreviews(TlmFileMgr& lmFileMgr, TkvSQLDB& DB, TkvDataSet& Row, TkvPresentationType FileType,
                      const String& KeyField, TkvInt64List& ThumbIDs, TkvInt64List& SlideIDs);
// The loader's removal of unused themes, resources and file rows, in that order.
void CleanupDeletedItems(TkvSQLDB& DB);
// Queues the thumbnail deletions collected for FileType with ThumbnailBuilder (nothing when it
// is null or ThumbIDs is empty).
void QueueThumbnailDeletions(TkvSlideThumbnailBuilder* ThumbnailBuilder, TkvPresentationType FileType,
                             const TkvInt64List& ThumbIDs, const TkvInt64List& SlideIDs);
// Tells the registered helper connection that rows of RecordType of the active profile changed.
void FileBuilderDataChanged(TlmFileMgr* lmFileMgr, TkvPresentationType RecordType);
// Key of a row: alias_filename, else path joined to filename (a "\" between unless path is
// empty or ends in "\", "/" or ">"), with every "/" as "\".
String FileBuilderRowKey(const String& Path, const String& FileName, const String& AliasFileName);
// The sub-folder of a key below its library folder (the search words' folder form).
String FileBuilderKeyFolder(const TkvFileBuilderState& State, const String& Key);
