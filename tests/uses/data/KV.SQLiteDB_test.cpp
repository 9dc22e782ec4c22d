#include "KV.SQLiteDB.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "KV.DataSet.h"
#include "KV.Int32List.h"
#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "System.Classes.h"
#include "System.Thread.h"
#include "TestRoot.h"

namespace {

const char16_t* kRevisionSchema =
    u"CREATE TABLE revision (rowid INTEGER PRIMARY KEY, revision_num INTEGER, tablename TEXT NOT NULL, key INT8);"
    u"CREATE UNIQUE INDEX idx_revisions_tablename_key ON revision (tablename, key);";

class SQLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = UTF8ToUTF16(lmrtest::MakeTempDir("sql"));
    File = Dir + u"/songs.db";
    DB = Open();
    DB->ExecSQL(kRevisionSchema);
    DB->ExecSQL(
        u"CREATE TABLE song (song_id INTEGER PRIMARY KEY, title TEXT COLLATE UTF8_U_CI, plays INT32);"
        u"CREATE TABLE other (x INT32);");
    DB->AddRevisionTableToUpdate(u"song", 0);
  }
  std::unique_ptr<TkvSQLDB> Open(const String& Locale = u"") {
    auto db = std::make_unique<TkvSQLDB>(File, false, Locale);
    db->SetImmediateRetryPause(50);
    return db;
  }
  int64_t Count(TkvSQLBase& D, const String& Table = u"song") {
    return D.ExecSQLResultInt(u"SELECT count(*) FROM " + Table);
  }
  String Column(const String& SQL) {
    std::unique_ptr<TkvDataSet> t = DB->ExecSQLResultTable(SQL);
    String r;
    for (int32_t i = 1; i <= t->RecordCount(); ++i) {
      t->SetRecNo(i);
      r += (i > 1 ? u"|" : u"") + t->GetField(0)->AsString();
    }
    return r;
  }
  String Dir, File;
  std::unique_ptr<TkvSQLDB> DB;
};

TEST(SQLText, Routines) {
  EXPECT_EQ(SQLQuotedName(u"a\"b"), u"\"a\"\"b\"");
  EXPECT_EQ(SQLIntOrNull(0), u"NULL");
  EXPECT_EQ(SQLIntOrNull(-7), u"-7");
  String p, t;
  SplitDBTableName(u"lib.x.song", p, t);
  EXPECT_EQ(p, u"lib.x.");
  EXPECT_EQ(t, u"song");
  SplitDBTableName(u"song", p, t);
  EXPECT_EQ(p, u"");
  EXPECT_EQ(t, u"song");
  EXPECT_EQ(SQLFormat(u"x=%g AND y=%d", {1.5, 3}), u"x=1.5 AND y=3");
  EXPECT_EQ(DateTimeToSQLTime(0.0), 94353120000000000LL);  // 1899-12-30 in 100-ns units since 1601
}

TEST_F(SQLTest, NamesAndAttachments) {
  EXPECT_EQ(DB->MainDBName(), u"songs");
  EXPECT_EQ(DB->DBFilePath(), Dir + u"/");
  EXPECT_EQ(DB->SQLDBPrefix(u"SONGS"), u"main");
  EXPECT_EQ(DB->SQLDBPrefix(u"lib"), u"lib");
  EXPECT_EQ(DB->GetAttachName(File, false), u"main");
  EXPECT_EQ(DB->GetAttachName(u"SONGS.DB", true), u"main");
  const String other = Dir + u"/other.db";
  DB->ExecSQL(u"ATTACH DATABASE " + QuotedStr(other) + u" AS lib");
  EXPECT_EQ(DB->GetAttachName(other, false), u"lib");
  EXPECT_EQ(DB->GetAttachName(u"other.db", true), u"lib");
  EXPECT_EQ(DB->GetAttachName(Dir + u"/none.db", false), u"");
}

// A write commits at once in a transaction of its own and raises the revision; any other
// text runs without one, so its row report stays queued until a later commit.
TEST_F(SQLTest, WriteDetection) {
  struct Case {
    String SQL;
    bool Write;
  };
  for (const Case& c : std::vector<Case>{{u"INSERT INTO song (title) VALUES ('a')", true},
                                         {u"  insert into song (title) VALUES ('b')  ", true},
                                         {u"\tUpdate song SET plays=1", true},
                                         {u"DELETE FROM song WHERE title='a'", true},
                                         {u"INSERT\nINTO song (title) VALUES ('c')", false},
                                         {u"REPLACE INTO song (title) VALUES ('d')", false},
                                         {u"SELECT * FROM song", false}}) {
    SCOPED_TRACE(UTF16ToUTF8(c.SQL));
    const int32_t before = DB->GetRevision(u"song", 0);
    DB->ExecSQL(c.SQL);
    EXPECT_EQ(DB->GetRevision(u"song", 0) - before, c.Write ? 1 : 0);
    EXPECT_EQ(DB->TransCount(), 0);
  }
}

TEST_F(SQLTest, NestedTransactionsCommitOnlyAtTheOutermostLevel) {
  auto reader = Open();
  DB->Commit();  // at depth 0 nothing happens
  DB->Rollback();
  DB->BeginTransaction(500);
  DB->BeginTransaction(50);  // the inner count is ignored
  for (int i = 0; i < 600; ++i) DB->ExecSQL(u"INSERT INTO other (x) VALUES (1)");
  EXPECT_EQ(Count(*reader, u"other"), 0);
  DB->Commit();
  EXPECT_EQ(Count(*reader, u"other"), 0);
  DB->Commit();
  EXPECT_EQ(Count(*reader, u"other"), 600);
  EXPECT_EQ(DB->TransCount(), 0);
}

