/*
 * Keeps the file tables of the library database in step with the library folders on disk. An
 * idle-priority thread runs FileThreadLoop, which calls SyncFolder for folders that changed, or
 * for the whole list while the initial-scan flag stands. SyncFolder lists the files, compares them
 * with the rows in one transaction and queues outdated thumbnails for deletion after the commit.
 * TkvFileBuilder6 controls the thread; the data a pass works on sits in a shared
 * TkvFileBuilderState, so a thread that will not stop can be given up with its state.
 * Configuration follows a fixed order: ResetThread, change the state, StartThread.
 */
#include "LM.FileBuilder.h"

#include <algorithm>
#include <utility>

#include "KV.DataSet.h"
#include "KV.DateUtils.h"
#include "KV.FileSearch.h"
#include "KV.GUID.h"
#include "KV.Globals.h"
#include "KV.HashedStringList.h"
#include "KV.Int64List.h"
#include "KV.PosterFrames.h"
#include "KV.SQLSavepoint.h"
#include "KV.SQLDB.h"
#include "KV.Utils.h"
#include "LM.Database.Check.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.PresentationsFile.h"
#include "LM.SlideThumbnailBuilder.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

// A marker asks for the deletion of the file it is named after: "clip.mp4.$del" stands for
// "clip.mp4". ListFolderFiles lets markers through even when hidden, and SyncRows carries them
// out.
const String kDeleteMarkerExt = u".$del";
const String kAliasSuffix = u" alias";
const String kLinkExt = u".lnk";

// S is taken by value, so the caller's string stays as it is. Keys use backslashes and disk paths
// use slashes; this does the switch both ways.
String WithDelimiter(String S, char16_t From, char16_t To) {
  std::replace(S.begin(), S.end(), From, To);
  return S;
}

// Rests on the order of the enum: every value below ptSong counts as media. The answer selects the
// media table or a presentation-based one, and with it which id names the thumbnails.
bool IsMediaType(TkvPresentationType FileType) { return FileType < ptSong; }
bool IsThemeType(TkvPresentationType Type) { return Type >= ptTheme && Type <= ptFoldBack; }

// The size test comes first because the subtraction would wrap around for a text shorter than the
// suffix.
bool EndsWithText(const String& S, const String& Suffix) {
  return S.size() >= Suffix.size() && SameText(S.substr(S.size() - Suffix.size()), Suffix);
}

// The name part of a key or stored path (split at both delimiters).
String KeyFileName(const String& Key) {
  // '>' ends a path part too, so it must be searched along with both slashes. "videos\a.mp4" gives
  // "a.mp4"; a key that ends in a delimiter gives an empty name, which UpdateRowFromFile tests
  // for.
  const size_t P = Key.find_last_of(u"\\/>");
  return P == String::npos ? Key : Key.substr(P + 1);
}

// The library folder spelled as the file manager spells it ("videos" -> "Videos").
String LibraryFolderName(const TlmFileMgr& FileMgr, const String& Name) {
  for (const String& Path : {FileMgr.ResVideoPath(), FileMgr.ResImagePath(), FileMgr.ResAudioPath(),
                             FileMgr.ResPresentationPath(), FileMgr.ResThemePath()}) {
    // The trailing delimiter is cut first, as the name part of "res/Videos/" would be empty. A
    // name that matches none of the folders is returned unchanged below.
    const String Own = ExtractFileName(ExcludeTrailingPathDelimiter(Path));
    if (!Own.empty() && SameText(Own, Name)) return Own;
  }
  return Name;
}

// A stored folder compared without regard to case or delimiter.
bool SameFolder(const String& A, const String& B) {
  return SameText(WithDelimiter(A, u'/', u'\\'), WithDelimiter(B, u'/', u'\\'));
}

// A plain file that is not hidden, with its size and last-write time (UTC).
bool LookUpFile(const String& Path, int64_t& Size, TDateTime& TimeUTC) {
  // On false, Size and TimeUTC are left untouched, so callers must test the result before they use
  // them.
  if (Path.empty() || ExtractFileName(Path).empty()) return false;
  TkvFileSearch Search(Path, kvFileAttrReadOnly | kvFileAttrArchive);
  if (!Search.Found()) return false;
  Size = Search.Size();
  TimeUTC = Search.TimeStampUTC();
  return true;
}

// The tables do not share all columns; a column this table lacks is passed over instead of being
// an error.
void SetIfPresent(TkvDataSet& Set, const String& Name, int32_t Value) {
  if (TkvField* F = Set.FindField(Name)) F->SetAsInteger(Value);
}

// The cross-process lock of a library folder, released (closed and deleted) at scope end.
class TFolderLock {
 public:
  // Runs also when Take failed or was never called, so CloseLockFile is then handed an FInfo
  // without a held lock.
  ~TFolderLock() { CloseLockFile(FInfo); }
  bool Take(const String& FileName, uint32_t TimeoutMs) {
    return !FileName.empty() && CreateLockFile(FileName, FInfo, TimeoutMs);
  }

 private:
  TkvLockFileInfo FInfo;
};

}  // namespace

// ---------------------------------------------------------------------------
// Module routines
// ---------------------------------------------------------------------------

std::unique_ptr<TkvSQLDB> OpenFileTypeTable(TlmFileMgr& lmFileMgr, TkvPresentationType FileType, String& TableName,
                                            String& KeyField, std::unique_ptr<TkvDataSet>& Table) {
  std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(IncludeTrailingPathDelimiter(lmFileMgr.DataPath()),
                                                             FileType, TableName, KeyField, true);
  // LIMIT 0 returns no rows but all columns, which makes the result an empty record template.
  // InsertRowForFile fills it anew for each new file.
  Table = DB->ExecSQLResultTable(SQLFormat(u"SELECT * FROM %s LIMIT 0", {TableName}));
  Table->LockFieldNames();
  return DB;
}

