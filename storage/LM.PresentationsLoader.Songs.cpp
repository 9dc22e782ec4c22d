// The song data record: between song presentations, song record sets, song rows and the
// presentation rows that hold songs; song rows into song presentations and back; the song's
// content hash.
#include <algorithm>
#include <memory>
#include <vector>

#include "KV.AdvEditUtils.h"
#include "KV.DataSet.h"
#include "KV.FileUtils.h"
#include "KV.Int64List.h"
#include "KV.SQLBase.h"
#include "KV.SQLDB.h"
#include "KV.Utils.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.Scopes.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.RTFSong.h"
#include "LM.ShowControllerBase.h"
#include "LM.SlideElementText.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

// Strict mode makes the comma the only separator, so a space inside an item does not split it. The
// same settings serve for joining and splitting slide UIDs, so both directions must keep using
// this helper.
std::unique_ptr<TStringList> CommaList() {
  auto L = std::make_unique<TStringList>();
  L->SetDelimiter(u',');
  L->SetStrictDelimiter(true);
  return L;
}

// A field that is absent from the record set and a field that is NULL both read as an empty
// string. SongDataSetToSongData relies on this when the word columns were not selected or the join
// found no word row.
String Str(TkvField* F) { return F && !F->IsNull() ? F->AsString() : String(); }
// Absent and NULL fields both read as 0, so a caller cannot tell them from a stored 0.
int64_t Int(TkvField* F) { return F && !F->IsNull() ? F->AsInt64() : 0; }

// The values are copied out of the field's list, so the result stays valid after the data set is
// gone. A missing field or a field without a list gives an empty vector.
std::vector<uint64_t> ListOf(TkvField* F) {
  std::vector<uint64_t> R;
  TkvInt64List* L = F ? F->GetInt64List() : nullptr;
  if (L) R.assign(L->Items(), L->Items() + L->Count());
  return R;
}

// The values go in through the list object and not through a setter of the field, so the field is
// marked as modified by hand afterwards. A missing field is skipped.
void SetList(TkvField* F, const std::vector<uint64_t>& Values) {
  if (!F) return;
  if (TkvInt64List* L = F->GetInt64List()) L->Assign(Values);
  F->SetModified(true);
}

}  // namespace

// Reads a per-slide value from a list that may be shorter than the slide count. An empty list
// gives 1, and any other index is clamped to the ends: with the values 5 and 7, index 1 gives 7,
// index 4 also gives 7 and index -1 gives 5.
int64_t TkvPresentationsLoader::GetiListValue(const TkvInt64List& List, int32_t Index) {
  if (List.Count() == 0) return 1;
  if (Index < 0) Index = 0;
  if (Index >= List.Count()) Index = List.Count() - 1;
  return static_cast<int64_t>(List.Items()[Index]);
}

// The result starts as a copy of Base, so whatever the presentation does not supply, such as
// RowID, keeps Base's value. Revision comes from the presentation's desired thumbnail revision,
// and SongDataToPresentation puts it back in the same place.
TkvSongData TkvPresentationsLoader::PresentationToSongData(TkvPresentation* Presentation, const TkvSongData& Base) {
  TkvSongData D = Base;
  D.ItemUID = Presentation->UID();
  D.GlobalUID = Presentation->GlobalUID();
  D.Title = Presentation->Title();
  D.Author = Presentation->Author();
  D.Copyright = Presentation->Copyright();
  D.Administrator = Presentation->Administrator();
  D.Description = Presentation->Description();
  D.Tags = Presentation->Tags();
  D.ReferenceNumber = Presentation->ReferenceNumber();
  D.ProviderID = Presentation->ProviderID();
  D.VendorID = Presentation->VendorID();
  D.LayoutRev = Presentation->LayoutRev();
  D.Revision = Presentation->ThumbDesiredRev();
  D.PresentationID = Presentation->dbid();
  D.Words = PresentationToRTF(Presentation);
  TkvLockScope<TkvPresentation> Lock(Presentation);
  TkvPresentationLoadScope Load(Presentation);
  auto UIDs = CommaList();
  // The copy of Base may already hold slide revisions. Without clearing them the new values would
  // be appended behind the old ones and no longer match the slide positions.
  D.SlideLayoutRevs.clear();
  D.SlideRevisions.clear();
  for (int32_t I = 0; I < Presentation->SlideCount(); ++I) {
    TkvSlide* S = Presentation->Slides(I);
    UIDs->Add(S->UID());
    D.SlideLayoutRevs.push_back(static_cast<uint64_t>(S->LayoutRev()));
    D.SlideRevisions.push_back(static_cast<uint64_t>(S->ThumbDesiredRev()));
  }
  // UIDs and both revision lists are filled in the same slide order, so three slides with the UIDs
  // a, b and c give "a,b,c", and item 1 of each revision list belongs to b.
  D.SlideUIDs = Presentation->SlideCount() > 0 ? UIDs->DelimitedText() : String();
  return D;
}