TEST_F(SQLTest, AutoCommitEveryNWrites) {
  auto reader = Open();
  DB->BeginTransactionImmediate(500);
  std::vector<int64_t> seen;
  for (int i = 1; i <= 1200; ++i) {
    DB->ExecSQL(u"INSERT INTO other (x) VALUES (1)");
    if (i == 499 || i == 500 || i == 999 || i == 1000 || i == 1200) seen.push_back(Count(*reader, u"other"));
  }
  EXPECT_EQ(seen, (std::vector<int64_t>{0, 500, 500, 1000, 1000}));
  EXPECT_EQ(DB->TransCount(), 1);
  DB->Commit();
  EXPECT_EQ(Count(*reader, u"other"), 1200);
}

TEST_F(SQLTest, RevisionsCountCommitsAndSurviveARollback) {
  EXPECT_EQ(DB->GetRevision(u"song", 0), 0);
  DB->ExecSQL(u"INSERT INTO song (title) VALUES ('a')");
  EXPECT_EQ(DB->GetRevision(u"song", 0), 1);
  DB->BeginTransaction();
  DB->ExecSQL(u"INSERT INTO song (title) VALUES ('b')");
  DB->ExecSQL(u"UPDATE song SET plays=2");
  DB->Commit();
  EXPECT_EQ(DB->GetRevision(u"song", 0), 2);  // one bump per commit

  DB->BeginTransaction();
  DB->ExecSQL(u"INSERT INTO song (title) VALUES ('c')");
  DB->Rollback();
  EXPECT_EQ(DB->GetRevision(u"song", 0), 2);
  EXPECT_EQ(Count(*DB), 2);
  DB->ExecSQL(u"INSERT INTO other (x) VALUES (1)");  // an unwatched table's commit applies the queue
  EXPECT_EQ(DB->GetRevision(u"song", 0), 3);

  DB->ForceRevisionTableToUpdate(u"Other", 7);
  DB->BeginTransaction();
  DB->Commit();
  EXPECT_EQ(DB->GetRevision(u"other", 7), 1);
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT tablename FROM revision WHERE key=7"), u"other");

  // Another connection's update hook reports nothing here, but the counter is shared.
  auto second = Open();
  second->AddRevisionTableToUpdate(u"song", 0);
  second->ExecSQL(u"DELETE FROM song WHERE title='a'");
  EXPECT_EQ(DB->GetRevision(u"song", 0), 4);
}

TEST_F(SQLTest, RecordWrites) {
  DB->ExecSQL(u"CREATE TABLE item (item_key INT32 UNIQUE, name TEXT, uses INT32, data BLOB)");
  DB->AddRevisionTableToUpdate(u"item", 0);
  DB->ExecSQL(u"INSERT INTO song (title) VALUES ('s')");  // the revision table's first row
  TkvDataSet t;
  TkvField* key = t.AddField(u"rowid", dtInt64);
  TkvField* itemKey = t.AddField(u"item_key", dtInt);
  TkvField* name = t.AddField(u"name", dtStr);
  TkvField* uses = t.AddField(u"uses", dtInt);
  TkvField* data = t.AddField(u"data", dtBlob);
  t.AddRecord();
  DB->Insert(t, u"item", u"rowid");  // nothing modified: nothing runs
  EXPECT_EQ(Count(*DB, u"item"), 0);
  EXPECT_TRUE(key->IsNull());

  itemKey->SetAsInteger(2);
  name->SetAsString(u"O'Brien \"x\"");
  uses->SetAsInteger(1);
  data->GetBlobStream()->WriteBuffer("\x01\x02\x00\x03", 4);
  data->SetModified(true);
  DB->Insert(t, u"item", u"rowid");
  // The first revision of "item" is inserted in the same commit; the key is the item's row id.
  EXPECT_EQ(key->AsInt64(), 1);
  EXPECT_FALSE(name->Modified());
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT name FROM item"), u"O'Brien \"x\"");
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT length(data) FROM item"), 4);

  DB->Update(t, u"item", u"rowid");  // nothing modified
  key->SetAsInt64(1);
  DB->Update(t, u"item", u"rowid");  // only the key modified
  EXPECT_EQ(DB->GetRevision(u"item", 0), 1);
  uses->SetDirty(true);
  name->SetAsString(u"new");
  DB->Update(t, u"item", u"rowid");
  EXPECT_EQ(Column(u"SELECT name || ':' || uses FROM item"), u"new:2");
  EXPECT_EQ(DB->GetRevision(u"item", 0), 2);

  // A second row whose key differs from its row id: Delete goes by the key field.
  DB->ExecSQL(u"INSERT INTO item (item_key, name) VALUES (1, 'one')");
  itemKey->SetAsInteger(1);
  DB->Delete(t, u"item", u"item_key");
  EXPECT_EQ(Column(u"SELECT name FROM item"), u"new");
}

