// The writers of the presentation model: a presentation as rows of a presentation database
// (its row, slides, elements, properties, tokens and the theme rows its slides use), a theme
// applied to a stored presentation, a song presentation into the songs database, and whole
// presentation database files such as the profile's global-theme settings databases.
#include <cerrno>
#include <memory>
#include <set>
#include <vector>

#include "KV.AccessRights.h"
#include "KV.AdvEditRTF.h"
#include "KV.AdvEditUtils.h"
#include "KV.DataSet.h"
#include "KV.FileUtils.h"
#include "KV.PropertySet.h"
#include "KV.SQLBase.h"
#include "KV.SQLDB.h"
#include "KV.Utils.h"
#include "KV.WordKeys.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.Scopes.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsShared.h"
#include "LM.PresentationsThemes.h"
#include "LM.ShowControllerBase.h"
#include "LM.SlideElementText.h"
#include "LM.TokenData.h"
#include "OS.AtomicFile.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

using loaderscopes::TTransaction;

// Inserts "rowid, " after the first " (" and "<RowID>," after "VALUES(", so that the insert
// keeps that rowid.
String KeepRowID(const String& SQL, int64_t RowID) {
  // A RowID of 7 turns "INSERT INTO slide (title) VALUES('A')" into "INSERT INTO slide (rowid,
  // title) VALUES(7,'A')". Both searches take the first match, which lies in the template ahead of
  // any quoted title or note. "VALUES(" has to be written without a space in a statement passed
  // here, or the column list would gain a name that has no value.
  String S = SQL;
  const size_t Open = S.find(u" (");
  if (Open != String::npos) S.insert(Open + 2, u"rowid, ");
  const size_t Values = S.find(u"VALUES(");
  if (Values != String::npos) S.insert(Values + 7, IntToStr(RowID) + u",");
  return S;
}

// The presentation's lock for a scope.
class TPresentationLock {
 public:
  // The destructor unlocks on every way out of the scope, exceptions included. The presentation is
  // not owned and must outlive the lock. Copying is deleted because a copy would unlock a second
  // time.
  explicit TPresentationLock(TkvPresentation* P) : FPresentation(P) { FPresentation->Lock(); }
  ~TPresentationLock() { FPresentation->UnLock(); }
  TPresentationLock(const TPresentationLock&) = delete;
  TPresentationLock& operator=(const TPresentationLock&) = delete;

 private:
  TkvPresentation* FPresentation;
};

// One write of a presentation: the flags worked out at its start and the slide and element
// writers that use them.
struct TPresentationWrite {
  TkvPresentationsLoader* Loader;
  TlmFileMgr* FileMgr;
  TkvSQLDB& DB;
  TkvPresentation* Presentation;
  // When true, the slides are inserted under new rowids and the rowids held in the model are left
  // alone.
  bool ForceNew;
  bool StandAloneDB;
  // Slides get no theme link, the presentation row is marked auto_theme, and the modified slides
  // of its themes are not written.
  bool ThemeAuto = false;
  bool ModifiedThemeSlides = false;
  // Becomes true only once the presentation row is in and has its former rowid, so it must be set
  // before the first WriteSlide.
  bool SameRow = false;

  // The result is SQL text, either "null" or a resource id, and is pasted unquoted into the
  // insert. A resource that the painter does not override is stored as null as well.
  String ResourceValue(TkvElementPainter* Painter) {
    if (Painter == nullptr) return u"null";
    TkvShowResource* R = Painter->Resource();
    if (R == nullptr || !Painter->ResourceOverriden()) return u"null";
    return IntToStr(TkvPresentationsLoader::ResourceToDB(FileMgr, DB, R, StandAloneDB));
  }

