/*
 * Keeps thumbnails, library rows and media files in step when a theme, a media resource or a song
 * layout changes or goes. The two connection methods first collect the ids of the slides and
 * presentations concerned, then give those rows new desired thumbnail revisions, and last raise
 * the matching rows in whichever library databases the connection has open. The clean-ups delete
 * rows that nothing refers to any more, so they run from the referring table to the referred one:
 * presentations, then resources, then files. The two media clean-ups compare the media folder with
 * the file table, one clearing names whose file is gone, the other deleting files that no row
 * names.
 */
#include "LM.PresentationsLoader.h"

#include <set>

#include "KV.DataSet.h"
#include "KV.FileList.h"
#include "KV.FileSearch.h"
#include "KV.FileUtils.h"
#include "KV.GUID.h"
#include "KV.Int64List.h"
#include "KV.SQLSavepoint.h"
#include "KV.SQLBase.h"
#include "KV.SQLDB.h"
#include "KV.SQLFilter.h"
#include "LM.Database.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "System.SysUtils.h"

namespace {

// These indexes reach TlmDatabase::DBFileName through LibrarySchema, so they must follow the
// numbering used there. With a wrong one LibrarySchema would look for another file, and the
// library rows would be skipped or sought in the wrong schema.
constexpr int32_t kSongsDBIndex = 0;          // "Songs.db"
constexpr int32_t kSongWordsDBIndex = 2;      // "SongWords.db"
constexpr int32_t kPresentationsDBIndex = 7;  // "Presentations.db"
constexpr int32_t kThemesDBIndex = 9;         // "Themes.db"

// The first column of every row of SQL.
std::vector<int64_t> ReadIDs(TkvSQLBase& DB, const String& SQL, int32_t Column = 0) {
  // The ids are copied out before returning, so a caller can loop over them and change the same
  // table without an open result in the way.
  std::unique_ptr<TkvDataSet> Rows = DB.ExecSQLResultTable(SQL);
  std::vector<int64_t> IDs;
  if (Rows->FieldCount() <= Column) return IDs;
  // Record numbers start at 1, while field indexes start at 0.
  for (int32_t I = 1; I <= Rows->RecordCount(); ++I) {
    Rows->SetRecNo(I);
    IDs.push_back(Rows->GetField(Column)->AsInt64());
  }
  return IDs;
}

// The condition on Field selecting exactly IDs, bracketed so that it stays one term.
String IDFilter(const std::vector<int64_t>& IDs, const String& Field) {
  // The callers here test their list for emptiness first, so nothing depends on what an empty list
  // would select.
  TkvInt64List List;
  for (int64_t ID : IDs) List.Add(ID);
  return u"(" + IDListToSQLFilter(List, Field) + u")";
}

// The schema under which the library database DBIndex of the connection's own folder is
// open ("main" for the connection's own file); empty when it is not open. The path is the
// one the library layout spells.
String LibrarySchema(TkvSQLBase& DB, int32_t DBIndex) {
  // Without a file name there is no folder to build the library path from, so the answer is the
  // same as for a library that is not open.
  if (DB.DBFileName().empty()) return String();
  return DB.GetAttachName(ExtractFilePath(DB.DBFileName()) + TlmDatabase::DBFileName(DBIndex), false);
}

// The presentation type a theme kind serves; ptNone for a kind that serves every type.
TkvPresentationType ServedType(TkvPresentationType ThemeType) {
  // A song theme gives ptSong, and UpdateThemeConnections then looks at slides of songs alone. For
  // ptNone or ptTheme it leaves the presentation join out and takes the slides of all types.
  switch (ThemeType) {
    case ptPresentationTheme: return ptPresentation;
    case ptSongTheme: return ptSong;
    case ptScriptureTheme: return ptScripture;
    default: return ptNone;
  }
}

// Asks for a new sequence number on each call and stores it as the desired thumbnail revision.
// Table goes into the SQL text unquoted, so it has to be a literal table name.
void SpoilRow(TkvSQLBase& DB, const String& Table, int64_t RowID) {
  DB.ExecSQL(SQLFormat(u"UPDATE %s SET thumbnail_desired_rev=%d WHERE rowid=%d",
                       {Table, GetGlobalGUID()->GetSeq64Int(), RowID}));
}

// New revisions for the library rows of presentation PresID in Schema's file_item; the rows
// changed.
int32_t RaiseLibraryItem(TkvSQLBase& DB, const String& Schema, int64_t PresID) {
  // No matching row is a normal case, since a presentation need not be listed in this library.
  // Callers add up the returned counts to learn whether the table's revision has to be forced.
  DB.ExecSQL(SQLFormat(u"UPDATE %s.file_item SET revision=%d WHERE presentation_id=%d",
                       {Schema, GetGlobalGUID()->GetSeq64Int(), PresID}));
  return DB.GetRowsAffected();
}

// Raises the songs that Where selects in Schema's song table; the rows changed.
int32_t RaiseSongs(TkvSQLDB& DB, const String& Schema, const String& Where) {
  // Where is appended after formatting, so it is not read as a format string. The ids come from
  // Schema, but UpdateSongRevisionsFromList writes through the connection's "songs" prefix, so
  // both must lead to the same database.
  const std::vector<int64_t> Songs = ReadIDs(DB, SQLFormat(u"SELECT rowid FROM %s.song WHERE ", {Schema}) + Where);
  if (Songs.empty()) return 0;
  return TkvPresentationsLoader::UpdateSongRevisionsFromList(DB, Songs);
}

// The songs library when it is open with its words (a song's revisions reach both).
String SongsSchema(TkvSQLBase& DB) {
  // UpdateSongRevisionsFromList writes the song and word tables in one batch, which would fail
  // with the words database absent. The empty result makes callers leave songs alone instead.
  const String Songs = LibrarySchema(DB, kSongsDBIndex);
  if (Songs.empty() || LibrarySchema(DB, kSongWordsDBIndex).empty()) return String();
  return Songs;
}

// The plain files directly in Folder whose names are not empty without their extension.
// False when the folder cannot be listed (missing or unreadable): an empty listing is then
// no evidence that the folder holds no files.
bool ListMediaFiles(const String& Folder, TkvFileList& List) {
  const String Dir = IncludeTrailingPathDelimiter(Folder);
  {
    // A readable folder lists at least its own "." entry.
    TkvFileSearch Probe(Dir + u"*", kvFileAttrDirectory | kvFileAttrHidden);
    if (!Probe.Found()) return false;
  }
  List.AddSource(Dir + u"*.*", kvFileAttrArchive | kvFileAttrNormal, false);
  // Walking from the end keeps the indexes of the entries still to be tested valid after a
  // deletion.
  for (int32_t I = List.Count() - 1; I >= 0; --I)
    if (ExtractFileNameNoExt(List.GetItem(I)->SearchRec.Name).empty()) List.Delete(I);
  // True with an empty List means the folder really holds no such files. CleanupFileFileNames
  // relies on that difference before it clears all names.
  return true;
}

}  // namespace