TEST_F(SQLTest, ResultsIntoDataSets) {
  DB->ExecSQL(
      u"CREATE TABLE typed (a INT8, b BYTE, c INT16, d INT32, e INTEGER, f INT64, g DATETIME, h DOUBLE, i BLOB, "
      u"j INT32A, k INT64A, l BOOLEAN, m RTF, n VARCHAR(20), o PNG);"
      u"INSERT INTO typed VALUES (1, 2, 3, 4, 5, 6000000000, 7, 8.5, x'0102', x'0100000002000000', "
      u"x'0300000000000000', 'Y', '{\\rtf}', 'text', NULL);"
      u"INSERT INTO typed (l) VALUES ('N'); INSERT INTO typed (l) VALUES (1); INSERT INTO typed (l) VALUES (0);");
  TkvDataSet t;
  TkvField* title = t.AddDefaultField(u"Title", dtStr, false);
  DB->ExecSQLWithTable(u"SELECT *, 1+1 AS expr, 'x' AS TITLE FROM typed", t, false);
  struct Case {
    const char16_t* Name;
    TkvFieldType Type;
  };
  for (const Case& c : std::vector<Case>{{u"a", dtByte},
                                         {u"b", dtByte},
                                         {u"c", dtInt},
                                         {u"d", dtInt},
                                         {u"e", dtInt64},
                                         {u"f", dtInt64},
                                         {u"g", dtDateTime},
                                         {u"h", dtNumeric},
                                         {u"i", dtBlob},
                                         {u"j", dtInt32a},
                                         {u"k", dtInt64a},
                                         {u"l", dtBoolean},
                                         {u"m", dtRTF},
                                         {u"n", dtStr},
                                         {u"o", dtPNG},
                                         {u"expr", dtStr}}) {
    SCOPED_TRACE(UTF16ToUTF8(c.Name));
    ASSERT_NE(t.FindField(c.Name), nullptr);
    EXPECT_EQ(t.FindField(c.Name)->FieldType(), c.Type);
    EXPECT_EQ(t.FindField(c.Name)->FieldName(), c.Name);
  }
  ASSERT_EQ(t.RecordCount(), 4);
  EXPECT_EQ(t.RecNo(), 1);
  EXPECT_EQ(t.FindField(u"title"), title);  // the existing field takes the column
  EXPECT_EQ(title->AsString(), u"x");
  EXPECT_EQ(t.FindField(u"f")->AsInt64(), 6000000000LL);
  EXPECT_EQ(t.FindField(u"h")->AsDouble(), 8.5);
  EXPECT_EQ(t.FindField(u"i")->GetBlobStream()->Size(), 2);
  EXPECT_EQ(t.FindField(u"j")->GetInt32List()->Count(), 2);
  EXPECT_EQ(t.FindField(u"k")->GetInt64List()->Items()[0], 3u);
  EXPECT_EQ(t.FindField(u"m")->AsString(), u"{\\rtf}");
  EXPECT_EQ(t.FindField(u"expr")->AsString(), u"2");
  EXPECT_TRUE(t.FindField(u"o")->IsNull());
  std::vector<bool> bools;
  for (int32_t r = 1; r <= 4; ++r) {
    t.SetRecNo(r);
    bools.push_back(t.FindField(u"l")->AsBoolean());
  }
  EXPECT_EQ(bools, (std::vector<bool>{true, false, true, false}));
  t.SetRecNo(2);
  EXPECT_TRUE(t.FindField(u"a")->IsNull());

  // A rerun drops the fields of the last query but keeps the default one; Append adds rows.
  DB->ExecSQLWithTable(u"SELECT n FROM typed WHERE n IS NOT NULL", t, false);
  EXPECT_EQ(t.FieldCount(), 2);
  DB->ExecSQLWithTable(u"SELECT n FROM typed WHERE n IS NOT NULL; DELETE FROM typed", t, true);
  EXPECT_EQ(t.RecordCount(), 2);
  EXPECT_EQ(Count(*DB, u"typed"), 4);  // only the first statement ran
}

// A stored picture that does not decode (a PNG cut short, a PNG header before noise) leaves only
// its own row's field without a picture: the query still gives every row, and the other rows'
// pictures and the damaged rows' other columns read as stored.
TEST_F(SQLTest, APictureThatDoesNotDecodeLeavesOnlyItsOwnFieldEmpty) {
  DB->ExecSQL(u"CREATE TABLE pictures (name TEXT, thumbnail IMG, width INT32)");
  TkvBitmap Good(6, 4);
  Good.Clear(TAlphaColor(0xFF3366CC));
  TMemoryStream Png;
  Good.SaveToStream(Png, u".png");
  ASSERT_GT(Png.Size(), 40);
  const auto* Bytes = static_cast<const uint8_t*>(Png.Memory());
  TMemoryStream Cut, Noise;
  Cut.WriteBuffer(Bytes, Png.Size() / 2);
  Noise.WriteBuffer(Bytes, 16);
  for (int32_t I = 0; I < 64; ++I) {
    const uint8_t B = uint8_t(I * 37 + 11);
    Noise.WriteBuffer(&B, 1);
  }
  TkvBlobList Blobs;
  for (TMemoryStream* S : {&Png, &Cut, &Png, &Noise}) Blobs.AddBlob(S, dtBlob);
  DB->ExecSQLBlob(
      u"INSERT INTO pictures VALUES ('good', ?, 6); INSERT INTO pictures VALUES ('cut', ?, 7);"
      u"INSERT INTO pictures VALUES ('again', ?, 8); INSERT INTO pictures VALUES ('noise', ?, 9)",
      &Blobs);

  std::unique_ptr<TkvDataSet> T;
  ASSERT_NO_THROW(T = DB->ExecSQLResultTable(u"SELECT name, thumbnail, width FROM pictures ORDER BY rowid"));
  ASSERT_EQ(T->RecordCount(), 4);
  const struct {
    const char16_t* Name;
    bool Picture;
    int32_t Width;
  } Rows[] = {{u"good", true, 6}, {u"cut", false, 7}, {u"again", true, 8}, {u"noise", false, 9}};
  for (int32_t R = 1; R <= 4; ++R) {
    const auto& Want = Rows[R - 1];
    SCOPED_TRACE(UTF16ToUTF8(Want.Name));
    T->SetRecNo(R);
    EXPECT_EQ(T->FieldByName(u"name")->AsString(), Want.Name);
    EXPECT_EQ(T->FieldByName(u"width")->AsInteger(), Want.Width);
    TkvFieldBitmap* B = T->FieldByName(u"thumbnail")->GetBitmap();
    ASSERT_NE(B, nullptr);
    if (Want.Picture) {
      EXPECT_EQ(B->Width(), 6);
      EXPECT_EQ(B->Height(), 4);
    } else {
      EXPECT_TRUE(B->IsEmpty());
    }
  }
}

