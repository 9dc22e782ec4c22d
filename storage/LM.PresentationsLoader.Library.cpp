// Search words of library items and fresh revisions of stored presentations; the content
// hashes of media and presentation rows and of presentations in memory; the row ids a
// presentation carries into the database.
#include <cerrno>
#include <functional>
#include <initializer_list>
#include <memory>

#include "KV.AdvEditUtils.h"
#include "KV.DataSet.h"
#include "KV.DateUtils.h"
#include "KV.FileSearch.h"
#include "KV.FileUtils.h"
#include "KV.GUID.h"
#include "KV.Globals.h"
#include "KV.Int64List.h"
#include "KV.SQLBase.h"
#include "KV.SQLDB.h"
#include "KV.Utils.h"
#include "KV.WordKeys.h"
#include "LM.Database.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsShared.h"
#include "LM.PresentationsUtils.h"
#include "LM.SlideElementImage.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

// A missing column and a null value both read as empty text, so the same names can be asked of
// queries that return different columns.
String FieldText(TkvDataSet& Set, const String& Name) {
  TkvField* F = Set.FindField(Name);
  return F && !F->IsNull() ? F->AsString() : String();
}

// Deletes the item's old words, then stores the words of the texts with their flags, in the
// keys database attached as KeysDB (empty: the word tables the connection finds first).
void StoreWords(TkvSQLDB& DB, int64_t FileID, const std::vector<std::pair<String, int32_t>>& Texts,
                const String& KeysDB = String()) {
  // Old words go first, otherwise words that are no longer in the texts would still find the item.
  // A KeysDB of "themekeys" gives the table themekeys.word_key.
  DB.ExecSQL(
      SQLFormat(u"DELETE FROM %sword_key WHERE link_id=%d", {KeysDB.empty() ? String() : KeysDB + u".", FileID}));
  // The texts share one list. It has to be sorted, because a string list ignores duplicates only
  // while it is sorted.
  TStringList List(dupIgnore, true, false);
  for (const auto& [Text, Flag] : Texts) SplitWordsToList(Text, Flag, List);
  AddWordKeys(DB, FileID, List, KeysDB);
}

// The texts of a library record with their word flags.
std::vector<std::pair<String, int32_t>> RecordTexts(TkvDataSet& DataSet, const String& Words);

// The keys database Alias when the connection has it attached, else empty. A connection that
// holds the keys of several libraries (the import's) would otherwise find the first one's.
String KeysDatabase(TkvSQLDB& DB, const String& Alias) {
  return DB.ExecSQLResultInt(
             SQLFormat(u"SELECT count(*) FROM pragma_database_list WHERE name=%s", {QuotedStr(Alias)})) > 0
             ? Alias
             : String();
}

// The field of a column (one the set lacks is added, and the write then names it).
TkvField* Column(TkvDataSet& Set, const String& Name) {
  // Callers can chain a setter directly, without the null test that FindField needs.
  TkvField* F = Set.FindField(Name);
  return F ? F : Set.AddField(Name, dtStr);
}

// Relies on the theme kinds standing together in the enumeration, from ptTheme to ptFoldBack. A
// new kind placed between them counts as a theme here and moves UpdatePresentationInfo to the
// themes table.
bool IsThemeKind(TkvPresentationType Type) { return Type >= ptTheme && Type <= ptFoldBack; }

// The stored kind of a theme row; a value beyond the kinds reads as a theme.
TkvPresentationType StoredThemeType(int64_t Value) {
  // The range is tested before the cast, since the number comes from a database row and may be
  // outside the enumeration.
  return Value >= ptNone && Value <= ptMessage ? static_cast<TkvPresentationType>(Value) : ptTheme;
}

}  // namespace

namespace {

// Each source of words has its own power of two as flag: 2 for the title, 64 for the file name, 1
// for the body words. The other AddFileWords overloads spell out the same values, so a change has
// to be made in all of them.
std::vector<std::pair<String, int32_t>> RecordTexts(TkvDataSet& DataSet, const String& Words) {
  return {{FieldText(DataSet, u"title"), 2},        {FieldText(DataSet, u"author"), 4},
          {FieldText(DataSet, u"copyright"), 8},    {FieldText(DataSet, u"filename"), 64},
          {FieldText(DataSet, u"description"), 16}, {FieldText(DataSet, u"tags"), 32},
          {FieldText(DataSet, u"folder"), 128},     {Words, 1}};
}

}  // namespace

// No keys database is named, so the words go to the word tables that the connection finds first.
void TkvPresentationsLoader::AddFileWords(TkvSQLDB& DB, TkvDataSet& DataSet, int64_t FileID, const String& Words) {
  StoreWords(DB, FileID, RecordTexts(DataSet, Words));
}

void TkvPresentationsLoader::AddFileWords(TkvSQLDB& DB, TkvShowResource* Resource, int64_t FileID,
                                          const String& Words) {
  std::vector<std::pair<String, int32_t>> Texts = {{Resource->Title(), 2},     {Resource->Author(), 4},
                                                   {Resource->Copyright(), 8}, {Resource->Description(), 16},
                                                   {Resource->Tags(), 32},     {Words, 1}};
  // Resources without a file have no file name or folder to search by, so those two texts are
  // added after the cast succeeds. The folder also needs a file manager to strip the relative
  // root.
  if (auto* Image = dynamic_cast<TkvImageResource*>(Resource)) {
    const String FileName = Image->FileName();
    Texts.emplace_back(ExtractFileName(FileName), 64);
    if (TlmFileMgr* FM = GetFileMgr()) Texts.emplace_back(ExtractPathExcludingRelative(*FM, FileName), 128);
  }
  StoreWords(DB, FileID, Texts);
}

// Gives the presentation and each of its slides a new number of its own. It opens no transaction;
// the SpoilThumbnails methods wrap it in one.
void TkvPresentationsLoader::UpdatePresentationRevisionsFromRowID(TkvSQLDB& DB, int64_t RowID) {
  DB.ExecSQL(SQLFormat(u"UPDATE presentation SET thumbnail_desired_rev=%d WHERE rowid=%d;",
                       {GetGlobalGUID()->GetSeq64Int(), RowID}));
  std::unique_ptr<TkvDataSet> Slides =
      DB.ExecSQLResultTable(SQLFormat(u"SELECT rowid FROM slide WHERE presentation_id=%d;", {RowID}));
  // The slide ids are copied out first, because the loop below updates the table they were read
  // from.
  std::vector<int64_t> IDs;
  for (int32_t I = 1; I <= Slides->RecordCount(); ++I) {
    Slides->SetRecNo(I);
    IDs.push_back(Slides->GetField(0)->AsInt64());
  }
  for (int64_t ID : IDs)
    DB.ExecSQL(
        SQLFormat(u"UPDATE slide SET thumbnail_desired_rev=%d WHERE rowid=%d;", {GetGlobalGUID()->GetSeq64Int(), ID}));
}

void TkvPresentationsLoader::UpdatePresentationRevisionsFromList(TkvSQLDB& DB, const std::vector<int64_t>& PresList) {
  for (int64_t ID : PresList) UpdatePresentationRevisionsFromRowID(DB, ID);
}

