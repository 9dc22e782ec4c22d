/*
 * Checks that the nested sets of a property set survive a trip through two SQL tables.
 * SavePropertyGroups turns a nested set into one row of the group table and its values into rows
 * of the property table, tied by the group's rowid; LoadPropertyGroups rebuilds the sets for a
 * link id, with 0 standing for every link. The tests look at both ends, the raw rows and the set
 * that comes back. They also cover foreign rows, failed saves and table names.
 */
#include "KV.PropertySet.DB.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

class PropertyGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    File = UTF8ToUTF16(lmrtest::MakeTempDir("propgroups")) + u"/styles.db";
    DB = std::make_unique<TkvSQLDB>(File, false, u"");
    // style_property.group_id holds the rowid of a style_group row; no foreign key guards this, so
    // the tests check it themselves. The revision table takes one counter per table name and key,
    // which its unique index enforces.
    DB->ExecSQL(
        u"CREATE TABLE revision (rowid INTEGER PRIMARY KEY, revision_num INTEGER, tablename TEXT NOT NULL, key INT8);"
        u"CREATE UNIQUE INDEX idx_revisions_tablename_key ON revision (tablename, key);"
        u"CREATE TABLE style_group (link_id INT64, group_name TEXT);"
        u"CREATE TABLE style_property (group_id INT64, key TEXT, value TEXT, value_type INT32);");
  }
  // Every row of SQL, fields joined by "|" (NULL as "<null>"), rows by ";".
  String Rows(const String& SQL) {
    // Records count from 1 and fields from 0, hence the different loop bounds. A group Style saved
    // for link 7 gives "7|Style".
    std::unique_ptr<TkvDataSet> t = DB->ExecSQLResultTable(SQL);
    String r;
    for (int32_t i = 1; i <= t->RecordCount(); ++i) {
      t->SetRecNo(i);
      if (i > 1) r += u";";
      for (int32_t c = 0; c < t->FieldCount(); ++c) {
        TkvField* f = t->GetField(c);
        r += (c > 0 ? u"|" : u"") + (f->IsNull() ? String(u"<null>") : f->AsString());
      }
    }
    return r;
  }
  String Groups() { return Rows(u"SELECT link_id, group_name FROM style_group ORDER BY rowid"); }
  String Properties() {
    return Rows(
        u"SELECT g.group_name, p.key, p.value, p.value_type FROM style_property p "
        u"JOIN style_group g ON g.rowid = p.group_id ORDER BY p.rowid");
  }
  void Save(int64_t Link, TkvPropertySet& Set) {
    SavePropertyGroups(*DB, u"style_group", u"style_property", Link, Set);
  }
  void Load(int64_t Link, TkvPropertySet& Set, bool WantChangeFlag = false,
            const TkvPropertyGroupKeyCallback& Callback = nullptr) {
    LoadPropertyGroups(*DB, u"style_group", u"style_property", Link, Set, WantChangeFlag, Callback);
  }
  // The example style: Style { FontSize = 24, $Temp = 1, @Changed = true } beside a top-level value.
  static void MakeStyle(TkvPropertySet& Set) {
    Set.Field(u"Style", u"FontSize", true, dtInt)->SetAsInteger(24);
    Set.Field(u"Style", u"$Temp", true, dtInt)->SetAsInteger(1);
    Set.Field(u"Style", u"@Changed", true, dtBoolean)->SetAsBoolean(true);
    Set.Field(u"Title", true, dtStr)->SetAsString(u"top level");
  }
  String File;
  std::unique_ptr<TkvSQLDB> DB;
};

TEST_F(PropertyGroupsTest, SaveWritesGroupsAndStoredKeysOnly) {
  TkvPropertySet set;
  MakeStyle(set);
  Save(7, set);
  EXPECT_EQ(Groups(), u"7|Style");
  // Keys in the set's order; "$" keys and top-level values are not stored, "@" keys are.
  EXPECT_EQ(Properties(), u"Style|@Changed|1|5;Style|FontSize|24|0");
}