TEST_F(SQLTest, StatementTexts) {
  DB->ExecSQL(u"INSERT INTO other (x) VALUES (1); INSERT INTO other (x) VALUES (2);   ");
  EXPECT_EQ(Count(*DB, u"other"), 2);
  DB->ExecSQL(u"DELETE FROM other WHERE x=1;\n-- trailing comment\n");
  EXPECT_EQ(Count(*DB, u"other"), 1);
  try {
    DB->ExecSQL(u"SELEC 1");
    FAIL();
  } catch (const ESQLException& E) {
    EXPECT_EQ(E.Message(), u"Error executing SQL \"SELEC 1\" : near \"SELEC\": syntax error");
  }
  try {
    DB->ExecSQL(u"INSERT INTO other (x) VALUES (3); INSERT INTO nowhere VALUES (1)");
    FAIL();
  } catch (const ESQLException& E) {
    EXPECT_NE(E.Message().find(u"no such table: nowhere"), String::npos);
  }
  EXPECT_EQ(Count(*DB, u"other"), 1);  // the write's own transaction was rolled back
  EXPECT_EQ(DB->TransCount(), 0);
  EXPECT_THROW(TkvSQLDB(Dir + u"/missing/x.db", true, u""), ESQLException);
  try {
    TkvSQLDB(Dir + u"/missing.db", true, u"");
    ADD_FAILURE() << "a read-only open of a missing file succeeded";
  } catch (const ESQLException& E) {
    EXPECT_EQ(E.Message(), u"Failed to open database: " + Dir + u"/missing.db");
  }
  EXPECT_NE(::access(UTF16ToUTF8(Dir + u"/missing.db").c_str(), F_OK), 0);  // not created
  TkvSQLDB reader(File, true, u"");
  EXPECT_EQ(Count(reader, u"other"), 1);
  EXPECT_THROW(reader.ExecSQL(u"INSERT INTO other (x) VALUES (4)"), ESQLException);
  EXPECT_EQ(Count(*DB, u"other"), 1);
}

TEST_F(SQLTest, BlobListsBindInOrder) {
  DB->ExecSQL(u"CREATE TABLE b (p BLOB, q BLOB, r BLOB)");
  TMemoryStream one, empty, three;
  one.WriteBuffer("1", 1);
  three.WriteBuffer("333", 3);
  TkvBlobList list;
  list.AddBlob(&one, dtBlob);
  list.AddBlob(&empty, dtBlob);
  list.AddBlob(&three, dtBlob);
  DB->ExecSQLBlob(u"INSERT INTO b (p, q) VALUES (?, ?); UPDATE b SET r=?", &list);
  EXPECT_EQ(Column(u"SELECT ifnull(length(p), 'null') || ifnull(length(q), 'null') || length(r) FROM b"), u"1null3");

  TMemoryStream blob;
  EXPECT_EQ(DB->UpdateBlob(u"UPDATE b SET p=?", blob), 1);  // an empty stream stores NULL
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT p IS NULL FROM b"), 1);
  blob.WriteBuffer("abcd", 4);
  EXPECT_EQ(DB->UpdateBlob(u"UPDATE b SET q=?", blob), 1);
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT q FROM b"), u"abcd");
  try {
    DB->UpdateBlob(u"UPDATE b SET q=NULL", blob);
    FAIL();
  } catch (const ESQLException& E) {
    EXPECT_EQ(E.Message(), u"SQL must include a '?' parameter \"UPDATE b SET q=NULL\" : Unknown SQL Error.");
  }
}