// The connection needs both the songs and the songwords database, as one batch writes to both.
// Callers in the clean-up code make sure of that through SongsSchema.
int32_t TkvPresentationsLoader::UpdateSongRevisionsFromList(TkvSQLDB& DB, const std::vector<int64_t>& SongList) {
  int32_t Changed = 0;
  for (int64_t ID : SongList) {
    // Two statements run as one text. The values of the first are formatted in, while the second
    // leaves one "?" that the blob list fills.
    const String SQL =
        SQLFormat(u"UPDATE %s.song SET revision=%d WHERE rowid=%d;",
                  {DB.SQLDBPrefix(u"songs"), GetGlobalGUID()->GetSeq64Int(), ID}) +
        SQLFormat(u"UPDATE %s.word SET slide_revisions=? WHERE song_id=%d;", {DB.SQLDBPrefix(u"songwords"), ID});
    // The word table holds its revisions as a blob of 64-bit integers, so the single new revision
    // is wrapped in a list with one entry.
    TkvInt64List Revisions;
    Revisions.Add(GetGlobalGUID()->GetSeq64Int());
    TkvBlobList Blobs;
    Blobs.AddBlob(&Revisions, dtInt64a);
    DB.ExecSQLBlob(SQL, &Blobs);
    Changed += DB.GetRowsAffected();
  }
  return Changed;
}

void TkvPresentationsLoader::AddFileWords(TkvSQLDB& DB, const std::vector<TkvDataSet*>& DataSetList, int64_t FileID,
                                          const String& Words) {
  DB.ExecSQL(SQLFormat(u"DELETE FROM word_key WHERE link_id=%d", {FileID}));
  // The first set must exist, as the texts come from it alone; further sets in the list are not
  // read.
  if (DataSetList.empty() || DataSetList.front() == nullptr)
    throw EListError(Format(u"List index out of bounds (%d)", {0}));
  TkvDataSet& Set = *DataSetList.front();
  std::vector<std::pair<String, int32_t>> Texts = {
      {FieldText(Set, u"title"), 2},        {FieldText(Set, u"author"), 4}, {FieldText(Set, u"copyright"), 8},
      {FieldText(Set, u"description"), 16}, {FieldText(Set, u"tags"), 32},  {Words, 1}};
  // The test is for the column, not for its text: sets of kinds without a file add no file or
  // folder words.
  if (Set.FindField(u"resource_filename") != nullptr) {
    const String FileName = FieldText(Set, u"resource_filename");
    Texts.emplace_back(ExtractFileName(FileName), 64);
    if (TlmFileMgr* FM = GetFileMgr()) Texts.emplace_back(ExtractPathExcludingRelative(*FM, FileName), 128);
  }
  StoreWords(DB, FileID, Texts);
}

// ---------------------------------------------------------------------------
// Content hashes and row ids
// ---------------------------------------------------------------------------

namespace {

// The types whose hash also covers the revision uid.
// The stored kind of a row: values beyond the kinds count as none.
bool HashesRevUID(int64_t PresentationType) {
  // The bounds come before the cast. A stored 300 answers false without ever becoming an
  // enumeration value.
  return PresentationType >= 0 && PresentationType <= 255 &&
         PresentationTypeHasRevUID(TkvPresentationType(PresentationType));
}

// The first row of SQL, its fields as the data layer gives them (Fields in that order).
String RowText(TkvSQLBase& DB, const String& SQL, std::initializer_list<int32_t> Fields) {
  // The fields are joined with nothing between them, in the order of Fields. Changing order or
  // separators would change the hash of every stored row. A missing row gives an empty text, which
  // the caller still hashes.
  std::unique_ptr<TkvDataSet> Row = DB.ExecSQLResultTable(SQL);
  String Text;
  if (!Row || Row->RecordCount() == 0) return Text;
  Row->SetRecNo(1);
  for (int32_t I : Fields) Text += Row->GetField(I)->AsString();
  return Text;
}

}  // namespace

String TkvPresentationsLoader::MediaDBToHash(TkvSQLBase& DB, int64_t RowID) {
  // A change of uid, either revision or the ready state therefore shows up as a different hash.
  return HashString(
      1, RowText(DB,
                 SQLFormat(u"SELECT media_uid, layout_revision, revision, ready FROM media WHERE rowid=%d LIMIT 1",
                           {RowID}),
                 {0, 1, 2, 3}));
}

String TkvPresentationsLoader::PresDBToHash(TkvSQLBase& DB, int64_t RowID) {
  std::unique_ptr<TkvDataSet> Row = DB.ExecSQLResultTable(
      SQLFormat(u"SELECT presentation_type, presentation_uid, presentation_rev_uid, layout_revision, "
                u"thumbnail_desired_rev FROM presentation WHERE rowid=%d LIMIT 1",
                {RowID}));
  String Text;
  if (Row && Row->RecordCount() > 0) {
    Row->SetRecNo(1);
    // The order is uid, layout revision, thumbnail revision and then, for some types, the revision
    // uid, which differs from the column order of the query. PresentationToHash must build the
    // same text, or a stored presentation and its copy in memory would never compare as equal.
    Text = Row->GetField(1)->AsString() + Row->GetField(3)->AsString() + Row->GetField(4)->AsString();
    TkvField* Type = Row->GetField(0);
    // A null type counts as one without a revision uid.
    if (!Type->IsNull() && HashesRevUID(Type->AsInt64())) Text += Row->GetField(2)->AsString();
  }
  return HashString(1, Text);
}

String TkvPresentationsLoader::PresentationToHash(TkvPresentation* Presentation) {
  // No presentation gives an empty string, unlike PresDBToHash, which returns the hash of an empty
  // text when the row is missing.
  if (Presentation == nullptr) return String();
  // Keep these parts and their order the same as in PresDBToHash.
  String Text = Presentation->UID() + IntToStr(Presentation->LayoutRev()) + IntToStr(Presentation->ThumbDesiredRev());
  if (HashesRevUID(Presentation->PresentationType())) Text += Presentation->RevUID();
  return HashString(1, Text);
}

// Makes the new presentation take over the stored rows of the old one. Slides are paired by
// position, not by uid: with old rows 11, 12, 13 and five new slides, the first three get 11, 12,
// 13 and the last two get temporary ids. Surplus old ids are not carried over.
void TkvPresentationsLoader::AssignRowIDs(TkvPresentation* NewPresentation, TkvPresentation* OldPresentation) {
  NewPresentation->Setdbid(OldPresentation->dbid());
  const int32_t OldCount = OldPresentation->SlideCount();
  const int32_t NewCount = NewPresentation->SlideCount();
  for (int32_t I = 0; I < NewCount; ++I)
    NewPresentation->Slides(I)->SetRowID(I < OldCount ? OldPresentation->Slides(I)->RowID() : NewTempRowID());
}

// Cuts the presentation loose from its stored rows: a dbid of 0 and a temporary id for each slide,
// so no earlier row id stays in use.
void TkvPresentationsLoader::CleanRowIDs(TkvPresentation* Presentation) {
  Presentation->Setdbid(0);
  for (int32_t I = 0; I < Presentation->SlideCount(); ++I) Presentation->Slides(I)->SetRowID(NewTempRowID());
}

