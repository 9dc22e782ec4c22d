// The file builder's adding and deleting of library files on request of the library lists:
// AddFiles writes the rows of dropped files at once (copies that the helper program makes,
// or shortcuts to the files in their own places), DeleteFiles and DeleteFilesLow remove
// items with their rows, search words, previews and, where no other row needs them, their
// files. Shortcuts are symbolic links named "*.lnk"; deleting one unlinks the link, never
// its target.
#include "LM.FileBuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "KV.BucketList.h"
#include "KV.DataSet.h"
#include "KV.FileSearch.h"
#include "KV.FileUtils.h"
#include "KV.GUID.h"
#include "KV.Globals.h"
#include "KV.Int64List.h"
#include "KV.SQLBase.h"
#include "KV.SQLDB.h"
#include "KV.SQLFilter.h"
#include "KV.Utils.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.Scopes.h"
#include "LM.PresentationsLoader.h"
#include "OS.Fd.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

// The extension of a delete marker.
const String kDeleteMarkerExt = u".$del";

std::string U8(const String& S) { return UTF16ToUTF8(S); }

// An entry of that name, a symbolic link itself (whatever it points at) included.
bool EntryExists(const String& Path) {
  struct stat St {};
  return !Path.empty() && ::lstat(U8(Path).c_str(), &St) == 0;
}

// An entry without the owner's write bit (a link counts by its own mode, so never).
bool EntryIsReadOnly(const String& Path) {
  struct stat St {};
  return ::lstat(U8(Path).c_str(), &St) == 0 && (St.st_mode & S_IWUSR) == 0;
}

bool IsShortcutName(const String& Name) { return EndsText(u".lnk", Name); }

bool IsMediaType(TkvPresentationType FileType) { return FileType < ptSong; }

bool IsThemeKind(TkvPresentationType Type) { return Type >= ptTheme && Type <= ptFoldBack; }

// The media kinds whose rows name a file of their own: videos, pictures and audio.
bool MediaTypeHasFile(int64_t MediaType) {
  return MediaType == ptVideo || MediaType == ptImage || MediaType == ptAudio;
}

// The field of a column of the table's record set (a column the set lacks is added, and the
// write then names it).
TkvField* Column(TkvDataSet& Set, const String& Name) {
  TkvField* F = Set.FindField(Name);
  return F ? F : Set.AddField(Name, dtStr);
}

String TextOf(TkvDataSet& Set, const String& Name) {
  TkvField* F = Set.FindField(Name);
  return F && !F->IsNull() ? F->AsString() : String();
}

int64_t IntOf(TkvDataSet& Set, const String& Name) {
  TkvField* F = Set.FindField(Name);
  return F && !F->IsNull() ? F->AsInt64() : 0;
}

// The descriptive data of a library file as its package (or PowerPoint) reader gives it.
struct TFileInfo {
  bool Package = false;
  bool PowerPoint = false;
  TkvPresentationType Type = ptNone;
  String UID, RevUID, Title, Author, Words, AspectRatio;
};

// Reads the package summary of File; Title and Author keep their defaults when it is no
// package. There is no reader of PowerPoint files yet: they count as not read.
void ReadFileInfo(TlmFileMgr& FileMgr, const String& File, TFileInfo& Info) {
  TFileInfo Read = Info;
  if (TkvPresentationFile::GetPresentationInfo(FileMgr, File, Read.Type, Read.UID, Read.RevUID, Read.Title, Read.Author,
                                               Read.Words, Read.AspectRatio)) {
    Read.Package = true;
    Info = Read;
  }
}

// Releases the folder's lock file and starts the builder's thread again at the end of
// AddFiles, whichever way it ends.
class TAddFilesEnd {
 public:
  explicit TAddFilesEnd(TkvFileBuilder6& Builder) : FBuilder(Builder) {}
  ~TAddFilesEnd() {
    CloseLockFile(Lock);
    FBuilder.StartThread();
  }
  TAddFilesEnd(const TAddFilesEnd&) = delete;
  TAddFilesEnd& operator=(const TAddFilesEnd&) = delete;

  TkvLockFileInfo Lock;

 private:
  TkvFileBuilder6& FBuilder;
};

// Starts the builder's thread again at the end of DeleteFiles.
class TStartAtEnd {
 public:
  explicit TStartAtEnd(TkvFileBuilder6& Builder) : FBuilder(Builder) {}
  ~TStartAtEnd() { FBuilder.StartThread(); }
  TStartAtEnd(const TStartAtEnd&) = delete;
  TStartAtEnd& operator=(const TStartAtEnd&) = delete;

 private:
  TkvFileBuilder6& FBuilder;
};

}  // namespace

