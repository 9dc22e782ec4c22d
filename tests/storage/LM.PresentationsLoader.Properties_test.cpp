// Property tables of a real package database: every kind round-trips, the keys that are never
// stored or read only on request, the older auto-size keys and the decimal point.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KV.PropertySet.h"
#include "KV.SQLDB.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

// Each test works on a new database in a temporary folder of its own. The property functions under
// test are static and take the two table names and an owner id, so the tests call them directly
// and then look at the result both through SQL and through a property set read back.
class LoaderProperties : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    DB = TkvPresentationFile::CreateDBLow(UTF8ToUTF16(lmrtest::MakeTempDir("props") + "/main.db"), true);
    // Presentation 1 goes in before the slide that names it. The slide's rowid 5 is the link id
    // that the round-trip test writes and reads its properties under.
    DB->ExecSQL(u"INSERT INTO presentation (rowid, presentation_uid) VALUES (1, 'P')");
    DB->ExecSQL(u"INSERT INTO slide (rowid, presentation_id) VALUES (5, 1)");
  }
  // The format settings are shared by the whole process, and both tests change the decimal
  // separator. GoogleTest runs this after a failed assertion too, so a comma can't leak into later
  // tests.
  void TearDown() override { FormatSettings() = Saved; }

  // Copied while the fixture is constructed, before SetUp and the test body, so it holds the
  // settings from before any change.
  TFormatSettings Saved = FormatSettings();
  std::unique_ptr<TkvSQLDB> DB;
};

TEST_F(LoaderProperties, EveryKindRoundTripsAndKeysFollowTheirRules) {
  // Set before writing: a conversion that followed the locale would store 0.1 as "0,1", and the
  // check of the 'Num' row expects "0.1".
  FormatSettings().DecimalSeparator = u',';  // a user locale with a decimal comma
  TkvPropertySet P;
  P.Field(u"S", u"Int", true, dtInt)->SetAsInteger(-7);
  // Below the 32-bit minimum of -2147483648, so a detour through a 32-bit integer would show.
  P.Field(u"S", u"Big", true, dtInt64)->SetAsInt64(-5000000000LL);
  P.Field(u"S", u"Num", true, dtNumeric)->SetAsDouble(0.1);
  // Holds both kinds of quote, so it only survives if the writer keeps the text apart from the SQL
  // syntax around it.
  P.Field(u"S", u"Str", true, dtStr)->SetAsString(u"it's \"x\"");
  P.Field(u"S", u"On", true, dtBoolean)->SetAsBoolean(true);
  P.Field(u"S", u"Off", true, dtBoolean)->SetAsBoolean(false);
  P.Field(u"S", u"Byte", true, dtByte)->SetAsByte(255);
  P.Field(u"S", u"Time", true, dtDateTime)->SetAsInt64(132000000000000000LL);
  // The length 5 leaves out the terminating zero of the literal, and the read below expects
  // exactly "bytes".
  P.Field(u"S", u"Blob", true, dtBlob)->GetBlobStream()->WriteBuffer("bytes", 5);
  P.Field(u"S", u"Rich", true, dtRTF)->SetAsString(u"{\\rtf1 x}");
  P.Field(u"S", u"Nothing", true, dtStr);                        // null: stored as NULL
  P.Field(u"S", u"Inner", true, dtPropSet)->GetPropSet()->Field(u"K", true, dtInt)->SetAsInteger(1);
  P.Field(u"S", u"$Temp", true, dtInt)->SetAsInteger(1);         // never stored
  P.Field(u"S", u"@changed", true, dtBoolean)->SetAsBoolean(true);  // a change marker
  P.Field(u"S", u"", true, dtInt)->SetAsInteger(1);               // never stored
  P.Field(u"Top", true, dtInt)->SetAsInteger(3);                  // not a section
  P.Field(u"Empty", true, dtPropSet);
  TkvPresentationsLoader::WriteProperties(*DB, u"slide_property_group", u"slide_property", 5, P);

  // The two groups are S and Empty. Empty has no fields and still needs its group row, or the read
  // could not bring it back; Top is a plain integer and gets no group.
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM slide_property_group WHERE link_id=5"), 2);
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT value FROM slide_property WHERE key='Num'"), u"0.1");
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT value FROM slide_property WHERE key='On'"), u"1");
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT value IS NULL FROM slide_property WHERE key='Nothing'"), 1);
  // A nested set leaves a row with its kind, 14, but no text. Reading it gives a dtPropSet field
  // again, and its inner K is not among the checks.
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT value FROM slide_property WHERE key='Inner'"), u"");
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT value_type FROM slide_property WHERE key='Inner'"), 14);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM slide_property WHERE key LIKE '$%' OR key=''"), 0);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM presentation_property"), 0);

  TkvPropertySet R;
  R.Field(u"Stale", true, dtInt)->SetAsInteger(1);  // cleared by the read
  // The last argument decides whether '@changed' is read: it is there after this call and missing
  // after the later one with false, although the stored rows are the same.
  TkvPresentationsLoader::ReadProperties(*DB, u"slide_property_group", u"slide_property", 5, R, true);
  EXPECT_EQ(R.Field(u"Stale"), nullptr);
  EXPECT_EQ(R.Field(u"Top"), nullptr);
  EXPECT_EQ(R.Field(u"S", u"Int")->AsInteger(), -7);
  EXPECT_EQ(R.Field(u"S", u"Big")->AsInt64(), -5000000000LL);
  EXPECT_DOUBLE_EQ(R.Field(u"S", u"Num")->AsDouble(), 0.1);
  EXPECT_EQ(R.Field(u"S", u"Str")->AsString(), u"it's \"x\"");
  EXPECT_TRUE(R.Field(u"S", u"On")->AsBoolean());
  EXPECT_FALSE(R.Field(u"S", u"Off")->AsBoolean());
  EXPECT_EQ(R.Field(u"S", u"Byte")->AsByte(), 255);
  EXPECT_EQ(R.Field(u"S", u"Time")->AsInt64(), 132000000000000000LL);
  EXPECT_EQ(R.Field(u"S", u"Blob")->AsString(), u"bytes");
  EXPECT_EQ(R.Field(u"S", u"Rich")->AsString(), u"{\\rtf1 x}");
  // A stored NULL must come back as a field that exists and is null, which is different from a key
  // that was never stored, such as $Temp.
  ASSERT_NE(R.Field(u"S", u"Nothing"), nullptr);
  EXPECT_TRUE(R.Field(u"S", u"Nothing")->IsNull());
  ASSERT_NE(R.Field(u"S", u"Inner"), nullptr);
  EXPECT_EQ(R.Field(u"S", u"Inner")->FieldType(), dtPropSet);
  EXPECT_TRUE(R.Field(u"S", u"@changed")->AsBoolean());
  EXPECT_EQ(R.Field(u"S", u"$Temp"), nullptr);
  ASSERT_NE(R.Field(u"Empty"), nullptr);
  EXPECT_EQ(R.Field(u"Empty")->FieldType(), dtPropSet);

  // Without change markers (as the presentation globals are read).
  TkvPresentationsLoader::ReadProperties(*DB, u"slide_property_group", u"slide_property", 5, R, false);
  // The same set is used again, so this also relies on the read clearing it first; otherwise the
  // marker from the first read would still be there.
  EXPECT_EQ(R.Field(u"S", u"@changed"), nullptr);
  EXPECT_NE(R.Field(u"S", u"Int"), nullptr);
}