// Poster frames are deleted at once, while thumbnail ids are only collected, so that SyncFolder
// can queue them after its commit. Media thumbnails go by rowid, the others by presentation_id
// plus the rowids of their slides. For a row that is to be deleted, call this first, while its
// slides can still be looked up.
void DropItemPreviews(TlmFileMgr& lmFileMgr, TkvSQLDB& DB, TkvDataSet& Row, TkvPresentationType FileType,
                      const String& KeyField, TkvInt64List& ThumbIDs, TkvInt64List& SlideIDs) {
  if (TkvField* Key = Row.FindField(KeyField)) {
    const String UID = Key->AsString();
    if (!UID.empty()) TkvPosterFrames::DeletePosterFrame(lmFileMgr.PosterFramePath(), UID);
  }
  if (IsMediaType(FileType)) {
    ThumbIDs.Add(Row.FieldByName(u"rowid")->AsInt64());
    return;
  }
  TkvField* Pres = Row.FindField(u"presentation_id");
  if (!Pres) return;
  const int64_t PresID = Pres->AsInt64();
  ThumbIDs.Add(PresID);
  std::unique_ptr<TkvDataSet> Slides =
      DB.ExecSQLResultTable(SQLFormat(u"SELECT rowid FROM slide WHERE presentation_id=%d", {PresID}));
  for (bool More = Slides->First(); More; More = Slides->Next()) {
    const int64_t ID = Slides->GetField(0)->AsInt64();
    // Keeps each slide id once in the list, also when several rows of a pass share a presentation.
    if (SlideIDs.IndexOf(static_cast<uint64_t>(ID)) < 0) SlideIDs.Add(ID);
  }
}

void CleanupDeletedItems(TkvSQLDB& DB) {
  TkvPresentationsLoader::CleanupThemes(DB);
  TkvPresentationsLoader::CleanupResources(DB);
  TkvPresentationsLoader::CleanupFileHash(DB);
}

void QueueThumbnailDeletions(TkvSlideThumbnailBuilder* ThumbnailBuilder, TkvPresentationType FileType,
                             const TkvInt64List& ThumbIDs, const TkvInt64List& SlideIDs) {
  // Leaving early on empty ThumbIDs loses no slides: DropItemPreviews adds the presentation id
  // before it adds any slide id.
  if (!ThumbnailBuilder || ThumbIDs.Count() == 0) return;
  if (IsMediaType(FileType)) {
    ThumbnailBuilder->DeleteThumbnails(sttMedia, ThumbIDs);
    return;
  }
  ThumbnailBuilder->DeleteThumbnails(sttPresentation, ThumbIDs);
  if (SlideIDs.Count() > 0) ThumbnailBuilder->DeleteThumbnails(sttSlide, SlideIDs);
}

void FileBuilderDataChanged(TlmFileMgr* lmFileMgr, TkvPresentationType RecordType) {
  HelperDataChanged(lmFileMgr ? lmFileMgr->ActiveProfileName() : String(), RecordType, 0);
}

// Builds the key under which ListFolderFiles would list the row's file. An alias name wins over
// path and filename, since the link is what lies in the library folder. Path "videos" and file
// "a.mp4" give "videos\a.mp4"; an empty path gives the bare name, and no delimiter is added after
// a closing '>'. Callers that want the target of a link pass an empty alias.
String FileBuilderRowKey(const String& Path, const String& FileName, const String& AliasFileName) {
  if (!AliasFileName.empty()) return WithDelimiter(AliasFileName, u'/', u'\\');
  String Key = Path;
  if (!Key.empty() && Key.back() != u'\\' && Key.back() != u'/' && Key.back() != u'>') Key += u'\\';
  return WithDelimiter(Key + FileName, u'/', u'\\');
}

// Without a file manager the folder is empty, as the relative part of the path cannot be worked
// out.
String FileBuilderKeyFolder(const TkvFileBuilderState& State, const String& Key) {
  const String Path = State.KeyToPath(Key);
  String Folder = State.FlmFileMgr ? ExtractPathExcludingRelative(*State.FlmFileMgr, Path) : String();
  return WithDelimiter(Folder, u'/', u'\\');
}

// ---------------------------------------------------------------------------
// TkvFileBuilderFolder
// ---------------------------------------------------------------------------

TkvFileBuilderFolder::TkvFileBuilderFolder(TkvThreadFolderWatch& FileThread, const String& BaseFolder,
                                           const String& aFolderName, TkvPresentationType aFileType)
    : FFolderName(aFolderName), FFileType(aFileType) {
  // The two parts are joined as they are, so BaseFolder must end in a delimiter; ResetBuilder sees
  // to that.
  const String Folder = BaseFolder + aFolderName;
  // The mount point of a share that is not mounted is an empty folder: a library folder is
  // only made inside a resource root that is there.
  if (!BaseFolder.empty() && DirectoryExists(ExcludeTrailingPathDelimiter(BaseFolder)) && !DirectoryExists(Folder))
    ForceDirectories(Folder);
  // The watch would make a missing folder itself: a folder that is not there is not watched
  // (passes of Refresh and ResetBuilder still look at it).
  if (!DirectoryExists(Folder)) return;
  FWatchItem = FileThread.AquireFileItem(
      Folder, u"*.*", 0, TkvFolderWatchFlags{fwFileName, fwDirName, fwSize, fwLastWrite, fwCreate}, true);
}

TkvFileBuilderFolder::~TkvFileBuilderFolder() {
  // The item is null when the folder was missing at construction. Otherwise it was acquired from
  // the watch thread and is handed back by Release, not deleted.
  if (FWatchItem) FWatchItem->Release();
}

// ---------------------------------------------------------------------------
// TkvFileBuilderState
// ---------------------------------------------------------------------------

TkvFileBuilderState::~TkvFileBuilderState() = default;

// Without a handler the path passes through unchanged, so keys are then made from the full path.
String TkvFileBuilderState::DoAbsolutePathToRelativePath(const String& Path) const {
  return FOnAbsolutePathToRelativePath ? FOnAbsolutePathToRelativePath(Path) : Path;
}

String TkvFileBuilderState::DoRelativePathToAbsolutePath(const String& Path) const {
  return FOnRelativePathToAbsolutePath ? FOnRelativePathToAbsolutePath(Path) : Path;
}

