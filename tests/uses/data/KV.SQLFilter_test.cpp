/*
 * Checks how lists of row ids become SQL conditions, first as exact text and then by running the
 * conditions against a real table. The text tests build a list, convert it and compare the string,
 * including which field names are refused. The database tests share a fixture that fills a fresh
 * file with 40 known rows, so the ids a condition or query should give can be worked out by hand.
 */
#include "KV.SQLFilter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KV.DataSet.h"
#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "TestRoot.h"

namespace {

// Keeps the ids in the order given, duplicates included, and does not sort, so the tests can pass
// unsorted input.
std::unique_ptr<TkvInt64List> MakeList(const std::vector<int64_t>& Ids) {
  auto l = std::make_unique<TkvInt64List>();
  for (int64_t id : Ids) l->Add(id);
  return l;
}

struct FilterCase {
  std::vector<int64_t> Ids;
  const char16_t* Expected;
};

TEST(IDListToSQLFilter, Forms) {
  // Neighbouring ids, even just two, become a BETWEEN, and the leftovers share one IN list after
  // all the ranges. So 1,2,5,6,7,10 gives the ranges 1 to 2 and 5 to 7, then IN (10). A list of
  // one id gives a plain comparison without parentheses.
  const FilterCase cases[] = {
      {{}, u"rowid IN ()"},
      {{42}, u"rowid=42"},
      {{1, 2, 3, 7, 9}, u"(rowid BETWEEN 1 AND 3 OR rowid IN (7,9))"},
      {{4, 5}, u"(rowid BETWEEN 4 AND 5)"},
      {{4, 6}, u"(rowid IN (4,6))"},
      {{1, 2, 5, 6, 7, 10}, u"(rowid BETWEEN 1 AND 2 OR rowid BETWEEN 5 AND 7 OR rowid IN (10))"},
      {{3, 10, 11}, u"(rowid BETWEEN 10 AND 11 OR rowid IN (3))"},
      // 64-bit ids in full decimal, runs across the 32-bit boundary included.
      {{5000000000LL, 4294967295LL, 4294967296LL},
       u"(rowid BETWEEN 4294967295 AND 4294967296 OR rowid IN (5000000000))"},
      {{9223372036854775807LL}, u"rowid=9223372036854775807"},
      // Negative ids are written signed; they sort after the others and never join a run.
      {{-1}, u"rowid=-1"},
      {{-3, -2, 1}, u"(rowid IN (1,-3,-2))"},
      // Duplicates stay in the sorted copy; the condition still selects the same rows.
      {{7, 7}, u"(rowid IN (7,7))"},
  };
  for (const FilterCase& c : cases) {
    EXPECT_EQ(IDListToSQLFilter(*MakeList(c.Ids), u"rowid"), c.Expected) << UTF16ToUTF8(c.Expected);
  }
}

TEST(IDListToSQLFilter, UnsortedInputGivesSortedTextAndStaysUnchanged) {
  std::unique_ptr<TkvInt64List> list = MakeList({9, 1, 2});
  TkvInt64List& l = *list;
  EXPECT_EQ(IDListToSQLFilter(l, u"song_id"), u"(song_id BETWEEN 1 AND 2 OR song_id IN (9))");
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Items()[0], 9u);
  EXPECT_EQ(l.Items()[1], 1u);
  EXPECT_EQ(l.Items()[2], 2u);
  // Sorting happens on a copy, so neither the order nor the sorted flag of the caller's list may
  // change.
  EXPECT_FALSE(l.Sorted());

  // A list marked sorted is used as it is.
  l.Sort();
  EXPECT_EQ(IDListToSQLFilter(l, u"song_id"), u"(song_id BETWEEN 1 AND 2 OR song_id IN (9))");
}

TEST(IDListToSQLFilter, FieldNamesMustBeSQLNames) {
  std::unique_ptr<TkvInt64List> list = MakeList({1});
  TkvInt64List& l = *list;
  EXPECT_EQ(IDListToSQLFilter(l, u"s.rowid"), u"s.rowid=1");
  EXPECT_EQ(IDListToSQLFilter(l, u"\"odd \"\"name\"\"\""), u"\"odd \"\"name\"\"\"=1");
  for (const char16_t* bad :
       {u"", u"rowid=1 OR 1", u"rowid;DROP TABLE x", u"1abc", u"a.", u".a", u"\"open", u"a b", u"x)--"}) {
    // The field name goes into the condition as it stands, so a name that could end the expression
    // or add to it has to raise.
    EXPECT_THROW(IDListToSQLFilter(l, bad), ESQLException) << UTF16ToUTF8(bad);
    EXPECT_FALSE(IsValidSQLName(bad)) << UTF16ToUTF8(bad);
  }
  EXPECT_TRUE(IsValidSQLName(u"main.song_words$2"));
}