  void WriteElement(int64_t SlideRowID, TkvSlideElement* E, int32_t Index) {
    const String Background = ResourceValue(E->BackgroundPainter());
    String Foreground;
    // In a theme-type presentation, the text resource of an element whose uid IndexOfThemeElement
    // recognises is stored as null, even when it is overridden. Other elements go through
    // ResourceValue.
    TkvPresentation* Owner = E->Presentation();
    TkvElementPainter* FP = E->ForegroundPainter();
    if (Owner != nullptr && Owner->IsThemeType() && FP != nullptr && FP->Resource() != nullptr &&
        FP->Resource()->ResourceType() == rtText && IndexOfThemeElement(E->UID()) != -1)
      Foreground = u"null";
    else
      Foreground = ResourceValue(FP);
    const String Shape = ResourceValue(E->ShapePainter());
    // The element's position in the slide becomes its order_index. The resource columns take %s
    // because their values may be the word null.
    DB.ExecSQL(SQLFormat(
        u"INSERT INTO element (slide_id, element_uid, element_type, element_style_type, order_index, x, y, width, "
        u"height, internal_mute, background_resource_id, foreground_resource_id, shape_resource_id, from_master) "
        u"VALUES (%d, %s, %d, %d, %d, %s, %s, %s, %s, %d, %s, %s, %s, %d)",
        {SlideRowID, QuotedStr(E->UID()), static_cast<int32_t>(E->ElementType()),
         static_cast<int32_t>(E->ElementStyleType()), Index, FormatFloatG(E->X()), FormatFloatG(E->Y()),
         FormatFloatG(E->Width()), FormatFloatG(E->Height()), E->InternalMute() ? 1 : 0, Background, Foreground, Shape,
         E->FromMaster() ? 1 : 0}));
    // Read straight after the insert, because the next insert on this connection changes the value
    // that links the properties to this element.
    const int64_t ElementRowID = DB.GetLastInsertRowID();
    TkvPresentationsLoader::WriteProperties(DB, u"element_property_group", u"element_property", ElementRowID,
                                            *E->StyleProperties());
  }

  // The slide's rowid, or 0 when nothing was written.
  int64_t WriteSlide(int64_t PresRowID, TkvSlide* S, int32_t OrderIndex) {
    // Linking a theme may write that whole theme first, through FindOrCreateThemeInDBLow and a
    // nested PresentationToDBLow. This is done before the slide's own insert, so the last insert
    // rowid read below is still the slide's.
    String ThemeLink = u"NULL";
    if (!ThemeAuto) {
      TkvPresentation* Theme = S->Theme();
      if (Theme != nullptr && Theme->UID() != u"GLOBAL")
        ThemeLink = SQLIntOrNull(Loader->FindOrCreateThemeInDBLow(FileMgr, DB, Theme, StandAloneDB));
    }
    String ModifiedLink = u"NULL", ModifiedLayout = u"NULL";
    // A modified theme slide also records which theme it varies and the layout revision that theme
    // has now. Here the theme is the slide's owning presentation, not S->Theme().
    if (S->IsModifiedTheme() && ModifiedThemeSlides) {
      TkvPresentation* Theme = S->Presentation();
      // Without a database id there is nothing for modified_theme_id to point to, so no row is
      // inserted. Returning 0 tells the caller not to use up an order index.
      if (Theme == nullptr || Theme->dbid() == 0) return 0;
      ModifiedLink = IntToStr(Theme->dbid());
      ModifiedLayout = IntToStr(Theme->LayoutRev());
    }
    String SQL = SQLFormat(
        u"INSERT INTO slide (presentation_id, title, slide_uid, order_index, layout_flag, theme_id, theme_slide_uid, "
        u"modified_theme_id, modified_theme_layout_revision, layout_revision, thumbnail_rev, thumbnail_desired_rev) "
        u"VALUES(%d, %s, %s, %d, %d, %s, %s, %s, %s, %d, %d, %d)",
        {PresRowID, QuotedStr(S->Title()), QuotedStr(S->UID()), OrderIndex, S->LayoutFlag(), ThemeLink,
         QuotedStr(S->ThemeSlideUID()), ModifiedLink, ModifiedLayout, S->LayoutRev(), S->ThumbRev(),
         S->ThumbDesiredRev()});
    // The old slide rowid is reused only if the presentation also kept its row. Otherwise that
    // number may belong to a slide of another presentation or another database.
    if (!ForceNew && S->RowID() > 0 && SameRow) {
      SQL = KeepRowID(SQL, S->RowID());
      // The statement starts with the six letters of INSERT, which are swapped here. A row that
      // still holds this rowid is then replaced instead of making the insert fail.
      SQL.replace(0, 6, u"INSERT OR REPLACE");
    }
    DB.ExecSQL(SQL);
    const int64_t SlideRowID = DB.GetLastInsertRowID();
    // A forced new write leaves the slide's stored rowid untouched, so the model still refers to
    // the row it had before.
    if (!ForceNew) S->SetRowID(SlideRowID);
    TkvPresentationsLoader::WriteProperties(DB, u"slide_property_group", u"slide_property", SlideRowID,
                                            *S->StyleProperties());
    // Elements come after the slide row because each one stores SlideRowID as its slide_id.
    for (int32_t I = 0; I < S->ElementCount(); ++I) WriteElement(SlideRowID, S->Elements(I), I);
    return SlideRowID;
  }
};