// ---------------------------------------------------------------------------
// Library rows of presentations and themes
// ---------------------------------------------------------------------------

int64_t TkvPresentationsLoader::UpdatePresentationInfo(TlmFileMgr* lmFileMgr, TkvSQLDB& DB,
                                                       TkvPresentation* Presentation, const String& FileName,
                                                       int64_t RowID, bool FileBased) {
  const TkvPresentationType Type = Presentation->PresentationType();
  const bool Theme = IsThemeKind(Type);
  // Other types, songs among them, have no row in these two libraries, and 0 tells the caller that
  // nothing was written.
  if (!Theme && Type != ptPresentation && Type != ptPowerPoint) return 0;
  const String Table = DB.SQLDBPrefix(Theme ? u"themes" : u"presentations") + u".file_item";

  // A record with every column of the table, filled from the row when there is one.
  std::unique_ptr<TkvDataSet> Set = DB.ExecSQLResultTable(SQLFormat(u"SELECT * FROM %s LIMIT 0", {Table}));
  // Asked before the code adds columns of its own, so the answer reflects the table itself. The
  // query with LIMIT 0 supplies the columns without reading a row.
  const bool HasPPTState = Set->FindField(u"pptState") != nullptr;
  Set->AddField(u"rowid", dtInt64);
  // An explicit RowID wins over the lookup by presentation id. If it matches no row, the code
  // carries on as for a new one.
  std::unique_ptr<TkvDataSet> Found =
      RowID != 0 ? DB.ExecSQLResultTable(SQLFormat(
                       u"SELECT rowid, filename, path, folder, file_based FROM %s WHERE rowid=%d", {Table, RowID}))
                 : DB.ExecSQLResultTable(
                       SQLFormat(u"SELECT rowid, filename, path, folder, file_based FROM %s WHERE presentation_id=%d",
                                 {Table, Presentation->dbid()}));
  Set->AddRecord();
  const bool NewRow = Found->RecordCount() == 0;
  String Path;
  if (NewRow) {
    // Just a new row gets its uid here; for a known row the rowid is filled in instead, as the key
    // for the update.
    Column(*Set, u"file_item_uid")->SetAsString(Presentation->UID());
  } else {
    Found->SetRecNo(1);
    Column(*Set, u"rowid")->SetAsInt64(Found->GetField(0)->AsInt64());
  }

  Column(*Set, u"title")->SetAsString(Presentation->Title());
  Column(*Set, u"author")->SetAsString(Presentation->Author());
  Column(*Set, u"copyright")->SetAsString(Presentation->Copyright());
  Column(*Set, u"description")->SetAsString(Presentation->Description());
  Column(*Set, u"tags")->SetAsString(Presentation->Tags());
  Column(*Set, u"vendor_id")->SetAsInt64(Presentation->VendorID());
  Column(*Set, u"layout_revision")->SetAsInt64(Presentation->LayoutRev());
  // The library revision follows the desired thumbnail revision, so whatever renews the thumbnail
  // also marks the library item as changed.
  Column(*Set, u"revision")->SetAsInt64(Presentation->ThumbDesiredRev());

  // A caller that passes false does not turn a file item into a plain one: the flag of the stored
  // row decides, and its path is rebuilt from the row.
  if (FileBased) {
    Path = FileName;
  } else if (!NewRow) {
    FileBased = Found->FieldByName(u"file_based")->AsBoolean();
    if (FileBased) {
      const String Folder = Found->FieldByName(u"path")->AsString();
      // Folder and file name are joined as they are, so the folder must bring its own trailing
      // separator.
      Path = (lmFileMgr ? RelativePathToAbsolutePath(*lmFileMgr, Folder) : Folder) +
             Found->FieldByName(u"filename")->AsString();
    }
  }
  if (FileBased) {
    // The file's date is set before the search reads it back. The row thus stores the date that
    // the file system kept, which can be coarser than the one asked for.
    if (!Path.empty()) SetFileOrFolderDate(Path, Presentation->ModifiedDate());
    std::unique_ptr<TkvFileSearch> Search;
    if (!Path.empty()) Search = std::make_unique<TkvFileSearch>(Path, 0);
    if (Search && Search->Found() && (Search->Attr() & kvFileAttrDirectory) == 0) {
      Column(*Set, u"filesize")->SetAsInt64(Search->Size());
      Column(*Set, u"modified_date")->SetAsDateTime(Search->TimeStamp());
    } else {
      // A missing file or a folder turns the item into one without a file. The block below then
      // writes size 0 and the presentation's own date, and the path fields become empty.
      FileBased = false;
      Path.clear();
    }
  }
  if (!FileBased) {
    Column(*Set, u"filesize")->SetAsInt64(0);
    Column(*Set, u"modified_date")->SetAsDateTime(Presentation->ModifiedDate());
    Column(*Set, u"alias_filename")->SetAsString(String());
  }

  // The row keeps the relative form, so that it stays valid when the data folder moves;
  // GetPresentationInfo turns it back into an absolute path. The folder column is derived from the
  // absolute Path instead.
  const String Stored = lmFileMgr && !Path.empty() ? AbsolutePathToRelativePath(*lmFileMgr, Path) : Path;
  Column(*Set, u"path")->SetAsString(Stored.empty() ? String() : ExtractRelativePath(Stored));
  Column(*Set, u"filename")->SetAsString(Stored.empty() ? String() : ExtractRelativeFileName(Stored));
  Column(*Set, u"folder")
      ->SetAsString(Stored.empty() || !lmFileMgr ? String() : ExtractPathExcludingRelative(*lmFileMgr, Path));
  Column(*Set, u"file_based")->SetAsBoolean(FileBased);
  Column(*Set, u"presentation_id")->SetAsInt64(Presentation->dbid());
  Column(*Set, u"aspect_ratio")
      ->SetAsString(Presentation->AspectRatioStr().empty() ? String(u"Auto") : Presentation->AspectRatioStr());
  if (Theme) Column(*Set, u"presentation_type")->SetAsInteger(Type);
  // Written only if the table has the column, as the insert or update would otherwise name one
  // that does not exist.
  if (HasPPTState) Column(*Set, u"pptState")->SetAsInteger(0);
  Column(*Set, u"error_no")->SetAsInteger(0);
  Column(*Set, u"error_msg")->SetAsString(String());
  Column(*Set, u"ready")->SetAsBoolean(true);

  int64_t Result;
  if (NewRow) {
    // For the four theme kinds named below, a failed insert is tried once more under a new uid.
    // Any other type passes the error on, and so does a second failure.
    try {
      DB.Insert(*Set, Table, u"rowid");
    } catch (const ESQLException&) {
      if (Type != ptTheme && Type != ptPresentationTheme && Type != ptSongTheme && Type != ptScriptureTheme) throw;
      // A theme whose uid is listed already under another row.
      Column(*Set, u"file_item_uid")->SetAsString(NewGUIDString());
      DB.Insert(*Set, Table, u"rowid");
    }
    // The insert has filled in the rowid by now, so it can be read from the same record. The words
    // below are linked to this id.
    Result = Column(*Set, u"rowid")->AsInt64();
  } else {
    Result = Column(*Set, u"rowid")->AsInt64();
    DB.Update(*Set, Table, u"rowid");
  }
  StoreWords(DB, Result, RecordTexts(*Set, Presentation->Words()),
             KeysDatabase(DB, Theme ? u"themekeys" : u"presentationkeys"));
  return Result;
}