// Every listed name goes through here, and it must come out spelled like FileBuilderRowKey spells
// the row. Otherwise SyncRows would take a known file for a new one and its row for an orphan.
String TkvFileBuilderState::PathToKey(const String& AbsPath) const {
  return WithDelimiter(DoAbsolutePathToRelativePath(AbsPath), u'/', u'\\');
}

String TkvFileBuilderState::KeyToPath(const String& Key) const {
  return WithDelimiter(DoRelativePathToAbsolutePath(Key), u'\\', u'/');
}

bool TkvFileBuilderState::DoUpdateResourceConnections(TkvSQLDB& DB, const String& ResourceUID, const String& FileName,
                                                      TkvUpdateAction Action) const {
  // The loader is asked first. For utaCheck its yes is final; otherwise a handler, if set, is
  // called as well and its answer replaces the loader's. For the other actions a true result means
  // DataChanged was already sent, which is why UpdateRowFromFile and InsertRowForFile send their
  // own only on false.
  bool Result = TkvPresentationsLoader::UpdateResourceConnections(FlmFileMgr, DB, ResourceUID, FileName, Action, false);
  if (Result && Action == utaCheck) return true;
  if (FOnUpdateResourceConnections) Result = FOnUpdateResourceConnections(ResourceUID, FileName, Action);
  if (Result && Action != utaCheck) DataChanged(ptVideo);
  return Result;
}

bool TkvFileBuilderState::DoUpdatePowerPointConnections(const String& FileName, TkvUpdateAction Action) const {
  if (!FOnUpdatePowerPointConnections) return false;
  const bool Result = FOnUpdatePowerPointConnections(FileName, Action);
  if (Result && Action != utaCheck) DataChanged(ptPresentation);
  return Result;
}

void TkvFileBuilderState::DataChanged(TkvPresentationType RecordType) const {
  FileBuilderDataChanged(FlmFileMgr, RecordType);
}

void TkvFileBuilderState::FileThreadLoop() {
  // The folder list is changed only while the abort flag stands: it is not looked at then.
  if (Aborted()) return;
  // Goes false when a SyncFolder call reports that it could not do its folder. The initial-scan
  // flag then stays set and the next loop looks at all folders again; an abort or an exception
  // leaves it set too.
  bool AllScanned = true;
  for (const std::unique_ptr<TkvFileBuilderFolder>& Folder : FFolderList) {
    if (Aborted()) return;
    bool Changed = false;
    if (TkvThreadFileWatchItem* Item = Folder->WatchItem()) {
      // The list lock covers only the reading of the change flag. SyncFolder runs without it, as
      // it may wait for a lock file and the database.
      std::lock_guard<TkvCriticalSection> G(FFileThread->ListLock());
      Changed = Item->Changed();
    }
    if (FInitialScan.load() || Changed)
      if (!SyncFolder(Folder->FolderName(), Folder->FileType())) AllScanned = false;
  }
  if (AllScanned && !Aborted()) FInitialScan.store(false);
}

// Collects the files below RelFolder, calling itself for sub-folders. False means that the folder
// could not be listed, and its absent names must not be read as deleted files. An abort returns
// true with a partial list, so the caller has to test Aborted() before it uses the list.
bool TkvFileBuilderState::ListFolderFiles(const String& RelFolder, TFileList& Files) {
  const String Folder = FBaseFolder + RelFolder + u"/";
  TkvFileSearch Search(Folder + u"*.*", kvFileAttrAnyFile);
  if (Search.ListFailed()) return false;
  for (bool More = Search.Found(); More; More = Search.FindNext()) {
    if (Aborted()) return true;
    const String& Name = Search.Name();
    const uint32_t Attr = Search.Attr();
    if (Attr & kvFileAttrDirectory) {
      if (Name == u"." || Name == u".." || (Attr & kvFileAttrHidden)) continue;
      // A linked folder is not entered.
      if (Attr & kvFileAttrReparsePoint) continue;
      const String Sub = RelFolder + u"/" + Name;
      // One unreadable sub-folder does not fail the whole listing; it is noted so that SyncRows
      // keeps the rows below it. The closing backslash limits the prefix to that folder:
      // "videos\trip\" covers "videos\trip\a.mp4" but not "videos\trips\b.mp4".
      if (!ListFolderFiles(Sub, Files)) Files.Unlisted.push_back(PathToKey(FBaseFolder + Sub) + u"\\");
      continue;
    }
    // Skips names with nothing in front of the extension, such as ".cfg".
    if (ChangeFileExt(Name, String()).empty()) continue;
    if ((Attr & kvFileAttrHidden) && LowerCase(ExtractFileExt(Name)) != kDeleteMarkerExt) continue;
    // The entry is added first so that size() - 1 is its index. Names carries that index and not a
    // pointer, because the vector moves its entries when it grows.
    Files.Entries.push_back(TkvFileEntry{Search.Size(), Search.TimeStampUTC(), false});
    Files.Names.AddObject(PathToKey(Folder + Name), IntToObject(static_cast<NativeInt>(Files.Entries.size() - 1)));
  }
  // A folder that went away while it was read listed the names it no longer holds as gone.
  return DirectoryExists(Folder);
}

