#include "LM.LocalReadyState.DB.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

}  // namespace
