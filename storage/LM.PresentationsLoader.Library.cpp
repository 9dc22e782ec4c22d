// Search words of library items and fresh revisions of stored presentations; the content
// hashes of media and presentation rows and of presentations in memory; the row ids a
// presentation carries into the database.
#include <initializer_list>
#include <memory>

#include "KV.AdvEditUtils.h"
#include "KV.DataSet.h"
#include "KV.FileUtils.h"
#include "KV.GUID.h"
#include "KV.Int64List.h"
#include "KV.SQLBase.h"
#include "KV.SQLDB.h"
#include "KV.WordKeys.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsUtils.h"
#include "LM.SlideElementImage.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

String FieldText(TkvDataSet& Set, const String& Name) {
  TkvField* F = Set.FindField(Name);
  return F && !F->IsNull() ? F->AsString() : String();
}

// Deletes the item's old words, then stores the words of the texts with their flags.
void StoreWords(TkvSQLDB& DB, int64_t FileID, const std::vector<std::pair<String, int32_t>>& Texts) {
  DB.ExecSQL(SQLFormat(u"DELETE FROM word_key WHERE link_id=%d", {FileID}));
  TStringList List(dupIgnore, true, false);
  for (const auto& [Text, Flag] : Texts) SplitWordsToList(Text, Flag, List);
  AddWordKeys(DB, FileID, List);
}

}  // namespace

void TkvPresentationsLoader::AddFileWords(TkvSQLDB& DB, TkvDataSet& DataSet, int64_t FileID, const String& Words) {
  StoreWords(DB, FileID,
             {{FieldText(DataSet, u"title"), 2},
              {FieldText(DataSet, u"author"), 4},
              {FieldText(DataSet, u"copyright"), 8},
              {FieldText(DataSet, u"filename"), 64},
              {FieldText(DataSet, u"description"), 16},
              {FieldText(DataSet, u"tags"), 32},
              {FieldText(DataSet, u"folder"), 128},
              {Words, 1}});
}

void TkvPresentationsLoader::AddFileWords(TkvSQLDB& DB, TkvShowResource* Resource, int64_t FileID,
                                          const String& Words) {
  std::vector<std::pair<String, int32_t>> Texts = {{Resource->Title(), 2},     {Resource->Author(), 4},
                                                   {Resource->Copyright(), 8}, {Resource->Description(), 16},
                                                   {Resource->Tags(), 32},     {Words, 1}};
  if (auto* Image = dynamic_cast<TkvImageResource*>(Resource)) {
    const String FileName = Image->FileName();
    Texts.emplace_back(ExtractFileName(FileName), 64);
    if (TlmFileMgr* FM = GetFileMgr()) Texts.emplace_back(ExtractPathExcludingRelative(*FM, FileName), 128);
  }
  StoreWords(DB, FileID, Texts);
}

void TkvPresentationsLoader::UpdatePresentationRevisionsFromRowID(TkvSQLDB& DB, int64_t RowID) {
  DB.ExecSQL(SQLFormat(u"UPDATE presentation SET thumbnail_desired_rev=%d WHERE rowid=%d;",
                       {GetGlobalGUID()->GetSeq64Int(), RowID}));
  std::unique_ptr<TkvDataSet> Slides =
      DB.ExecSQLResultTable(SQLFormat(u"SELECT rowid FROM slide WHERE presentation_id=%d;", {RowID}));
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

int32_t TkvPresentationsLoader::UpdateSongRevisionsFromList(TkvSQLDB& DB, const std::vector<int64_t>& SongList) {
  int32_t Changed = 0;
  for (int64_t ID : SongList) {
    const String SQL =
        SQLFormat(u"UPDATE %s.song SET revision=%d WHERE rowid=%d;",
                  {DB.SQLDBPrefix(u"songs"), GetGlobalGUID()->GetSeq64Int(), ID}) +
        SQLFormat(u"UPDATE %s.word SET slide_revisions=? WHERE song_id=%d;", {DB.SQLDBPrefix(u"songwords"), ID});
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
  if (DataSetList.empty() || DataSetList.front() == nullptr)
    throw EListError(Format(u"List index out of bounds (%d)", {0}));
  TkvDataSet& Set = *DataSetList.front();
  std::vector<std::pair<String, int32_t>> Texts = {
      {FieldText(Set, u"title"), 2},        {FieldText(Set, u"author"), 4}, {FieldText(Set, u"copyright"), 8},
      {FieldText(Set, u"description"), 16}, {FieldText(Set, u"tags"), 32},  {Words, 1}};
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
bool HashesRevUID(int64_t PresentationType) {
  switch (PresentationType) {
    case ptPresentation:
    case ptPowerPoint:
    case ptTheme:
    case ptPresentationTheme:
    case ptSongTheme:
    case ptScriptureTheme: return true;
    default: return false;
  }
}

// The first row of SQL, its fields as the data layer gives them (Fields in that order).
String RowText(TkvSQLBase& DB, const String& SQL, std::initializer_list<int32_t> Fields) {
  std::unique_ptr<TkvDataSet> Row = DB.ExecSQLResultTable(SQL);
  String Text;
  if (!Row || Row->RecordCount() == 0) return Text;
  Row->SetRecNo(1);
  for (int32_t I : Fields) Text += Row->GetField(I)->AsString();
  return Text;
}

}  // namespace

String TkvPresentationsLoader::MediaDBToHash(TkvSQLBase& DB, int64_t RowID) {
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
    Text = Row->GetField(1)->AsString() + Row->GetField(3)->AsString() + Row->GetField(4)->AsString();
    TkvField* Type = Row->GetField(0);
    if (!Type->IsNull() && HashesRevUID(Type->AsInt64())) Text += Row->GetField(2)->AsString();
  }
  return HashString(1, Text);
}

String TkvPresentationsLoader::PresentationToHash(TkvPresentation* Presentation) {
  if (Presentation == nullptr) return String();
  String Text = Presentation->UID() + IntToStr(Presentation->LayoutRev()) + IntToStr(Presentation->ThumbDesiredRev());
  if (HashesRevUID(Presentation->PresentationType())) Text += Presentation->RevUID();
  return HashString(1, Text);
}

void TkvPresentationsLoader::AssignRowIDs(TkvPresentation* NewPresentation, TkvPresentation* OldPresentation) {
  NewPresentation->Setdbid(OldPresentation->dbid());
  const int32_t OldCount = OldPresentation->SlideCount();
  const int32_t NewCount = NewPresentation->SlideCount();
  for (int32_t I = 0; I < NewCount; ++I)
    NewPresentation->Slides(I)->SetRowID(I < OldCount ? OldPresentation->Slides(I)->RowID() : NewTempRowID());
}

void TkvPresentationsLoader::CleanRowIDs(TkvPresentation* Presentation) {
  Presentation->Setdbid(0);
  for (int32_t I = 0; I < Presentation->SlideCount(); ++I) Presentation->Slides(I)->SetRowID(NewTempRowID());
}
