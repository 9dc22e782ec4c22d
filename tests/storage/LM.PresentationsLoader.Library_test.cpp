// Search words of library items and revision bumps, content hashes against OpenSSL's SHA-1, and
// the row ids of presentations, on real SQLite files.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "../model/ModelTestSupport.h"
#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.SlideElementImage.h"
#include "TestRoot.h"

namespace {

// A small database holding just the two word tables that AddFileWords fills. Other tests in the
// file reuse its connection and folder for tables of their own.
class LoaderLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    DB = std::make_unique<TkvSQLDB>(UTF8ToUTF16(Dir + "/words.db"), false, String());
    DB->ExecSQL(u"CREATE TABLE word_list (word TEXT UNIQUE)");
    // word_list_id is the rowid of a word_list row. The primary key allows one row per item and
    // word, so a word found in several fields has to carry their flags combined in field_flag.
    DB->ExecSQL(
        u"CREATE TABLE word_key (link_id INTEGER, word_list_id INTEGER, field_flag INTEGER, PRIMARY KEY (link_id, "
        u"word_list_id))");
  }
  // word -> flag of the item's keys.
  std::map<std::string, int64_t> Keys(int64_t LinkID) {
    std::map<std::string, int64_t> Result;
    // The inner join drops keys whose word is absent from word_list, so a stale key does not show
    // up in this map and has to be counted in word_key directly.
    auto T = DB->ExecSQLResultTable(SQLFormat(
        u"SELECT w.word, k.field_flag FROM word_key k JOIN word_list w ON w.rowid=k.word_list_id WHERE k.link_id=%d",
        {LinkID}));
    for (int32_t I = 1; I <= T->RecordCount(); ++I) {
      // Record numbers start at 1, hence the loop from 1 to RecordCount inclusive.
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
  // The row mixes the cases: a word shared by title and tags in different case, an apostrophe
  // (doubled for SQL), a NULL, an empty text and a file name with hyphens.
  DB->ExecSQL(u"INSERT INTO media VALUES ('Amazing', 'Don''t Stop', NULL, 'rock-n-roll.mp4', '', 'amazing', 'Easter')");
  // A leftover key of item 7, pointing to a word id that does not exist, shows whether the old
  // keys are deleted before the new ones are written.
  DB->ExecSQL(u"INSERT INTO word_key VALUES (7, 999, 1)");
  auto Row = DB->ExecSQLResultTable(u"SELECT * FROM media");
  // AddFileWords reads the record the set stands on, so the set is positioned first.
  Row->SetRecNo(1);
  TkvPresentationsLoader::AddFileWords(*DB, *Row, 7, u"Grace");
  const auto K = Keys(7);
  // The title gives 2 and the tags give 32; both spell the same word once case is ignored, so the
  // flags add up to 34.
  EXPECT_EQ(K.at("amazing"), 34);
  // The file name is split at hyphens and at the dot, so the extension becomes a word too, each
  // part with flag 64.
  EXPECT_EQ(K.at("rock"), 64);
  EXPECT_EQ(K.at("n"), 64);
  EXPECT_EQ(K.at("roll"), 64);
  EXPECT_EQ(K.at("mp4"), 64);
  EXPECT_EQ(K.at("easter"), 128);
  // The text passed as the last argument is indexed as well, under flag 1.
  EXPECT_EQ(K.at("grace"), 1);
  EXPECT_EQ(K.at("stop"), 4);
  EXPECT_EQ(K.count("don") + K.count("t"), 0u) << "the apostrophe keeps one word";
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM word_key WHERE word_list_id=999"), 0) << "old words go";

  // All texts empty: no keys at all.
  DB->ExecSQL(u"UPDATE media SET title=NULL, author=NULL, filename=NULL, tags=NULL, folder=NULL");
  Row = DB->ExecSQLResultTable(u"SELECT * FROM media");
  Row->SetRecNo(1);
  TkvPresentationsLoader::AddFileWords(*DB, *Row, 7, u"");
  // The keys written by the first call must be gone too, not merely left without additions.
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM word_key WHERE link_id=7"), 0);
}

TEST_F(LoaderLibrary, ResourceWordsIncludeFileNameAndFolder) {
  auto R = std::make_unique<TkvImageResource>();
  R->SetTitle(u"Spring");
  // Nothing is created at this path: the words come from the path text, the file name under 64 and
  // its parent folder under 128.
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
  // The list holds presentation row ids. Only row 1 is named; its three slides are reached through
  // their presentation_id.
  TkvPresentationsLoader::UpdatePresentationRevisionsFromList(*P, {1});
  std::set<int64_t> Revs;
  Revs.insert(P->ExecSQLResultInt(u"SELECT thumbnail_desired_rev FROM presentation WHERE rowid=1"));
  auto T = P->ExecSQLResultTable(u"SELECT thumbnail_desired_rev FROM slide");
  for (int32_t I = 1; I <= T->RecordCount(); ++I) {
    T->SetRecNo(I);
    Revs.insert(T->GetField(0)->AsInt64());
  }
  // The set collapses equal values, so one presentation plus three slides gives 4 only if no two
  // share a revision.
  EXPECT_EQ(Revs.size(), 4u);
  // Rows start at revision 1, as the untouched presentation below shows, so a 1 in the set would
  // mean a row was skipped.
  EXPECT_EQ(Revs.count(1), 0u);
  EXPECT_EQ(P->ExecSQLResultInt(u"SELECT thumbnail_desired_rev FROM presentation WHERE rowid=2"), 1);
}

}  // namespace