// Gives a slide its plain uid for the time of a write, and its "$" uid back afterwards.
class TBackupUIDScope {
 public:
  // The old uid is taken in the initializer list, before SetUID overwrites it. The slide is not
  // owned, and its uid is restored even if the write throws.
  TBackupUIDScope(TkvSlide* Backup, const String& UID) : FBackup(Backup), FOldUID(Backup->UID()) {
    FBackup->SetUID(UID);
  }
  ~TBackupUIDScope() { FBackup->SetUID(FOldUID); }
  TBackupUIDScope(const TBackupUIDScope&) = delete;
  TBackupUIDScope& operator=(const TBackupUIDScope&) = delete;

 private:
  TkvSlide* FBackup;
  String FOldUID;
};

// A deep copy of Src appended to P's theme list.
TkvPresentation* AddThemeCopy(TkvPresentation* P, TkvPresentation* Src) {
  TkvPresentation* Copy = P->Themes()->CreatePresentation(Src->PresentationType());
  Copy->Assign(Src, true, false);
  return Copy;
}

// Called through the pointer registered in InitPresentationsLoaderWriting. The last argument asks
// for a new file, so an existing settings database is replaced as a whole. An unknown index throws
// before any file is touched.
void WriteProfileTheme(int32_t DBIndex, const String& FileName) {
  std::unique_ptr<TkvPresentation> Theme = ProfileGlobalTheme(DBIndex);
  TkvPresentationsLoader::PresentationToDBFile(GetFileMgr(), FileName, Theme.get(), 0, 0, true, true);
}

}  // namespace

// ---------------------------------------------------------------------------
// Presentations
// ---------------------------------------------------------------------------

int64_t TkvPresentationsLoader::PresentationToDB(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvPresentation* Presentation,
                                                 int32_t GroupLevel, int32_t OrderIndex, bool ForceNew,
                                                 bool StandAloneDB) {
  // Each static call gets its own loader, while the themes written on the way share it, so they
  // see the same FImporting state.
  auto Loader = std::make_unique<TkvPresentationsLoader>();
  return Loader->PresentationToDBLow(lmFileMgr, DB, Presentation, GroupLevel, OrderIndex, ForceNew, StandAloneDB);
}

