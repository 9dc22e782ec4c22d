/*
 * Tests the bookkeeping for downloadable demo packages: the status rows kept in Packages.db, the
 * identifier computed for a demo song, and the conversion of older songs. The conversion compares
 * a song's stored identifier with the one its present fields give, so the identifier test fixes
 * the values that the conversion cases rely on. Each song is built in memory, while the status
 * test uses a real database in a temporary directory.
 */
#include "KV.DemoDownloadHelper.h"

#include <gtest/gtest.h>

#include "KV.DataSet.h"
#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "System.DateUtils.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

TEST(DemoDownloadHelper, SetStatusReplacesTheRowAndFirstCheckDeletesIt) {
  // The slash at the end is needed, since the file name is appended directly.
  const String Dir = UTF8ToUTF16(lmrtest::MakeTempDir("packages")) + u"/";
  {
    // The inner scope ends this connection before SetStatus works on the same database.
    TkvSQLDB DB(Dir + u"Packages.db", false, String());
    DB.ExecSQL(
        u"CREATE TABLE package (\"rowid\"  integer PRIMARY KEY NOT NULL UNIQUE, status integer, remind_date "
        u"datetime);");
  }
  const TDateTime When = EncodeDateTime(2026, 12, 20, 9, 30, 0, 0);
  TkvDemoDownloadHelper::SetStatus(Dir, ddhsRemindMe, When, 1);
  TkvDemoDownloadHelper::SetStatus(Dir, ddhsInstalled, When, 1);
  TkvDemoDownloadHelper::SetStatus(Dir, ddhsNotInstalled, When, 7);
  TkvSQLDB DB(Dir + u"Packages.db", false, String());
  // Three calls leave two rows: the second call for package 1 replaces its reminder row, and
  // package 7 has its own.
  EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM package"), 2);
  EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT status FROM package WHERE rowid=1"), 1);
  EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT remind_date FROM package WHERE rowid=1"), DateTimeToSQLTime(When));

  TkvDemoDownloadHelper::SetStatus(Dir, ddhsFirstCheck, When, 1);
  EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM package WHERE rowid=1"), 0);
  EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM package WHERE rowid=7"), 1);
}

TEST(DemoDownloadHelper, GlobalUIDOfADemoSong) {
  // A song number alone decides the identifier; the other fields count only when it is empty.
  EXPECT_EQ(TkvDemoDownloadHelper::DemoSongGlobalUID(u"T", u"A", u"C", u"Ad", u"12345", 1, u"w"), u"CCLI-12345");
  // Fields, the decimal vendor id and the words run together without separators.
  EXPECT_EQ(TkvDemoDownloadHelper::DemoSongGlobalUID(u"Title", u"Author", u"Copy", u"Admin", u"", 1, u"Words"),
            u"PCI-e6d84212a6bb1602b35debb925dc1153e77e6fb4");
}

// One song row and its word row as the conversion reads them.
struct TSong {
  int64_t VendorID;
  int64_t PresentationID;
  const char16_t* Reference;
  const char16_t* GlobalUID;
  bool Cleared;
  bool Collected;
};

TEST(DemoDownloadHelper, FixOldSongsClearsTheVendorOfChangedDemoSongsAndCollectsTheOthers) {
  // Computed from the same field values that every song below receives, so it stands for content
  // the user has not touched.
  const String PCI = TkvDemoDownloadHelper::DemoSongGlobalUID(u"Title", u"Author", u"Copy", u"Admin", u"", 1, u"Words");
  const TSong Cases[] = {
      {0, 0, u"", u"", false, false},                // not demo content
      {-1, 0, u"", u"", false, false},               // not demo content
      {1, 0, u"12345", u"CCLI-12345", false, true},  // untouched numbered demo song
      {1, 0, u"12345", u"CCLI-999", true, false},    // number edited
      {1, 0, u"", PCI.c_str(), false, true},         // untouched demo song without a number
      {1, 0, u"", u"PCI-0000", true, false},         // words or fields edited
      {1, 4, u"12345", u"CCLI-12345", true, false},  // the user gave it a layout of its own
  };
  for (const TSong& C : Cases) {
    TkvDataSet Song, Words;
    Song.AddField(u"title", dtStr);
    Song.AddField(u"author", dtStr);
    Song.AddField(u"copyright", dtStr);
    Song.AddField(u"administrator", dtStr);
    Song.AddField(u"reference_number", dtStr);
    Song.AddField(u"song_uid", dtStr);
    Song.AddField(u"vendor_id", dtInt64);
    Song.AddField(u"presentation_id", dtInt64);
    Words.AddField(u"words", dtStr);
    Song.AddRecord();
    Words.AddRecord();
    Song.FieldByName(u"title")->SetAsString(u"Title");
    Song.FieldByName(u"author")->SetAsString(u"Author");
    Song.FieldByName(u"copyright")->SetAsString(u"Copy");
    Song.FieldByName(u"administrator")->SetAsString(u"Admin");
    Song.FieldByName(u"reference_number")->SetAsString(C.Reference);
    Song.FieldByName(u"song_uid")->SetAsString(C.GlobalUID);
    Song.FieldByName(u"vendor_id")->SetAsInt64(C.VendorID);
    Song.FieldByName(u"presentation_id")->SetAsInt64(C.PresentationID);
    Words.FieldByName(u"words")->SetAsString(u"Words");
    // Filling the fields marks them as modified. Clearing that here lets the later check see only
    // what FixOldSongs changed.
    Song.ClearModified();

    // The list starts with an unrelated package, so a collected song makes the count 2 and any
    // other leaves it at 1.
    TkvInt64List Installed;
    Installed.Add(9);
    EXPECT_EQ(TkvDemoDownloadHelper::FixOldSongs(Song, Words, Installed), C.Cleared) << UTF16ToUTF8(C.GlobalUID);
    // A cleared vendor becomes 0, which the first case treats as no demo content, so the repeated
    // call below finds nothing more to do.
    EXPECT_EQ(Song.FieldByName(u"vendor_id")->AsInt64(), C.Cleared ? 0 : C.VendorID);
    EXPECT_EQ(Song.FieldByName(u"vendor_id")->Modified(), C.Cleared);
    EXPECT_EQ(Installed.IndexOf(1) >= 0, C.Collected);
    // A second song of the same package is not collected twice.
    TkvDemoDownloadHelper::FixOldSongs(Song, Words, Installed);
    EXPECT_EQ(Installed.Count(), C.Collected ? 2 : 1);
  }
}

}  // namespace