// Sets the song's properties and the per-slide identities, but neither creates slides nor applies
// Words. The slides must therefore exist before the call, which is why
// CreateUpdateSongPresentation builds the missing ones first.
void TkvPresentationsLoader::SongDataToPresentation(const TkvSongData& SongData, TkvPresentation* Presentation) {
  Presentation->SetUID(SongData.ItemUID);
  Presentation->SetGlobalUID(SongData.GlobalUID);
  Presentation->SetDescription(SongData.Description);
  Presentation->SetTags(SongData.Tags);
  Presentation->SetVendorID(SongData.VendorID);
  Presentation->Setdbid(SongData.PresentationID);
  Presentation->SetTitle(SongData.Title);
  Presentation->SetAuthor(SongData.Author);
  Presentation->SetCopyright(SongData.Copyright);
  Presentation->SetAdministrator(SongData.Administrator);
  Presentation->SetReferenceNumber(SongData.ReferenceNumber);
  Presentation->SetProviderID(SongData.ProviderID);
  Presentation->SetLayoutRev(SongData.LayoutRev);
  Presentation->SetThumbDesiredRev(SongData.Revision);
  TkvLockScope<TkvPresentation> Lock(Presentation);
  TkvPresentationLoadScope Load(Presentation);
  auto UIDs = CommaList();
  UIDs->SetDelimitedText(SongData.SlideUIDs);
  // The vectors are put into TkvInt64List objects because GetiListValue, which supplies the
  // fallback for short lists, takes that type.
  TkvInt64List Layouts, Revisions;
  Layouts.Assign(SongData.SlideLayoutRevs);
  Revisions.Assign(SongData.SlideRevisions);
  for (int32_t I = 0; I < Presentation->SlideCount(); ++I) {
    TkvSlide* S = Presentation->Slides(I);
    // A slide beyond the stored UIDs keeps the UID it has, while its revisions still come from the
    // clamped lists. With three slides, two UIDs and the layout revisions 10 and 11, the third
    // slide keeps its UID and gets layout revision 11.
    if (I < UIDs->Count()) S->SetUID(UIDs->Strings(I));
    S->SetLayoutRev(GetiListValue(Layouts, I));
    S->SetThumbDesiredRev(GetiListValue(Revisions, I));
  }
}

// Reads the data set's current record by column name and does not move to another one. Columns
// missing from the query become empty strings, zeros or empty lists, so one reader serves queries
// with and without the word columns.
TkvSongData TkvPresentationsLoader::SongDataSetToSongData(const TkvDataSet& DataSet) {
  TkvSongData D;
  D.RowID = Int(DataSet.FindField(u"rowid"));
  D.PresentationID = Int(DataSet.FindField(u"presentation_id"));
  D.ItemUID = Str(DataSet.FindField(u"song_item_uid"));
  D.GlobalUID = Str(DataSet.FindField(u"song_uid"));
  D.LayoutRev = Int(DataSet.FindField(u"layout_revision"));
  D.Revision = Int(DataSet.FindField(u"revision"));
  D.Title = JoinLinesWithSpaces(Str(DataSet.FindField(u"title")));
  D.Author = JoinLinesWithSpaces(Str(DataSet.FindField(u"author")));
  D.Copyright = JoinLinesWithSpaces(Str(DataSet.FindField(u"copyright")));
  D.Administrator = JoinLinesWithSpaces(Str(DataSet.FindField(u"administrator")));
  D.ReferenceNumber = JoinLinesWithSpaces(Str(DataSet.FindField(u"reference_number")));
  D.ProviderID = static_cast<int32_t>(Int(DataSet.FindField(u"provider_id")));
  D.Description = Str(DataSet.FindField(u"description"));
  D.Tags = Str(DataSet.FindField(u"tags"));
  D.VendorID = Int(DataSet.FindField(u"vendor_id"));
  D.Words = Str(DataSet.FindField(u"words"));
  D.SlideUIDs = Str(DataSet.FindField(u"slide_uids"));
  D.SlideLayoutRevs = ListOf(DataSet.FindField(u"slide_layout_revisions"));
  D.SlideRevisions = ListOf(DataSet.FindField(u"slide_revisions"));
  return D;
}