TEST_F(PropertyGroupsTest, LoadHonoursChangeFlagAndLeavesTopLevelAlone) {
  {
    TkvPropertySet set;
    MakeStyle(set);
    Save(7, set);
  }
  TkvPropertySet plain;
  plain.Field(u"Title", true, dtStr)->SetAsString(u"kept");
  Load(7, plain);
  ASSERT_NE(plain.Field(u"Style", u"FontSize"), nullptr);
  EXPECT_EQ(plain.Field(u"Style", u"FontSize")->FieldType(), dtInt);
  EXPECT_EQ(plain.Field(u"Style", u"FontSize")->AsInteger(), 24);
  // @Changed is in the table, but a load without the flag leaves it out; $Temp was not stored in
  // the first place.
  EXPECT_FALSE(plain.Contains(u"Style", u"@Changed"));
  EXPECT_FALSE(plain.Contains(u"Style", u"$Temp"));
  EXPECT_EQ(plain.Field(u"Title")->AsString(), u"kept");
  EXPECT_EQ(plain.Dictionary().size(), 2u);

  TkvPropertySet flagged;
  Load(7, flagged, true);
  ASSERT_NE(flagged.Field(u"Style", u"@Changed"), nullptr);
  EXPECT_EQ(flagged.Field(u"Style", u"@Changed")->FieldType(), dtBoolean);
  EXPECT_TRUE(flagged.Field(u"Style", u"@Changed")->AsBoolean());

  // Another link's groups are not read.
  TkvPropertySet other;
  Load(8, other);
  EXPECT_TRUE(other.Dictionary().empty());
}

TEST_F(PropertyGroupsTest, ValuesRoundTripWithTheirTypes) {
  TkvPropertySet set;
  const String g = u"Tom's \"group\"";
  set.Field(g, u"Int", true, dtInt)->SetAsInteger(-17);
  set.Field(g, u"Int64", true, dtInt64)->SetAsInt64(5000000000LL);
  set.Field(g, u"Double", true, dtNumeric)->SetAsDouble(1.25);
  // Quotes, a comment sign and a whole statement must arrive as data; spliced into the SQL
  // unescaped, the first apostrophe would end the literal.
  set.Field(g, u"Text", true, dtStr)->SetAsString(u"O'Brien's ''psalm''; DROP TABLE style_group; -- \u00c5\u4e2d");
  set.Field(g, u"Empty", true, dtStr)->SetAsString(u"");
  set.Field(g, u"Bool", true, dtBoolean)->SetAsBoolean(false);
  set.Field(g, u"Byte", true, dtByte)->SetAsByte(200);
  set.Field(g, u"When", true, dtDateTime)->SetAsSQLTime(133000000000000000LL);
  set.Field(g, u"Rich", true, dtRTF)->SetAsString(u"{\\rtf1 x}");
  set.Field(g, u"it's", true, dtInt)->SetAsInteger(3);
  set.Field(g, u"NullInt", true, dtInt);  // null values are saved as NULL
  set.Field(g, u"NullText", true, dtStr);
  set.Field(g, u"NullTime", true, dtDateTime);
  set.Field(g, u"Inner", true, dtPropSet)->GetPropSet()->Field(u"Deep", true, dtInt)->SetAsInteger(1);
  set.Field(u"Second", u"X", true, dtInt)->SetAsInteger(2);
  Save(3, set);
  // Groups too are saved in name order: Second comes before Tom's although it was added last.
  EXPECT_EQ(Groups(), u"3|Second;3|" + g);
  // The three are NullInt, NullText and NullTime. Empty text is therefore stored as a value of its
  // own, and the row of Inner is not NULL either.
  EXPECT_EQ(Rows(u"SELECT count(*) FROM style_property WHERE value IS NULL"), u"3");

  TkvPropertySet back;
  Load(3, back);
  // ASSERT_NE works only in functions that return void, so this uses EXPECT_NE and prints the
  // missing key. Field without the create flag gives null for an unknown key instead of adding it.
  auto v = [&](const String& Key) {
    TkvPropertyValue* f = back.Field(g, Key);
    EXPECT_NE(f, nullptr) << UTF16ToUTF8(Key);
    return f;
  };
  EXPECT_EQ(v(u"Int")->AsInteger(), -17);
  EXPECT_EQ(v(u"Int64")->FieldType(), dtInt64);
  EXPECT_EQ(v(u"Int64")->AsInt64(), 5000000000LL);
  EXPECT_DOUBLE_EQ(v(u"Double")->AsDouble(), 1.25);
  EXPECT_EQ(v(u"Text")->AsString(), set.Field(g, u"Text")->AsString());
  EXPECT_FALSE(v(u"Empty")->IsNull());
  EXPECT_EQ(v(u"Empty")->AsString(), u"");
  EXPECT_EQ(v(u"Bool")->FieldType(), dtBoolean);
  EXPECT_FALSE(v(u"Bool")->AsBoolean());
  EXPECT_FALSE(v(u"Bool")->IsNull());
  EXPECT_EQ(v(u"Byte")->AsByte(), 200);
  EXPECT_EQ(v(u"When")->FieldType(), dtDateTime);
  EXPECT_EQ(v(u"When")->AsSQLTime(), 133000000000000000LL);
  EXPECT_EQ(v(u"Rich")->FieldType(), dtRTF);
  EXPECT_EQ(v(u"Rich")->AsString(), u"{\\rtf1 x}");
  EXPECT_EQ(v(u"it's")->AsInteger(), 3);
  // Stored nulls come back as nulls of their type, and the rest of the group still loads.
  for (const char16_t* key : {u"NullInt", u"NullText", u"NullTime"}) EXPECT_TRUE(v(key)->IsNull()) << UTF16ToUTF8(key);
  EXPECT_EQ(v(u"NullInt")->FieldType(), dtInt);
  // Only one level of nesting survives.
  EXPECT_EQ(v(u"Inner")->FieldType(), dtPropSet);
  EXPECT_TRUE(v(u"Inner")->GetPropSet()->Dictionary().empty());
  EXPECT_EQ(back.Field(u"Second", u"X")->AsInteger(), 2);
}