// Brings one folder and its table in step. The folder lock is taken before the database is opened
// and, being a local declared first, is released after the database is closed. False tells
// FileThreadLoop to keep the initial scan pending.
bool TkvFileBuilderState::SyncFolder(const String& FolderName, TkvPresentationType FileType) {
  if (Aborted() || !FlmFileMgr) return false;
  TFolderLock Lock;
  // A folder whose lock another writer holds is left for a later pass.
  if (!Lock.Take(FlmFileMgr->FileBuilderLockFileName(FolderName), TkvFileBuilder6::LockWaitTime)) return true;

  String TableName, KeyField;
  std::unique_ptr<TkvDataSet> Table;
  std::unique_ptr<TkvSQLDB> DB = OpenFileTypeTable(*FlmFileMgr, FileType, TableName, KeyField, Table);
  if (Aborted()) return false;

  TFileList Files;
  TkvInt64List ThumbIDs, SlideIDs;
  bool CleanupDue = false;
  bool Listed = false;

  // Begun before the folder is listed, so that no other writer can change the rows between the
  // listing and the comparison.
  DB->BeginTransactionImmediate();
  // The order matters. Cleanup of dependent rows belongs to the same transaction as the deletions;
  // media files are cleaned up only after the commit, in a transaction of their own; thumbnails
  // are queued last, so a failed commit does not cost rows that still exist their thumbnails.
  auto Finish = [&] {
    if (CleanupDue) CleanupDeletedItems(*DB);
    DB->Commit();
    if (CleanupDue) {
      InImmediateTransaction(*DB, [&] { TkvPresentationsLoader::CleanupMediaFiles(FlmFileMgr, *DB); });
    }
    QueueThumbnailDeletions(FThumbnailBuilder, FileType, ThumbIDs, SlideIDs);
  };
  try {
    // The handler runs with the folder lock and the write transaction held, so it must not wait
    // for anything that needs either of them.
    if (FOnSyncFolderLocked) FOnSyncFolderLocked(FolderName);
    // A folder that cannot be listed (gone, replaced, unreadable) is not taken for empty.
    Listed = ListFolderFiles(FolderName, Files);
    // With an unlisted folder no row is touched; comparing against an empty list would delete the
    // rows of all its files.
    if (Listed && !Aborted())
      SyncRows(*DB, *Table, FileType, TableName, KeyField, Files, ThumbIDs, SlideIDs, CleanupDue);
  } catch (...) {
    // Work done before the exception is still committed where possible. Poster frames and files
    // already deleted do not come back with a rollback, so undoing the rows would leave them
    // pointing at things that are gone. Only if this fails too is it rolled back, and the first
    // exception is passed on either way.
    try {
      Finish();
    } catch (...) {
      DB->Rollback();
    }
    throw;
  }
  try {
    Finish();
  } catch (...) {
    DB->Rollback();
    throw;
  }
  // Still true when SyncRows stopped on an abort; FileThreadLoop tests Aborted() itself before it
  // clears the initial scan.
  return Listed;
}

// Works in two loops. The first goes from rows to files: a row with a file is updated and its
// entry marked Touched, a row without one is deleted if it depended on a file. The second goes
// over the entries left untouched, which are new files or deletion markers.
void TkvFileBuilderState::SyncRows(TkvSQLDB& DB, TkvDataSet& Table, TkvPresentationType FileType,
                                   const String& TableName, const String& KeyField, TFileList& Files,
                                   TkvInt64List& ThumbIDs, TkvInt64List& SlideIDs, bool& CleanupDue) {
  const bool Media = IsMediaType(FileType);
  String SQL;
  if (Media) {
    SQL = SQLFormat(
        u"SELECT rowid, path, filename, alias_filename, media_uid, filesize, folder, modified_date, "
        u"source_filename, error_no, error_msg, ready FROM media WHERE media_type=%d",
        {static_cast<int32_t>(FileType)});
  } else {
    // Only the column that the table of this type has is added to the query; naming it for another
    // type would make the statement fail.
    const String Extra = FileType == ptTheme          ? String(u", presentation_type")
                         : FileType == ptPresentation ? String(u", pptState")
                                                      : String();
    SQL = SQLFormat(
        u"SELECT rowid, presentation_id, path, filename, alias_filename, %s, filesize, folder, "
        u"modified_date, source_filename, file_based, error_no, error_msg, ready %s FROM %s",
        {KeyField, Extra, TableName});
  }
  std::unique_ptr<TkvDataSet> Rows = DB.ExecSQLResultTable(SQL);
  // The fields are looked up once and read the current record on each turn of the loop. Those
  // fetched with FindField may be null, depending on the table.
  TkvField* FRowID = Rows->FieldByName(u"rowid");
  TkvField* FPath = Rows->FieldByName(u"path");
  TkvField* FFileName = Rows->FieldByName(u"filename");
  TkvField* FAlias = Rows->FieldByName(u"alias_filename");
  TkvField* FKey = Rows->FieldByName(KeyField);
  TkvField* FSource = Rows->FieldByName(u"source_filename");
  TkvField* FFileBased = Rows->FindField(u"file_based");
  TkvField* FPresID = Rows->FindField(u"presentation_id");
  TkvField* FPresType = Rows->FindField(u"presentation_type");

  auto InUnlisted = [&](const String& Key) {
    for (const String& Prefix : Files.Unlisted)
      if (Key.size() > Prefix.size() && SameText(Key.substr(0, Prefix.size()), Prefix)) return true;
    return false;
  };

  // Names that differ only in letter case are one item: the later ones count as seen.
  for (int32_t I = 0; I < Files.Names.Count(); ++I)
    if (Files.Names.IndexOf(Files.Names[I]) != I)
      Files.Entries[static_cast<size_t>(ObjectToInt(Files.Names.Objects(I)))].Touched = true;

  for (bool More = Rows->First(); More; More = Rows->Next()) {
    // Has to leave the method and not just the loop: files whose rows were not reached are
    // untouched and would be inserted a second time below.
    if (Aborted()) return;
    const String Key = FileBuilderRowKey(FPath->AsString(), FFileName->AsString(), FAlias->AsString());
    const int32_t Index = Files.Names.IndexOf(Key);
    if (Index >= 0) {
      TkvFileEntry& Entry = Files.Entries[static_cast<size_t>(ObjectToInt(Files.Names.Objects(Index)))];
      Entry.Touched = true;
      // True means the row was rewritten because its file changed, so previews made from the old
      // content are dropped.
      if (UpdateRowFromFile(DB, *Rows, FileType, TableName, Key, Entry))
        DropItemPreviews(*FlmFileMgr, DB, *Rows, FileType, KeyField, ThumbIDs, SlideIDs);
      continue;
    }
    // Rows that live without a file are kept: presentations that are not file based, and rows of
    // any type that name a source_filename.
    if (!(Media || (FFileBased && FFileBased->AsBoolean())) || !FSource->AsString().empty()) continue;
    // Rows below a sub-folder that could not be listed are kept.
    if (InUnlisted(Key)) continue;
    const int64_t RowID = FRowID->AsInt64();
    DB.ExecSQL(SQLFormat(u"DELETE FROM word_key WHERE link_id=%d", {RowID}));
    DropItemPreviews(*FlmFileMgr, DB, *Rows, FileType, KeyField, ThumbIDs, SlideIDs);
    if (!Media) {
      CleanupDue = true;
      const int64_t PresID = FPresID ? FPresID->AsInt64() : 0;
      DB.ExecSQL(SQLFormat(u"DELETE FROM presentation WHERE rowid=%d", {PresID}));
      if (FileType == ptTheme && FPresType) {
        // The stored number is tested before the cast, since it may lie outside the enum range
        // handled here; such values are treated as ptTheme.
        const int32_t Type = FPresType->AsInteger();
        TkvPresentationsLoader::UpdateThemeConnections(
            DB, PresID, Type >= 0 && Type <= ptMessage ? static_cast<TkvPresentationType>(Type) : ptTheme, utaDelete);
      }
    }
    if (Media)
      DoUpdateResourceConnections(DB, FKey->AsString(), Key, utaUpdate);
    else if (IsPowerPointFile(Key))
      DoUpdatePowerPointConnections(Key, utaUpdate);
    // Last of the steps for this row, after the search words, previews and connections that were
    // found through its values.
    DB.Delete(*Rows, TableName, u"rowid");
  }

  // Takes the names no row claimed. For example, with rows for a.mp4 and b.mp4 and files a.mp4 and
  // c.mp4, the first loop updates a and deletes b, and this one inserts c.
  for (int32_t I = 0; I < Files.Names.Count(); ++I) {
    if (Aborted()) return;
    TkvFileEntry& Entry = Files.Entries[static_cast<size_t>(ObjectToInt(Files.Names.Objects(I)))];
    if (Entry.Touched) continue;
    const String Name = Files.Names[I];
    if (EndsWithText(Name, kAliasSuffix)) continue;
    if (!SameText(ExtractFileExt(KeyFileName(Name)), kDeleteMarkerExt)) {
      // Without this test a row would be made for "clip.mp4" although "clip.mp4.$del" lies beside
      // it and the file is about to go.
      if (Files.Names.IndexOf(Name + kDeleteMarkerExt) >= 0) continue;  // its deletion is pending
      InsertRowForFile(DB, Table, FileType, TableName, KeyField, Name, Entry);
      continue;
    }
    // Cuts the marker extension off: "videos\clip.mp4.$del" becomes "videos\clip.mp4". The marker
    // is removed only once the target is deleted, so a file that cannot be deleted yet is tried
    // again in a later pass. A row the target already has goes in a later pass too, when the first
    // loop no longer finds the file.
    const String Target = Name.substr(0, Name.size() - kDeleteMarkerExt.size());
    if (Files.Names.IndexOf(Target) < 0)
      DeleteFile(KeyToPath(Name));  // a stale marker
    else if (DeleteFile(KeyToPath(Target)))
      DeleteFile(KeyToPath(Name));
  }
}