bool TkvPresentationsLoader::GetPresentationInfo(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvPresentationType FolderType,
                                                 int32_t RowID, TkvPresentationSelectorInfo& Info, bool Quick) {
  // Info is reset before anything can fail. After a false result it holds the row id asked for, a
  // fresh uid and default values, and nothing from an earlier call.
  Info = TkvPresentationSelectorInfo();
  Info.RowID = RowID;
  Info.FileUID = NewGUIDString();
  Info.FileBased = false;
  if (RowID == 0) return false;
  const bool Themes = FolderType == ptTheme;
  // Each part starts with its own comma because the text is placed right after modified_date. A
  // quick read of a non-theme adds nothing; a full read of a theme adds the five texts and
  // presentation_type.
  const String Gap =
      String(Quick ? u"" : u",title,author,copyright,description,tags") + (Themes ? u",presentation_type" : u"");
  // The table is named without a schema, so the connection has to be the one for the library that
  // FolderType means.
  std::unique_ptr<TkvDataSet> Row = DB.ExecSQLResultTable(SQLFormat(
      u"SELECT file_item.path, file_item.filename, file_item.source_filename, file_item.presentation_id, "
      u"file_item.file_item_uid, file_item.file_based, file_item.ready, file_item.error_no, file_item.vendor_id, "
      u"modified_date %s FROM file_item WHERE file_item.rowid=%d LIMIT 1 ",
      {Gap, RowID}));
  if (Row->RecordCount() == 0) return false;
  Row->SetRecNo(1);
  // A row that names a source file is reported as not found.
  if (!FieldText(*Row, u"source_filename").empty()) return false;
  const String Folder = FieldText(*Row, u"path");
  Info.FileName = (lmFileMgr ? RelativePathToAbsolutePath(*lmFileMgr, Folder) : Folder) + FieldText(*Row, u"filename");
  Info.PresentationID = Row->FieldByName(u"presentation_id")->AsInt64();
  Info.FileUID = FieldText(*Row, u"file_item_uid");
  Info.FileBased = Row->FieldByName(u"file_based")->AsBoolean();
  Info.Ready = Row->FieldByName(u"ready")->AsBoolean();
  Info.VendorID = Row->FieldByName(u"vendor_id")->AsInt64();
  Info.ErrorNo = Row->FieldByName(u"error_no")->AsInteger();
  Info.ModifiedDate = Row->FieldByName(u"modified_date")->AsDateTime();
  // The themes library stores the kind of each row. For the other library it is worked out from
  // the file name.
  if (Themes)
    Info.PresentationType = StoredThemeType(Row->FieldByName(u"presentation_type")->AsInt64());
  else
    Info.PresentationType = IsPowerPointFile(Info.FileName) ? ptPowerPoint : ptPresentation;
  // After a quick read the five descriptive texts stay empty, which says nothing about what the
  // row contains.
  if (!Quick) {
    Info.Title = FieldText(*Row, u"title");
    Info.Author = FieldText(*Row, u"author");
    Info.Copyright = FieldText(*Row, u"copyright");
    Info.Description = FieldText(*Row, u"description");
    Info.Tags = FieldText(*Row, u"tags");
  }
  return true;
}

// ---------------------------------------------------------------------------
// Media import list
// ---------------------------------------------------------------------------

namespace {

using namespace PresentationsLoaderRows;

TkvDataSet* FirstSet(TkvResourceDataSetList& Item) {
  // Raises instead of reading past an empty list, so the callers need no test of their own.
  if (Item.Count() == 0) throw EListError(Format(u"List index out of bounds (%d)", {0}));
  return Item.Items(0);
}

// Depends on the media kinds lying next to each other between ptVideo and ptAudio.
bool IsMediaKind(TkvPresentationType Type) { return Type >= ptVideo && Type <= ptAudio; }

// The name and extension of the file part of a stored path, split at "/" and "\"; a part
// that names no file ("", "." or "..") gives Fallback as the name.
void SplitStoredName(const String& Path, const String& Fallback, String& Name, String& Ext) {
  // "Videos/clip.final.mp4" gives the name "clip.final" and the extension ".mp4". A file called
  // ".abc" keeps its whole name and has no extension. "a/.." names no file, so Fallback is used.
  // Cutting at both separators means that the result never carries a folder part.
  const size_t Slash = Path.find_last_of(u"/\\");
  String File = Slash == String::npos ? Path : Path.substr(Slash + 1);
  if (File.empty() || File == u"." || File == u"..") File = Fallback;
  const size_t Dot = File.rfind(u'.');
  Name = Dot == String::npos || Dot == 0 ? File : File.substr(0, Dot);
  Ext = Dot == String::npos || Dot == 0 ? String() : File.substr(Dot);
}

// Source copied over Target through a hidden file beside it that is renamed into place; a
// source that exists but cannot be copied raises, a missing one is left (nothing to lose).
void CopyIntoLibrary(const String& Source, const String& Target) {
  if (Source.empty() || !FileExists(Source) || Source == Target) return;
  if (!CopyFileReplacing(Source, Target)) {
    // The error number is read at once, because the calls that build the message could change it.
    // If it is 0, EIO takes its place, so the message does not speak of success.
    const int Err = errno;
    throw EFCreateError(Format(u"Cannot create file \"%s\". %s", {Target, SysErrorMessage(Err ? Err : EIO)}));
  }
}

// The descriptive fields an import refreshes in a matched media row.
constexpr const char16_t* kRefreshedMediaFields[] = {u"revision",
                                                     u"title",
                                                     u"author",
                                                     u"copyright",
                                                     u"description",
                                                     u"tags",
                                                     u"aspect_type",
                                                     u"width",
                                                     u"height",
                                                     u"start_pos",
                                                     u"end_pos",
                                                     u"poster_frame_pos",
                                                     u"duration",
                                                     u"mute",
                                                     u"volume",
                                                     u"repeating_type",
                                                     u"alpha_channel_mode",
                                                     u"video_stream_count",
                                                     u"audio_stream_count",
                                                     u"video_stream_type",
                                                     u"audio_stream_type",
                                                     u"audio_stream_profile",
                                                     u"usage_type",
                                                     u"layout_revision"};

// Fields absent from either record are passed over, so the list may name more columns than a given
// media kind has.
void CopyRefreshedFields(TkvDataSet& Item, TkvDataSet& Row) {
  for (const char16_t* Name : kRefreshedMediaFields) {
    TkvField* Src = Item.FindField(Name);
    if (!Src) continue;
    TkvField* Dst = Row.FindField(Name);
    if (!Dst) continue;
    // A field is assigned only if one side is null and the other is not, or if their texts differ.
    // ImportMediaFromImportListItem clears the modified marks beforehand, and equal fields are
    // then left untouched.
    if (Src->IsNull() ? !Dst->IsNull() : (Dst->IsNull() || Src->AsString() != Dst->AsString()))
      Src->IsNull() ? Dst->Clear() : Dst->SetAsString(Src->AsString());
  }
}

}  // namespace