namespace {

// Each song gets a revision of its own, different from its words' slide revisions.
TEST_F(LoaderLibrary, SongRevisions) {
  // Songs and their words live in separate files. The inner scope closes both connections before
  // the files are attached to DB.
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
  // The update is handed a single connection, so both files have to be reachable through it, under
  // the schema names songs and songwords.
  DB->ExecSQL(u"ATTACH DATABASE '" + UTF8ToUTF16(Songs) + u"' AS songs");
  DB->ExecSQL(u"ATTACH DATABASE '" + UTF8ToUTF16(Words) + u"' AS songwords");
  // An empty list is valid input and reports no changes.
  EXPECT_EQ(TkvPresentationsLoader::UpdateSongRevisionsFromList(*DB, {}), 0);
  const int32_t Changed = TkvPresentationsLoader::UpdateSongRevisionsFromList(*DB, {1, 2});
  // A lower bound, since the count may cover more than the two song rows.
  EXPECT_GE(Changed, 2);
  const int64_t R1 = DB->ExecSQLResultInt(u"SELECT revision FROM songs.song WHERE rowid=1");
  const int64_t R2 = DB->ExecSQLResultInt(u"SELECT revision FROM songs.song WHERE rowid=2");
  EXPECT_NE(R1, 1);
  EXPECT_NE(R1, R2);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM songwords.word WHERE slide_revisions IS NOT NULL"), 2);
  // For a blob, length counts bytes, so this asks for at least 8 bytes of slide revisions. SQLite
  // returns the comparison as 1 or 0.
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT length(slide_revisions) >= 8 FROM songwords.word WHERE song_id=1"), 1);
}

}  // namespace

namespace {

TEST_F(LoaderLibrary, RecordSetListFormReadsTheFirstSet) {
  // This table names its path column resource_filename and has no folder column, so the folder
  // word has to come out of the path.
  DB->ExecSQL(u"CREATE TABLE item (title TEXT, tags TEXT, resource_filename TEXT)");
  DB->ExecSQL(u"INSERT INTO item VALUES ('Amazing', 'amazing', '" + UTF8ToUTF16(Dir) + u"/Easter/lily.jpg')");
  auto Set = DB->ExecSQLResultTable(u"SELECT * FROM item");
  Set->SetRecNo(1);
  TkvPresentationsLoader::AddFileWords(*DB, std::vector<TkvDataSet*>{Set.get()}, 5, u"");
  const auto K = Keys(5);
  EXPECT_EQ(K.at("amazing"), 34);
  EXPECT_EQ(K.at("lily"), 64);
  EXPECT_EQ(K.at("easter"), 128);
  // An empty list has no first set to read, so the call throws. By then the item's keys are
  // already deleted, as the next check shows; a caller that catches the error is left with an item
  // without words.
  EXPECT_THROW(TkvPresentationsLoader::AddFileWords(*DB, std::vector<TkvDataSet*>{}, 5, u""), EListError);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM word_key WHERE link_id=5"), 0) << "the old words went first";
}

}  // namespace

// --- Content hashes and row ids -----------------------------------------------------------