// Compares a row with its file and rewrites it only on a difference; true means it was rewritten.
// Row holds just the queried columns and serves the comparison, while the full record is loaded
// only when needed. For links and aliases, Entry is overwritten with the size and time of the
// target.
bool TkvFileBuilderState::UpdateRowFromFile(TkvSQLDB& DB, TkvDataSet& Row, TkvPresentationType FileType,
                                            const String& TableName, const String& Key, TkvFileEntry& Entry) {
  const bool Media = IsMediaType(FileType);
  String NewPath, NewFileName;
  bool Relinked = false;
  if (EndsWithText(Key, kLinkExt) || EndsWithText(Key, kAliasSuffix)) {
    String Found;
    if (EndsWithText(Key, kLinkExt)) {
      Found = ResolveLinkOrAlias(KeyToPath(Key), true);
      // A link that leads nowhere, or to a name starting with a dot, leaves the row as it was.
      if (Found.empty() || KeyFileName(Found).empty() || KeyFileName(Found)[0] == u'.') return false;
    } else {
      Found = KeyToPath(
          FileBuilderRowKey(Row.FieldByName(u"path")->AsString(), Row.FieldByName(u"filename")->AsString(), String()));
    }
    int64_t Size = 0;
    TDateTime Time = 0;
    // A missing target is no reason to drop the row: the link itself still lies in the library
    // folder.
    if (!LookUpFile(Found, Size, Time)) return false;
    if (EndsWithText(Key, kLinkExt)) {
      const String FolderKey = PathToKey(ExtractFilePath(Found));
      const String Name = ExtractFileName(Found);
      // Tells whether the link now leads to another file than the one stored. Differences in case
      // or slash direction alone do not count.
      if (!SameFolder(FolderKey, Row.FieldByName(u"path")->AsString()) ||
          !SameText(Name, Row.FieldByName(u"filename")->AsString())) {
        NewPath = FolderKey;
        NewFileName = Name;
        Relinked = true;
      }
    }
    Entry.Size = Size;
    Entry.TimeStampUTC = Time;
  }

  const String Folder = FileBuilderKeyFolder(*this, Key);
  // Size, write time and folder must all match for the file to count as unchanged. A link with a
  // new target skips the test, as the new file could happen to have the same size and time.
  if (!Relinked && Row.FieldByName(u"filesize")->AsInt64() == Entry.Size &&
      CompareFileDates(Row.FieldByName(u"modified_date")->AsDateTime(), Entry.TimeStampUTC) == 0 &&
      SameFolder(Row.FieldByName(u"folder")->AsString(), Folder))
    return false;

  // The whole row, for the values kept and the search words.
  const int64_t RowID = Row.FieldByName(u"rowid")->AsInt64();
  std::unique_ptr<TkvDataSet> Full =
      DB.ExecSQLResultTable(SQLFormat(u"SELECT * FROM %s WHERE rowid=%d", {TableName, RowID}));
  if (!Full->First()) return false;
  if (Relinked) {
    Full->FieldByName(u"path")->SetAsString(NewPath);
    Full->FieldByName(u"filename")->SetAsString(NewFileName);
    // Stored as 0 and not replaced further down. Unless the target is empty, the next pass finds a
    // size difference and goes over the row once more.
    Full->FieldByName(u"filesize")->SetAsInt64(0);
    Row.FieldByName(u"path")->SetAsString(NewPath);
    Row.FieldByName(u"filename")->SetAsString(NewFileName);
  }
  const String Source = Full->FieldByName(u"source_filename")->AsString();
  // Built from path and filename without the alias, so for a link this is the target and not the
  // link file.
  const String File = KeyToPath(
      FileBuilderRowKey(Full->FieldByName(u"path")->AsString(), Full->FieldByName(u"filename")->AsString(), String()));
  String Words;
  bool PowerPoint = false;
  if (!Media || !Source.empty()) {
    Full->FieldByName(u"error_no")->SetAsInteger(0);
    Full->FieldByName(u"error_msg")->SetAsString(String());
    Full->FieldByName(u"ready")->SetAsBoolean(false);
    SetIfPresent(*Full, u"pptState", 0);
    // A row with a source_filename is read from that source, not from the file it stores.
    const String SourceFile = Source.empty() ? File : KeyToPath(Source);
    // The stored title and author are the defaults the readers keep when they find none.
    String Title = Full->FieldByName(u"title")->AsString();
    String Author = Full->FieldByName(u"author")->AsString();
    TkvPresentationType Type = ptNone;
    String UID, RevUID, AspectRatio;
    if (TkvPresentationFile::GetPresentationInfo(*FlmFileMgr, SourceFile, Type, UID, RevUID, Title, Author, Words,
                                                 AspectRatio)) {
      if (FileType == ptTheme) SetIfPresent(*Full, u"presentation_type", Type);
    }
    // PowerPoint files are not read here yet: they stay without a title of their own and
    // count as no PowerPoint file.
    Full->FieldByName(u"title")->SetAsString(Title);
    Full->FieldByName(u"author")->SetAsString(Author);
    if (!Media)
      if (TkvField* F = Full->FindField(u"aspect_ratio")) F->SetAsString(AspectRatio);
  } else if (!IsFileInUse(File)) {
    Full->FieldByName(u"ready")->SetAsBoolean(true);
  }
  Full->FieldByName(u"folder")->SetAsString(Folder);
  // The old hash describes the content before the change.
  Full->FieldByName(u"file_hash")->SetAsString(String());
  if (!Relinked) Full->FieldByName(u"filesize")->SetAsInt64(Entry.Size);
  Full->FieldByName(u"modified_date")->SetAsDateTime(Entry.TimeStampUTC);
  Full->FieldByName(u"layout_revision")->SetAsInt64(GetGlobalGUID()->GetSeq64Int());
  Full->FieldByName(u"revision")->SetAsInt64(GetGlobalGUID()->GetSeq64Int());
  if (TkvField* F = Full->FindField(u"want_mediainfo")) F->SetAsBoolean(true);
  DB.Update(*Full, TableName, u"rowid");
  TkvPresentationsLoader::AddFileWords(DB, *Full, RowID, Words);

  const String StoredFile = Full->FieldByName(u"path")->AsString() + Full->FieldByName(u"filename")->AsString();
  bool Told = false;
  if (Media)
    Told = DoUpdateResourceConnections(DB, Full->FieldByName(u"media_uid")->AsString(), StoredFile, utaUpdate);
  else if (PowerPoint)
    Told = DoUpdatePowerPointConnections(StoredFile, utaUpdate);
  // Sends one change notice per row: the connection calls that return true have already sent
  // theirs.
  if (!Told) DataChanged(FileType);
  return true;
}