// The list keeps ownership. The pointer is good until the item is replaced through SetItem or the
// list goes away.
TkvResourceDataSetList* TkvMediaImportList::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format(u"List index out of bounds (%d)", {Index}));
  return FItems[static_cast<size_t>(Index)].get();
}

void TkvMediaImportList::SetItem(int32_t Index, std::unique_ptr<TkvResourceDataSetList> Item) {
  if (Index < 0 || Index >= Count()) throw EListError(Format(u"List index out of bounds (%d)", {Index}));
  // The item that stood here is destroyed, along with the data sets that callers may still point
  // to.
  FItems[static_cast<size_t>(Index)] = std::move(Item);
}

int32_t TkvMediaImportList::Add(std::unique_ptr<TkvResourceDataSetList> Item) {
  FItems.push_back(std::move(Item));
  return High();
}

// Compares with the resource_uid of the first set of each item and passes over items without sets.
// AddPainter depends on this to keep one entry per uid.
int32_t TkvMediaImportList::IndexOf(const String& UID) const {
  for (int32_t I = 0; I < Count(); ++I)
    if (FItems[static_cast<size_t>(I)]->Count() > 0 &&
        TextOf(FItems[static_cast<size_t>(I)]->Items(0), u"resource_uid") == UID)
      return I;
  return -1;
}

// Returns the index of the entry for the painter's resource, or -1 if the painter has no resource
// or one of a kind that is not imported. PowerPoint resources are among those left out.
int32_t TkvMediaImportList::AddPainter(TlmFileMgr* lmFileMgr, TkvElementPainter* Painter, TkvSQLDB& DB, bool Force,
                                       bool WantNew) {
  (void)lmFileMgr;
  TkvShowResource* Resource = Painter ? Painter->Resource() : nullptr;
  if (!Resource) return -1;
  const TkvShowResourceType Kind = Resource->ResourceType();
  if (Kind != rtVideo && Kind != rtImage && Kind != rtFeed && Kind != rtDVD && Kind != rtAudio) return -1;
  // Must happen before AssignTo, so that the record receives the layout revision of the
  // presentation.
  if (Force)
    if (TkvPresentation* P = Painter->Presentation()) Resource->SetLayoutRev(P->LayoutRev());
  std::unique_ptr<TkvResourceDataSetList> Item =
      TkvPresentationsLoader::MediaDBToResourceDataSetList(DB, 0, ShowResourceTypeToMediaType(Kind));
  Resource->AssignTo(Item->Sets(), true, &DB, Painter);
  TkvDataSet* First = FirstSet(*Item);
  // The same new GUID goes into both uid fields, because the import looks for resource_uid among
  // the stored media_uid values. With a fresh one it finds no match and adds a new row.
  if (WantNew) {
    const String UID = NewGUIDString();
    First->AddField(u"resource_uid", dtStr)->SetAsString(UID);
    First->AddField(u"media_uid", dtStr)->SetAsString(UID);
  }
  const int32_t Index = IndexOf(TextOf(First, u"resource_uid"));
  if (Index < 0) return Add(std::move(Item));
  TkvDataSet* Old = FirstSet(*GetItem(Index));
  TkvField* OldDate = Old->FindField(u"modified_date");
  TkvField* NewDate = First->FindField(u"modified_date");
  const TDateTime OldTime = OldDate ? OldDate->AsDateTime() : 0;
  const TDateTime NewTime = NewDate ? NewDate->AsDateTime() : 0;
  // For the same uid the newer file date wins, and with equal dates the earlier entry stays. A
  // missing date counts as 0, the oldest. Force replaces the entry regardless of dates. Old must
  // not be used after this, since SetItem destroys its item.
  if (Force || CompareFileDates(OldTime, NewTime) < 0) SetItem(Index, std::move(Item));
  return Index;
}

void TkvPresentationsLoader::BuildMediaImportList(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvPresentation* Presentation,
                                                  std::unique_ptr<TkvMediaImportList>& List, bool WantNew) {
  // List is left as it was, possibly null, which is why ImportPresentation tests Built before
  // using it.
  if (!Presentation || Presentation->PresentationType() == ptPowerPoint) return;
  if (!List) List = std::make_unique<TkvMediaImportList>();
  // Themes are walked with neither flag; a theme's own themes at most a few levels deep.
  std::function<void(TkvPresentation*, bool, bool, int)> Walk = [&](TkvPresentation* P, bool Force, bool New,
                                                                    int Depth) {
    // Both flags take effect just for a presentation that is itself a media item. In ordinary
    // presentations the media are added without force and under their own uid.
    const bool Own = IsMediaKind(P->PresentationType());
    // The presentation has depth 0 and its themes reach depth 4 at most. The limit ends the walk
    // even if two themes refer to each other; the test against P alone catches a theme that uses
    // itself.
    const bool WalkThemes = Depth < 4 && !P->IsThemeEdit() && !P->IsThemeDefault();
    for (int32_t S = 0; S < P->SlideCount(); ++S) {
      TkvSlide* Slide = P->Slides(S);
      TkvPresentation* Theme = Slide->Theme();
      if (WalkThemes && Theme && Theme != P && Theme->UID() != u"GLOBAL" && Theme->UID() != u"BLANK")
        Walk(Theme, false, false, Depth + 1);
      for (int32_t E = 0; E < Slide->ElementCount(); ++E) {
        TkvSlideElement* Element = Slide->Elements(E);
        List->AddPainter(lmFileMgr, Element->BackgroundPainter(), DB, Own && Force, Own && New);
        List->AddPainter(lmFileMgr, Element->ForegroundPainter(), DB, Own && Force, Own && New);
      }
    }
  };
  Walk(Presentation, true, WantNew, 0);
}

