// The song data record: between song presentations, song record sets, song rows and the
// presentation rows that hold songs.
#include <memory>

#include "KV.AdvEditUtils.h"
#include "KV.DataSet.h"
#include "KV.Int64List.h"
#include "KV.SQLBase.h"
#include "KV.SQLDB.h"
#include "KV.Utils.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

std::unique_ptr<TStringList> CommaList() {
  auto L = std::make_unique<TStringList>();
  L->SetDelimiter(u',');
  L->SetStrictDelimiter(true);
  return L;
}

// A presentation's load batch for the length of a scope.
class TSongLoadBatch {
 public:
  explicit TSongLoadBatch(TkvPresentation* P) : FP(P) { FP->BeginLoad(); }
  ~TSongLoadBatch() { FP->EndLoad(); }
  TSongLoadBatch(const TSongLoadBatch&) = delete;
  TSongLoadBatch& operator=(const TSongLoadBatch&) = delete;

 private:
  TkvPresentation* FP;
};

String Str(TkvField* F) { return F && !F->IsNull() ? F->AsString() : String(); }
int64_t Int(TkvField* F) { return F && !F->IsNull() ? F->AsInt64() : 0; }

std::vector<uint64_t> ListOf(TkvField* F) {
  std::vector<uint64_t> R;
  TkvInt64List* L = F ? F->GetInt64List() : nullptr;
  if (L) R.assign(L->Items(), L->Items() + L->Count());
  return R;
}

void SetList(TkvField* F, const std::vector<uint64_t>& Values) {
  if (!F) return;
  if (TkvInt64List* L = F->GetInt64List()) L->Assign(Values);
  F->SetModified(true);
}

}  // namespace

int64_t TkvPresentationsLoader::GetiListValue(const TkvInt64List& List, int32_t Index) {
  if (List.Count() == 0) return 1;
  if (Index < 0) Index = 0;
  if (Index >= List.Count()) Index = List.Count() - 1;
  return static_cast<int64_t>(List.Items()[Index]);
}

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
  TSongLoadBatch Load(Presentation);
  auto UIDs = CommaList();
  D.SlideLayoutRevs.clear();
  D.SlideRevisions.clear();
  for (int32_t I = 0; I < Presentation->SlideCount(); ++I) {
    TkvSlide* S = Presentation->Slides(I);
    UIDs->Add(S->UID());
    D.SlideLayoutRevs.push_back(static_cast<uint64_t>(S->LayoutRev()));
    D.SlideRevisions.push_back(static_cast<uint64_t>(S->ThumbDesiredRev()));
  }
  D.SlideUIDs = Presentation->SlideCount() > 0 ? UIDs->DelimitedText() : String();
  return D;
}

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
  TSongLoadBatch Load(Presentation);
  auto UIDs = CommaList();
  UIDs->SetDelimitedText(SongData.SlideUIDs);
  TkvInt64List Layouts, Revisions;
  Layouts.Assign(SongData.SlideLayoutRevs);
  Revisions.Assign(SongData.SlideRevisions);
  for (int32_t I = 0; I < Presentation->SlideCount(); ++I) {
    TkvSlide* S = Presentation->Slides(I);
    if (I < UIDs->Count()) S->SetUID(UIDs->Strings(I));
    S->SetLayoutRev(GetiListValue(Layouts, I));
    S->SetThumbDesiredRev(GetiListValue(Revisions, I));
  }
}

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

void TkvPresentationsLoader::SongDataToSongWordsDataSet(const TkvSongData& SongData, TkvDataSet& DataSet) {
  if (TkvField* F = DataSet.FindField(u"words")) F->SetAsString(SongData.Words);
  if (TkvField* F = DataSet.FindField(u"slide_uids")) F->SetAsString(SongData.SlideUIDs);
  SetList(DataSet.FindField(u"slide_layout_revisions"), SongData.SlideLayoutRevs);
  SetList(DataSet.FindField(u"slide_revisions"), SongData.SlideRevisions);
}

TkvSongData TkvPresentationsLoader::SongDBToSongData(TkvSQLDB& DB, int64_t RowID, bool WantWords) {
  const String SQL = SQLFormat(
      u"SELECT song.rowid, song.song_item_uid, song.song_uid, song.title, song.author, song.copyright, "
      u"song.administrator, song.description, song.tags, song.reference_number, song.provider_id, song.vendor_id, "
      u"song.presentation_id, song.layout_revision, song.revision %s FROM song %s WHERE song.rowid=%d LIMIT 1",
      {WantWords ? String(u",word.words,word.slide_uids,word.slide_layout_revisions,word.slide_revisions") : String(),
       WantWords ? String(u"LEFT JOIN word ON song.rowid=word.song_id ") : String(), RowID});
  std::unique_ptr<TkvDataSet> Set = DB.ExecSQLResultTable(SQL);
  if (!Set || Set->RecordCount() == 0) return TkvSongData();
  return SongDataSetToSongData(*Set);
}

void TkvPresentationsLoader::SongDataToPresentationDB(TkvSQLDB& DB, const TkvSongData& SongData) {
  if (SongData.PresentationID <= 0) return;
  DB.ExecSQL(SQLFormat(u"UPDATE presentation SET presentation_rev_uid=%s, layout_revision=%d, "
                       u"thumbnail_desired_rev=%d, title=%s, author=%s, copyright=%s, description=%s, tags=%s, "
                       u"vendor_id=%d WHERE rowid=%d",
                       {QuotedStr(NewGUIDString()), SongData.LayoutRev, SongData.Revision, QuotedStr(SongData.Title),
                        QuotedStr(SongData.Author), QuotedStr(SongData.Copyright), QuotedStr(SongData.Description),
                        QuotedStr(SongData.Tags), SongData.VendorID, SongData.PresentationID}));
}