// Adds a row for a file no row claimed and returns its rowid, or 0 if none was made. A file
// refused here gets no row, so later passes find it new and try it again. Table is the shared
// template and comes back holding the values of this file.
int64_t TkvFileBuilderState::InsertRowForFile(TkvSQLDB& DB, TkvDataSet& Table, TkvPresentationType FileType,
                                              const String& TableName, const String& KeyField, const String& Key,
                                              TkvFileEntry& Entry) {
  const bool Media = IsMediaType(FileType);
  const bool Link = EndsWithText(Key, kLinkExt);
  const String Target = Link ? ResolveLinkOrAlias(KeyToPath(Key), true) : KeyToPath(Key);
  if (Target.empty()) return 0;
  const String TargetName = ExtractFileName(Target);

  // Clears what the previous file left in the template, so that no value is carried over to this
  // row.
  Table.ClearData();
  Table.AddRecord();
  // A provisional key; a presentation file that brings its own id may replace it further down.
  Table.FieldByName(KeyField)->SetAsString(NewGUIDString());
  String Title = ChangeFileExt(TargetName, String());
  // For a link, path and filename describe the target, while folder is where the link itself lies
  // in the library.
  Table.FieldByName(u"path")->SetAsString(PathToKey(ExtractFilePath(Target)));
  Table.FieldByName(u"filename")->SetAsString(TargetName);
  Table.FieldByName(u"folder")->SetAsString(FileBuilderKeyFolder(*this, Key));
  Table.FieldByName(u"filesize")->SetAsInt64(Entry.Size);
  Table.FieldByName(u"modified_date")->SetAsDateTime(Entry.TimeStampUTC);
  Table.FieldByName(u"layout_revision")->SetAsInt64(GetGlobalGUID()->GetSeq64Int());
  Table.FieldByName(u"revision")->SetAsInt64(GetGlobalGUID()->GetSeq64Int());
  // With the alias stored, FileBuilderRowKey returns the name of the link. Without it the next
  // pass would not match the link to this row and would insert it again.
  if (Link) Table.FieldByName(u"alias_filename")->SetAsString(Key);
  if (Media) {
    Table.FieldByName(u"media_type")->SetAsInteger(FileType);
    Table.FieldByName(u"want_mediainfo")->SetAsBoolean(true);
    // Video, image, feed, DVD and audio use no options of their own when new.
    Table.FieldByName(u"usage_type")->SetAsInteger(0);
    if (FileType != ptAudio) Table.FieldByName(u"aspect_type")->SetAsInteger(0);
    if (FileType != ptImage) Table.FieldByName(u"repeating_type")->SetAsInteger(0);
  }
  Table.FieldByName(u"error_no")->SetAsInteger(0);
  Table.FieldByName(u"error_msg")->SetAsString(String());

  String Author, Words;
  bool PowerPoint = false;
  if (Media) {
    if (IsFileInUse(Target)) {
      Table.FieldByName(u"ready")->SetAsBoolean(false);
      // A file still being written is stored with size 0, so a later pass sees a difference once
      // it has content and looks at it again.
      Table.FieldByName(u"filesize")->SetAsInt64(0);
    } else {
      Table.FieldByName(u"ready")->SetAsBoolean(true);
    }
  } else {
    Table.FieldByName(u"ready")->SetAsBoolean(false);
    SetIfPresent(Table, u"pptState", 0);
    TkvPresentationType Type = ptNone;
    String UID, RevUID, AspectRatio;
    if (TkvPresentationFile::GetPresentationInfo(*FlmFileMgr, Target, Type, UID, RevUID, Title, Author, Words,
                                                 AspectRatio)) {
      if (FileType == ptTheme) {
        // Only theme types may enter the theme table; a file of another type, or one that cannot
        // be read, gets no row.
        if (!IsThemeType(Type)) return 0;
        SetIfPresent(Table, u"presentation_type", Type);
      }
      // The id inside the file is used only while no row has it. A copy of a presentation carries
      // the same id as its original and therefore keeps the new GUID, so the two rows stay
      // distinct.
      if (!UID.empty() && DB.ExecSQLResultInt(SQLFormat(u"SELECT count(rowid) FROM %s WHERE %s=%s LIMIT 1",
                                                        {TableName, KeyField, QuotedStr(UID)})) == 0)
        Table.FieldByName(KeyField)->SetAsString(UID);
    } else if (FileType == ptTheme) {
      return 0;
    }
    // PowerPoint files are not read here yet (see UpdateRowFromFile).
    Table.FieldByName(u"author")->SetAsString(Author);
    if (TkvField* F = Table.FindField(u"aspect_ratio")) F->SetAsString(AspectRatio);
  }
  Table.FieldByName(u"title")->SetAsString(Title);

  DB.Insert(Table, TableName, u"rowid");
  // The rowid is read after the insert because AddFileWords links the search words to it.
  const int64_t RowID = Table.FieldByName(u"rowid")->AsInt64();
  TkvPresentationsLoader::AddFileWords(DB, Table, RowID, Words);

  const String StoredFile = Table.FieldByName(u"path")->AsString() + Table.FieldByName(u"filename")->AsString();
  bool Told = false;
  if (Media)
    Told = DoUpdateResourceConnections(DB, Table.FieldByName(KeyField)->AsString(), StoredFile, utaAdd);
  else if (PowerPoint)
    Told = DoUpdatePowerPointConnections(StoredFile, utaAdd);
  if (!Told) DataChanged(FileType);
  return RowID;
}