// --- Connections ---------------------------------------------------------------------------

bool TkvPresentationsLoader::UpdateThemeConnections(TkvSQLDB& DB, int64_t ThemeID, TkvPresentationType ThemeType,
                                                    TkvUpdateAction Action) {
  // Returns whether a slide uses the theme; utaCheck stops at that answer and writes nothing. The
  // other actions spoil the presentations found, and then treat their slides according to the
  // action.
  const TkvPresentationType Served = ServedType(ThemeType);
  String SQL = u"SELECT slide.rowid, slide.presentation_id FROM slide";
  if (Served != ptNone) SQL += u" JOIN presentation ON presentation.rowid=slide.presentation_id";
  // Theme 0 stands for slides without a theme, stored either as 0 or as NULL. The brackets are
  // needed because a type condition may follow with AND, which would otherwise bind to the NULL
  // half alone.
  SQL += ThemeID == 0 ? String(u" WHERE (slide.theme_id=0 OR slide.theme_id IS NULL)")
                      : SQLFormat(u" WHERE slide.theme_id=%d", {ThemeID});
  if (Served != ptNone) SQL += SQLFormat(u" AND presentation.presentation_type=%d", {static_cast<int32_t>(Served)});
  if (Action == utaCheck) SQL += u" LIMIT 1";

  std::unique_ptr<TkvDataSet> Rows = DB.ExecSQLResultTable(SQL);
  if (Rows->RecordCount() == 0) return false;
  if (Action == utaCheck) return true;

  // Slides 11 and 12 of presentation 5 and slide 13 of presentation 8 give Slides 11, 12, 13 and
  // Presentations 5, 8. Seen drops the repeats, so that a presentation is raised once however many
  // of its slides use the theme.
  std::vector<int64_t> Slides;
  std::vector<int64_t> Presentations;
  std::set<int64_t> Seen;
  for (int32_t I = 1; I <= Rows->RecordCount(); ++I) {
    Rows->SetRecNo(I);
    Slides.push_back(Rows->GetField(0)->AsInt64());
    const int64_t P = Rows->GetField(1)->AsInt64();
    if (Seen.insert(P).second) Presentations.push_back(P);
  }

  const String PresSchema = LibrarySchema(DB, kPresentationsDBIndex);
  const String Songs = SongsSchema(DB);
  int32_t PresCount = 0, SongCount = 0;
  for (int64_t P : Presentations) {
    SpoilRow(DB, u"presentation", P);
    // Library rows are raised just for the kind of theme that shows in that library. With ptNone,
    // as CleanupThemeConnections passes it, neither library is touched and thumbnails alone are
    // renewed.
    if (ThemeType == ptPresentationTheme && !PresSchema.empty()) PresCount += RaiseLibraryItem(DB, PresSchema, P);
    if (ThemeType == ptSongTheme && !Songs.empty())
      SongCount += RaiseSongs(DB, Songs, SQLFormat(u"presentation_id=%d", {P}));
  }
  // Songs without a layout of their own show the default song theme.
  if (ThemeType == ptSongTheme && !Songs.empty() && ThemeID == 0)
    SongCount += RaiseSongs(DB, Songs, u"presentation_id=0 OR presentation_id IS NULL");

  // The backup delete leaves out theme 0, since it would take every slide whose modified_theme_id
  // is 0. It may also remove slides already listed in Slides; the updates that follow then simply
  // match no row.
  if (Action == utaDelete) {
    // The hidden backups of the theme's slides go with it.
    if (ThemeID != 0) DB.ExecSQL(SQLFormat(u"DELETE FROM slide WHERE modified_theme_id=%d", {ThemeID}));
    for (int64_t S : Slides)
      DB.ExecSQL(SQLFormat(u"UPDATE slide SET theme_id=null, thumbnail_desired_rev=%d WHERE rowid=%d",
                           {GetGlobalGUID()->GetSeq64Int(), S}));
  } else if (Action == utaUpdate) {
    for (int64_t S : Slides) SpoilRow(DB, u"slide", S);
  }

  // The count stays 0 when the schema is empty, so no table name is ever built from an empty
  // schema here.
  if (PresCount > 0) DB.ForceRevisionTableToUpdate(PresSchema + u".file_item", 0);
  if (SongCount > 0) DB.ForceRevisionTableToUpdate(Songs + u".song", 0);
  return true;
}