// Writes the presentation row first, then its properties, tokens and slides, which all link to
// that row's id, and the modified theme slides last. It can re-enter itself: a slide's theme may
// be written by the same function, inside the transaction that is already open. An exception
// leaves before Commit is reached.
int64_t TkvPresentationsLoader::PresentationToDBLow(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvPresentation* Presentation,
                                                    int32_t GroupLevel, int32_t OrderIndex, bool ForceNew,
                                                    bool StandAloneDB) {
  TkvPresentation* P = Presentation;
  TTransaction Transaction(DB);
  TPresentationLock PLock(P);

  TkvSlideList* Slides = P->SlideList();
  if (StandAloneDB) {
    // For a stand-alone database each text resource used as a foreground gets a fresh uid. The set
    // makes sure that a resource shared by two elements is renamed once, so both still refer to
    // the same uid. This changes the live model and must precede the element writes that store the
    // resources.
    std::set<TkvShowResource*> Renamed;
    for (int32_t S = 0; S < Slides->Count(); ++S) {
      TkvSlide* Slide = Slides->Items(S);
      for (int32_t E = 0; E < Slide->ElementCount(); ++E) {
        TkvElementPainter* FP = Slide->Elements(E)->ForegroundPainter();
        TkvShowResource* R = FP ? FP->Resource() : nullptr;
        if (R == nullptr || R->ResourceType() != rtText || !Renamed.insert(R).second) continue;
        R->SetUID(NewGUIDString());
      }
    }
  }

  TPresentationWrite W{this, lmFileMgr, DB, P, ForceNew, StandAloneDB};
  // A default theme saved to an ordinary database gives true, so its slides carry no theme link.
  // The same theme saved stand-alone gives false, and the themes its slides use are written as
  // rows too.
  W.ThemeAuto = P->IsThemeEdit() || (P->IsThemeDefault() && !StandAloneDB);
  // False only for a theme-type presentation that is not IsTheme(). Its modified slides are then
  // written like ordinary ones, without a modified_theme_id.
  W.ModifiedThemeSlides = !P->IsThemeType() || P->IsTheme();

  // Kept in a local because Setdbid below overwrites it, while the rowid reuse and the SameRow
  // test still need the former value.
  const int64_t OldID = P->dbid();
  if (!ForceNew && OldID > 0) {
    DB.ExecSQL(SQLFormat(u"DELETE FROM presentation WHERE rowid=%d", {OldID}));
    // At group level 1 the thumbnails are spoiled only if the delete really removed a row, at
    // level 2 in either case, and at other levels not at all. The affected count must be read
    // before another statement runs.
    if ((GroupLevel == 1 && DB.GetRowsAffected() > 0) || GroupLevel == 2) SpoilThumbnails(DB, OldID);
  }

  // The 25 columns and values match by position, so a new column needs its placeholder and
  // argument at the same place. vendor_id takes %s because its value may be NULL. "VALUES(" stays
  // without a space for KeepRowID.
  String SQL = SQLFormat(
      u"INSERT INTO presentation (presentation_uid, presentation_rev_uid, presentation_type, aspect_ratio, title, "
      u"author, copyright, administrator, description, notes, tags, reference_number, provider_id, vendor_id, "
      u"group_level, order_index, layout_revision, thumbnail_rev, thumbnail_desired_rev, auto_theme, looping, "
      u"modified_date, ready, error_no, pptState ) VALUES(%s, %s, %d, %s, %s, %s, %s, %s, %s, %s, %s, %s, %d, %s, %d, "
      u"%d, %d, %d, %d, %d, %d, %d, %d, %d, %d)",
      {QuotedStr(P->UID()),
       QuotedStr(P->RevUID()),
       static_cast<int32_t>(P->PresentationType()),
       QuotedStr(P->AspectRatioStr()),
       QuotedStr(P->Title()),
       QuotedStr(P->Author()),
       QuotedStr(P->Copyright()),
       QuotedStr(P->Administrator()),
       QuotedStr(P->Description()),
       QuotedStr(P->Notes()),
       QuotedStr(P->Tags()),
       QuotedStr(P->ReferenceNumber()),
       P->ProviderID(),
       SQLIntOrNull(P->VendorID()),
       GroupLevel,
       OrderIndex,
       P->LayoutRev(),
       P->ThumbRev(),
       P->ThumbDesiredRev(),
       W.ThemeAuto ? 1 : 0,
       P->Looping() ? 1 : 0,
       DateTimeToSQLTimeUTC(P->ModifiedDate()),
       P->Ready() ? 1 : 0,
       P->ErrorNo(),
       P->pptState()});
  // Reusing the rowid keeps theme_id and modified_theme_id links in other slides pointing at this
  // presentation after its row was deleted and inserted again.
  if (!ForceNew && OldID > 0) SQL = KeepRowID(SQL, OldID);
  DB.ExecSQL(SQL);
  const int64_t Result = DB.GetLastInsertRowID();
  // With an old id of 12 and a forced insert that lands on 40 this is false, and slides take new
  // rowids. A presentation that had no row gives false too, since its old id is 0.
  W.SameRow = Result == OldID;
  // A forced new write does not tell the model its new id. Callers that need it take the return
  // value, as FindOrCreateThemeInDBLow does.
  if (!ForceNew) P->Setdbid(Result);

  // Only the "P" section of the globals is stored, and only when it is itself a property set.
  if (TkvPropertySet* Globals = P->GlobalsPtr()) {
    TkvPropertyValue* Section = Globals->Field(u"P");
    if (Section != nullptr && Section->FieldType() == dtPropSet)
      WriteProperties(DB, u"presentation_property_group_global", u"presentation_property_global", Result,
                      *Section->GetPropSet());
  }
  P->TokenData()->SaveToDB(DB, Result);

  // Counts the rows written rather than the slides in the list, so hidden slides leave no gap in
  // order_index.
  int32_t Index = 0;
  for (int32_t I = 0; I < Slides->Count(); ++I) {
    TkvSlide* S = Slides->Items(I);
    // The modified slide itself is not written here. Its unmodified backup, found under "$" plus
    // the uid, is stored in its place under the plain uid. Without a backup, nothing is written
    // for it.
    if (S->IsModifiedTheme() && W.ModifiedThemeSlides) {
      TkvSlide* Backup = P->FindSlideByUID(u"$" + S->UID());
      if (Backup != nullptr) {
        // The scope covers just this one write, so the backup can be found by its "$" uid again
        // straight afterwards.
        TBackupUIDScope Scope(Backup, S->UID());
        W.WriteSlide(Result, Backup, Index);
      }
    } else if (!S->Hidden()) {
      W.WriteSlide(Result, S, Index);
      ++Index;
    }
  }
  // Slides of the used themes that were modified for this presentation are stored as its own rows,
  // numbered on from its last slide. This runs after the slides above because writing their theme
  // links is what gives the themes their database ids.
  if (!W.ThemeAuto) {
    TkvPresentationList* Themes = P->Themes();
    for (int32_t T = 0; T < Themes->Count(); ++T) {
      TkvSlideList* ThemeSlides = Themes->Items(T)->SlideList();
      for (int32_t I = 0; I < ThemeSlides->Count(); ++I) {
        TkvSlide* S = ThemeSlides->Items(I);
        if (S->IsModifiedTheme() && W.WriteSlide(Result, S, Index) != 0) ++Index;
      }
    }
  }

  CleanupResources(DB);
  CleanupFileHash(DB);
  Transaction.Commit();
  return Result;
}