// ---------------------------------------------------------------------------
// TkvFileBuilder6
// ---------------------------------------------------------------------------

TkvFileBuilder6::TkvFileBuilder6() { CreateFileThread(nullptr); }

TkvFileBuilder6::~TkvFileBuilder6() {
  // The abort flag is set first, so that a running pass leaves at its next test and the wait below
  // can be short.
  FFileThread->SetAbortThread(true);
  // The folders go only once the pass has stopped; a thread still in its pass keeps them
  // (with its state) until it ends.
  if (!FStarted || FFileThread->WaitForPause(DestroyWaitTime)) {
    std::lock_guard<TkvCriticalSection> G(FFileThread->ListLock());
    FState->FFolderList.clear();
  }
  // Gives up only this object's share. The loop function of the thread holds another, so a pass
  // that is still running keeps its state.
  FState.reset();
  TkvThread::DestroyNoWait(FFileThread, DestroyWaitTime);
}

// Makes a suspended thread with a fresh state. Given a previous state, it carries over the
// settings and a pending initial scan, and makes the folders anew because their watch items belong
// to the old thread.
void TkvFileBuilder6::CreateFileThread(const TkvFileBuilderState* Previous) {
  auto State = std::make_shared<TkvFileBuilderState>();
  TThreadPtr<TkvThreadFolderWatch> Thread = TThread::Create<TkvThreadFolderWatch>(true);
  Thread->SetName(u"FileBuilder");
  Thread->SetPriority(tpIdle);
  // Library folders are made by the builder only, inside a resource root that is there.
  Thread->SetCreateMissingFolders(false);
  // A plain pointer: the thread holds the state through its loop function, so an owning one here
  // would keep both alive for good.
  State->FFileThread = Thread.get();
  if (Previous) {
    State->FBaseFolder = Previous->FBaseFolder;
    State->FInitialScan.store(Previous->FInitialScan.load());
    State->FOnAbsolutePathToRelativePath = Previous->FOnAbsolutePathToRelativePath;
    State->FOnRelativePathToAbsolutePath = Previous->FOnRelativePathToAbsolutePath;
    State->FOnUpdateResourceConnections = Previous->FOnUpdateResourceConnections;
    State->FOnUpdatePowerPointConnections = Previous->FOnUpdatePowerPointConnections;
    State->FlmFileMgr = Previous->FlmFileMgr;
    State->FThumbnailBuilder = Previous->FThumbnailBuilder;
    State->FOnSyncFolderLocked = Previous->FOnSyncFolderLocked;
    for (const std::unique_ptr<TkvFileBuilderFolder>& Folder : Previous->FFolderList)
      State->FFolderList.push_back(std::make_unique<TkvFileBuilderFolder>(*Thread, State->FBaseFolder,
                                                                          Folder->FolderName(), Folder->FileType()));
  }
  // The thread keeps the state it works on alive, also when it is given up.
  Thread->SetOnLoop([State] { State->FileThreadLoop(); });
  // Holds passes back until StartThread, so the state can still be filled in.
  Thread->SetAbortThread(true);
  FFileThread = std::move(Thread);
  FState = std::move(State);
  FStarted = false;
}