struct TkvFileBuilder6::TAddFileRowInfo {
  TAddFileRowInfo(TlmFileMgr& aFileMgr, TkvSQLDB& aDB, TkvDataSet& aTable, const String& aTableName,
                  const String& aKeyField)
      : FileMgr(aFileMgr), DB(aDB), Table(aTable), TableName(aTableName), KeyField(aKeyField) {}

  TlmFileMgr& FileMgr;
  TkvSQLDB& DB;
  TkvDataSet& Table;
  String TableName;
  String KeyField;
  TkvPresentationType FileType = ptNone;
  bool ShortCutsOnly = false;
  int64_t UserID = 0;
  String Source;       // the file added
  String Destination;  // its place in the library folder (the shortcut's with ShortCutsOnly)
  String Stored;       // the file the row names: the source for a shortcut, else the destination
  int64_t Size = 0;    // the source file's facts
  TDateTime TimeStampUTC = 0;
};

// ---------------------------------------------------------------------------
// Adding files
// ---------------------------------------------------------------------------

void TkvFileBuilder6::AddFiles(TStrings& SrcFiles, TkvPresentationType FileType, TkvBucketList& SelectedList,
                               bool ShortCutsOnly, int64_t UserID) {
  ResetThread();
  {
    TAddFilesEnd End(*this);
    TkvFileBuilderFolder* Folder = FolderOfType(FileType);
    TlmFileMgr* FM = FileMgr();
    if (!Folder || !FM) return;

    // The folder's lock keeps the helper program's writers out; adding goes on without it.
    const String LockName = FM->FileBuilderLockFileName(Folder->FolderName());
    if (!LockName.empty()) CreateLockFile(LockName, End.Lock, 0);

    TStringList DstFiles;
    const String DstFolder = BaseFolder() + Folder->FolderName() + u"/";
    for (int32_t I = 0; I < SrcFiles.Count(); ++I)
      DstFiles.Add(DstFolder + ExtractFileName(SrcFiles[I]) + (ShortCutsOnly ? u".lnk" : u""));

    std::vector<uint8_t> ResultList;
    const TModalResult Mode = FOnOverwriteEvent ? FOnOverwriteEvent(DstFiles, SrcFiles, ResultList) : mrYesToAll;
    if (Mode == mrCancel) return;

    String TableName, KeyField;
    std::unique_ptr<TkvDataSet> Table;
    std::unique_ptr<TkvSQLDB> DB = OpenFileTypeTable(*FM, FileType, TableName, KeyField, Table);
    TkvInt64List ThumbIDs, SlideIDs;
    {
      loaderscopes::TTransaction Transaction(*DB);
      const bool Media = IsMediaType(FileType);
      for (int32_t I = 0; I < SrcFiles.Count(); ++I) {
        const String Src = SrcFiles[I];
        const String Dst = DstFiles[I];
        const String Marker = Dst + kDeleteMarkerExt;
        const bool Marked = EntryExists(Marker);
        // A file the user chose to keep (an entry missing from the answers counts as "add").
        const bool Keep = Mode == mrNoToAll || (I < static_cast<int32_t>(ResultList.size()) && ResultList[I] == mrNo);
        if (Mode != mrYesToAll && !Marked && EntryExists(Dst) && Keep) continue;

        TkvFileSearch Search(Src, 0);
        if (!Search.Found()) continue;
        // A deletion still pending is called off.
        if (Marked) DeleteFileSafe(Marker);

        const bool SameFolder = SameText(ExtractFilePath(Src), ExtractFilePath(Dst));
        const String Key = PathToKey(SameFolder ? Src : Dst);
        if (IsShortcutName(Key)) {
          DB->ExecSQLWithTable(
              Media
                  ? SQLFormat(u"SELECT rowid, path, filename, alias_filename, media_uid, filesize, modified_date FROM "
                              u"media WHERE alias_filename=%s AND media_type=%d",
                              {QuotedStr(Key), static_cast<int32_t>(FileType)})
                  : SQLFormat(
                        u"SELECT rowid, path, filename, alias_filename, %s, filesize, modified_date FROM %s WHERE "
                        u"alias_filename=%s",
                        {KeyField, TableName, QuotedStr(Key)}),
              *Table, false);
        } else {
          const String Path = QuotedStr(ExtractRelativePath(Key));
          const String Name = QuotedStr(ExtractRelativeFileName(Key));
          DB->ExecSQLWithTable(
              Media
                  ? SQLFormat(u"SELECT rowid, path, filename, alias_filename, media_uid, filesize, modified_date FROM "
                              u"media WHERE path=%s AND filename=%s AND media_type=%d",
                              {Path, Name, static_cast<int32_t>(FileType)})
                  : SQLFormat(
                        u"SELECT rowid, path, filename, alias_filename, %s, filesize, modified_date FROM %s WHERE "
                        u"path=%s AND filename=%s",
                        {KeyField, TableName, Path, Name}),
              *Table, false);
        }

        const String Resolved = IsShortcutName(Dst) && EntryExists(Dst) ? ResolveLinkOrAlias(Dst, true) : Dst;
        if (!SameText(Resolved, Src) && !SameFolder) {
          TAddFileRowInfo Info(*FM, *DB, *Table, TableName, KeyField);
          Info.FileType = FileType;
          Info.ShortCutsOnly = ShortCutsOnly;
          Info.UserID = UserID;
          Info.Source = Src;
          Info.Destination = Dst;
          Info.Size = Search.Size();
          Info.TimeStampUTC = Search.TimeStampUTC();
          if (ShortCutsOnly) {
            ResolveLinkOrAliasTo(Dst, Src);
            Info.Stored = Src;
          } else {
            Info.Stored = Dst;  // where the helper program copies the file to
          }
          const int32_t Found = Table->RecordCount();
          if (Found == 0) {
            Table->AddRecord();
            if (const int64_t RowID = AddFileRow(Info, true)) SelectedList.Add(RowID);
          } else {
            for (int32_t R = 1; R <= Found; ++R) {
              Table->SetRecNo(R);
              const int64_t RowID = AddFileRow(Info, false);
              if (RowID == 0) continue;
              SelectedList.Add(RowID);
              DropItemPreviews(*FM, *DB, *Table, FileType, KeyField, ThumbIDs, SlideIDs);
            }
          }
          continue;
        }
        // The file is the destination itself or lies in the library folder already: its rows
        // are selected; one without a row gets it from the next pass.
        for (int32_t R = 1; R <= Table->RecordCount(); ++R) {
          Table->SetRecNo(R);
          SelectedList.Add(IntOf(*Table, u"rowid"));
        }
      }
      Transaction.Commit();
    }
    QueueThumbnailDeletions(ThumbnailBuilder(), FileType, ThumbIDs, SlideIDs);
    Table.reset();
    DB.reset();
  }  // the lock is released and the thread started again
  if (!ShortCutsOnly) DataChanged(FileType);
}