namespace {

namespace fs = std::filesystem;
using lmrtest::AddSlide;
using lmrtest::TModelController;

// OpenSSL's SHA-1 of the text's UTF-8 bytes, lower-case hexadecimal.
String Sha1(const String& Text) {
  const std::string Bytes = UTF16ToUTF8(Text);
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int Size = 0;
  // The expected values come from OpenSSL directly, so they do not depend on the loader's own
  // hashing.
  EVP_Digest(Bytes.data(), Bytes.size(), Digest, &Size, EVP_sha1(), nullptr);
  static const char Hex[] = "0123456789abcdef";
  std::string Out;
  for (unsigned int I = 0; I < Size; ++I) {
    // High four bits first, then the low four: byte 0xA9 becomes "a9", and the 20 bytes of SHA-1
    // become 40 characters.
    Out += Hex[Digest[I] >> 4];
    Out += Hex[Digest[I] & 15];
  }
  return UTF8ToUTF16(Out);
}

// Gives the hash tests real library files with the full schema, and the row id test presentations
// in memory.
class ContentHashes : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitPresentationsLoader();
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    FM = GetFileMgr();
  }
  // A new library database of the kind (index of the profile's list) in folder Name.
  std::unique_ptr<TkvSQLDB> Library(int32_t Index, const std::string& Name) {
    const std::string Folder = Dir + "/" + Name + "/";
    fs::create_directories(Folder);
    const String File = UTF8ToUTF16(Folder) + TlmDatabase::DBFileName(Index);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
    EXPECT_TRUE(TlmDatabase::CreateDB(Index, File, u""));
    return std::make_unique<TkvSQLDB>(File, false, String());
  }

  TlmFileMgr* FM = nullptr;
  std::string Dir = lmrtest::MakeTempDir("hashes");
  TModelController SC;
};

// A song's hash is the SHA-1 of its uid and two revisions: a title change keeps it, a revision
// bump changes it, the same values in another library give the same hash, a missing row the
// hash of the empty text.
TEST_F(ContentHashes, SongHashFollowsUIDAndRevisions) {
  std::unique_ptr<TkvSQLDB> A = Library(0, "a"), B = Library(0, "b");
  for (TkvSQLDB* DB : {A.get(), B.get()})
    DB->ExecSQL(
        u"INSERT INTO song (rowid, song_item_uid, title, layout_revision, revision) VALUES (5, 'ITEM', 'One', "
        u"10, -11)");
  const String Hash = TkvPresentationsLoader::SongDBToHash(*A, 5);
  // The fields are joined without separators, and a negative revision keeps its sign: "ITEM", 10
  // and -11 give "ITEM10-11".
  EXPECT_EQ(Hash, Sha1(u"ITEM10-11"));
  EXPECT_EQ(Hash.size(), 40u);
  EXPECT_EQ(TkvPresentationsLoader::SongDBToHash(*B, 5), Hash);
  A->ExecSQL(u"UPDATE song SET title='Other title' WHERE rowid=5");
  EXPECT_EQ(TkvPresentationsLoader::SongDBToHash(*A, 5), Hash);
  A->ExecSQL(u"UPDATE song SET revision=12 WHERE rowid=5");
  EXPECT_EQ(TkvPresentationsLoader::SongDBToHash(*A, 5), Sha1(u"ITEM1012"));
  EXPECT_EQ(TkvPresentationsLoader::SongDBToHash(*A, 99), Sha1(u""));
}

// A media row's hash covers its ready flag as "True" or "False".
TEST_F(ContentHashes, MediaHashCoversReady) {
  std::unique_ptr<TkvSQLDB> DB = Library(3, "m");
  DB->ExecSQL(
      u"INSERT INTO media (rowid, media_uid, media_type, title, layout_revision, revision, ready) VALUES (3, 'MEDIA', "
      u"1, 'Clip', 5, 6, 0)");
  const String NotReady = TkvPresentationsLoader::MediaDBToHash(*DB, 3);
  // "MEDIA", 5, 6 and the flag's name are joined; the title "Clip" and the media type are not part
  // of the text.
  EXPECT_EQ(NotReady, Sha1(u"MEDIA56False"));
  DB->ExecSQL(u"UPDATE media SET ready=1 WHERE rowid=3");
  EXPECT_EQ(TkvPresentationsLoader::MediaDBToHash(*DB, 3), Sha1(u"MEDIA56True"));
}

// A presentation row's hash: uid, layout revision, desired thumbnail revision, then the
// revision uid for the six types whose content it names.
TEST_F(ContentHashes, PresentationRowHashAddsTheRevisionUIDForSixTypes) {
  std::unique_ptr<TkvSQLDB> DB = TkvPresentationFile::CreateDBLow(UTF8ToUTF16(Dir + "/pkg/main.db"), true);
  const std::set<int32_t> WithRevUID{ptPresentation,      ptPowerPoint, ptTheme,
                                     ptPresentationTheme, ptSongTheme,  ptScriptureTheme};
  // Walks the type values from ptNone to ptMessage, so the types that leave the revision uid out
  // are checked as well as the six that include it.
  for (int32_t Type = ptNone; Type <= ptMessage; ++Type) {
    SCOPED_TRACE(Type);
    // Two revision uids per type: for the six types the hashes must differ, for the rest both rows
    // must hash as "P78".
    for (const char16_t* RevUID : {u"REV-A", u"REV-B"}) {
      DB->ExecSQL(
          SQLFormat(u"INSERT INTO presentation (presentation_uid, presentation_rev_uid, presentation_type, "
                    u"group_level, title, layout_revision, thumbnail_desired_rev) VALUES ('P', %s, %d, 0, "
                    u"'T', 7, 8)",
                    {QuotedStr(RevUID), Type}));
      const String Expected = u"P78" + String(WithRevUID.count(Type) ? RevUID : u"");
      // The rows share one presentation uid, so each is found by the row id of the insert just
      // made.
      EXPECT_EQ(TkvPresentationsLoader::PresDBToHash(*DB, DB->GetLastInsertRowID()), Sha1(Expected));
    }
  }
}