TEST_F(LoaderProperties, OlderDataAndRawValues) {
  FormatSettings().DecimalSeparator = u',';
  DB->ExecSQL(u"PRAGMA foreign_keys=OFF");  // rows as an older version left them, without elements
  // Owner 9 has groups 1 and 2, owner 10 has group 3. Groups 1 and 3 share the name Text_Format,
  // so only the link id can tell them apart.
  DB->ExecSQL(u"INSERT INTO element_property_group (rowid, link_id, group_name) VALUES (1, 9, 'Text_Format'), "
              u"(2, 9, 'Other'), (3, 10, 'Text_Format')");
  DB->ExecSQL(u"INSERT INTO element_property (group_id, key, value, value_type) VALUES "
              u"(1, 'AutoSizeFactor', '0,5', 2), (1, 'AutoSizeBaseLine', '1', 0), (1, 'AutoSizeTextStyle', '2', 0), "
              u"(2, 'AutoSizeFactor', '0.25', 2), (2, 'Gone', NULL, 0), (3, 'Mine', 'x', 3)");
  TkvPropertySet R;
  TkvPresentationsLoader::ReadProperties(*DB, u"element_property_group", u"element_property", 9, R, false);
  EXPECT_DOUBLE_EQ(R.Field(u"Text_Format", u"!AutoSizeFactor")->AsDouble(), 0.5) << "a stored comma still reads";
  // In Text_Format the older auto-size keys are read under a name with a leading '!'. The rows
  // themselves are not renamed, as the raw read further down finds the old key.
  EXPECT_EQ(R.Field(u"Text_Format", u"!AutoSizeBaseLine")->AsInteger(), 1);
  EXPECT_NE(R.Field(u"Text_Format", u"!AutoSizeTextStyle"), nullptr);
  EXPECT_EQ(R.Field(u"Text_Format", u"AutoSizeFactor"), nullptr);
  // This value is stored with a point and read while the separator is a comma, so both spellings
  // have to work under one setting.
  EXPECT_DOUBLE_EQ(R.Field(u"Other", u"AutoSizeFactor")->AsDouble(), 0.25) << "other sections keep the name";
  EXPECT_TRUE(R.Field(u"Other", u"Gone")->IsNull());
  EXPECT_EQ(R.Field(u"Text_Format", u"Mine"), nullptr) << "another owner's groups";
  // LinkID 0 reads every owner's groups.
  TkvPresentationsLoader::ReadProperties(*DB, u"element_property_group", u"element_property", 0, R, false);
  EXPECT_EQ(R.Field(u"Text_Format", u"Mine")->AsString(), u"x");

  // A single property is fetched as stored: by the old key without '!', and as the text "0,5"
  // instead of the number 0.5.
  EXPECT_EQ(TkvPresentationsLoader::ReadProperty(*DB, u"element_property_group", u"element_property", 9,
                                                 u"Text_Format", u"AutoSizeFactor")
                .AsString(),
            u"0,5");
  // An unknown group and an unknown key in a known group both give an empty Variant, not an
  // exception.
  EXPECT_TRUE(VarIsEmpty(TkvPresentationsLoader::ReadProperty(*DB, u"element_property_group", u"element_property", 9,
                                                              u"None", u"AutoSizeFactor")));
  EXPECT_TRUE(VarIsEmpty(TkvPresentationsLoader::ReadProperty(*DB, u"element_property_group", u"element_property", 9,
                                                              u"Text_Format", u"Missing")));
}

}  // namespace
