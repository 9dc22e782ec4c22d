/*
 * Drops and refills the word indexes of the media, song, presentation and theme libraries, using
 * one shared procedure. Each public rebuild describes its library as a TRebuildFrame of texts and
 * callbacks, and Rebuild runs those callbacks in a fixed order on a single connection: open, list
 * the row ids, empty the index, add row by row. The callbacks capture locals and parameters by
 * reference, which holds because Rebuild finishes before the method that filled the frame returns.
 * InitRebuildKeys hands the combined rebuild to the converter.
 */
#include "LM.RebuildKeys.h"

#include <memory>

#include "KV.DataSet.h"
#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "LM.ConvertMain.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.Scopes.h"
#include "LM.PresentationsLoader.h"
#include "System.SysUtils.h"

namespace {

// Database indexes of the library layout.
constexpr int32_t kSongsDB = 0, kSongKeysDB = 1, kSongWordsDB = 2, kMediaDB = 3, kMediaKeysDB = 4;

// Progress calls go through here because calling an unassigned std::function throws
// std::bad_function_call.
void Report(const TkvRebuildKeysOnProgress& OnProgress, const String& Text, int64_t Progress, int64_t ProgressMax) {
  if (OnProgress) OnProgress(Text, Progress, ProgressMax);
}

// One library's rebuild: how its connection is opened, its rows listed, its index emptied
// and one row's words added again.
struct TRebuildFrame {
  String WorkingText;
  String FailureText;
  std::function<std::unique_ptr<TkvSQLDB>()> Open;
  // Takes the open connection because table names and prefixes are known only after Open has run.
  std::function<String(TkvSQLDB&)> ListSQL;
  std::function<void(TkvSQLDB&)> EmptyIndex;
  std::function<void(TkvSQLDB&, int64_t)> AddRow;
};

void Rebuild(const TRebuildFrame& Frame, const TkvRebuildKeysOnProgress& OnProgress) {
  Report(OnProgress, Frame.WorkingText, 0, 0);
  // Opened outside the try block, so a library that cannot be opened passes its exception on
  // without the failure text being reported.
  std::unique_ptr<TkvSQLDB> DB = Frame.Open();
  // Has to run before the transaction starts: SQLite ignores a change of foreign_keys while a
  // transaction is open.
  DB->ExecSQL(u"PRAGMA foreign_keys=OFF");
  // Rolled back on the way out of a failure, after its report (also when that raises).
  loaderscopes::TTransaction Transaction(*DB, 500);
  // Declared outside the try block so the handler can read it. It is still 0 if listing the rows
  // fails, and the failure is then reported as (text, 0, 0).
  int64_t Count = 0;
  try {
    TkvInt64List IDs;
    // The ids are collected in full before anything is deleted, so a failing query leaves the old
    // index untouched.
    DB->ExecSQLWithIntArray(Frame.ListSQL(*DB), IDs, false, slaCopy);
    Count = IDs.Count();
    Report(OnProgress, Frame.WorkingText, 0, Count);
    Frame.EmptyIndex(*DB);
    for (int32_t I = 0; I < IDs.Count(); ++I) {
      Frame.AddRow(*DB, static_cast<int64_t>(IDs.Items()[I]));
      // An exception raised by the progress callback lands in the handler below like a database
      // error, so a callback that throws ends the rebuild.
      Report(OnProgress, Frame.WorkingText, I + 1, Count);
    }
    // The commit must precede VACUUM, which SQLite refuses inside a transaction. If VACUUM itself
    // fails, the failure is reported although the new index is already committed.
    Transaction.Commit();
    DB->ExecSQL(u"VACUUM");
    Report(OnProgress, Frame.WorkingText, Count, Count);
  } catch (...) {
    Report(OnProgress, Frame.FailureText, Count, Count);
    throw;
  }
}

String Folder(const String& DataPath) { return IncludeTrailingPathDelimiter(DataPath); }

// Turns a missing connection into an exception that names the folder, since Rebuild dereferences
// what Open returns without testing it.
std::unique_ptr<TkvSQLDB> OpenLibrary(const String& DataPath, const std::vector<int32_t>& DBIndexes) {
  std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(Folder(DataPath), DBIndexes);
  if (!DB) throw ESQLException(Format(u"No library database of this kind exists in \"%s\"", {DataPath}));
  return DB;
}

// The connection spans several databases, so the alias is resolved to its prefix and the deletes
// reach the word tables of that one database. The tables themselves stay.
void EmptyKeys(TkvSQLDB& DB, const String& KeysAlias) {
  const String Prefix = DB.SQLDBPrefix(KeysAlias);
  DB.ExecSQL(SQLFormat(u"DELETE FROM %s.word_list", {Prefix}));
  DB.ExecSQL(SQLFormat(u"DELETE FROM %s.word_key", {Prefix}));
}

}  // namespace

void TkvRebuildKeys::RebuildKeys(TlmFileMgr* FileMgr, const String& DataPath,
                                 const TkvRebuildKeysOnProgress& OnProgress) {
  RebuildMediaKeys(DataPath, OnProgress);
  RebuildSongKeys(DataPath, OnProgress);
  RebuildPresentationKeys(FileMgr, ptPresentation, DataPath, OnProgress);
  RebuildPresentationKeys(FileMgr, ptTheme, DataPath, OnProgress);
}