// A presentation in memory hashes as its saved row while nothing changed; a spoiled thumbnail
// renews its revision and so its hash; nil hashes to the empty text.
TEST_F(ContentHashes, PresentationInMemoryHashesAsItsRow) {
  std::unique_ptr<TkvSQLDB> DB = TkvPresentationFile::CreateDBLow(UTF8ToUTF16(Dir + "/pkg/main.db"), true);
  // One type whose hash includes the revision uid and one whose hash leaves it out, so both forms
  // of the text are compared between memory and row.
  for (TkvPresentationType Type : {ptPresentation, ptSong}) {
    SCOPED_TRACE(int(Type));
    TkvPresentation* P = SC.List()->CreatePresentation(Type);
    P->SetUID(Format(u"P%d", {int32_t(Type)}));
    P->SetRevUID(u"REV");
    AddSlide(P, u"S1");
    // Saving returns the row id, and both hashes are taken afterwards, before anything changes the
    // presentation again.
    const int64_t Row = TkvPresentationsLoader::PresentationToDB(FM, *DB, P, 0, 0, false, true);
    const String Hash = TkvPresentationsLoader::PresentationToHash(P);
    EXPECT_EQ(Hash, TkvPresentationsLoader::PresDBToHash(*DB, Row));
    P->SpoilThumbnail();
    EXPECT_NE(TkvPresentationsLoader::PresentationToHash(P), Hash);
  }
  // The result is the empty string itself, unlike a missing song row, which gives the SHA-1 of an
  // empty text.
  EXPECT_EQ(TkvPresentationsLoader::PresentationToHash(nullptr), u"");
}

// The row ids handed over slide by slide; slides beyond the old ones, and every slide of a
// cleaned presentation, get new temporary ids of their own.
TEST_F(ContentHashes, RowIDsHandedOverAndCleaned) {
  auto Make = [&](int32_t Slides, int64_t FirstRowID) {
    TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
    // Slides get consecutive row ids: Make(5, 100) numbers them 100 to 104.
    for (int32_t I = 0; I < Slides; ++I) AddSlide(P)->SetRowID(FirstRowID + I);
    return P;
  };
  TkvPresentation* Five = Make(5, 100);
  Five->Setdbid(9);
  TkvPresentation* Three = Make(3, 0);
  // The first argument receives the ids, the second supplies them. Three slides take 100 to 102
  // along with dbid 9; 103 and 104 find no taker.
  TkvPresentationsLoader::AssignRowIDs(Three, Five);
  EXPECT_EQ(Three->dbid(), 9);
  for (int32_t I = 0; I < 3; ++I) EXPECT_EQ(Three->Slides(I)->RowID(), 100 + I);

  // A dbid other than 9 shows that the next transfer reads it from Three.
  Three->Setdbid(4);
  TkvPresentation* Grown = Make(5, 0);
  TkvPresentationsLoader::AssignRowIDs(Grown, Three);
  EXPECT_EQ(Grown->dbid(), 4);
  for (int32_t I = 0; I < 3; ++I) EXPECT_EQ(Grown->Slides(I)->RowID(), 100 + I);
  std::set<int64_t> Temp;
  for (int32_t I = 3; I < 5; ++I) {
    // Slides 3 and 4 have no counterpart in Three. Their temporary ids lie below -100000, well
    // apart from the row ids used here.
    EXPECT_LT(Grown->Slides(I)->RowID(), -100000);
    Temp.insert(Grown->Slides(I)->RowID());
  }
  // Cleaning also replaces the ids of slides 3 and 4, although these were temporary already.
  TkvPresentationsLoader::CleanRowIDs(Grown);
  EXPECT_EQ(Grown->dbid(), 0);
  for (int32_t I = 0; I < 5; ++I) {
    EXPECT_LT(Grown->Slides(I)->RowID(), -100000);
    Temp.insert(Grown->Slides(I)->RowID());
  }
  // Two ids from growing plus five from cleaning make 7. Had cleaning kept the two temporary ids,
  // the set would hold only 5.
  EXPECT_EQ(Temp.size(), 7u) << "each temporary id its own";
}

}  // namespace