int64_t TkvFileBuilder6::AddFileRow(TAddFileRowInfo& Info, bool Insert) {
  TkvDataSet& Row = Info.Table;
  const bool Media = IsMediaType(Info.FileType);
  const bool Themes = Info.FileType == ptTheme;
  if (Insert) Column(Row, Info.KeyField)->SetAsString(NewGUIDString());

  const String DefaultTitle = ExtractFileNameNoExt(Info.Stored);
  Column(Row, u"title")->SetAsString(DefaultTitle);
  // In stored form, as the passes write it: a library folder as its token, any other folder
  // (a shortcut's target) absolute, both delimited by "\".
  Column(Row, u"path")->SetAsString(PathToKey(ExtractFilePath(Info.Stored)));
  Column(Row, u"filename")->SetAsString(ExtractFileName(Info.Stored));
  Column(Row, u"folder")->SetAsString(FileBuilderKeyFolder(*FState, PathToKey(Info.Destination)));
  Column(Row, u"filesize")->SetAsInt64(Info.Size);
  // Written as the passes write and compare it.
  Column(Row, u"modified_date")->SetAsDateTime(Info.TimeStampUTC);
  Column(Row, u"layout_revision")->SetAsInt64(GetGlobalGUID()->GetSeq64Int());
  Column(Row, u"revision")->SetAsInt64(GetGlobalGUID()->GetSeq64Int());
  Column(Row, u"alias_filename")
      ->SetAsString(IsShortcutName(Info.Destination) ? PathToKey(Info.Destination) : String());
  if (Media) {
    Column(Row, u"media_type")->SetAsInteger(Info.FileType);
    Column(Row, u"want_mediainfo")->SetAsBoolean(true);
  }
  if (!Info.ShortCutsOnly) {
    Column(Row, u"source_filename")->SetAsString(Info.Source);
    Column(Row, u"source_userid")->SetAsInt64(Info.UserID);
  }

  TFileInfo Read;
  Read.Title = DefaultTitle;
  const bool SourceSet = !TextOf(Row, u"source_filename").empty();
  if (!Media || SourceSet) {
    Column(Row, u"error_no")->SetAsInteger(0);
    Column(Row, u"error_msg")->SetAsString(String());
    Column(Row, u"ready")->SetAsBoolean(false);
    if (TkvField* State = Row.FindField(u"pptState")) State->SetAsInteger(0);
    const String InfoFile =
        SourceSet ? TextOf(Row, u"source_filename")
                  : KeyToPath(FileBuilderRowKey(TextOf(Row, u"path"), TextOf(Row, u"filename"), String()));
    ReadFileInfo(Info.FileMgr, InfoFile, Read);
    if (Read.Package) {
      if (Themes && !IsThemeKind(Read.Type)) return 0;
      if (Themes) Column(Row, u"presentation_type")->SetAsInteger(Read.Type);
      if (Insert && !Read.UID.empty() &&
          Info.DB.ExecSQLResultInt(SQLFormat(u"SELECT count(rowid) FROM %s WHERE %s=%s LIMIT 1",
                                             {Info.TableName, Info.KeyField, QuotedStr(Read.UID)})) == 0)
        Column(Row, Info.KeyField)->SetAsString(Read.UID);
    } else if (Themes) {
      return 0;
    }
    Column(Row, u"title")->SetAsString(Read.Title);
    Column(Row, u"author")->SetAsString(Read.Author);
    if (!Media) Column(Row, u"aspect_ratio")->SetAsString(Read.AspectRatio);
  } else {
    // A shortcut to a media file: nothing is left to do on it.
    Column(Row, u"ready")->SetAsBoolean(true);
  }

  if (Media && Insert) {
    // The options of a new item by its kind.
    const TkvPresentationType T = Info.FileType;
    if (T == ptVideo || T == ptImage || T == ptFeed || T == ptDVD || T == ptAudio)
      Column(Row, u"usage_type")->SetAsInteger(0);
    if (T == ptVideo || T == ptImage || T == ptFeed || T == ptDVD) Column(Row, u"aspect_type")->SetAsInteger(0);
    if (T == ptVideo || T == ptFeed || T == ptDVD || T == ptAudio) Column(Row, u"repeating_type")->SetAsInteger(0);
  }

  int64_t RowID;
  if (Insert) {
    Row.AddField(u"rowid", dtInt64);
    Info.DB.Insert(Row, Info.TableName, u"rowid");
  } else {
    Info.DB.Update(Row, Info.TableName, u"rowid");
  }
  RowID = IntOf(Row, u"rowid");
  TkvPresentationsLoader::AddFileWords(Info.DB, Row, RowID, Read.Words);

  const String File = TextOf(Row, u"path") + TextOf(Row, u"filename");
  if (Media)
    DoUpdateResourceConnections(Info.DB, TextOf(Row, Info.KeyField), File, utaAdd);
  else if (Read.PowerPoint)
    DoUpdatePowerPointConnections(File, utaAdd);
  return RowID;
}

