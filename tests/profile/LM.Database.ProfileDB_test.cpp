// The profile settings databases of the library database module.
#include <gtest/gtest.h>

#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.PresentationsFile.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

// The connection lives only for this call, so it is gone before a later CreateProfileDB replaces
// the same file.
int64_t Count(const String& File, const String& SQL) {
  TkvSQLDB DB(File, false, String());
  return DB.ExecSQLResultInt(SQL);
}

class ProfileDB : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    FDir = UTF8ToUTF16(lmrtest::MakeTempDir("profiledb")) + u"/";
  }
  String FDir;
};

TEST_F(ProfileDB, NamesAndTablesByIndex) {
  const char16_t* Names[] = {u"Live.Settings.db",
                             u"LiveMessage.Settings.db",
                             u"LiveNursery.Settings.db",
                             u"Foldback.Settings.db",
                             u"FoldbackMessage.Settings.db",
                             u"Alerts.db",
                             u"ServiceIntervals.db",
                             u"Alt.Settings.db",
                             u"AltOutMessage.Settings.db",
                             u"AltOutNursery.Settings.db"};
  for (int32_t I = 0; I < 10; ++I) EXPECT_EQ(TlmDatabase::ProfileDBFileName(I), Names[I]);
  EXPECT_EQ(TlmDatabase::ProfileDBFileName(10), u"");

  // SQLite adds sqlite_sequence by itself once a table uses AUTOINCREMENT, so its place in the
  // list for 5 and its absence for 6 also tell which of the two has such a table.
  struct Case {
    int32_t Index;
    const char16_t* Tables;  // the table names in order
  } Cases[] = {
      {5, u"alert,alert_token_link,revision,sqlite_sequence,token"},
      {6, u"interval,revision"},
      {7, u""},
      {12, u""},
  };
  // For 7 and 12 the call succeeds and leaves a database without tables; group_concat over no rows
  // is null, which reads here as an empty string.
  for (const Case& C : Cases) {
    const String File = FDir + IntToStr(C.Index) + u".db";
    ASSERT_TRUE(TlmDatabase::CreateProfileDB(C.Index, File)) << C.Index;
    TkvSQLDB DB(File, false, String());
    EXPECT_EQ(DB.ExecSQLResultString(u"SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE "
                                     u"type='table' ORDER BY name)"),
              C.Tables)
        << C.Index;
  }
  EXPECT_EQ(Count(FDir + u"5.db",
                  u"SELECT count(*) FROM sqlite_master WHERE name IN ('alert_Index01', "
                  u"'revision_Index01')"),
            2);
  EXPECT_EQ(Count(FDir + u"6.db", u"SELECT count(*) FROM sqlite_master WHERE name='revision_Index02'"), 1);
}

TEST_F(ProfileDB, AlertsDefaultsAndCascades) {
  const String File = FDir + u"Alerts.db";
  ASSERT_TRUE(TlmDatabase::CreateProfileDB(5, File));
  TkvSQLDB DB(File, false, String());
  DB.ExecSQL(u"INSERT INTO alert (name) VALUES ('Parking')");
  DB.ExecSQL(u"INSERT INTO token (rowid, token_name) VALUES (9, 'car')");
  // The first alert gets rowid 1. The token has 9, so a link with its two ids swapped would refer
  // to nothing.
  DB.ExecSQL(u"INSERT INTO alert_token_link (alert_id, token_id) VALUES (1, 9)");
  EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT alert_type FROM alert"), 0);
  // The link row goes by a foreign key cascade, which SQLite runs only on a connection with
  // foreign keys switched on.
  DB.ExecSQL(u"DELETE FROM alert WHERE rowid=1");
  EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM alert_token_link"), 0);
}

TEST_F(ProfileDB, ThemeDatabasesCarryThePackageSchemaAndVersionAndAreReplaced) {
  // Nothing here makes the folder sub, so success means that CreateProfileDB creates it.
  const String File = FDir + u"sub/Live.Settings.db";
  ASSERT_TRUE(TlmDatabase::CreateProfileDB(0, File));
  EXPECT_EQ(Count(File, u"SELECT count(*) FROM info WHERE version='8.0.7.0' AND version_min='6.5.1.0'"), 1);
  EXPECT_EQ(Count(File, u"SELECT count(*) FROM sqlite_master WHERE name='presentation'"), 1);
  {
    // The block ends the connection before the file is replaced below.
    TkvSQLDB DB(File, false, String());
    DB.ExecSQL(u"INSERT INTO presentation (presentation_type) VALUES (11)");
  }
  // The second call must start from nothing: the presentation row just written has to be gone.
  ASSERT_TRUE(TlmDatabase::CreateProfileDB(0, File));
  EXPECT_EQ(Count(File, u"SELECT count(*) FROM presentation"), 0);
}

}  // namespace
