#include "LM.LocalReadyState.DB.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LibrarySchemaCheck.h"
#include "System.Classes.h"
#include "TestRoot.h"

namespace {

TEST(LocalReadyStateDB, StatementsInTheirOrder) {
  TStringList sql;
  sql.Add(u"before");
  TlmLocalReadyStateDB::BuildSQL(sql);
  EXPECT_EQ(sql.Get(0), u"before");
  EXPECT_EQ(sql.Text(),
            u"before\r\n"
            u"CREATE TABLE local_ready_state (\r\n"
            u"\"rowid\"            integer PRIMARY KEY NOT NULL UNIQUE,\r\n"
            u"link_id            integer,\r\n"
            u"computer_id        integer,\r\n"
            u"error_no           integer,\r\n"
            u"error_msg          text,\r\n"
            u"pptstate           integer,\r\n"
            u"/* Foreign keys */\r\n"
            u"FOREIGN KEY (link_id)\r\n"
            u"REFERENCES file_item(\"rowid\")\r\n"
            u"ON DELETE CASCADE\r\n"
            u"ON UPDATE CASCADE\r\n"
            u");\r\n"
            u"CREATE INDEX local_ready_state_link_id\r\n"
            u"ON local_ready_state\r\n"
            u"(link_id);\r\n"
            u"CREATE UNIQUE INDEX local_ready_state_link_id_computer_id\r\n"
            u"ON local_ready_state\r\n"
            u"(link_id, computer_id);\r\n");
}

// In Presentations.db: one row per item and computer, gone with the item.
TEST(LocalReadyStateDB, InPresentationsDB) {
  InitLocalReadyStateDB();
  const String file = UTF8ToUTF16(lmrtest::MakeTempDir("ready")) + u"/Presentations.db";
  ASSERT_TRUE(TlmDatabase::CreateDB(7, file, String()));
  TkvSQLDB db(file, false, String());
  db.ExecSQL(u"PRAGMA foreign_keys=ON");
  db.ExecSQL(u"INSERT INTO file_item (rowid, title) VALUES (1, 'deck')");
  db.ExecSQL(
      u"INSERT OR REPLACE INTO local_ready_state (link_id, computer_id, error_no, error_msg, pptstate) "
      u"VALUES (1, 5, 3, 'failed', 1);");
  db.ExecSQL(
      u"INSERT OR REPLACE INTO local_ready_state (link_id, computer_id, error_no, error_msg, pptstate) "
      u"VALUES (1, 5, 4, 'failed again', 0);");
  db.ExecSQL(
      u"INSERT OR REPLACE INTO local_ready_state (link_id, computer_id, error_no, error_msg, pptstate) "
      u"VALUES (1, 6, 2, 'other', 0);");
  EXPECT_EQ(lmrtest::QueryRows(db, "SELECT computer_id, error_no FROM local_ready_state ORDER BY computer_id"),
            (std::vector<std::vector<std::string>>{{"5", "4"}, {"6", "2"}}));
  db.ExecSQL(u"DELETE FROM file_item WHERE rowid=1");
  EXPECT_EQ(db.ExecSQLResultInt(u"SELECT count(*) FROM local_ready_state"), 0);
}

// The effective state of an item: ready, error number, PowerPoint state.
struct TFlags {
  bool Ready;
  int32_t ErrorNo;
  int32_t State;
  bool operator==(const TFlags&) const = default;
};
void PrintTo(const TFlags& F, std::ostream* Out) {
  *Out << "{ready " << F.Ready << ", error " << F.ErrorNo << ", state " << F.State << "}";
}

// A Presentations.db of its own with library rows; computer rows are written through the
// module's statements, as the conversion jobs write them.
class ReadyStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLocalReadyStateDB();
    const String File = UTF8ToUTF16(lmrtest::MakeTempDir("readystate")) + u"/Presentations.db";
    ASSERT_TRUE(TlmDatabase::CreateDB(7, File, String()));
    DB = std::make_unique<TkvSQLDB>(File, false, String());
  }
  void AddItem(int64_t RowID, bool Ready, int32_t ErrorNo, int32_t State) {
    DB->ExecSQL(
        SQLFormat(u"INSERT INTO file_item (rowid, title, ready, error_no, pptstate) VALUES (%d, 'deck', %d, "
                  u"%d, %d)",
                  {RowID, Ready ? 1 : 0, ErrorNo, State}));
  }
  void Write(const String& SQL) {
    DB->BeginTransactionImmediate();
    DB->ExecSQL(SQL);
    DB->Commit();
  }
  TFlags Flags(int64_t RowID, TkvPresentationType Type, int64_t Computer) {
    std::unique_ptr<TkvDataSet> Row = DB->ExecSQLResultTable(
        SQLFormat(u"SELECT rowid, ready, error_no, pptstate FROM file_item WHERE rowid=%d", {RowID}));
    Row->First();
    TFlags F{false, -1, -1};
    TlmLocalReadyStateDB::GetReadyFlags(*DB, *Row, Type, F.Ready, F.ErrorNo, F.State, Computer);
    return F;
  }
  std::unique_ptr<TkvSQLDB> DB;
};