// The table is new and the inserts name no rowid, so SQLite numbers the rows 1 to 40. Multiples of
// 3 get kind 1, the others kind 0.
class SQLFilterDBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    File = UTF8ToUTF16(lmrtest::MakeTempDir("sqlfilter")) + u"/items.db";
    DB = std::make_unique<TkvSQLDB>(File, false, u"");
    DB->ExecSQL(u"CREATE TABLE item (name TEXT, kind INTEGER);");
    // One transaction spans the 40 inserts; without it each would commit on its own.
    DB->BeginTransaction();
    for (int i = 1; i <= 40; ++i)
      DB->ExecSQL(SQLFormat(u"INSERT INTO item (name, kind) VALUES ('n%d', %d)", {i, i % 3 == 0 ? 1 : 0}));
    DB->Commit();
  }
  // The row ids the condition selects, in order, joined by ",".
  String Select(const String& Filter) {
    // The condition must not be empty, or the statement would read WHERE ORDER BY and fail to
    // parse. Records count from 1, fields from 0.
    std::unique_ptr<TkvDataSet> t =
        DB->ExecSQLResultTable(u"SELECT rowid FROM item WHERE " + Filter + u" ORDER BY rowid");
    String r;
    for (int32_t i = 1; i <= t->RecordCount(); ++i) {
      t->SetRecNo(i);
      r += (i > 1 ? u"," : u"") + t->GetField(0)->AsString();
    }
    return r;
  }
  String File;
  std::unique_ptr<TkvSQLDB> DB;
};

TEST_F(SQLFilterDBTest, ConditionsSelectExactlyTheListedRows) {
  // An empty list selects nothing, a repeated id gives its row once, and 100 has no row, so {100,
  // 4} yields only 4.
  const std::vector<std::vector<int64_t>> sets = {{}, {5}, {1, 2, 3, 7, 9}, {40, 39, 38, 1}, {2, 2, 3}, {100, 4}};
  const char16_t* expected[] = {u"", u"5", u"1,2,3,7,9", u"1,38,39,40", u"2,3", u"4"};
  for (size_t i = 0; i < sets.size(); ++i) {
    EXPECT_EQ(Select(IDListToSQLFilter(*MakeList(sets[i]), u"rowid")), expected[i]) << i;
  }
}

TEST_F(SQLFilterDBTest, QueryToFilter) {
  // The old text shows that the call replaces the filter instead of appending to it.
  String filter = u"stale";
  std::unique_ptr<TkvInt64List> ids;
  SQLQueryToIDFilter(*DB, u"SELECT rowid FROM item WHERE kind=1 AND rowid<=12", u"rowid", filter, &ids);
  EXPECT_EQ(filter, u"(rowid IN (3,6,9,12))");
  ASSERT_TRUE(ids);
  ASSERT_EQ(ids->Count(), 4);
  EXPECT_EQ(ids->Items()[3], 12u);

  // The filter applies to another column too, and without the list asked for.
  SQLQueryToIDFilter(*DB, u"SELECT rowid FROM item WHERE rowid BETWEEN 10 AND 14 OR rowid=20", u"item.rowid", filter);
  EXPECT_EQ(filter, u"(item.rowid BETWEEN 10 AND 14 OR item.rowid IN (20))");
  EXPECT_EQ(Select(filter), u"10,11,12,13,14,20");

  // No id found: an empty filter (the caller decides what that selects) and an empty list.
  SQLQueryToIDFilter(*DB, u"SELECT rowid FROM item WHERE kind=7", u"rowid", filter, &ids);
  // This differs from converting an empty list directly, which gives "rowid IN ()". The id list
  // still held four ids from the first call, so a count of 0 shows it was refilled.
  EXPECT_EQ(filter, u"");
  ASSERT_TRUE(ids);
  EXPECT_EQ(ids->Count(), 0);

  // The first call fails on the query itself, the second on the field name, although its query is
  // valid.
  EXPECT_THROW(SQLQueryToIDFilter(*DB, u"SELECT rowid FROM missing", u"rowid", filter), ESQLException);
  EXPECT_THROW(SQLQueryToIDFilter(*DB, u"SELECT rowid FROM item", u"rowid OR 1=1", filter), ESQLException);
}

}  // namespace