// Fills the columns that the data set has and passes over the others, so sets with different
// column selections can be used. It does not write rowid, and it neither starts an edit nor posts
// one, so that remains with the caller.
void TkvPresentationsLoader::SongDataToSongDataSet(const TkvSongData& SongData, TkvDataSet& DataSet) {
  auto SetStr = [&](const Char* Name, const String& Value) {
    if (TkvField* F = DataSet.FindField(Name)) F->SetAsString(Value);
  };
  auto SetInt = [&](const Char* Name, int64_t Value) {
    if (TkvField* F = DataSet.FindField(Name)) F->SetAsInt64(Value);
  };
  SetStr(u"song_item_uid", SongData.ItemUID);
  SetStr(u"song_uid", SongData.GlobalUID);
  SetStr(u"title", SongData.Title);
  SetStr(u"author", SongData.Author);
  SetStr(u"copyright", SongData.Copyright);
  SetStr(u"administrator", SongData.Administrator);
  SetStr(u"reference_number", SongData.ReferenceNumber);
  SetInt(u"provider_id", SongData.ProviderID);
  SetInt(u"layout_revision", SongData.LayoutRev);
  SetInt(u"revision", SongData.Revision);
  SetInt(u"presentation_id", SongData.PresentationID);
  SetStr(u"description", SongData.Description);
  SetStr(u"tags", SongData.Tags);
  SetInt(u"vendor_id", SongData.VendorID);
  SongDataToSongWordsDataSet(SongData, DataSet);
}

// Kept apart from the song columns because these four values live in the word table. A record set
// of that table alone can be filled here, while SongDataToSongDataSet calls it for sets that hold
// both.
void TkvPresentationsLoader::SongDataToSongWordsDataSet(const TkvSongData& SongData, TkvDataSet& DataSet) {
  if (TkvField* F = DataSet.FindField(u"words")) F->SetAsString(SongData.Words);
  if (TkvField* F = DataSet.FindField(u"slide_uids")) F->SetAsString(SongData.SlideUIDs);
  SetList(DataSet.FindField(u"slide_layout_revisions"), SongData.SlideLayoutRevs);
  SetList(DataSet.FindField(u"slide_revisions"), SongData.SlideRevisions);
}

// Reads one song by row ID. WantWords fills two places in the statement, the extra columns and the
// join they need, so both have to change together. Without it the word fields of the result are
// empty.
TkvSongData TkvPresentationsLoader::SongDBToSongData(TkvSQLDB& DB, int64_t RowID, bool WantWords) {
  const String SQL = SQLFormat(
      u"SELECT song.rowid, song.song_item_uid, song.song_uid, song.title, song.author, song.copyright, "
      u"song.administrator, song.description, song.tags, song.reference_number, song.provider_id, song.vendor_id, "
      u"song.presentation_id, song.layout_revision, song.revision %s FROM song %s WHERE song.rowid=%d LIMIT 1",
      {WantWords ? String(u",word.words,word.slide_uids,word.slide_layout_revisions,word.slide_revisions") : String(),
       WantWords ? String(u"LEFT JOIN word ON song.rowid=word.song_id ") : String(), RowID});
  std::unique_ptr<TkvDataSet> Set = DB.ExecSQLResultTable(SQL);
  // A missing song is reported as a default record and not as an exception. SongToPresentationLow
  // recognises it by comparing the row ID.
  if (!Set || Set->RecordCount() == 0) return TkvSongData();
  return SongDataSetToSongData(*Set);
}