TEST_F(PropertyGroupsTest, AllLinksMergeAndCallbackRenames) {
  TkvPropertySet a, b;
  a.Field(u"Style", u"Size", true, dtInt)->SetAsInteger(10);
  a.Field(u"Style", u"OldName", true, dtStr)->SetAsString(u"from a");
  a.Field(u"Style", u"Dropped", true, dtInt)->SetAsInteger(5);
  b.Field(u"Style", u"Size", true, dtInt)->SetAsInteger(20);
  b.Field(u"Extra", u"K", true, dtStr)->SetAsString(u"b");
  Save(1, a);
  Save(2, b);

  TkvPropertySet all;
  String seenGroups;
  // Link 0 loads the rows of every link. The callback gets the key by reference: changing it
  // stores the value under the new name, and clearing it drops the value.
  Load(0, all, false, [&](const String& Group, String& Key) {
    seenGroups += Group + u":" + Key + u" ";
    if (Key == u"OldName") Key = u"NewName";
    if (Key == u"Dropped") Key.clear();
  });
  // One nested set per name; the later row's value of a key wins.
  EXPECT_EQ(all.Field(u"Style", u"Size")->AsInteger(), 20);
  EXPECT_FALSE(all.Contains(u"Style", u"OldName"));
  EXPECT_EQ(all.Field(u"Style", u"NewName")->AsString(), u"from a");
  EXPECT_FALSE(all.Contains(u"Style", u"Dropped"));
  EXPECT_EQ(all.Field(u"Extra", u"K")->AsString(), u"b");
  // The callback runs once per stored row and sees the stored names, before its own changes: first
  // link 1's Style in key order, then link 2's Extra and Style.
  EXPECT_EQ(seenGroups, u"Style:Dropped Style:OldName Style:Size Extra:K Style:Size ");

  // A group whose name belongs to a plain value is skipped; the value stays.
  TkvPropertySet clash;
  clash.Field(u"Style", true, dtStr)->SetAsString(u"not a set");
  Load(0, clash);
  EXPECT_EQ(clash.Field(u"Style")->FieldType(), dtStr);
  EXPECT_EQ(clash.Field(u"Style")->AsString(), u"not a set");
  EXPECT_EQ(clash.Field(u"Extra", u"K")->AsString(), u"b");
}

TEST_F(PropertyGroupsTest, RowsFromOutsideDoNotBreakTheLoad) {
  // The first group row in the empty table gets rowid 1, which the property rows name directly.
  // Plain SQL can store types and keys outside what the enum and a set allow.
  DB->ExecSQL(
      u"INSERT INTO style_group (link_id, group_name) VALUES (4, 'G');"
      u"INSERT INTO style_property (group_id, key, value, value_type) VALUES "
      u"(1, 'EmptyInt', '', 0), (1, 'EmptyDouble', '', 2), (1, 'NullInt', NULL, 0), (1, 'Unknown', 'x', 99),"
      u"(1, 'Negative', 'x', -1), (1, 'NoType', '5', NULL), (1, NULL, '1', 0), (1, 'Good', '12', 1);");
  TkvPropertySet set;
  Load(4, set);
  TkvPropertySet* g = set.Field(u"G")->GetPropSet();
  EXPECT_TRUE(g->Field(u"EmptyInt")->IsNull());
  EXPECT_TRUE(g->Field(u"EmptyDouble")->IsNull());
  EXPECT_TRUE(g->Field(u"NullInt")->IsNull());
  // An unknown type number, a negative one or NULL skips the row, and so does a NULL key; no
  // placeholder value is left behind.
  EXPECT_FALSE(g->Contains(u"Unknown"));
  EXPECT_FALSE(g->Contains(u"Negative"));
  EXPECT_FALSE(g->Contains(u"NoType"));
  EXPECT_FALSE(g->Contains(u""));
  EXPECT_EQ(g->Field(u"Good")->AsInt64(), 12);

  // A text that is no number still raises the conversion error.
  DB->ExecSQL(u"INSERT INTO style_property (group_id, key, value, value_type) VALUES (1, 'Bad', 'abc', 0);");
  TkvPropertySet bad;
  EXPECT_THROW(Load(4, bad), EConvertError);
}