// Unlinks slides whose theme row no longer exists. With presentations 1 and 2 stored and slides on
// themes 2 and 9, theme 9 is missing and its slides get a null theme. Run it after presentations
// have been deleted.
void TkvPresentationsLoader::CleanupThemeConnections(TkvSQLDB& DB) {
  const std::vector<int64_t> Rows = ReadIDs(DB, u"SELECT rowid FROM presentation");
  const std::set<int64_t> Existing(Rows.begin(), Rows.end());
  // The comparison with 0 also drops NULL, as SQL does not treat a comparison with NULL as true.
  // The list is complete before the loop starts changing slides.
  for (int64_t ThemeID : ReadIDs(DB, u"SELECT DISTINCT theme_id FROM slide WHERE theme_id <> 0"))
    if (!Existing.count(ThemeID)) UpdateThemeConnections(DB, ThemeID, ptNone, utaDelete);
}

// Returns whether a resource matched. FileName matters for utaAdd alone, which looks up resources
// by it and gives them ResourceUID; the other actions start from ResourceUID.
bool TkvPresentationsLoader::UpdateResourceConnections(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, const String& ResourceUID,
                                                       const String& FileName, TkvUpdateAction Action,
                                                       bool StandAlone) {
  const String Limit = Action == utaCheck ? String(u" LIMIT 1") : String();
  // A file row that is missing or names no file.
  const String Missing = u" AND (f.rowid IS NULL OR f.filename IS NULL OR f.filename='')";
  std::vector<int64_t> R;
  // Adding a media file adopts resources that still wait for it: rows with the same original file
  // name whose file is missing. The left join keeps rows that have no file row at all.
  if (Action == utaAdd) {
    String Table;
    switch (GetRelativePathType(FileName)) {
      case rptVideos: Table = u"resource_video"; break;
      case rptImages: Table = u"resource_image"; break;
      case rptAudio: Table = u"resource_audio"; break;
      default: return false;
    }
    R = ReadIDs(DB, SQLFormat(u"SELECT r.resource_id FROM %s r LEFT JOIN file f ON f.rowid=r.file_id WHERE "
                              u"r.original_filename=%s",
                              {Table, QuotedStr(FileName)}) +
                        Missing);
  } else if (!StandAlone) {
    R = ReadIDs(DB, SQLFormat(u"SELECT rowid FROM resource WHERE resource_uid=%s", {QuotedStr(ResourceUID)}) + Limit);
  } else {
    // A stand-alone database: every resource of the kind whose file is missing.
    const int64_t Type = DB.ExecSQLResultInt(
        SQLFormat(u"SELECT resource_type FROM resource WHERE resource_uid=%s LIMIT 1", {QuotedStr(ResourceUID)}));
    // These are the kinds that have a table with a file_id. The test also has to come before the
    // cast below, as the stored number could be anything.
    if (Type != rtVideo && Type != rtImage && Type != rtAudio && Type != rtPowerPoint) return false;
    const String Table = ResourceTableName(static_cast<TkvShowResourceType>(Type));
    R = ReadIDs(DB, SQLFormat(u"SELECT resource.rowid FROM resource JOIN %s r ON r.resource_id=resource.rowid LEFT "
                              u"JOIN file f ON f.rowid=r.file_id WHERE resource.resource_type=%d",
                              {Table, Type}) +
                        Missing + Limit);
  }
  if (R.empty()) return false;
  // A check ends here, before the first write.
  if (Action == utaCheck) return true;

  // The slides that show a resource of R, and their presentations.
  std::vector<int64_t> Slides =
      ReadIDs(DB, u"SELECT DISTINCT slide_id FROM element WHERE " + IDFilter(R, u"background_resource_id") + u" OR " +
                      IDFilter(R, u"foreground_resource_id") + u" OR " + IDFilter(R, u"shape_resource_id"));
  // An empty slide list must not reach IDFilter; the resources are then changed without any
  // thumbnail to spoil.
  std::vector<int64_t> Presentations;
  if (!Slides.empty())
    Presentations = ReadIDs(DB, u"SELECT DISTINCT presentation_id FROM slide WHERE " + IDFilter(Slides, u"rowid"));
  // Slides on a theme among them show the resource too.
  if (!Presentations.empty()) {
    const std::vector<int64_t> Themes =
        ReadIDs(DB, SQLFormat(u"SELECT rowid FROM presentation WHERE %s AND presentation_type IN (%d, %d, %d, %d)",
                              {IDFilter(Presentations, u"rowid"), static_cast<int32_t>(ptTheme),
                               static_cast<int32_t>(ptPresentationTheme), static_cast<int32_t>(ptSongTheme),
                               static_cast<int32_t>(ptScriptureTheme)}));
    // If the resource sits on slide 4 of theme 20, and slide 31 of presentation 7 uses that theme,
    // Slides grows from 4 to 4, 31 and Presentations from 20 to 20, 7. The sets start with the ids
    // already found, so nothing is listed twice. Themes are followed one step, not further.
    if (!Themes.empty()) {
      std::set<int64_t> SeenSlides(Slides.begin(), Slides.end());
      std::set<int64_t> SeenPres(Presentations.begin(), Presentations.end());
      std::unique_ptr<TkvDataSet> Rows =
          DB.ExecSQLResultTable(u"SELECT rowid, presentation_id FROM slide WHERE " + IDFilter(Themes, u"theme_id"));
      for (int32_t I = 1; I <= Rows->RecordCount(); ++I) {
        Rows->SetRecNo(I);
        const int64_t S = Rows->GetField(0)->AsInt64(), P = Rows->GetField(1)->AsInt64();
        if (SeenSlides.insert(S).second) Slides.push_back(S);
        if (SeenPres.insert(P).second) Presentations.push_back(P);
      }
    }
  }

  // The ids had to be gathered before this batch, because a deleted resource row can no longer be
  // found by its uid. For utaUpdate the batch stays empty and the thumbnails alone are renewed.
  String Batch;
  if (Action == utaDelete) {
    Batch = SQLFormat(u"DELETE FROM resource WHERE resource_uid=%s;", {QuotedStr(ResourceUID)});
  } else if (Action == utaAdd) {
    for (int64_t ID : R) {
      std::unique_ptr<TkvShowResource> Resource(ResourceDBToResource(lmFileMgr, DB, ID, String(), String()));
      // A resource that cannot be loaded keeps its old uid and hash, while its slides are still
      // spoiled below.
      if (!Resource) continue;
      // The hash covers the uid: it is taken with the new uid, as the writer looks rows up.
      Resource->SetUID(ResourceUID);
      Batch += SQLFormat(u"UPDATE resource SET resource_uid=%s, resource_hash=%d WHERE rowid=%d;",
                         {QuotedStr(ResourceUID), static_cast<int32_t>(Resource->ResourceHash()), ID});
    }
  }
  if (!Batch.empty()) DB.ExecSQL(Batch);

  for (int64_t S : Slides) SpoilRow(DB, u"slide", S);
  for (int64_t P : Presentations) SpoilRow(DB, u"presentation", P);

  if (!StandAlone) {
    const String PresSchema = LibrarySchema(DB, kPresentationsDBIndex);
    const String ThemesSchema = LibrarySchema(DB, kThemesDBIndex);
    const String Songs = SongsSchema(DB);
    int32_t PresCount = 0, ThemeCount = 0, SongCount = 0;
    for (int64_t P : Presentations) {
      // The type of P is not looked up, so its id is tried in all three libraries; the counts tell
      // which of them had a row.
      if (!PresSchema.empty()) PresCount += RaiseLibraryItem(DB, PresSchema, P);
      if (!ThemesSchema.empty()) ThemeCount += RaiseLibraryItem(DB, ThemesSchema, P);
      if (!Songs.empty()) SongCount += RaiseSongs(DB, Songs, SQLFormat(u"presentation_id=%d", {P}));
    }
    if (PresCount > 0) DB.ForceRevisionTableToUpdate(PresSchema + u".file_item", 0);
    if (ThemeCount > 0) DB.ForceRevisionTableToUpdate(ThemesSchema + u".file_item", 0);
    if (SongCount > 0) DB.ForceRevisionTableToUpdate(Songs + u".song", 0);
  }
  return true;
}