// ---------------------------------------------------------------------------
// Deleting files
// ---------------------------------------------------------------------------

bool TkvFileBuilder6::DeleteFiles(const TkvInt64List& SelectedList, TkvPresentationType FileType, bool CheckForUse) {
  ResetThread();
  bool Result;
  {
    TStartAtEnd End(*this);
    Result = DeleteFilesLow(SelectedList, FileType, CheckForUse, false);
  }
  if (Result) DataChanged(ptNone);
  return Result;
}

bool TkvFileBuilder6::GetRowFilePaths(TkvDataSet& Row, TkvPresentationType FileType, String& File, String& Abs) const {
  File.clear();
  Abs.clear();
  if (IsMediaType(FileType) && !MediaTypeHasFile(IntOf(Row, u"media_type"))) return false;
  const String Alias = Trim(TextOf(Row, u"alias_filename"));
  File = !Alias.empty() ? Alias : FileBuilderRowKey(TextOf(Row, u"path"), TextOf(Row, u"filename"), String());
  if (File.empty()) return false;
  Abs = Trim(KeyToPath(File));
  return !Abs.empty();
}

void TkvFileBuilder6::MarkFileForDelete(const String& File) {
  // Created only when missing; it cannot be hidden here, the next pass finds it all the same.
  TOSFd Marker(::open(U8(File + kDeleteMarkerExt).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
}

bool TkvFileBuilder6::DeleteFilesLow(const TkvInt64List& SelectedList, TkvPresentationType FileType, bool CheckForUse,
                                     bool SkipOnUse) {
  TlmFileMgr* FM = FileMgr();
  if (!FM) return false;
  String TableName, KeyField;
  std::unique_ptr<TkvDataSet> Table;
  std::unique_ptr<TkvSQLDB> DB = OpenFileTypeTable(*FM, FileType, TableName, KeyField, Table);
  const bool Media = IsMediaType(FileType);
  TkvInt64List ThumbIDs, SlideIDs;
  bool CleanupDue = false;
  {
    loaderscopes::TTransaction Transaction(*DB);
    const String Filter = IDListToSQLFilter(SelectedList, u"rowid");
    std::unique_ptr<TkvDataSet> Rows = DB->ExecSQLResultTable(
        Media ? SQLFormat(u"SELECT rowid, %s, media_type, path, filename, alias_filename FROM %s WHERE %s",
                          {KeyField, TableName, Filter})
              : SQLFormat(
                    u"SELECT rowid, %s, presentation_id, path, filename, alias_filename %s FROM %s WHERE %s",
                    {KeyField, FileType == ptTheme ? String(u", presentation_type") : String(), TableName, Filter}));

    if (CheckForUse) {
      int32_t R = 1;
      while (R <= Rows->RecordCount()) {
        Rows->SetRecNo(R);
        String File, Abs;
        GetRowFilePaths(*Rows, FileType, File, Abs);
        bool InUse;
        if (Media)
          InUse = DoUpdateResourceConnections(*DB, TextOf(*Rows, KeyField), File, utaCheck);
        else if (FileType == ptPresentation)
          InUse = IsPowerPointFile(File) && DoUpdatePowerPointConnections(File, utaCheck);
        else
          InUse = TkvPresentationsLoader::UpdateThemeConnections(
              *DB, IntOf(*Rows, u"presentation_id"),
              static_cast<TkvPresentationType>(IntOf(*Rows, u"presentation_type")), utaCheck);
        if (!InUse) {
          ++R;
        } else if (SkipOnUse) {
          Rows->DelRecord();  // the next row takes its place
        } else {
          return false;
        }
      }
    }

    for (int32_t R = 1; R <= Rows->RecordCount(); ++R) {
      Rows->SetRecNo(R);
      String File, Abs;
      const bool HasFile = GetRowFilePaths(*Rows, FileType, File, Abs) && EntryExists(Abs);
      if (HasFile && EntryIsReadOnly(Abs)) continue;

      const int64_t RowID = IntOf(*Rows, u"rowid");
      DB->ExecSQL(SQLFormat(u"DELETE FROM word_key WHERE link_id=%d", {RowID}));
      DropItemPreviews(*FM, *DB, *Rows, FileType, KeyField, ThumbIDs, SlideIDs);
      DB->ExecSQL(SQLFormat(u"DELETE FROM %s WHERE rowid=%d", {TableName, RowID}));
      if (Media) {
        if (IntOf(*Rows, u"media_type") != FileType) DB->ForceRevisionTableToUpdate(TableName, 0);
        DoUpdateResourceConnections(*DB, TextOf(*Rows, KeyField), String(), utaDelete);
      } else {
        CleanupDue = true;
        DB->ExecSQL(SQLFormat(u"DELETE FROM presentation WHERE rowid=%d", {IntOf(*Rows, u"presentation_id")}));
        if (FileType == ptTheme)
          TkvPresentationsLoader::UpdateThemeConnections(
              *DB, IntOf(*Rows, u"presentation_id"),
              static_cast<TkvPresentationType>(IntOf(*Rows, u"presentation_type")), utaDelete);
        else if (FileType == ptPresentation && HasFile && IsPowerPointFile(File))
          DoUpdatePowerPointConnections(File, utaDelete);
      }
      if (!HasFile) continue;

      const String Alias = Trim(TextOf(*Rows, u"alias_filename"));
      const int64_t Users =
          !Alias.empty()
              ? DB->ExecSQLResultInt(SQLFormat(u"SELECT count(rowid) FROM %s WHERE alias_filename=%s LIMIT 1",
                                               {TableName, QuotedStr(Alias)}))
              : DB->ExecSQLResultInt(
                    SQLFormat(u"SELECT count(rowid) FROM %s WHERE path=%s and filename=%s AND "
                              u"(alias_filename IS NULL OR alias_filename=\"\") LIMIT 1",
                              {TableName, QuotedStr(TextOf(*Rows, u"path")), QuotedStr(TextOf(*Rows, u"filename"))}));
      if (Users == 0 && !DeleteFileSafe(Abs)) MarkFileForDelete(Abs);
    }

    if (CleanupDue) CleanupDeletedItems(*DB);
    Transaction.Commit();
  }
  if (CleanupDue) {
    loaderscopes::TTransaction Transaction(*DB);
    TkvPresentationsLoader::CleanupMediaFiles(FM, *DB);
    Transaction.Commit();
  }
  QueueThumbnailDeletions(ThumbnailBuilder(), FileType, ThumbIDs, SlideIDs);
  return true;
}