// Copies the song's properties to the presentation row linked by PresentationID; without a
// positive ID there is no such row and nothing happens. Each update also stores a new
// presentation_rev_uid, even when the other values are unchanged. Administrator, reference number
// and the words are not part of this statement.
void TkvPresentationsLoader::SongDataToPresentationDB(TkvSQLDB& DB, const TkvSongData& SongData) {
  if (SongData.PresentationID <= 0) return;
  DB.ExecSQL(
      SQLFormat(u"UPDATE presentation SET presentation_rev_uid=%s, layout_revision=%d, "
                u"thumbnail_desired_rev=%d, title=%s, author=%s, copyright=%s, description=%s, tags=%s, "
                u"vendor_id=%d WHERE rowid=%d",
                {QuotedStr(NewGUIDString()), SongData.LayoutRev, SongData.Revision, QuotedStr(SongData.Title),
                 QuotedStr(SongData.Author), QuotedStr(SongData.Copyright), QuotedStr(SongData.Description),
                 QuotedStr(SongData.Tags), SongData.VendorID, SongData.PresentationID}));
}

// ---------------------------------------------------------------------------
// Songs to presentations and back
// ---------------------------------------------------------------------------

namespace {

// An immediate transaction that is always rolled back: it only keeps other writers out while
// the rows are read together.
class TReadTransaction {
 public:
  explicit TReadTransaction(TkvSQLBase& DB) : FDB(DB) { FDB.BeginTransactionImmediate(); }
  // The destructor may run while another exception unwinds the stack, and an exception leaving it
  // would end the program. That is why a failing rollback is swallowed.
  ~TReadTransaction() {
    try {
      FDB.Rollback();
    } catch (...) {
      // The engine ended the transaction itself; nothing was written.
    }
  }
  // A copy would roll the same transaction back a second time, so copying is ruled out.
  TReadTransaction(const TReadTransaction&) = delete;
  TReadTransaction& operator=(const TReadTransaction&) = delete;

 private:
  TkvSQLBase& FDB;
};

// Returns null at each step that is missing: no element, no foreground painter, or a resource that
// is not a text resource. Callers have to test the result.
TkvTextResource* TextResourceOf(TkvSlideElement* E) {
  TkvElementPainter* P = E ? E->ForegroundPainter() : nullptr;
  return P ? dynamic_cast<TkvTextResource*>(P->Resource()) : nullptr;
}

// The copy is created in P's own theme list. Slides of P must be attached to the returned copy and
// not to Src, which belongs elsewhere and may have a different lifetime.
TkvPresentation* AddThemeCopy(TkvPresentation* P, TkvPresentation* Src) {
  TkvPresentation* Copy = P->Themes()->CreatePresentation(Src->PresentationType());
  Copy->Assign(Src, true, false);
  return Copy;
}

// A new slide at the end of P on Theme, its content the song text's slide Index.
TkvSlide* BuildSongSlide(TkvPresentation* P, TkvPresentation* Theme, const TaeRTFSong& Song, int32_t Index,
                         TkvPresentationType PresentationType) {
  TkvSlide* S = P->CreateSlide();
  TkvUpdateBatch Batch(S);
  S->SetTheme(Theme);
  S->SetThemeSlideUID(String());
  const bool Scripture = PresentationType == ptScripture;
  // The element UID is more than a label: PresentationToRTF collects text only from CONTENT_SONG,
  // and ThemeToPresentationLow recognises a scripture slide by CONTENT_SCRIPTURE.
  TkvSlideElement* Content =
      TkvPresentationsLoaderOps::CreateTextElement(S, Scripture ? u"CONTENT_SCRIPTURE" : u"CONTENT_SONG");
  Content->SetElementStyleType(Scripture ? estScripture : estSong);
  if (TkvTextResource* Text = TextResourceOf(Content)) Text->RTFSongToResource(Song, Index);
  Content->AddMasterOverride(mofText, false);
  if (!Scripture) {
    TkvSlideElement* Copyright = TkvPresentationsLoaderOps::CreateTextElement(S, u"COPYRIGHT");
    Copyright->SetElementStyleType(estCopyright);
    Copyright->UpdateCopyrightInfo();
    Copyright->AddMasterOverride(mofText, false);
  }
  return S;
}

}  // namespace