// Imports one entry and returns its media row id. It writes the final file place back into the
// entry, where ImportPainterResource later picks it up. Run it within a transaction, as
// ImportMediaFromImportList does.
int64_t TkvPresentationsLoader::ImportMediaFromImportListItem(TlmFileMgr* lmFileMgr, TkvSQLDB& DB,
                                                              TkvResourceDataSetList& MediaImportListItem,
                                                              bool StandAloneDB) {
  TkvDataSet* Item = FirstSet(MediaImportListItem);
  const String UID = TextOf(Item, u"resource_uid");
  const int64_t TypeValue = Int64Of(Item, u"resource_type");
  // A number outside the known types becomes rtNone, which has no file part below.
  const TkvShowResourceType Type =
      TypeValue >= rtNone && TypeValue <= rtCommentBK ? static_cast<TkvShowResourceType>(TypeValue) : rtNone;
  const TkvMediaType MediaType = ShowResourceTypeToMediaType(Type);
  std::unique_ptr<TkvDataSet> Existing =
      ReadSet(DB, GetMediaSQL() + SQLFormat(u" WHERE media_uid=%s", {QuotedStr(UID)}), false);
  const bool Found = Existing->RecordCount() > 0;
  const int64_t ExistingID = Found ? Int64Of(Existing.get(), u"rowid") : 0;
  const bool FileKind = Type == rtVideo || Type == rtImage || Type == rtAudio || Type == rtPowerPoint;
  bool Changed = false;
  String Target;
  if (FileKind) {
    const String Source = TextOf(Item, u"resource_filename");
    auto Absolute = [&](const String& Stored) {
      return lmFileMgr ? RelativePathToAbsolutePath(*lmFileMgr, Stored) : Stored;
    };
    if (!Found) {
      const String Stored = TextOf(Item, u"path") + TextOf(Item, u"filename");
      Target = Stored.empty() ? Source : Absolute(Stored);
      // A new file needs the file manager to choose its folder. Returning here happens before any
      // file or row is written.
      if (!lmFileMgr) return 0;
      const String Folder = Type == rtVideo   ? lmFileMgr->ResVideoPath()
                            : Type == rtImage ? lmFileMgr->ResImagePath()
                            : Type == rtAudio ? lmFileMgr->ResAudioPath()
                                              : String();
      // A new PowerPoint entry ends here, because no folder is chosen for that type above.
      if (Folder.empty()) return 0;
      String Name, Ext;
      // Only the file part of the stored path is kept; the uid serves as the name if that part
      // names no file.
      SplitStoredName(Target, UID, Name, Ext);
      ForceDirectories(Folder);
      // A free name is picked, so a different file that already has this name in the library is
      // not overwritten.
      Target = NextFreeFileName(Folder, Name, Ext, true, u"(%d)");
      CopyIntoLibrary(Source, Target);
      Changed = true;
    } else {
      Target = Absolute(TextOf(Existing.get(), u"path")) + TextOf(Existing.get(), u"filename");
      // The file counts as changed if the target is missing, or if its size or date differs from
      // the entry. The content is not compared.
      const bool Differs =
          !FileExists(Target) || GetFileSize64(Target) != Int64Of(Item, u"filesize") ||
          CompareFileDates(GetFileOrFolderDate(Target),
                           Item->FindField(u"modified_date") ? Item->FindField(u"modified_date")->AsDateTime() : 0) !=
              0;
      const bool LayoutChanged = Int64Of(Existing.get(), u"layout_revision") != Int64Of(Item, u"layout_revision");
      // If only the layout revision differs, the descriptive fields are refreshed and the file is
      // not copied again.
      if (Differs || LayoutChanged) {
        // Set on the entry first, because CopyRefreshedFields carries "revision" from there into
        // the stored row.
        Item->AddField(u"revision", dtInt64)->SetAsInt64(GetGlobalGUID()->GetSeq64Int());
        Existing->ClearModified();
        if (Differs)
          for (const char16_t* Name : {u"file_hash", u"filesize", u"modified_date"})
            if (TkvField* Src = Item->FindField(Name)) {
              // Dates are copied as dates and not by way of text, unlike the hash and the size.
              TkvField* Dst = Existing->FieldByName(Name);
              if (Src->IsNull())
                Dst->Clear();
              else if (Src->FieldType() == dtDateTime)
                Dst->SetAsDateTime(Src->AsDateTime());
              else
                Dst->SetAsString(Src->AsString());
            }
        CopyRefreshedFields(*Item, *Existing);
        // The file is replaced before the row is updated, so a failed copy raises before the row
        // claims the new size and date.
        if (Differs) CopyIntoLibrary(Source, Target);
        DB.Update(*Existing, DB.SQLDBPrefix(u"media") + u".media", u"rowid");
        Changed = true;
      }
    }
    const String TargetStored = lmFileMgr ? AbsolutePathToRelativePath(*lmFileMgr, Target) : Target;
    // The entry now describes the file in the library and no longer the source. This must come
    // before DataSetListToMediaDB, which receives the same entry for a new row.
    Item->AddField(u"resource_filename", dtStr)->SetAsString(Target);
    Item->AddField(u"path", dtStr)->SetAsString(ExtractRelativePath(TargetStored));
    Item->AddField(u"filename", dtStr)->SetAsString(ExtractRelativeFileName(TargetStored));
  }
  int64_t RowID = ExistingID;
  if (!Found) {
    // A known medium keeps its row and has been updated above; just a new one gets a row and
    // search words here.
    RowID = DataSetListToMediaDB(DB, MediaImportListItem, 0, MediaType);
    AddFileWords(DB, MediaImportListItem.Sets(), RowID, String());
  }
  // For a new file this adopts resources that were waiting for it by name; for a changed one it
  // renews the thumbnails that show it. An unchanged file causes no thumbnail work.
  if (Changed && FileKind)
    UpdateResourceConnections(lmFileMgr, DB, UID, lmFileMgr ? AbsolutePathToRelativePath(*lmFileMgr, Target) : Target,
                              Found ? utaUpdate : utaAdd, StandAloneDB);
  return RowID;
}

// Returns the row id of the last entry, or 0 for an empty list. BuildMediaImportList puts theme
// media before the media of the presentation itself.
int64_t TkvPresentationsLoader::ImportMediaFromImportList(TlmFileMgr* lmFileMgr, TkvSQLDB& DB,
                                                          TkvMediaImportList& MediaImportList, bool StandAloneDB) {
  int64_t Result = 0;
  DB.BeginTransactionImmediate(500);
  try {
    for (int32_t I = 0; I < MediaImportList.Count(); ++I)
      Result = ImportMediaFromImportListItem(lmFileMgr, DB, *MediaImportList.GetItem(I), StandAloneDB);
    DB.Commit();
  } catch (...) {
    // One failing entry takes back the rows of the entire list, and the error goes on to the
    // caller.
    DB.Rollback();
    throw;
  }
  return Result;
}

// ---------------------------------------------------------------------------
// Importing presentations into the library
// ---------------------------------------------------------------------------

namespace {

// Narrower than IsThemeKind: a plain ptTheme does not qualify, so ImportPresentationItem returns 0
// for it.
bool IsImportedThemeKind(TkvPresentationType Type) {
  return Type == ptPresentationTheme || Type == ptSongTheme || Type == ptScriptureTheme;
}

// The presentation's lock for the life of the object.
class TPresentationLockScope {
 public:
  // The pointer must not be null. Holding the lock in an object releases it on every way out,
  // exceptions included.
  explicit TPresentationLockScope(TkvPresentation* P) : FP(P) { FP->Lock(); }
  ~TPresentationLockScope() { FP->UnLock(); }
  // A copy would unlock the presentation a second time.
  TPresentationLockScope(const TPresentationLockScope&) = delete;
  TPresentationLockScope& operator=(const TPresentationLockScope&) = delete;

 private:
  TkvPresentation* FP;
};

// The PowerPoint file a PowerPoint presentation shows: the file of the "POWERPOINT" element
// of its first slide when that element's foreground is a PowerPoint resource.
String PowerPointFileName(TkvPresentation* P) {
  if (P->SlideCount() == 0) return String();
  TkvSlideElement* E = P->Slides(0)->FindElementByUID(u"POWERPOINT");
  TkvShowResource* R = E && E->ForegroundPainter() ? E->ForegroundPainter()->Resource() : nullptr;
  auto* PPT = dynamic_cast<TkvImageResource*>(R);
  // The cast is not enough, because images use the same class; the resource type tells them apart.
  return PPT && R->ResourceType() == rtPowerPoint ? PPT->FileName() : String();
}

bool IsBuiltInTheme(TkvPresentation* T) { return T->UID() == u"GLOBAL" || T->UID() == u"BLANK"; }

}  // namespace