void TkvPresentationsLoader::ThemeToDB(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvPresentation* GlobalTheme,
                                       TkvPresentation* DefaultTheme, TkvPresentation* Theme, const String& MediaPath,
                                       const String& MediaPathAlt, int64_t DstPresRowID, int64_t DstSlideRowID,
                                       int32_t DstRecType, int32_t OrderIndex, bool StandAloneDB, bool PreferDBGlobal) {
  auto Loader = std::make_unique<TkvPresentationsLoader>();
  Loader->ThemeToDBLow(lmFileMgr, DB, GlobalTheme, DefaultTheme, Theme, MediaPath, MediaPathAlt, DstPresRowID,
                       DstSlideRowID, DstRecType, OrderIndex, StandAloneDB, PreferDBGlobal);
}

// Loads the stored presentation, applies the theme to it in memory and saves it back within one
// transaction. The order index passed in is ignored; the one already stored is kept.
void TkvPresentationsLoader::ThemeToDBLow(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvPresentation* GlobalTheme,
                                          TkvPresentation* DefaultTheme, TkvPresentation* Theme,
                                          const String& MediaPath, const String& MediaPathAlt, int64_t DstPresRowID,
                                          int64_t DstSlideRowID, int32_t DstRecType, int32_t /*OrderIndex*/,
                                          bool StandAloneDB, bool PreferDBGlobal) {
  TTransaction Transaction(DB);
  std::unique_ptr<TkvPresentation> P(DBToPresentationLow(lmFileMgr, nullptr, &DB, String(), GlobalTheme, DefaultTheme,
                                                         MediaPath, MediaPathAlt, DstPresRowID, PreferDBGlobal, false));
  // If no presentation could be loaded, the function returns before anything is written or
  // committed.
  if (!P) return;
  // Both uid and revision must match for a theme already in the presentation to be refreshed.
  // Another revision of the same theme is appended as a separate copy.
  TkvPresentation* Copy = P->Themes()->FindPresentationByUID(Theme->UID(), Theme->RevUID());
  if (Copy != nullptr)
    Copy->ReApply(Theme);
  else
    Copy = AddThemeCopy(P.get(), Theme);
  // The copy in the presentation's own list is applied, not the caller's Theme, so the saved
  // slides refer to an object that lives as long as P.
  ThemeToPresentationLow(P.get(), Copy, DstSlideRowID, DstRecType, String(), true);
  // Must come before the save, which stores the revision uid in the row.
  P->UpdateRevision();
  // ForceNew is false, so the presentation goes back under the database id it was loaded with.
  // Group level 0 means that no thumbnails are spoiled.
  PresentationToDBLow(lmFileMgr, DB, P.get(), 0, P->OrderIndex(), false, StandAloneDB);
  CleanupThemes(DB);
  Transaction.Commit();
}

// ---------------------------------------------------------------------------
// Songs
// ---------------------------------------------------------------------------