// --- Clean-ups -----------------------------------------------------------------------------

void TkvPresentationsLoader::CleanupThemes(TkvSQLDB& DB) {
  // Slides with a null theme are kept out of the subquery on purpose: a NULL in the list would
  // stop NOT IN from ever being true, and nothing would be deleted.
  DB.ExecSQL(
      u"DELETE FROM presentation WHERE group_level = 1 AND rowid NOT in (SELECT DISTINCT theme_id AS id FROM slide "
      u"WHERE theme_id <> 0)");
  CleanupThemeConnections(DB);
}

void TkvPresentationsLoader::CleanupResources(TkvSQLBase& DB) {
  // One reference from any of the three columns keeps a resource. An element with background 5,
  // foreground 0 and a null shape protects resource 5 and adds neither 0 nor NULL to the list.
  DB.ExecSQL(
      u"DELETE FROM resource WHERE rowid NOT in (SELECT DISTINCT background_resource_id AS id FROM element WHERE "
      u"background_resource_id <> 0 UNION SELECT DISTINCT foreground_resource_id AS id FROM element WHERE "
      u"foreground_resource_id <> 0 UNION SELECT DISTINCT shape_resource_id AS id FROM element WHERE "
      u"shape_resource_id <> 0)");
}

void TkvPresentationsLoader::CleanupFileHash(TkvSQLBase& DB) {
  // References are counted in the resource tables, not in elements. It therefore belongs after
  // CleanupResources, the order that CleanupSongLayouts uses.
  DB.ExecSQL(
      u"DELETE FROM file WHERE rowid NOT in (SELECT DISTINCT file_id FROM resource_video WHERE file_id <> 0 UNION "
      u"SELECT DISTINCT file_id FROM resource_image WHERE file_id <> 0 UNION SELECT DISTINCT file_id FROM "
      u"resource_audio WHERE file_id <> 0 UNION SELECT DISTINCT file_id FROM resource_powerpoint WHERE file_id <> "
      u"0)");
}