TEST_F(SQLTest, IdListsFromQueries) {
  DB->ExecSQL(u"INSERT INTO song (title) VALUES ('a'),('b'),('c'),('d')");
  DB->ExecSQL(u"CREATE TABLE lists (ids INT64A)");
  TkvInt64List ids;
  ids.Add(1);
  ids.Add(2);
  ids.Add(3);
  TMemoryStream s;
  ids.SaveToStream(s);
  DB->UpdateBlob(u"INSERT INTO lists (ids) VALUES (?)", s);

  TkvInt64List l;
  DB->ExecSQLWithIntArray(u"SELECT song_id FROM song WHERE song_id > 1", l, false, slaCopy);
  EXPECT_EQ(l.Count(), 3);
  DB->ExecSQLWithIntArray(u"SELECT song_id FROM song WHERE song_id < 3", l, true, slaAnd);
  ASSERT_EQ(l.Count(), 1);
  EXPECT_EQ(l.Items()[0], 2u);
  DB->ExecSQLWithIntArray(u"SELECT ids FROM lists", l, true, slaOr);
  EXPECT_EQ(l.Count(), 3);
  DB->ExecSQLWithIntArray(u"SELECT song_id + 0 FROM song", l, true, slaOr);  // an expression yields no ids
  EXPECT_EQ(l.Count(), 3);
  DB->ExecSQLWithIntArray(u"SELECT song_id FROM song WHERE song_id > 100", l, true, slaAnd);
  EXPECT_EQ(l.Count(), 0);  // no row and "and": the list empties

  TkvInt32List l32;
  DB->ExecSQLWithIntArray(u"SELECT song_id FROM song", l32, false, slaCopy);
  EXPECT_EQ(l32.Count(), 4);
  // Appending copies add the rows; appending no row keeps what the list held.
  DB->ExecSQLWithIntArray(u"SELECT song_id FROM song WHERE song_id = 2", l32, true, slaCopy);
  EXPECT_EQ(l32.Count(), 5);
  DB->ExecSQLWithIntArray(u"SELECT song_id FROM song WHERE song_id > 100", l32, true, slaCopy);
  EXPECT_EQ(l32.Count(), 5);
  DB->ExecSQLWithIntArray(u"SELECT song_id FROM song WHERE song_id > 100", l32, false, slaCopy);
  EXPECT_EQ(l32.Count(), 0);
}

TEST_F(SQLTest, CollationInBothEncodingsAndAfterALocaleChange) {
  const char16_t* titles =
      u"INSERT INTO song (title) VALUES ('Psalm 10'),('Psalm 2'),('\u00C5ngen'),('Zeal'),('psalm 3')";
  DB->ExecSQL(titles);
  const String expected = u"\u00C5ngen|Psalm 2|psalm 3|Psalm 10|Zeal";
  EXPECT_EQ(Column(u"SELECT title FROM song ORDER BY title"), expected);

  const String file16 = Dir + u"/utf16.db";
  {
    TkvSQLDB db16(file16, false, u"");
    db16.ExecSQL(u"PRAGMA encoding='UTF-16'");
    db16.ExecSQL(u"CREATE TABLE song (song_id INTEGER PRIMARY KEY, title TEXT COLLATE UTF8_U_CI)");
    db16.ExecSQL(titles);
    EXPECT_EQ(db16.ExecSQLResultString(u"PRAGMA encoding"), u"UTF-16le");
    std::unique_ptr<TkvDataSet> t = db16.ExecSQLResultTable(
        u"SELECT group_concat(title, '|') FROM "
        u"(SELECT title FROM song ORDER BY title)");
    EXPECT_EQ(t->GetField(0)->AsString(), expected);
  }

  // An index keeps the order it was built with until REINDEX.
  DB->ExecSQL(u"CREATE INDEX idx_title ON song (title)");
  DB->ResetICULocaleID(u"sv_SE");
  EXPECT_EQ(DB->ICULocaleID(), u"sv");
  EXPECT_EQ(Column(u"SELECT title FROM song INDEXED BY idx_title ORDER BY title"),
            u"Psalm 2|psalm 3|Psalm 10|Zeal|\u00C5ngen");
  EXPECT_EQ(DB->TransCount(), 0);
  EXPECT_EQ(DB->ExecSQLResultString(u"PRAGMA integrity_check"), u"ok");
}

// A collator whose comparisons raise, as a failing comparer of the program's own would.
class TRaisingCollator : public TInterfacedObject, public IkvCollator {
 public:
  explicit TRaisingCollator(Ref<IkvCollator> Real) : FReal(std::move(Real)) {}
  String GetICULocaleID() override { return FReal->GetICULocaleID(); }
  String GetDisplayName() override { return FReal->GetDisplayName(); }
  String GetDisplayNameActual() override { return FReal->GetDisplayNameActual(); }
  int32_t Compare(const String&, const String&) override { throw std::runtime_error("compare"); }
  int32_t CompareUTF16(int32_t, const char16_t*, int32_t, const char16_t*) override {
    throw std::runtime_error("compare utf-16");
  }
  int32_t CompareUTF8(int32_t, const char*, int32_t, const char*) override {
    throw std::runtime_error("compare utf-8");
  }
  IComparer<String> GetComparer() override { return FReal->GetComparer(); }

 private:
  Ref<IkvCollator> FReal;
};