void TkvPresentationsLoader::CreateUpdateSongPresentation(TkvPresentationList* PresentationList,
                                                          TkvPresentation*& Presentation, TkvPresentation* GlobalTheme,
                                                          TkvPresentation* DefaultTheme, const TkvSongData& SongData,
                                                          TkvPresentationType PresentationType) {
  // Presentation is both input and output. When it is null, a new one is created in the list, or
  // free-standing without a list, in which case the caller has to delete it. An existing
  // presentation keeps its slides and their text: only its properties and slide identities are
  // updated, and slides it lacks are added.
  TkvShowControllerBracket Bracket(PresentationList);
  const bool IsNew = Presentation == nullptr;
  if (IsNew) {
    Presentation = PresentationList != nullptr ? PresentationList->CreatePresentation(PresentationType)
                                               : new TkvPresentation(nullptr, PresentationType);
  }
  TkvPresentation* P = Presentation;

  TaeRTFSong Song;
  Song.SetPresentationType(PresentationType);
  // Words may hold plain text or RTF, and PlainText decides which reader is used.
  // PresentationToSongData produces RTF.
  if (SongData.PlainText)
    Song.SetText(SongData.Words);
  else
    Song.SetRTF(SongData.Words);

  // An existing presentation holds its own copy of the default theme, so the copy is looked up by
  // UID and revision UID. If that exact revision is not there, Theme stays null and the connection
  // is repaired after the slides are built.
  TkvPresentation* Theme = DefaultTheme != nullptr
                               ? P->Themes()->FindPresentationByUID(DefaultTheme->UID(), DefaultTheme->RevUID())
                               : nullptr;

  std::vector<TkvSlide*> Built;
  {
    TkvPresentationLoadScope Load(P);
    if (IsNew) {
      // A new presentation receives copies of both themes when both are given. The default theme
      // comes second and so replaces the global one as the theme of the new slides.
      if (GlobalTheme != nullptr) Theme = AddThemeCopy(P, GlobalTheme);
      if (DefaultTheme != nullptr) {
        Theme = AddThemeCopy(P, DefaultTheme);
        Theme->FixThemeConnection(true);
      }
    }
    // An empty song still gets one slide. Only missing slides are built: a stored layout of 2
    // slides and a text of 4 gives First 2 and Wanted 4, so slides 2 and 3 are added. When the
    // text has fewer slides than the layout, the loop does not run and none is removed.
    const int32_t Wanted = std::max(Song.SlideCount(), 1);
    const int32_t First = IsNew ? 0 : P->SlideCount();
    for (int32_t I = First; I < Wanted; ++I) Built.push_back(BuildSongSlide(P, Theme, Song, I, PresentationType));
    if (!Built.empty() && Theme == nullptr) P->FixThemeConnection(true);
    // This comes after the building loop because it assigns UIDs and revisions only to slides that
    // already exist.
    SongDataToPresentation(SongData, P);
    // The new slides' copyright line was made before the song's title, author and copyright
    // reached the presentation: it is written again from them.
    for (TkvSlide* S : Built) S->UpdateCopyrightInfo();
  }
}

// Builds a presentation from a song row: the stored layout is loaded first if there is one, then
// CreateUpdateSongPresentation applies the song's data to it or builds everything from the words.
// The result is null when the song does not exist.
TkvPresentation* TkvPresentationsLoader::SongToPresentationLow(TlmFileMgr* lmFileMgr,
                                                               TkvPresentationList* PresentationList, TkvSQLDB& SongDB,
                                                               int64_t RowID, TkvPresentation* GlobalTheme,
                                                               TkvPresentation* DefaultTheme) {
  TkvShowControllerBracket Bracket(PresentationList);
  // The transaction starts before the song row is read and lasts until the function returns, so
  // the song and its presentation rows come from the same state of the database.
  TReadTransaction Transaction(SongDB);
  const TkvSongData Data = SongDBToSongData(SongDB, RowID, true);
  // A missing song yields a default record whose row ID does not match the requested one. Row ID 0
  // is tested separately because a default record could match it.
  if (Data.RowID != RowID || RowID == 0) return nullptr;

  TkvPresentation* P = nullptr;
  if (Data.PresentationID > 0) {
    TlmFileMgr* FM = lmFileMgr != nullptr ? lmFileMgr : GetFileMgr();
    const String MediaPath = FM != nullptr ? FM->MediaDataPath() : String();
    // The count before loading marks which entries belong to this attempt. If it was 3 and a
    // failed load leaves 5, the items at 4 and 3 are deleted and the earlier ones stay.
    const int32_t Before = PresentationList != nullptr ? PresentationList->Count() : 0;
    try {
      P = DBToPresentationLow(FM, PresentationList, &SongDB, String(), GlobalTheme, DefaultTheme, MediaPath, String(),
                              Data.PresentationID, false, false);
    } catch (const Exception&) {
      // A layout the reader refuses counts as none: what it left in the list goes.
      P = nullptr;
      // The loop deletes from the end and ends only because deleting a presentation also takes it
      // out of its list. With P null again, the song is then built from its words alone.
      if (PresentationList != nullptr)
        while (PresentationList->Count() > Before) delete PresentationList->Items(PresentationList->Count() - 1);
    }
  }
  CreateUpdateSongPresentation(PresentationList, P, GlobalTheme, DefaultTheme, Data, ptSong);
  return P;
}