void TkvPresentationsLoader::CleanupFileFileNames(TkvSQLBase& DB, const String& MediaDataPath) {
  if (MediaDataPath.empty()) return;
  TkvFileList Files;
  // A folder that cannot be listed says nothing about which files are there.
  if (!ListMediaFiles(MediaDataPath, Files)) return;
  // Reading the file table and clearing the names share one transaction, so the rows cannot change
  // between the comparison and the updates.
  InImmediateTransaction(DB, [&] {
    if (Files.Count() == 0) {
      DB.ExecSQL(u"UPDATE file SET filename=null");
      return;
    }
    std::unique_ptr<TkvDataSet> Rows = DB.ExecSQLResultTable(u"SELECT rowid, filename FROM file");
    // The ids are collected first, so that the table is not updated while its rows are being read.
    std::vector<int64_t> Gone;
    for (int32_t I = 1; Rows->FieldCount() >= 2 && I <= Rows->RecordCount(); ++I) {
      Rows->SetRecNo(I);
      if (Files.IndexOfFile(Rows->GetField(1)->AsString()) < 0) Gone.push_back(Rows->GetField(0)->AsInt64());
    }
    for (int64_t ID : Gone) DB.ExecSQL(SQLFormat(u"UPDATE file SET filename=null WHERE rowid=%d", {ID}));
  });
}