int64_t TkvPresentationsLoader::PresentationToSongDB(TlmFileMgr* lmFileMgr, TkvPresentation* Presentation,
                                                     TkvSQLDB& SongDB, int64_t SongID, bool HandleExceptions) {
  TkvShowControllerBracket Bracket(Presentation->ShowController());
  TTransaction Transaction(SongDB);

  // A default song presentation gets no presentation row of its own. A row left from an earlier
  // save is deleted and the id reset to 0 before the song data is built from the presentation.
  if (Presentation->IsSongDefault()) {
    if (Presentation->dbid() > 0) {
      SongDB.ExecSQL(SQLFormat(u"DELETE FROM presentation WHERE rowid = %d", {Presentation->dbid()}));
      CleanupResources(SongDB);
      CleanupFileHash(SongDB);
      CleanupThemeConnections(SongDB);
    }
    Presentation->Setdbid(0);
  } else {
    PresentationToDBLow(lmFileMgr, SongDB, Presentation, 0, 0, false, false);
  }

  // Saving over an existing song first removes its song row, search keys and words, so that the
  // insert below can take the same rowid. The keys and words are addressed through their own
  // database prefixes.
  if (SongID > 0)
    SongDB.ExecSQL(
        SQLFormat(u"DELETE FROM song WHERE rowid = %d;\r\nDELETE FROM %s.word_key WHERE link_id = %d;\r\n"
                  u"DELETE FROM %s.word WHERE song_id = %d;",
                  {SongID, SongDB.SQLDBPrefix(u"songkeys"), SongID, SongDB.SQLDBPrefix(u"songwords"), SongID}));

  // The song data is built anew on each call, so a second attempt works from the presentation with
  // its new uid.
  auto InsertSong = [&]() -> int64_t {
    const TkvSongData Data = PresentationToSongData(Presentation);
    // LIMIT 0 returns the table's columns without any rows, which gives an empty data set of the
    // right shape for the new record.
    std::unique_ptr<TkvDataSet> Song = SongDB.ExecSQLResultTable(u"SELECT * FROM song LIMIT 0");
    Song->AddRecord();
    SongDataToSongDataSet(Data, *Song);
    // Keeps the id of a song that is being replaced. With a SongID of 0 the database assigns a new
    // one.
    if (SongID > 0)
      if (TkvField* F = Song->FindField(u"rowid")) F->SetAsInt64(SongID);
    SongDB.Insert(*Song, u"song", u"rowid");
    // Must be read before the word row is inserted, as that insert would change it. The same id
    // then links the words and the search keys to the song.
    const int64_t RowID = SongDB.GetLastInsertRowID();
    std::unique_ptr<TkvDataSet> Word = SongDB.ExecSQLResultTable(u"SELECT * FROM word LIMIT 0");
    Word->AddRecord();
    SongDataToSongWordsDataSet(Data, *Word);
    if (TkvField* F = Word->FindField(u"song_id")) F->SetAsInt64(RowID);
    SongDB.Insert(*Word, u"word", u"rowid");
    AddSongDataToDB(SongDB, Data, RowID);
    return RowID;
  };

  int64_t Result = 0;
  // Without HandleExceptions the first failure goes straight to the caller, and Commit is not
  // reached.
  if (!HandleExceptions) {
    Result = InsertSong();
  } else {
    // A savepoint undoes what the failed attempt wrote before the second one.
    SongDB.ExecSQL(u"SAVEPOINT song_insert");
    try {
      Result = InsertSong();
      SongDB.ExecSQL(u"RELEASE song_insert");
    } catch (const Exception&) {
      // ROLLBACK TO undoes the work but leaves the savepoint open, so the RELEASE after it is
      // needed to remove it before the second attempt.
      SongDB.ExecSQL(u"ROLLBACK TO song_insert");
      SongDB.ExecSQL(u"RELEASE song_insert");
      // The second attempt runs under a fresh uid and outside the try block, so if it fails too,
      // the exception reaches the caller.
      Presentation->SetUID(NewGUIDString());
      Result = InsertSong();
    }
  }
  Transaction.Commit();
  return Result;
}

void TkvPresentationsLoader::AddSongDataToDB(TkvSQLDB& SongDB, const TkvSongData& SongData, int64_t RowID) {
  // Clearing the old keys first lets this run again for the same song without leaving keys of
  // words that are gone.
  SongDB.ExecSQL(SQLFormat(u"DELETE FROM word_key WHERE link_id=%d", {RowID}));
  TStringList List;
  // Flag 1 marks words from the song text, and the fields below use 2 to 128. Each is a separate
  // bit, so a combined value still shows which fields a word came from: 3 would mean song text and
  // title.
  RTFToWordList(SongData.Words, List, 1);
  // The pairs hold references to the fields of SongData, so no text is copied to build this list.
  for (const auto& [Text, Flag] : {std::pair<const String&, int32_t>{SongData.Title, 2},
                                   {SongData.Author, 4},
                                   {SongData.Copyright, 8},
                                   {SongData.Description, 16},
                                   {SongData.Tags, 32},
                                   {SongData.Administrator, 64},
                                   {SongData.ReferenceNumber, 128}})
    SplitWordsToList(Text, Flag, List);
  AddWordKeys(SongDB, RowID, List);
}