// The state a PowerPoint item has on a computer: the computer's row wins unless its state
// is lower than the library row's; other computers see the library row.
TEST_F(ReadyStateTest, TheComputerRowWinsUnlessItsStateIsLower) {
  struct TCase {
    const char* Name;
    TFlags Library;
    int32_t LocalError, LocalState;  // the row of computer 5
    TFlags OnComputer5;
  };
  const TCase Cases[] = {
      {"video on the library row, images here", {true, 0, 2}, 5, 1, {true, 0, 2}},
      {"failed on this computer only", {true, 0, 0}, 7, 0, {false, 7, 0}},
      {"images here as on the library row", {true, 0, 1}, 9, 1, {true, 9, 1}},
      {"further here than on the library row", {false, 3, 0}, 4, 2, {true, 4, 2}},
  };
  int64_t RowID = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    AddItem(++RowID, C.Library.Ready, C.Library.ErrorNo, C.Library.State);
    Write(TlmLocalReadyStateDB::SQLAddOrUpdateState(u"file_item", RowID, -1, 5, C.LocalState, false, C.LocalError,
                                                    u"conversion failed"));
    EXPECT_EQ(Flags(RowID, ptPowerPoint, 5), C.OnComputer5);
    EXPECT_EQ(Flags(RowID, ptPowerPoint, 6), C.Library) << "another computer";
    // The library row itself is untouched by a computer's failure.
    EXPECT_EQ(DB->ExecSQLResultInt(SQLFormat(u"SELECT error_no FROM file_item WHERE rowid=%d", {RowID})),
              C.Library.ErrorNo);
  }
}

// Songs, media and presentations take the library row as it is, state 0, without reading
// the computer table (a connection without it shows that); PowerPoint items read it.
TEST_F(ReadyStateTest, OtherTypesNeverReadTheComputerTable) {
  AddItem(1, false, 12, 2);
  Write(TlmLocalReadyStateDB::SQLAddOrUpdateState(u"file_item", 1, -1, 5, 2, true, 3, u"failed"));
  DB->ExecSQL(u"DROP TABLE local_ready_state");
  for (TkvPresentationType Type : {ptSong, ptVideo, ptImage, ptAudio, ptPresentation, ptTheme}) {
    SCOPED_TRACE(int(Type));
    EXPECT_EQ(Flags(1, Type, 5), (TFlags{false, 12, 0}));
  }
  EXPECT_THROW(Flags(1, ptPowerPoint, 5), ESQLException);
}