// An exception from a callback the engine calls (the row-change report, the collation
// in either encoding) reaches the caller of the statement, the statement has no effect,
// and the connection stays usable from another thread.
TEST_F(SQLTest, ARaisingCallbackLeavesTheConnectionUsableFromAnotherThread) {
  enum TRaiser { UpdateEvent, UpdateEventAbort, Collation16, Collation8 };
  for (TRaiser Raiser : {UpdateEvent, UpdateEventAbort, Collation16, Collation8}) {
    SCOPED_TRACE(int(Raiser));
    const String F = Dir + u"/cb" + IntToStr(int(Raiser)) + u".db";
    auto D = std::make_unique<TkvSQLDB>(F, false, u"");
    if (Raiser == Collation16) D->ExecSQL(u"PRAGMA encoding='UTF-16'");
    D->ExecSQL(
        u"CREATE TABLE song (song_id INTEGER PRIMARY KEY, title TEXT COLLATE UTF8_U_CI);"
        u"CREATE INDEX idx_title ON song (title); INSERT INTO song (title) VALUES ('a'), ('b');");
    if (Raiser == UpdateEvent || Raiser == UpdateEventAbort)
      D->SetOnUpdateEvent([Raiser](TkvSQLBase*, int32_t, const String&, const String&, int64_t) {
        if (Raiser == UpdateEventAbort) throw EAbort(u"Operation aborted");
        throw std::runtime_error("progress");
      });
    else
      D->SetCollatorForTesting(Ref<IkvCollator>(new TRaisingCollator(CreateICUComparer(u"", true))));

    if (Raiser == UpdateEventAbort)
      EXPECT_THROW(D->ExecSQL(u"INSERT INTO song (title) VALUES ('c')"), EAbort);
    else
      EXPECT_THROW(D->ExecSQL(u"INSERT INTO song (title) VALUES ('c')"), std::runtime_error);
    D->SetOnUpdateEvent(nullptr);
    D->SetCollatorForTesting(CreateICUComparer(u"", true));

    // Another thread gets the connection (a generous bound: a held engine mutex would
    // block it for good).
    std::promise<int64_t> Rows;
    std::future<int64_t> Result = Rows.get_future();
    TkvSQLDB* Shared = D.get();
    std::thread([Shared, &Rows] {
      try {
        Shared->ExecSQL(u"INSERT INTO song (title) VALUES ('d')");
        Rows.set_value(Shared->ExecSQLResultInt(u"SELECT count(*) FROM song WHERE title IN ('a', 'b', 'd')") * 10 +
                       Shared->ExecSQLResultInt(u"SELECT count(*) FROM song WHERE title = 'c'"));
      } catch (...) {
        Rows.set_exception(std::current_exception());
      }
    }).detach();
    if (Result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      D.release();  // the blocked thread still uses it
      FAIL() << "the connection stayed blocked";
    }
    EXPECT_EQ(Result.get(), 30);  // the raising statement changed nothing
    EXPECT_EQ(D->ExecSQLResultString(u"PRAGMA integrity_check"), u"ok");
  }
}

// Many threads on one connection, some of whose statements raise in the row-change
// report: each thread gets exactly its own exceptions, and every other row is written.
TEST_F(SQLTest, RaisingCallbacksUnderConcurrentLoadStayWithTheirStatement) {
  constexpr int kThreads = 8, kRows = 60;
  DB->SetOnUpdateEvent([](TkvSQLBase*, int32_t, const String& /*DB*/, const String& Table, int64_t RowID) {
    if (Table != u"song") return;  // revision rows are written too
    if (RowID % 1000 % 3 == 0) throw std::runtime_error(std::to_string(RowID));
  });
  std::atomic<int> Wrong{0};
  std::vector<std::thread> Threads;
  for (int T = 1; T <= kThreads; ++T)
    Threads.emplace_back([this, T, &Wrong] {
      for (int I = 0; I < kRows; ++I) {
        const int64_t Row = T * 1000 + I;
        bool Raised = false;
        try {
          DB->ExecSQL(u"INSERT INTO song (song_id, title) VALUES (" + IntToStr(Row) + u", 'x')");
        } catch (const std::runtime_error& E) {
          Raised = true;
          if (E.what() != std::to_string(Row)) ++Wrong;  // another statement's exception
        }
        if (Raised != (I % 3 == 0)) ++Wrong;
      }
    });
  for (std::thread& T : Threads) T.join();
  DB->SetOnUpdateEvent(nullptr);
  EXPECT_EQ(Wrong.load(), 0);
  EXPECT_EQ(Count(*DB), kThreads * (kRows - kRows / 3));
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM song WHERE song_id % 1000 % 3 = 0"), 0);
}

TEST_F(SQLTest, ImmediateBeginReportsBusyAndRetriesBehindTheLockFile) {
  auto other = Open();
  other->BeginTransactionImmediate();
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(DB->TryBeginImmediate());
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_EQ(DB->TransCount(), 0);
  other->Commit();
  DB->BeginTransactionImmediate();
  EXPECT_EQ(DB->TransCount(), 1);
  DB->Commit();
}