void TkvRebuildKeys::RebuildMediaKeys(const String& DataPath, const TkvRebuildKeysOnProgress& OnProgress) {
  TRebuildFrame Frame;
  Frame.WorkingText = u"Rebuilding Media search keys. Please wait...";
  Frame.FailureText = u"Error rebuilding Media search keys!";
  Frame.Open = [&DataPath] { return OpenLibrary(DataPath, {kMediaDB, kMediaKeysDB}); };
  Frame.ListSQL = [](TkvSQLDB& DB) { return SQLFormat(u"SELECT rowid FROM %s.media", {DB.SQLDBPrefix(u"media")}); };
  Frame.EmptyIndex = [](TkvSQLDB& DB) { EmptyKeys(DB, u"mediakeys"); };
  Frame.AddRow = [](TkvSQLDB& DB, int64_t RowID) {
    std::unique_ptr<TkvDataSet> Row = TkvPresentationsLoader::MediaDBToDataSet(DB, RowID);
    // Moves to the row that was fetched before AddFileWords reads its fields.
    Row->First();
    TkvPresentationsLoader::AddFileWords(DB, *Row, RowID, String());
  };
  Rebuild(Frame, OnProgress);
}

void TkvRebuildKeys::RebuildSongKeys(const String& DataPath, const TkvRebuildKeysOnProgress& OnProgress) {
  TRebuildFrame Frame;
  Frame.WorkingText = u"Rebuilding Song search keys. Please wait...";
  Frame.FailureText = u"Error rebuilding Song search keys!";
  Frame.Open = [&DataPath] { return OpenLibrary(DataPath, {kSongsDB, kSongKeysDB, kSongWordsDB}); };
  Frame.ListSQL = [](TkvSQLDB& DB) { return SQLFormat(u"SELECT rowid FROM %s.song", {DB.SQLDBPrefix(u"songs")}); };
  Frame.EmptyIndex = [](TkvSQLDB& DB) { EmptyKeys(DB, u"songkeys"); };
  Frame.AddRow = [](TkvSQLDB& DB, int64_t RowID) {
    // RowID serves twice: it selects the song to load and is the id under which its data is handed
    // back.
    TkvPresentationsLoader::AddSongDataToDB(DB, TkvPresentationsLoader::SongDBToSongData(DB, RowID, true), RowID);
  };
  Rebuild(Frame, OnProgress);
}

void TkvRebuildKeys::RebuildPresentationKeys(TlmFileMgr* FileMgr, TkvPresentationType PresentationType,
                                             const String& DataPath, const TkvRebuildKeysOnProgress& OnProgress) {
  const bool Themes = PresentationType == ptTheme;
  // Filled by Open and read by ListSQL and AddRow through references, so it must outlive the
  // Rebuild call and has no usable value until Open has run.
  String Table;
  TRebuildFrame Frame;
  Frame.WorkingText =
      Themes ? u"Rebuilding Theme search keys. Please wait..." : u"Rebuilding Presentation search keys. Please wait...";
  Frame.FailureText = Themes ? u"Error rebuilding Theme search keys!" : u"Error rebuilding Presentation search keys!";
  Frame.Open = [&] { return TlmDatabase::OpenFileTypeDB(Folder(DataPath), PresentationType, &Table); };
  Frame.ListSQL = [&Table](TkvSQLDB&) { return SQLFormat(u"SELECT rowid FROM %s", {Table}); };
  // The keys database is the only one of the connection that holds the word tables.
  Frame.EmptyIndex = [](TkvSQLDB& DB) {
    DB.ExecSQL(u"DELETE FROM word_list");
    DB.ExecSQL(u"DELETE FROM word_key");
  };
  Frame.AddRow = [&Table, FileMgr](TkvSQLDB& DB, int64_t RowID) {
    std::unique_ptr<TkvDataSet> Row = DB.ExecSQLResultTable(
        SQLFormat(u"SELECT presentation_id, title, author, copyright, path, filename, description, tags, folder FROM "
                  u"%s WHERE rowid=%d LIMIT 1",
                  {Table, RowID}));
    Row->First();
    // The words of a PowerPoint file itself are not read: every item is indexed with the
    // slide words of its stored presentation, or with its row's fields alone.
    String Words;
    const int64_t PresentationID = Row->FieldByName(u"presentation_id")->AsInt64();
    // An item without a stored presentation has none to load (the reader would take the
    // first presentation of the database for an id of 0).
    if (PresentationID > 0) {
      // The unique_ptr frees each loaded presentation before the next row, so no more than one is
      // held at a time. A null result leaves Words empty and the row is still indexed.
      std::unique_ptr<TkvPresentation> Presentation(TkvPresentationsLoader::DBToPresentation(
          FileMgr, nullptr, &DB, String(), nullptr, nullptr, String(), String(), PresentationID, false, false));
      if (Presentation) Words = Presentation->Words();
    }
    TkvPresentationsLoader::AddFileWords(DB, *Row, RowID, Words);
  };
  Rebuild(Frame, OnProgress);
}

// Being noexcept, an exception during registration would end the program instead of reaching the
// caller.
void InitRebuildKeys() noexcept { RegisterRebuildKeysMethod(&TkvRebuildKeys::RebuildKeys); }