// A second failure on the same computer replaces the first; the rows go with their item.
TEST_F(ReadyStateTest, OneRowPerItemAndComputerGoneWithTheItem) {
  AddItem(1, true, 0, 0);
  AddItem(2, true, 0, 0);
  EXPECT_FALSE(TlmLocalReadyStateDB::LocalEntryExist(*DB, 1, 5));
  Write(TlmLocalReadyStateDB::SQLAddOrUpdateState(u"file_item", 1, -1, 5, 0, false, 3, u"first"));
  Write(TlmLocalReadyStateDB::SQLAddOrUpdateState(u"file_item", 1, -1, 5, 1, false, 4, u"can't open 'deck'"));
  Write(TlmLocalReadyStateDB::SQLAddOrUpdateState(u"file_item", 1, -1, 6, 0, false, 8, u"other"));
  Write(TlmLocalReadyStateDB::SQLAddOrUpdateState(u"file_item", 2, -1, 5, 0, false, 8, u"other item"));
  EXPECT_TRUE(TlmLocalReadyStateDB::LocalEntryExist(*DB, 1, 5));
  EXPECT_FALSE(TlmLocalReadyStateDB::LocalEntryExist(*DB, 1, 7));
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM local_ready_state WHERE link_id=1 AND computer_id=5"), 1);
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT error_no || ' ' || pptstate || ' ' || error_msg FROM local_ready_state "
                                    u"WHERE link_id=1 AND computer_id=5"),
            u"4 1 can't open 'deck'");
  DB->ExecSQL(u"DELETE FROM file_item WHERE rowid=1");
  EXPECT_FALSE(TlmLocalReadyStateDB::LocalEntryExist(*DB, 1, 5));
  EXPECT_FALSE(TlmLocalReadyStateDB::LocalEntryExist(*DB, 1, 6));
  EXPECT_TRUE(TlmLocalReadyStateDB::LocalEntryExist(*DB, 2, 5));
}

// Without an error the library row records the outcome with a fresh revision each time,
// and the presentation id only when one is given; the items whose images are ready and
// whose video is still wanted are then those the condition picks.
TEST_F(ReadyStateTest, ASuccessUpdatesTheLibraryRow) {
  for (int64_t R = 1; R <= 3; ++R) AddItem(R, false, 6, 0);
  DB->ExecSQL(u"UPDATE file_item SET presentation_id=40, error_msg='old'");
  std::set<int64_t> Revisions;
  auto Row = [this](int64_t R) {
    return DB->ExecSQLResultString(SQLFormat(
        u"SELECT ready || ' ' || error_no || ' ' || error_msg || ' ' || pptstate || ' ' || presentation_id FROM "
        u"file_item WHERE rowid=%d",
        {R}));
  };
  auto Revision = [this](int64_t R) {
    return DB->ExecSQLResultInt(SQLFormat(u"SELECT revision FROM file_item WHERE rowid=%d", {R}));
  };
  Write(TlmLocalReadyStateDB::SQLAddOrUpdateState(u"file_item", 1, -1, 5, TlmLocalReadyStateDB::pptStateForImages(true),
                                                  true, 0, u""));
  EXPECT_EQ(Row(1), u"1 0  1 40");
  Revisions.insert(Revision(1));
  Write(TlmLocalReadyStateDB::SQLAddOrUpdateState(u"file_item", 2, 41, 5,
                                                  TlmLocalReadyStateDB::pptStateForImages(false), false, 0, u"it's"));
  EXPECT_EQ(Row(2), u"0 0 it's 0 41");
  Revisions.insert(Revision(2));
  Write(TlmLocalReadyStateDB::SQLAddOrUpdateState(u"file_item", 3, -1, 5, 2, true, 0, u"done"));
  EXPECT_EQ(Row(3), u"1 0 done 2 40");
  Revisions.insert(Revision(3));
  EXPECT_EQ(Revisions.size(), 3u);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM local_ready_state"), 0);

  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT group_concat(rowid) FROM file_item WHERE " +
                                    TlmLocalReadyStateDB::SQLWhereWantVideoStr()),
            u"1");
}

}  // namespace