int64_t TkvPresentationsLoader::ImportPresentation(TlmFileMgr* lmFileMgr, TkvPresentation* Presentation,
                                                   TkvImportFlag& ImportFlag, bool StandAloneDB,
                                                   TkvMediaImportList* aMediaImportList, int64_t RowID,
                                                   int64_t PresID) {
  if (!Presentation || !lmFileMgr) return 0;
  TkvPresentationsLoader Loader;
  Loader.SetImporting(true);
  TPresentationLockScope Lock(Presentation);
  const String DataPath = IncludeTrailingPathDelimiter(lmFileMgr->DataPath());
  const bool MediaItem = IsMediaKind(Presentation->PresentationType());
  int64_t Result = 0;

  std::unique_ptr<TkvMediaImportList> Built;
  TkvMediaImportList* List = aMediaImportList;
  // Without a list from the caller, the media are imported first, on a connection and in a
  // transaction of their own. They stay in the library even if the import of the presentation
  // fails afterwards.
  if (!List) {
    std::unique_ptr<TkvSQLDB> MediaDB =
        TlmDatabase::OpenFileTypeDB(DataPath, std::vector<int32_t>{3, 4, 11, 7, 9, 0, 2});
    if (!MediaDB) throw ESQLException(Format(u"No media database exists in \"%s\"", {DataPath}));
    MediaDB->AddRevisionTableToUpdate(MediaDB->SQLDBPrefix(u"media") + u".media", 0);
    BuildMediaImportList(lmFileMgr, *MediaDB, Presentation, Built, MediaItem && ImportFlag == TkvImportFlag::AddNew);
    if (Built) {
      const int64_t MediaRow = ImportMediaFromImportList(lmFileMgr, *MediaDB, *Built, StandAloneDB);
      if (MediaItem) Result = MediaRow;
    }
    // List just borrows from Built, which is declared outside this block so that it lives until
    // the presentation is imported.
    List = Built.get();
  }
  // A media item has no presentation row to write. If the caller supplied the list, the media were
  // not imported here and the result is 0.
  if (MediaItem) return Result;

  std::unique_ptr<TkvSQLDB> DB =
      TlmDatabase::OpenFileTypeDB(DataPath, std::vector<int32_t>{0, 1, 2, 11, 3, 4, 9, 10, 7, 8});
  if (!DB) throw ESQLException(Format(u"No library database exists in \"%s\"", {DataPath}));
  DB->AddRevisionTableToUpdate(DB->SQLDBPrefix(u"songs") + u".song", 0);
  DB->AddRevisionTableToUpdate(DB->SQLDBPrefix(u"presentations") + u".file_item", 0);
  DB->AddRevisionTableToUpdate(DB->SQLDBPrefix(u"themes") + u".file_item", 0);
  DB->AddRevisionTableToUpdate(DB->SQLDBPrefix(u"media") + u".media", 0);
  DB->BeginTransactionImmediate(500);
  try {
    Result = Loader.ImportPresentationItem(lmFileMgr, *DB, Presentation, ImportFlag, List, RowID, PresID, StandAloneDB);
    DB->Commit();
  } catch (const std::exception&) {
    DB->Rollback();
    // A failure during the item import is reported as 0. The missing-database errors and the media
    // import above do raise.
    Result = 0;
  }
  return Result;
}

// Imports a song, presentation or theme with the themes its slides use. ImportFlag goes in as the
// wish and comes out as what was decided, so a caller can tell a replacement from an addition. It
// expects an open transaction, which ImportPresentation provides.
int64_t TkvPresentationsLoader::ImportPresentationItem(TlmFileMgr* lmFileMgr, TkvSQLDB& DB,
                                                       TkvPresentation* Presentation, TkvImportFlag& ImportFlag,
                                                       TkvMediaImportList* MediaImportList, int64_t RowID,
                                                       int64_t PresID, bool StandAloneDB) {
  const TkvPresentationType Type = Presentation->PresentationType();
  const bool Song = Type == ptSong;
  const bool Pres = Type == ptPresentation || Type == ptPowerPoint;
  const bool Theme = IsImportedThemeKind(Type);
  if ((!Song && !Pres && !Theme) || IsBuiltInTheme(Presentation)) return 0;

  int64_t ExistingID = 0, PresRow = 0;
  // A song has two ids: ExistingID is the song row, and PresRow is the row of its layout, which
  // can be 0 for a known song. For the other types both are the same.
  if (Song) {
    std::unique_ptr<TkvDataSet> Row = ReadSet(
        DB,
        SQLFormat(u"SELECT rowid, presentation_id FROM song WHERE song_item_uid=%s", {QuotedStr(Presentation->UID())}),
        false);
    ExistingID = Int64Of(Row.get(), u"rowid");
    PresRow = Int64Of(Row.get(), u"presentation_id");
  } else if (Pres) {
    ExistingID =
        PresID != 0 ? PresID
                    : DB.ExecSQLResultInt(SQLFormat(u"SELECT rowid FROM presentation WHERE presentation_uid=%s LIMIT 1",
                                                    {QuotedStr(Presentation->UID())}));
    PresRow = ExistingID;
  } else {
    // Themes are matched by uid and revision uid together, so several revisions of a theme can be
    // stored side by side.
    std::unique_ptr<TkvDataSet> Row =
        PresID != 0
            ? ReadSet(DB, SQLFormat(u"SELECT rowid, group_level FROM presentation WHERE rowid=%d LIMIT 1", {PresID}),
                      false)
            : ReadSet(DB,
                      SQLFormat(u"SELECT rowid, group_level FROM presentation WHERE presentation_uid=%s AND "
                                u"presentation_rev_uid=%s LIMIT 1",
                                {QuotedStr(Presentation->UID()), QuotedStr(Presentation->RevUID())}),
                      false);
    ExistingID = Int64Of(Row.get(), u"rowid");
    PresRow = ExistingID;
    // Without this, the switch below would turn Add into AddNew for a known theme and store a
    // second copy of it.
    if (ExistingID != 0 && Int64Of(Row.get(), u"group_level") != 0 && ImportFlag == TkvImportFlag::Add)
      ImportFlag = TkvImportFlag::Replace;
  }

  // Fits the wish to what is stored. Replace without a match becomes Add, and Add with a match
  // becomes AddNew. AddIfNotExist with a match becomes None and returns the known id without
  // writing anything.
  switch (ImportFlag) {
    case TkvImportFlag::Replace:
      if (ExistingID == 0) ImportFlag = TkvImportFlag::Add;
      break;
    case TkvImportFlag::Add:
      if (ExistingID != 0) ImportFlag = TkvImportFlag::AddNew;
      break;
    case TkvImportFlag::AddIfNotExist:
      if (ExistingID != 0) {
        ImportFlag = TkvImportFlag::None;
        return ExistingID;
      }
      ImportFlag = TkvImportFlag::Add;
      break;
    default: break;
  }
  // UpdateRevision has to run first, since the uid is then taken from the new revision uid. Themes
  // keep their uid and differ by revision alone, as the lookup above expects. Zeroing both ids
  // stops the old rows from being overwritten.
  if (ImportFlag == TkvImportFlag::AddNew) {
    Presentation->UpdateRevision();
    if (!Theme) Presentation->SetUID(Presentation->RevUID());
    ExistingID = 0;
    PresRow = 0;
  }

  // Themes are imported before the presentation that refers to them is written.
  if (!Presentation->IsThemeEdit() && !(Presentation->IsThemeDefault() && !StandAloneDB))
    for (int32_t S = 0; S < Presentation->SlideCount(); ++S) {
      TkvPresentation* SlideTheme = Presentation->Slides(S)->Theme();
      if (!SlideTheme || SlideTheme == Presentation || IsBuiltInTheme(SlideTheme)) continue;
      // A fresh flag for each theme, because the call changes it. A theme that is already stored
      // is left as it is.
      TkvImportFlag ThemeFlag = TkvImportFlag::AddIfNotExist;
      ImportPresentationItem(lmFileMgr, DB, SlideTheme, ThemeFlag, MediaImportList, 0, 0, StandAloneDB);
    }

  for (int32_t S = 0; S < Presentation->SlideCount(); ++S) {
    TkvSlide* Slide = Presentation->Slides(S);
    for (int32_t E = 0; E < Slide->ElementCount(); ++E) {
      TkvSlideElement* Element = Slide->Elements(E);
      // The file names in the resources have to point into the library before the presentation is
      // saved below. A PowerPoint file that cannot be copied ends the import with 0.
      if (!ImportPainterResource(lmFileMgr, Element->BackgroundPainter(), MediaImportList, DB, ImportFlag) ||
          !ImportPainterResource(lmFileMgr, Element->ForegroundPainter(), MediaImportList, DB, ImportFlag))
        return 0;
    }
  }

  // The stored version is loaded for its row ids, so that slides at the same positions keep their
  // rows. If it cannot be loaded, the presentation is saved as a new one.
  if (PresRow > 0) {
    std::unique_ptr<TkvPresentation> Stored(DBToPresentation(lmFileMgr, nullptr, &DB, String(), nullptr, nullptr,
                                                             lmFileMgr->MediaDataPath(), String(), PresRow, false,
                                                             false));
    if (Stored)
      AssignRowIDs(Presentation, Stored.get());
    else
      PresRow = 0;
  }
  Presentation->Setdbid(PresRow);

  if (Song) return PresentationToSongDB(lmFileMgr, Presentation, DB, ExistingID, false);
  const String Alias = Pres ? u"presentations" : u"themes";
  int64_t FileRow = RowID;
  // The library row is looked up before saving, through the old presentation id. It stays 0 for a
  // new presentation, and UpdatePresentationInfo then searches by the new id.
  if (FileRow == 0 && PresRow > 0)
    FileRow = DB.ExecSQLResultInt(
        SQLFormat(u"SELECT rowid FROM %s.file_item WHERE presentation_id=%d", {DB.SQLDBPrefix(Alias), PresRow}));
  const int64_t Result = PresentationToDBLow(lmFileMgr, DB, Presentation, 0, 0, false, false);
  // The id must be set before UpdatePresentationInfo, which stores dbid as the presentation_id of
  // the library row.
  Presentation->Setdbid(Result);
  const String FileName = Type == ptPowerPoint ? PowerPointFileName(Presentation) : String();
  UpdatePresentationInfo(lmFileMgr, DB, Presentation, FileName, FileRow, !FileName.empty());
  return Result;
}

