// The token sets of presentations in a presentation package database, with the package schema.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.PresentationsFile.h"
#include "LM.TokenData.h"
#include "System.DateUtils.h"
#include "TestFixtures.h"
#include "TestRoot.h"

namespace {

std::string U8(const String& S) { return UTF16ToUTF8(S); }
// Formats to whole seconds, so times are compared as readable text and not as floating-point
// values.
std::string Stamp(TDateTime V) { return U8(FormatDateTime(u"yyyy-mm-dd hh:nn:ss", V)); }

// Gives each test a package database with two presentations, in the Berlin time zone. Presentation
// 2 owns a token from the start, so saving or loading the set of presentation 1 without regard to
// its owner would show.
class PackageTokens : public lmrtest::BerlinTimeZoneTest {
 protected:
  void SetUp() override {
    // The base class goes first here and last in TearDown, so the database is opened, used and
    // closed within its time zone setup.
    lmrtest::BerlinTimeZoneTest::SetUp();
    InitPresentationsFile();
    File = UTF8ToUTF16(lmrtest::MakeTempDir("package")) + u"/main.db";
    ASSERT_TRUE(TlmDatabase::CreateDB(11, File, String()));
    DB = std::make_unique<TkvSQLDB>(File, false, String());
    DB->ExecSQL(u"INSERT INTO presentation (rowid) VALUES (1)");
    DB->ExecSQL(u"INSERT INTO presentation (rowid) VALUES (2)");
    // The other presentation's token, with an interval this program does not use.
    DB->ExecSQL(
        u"INSERT INTO token (rowid, presentation_id, uid, token_name, token_type, token_interval, token_value) "
        u"VALUES (1, 2, 'OTHER', 'Other', 0, 5, 'theirs')");
  }
  void TearDown() override {
    DB.reset();
    lmrtest::BerlinTimeZoneTest::TearDown();
  }
  String File;
  std::unique_ptr<TkvSQLDB> DB;
};

TEST_F(PackageTokens, APresentationsSetRoundTripsBesideAnothers) {
  TkvTokenData Set;
  {
    TkvTokenItem speaker;
    speaker.UID = u"SPEAKER";
    speaker.Name = u"Speaker";
    speaker.Value = Variant(String(u"Ann"));
    Set.AddUpdate(speaker);
    TkvTokenItem doors;
    doors.UID = u"DOORS";
    doors.Name = u"Doors open";
    doors.TokenType = ttSpecific;
    doors.Format = u"hh:nn:ss";
    doors.AllowOverRun = true;
    doors.TimeValue = EncodeDateTime(2024, 7, 14, 18, 30, 0, 0);
    Set.AddUpdate(doors);
  }
  // Also writes the new row ids back into the items of Set; the second save relies on them to find
  // its rows again.
  Set.SaveToDB(*DB, 1);
  EXPECT_NE(Set.FindTokenItem(u"SPEAKER")->RowID, 0);
  EXPECT_NE(Set.FindTokenItem(u"DOORS")->RowID, 0);
  // Saving again keeps the row ids.
  const int64_t doorsRow = Set.FindTokenItem(u"DOORS")->RowID;
  Set.SaveToDB(*DB, 1);
  EXPECT_EQ(Set.FindTokenItem(u"DOORS")->RowID, doorsRow);
  // The two tokens of presentation 1 and the one of presentation 2. Five would mean that the
  // second save inserted its tokens again.
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM token"), 3);

  // The UTC column is two hours behind Berlin in July; the fixed one holds the local time.
  auto T = DB->ExecSQLResultTable(
      u"SELECT token_time_value, token_time_value_fixed FROM token WHERE uid='DOORS' AND presentation_id=1");
  ASSERT_TRUE(T->First());
  // Both columns are read as UTC, so no conversion hides the difference: 18:30 local time is
  // stored as 16:30 in one and unchanged in the other.
  EXPECT_EQ(Stamp(T->GetField(0)->AsDateTimeUTC()), "2024-07-14 16:30:00");
  EXPECT_EQ(Stamp(T->GetField(1)->AsDateTimeUTC()), "2024-07-14 18:30:00");

  TkvTokenData Loaded;
  // Loads into an empty set, so the values checked below can come only from the database.
  Loaded.LoadFromDB(*DB, 1);
  ASSERT_NE(Loaded.FindTokenItem(u"SPEAKER"), nullptr);
  EXPECT_EQ(U8(VarToStr(Loaded.FindTokenItem(u"SPEAKER")->Value)), "Ann");
  const TkvTokenItem* doors = Loaded.FindTokenItem(u"DOORS");
  ASSERT_NE(doors, nullptr);
  EXPECT_EQ(doors->TokenType, ttSpecific);
  EXPECT_EQ(U8(doors->Format), "hh:nn:ss");
  EXPECT_TRUE(doors->AllowOverRun);
  // Back to the local time that was set, not the 16:30 of the UTC column.
  EXPECT_EQ(Stamp(doors->TimeValue), "2024-07-14 18:30:00");
  EXPECT_EQ(doors->RowID, doorsRow);
  EXPECT_EQ(Loaded.FindTokenItem(u"OTHER"), nullptr);

  // The other presentation's row is as it was.
  auto O = DB->ExecSQLResultTable(u"SELECT token_interval, token_value FROM token WHERE presentation_id=2");
  ASSERT_TRUE(O->First());
  // The interval 5 is still there after two saves of the other set, so a value this program does
  // not use is not normalised in passing.
  EXPECT_EQ(O->GetField(0)->AsInteger(), 5);
  EXPECT_EQ(U8(O->GetField(1)->AsString()), "theirs");
  TkvTokenData Other;
  Other.LoadFromDB(*DB, 2);
  EXPECT_EQ(U8(VarToStr(Other.FindTokenItem(u"OTHER")->Value)), "theirs");
}

}  // namespace
