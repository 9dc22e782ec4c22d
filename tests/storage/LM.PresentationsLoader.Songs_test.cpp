// The song data record between song presentations, song rows and presentation rows, on real
// song databases.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "../model/ModelTestSupport.h"
#include "KV.DataSet.h"
#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;

TEST(SongData, ListValuesRepeatTheLastAndDefaultToOne) {
  TkvInt64List L;
  EXPECT_EQ(TkvPresentationsLoader::GetiListValue(L, 0), 1);
  EXPECT_EQ(TkvPresentationsLoader::GetiListValue(L, 5), 1);
  L.Add(7);
  L.Add(9);
  EXPECT_EQ(TkvPresentationsLoader::GetiListValue(L, 0), 7);
  EXPECT_EQ(TkvPresentationsLoader::GetiListValue(L, 1), 9);
  EXPECT_EQ(TkvPresentationsLoader::GetiListValue(L, 4), 9);
}

TEST(SongData, PresentationAndRecordBothWays) {
  InitPresentationsLoader();
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  for (const Char* UID : {u"S1", u"S2", u"S3"}) AddSlide(P, UID);

  TkvSongData D;
  D.RowID = 12;
  D.ItemUID = u"ITEM";
  D.GlobalUID = u"GLOBAL-UID";
  D.Title = u"Amazing Grace";
  D.Author = u"Newton";
  D.Copyright = u"Public";
  D.Administrator = u"Admin";
  D.Description = u"Desc";
  D.Tags = u"tag";
  D.ReferenceNumber = u"R1";
  D.ProviderID = 3;
  D.VendorID = 44;
  D.PresentationID = 8;
  D.LayoutRev = 500;
  D.Revision = 600;
  // Fewer uids than slides: the third keeps its own. One layout revision for all three; no
  // thumbnail revisions gives 1 each.
  D.SlideUIDs = u"A,B";
  D.SlideLayoutRevs = {77};
  TkvPresentationsLoader::SongDataToPresentation(D, P);
  EXPECT_EQ(P->UID(), u"ITEM");
  EXPECT_EQ(P->Title(), u"Amazing Grace");
  EXPECT_EQ(P->dbid(), 8);
  EXPECT_EQ(P->Slides(0)->UID(), u"A");
  EXPECT_EQ(P->Slides(1)->UID(), u"B");
  EXPECT_EQ(P->Slides(2)->UID(), u"S3");
  for (int32_t I = 0; I < 3; ++I) {
    EXPECT_EQ(P->Slides(I)->LayoutRev(), 77) << I;
    EXPECT_EQ(P->Slides(I)->ThumbDesiredRev(), 1) << I;
  }

  TkvSongData Base;
  Base.RowID = 99;
  Base.PlainText = true;
  TkvSongData Back = TkvPresentationsLoader::PresentationToSongData(P, Base);
  EXPECT_EQ(Back.RowID, 99);
  EXPECT_TRUE(Back.PlainText);
  EXPECT_EQ(Back.ItemUID, u"ITEM");
  EXPECT_EQ(Back.GlobalUID, u"GLOBAL-UID");
  EXPECT_EQ(Back.Administrator, u"Admin");
  EXPECT_EQ(Back.ProviderID, 3);
  EXPECT_EQ(Back.VendorID, 44);
  EXPECT_EQ(Back.PresentationID, 8);
  EXPECT_EQ(Back.SlideUIDs, u"A,B,S3");
  EXPECT_EQ(Back.SlideLayoutRevs, (std::vector<uint64_t>{77, 77, 77}));
  EXPECT_EQ(Back.SlideRevisions, (std::vector<uint64_t>{1, 1, 1}));
  EXPECT_EQ(Back.Words, TkvPresentationsLoader::PresentationToRTF(P));

  // No slides: empty slide fields.
  TkvPresentation* Empty = SC.List()->CreatePresentation(ptSong);
  TkvSongData None = TkvPresentationsLoader::PresentationToSongData(Empty);
  EXPECT_EQ(None.SlideUIDs, u"");
  EXPECT_TRUE(None.SlideLayoutRevs.empty());
  EXPECT_TRUE(None.SlideRevisions.empty());
}

class SongDataDB : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitPresentationsLoader();
    namespace fs = std::filesystem;
    const std::string Data = lmrtest::MakeTempDir("songdata") + "/data/";
    fs::create_directories(Data);
    for (int32_t I : {0, 1, 2, 11})
      ASSERT_TRUE(TlmDatabase::CreateDB(I, UTF8ToUTF16(Data) + TlmDatabase::DBFileName(I), u""));
    DB = TkvPresentationsLoader::OpenSongDB(UTF8ToUTF16(Data), false, false);
    DB->ExecSQL(
        u"INSERT INTO song (rowid, song_item_uid, song_uid, title, author, copyright, administrator, description, "
        u"tags, reference_number, provider_id, vendor_id, presentation_id, layout_revision, revision) VALUES "
        u"(5, 'ITEM', 'G', 'Two' || char(10) || 'Lines', ' ' || char(10) || ' ', 'C', 'A', 'D', 'T', "
        u"'R', 2, 3, 4, 10, 11)");
    DB->ExecSQL(u"INSERT INTO word (song_id, words, slide_uids) VALUES (5, '{\\rtf1 x}', 'A,B')");
  }
  std::unique_ptr<TkvSQLDB> DB;
};