TEST_F(PropertyGroupsTest, GroupIdsStayRightWhenTheGroupTableIsWatched) {
  // Every commit writes the watched table's counter into the revision table, which moves
  // the engine's last row id: property rows must still point at their own group.
  // (Counters of other tables come first, so the revision rows' ids differ from the groups'.)
  DB->ExecSQL(
      u"INSERT INTO revision (revision_num, tablename, key) VALUES (1, 'song', 0), (1, 'slide', 0), (1, 'x', 0);");
  // With three rows already there, new counter rows get ids from 4 up while groups start at 1. A
  // save that asked for the last row id after a counter was written would store such an id as
  // group_id.
  DB->AddRevisionTableToUpdate(u"style_group", 0);
  DB->AddRevisionTableToUpdate(u"style_property", 0);
  TkvPropertySet set;
  set.Field(u"A", u"k", true, dtInt)->SetAsInteger(1);
  set.Field(u"B", u"k", true, dtInt)->SetAsInteger(2);
  Save(1, set);
  Save(2, set);
  // Inside a caller's transaction that commits after every write, too.
  DB->BeginTransaction(1);
  Save(3, set);
  DB->Commit();
  // The left join counts property rows whose group_id matches no group. Rows attached to some
  // other existing group pass this count, which is why the loads below compare values as well.
  EXPECT_EQ(Rows(u"SELECT count(*) FROM style_property p LEFT JOIN style_group g ON g.rowid = p.group_id "
                 u"WHERE g.rowid IS NULL"),
            u"0");
  for (int64_t link : {1, 2, 3}) {
    TkvPropertySet back;
    Load(link, back);
    ASSERT_TRUE(back.Contains(u"A", u"k") && back.Contains(u"B", u"k")) << link;
    EXPECT_EQ(back.Field(u"A", u"k")->AsInteger(), 1) << link;
    EXPECT_EQ(back.Field(u"B", u"k")->AsInteger(), 2) << link;
  }
  // Three saves leave each counter at 3: it grows by one per save, not per row, since a save here
  // writes two rows to each table.
  EXPECT_EQ(DB->GetRevision(u"style_group", 0), 3);
  EXPECT_EQ(DB->GetRevision(u"style_property", 0), 3);
}

TEST_F(PropertyGroupsTest, ErrorsAndNames) {
  TkvPropertySet set;
  MakeStyle(set);
  set.Field(u"Z", u"k", true, dtInt)->SetAsInteger(1);
  // The property table is missing: the error propagates and a save of its own leaves nothing.
  EXPECT_THROW(SavePropertyGroups(*DB, u"style_group", u"missing", 7, set), ESQLException);
  // The row for Style was inserted before the property insert failed; the save rolled back its own
  // transaction, so no group is left.
  EXPECT_EQ(Groups(), u"");
  EXPECT_EQ(DB->TransCount(), 0);

  // Inside the caller's transaction the caller decides.
  DB->BeginTransaction();
  EXPECT_THROW(SavePropertyGroups(*DB, u"style_group", u"missing", 7, set), ESQLException);
  // Still 1: the failed save neither commits nor rolls back a transaction it did not open.
  EXPECT_EQ(DB->TransCount(), 1);
  DB->Commit();
  // Committing keeps the half-finished save. It holds Style but not Z, since a group's row and
  // then its properties are written before the next group starts, and the error came at Style's
  // properties.
  EXPECT_EQ(Groups(), u"7|Style");

  // Table names are names, not SQL.
  for (const char16_t* bad : {u"style_group; DELETE FROM style_group", u"", u"style_group WHERE 1"}) {
    EXPECT_THROW(SavePropertyGroups(*DB, bad, u"style_property", 7, set), ESQLException);
    EXPECT_THROW(LoadPropertyGroups(*DB, u"style_group", bad, 7, set, false), ESQLException);
  }
  // Still the one row from before: the DELETE did not run and no group was added.
  EXPECT_EQ(Groups(), u"7|Style");
  // Schema-qualified and quoted names are names too.
  SavePropertyGroups(*DB, u"main.style_group", u"\"style_property\"", 9, set);
  TkvPropertySet back;
  LoadPropertyGroups(*DB, u"main.style_group", u"\"style_property\"", 9, back, false);
  ASSERT_NE(back.Field(u"Style", u"FontSize"), nullptr);
  EXPECT_EQ(back.Field(u"Style", u"FontSize")->AsInteger(), 24);
}

}  // namespace