// On return no thread is working on FState: the old one was never started, has paused, or was
// replaced together with its state. The abort flag stays set until StartThread. Since FState may
// be a new object afterwards, callers must not keep a pointer to it across this call.
void TkvFileBuilder6::ResetThread() {
  FFileThread->SetAbortThread(true);
  if (!FStarted || FFileThread->WaitForPause(FPauseWait)) return;
  // Given up: the old thread ends its pass on its own state (committing and releasing its
  // lock file); a new thread watches the same folders.
  TThreadPtr<TkvThreadFolderWatch> Old = std::move(FFileThread);
  std::shared_ptr<TkvFileBuilderState> OldState = FState;
  CreateFileThread(OldState.get());
  OldState.reset();
  TkvThread::DestroyNoWait(Old, GiveUpWaitTime);
}

void TkvFileBuilder6::StartThread() {
  // Cleared before the thread is woken; otherwise its first loop could see the flag and return
  // without doing anything.
  FFileThread->SetAbortThread(false);
  FFileThread->UnPauseThread();
  FStarted = true;
}

void TkvFileBuilder6::Refresh() {
  ResetThread();
  // Set after ResetThread, because a pass still running before it could finish and clear the flag
  // again.
  FState->FInitialScan.store(true);
  StartThread();
}

// Points the builder at a library and replaces the folder list. The manager is kept by address and
// must stay alive as long as passes can run. With an empty resource root the list stays empty and
// nothing is watched.
void TkvFileBuilder6::ResetBuilder(TlmFileMgr& lmFileMgr, const std::vector<TkvFileTypes>& Folders) {
  ResetThread();
  FState->FlmFileMgr = &lmFileMgr;
  const String Root = lmFileMgr.ResourceRoot();
  FState->FBaseFolder = Root.empty() ? String() : IncludeTrailingPathDelimiter(Root);
  {
    // Clearing the list releases the watch items, so it is done under the lock of the thread's own
    // list. The block ends before the new folders are made, which acquire items from the same
    // thread.
    std::lock_guard<TkvCriticalSection> G(FFileThread->ListLock());
    FState->FFolderList.clear();
  }
  if (!FState->FBaseFolder.empty())
    for (const TkvFileTypes& Entry : Folders)
      FState->FFolderList.push_back(std::make_unique<TkvFileBuilderFolder>(
          *FFileThread, FState->FBaseFolder, LibraryFolderName(lmFileMgr, Entry.FolderName), Entry.FileType));
  FState->FInitialScan.store(true);
  StartThread();
}

int64_t TkvFileBuilder6::UpdatePresentationInfo(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvPresentation* Presentation,
                                                const String& FileName, int64_t RowID, bool FileBased) {
  return TkvPresentationsLoader::UpdatePresentationInfo(lmFileMgr, DB, Presentation, FileName, RowID, FileBased);
}

// Returns the first folder of the type, or null if there is none. The list owns it: the pointer
// ends with the next ResetBuilder, or with a Refresh that has to replace the thread.
TkvFileBuilderFolder* TkvFileBuilder6::FolderOfType(TkvPresentationType FileType) const {
  for (const std::unique_ptr<TkvFileBuilderFolder>& Folder : FState->FFolderList)
    if (Folder->FileType() == FileType) return Folder.get();
  return nullptr;
}

// A pass reads the handlers without a lock, so set them before the thread is started. They live in
// the state and are copied when the thread is replaced.
void TkvFileBuilder6::SetOnAbsolutePathToRelativePath(TkvConvertPathEvent Value) {
  FState->FOnAbsolutePathToRelativePath = std::move(Value);
}
void TkvFileBuilder6::SetOnRelativePathToAbsolutePath(TkvConvertPathEvent Value) {
  FState->FOnRelativePathToAbsolutePath = std::move(Value);
}
void TkvFileBuilder6::SetOnUpdateResourceConnections(TkvUpdateResourceConnectionsEvent Value) {
  FState->FOnUpdateResourceConnections = std::move(Value);
}
void TkvFileBuilder6::SetOnUpdatePowerPointConnections(TkvUpdatePowerPointConnectionsEvent Value) {
  FState->FOnUpdatePowerPointConnections = std::move(Value);
}
// The thumbnail builder is not owned and must outlive the passes that use it; null turns the
// thumbnail deletions off.
void TkvFileBuilder6::SetThumbnailBuilder(TkvSlideThumbnailBuilder* Value) { FState->FThumbnailBuilder = Value; }
void TkvFileBuilder6::SetOnSyncFolderLocked(std::function<void(const String& FolderName)> Value) {
  FState->FOnSyncFolderLocked = std::move(Value);
}

// ---------------------------------------------------------------------------
// The process-wide builder
// ---------------------------------------------------------------------------

namespace {

struct TGlobalFileBuilder {
  std::unique_ptr<TkvFileBuilder6> Builder;
};

TGlobalFileBuilder& GlobalFileBuilder() {
  static TGlobalFileBuilder G;
  return G;
}

}  // namespace

// The names are lower case here; ResetBuilder passes them through LibraryFolderName, which takes
// over the spelling of the file manager. That matters on file systems that tell case apart.
const std::vector<TkvFileTypes>& LibraryFolderTypes() {
  static const std::vector<TkvFileTypes> Folders = {{u"videos", ptVideo},
                                                    {u"images", ptImage},
                                                    {u"audio", ptAudio},
                                                    {u"presentations", ptPresentation},
                                                    {u"themes", ptTheme}};
  return Folders;
}

// Makes the builder on the first call. It watches nothing until ResetBuilder gives it a library,
// and that holds again for the one made after FreeFileBuilder.
TkvFileBuilder6* GetFileBuilder() {
  TGlobalFileBuilder& G = GlobalFileBuilder();
  if (!G.Builder) G.Builder = std::make_unique<TkvFileBuilder6>();
  return G.Builder.get();
}

// Runs the destructor, which stops the thread or gives it up. Pointers obtained from
// GetFileBuilder before are no longer valid.
void FreeFileBuilder() { GlobalFileBuilder().Builder.reset(); }