// Points the painter's resource at its file in the library. The result is false only if copying a
// PowerPoint file fails; a painter with nothing to do counts as success.
bool TkvPresentationsLoader::ImportPainterResource(TlmFileMgr* lmFileMgr, TkvElementPainter* Painter,
                                                   TkvMediaImportList* MediaImportList, TkvSQLDB& DB,
                                                   TkvImportFlag ImportFlag) {
  TkvShowResource* Resource = Painter ? Painter->Resource() : nullptr;
  if (!Resource) return true;
  const TkvShowResourceType Kind = Resource->ResourceType();
  if (Kind != rtVideo && Kind != rtImage && Kind != rtAudio && Kind != rtPowerPoint) return true;
  auto* File = dynamic_cast<TkvImageResource*>(Resource);
  TkvPresentation* P = Painter->Presentation();
  if (!File || !P) return true;
  if (P->PresentationType() != ptPowerPoint) {
    const int32_t Index = MediaImportList ? MediaImportList->IndexOf(Resource->UID()) : -1;
    // The values come from the entry that ImportMediaFromImportListItem has updated. Without a
    // list or a matching entry, the resource keeps the file details it has.
    if (Index >= 0) {
      TkvDataSet* Item = MediaImportList->GetItem(Index)->Items(0);
      File->SetFileHash(TextOf(Item, u"file_hash"));
      File->SetFileSize(Int64Of(Item, u"filesize"));
      if (TkvField* Date = Item->FindField(u"modified_date")) File->SetModifiedDate(Date->AsDateTime());
      File->SetOrgFileName(TextOf(Item, u"path") + TextOf(Item, u"filename"));
      File->SetFileName(TextOf(Item, u"resource_filename"));
    }
    return true;
  }
  if (Kind == rtPowerPoint) {
    String Target;
    // The file is copied once, for the first slide. Later slides ask PowerPointFileName for the
    // path, which reads it from slide 0, so the first slide has to be handled before them.
    if (Painter->Slide() && P->SlideCount() > 0 && Painter->Slide() == P->Slides(0)) {
      const String Source = File->FileName();
      // A replacement reuses the file that the library row names. Without such a row Target stays
      // empty, and a free name is chosen as for a new file.
      if (ImportFlag == TkvImportFlag::Replace) {
        std::unique_ptr<TkvDataSet> Row =
            ReadSet(DB,
                    SQLFormat(u"SELECT rowid, path, filename FROM %s.file_item WHERE file_item_uid=%s",
                              {DB.SQLDBPrefix(u"presentations"), QuotedStr(Resource->UID())}),
                    false);
        if (Row->RecordCount() > 0)
          Target = RelativePathToAbsolutePath(*lmFileMgr, TextOf(Row.get(), u"path")) + TextOf(Row.get(), u"filename");
      }
      if (Target.empty()) {
        String Name, Ext;
        SplitStoredName(File->OrgFileName(), Resource->UID(), Name, Ext);
        const String Folder = lmFileMgr->ResPresentationPath();
        ForceDirectories(Folder);
        Target = NextFreeFileName(Folder, Name, Ext, true, u"(%d)");
      }
      // Source and target can be the same file when a library presentation replaces itself, and
      // then there is nothing to copy.
      if (Source != Target && !CopyFileReplacing(Source, Target)) return false;
    } else {
      Target = PowerPointFileName(P);
    }
    File->SetFileName(Target);
    File->SetOrgFileName(Target.empty() ? String() : AbsolutePathToRelativePath(*lmFileMgr, Target));
  } else if (Kind == rtImage) {
    File->SetCopyFile(true);
    File->SetUpdatePath(true);
  }
  return true;
}
