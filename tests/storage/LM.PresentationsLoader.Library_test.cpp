// Search words of library items and revision bumps, on real SQLite files.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.SlideElementImage.h"
#include "TestRoot.h"

namespace {

class LoaderLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    DB = std::make_unique<TkvSQLDB>(UTF8ToUTF16(Dir + "/words.db"), false, String());
    DB->ExecSQL(u"CREATE TABLE word_list (word TEXT UNIQUE)");
    DB->ExecSQL(
        u"CREATE TABLE word_key (link_id INTEGER, word_list_id INTEGER, field_flag INTEGER, PRIMARY KEY (link_id, "
        u"word_list_id))");
  }
  // word -> flag of the item's keys.
  std::map<std::string, int64_t> Keys(int64_t LinkID) {
    std::map<std::string, int64_t> Result;
    auto T = DB->ExecSQLResultTable(SQLFormat(
        u"SELECT w.word, k.field_flag FROM word_key k JOIN word_list w ON w.rowid=k.word_list_id WHERE k.link_id=%d",
        {LinkID}));
    for (int32_t I = 1; I <= T->RecordCount(); ++I) {
      T->SetRecNo(I);
      Result[UTF16ToUTF8(T->GetField(0)->AsString())] = T->GetField(1)->AsInt64();
    }
    return Result;
  }
  std::string Dir = lmrtest::MakeTempDir("words");
  std::unique_ptr<TkvSQLDB> DB;
};

TEST_F(LoaderLibrary, RecordWordsCarryTheirFieldFlags) {
  DB->ExecSQL(
      u"CREATE TABLE media (title TEXT, author TEXT, copyright TEXT, filename TEXT, description TEXT, tags TEXT, "
      u"folder TEXT)");
  DB->ExecSQL(u"INSERT INTO media VALUES ('Amazing', 'Don''t Stop', NULL, 'rock-n-roll.mp4', '', 'amazing', 'Easter')");
  DB->ExecSQL(u"INSERT INTO word_key VALUES (7, 999, 1)");
  auto Row = DB->ExecSQLResultTable(u"SELECT * FROM media");
  Row->SetRecNo(1);
  TkvPresentationsLoader::AddFileWords(*DB, *Row, 7, u"Grace");
  const auto K = Keys(7);
  EXPECT_EQ(K.at("amazing"), 34);
  EXPECT_EQ(K.at("rock"), 64);
  EXPECT_EQ(K.at("n"), 64);
  EXPECT_EQ(K.at("roll"), 64);
  EXPECT_EQ(K.at("mp4"), 64);
  EXPECT_EQ(K.at("easter"), 128);
  EXPECT_EQ(K.at("grace"), 1);
  EXPECT_EQ(K.at("stop"), 4);
  EXPECT_EQ(K.count("don") + K.count("t"), 0u) << "the apostrophe keeps one word";
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM word_key WHERE word_list_id=999"), 0) << "old words go";

  // All texts empty: no keys at all.
  DB->ExecSQL(u"UPDATE media SET title=NULL, author=NULL, filename=NULL, tags=NULL, folder=NULL");
  Row = DB->ExecSQLResultTable(u"SELECT * FROM media");
  Row->SetRecNo(1);
  TkvPresentationsLoader::AddFileWords(*DB, *Row, 7, u"");
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM word_key WHERE link_id=7"), 0);
}

TEST_F(LoaderLibrary, ResourceWordsIncludeFileNameAndFolder) {
  auto R = std::make_unique<TkvImageResource>();
  R->SetTitle(u"Spring");
  R->SetFileName(UTF8ToUTF16(Dir + "/Easter/lily.jpg"));
  TkvPresentationsLoader::AddFileWords(*DB, R.get(), 3, u"");
  const auto K = Keys(3);
  EXPECT_EQ(K.at("spring"), 2);
  EXPECT_EQ(K.at("lily"), 64);
  EXPECT_EQ(K.at("jpg"), 64);
  EXPECT_EQ(K.at("easter"), 128);
}