TEST_F(SongDataDB, SongRowsWithAndWithoutWords) {
  TkvSongData D = TkvPresentationsLoader::SongDBToSongData(*DB, 5, true);
  EXPECT_EQ(D.RowID, 5);
  EXPECT_EQ(D.ItemUID, u"ITEM");
  EXPECT_EQ(D.Title, u"Two Lines");
  EXPECT_EQ(D.Author, u"");
  EXPECT_EQ(D.ProviderID, 2);
  EXPECT_EQ(D.VendorID, 3);
  EXPECT_EQ(D.PresentationID, 4);
  EXPECT_EQ(D.LayoutRev, 10);
  EXPECT_EQ(D.Revision, 11);
  EXPECT_EQ(D.Words, u"{\\rtf1 x}");
  EXPECT_EQ(D.SlideUIDs, u"A,B");

  TkvSongData W = TkvPresentationsLoader::SongDBToSongData(*DB, 5, false);
  EXPECT_EQ(W.Title, u"Two Lines");
  EXPECT_EQ(W.Words, u"");
  EXPECT_EQ(W.SlideUIDs, u"");
  EXPECT_TRUE(W.SlideLayoutRevs.empty());

  TkvSongData Missing = TkvPresentationsLoader::SongDBToSongData(*DB, 77, true);
  EXPECT_EQ(Missing.RowID, 0);
  EXPECT_EQ(Missing.Title, u"");
}

TEST_F(SongDataDB, PresentationRowsTakeTheRecordOnlyWithAnId) {
  DB->ExecSQL(u"CREATE TABLE presentation (presentation_rev_uid TEXT, layout_revision INTEGER, "
              u"thumbnail_desired_rev INTEGER, title TEXT, author TEXT, copyright TEXT, description TEXT, tags TEXT, "
              u"vendor_id INTEGER)");
  DB->ExecSQL(u"INSERT INTO presentation (rowid, title, presentation_rev_uid) VALUES (3, 'old', 'R0')");
  TkvSongData D;
  D.Title = u"It's new";
  D.LayoutRev = 21;
  D.Revision = 22;
  D.VendorID = 23;
  TkvPresentationsLoader::SongDataToPresentationDB(*DB, D);  // PresentationID 0: nothing
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM presentation WHERE title='old'"), 1);
  D.PresentationID = 3;
  TkvPresentationsLoader::SongDataToPresentationDB(*DB, D);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM presentation WHERE title='It''s new' AND "
                                 u"layout_revision=21 AND thumbnail_desired_rev=22 AND vendor_id=23"),
            1);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM presentation WHERE presentation_rev_uid='R0'"), 0);
}

TEST_F(SongDataDB, RecordSetsBothWaysWithAndWithoutOptionalColumns) {
  std::unique_ptr<TkvDataSet> Set = DB->ExecSQLResultTable(
      u"SELECT song.rowid, song.*, word.words, word.slide_uids, word.slide_layout_revisions, word.slide_revisions "
      u"FROM song LEFT JOIN word ON song.rowid=word.song_id WHERE song.rowid=5");
  ASSERT_EQ(Set->RecordCount(), 1);
  TkvSongData D = TkvPresentationsLoader::SongDataSetToSongData(*Set);
  D.Title = u"Changed";
  D.Tags = u"new tags";
  D.SlideLayoutRevs = {4, 5};
  D.SlideRevisions = {6};
  TkvPresentationsLoader::SongDataToSongDataSet(D, *Set);
  TkvField* Layouts = Set->FindField(u"slide_layout_revisions");
  ASSERT_NE(Layouts, nullptr);
  EXPECT_TRUE(Layouts->Modified());
  TkvSongData Back = TkvPresentationsLoader::SongDataSetToSongData(*Set);
  EXPECT_EQ(Back.Title, u"Changed");
  EXPECT_EQ(Back.Tags, u"new tags");
  EXPECT_EQ(Back.ItemUID, u"ITEM");
  EXPECT_EQ(Back.Words, u"{\\rtf1 x}");
  EXPECT_EQ(Back.SlideLayoutRevs, (std::vector<uint64_t>{4, 5}));
  EXPECT_EQ(Back.SlideRevisions, (std::vector<uint64_t>{6}));

  // A set without the optional columns: they read as empty and are passed over on writing.
  std::unique_ptr<TkvDataSet> Narrow =
      DB->ExecSQLResultTable(u"SELECT rowid, song_item_uid, title FROM song WHERE rowid=5");
  TkvSongData N = TkvPresentationsLoader::SongDataSetToSongData(*Narrow);
  EXPECT_EQ(N.RowID, 5);
  EXPECT_EQ(N.Tags, u"");
  EXPECT_EQ(N.VendorID, 0);
  EXPECT_TRUE(N.SlideRevisions.empty());
  EXPECT_NO_THROW(TkvPresentationsLoader::SongDataToSongDataSet(D, *Narrow));
  EXPECT_EQ(Narrow->FindField(u"title")->AsString(), u"Changed");
}

}  // namespace