// Works the opposite way to CleanupFileFileNames: files leave the disk and the table stays as it
// is. DB must be the database that belongs to this media folder, because a file no row names is
// deleted, and with an empty table that means every listed file.
void TkvPresentationsLoader::CleanupMediaFiles(TlmFileMgr* lmFileMgr, TkvSQLBase& DB) {
  if (!lmFileMgr) return;
  const String Folder = lmFileMgr->MediaDataPath();
  if (Folder.empty()) return;
  TkvFileList Files;
  if (!ListMediaFiles(Folder, Files) || Files.Count() == 0) return;
  // The whole file table is read before anything is deleted.
  std::unique_ptr<TkvDataSet> Rows = DB.ExecSQLResultTable(u"SELECT filename FROM file");
  for (int32_t I = 1; Rows->FieldCount() >= 1 && I <= Rows->RecordCount(); ++I) {
    Rows->SetRecNo(I);
    const String Name = Rows->GetField(0)->AsString();
    if (Name.empty()) continue;
    // IndexOfFile gives one entry at a time, so the search repeats until the name is no longer
    // listed.
    for (int32_t Index = Files.IndexOfFile(Name); Index >= 0; Index = Files.IndexOfFile(Name)) Files.Delete(Index);
  }
  // Just the unclaimed files are left. With a.jpg, b.mp4 and c.png in the folder and rows for the
  // first two, c.png is deleted.
  Files.DeleteAllFiles();
}