// A presentation and each of its slides get revisions of their own.
TEST_F(LoaderLibrary, PresentationRevisionsAreDistinct) {
  auto P = TkvPresentationFile::CreateDBLow(UTF8ToUTF16(Dir + "/main.db"), true);
  P->ExecSQL(u"INSERT INTO presentation (presentation_uid) VALUES ('P')");
  for (int I = 0; I < 3; ++I) P->ExecSQL(u"INSERT INTO slide (presentation_id, slide_uid) VALUES (1, 'S')");
  P->ExecSQL(u"INSERT INTO presentation (presentation_uid) VALUES ('UNTOUCHED')");
  TkvPresentationsLoader::UpdatePresentationRevisionsFromList(*P, {1});
  std::set<int64_t> Revs;
  Revs.insert(P->ExecSQLResultInt(u"SELECT thumbnail_desired_rev FROM presentation WHERE rowid=1"));
  auto T = P->ExecSQLResultTable(u"SELECT thumbnail_desired_rev FROM slide");
  for (int32_t I = 1; I <= T->RecordCount(); ++I) {
    T->SetRecNo(I);
    Revs.insert(T->GetField(0)->AsInt64());
  }
  EXPECT_EQ(Revs.size(), 4u);
  EXPECT_EQ(Revs.count(1), 0u);
  EXPECT_EQ(P->ExecSQLResultInt(u"SELECT thumbnail_desired_rev FROM presentation WHERE rowid=2"), 1);
}

}  // namespace

namespace {

// Each song gets a revision of its own, different from its words' slide revisions.
TEST_F(LoaderLibrary, SongRevisions) {
  const std::string Songs = Dir + "/Songs.db", Words = Dir + "/SongWords.db";
  {
    TkvSQLDB S(UTF8ToUTF16(Songs), false, String());
    S.ExecSQL(u"CREATE TABLE song (revision INTEGER)");
    S.ExecSQL(u"INSERT INTO song VALUES (1)");
    S.ExecSQL(u"INSERT INTO song VALUES (1)");
    TkvSQLDB W(UTF8ToUTF16(Words), false, String());
    W.ExecSQL(u"CREATE TABLE word (song_id INTEGER, slide_revisions BLOB)");
    W.ExecSQL(u"INSERT INTO word VALUES (1, NULL)");
    W.ExecSQL(u"INSERT INTO word VALUES (2, NULL)");
  }
  DB->ExecSQL(u"ATTACH DATABASE '" + UTF8ToUTF16(Songs) + u"' AS songs");
  DB->ExecSQL(u"ATTACH DATABASE '" + UTF8ToUTF16(Words) + u"' AS songwords");
  EXPECT_EQ(TkvPresentationsLoader::UpdateSongRevisionsFromList(*DB, {}), 0);
  const int32_t Changed = TkvPresentationsLoader::UpdateSongRevisionsFromList(*DB, {1, 2});
  EXPECT_GE(Changed, 2);
  const int64_t R1 = DB->ExecSQLResultInt(u"SELECT revision FROM songs.song WHERE rowid=1");
  const int64_t R2 = DB->ExecSQLResultInt(u"SELECT revision FROM songs.song WHERE rowid=2");
  EXPECT_NE(R1, 1);
  EXPECT_NE(R1, R2);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM songwords.word WHERE slide_revisions IS NOT NULL"), 2);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT length(slide_revisions) >= 8 FROM songwords.word WHERE song_id=1"), 1);
}

}  // namespace

namespace {

TEST_F(LoaderLibrary, RecordSetListFormReadsTheFirstSet) {
  DB->ExecSQL(u"CREATE TABLE item (title TEXT, tags TEXT, resource_filename TEXT)");
  DB->ExecSQL(u"INSERT INTO item VALUES ('Amazing', 'amazing', '" + UTF8ToUTF16(Dir) + u"/Easter/lily.jpg')");
  auto Set = DB->ExecSQLResultTable(u"SELECT * FROM item");
  Set->SetRecNo(1);
  TkvPresentationsLoader::AddFileWords(*DB, std::vector<TkvDataSet*>{Set.get()}, 5, u"");
  const auto K = Keys(5);
  EXPECT_EQ(K.at("amazing"), 34);
  EXPECT_EQ(K.at("lily"), 64);
  EXPECT_EQ(K.at("easter"), 128);
  EXPECT_THROW(TkvPresentationsLoader::AddFileWords(*DB, std::vector<TkvDataSet*>{}, 5, u""), EListError);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM word_key WHERE link_id=5"), 0) << "the old words went first";
}

}  // namespace