// ---------------------------------------------------------------------------
// Presentation database files and theme rows
// ---------------------------------------------------------------------------

void TkvPresentationsLoader::PresentationToDBFile(TlmFileMgr* lmFileMgr, const String& FileName,
                                                  TkvPresentation* Presentation, int32_t GroupLevel, int32_t OrderIndex,
                                                  bool ForceNew, bool NewFile) {
  // A null file manager means the global one, which is needed here for the work folder as well as
  // for the write.
  TlmFileMgr* FM = lmFileMgr != nullptr ? lmFileMgr : GetFileMgr();
  // A new file is built completely in a work folder and then put in place of the target, so a
  // failure while writing leaves an existing file as it was.
  if (NewFile || !FileExists(FileName)) {
    const String WorkDir = FM->GetNewPresentationDir();
    const String WorkFile = WorkDir + ExtractFileName(FileName);
    {
      // The inner block closes the database before the file is moved; replacing it while it is
      // still open could fail.
      std::unique_ptr<TkvSQLDB> DB = TkvPresentationFile::CreateDBLow(WorkFile, true);
      // The presentation is the only one in a new file, so its order index is 0 whatever the
      // caller passed. The write is forced new, which leaves the presentation's own database id
      // unchanged.
      PresentationToDB(FM, *DB, Presentation, GroupLevel, 0, true, false);
    }
    ForceDirectories(ExtractFilePath(FileName));
    // Rights are granted on the work file, before it takes the target's name.
    GrantFullAccess(WorkFile);
    if (!OSReplaceWithFile(WorkFile, FileName)) {
      // errno is saved at once because later calls may change it. If it is 0, EIO is reported so
      // that the message still describes an error.
      const int Err = errno;
      throw EFCreateError(Format(u"Cannot create file \"%s\". %s", {FileName, SysErrorMessage(Err ? Err : EIO)}));
    }
    DeleteFilesAndFolder(WorkDir + u"*.*", true);
    return;
  }
  TkvSQLDB DB(FileName, false, String());
  // The write opens its own transaction inside this one, so both commits are needed.
  TTransaction Transaction(DB, 500);
  PresentationToDB(FM, DB, Presentation, GroupLevel, OrderIndex, ForceNew, false);
  Transaction.Commit();
}

TkvPresentation* TkvPresentationsLoader::DBFileToPresentation(TlmFileMgr* lmFileMgr, const String& FileName,
                                                              TkvPresentationList* PresentationList,
                                                              TkvPresentation* GlobalTheme,
                                                              TkvPresentation* DefaultTheme, const String& MediaPath,
                                                              const String& MediaPathAlt, int64_t PresentationRowID,
                                                              bool PreferDBGlobal) {
  const TkvPresentationInfo Info(nullptr, FileName);
  // Returns null for a file that is not valid or whose convert type is blocked or requires an
  // upgrade.
  if (!Info.Valid || Info.ConvertType == ctConvertBlock || Info.ConvertType == ctConvertUpgradeReq) return nullptr;
  // An older file that can be converted is converted before it is read, and a failed conversion
  // also gives null.
  if (Info.ConvertType == ctConvertUP && !TkvPresentationFile::ConvertDB(FileName, Info.Version, nullptr))
    return nullptr;
  return DBToPresentation(lmFileMgr, PresentationList, nullptr, FileName, GlobalTheme, DefaultTheme, MediaPath,
                          MediaPathAlt, PresentationRowID, PreferDBGlobal, false);
}