TkvPresentation* TkvPresentationsLoader::SongToPresentation(TlmFileMgr* lmFileMgr,
                                                            TkvPresentationList* PresentationList,
                                                            const String& DataPath, int64_t RowID,
                                                            TkvPresentation* GlobalTheme,
                                                            TkvPresentation* DefaultTheme) {
  TkvPresentationsLoader Loader;
  // The song database has to be opened first, because the next line dereferences FSongDB. The
  // loader and its database live only for this call.
  Loader.InitSongLoading(DataPath, false, false);
  return Loader.SongToPresentationLow(lmFileMgr, PresentationList, *Loader.FSongDB, RowID, GlobalTheme, DefaultTheme);
}

void TkvPresentationsLoader::SongToDBLow(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, int64_t RowID, int32_t OrderIndex,
                                         TkvPresentation* GlobalTheme, TkvPresentation* DefaultTheme, bool ForceNew,
                                         bool StandAloneDB) {
  // Both the song database and the show controller are needed, since the presentation is built in
  // the controller's list before it is written.
  if (!FSongDB || !FShowController) throw EInvalidOperation(u"The song loading is not initialised");
  // The presentation is only an intermediate step: the unique_ptr deletes it when the function
  // ends, also when writing throws. A song that is not found leaves DB untouched and raises no
  // error.
  std::unique_ptr<TkvPresentation> P(SongToPresentationLow(lmFileMgr, FShowController->PresentationList(), *FSongDB,
                                                           RowID, GlobalTheme, DefaultTheme));
  if (!P) return;
  PresentationToDBLow(lmFileMgr, DB, P.get(), 0, OrderIndex, ForceNew, StandAloneDB);
}

int64_t TkvPresentationsLoader::PresentationToSongLow(TlmFileMgr* lmFileMgr, TkvPresentation* Presentation,
                                                      int64_t SongID, bool HandleExceptions) {
  // Unlike SongToDBLow, this needs only the song database, as the presentation is supplied by the
  // caller.
  if (!FSongDB) throw EInvalidOperation(u"The song loading is not initialised");
  return PresentationToSongDB(lmFileMgr, Presentation, *FSongDB, SongID, HandleExceptions);
}

int64_t TkvPresentationsLoader::PresentationToSong(TlmFileMgr* lmFileMgr, TkvPresentation* Presentation,
                                                   const String& DataPath, int64_t SongID) {
  TkvPresentationsLoader Loader;
  Loader.InitSongLoading(DataPath, false, true);
  return Loader.PresentationToSongLow(lmFileMgr, Presentation, SongID, true);
}

// ---------------------------------------------------------------------------
// The song's content hash
// ---------------------------------------------------------------------------

String TkvPresentationsLoader::SongDBToHash(TkvSQLBase& DB, int64_t RowID) {
  // The hash covers the item UID and the two revisions, not the title or the words, so an edit
  // changes it only if one of those three values changes too. The order of the columns is part of
  // the result: reordering them would change the hashes of existing songs.
  std::unique_ptr<TkvDataSet> Row = DB.ExecSQLResultTable(
      SQLFormat(u"SELECT song_item_uid, layout_revision, revision FROM song WHERE rowid=%d LIMIT 1", {RowID}));
  String Text;
  if (Row && Row->RecordCount() > 0) {
    Row->SetRecNo(1);
    // The three values are joined without a separator, so item UID "A", layout revision 4 and
    // revision 9 give the text "A49". If the row is missing, Text stays empty and the hash of an
    // empty text is returned instead of an error.
    for (int32_t I = 0; I < 3; ++I) Text += Row->GetField(I)->AsString();
  }
  return HashString(1, Text);
}