// A worker holding the database that waits for the main thread before it commits (as the
// file builder does) lets the main thread's writes through: an immediate begin and a plain
// write statement run the main thread's queued calls while they retry.
TEST_F(SQLTest, AMainThreadWriteRunsTheCallAWorkerHoldingTheFileWaitsFor) {
  ASSERT_TRUE(IsMainThread());
  const struct {
    const char* Name;
    std::function<void(TkvSQLDB&)> Write;
  } Cases[] = {
      {"immediate begin",
       [](TkvSQLDB& D) {
         D.BeginTransactionImmediate();
         D.ExecSQL(u"INSERT INTO other (x) VALUES (2)");
         D.Commit();
       }},
      {"plain write", [](TkvSQLDB& D) { D.ExecSQL(u"INSERT INTO other (x) VALUES (2)"); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    DB->ExecSQL(u"DELETE FROM other");
    std::promise<void> Holding;
    std::atomic<bool> Ran{false};
    std::thread Worker([&] {
      auto Other = Open();
      Other->BeginTransactionImmediate();
      Other->ExecSQL(u"INSERT INTO other (x) VALUES (1)");
      Holding.set_value();
      TThread::Synchronize(nullptr, [&] { Ran = true; });
      Other->Commit();
    });
    Holding.get_future().wait();
    C.Write(*DB);
    EXPECT_TRUE(Ran.load());
    EXPECT_EQ(Column(u"SELECT x FROM other ORDER BY rowid"), u"1|2") << "the worker's write comes first";
    Worker.join();
  }
}

// A call the immediate begin's pause runs may begin a transaction of its own (a list checking
// its revision when its data arrives) while the worker holding the file waits in Synchronize
// behind that call: the nested pause runs the worker's call too. On the same connection
// (re-entrant) the outer transaction still keeps its auto-commit count.
TEST_F(SQLTest, AnImmediateBeginInsideACallThePauseRunsAlsoRunsTheWorkersCall) {
  ASSERT_TRUE(IsMainThread());
  std::atomic<int> Queued{0};
  SetWakeMainThread([&] { ++Queued; });
  auto Second = Open();
  const struct {
    const char* Name;
    TkvSQLDB* Nested;
  } Cases[] = {{"another connection", Second.get()}, {"the same connection", DB.get()}};
  for (int Round = 0; Round < 3; ++Round) {
    for (const auto& C : Cases) {
      SCOPED_TRACE(C.Name);
      DB->ExecSQL(u"DELETE FROM other");
      Queued = 0;
      bool NestedBegun = false;
      // Queued ahead of the worker's Synchronize, as the list's hand-over was.
      TThread::ForceQueue(nullptr, [&] {
        C.Nested->BeginTransactionImmediate();
        NestedBegun = true;
        C.Nested->ExecSQL(u"INSERT INTO other (x) VALUES (2)");
        C.Nested->Commit();
      });
      std::promise<void> Holding;
      std::atomic<bool> Ran{false};
      std::thread Worker([&] {
        auto Other = Open();
        Other->BeginTransactionImmediate();
        Other->ExecSQL(u"INSERT INTO other (x) VALUES (1)");
        Holding.set_value();
        TThread::Synchronize(nullptr, [&] { Ran = true; });
        Other->Commit();
      });
      Holding.get_future().wait();
      while (Queued.load() < 2) std::this_thread::yield();  // the worker's call is queued now
      auto Reader = Open();
      DB->BeginTransactionImmediate(2);
      EXPECT_TRUE(NestedBegun);
      EXPECT_TRUE(Ran.load());
      DB->ExecSQL(u"INSERT INTO other (x) VALUES (3)");
      DB->ExecSQL(u"INSERT INTO other (x) VALUES (4)");
      EXPECT_EQ(Count(*Reader, u"other"), 4) << "two writes commit on their own";
      EXPECT_EQ(DB->TransCount(), 1);
      DB->Commit();
      EXPECT_EQ(Column(u"SELECT x FROM other ORDER BY rowid"), u"1|2|3|4");
      Worker.join();
    }
  }
  SetWakeMainThread(nullptr);
}

// A commit that finds a reader waits and runs the main thread's queued calls meanwhile; a call
// that then tries an immediate begin of the same file (the main thread's own write holds it,
// lower on the stack) gets false at once instead of waiting for ever, and the commit ends
// once the reader is done. A free file begins at once.
TEST_F(SQLTest, ATriedImmediateBeginInsideTheMainThreadsOwnCommitGivesUp) {
  ASSERT_TRUE(IsMainThread());
  auto Second = Open();
  ASSERT_TRUE(Second->TryBeginTransactionImmediate());
  EXPECT_EQ(Second->TransCount(), 1);
  Second->Rollback();

  std::promise<void> Reading;
  std::atomic<bool> Release{false};
  std::thread Reader([&] {
    auto R = Open();
    R->BeginTransaction();
    EXPECT_EQ(Count(*R, u"other"), 0);  // holds the file's read lock until its end
    Reading.set_value();
    while (!Release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    R->Commit();
  });
  Reading.get_future().wait();
  int Tried = -1;
  TThread::ForceQueue(nullptr, [&] {
    Tried = Second->TryBeginTransactionImmediate() ? 1 : 0;
    if (Tried == 1) Second->Rollback();
    Release = true;
  });
  DB->BeginTransactionImmediate();
  DB->ExecSQL(u"INSERT INTO other (x) VALUES (1)");
  DB->Commit();
  EXPECT_EQ(Tried, 0);
  EXPECT_EQ(Second->TransCount(), 0);
  EXPECT_EQ(Count(*Second, u"other"), 1);
  Release = true;
  Reader.join();
}

// Child processes add to a counter in immediate transactions; none of their updates is
// lost, and a writer that dies inside its transaction leaves the file as it was.
TEST_F(SQLTest, ImmediateTransactionsAcrossProcesses) {
  DB->ExecSQL(u"CREATE TABLE counter (n INT32); INSERT INTO counter VALUES (0)");
  DB.reset();
  constexpr int kChildren = 3, kRounds = 4;
  std::vector<pid_t> pids;
  for (int c = 0; c < kChildren; ++c) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int rc = 0;
      try {
        TkvSQLDB db(File, false, u"");
        db.SetImmediateRetryPause(20);
        for (int i = 0; i < kRounds; ++i) {
          db.BeginTransactionImmediate();
          const int64_t n = db.ExecSQLResultInt(u"SELECT n FROM counter");
          db.ExecSQL(u"UPDATE counter SET n=" + IntToStr(n + 1));
          db.Commit();
        }
      } catch (...) {
        rc = 1;
      }
      _exit(rc);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  DB = Open();
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT n FROM counter"), kChildren * kRounds);

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int rc = 1;
    try {
      TkvSQLDB db(File, false, u"");
      db.BeginTransactionImmediate();
      db.ExecSQL(u"UPDATE counter SET n=-1");
      for (int i = 0; i < 100; ++i) db.ExecSQL(u"INSERT INTO other (x) VALUES (9)");
      // Its own transaction sees every write before it dies.
      if (db.ExecSQLResultInt(u"SELECT n FROM counter") == -1 && Count(db, u"other") == 100) rc = 0;
    } catch (...) {
      rc = 2;
    }
    _exit(rc);  // dies without commit
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer did not write before it died: " << status;
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT n FROM counter"), kChildren * kRounds);
  EXPECT_EQ(Count(*DB, u"other"), 0);
  EXPECT_EQ(DB->ExecSQLResultString(u"PRAGMA integrity_check"), u"ok");
  DB->BeginTransactionImmediate();  // nothing of the dead writer holds the file
  DB->Commit();
}

TEST_F(SQLTest, UntrustedFilesRunDefensively) {
  DB.reset();
  TkvSQLDB db(File, false, u"", true);
  EXPECT_EQ(db.ExecSQLResultInt(u"PRAGMA trusted_schema"), 0);
  db.ExecSQL(u"PRAGMA writable_schema=ON");
  EXPECT_THROW(db.ExecSQL(u"UPDATE sqlite_schema SET sql='x' WHERE name='other'"), ESQLException);
}

}  // namespace

namespace {

TEST_F(SQLTest, PreparedStatementsBindValuesAndKeepTheWriteRules) {
  std::unique_ptr<TkvSQLStatement> insert = DB->PrepareStatement(u"INSERT INTO song (song_id, title) VALUES (?, ?)");
  std::unique_ptr<TkvSQLStatement> select = DB->PrepareStatement(u"SELECT song_id FROM song WHERE title=? LIMIT 1");
  // A value is bound, never pasted: quotes and SQL in it are text.
  const String odd = u"it's'); DROP TABLE song; --";
  insert->BindInt64(1, 5);
  insert->BindString(2, odd);
  EXPECT_EQ(insert->Exec(), 1);  // outside a transaction: one of its own, committed
  EXPECT_EQ(Column(u"SELECT title FROM song"), odd);
  EXPECT_EQ(Column(u"SELECT revision_num FROM revision WHERE tablename='song'"), u"1");
  select->BindString(1, odd);
  EXPECT_EQ(select->ExecResultInt(), 5);
  select->BindString(1, u"none");
  EXPECT_EQ(select->ExecResultInt(), 0);

  // Inside a transaction the rows go with it; a failing run raises and the statement
  // runs again afterwards with new values.
  DB->BeginTransaction();
  insert->BindInt64(1, 6);
  insert->BindString(2, u"");
  insert->Exec();
  insert->BindInt64(1, 5);
  EXPECT_THROW(insert->Exec(), ESQLException);  // the key exists
  insert->BindInt64(1, 7);
  insert->BindString(2, u"\U0001F600 seven");
  insert->Exec();
  DB->Rollback();
  EXPECT_EQ(Count(*DB), 1);
  insert->Exec();
  select->BindString(1, u"\U0001F600 seven");
  EXPECT_EQ(select->ExecResultInt(), 7);
  select->BindString(1, u"");
  EXPECT_EQ(select->ExecResultInt(), 0);

  EXPECT_THROW(DB->PrepareStatement(u"SELECT nothing FROM nowhere"), ESQLException);

  // The rows of a reading statement, column texts read during each.
  std::unique_ptr<TkvSQLStatement> rows =
      DB->PrepareStatement(u"SELECT title, song_id, NULL FROM song WHERE song_id>=? ORDER BY song_id");
  rows->BindInt64(1, 0);
  String seen;
  rows->ExecRows([&] {
    seen += rows->ColumnText(0) + u"/" + rows->ColumnText(1) + u"/" + rows->ColumnText(2) + rows->ColumnText(3) + u";";
  });
  EXPECT_EQ(seen, odd + u"/5/;\U0001F600 seven/7/;");

  // A cached statement is the same one for its thread and text, another thread's is its own.
  TkvSQLStatement& cached = DB->CachedStatement(u"SELECT count(*) FROM song WHERE song_id>?");
  EXPECT_EQ(&DB->CachedStatement(u"SELECT count(*) FROM song WHERE song_id>?"), &cached);
  TkvSQLStatement* other = nullptr;
  std::thread([&] {
    other = &DB->CachedStatement(u"SELECT count(*) FROM song WHERE song_id>?");
    other->BindInt64(1, 0);
    EXPECT_EQ(other->ExecResultInt(), 2);
  }).join();
  EXPECT_NE(other, &cached);
  cached.BindInt64(1, 5);
  EXPECT_EQ(cached.ExecResultInt(), 1);

  // Bytes are bound as a copy (zeros included; the caller's buffer may change before the run),
  // none as NULL; an insert's RETURNING answers its row.
  DB->ExecSQL(u"CREATE TABLE pic (id INTEGER PRIMARY KEY, b BLOB)");
  std::unique_ptr<TkvSQLStatement> blob = DB->PrepareStatement(u"INSERT INTO pic (b) VALUES (?) RETURNING id");
  std::vector<uint8_t> bytes = {0x00, 0xFF, 0x00, 0x27, 0x3B};
  blob->BindBlob(1, bytes.data(), static_cast<int32_t>(bytes.size()));
  bytes.assign(bytes.size(), 0x41);
  EXPECT_EQ(blob->ExecResultInt(), 1);
  blob->BindBlob(1, nullptr, 0);
  EXPECT_EQ(blob->ExecResultInt(), 2);
  EXPECT_EQ(Column(u"SELECT hex(b) FROM pic WHERE id=1"), u"00FF00273B");
  EXPECT_EQ(Column(u"SELECT typeof(b) FROM pic WHERE id=2"), u"null");
}

}  // namespace