void TkvPresentationsLoader::ClearPresentationLayout(TkvSQLDB& DB) {
  // No presentation is left after this, so any slide that remains with a theme points nowhere; the
  // call below clears those links.
  DB.ExecSQL(u"DELETE FROM presentation;DELETE FROM file;DELETE FROM resource;");
  CleanupThemeConnections(DB);
}

void TkvPresentationsLoader::ResetAllSongThemes(TkvSQLDB& DB) {
  // Dropping the links first is what turns the layouts into orphans, which CleanupSongLayouts then
  // deletes.
  DB.ExecSQL(u"UPDATE song SET presentation_id=0, layout_revision=1, revision=1;");
  CleanupSongLayouts(DB);
}

void TkvPresentationsLoader::CleanupSongLayouts(TkvSQLDB& DB) {
  // The left join leaves song columns null where no song uses the layout, and exactly those
  // presentations go. The calls after it follow the references downwards, from resources to files,
  // and finish with slides whose theme has disappeared.
  DB.ExecSQL(
      u"DELETE FROM presentation WHERE presentation.rowid in (SELECT presentation.rowid FROM presentation LEFT JOIN "
      u"song ON presentation.rowid=song.presentation_id WHERE song.presentation_id is NULL AND "
      u"presentation.presentation_type=6);");
  CleanupResources(DB);
  CleanupFileHash(DB);
  CleanupThemeConnections(DB);
}

// --- Thumbnail revisions -------------------------------------------------------------------

void TkvPresentationsLoader::SpoilThumbnails(TkvSQLDB& DB) {
  // One transaction covers the reading of the ids and the updates, so the revisions change
  // together or not at all.
  InImmediateTransaction(DB, [&] {
    UpdatePresentationRevisionsFromList(
        DB, ReadIDs(DB, u"SELECT rowid FROM presentation WHERE presentation.group_level=0;"));
  });
}

// One slide on the theme is enough: the whole presentation is renewed, including its slides on
// other themes.
void TkvPresentationsLoader::SpoilThumbnails(TkvSQLDB& DB, int64_t ThemeID) {
  InImmediateTransaction(DB, [&] {
    UpdatePresentationRevisionsFromList(
        DB, ReadIDs(DB, SQLFormat(u"SELECT DISTINCT presentation_id FROM slide WHERE theme_id=%d;", {ThemeID})));
  });
}

void TkvPresentationsLoader::SpoilThumbnailsForPresentation(TkvSQLDB& DB, int64_t PresentationRowID) {
  InImmediateTransaction(DB, [&] { UpdatePresentationRevisionsFromRowID(DB, PresentationRowID); });
}