int64_t TkvPresentationsLoader::FindOrCreateThemeInDBLow(TlmFileMgr* lmFileMgr, TkvSQLDB& DB,
                                                         TkvPresentation* Presentation, bool StandAloneDB) {
  TkvPresentation* T = Presentation;
  // 0 means no link. The GLOBAL theme gets a row only in a stand-alone database.
  if (T == nullptr || (T->UID() == u"GLOBAL" && !StandAloneDB)) return 0;
  String SQL = SQLFormat(
      u"SELECT rowid, group_level, presentation_uid, presentation_rev_uid FROM presentation WHERE "
      u"presentation_uid=%s ",
      {QuotedStr(T->UID())});
  // GLOBAL and BLANK are matched by uid alone, so one row serves all their revisions. Any other
  // theme must match its revision too, and a new revision therefore gets a new row.
  if (T->UID() != u"GLOBAL" && T->UID() != u"BLANK")
    SQL += SQLFormat(u"AND presentation_rev_uid=%s ", {QuotedStr(T->RevUID())});
  SQL += u"LIMIT 1";
  std::unique_ptr<TkvDataSet> Row = DB.ExecSQLResultTable(SQL);
  int64_t Result = 0;
  if (Row->RecordCount() > 0) {
    Row->SetRecNo(1);
    Result = PresentationsLoaderRows::Int64Of(Row.get(), u"rowid");
    // Must be set before the write below, which uses this id to overwrite the row found instead of
    // adding another.
    T->Setdbid(Result);
    // In practice this refreshes GLOBAL and BLANK, since the query has already matched the
    // revision of other themes. The row keeps its group level. During an import the stored row is
    // used as it is.
    if (!FImporting && PresentationsLoaderRows::TextOf(Row.get(), u"presentation_rev_uid") != T->RevUID())
      Result = PresentationToDBLow(lmFileMgr, DB, T,
                                   static_cast<int32_t>(PresentationsLoaderRows::Int64Of(Row.get(), u"group_level")), 0,
                                   false, StandAloneDB);
  } else {
    // Forced new, because an id the theme still holds may come from another database and must not
    // lead to a delete here.
    Result = PresentationToDBLow(lmFileMgr, DB, T, 1, 0, true, StandAloneDB);
  }
  // A forced new write does not set the id itself. WriteSlide later reads it for modified_theme_id
  // and skips the slide if it is 0.
  T->Setdbid(Result);
  return Result;
}

// True if the slide's BACKGROUND or AUDIO element has Interactive set to 1 in its Background or
// Foreground property group. A slide without such elements counts 0 and gives false.
bool TkvPresentationsLoader::IsBackgroundInteractive(TkvSQLBase& DB, int64_t SlideID) {
  return DB.ExecSQLResultInt(SQLFormat(
             u"SELECT count(element.slide_id) FROM element JOIN element_property_group ON "
             u"element_property_group.link_id=element.rowid AND (element_property_group.group_name=\"Background\" OR "
             u"element_property_group.group_name=\"Foreground\") JOIN element_property ON "
             u"element_property.group_id=element_property_group.rowid AND element_property.key=\"Interactive\" AND "
             u"element_property.value=1 WHERE (element.element_uid=%s OR element.element_uid=%s) AND "
             u"element.slide_id=%d LIMIT 1",
             {QuotedStr(u"BACKGROUND"), QuotedStr(u"AUDIO"), SlideID})) > 0;
}

// The same test for a single element, chosen by its uid.
bool TkvPresentationsLoader::IsBackgroundInteractive(TkvSQLBase& DB, int64_t SlideID, const String& UID) {
  return DB.ExecSQLResultInt(SQLFormat(
             u"SELECT count(element.slide_id) FROM element JOIN element_property_group ON "
             u"element_property_group.link_id=element.rowid AND (element_property_group.group_name=\"Background\" OR "
             u"element_property_group.group_name=\"Foreground\") JOIN element_property ON "
             u"element_property.group_id=element_property_group.rowid AND element_property.key=\"Interactive\" AND "
             u"element_property.value=1 WHERE element.element_uid=%s AND element.slide_id=%d LIMIT 1",
             {QuotedStr(UID), SlideID})) > 0;
}

// Index is the number of a settings database, and the caller owns the theme returned. Databases 1
// and 4 both use the message theme type, as two separate objects. Any index outside 0 to 4 throws.
std::unique_ptr<TkvPresentation> ProfileGlobalTheme(int32_t Index) {
  switch (Index) {
    case 0: return std::make_unique<TlmLiveGlobalTheme>(nullptr);
    case 1: return std::make_unique<TlmMessageGlobalTheme>(nullptr);
    case 2: return std::make_unique<TlmNurseryGlobalTheme>(nullptr);
    case 3: return std::make_unique<TlmFoldBackGlobalTheme>(nullptr);
    case 4: return std::make_unique<TlmMessageGlobalTheme>(nullptr);
    default: throw EInvalidOperation(Format(u"No global theme for settings database %d", {Index}));
  }
}

// Gives TlmDatabase a pointer to the writer, which is private to this unit. It has to run before
// TlmDatabase first needs to write a profile theme.
void InitPresentationsLoaderWriting() noexcept { TlmDatabase::RegisterProfileThemeWriter(&WriteProfileTheme); }
