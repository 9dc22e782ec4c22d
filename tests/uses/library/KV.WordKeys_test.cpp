/*
 * Runs the word-key storage against a database holding just its two tables. Each test gets a new
 * file from SetUp, stores words through FindOrInsertRowID or AddWordKeys, and reads the result
 * back as row counts or through Keys, which joins both tables into one line of word=flags pairs.
 */
#include "KV.WordKeys.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KV.AdvEditUtils.h"
#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "System.Classes.h"
#include "TestRoot.h"

namespace {

class WordKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DB = std::make_unique<TkvSQLDB>(UTF8ToUTF16(lmrtest::MakeTempDir("keys")) + u"/Keys.db", false, String());
    DB->ExecSQL(
        u"CREATE TABLE word_key (rowid integer PRIMARY KEY NOT NULL UNIQUE, link_id integer, word_list_id integer, "
        u"field_flag int8);"
        u"CREATE TABLE word_list (rowid integer PRIMARY KEY NOT NULL UNIQUE, word text NOT NULL);"
        u"CREATE UNIQUE INDEX idx_word_key_link_id_word_id ON word_key (link_id, word_list_id);"
        u"CREATE UNIQUE INDEX idx_word_list_word ON word_list (word);");
  }
  // Sorted by word, so the expected strings don't depend on the order of insertion; a row without
  // keys gives an empty string.
  String Keys(int64_t LinkID) {
    std::unique_ptr<TkvDataSet> t = DB->ExecSQLResultTable(
        Format(u"SELECT w.word || '=' || k.field_flag FROM word_key k JOIN word_list w ON w.rowid=k.word_list_id "
               u"WHERE k.link_id=%d ORDER BY w.word",
               {LinkID}));
    String r;
    for (bool ok = t->First(); ok; ok = t->Next()) r += (r.empty() ? u"" : u" ") + t->GetField(0)->AsString();
    return r;
  }
  std::unique_ptr<TkvSQLDB> DB;
};

TEST_F(WordKeysTest, FindOrInsertRowIDReusesTheRowAndQuotesTheValue) {
  const int64_t a = FindOrInsertRowID(*DB, u"word_list", u"word", u"o'neil");
  EXPECT_GT(a, 0);
  EXPECT_EQ(FindOrInsertRowID(*DB, u"word_list", u"word", u"o'neil"), a);
  EXPECT_NE(FindOrInsertRowID(*DB, u"word_list", u"word", u"x'); DROP TABLE word_key; --"), a);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM word_list"), 2);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM word_key"), 0);
}

TEST_F(WordKeysTest, AddWordKeysReplacesAKeyAndKeepsTheLowEightBits) {
  TStringList words(dupIgnore, true, false);
  SplitWordsToList(u"Amazing grace", 2, words);
  // The second "grace" meets the entry already in the list and their masks are joined: 2 | 0x104 =
  // 0x106, stored as 6.
  SplitWordsToList(u"grace", 0x104, words);  // bit 8 is dropped when stored
  DB->BeginTransactionImmediate();
  AddWordKeys(*DB, 7, words);
  DB->Commit();
  EXPECT_EQ(Keys(7), u"amazing=2 grace=6");
  // Again for the same row: the keys are replaced, not added.
  TStringList again;
  SplitWordsToList(u"grace", 1, again);
  AddWordKeys(*DB, 7, again);
  EXPECT_EQ(Keys(7), u"amazing=2 grace=1");
  AddWordKeys(*DB, 8, again);
  EXPECT_EQ(Keys(8), u"grace=1");
  // Rows 7 and 8 share the word_list entry for "grace", and replacing a key adds no word, so
  // "amazing" and "grace" stay the only two.
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM word_list"), 2);
}

}  // namespace
