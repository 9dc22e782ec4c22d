/*
 * Checks the table of installed translations that Init builds from the plugin folder and each
 * rescan replaces. Files are written under chosen names and header IDs, and the tests then look at
 * slots, file names, the settings file and the calls made to registered clients. A slot is found
 * by translation number, so gaps are null and the count is the highest number plus one. Clients
 * hear a disconnect before a rescan and a reconnect after it, whether it was started by Refresh or
 * by the folder watch. Hidden translations and the last one used pass through the settings file to
 * the next table.
 */
#include "LM.BibleTranslations.h"

#include <gtest/gtest.h>

#include <vector>

#include "BibleTestSupport.h"
#include "KV.DataSet.h"
#include "KV.FolderWatch.h"
#include "KV.SQLiteDB.h"
#include "TestWait.h"

namespace {

using lmrtest::TBibleFixture;

// Changes only the header of the three-book file; the name is made from the abbreviation, so THR
// gives "Bible THR".
TBibleFixture WithID(int64_t ID, const String& Abbrev = u"TST") {
  TBibleFixture F = lmrtest::ThreeBookBible();
  F.HeaderID = ID;
  F.AbbrevName = Abbrev;
  F.Name = u"Bible " + Abbrev;
  return F;
}

class BibleTranslations_ : public lmrtest::BibleFolderTest {};

TEST_F(BibleTranslations_, PendingFilesAreRenamedAndInstalledWithTheOthers) {
  Write(u"first.lmb", WithID(1, u"ONE"));
  Write(u"second.new", WithID(129, u"TWO"));  // 129 AND 0x7F = 1
  Write(u"third.lmb", WithID(3, u"THR"));
  TkvBibleTranslations& T = Init();
  EXPECT_TRUE(FileExists(Plugins + u"second.lmb"));
  EXPECT_FALSE(FileExists(Plugins + u"second.new"));
  // The highest number is 3, which makes slots 0 to 3, with 0 and 2 left empty.
  ASSERT_EQ(T.Count(), 4);
  EXPECT_EQ(T.Items(0), nullptr);
  ASSERT_NE(T.Items(1), nullptr);
  // Two files with the number 1: one installed, the later found.
  EXPECT_EQ(T.Items(1)->AbbrevName, u"TWO");
  EXPECT_EQ(T.Items(1)->FileName, Plugins + u"second.lmb");
  EXPECT_EQ(T.Items(2), nullptr);
  EXPECT_EQ(T.Items(3)->Name, u"Bible THR");
  EXPECT_EQ(T.Items(3)->Version, 1);
  EXPECT_EQ(T.Items(3)->LangCode, u"en");
  EXPECT_TRUE(T.Items(3)->Valid);
  EXPECT_TRUE(T.Items(3)->Visible());
  EXPECT_FALSE(T.Items(3)->PostProcessBracketRemoval);
  // A number past the end gives null, as an empty slot does, while a negative one raises.
  EXPECT_EQ(T.Items(99), nullptr);
  EXPECT_THROW(T.Items(-1), EArgumentOutOfRangeException);
  // Made by the download list: not valid.
  EXPECT_FALSE(TkvBibleTranslation(&T).Valid);
}

// A pending file that cannot take its name (a folder is in the way) leaves the others
// installed: the table is made and the program starts.
TEST_F(BibleTranslations_, APendingFileThatCannotBeInstalledKeepsTheOthers) {
  Write(u"first.lmb", WithID(1, u"ONE"));
  Write(u"stuck.new", WithID(2, u"TWO"));
  ASSERT_TRUE(ForceDirectories(Plugins + u"stuck.lmb/inside"));
  TkvBibleTranslations& T = Init();
  EXPECT_TRUE(FileExists(Plugins + u"stuck.new"));
  // A lower bound only: the test leaves open whether the pending file gets a slot.
  ASSERT_GE(T.Count(), 2);
  ASSERT_NE(T.Items(1), nullptr);
  EXPECT_EQ(T.Items(1)->AbbrevName, u"ONE");
}

TEST_F(BibleTranslations_, AHeaderIDOf130InstallsNumberTwo) {
  Write(u"a.lmb", WithID(130, u"KJV"));
  TkvBibleTranslations& T = Init();
  // 130 AND 0x7F is 2, so the table has slots 0 to 2.
  ASSERT_EQ(T.Count(), 3);
  EXPECT_EQ(T.Items(0), nullptr);
  EXPECT_EQ(T.Items(2)->Translation, 2);
  EXPECT_TRUE(T.Items(2)->PostProcessBracketRemoval);
}

TEST_F(BibleTranslations_, BadFilesAreSkipped) {
  Write(u"good.lmb", WithID(4));
  lmrtest::WriteFileBytes(UTF16ToUTF8(Plugins + u"noise.lmb"), std::string(5000, 'x'));
  TBibleFixture NoHeader = WithID(5);
  // The header table exists here but has no row, unlike the file below, whose header loses its ID
  // column.
  NoHeader.WithHeaderRow = false;
  Write(u"noheader.lmb", NoHeader);
  Write(u"nobooks.lmb", WithID(6));
  {
    // The block closes the database before Init scans the folder.
    TkvSQLiteDB DB(Plugins + u"nobooks.lmb", false, u"");
    DB.ExecSQL(u"DROP TABLE header");
    DB.ExecSQL(u"CREATE TABLE header (name TEXT)");
    DB.ExecSQL(u"INSERT INTO header VALUES ('no id')");
  }
  TkvBibleTranslations& T = Init();
  // 4 is the highest number installed. Had the files numbered 5 or 6 been taken, the count would
  // be 6 or 7.
  EXPECT_EQ(T.Count(), 5);
  EXPECT_NE(T.Items(4), nullptr);
}

TEST_F(BibleTranslations_, HiddenTranslationsAndTheLastOneAreSaved) {
  for (int ID : {3, 5, 7}) Write(Format(u"b%d.lmb", {ID}), WithID(ID));
  TkvBibleTranslations& T = Init();
  std::vector<std::pair<TkvBibleCallBackReasonType, std::string>> Calls;
  T.CreateCallBackHandle([&](TObject*, TkvBibleTranslations*, TkvBibleCallBackReasonType Reason) {
    // The settings are read inside the call, which shows what was already on disk when the client
    // heard of the change.
    Calls.emplace_back(Reason, SettingsText(Settings));
  });
  T.Items(7)->SetVisible(false);
  // Hidden after 7 and yet saved before it: the list is written in order of number, not of hiding.
  T.Items(3)->SetVisible(false);
  EXPECT_NE(SettingsText(Settings).find("Removed_Bibles=3,7\r\n"), std::string::npos) << SettingsText(Settings);
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Calls[1].first, bcrtVisibleChanged);
  EXPECT_NE(Calls[1].second.find("Removed_Bibles=3,7"), std::string::npos) << "written before the clients hear";
  T.Items(3)->SetVisible(false);
  EXPECT_EQ(Calls.size(), 2u) << "no change, no call";

  // The same last translation writes nothing; another one is written.
  DeleteFile(Settings);
  // 0 is the value the table already holds, as no last translation has been set.
  T.SetLastBibleTranslation(0);
  EXPECT_FALSE(FileExists(Settings));
  T.SetLastBibleTranslation(5);
  EXPECT_NE(SettingsText(Settings).find("Last_Bible=5"), std::string::npos);

  // A new table reads both back.
  TkvBibleTranslations::FreeBibleTranslations();
  // The hidden numbers 3 and 7 have to survive the deletion of the settings file above, not just
  // the last translation.
  TkvBibleTranslations& Again = Init();
  EXPECT_EQ(Again.LastBibleTranslation(), 5);
  EXPECT_FALSE(Again.Items(3)->Visible());
  EXPECT_TRUE(Again.Items(5)->Visible());
  EXPECT_FALSE(Again.Items(7)->Visible());
  Again.Items(3)->SetVisible(true);
  Again.Items(7)->SetVisible(true);
  // The key stays with an empty value, so an old list cannot come back.
  EXPECT_NE(SettingsText(Settings).find("Removed_Bibles=\r\n"), std::string::npos) << SettingsText(Settings);
}

TEST_F(BibleTranslations_, CallbacksRunInHandleOrderAroundEachRescan) {
  TkvBibleTranslations& T = Init();
  std::vector<std::pair<uint64_t, TkvBibleCallBackReasonType>> Calls;
  uint64_t H[3];
  for (uint64_t& Handle : H) {
    // The position of the element in H plus one, which is the handle value the call is expected to
    // return. It is captured by value, as the loop variable changes.
    const uint64_t N = uint64_t(&Handle - H) + 1;
    Handle = T.CreateCallBackHandle(
        [&Calls, N](TObject* Sender, TkvBibleTranslations* List, TkvBibleCallBackReasonType Reason) {
          EXPECT_EQ(Sender, List);
          Calls.emplace_back(N, Reason);
        });
  }
  EXPECT_EQ(H[0], 1u);
  EXPECT_EQ(H[2], 3u);
  T.CloseCallBackHandle(H[1]);
  // Closing a handle that was not given out has no effect.
  T.CloseCallBackHandle(77);
  T.CreateCallBackHandle({});  // a handle without a method is skipped
  T.Refresh();
  using P = std::pair<uint64_t, TkvBibleCallBackReasonType>;
  // All clients are disconnected before the first is reconnected, so none is told to read again
  // while another still holds on to the old table. The closed handle 2 is missing from both
  // passes.
  EXPECT_EQ(Calls, (std::vector<P>{{1, bcrtDisconnect}, {3, bcrtDisconnect}, {1, bcrtReConnect}, {3, bcrtReConnect}}));
}

TEST_F(BibleTranslations_, AnEntryHeldAcrossARescanStaysReadable) {
  Write(u"a.lmb", WithID(2));
  TkvBibleTranslations& T = Init();
  // Held and Table share ownership of the old entry and the old table, so the rescan takes them
  // out of use without destroying them.
  const TkvBibleTranslationRef Held = T.Items(2);
  const auto Table = T.Table();
  DeleteFile(Plugins + u"a.lmb");
  T.Refresh();
  // With nothing installed the count is 0, not 1 for the empty slot 0, while the old table keeps
  // its three slots.
  EXPECT_EQ(T.Count(), 0);
  EXPECT_EQ(Held->AbbrevName, u"TST");
  EXPECT_EQ(Table->size(), 3u);
}

TEST_F(BibleTranslations_, AFileCopiedInAppearsThroughTheFolderWatch) {
  TkvBibleTranslations& T = Init();
  std::vector<TkvBibleCallBackReasonType> Calls;
  T.CreateCallBackHandle(
      [&Calls](TObject*, TkvBibleTranslations*, TkvBibleCallBackReasonType Reason) { Calls.push_back(Reason); });
  EXPECT_EQ(T.Count(), 0);
  // The watch is looking at the folder once a probe file (no translation) it sees is reported.
  const std::string Probe = UTF16ToUTF8(Plugins + u"probe.lmb");
  // The watch may start looking only after a write has happened, so the probe is written again
  // every 200 milliseconds until a call arrives.
  ASSERT_TRUE(lmrtest::PumpUntil([&] {
    lmrtest::WriteFileBytes(Probe, std::string(100, char('a' + Calls.size() % 20)));
    return lmrtest::PumpUntil([&] { return !Calls.empty(); }, std::chrono::milliseconds(200));
  }));
  // A rescan makes two calls, so an even number means that no disconnect is waiting for its
  // reconnect when the list is cleared.
  ASSERT_TRUE(lmrtest::PumpUntil([&] { return Calls.size() % 2 == 0; }));
  Calls.clear();
  // Written elsewhere, then moved in as a download would be.
  const String Outside = Local + u"download.tmp";
  lmrtest::WriteBibleFile(Outside, WithID(9));
  // Moving the finished file in spares the rescan a half-written one. The rescan then gives it its
  // .lmb name.
  RenameFile(Outside, Plugins + u"new9.new");
  ASSERT_TRUE(lmrtest::PumpUntil([&] { return T.Count() == 10; })) << Calls.size() << " " << T.Count();
  EXPECT_TRUE(FileExists(Plugins + u"new9.lmb"));
  // One move may cause more than one rescan, so only the first and last calls are fixed and not
  // the number between them.
  ASSERT_GE(Calls.size(), 2u);
  EXPECT_EQ(Calls.front(), bcrtDisconnect);
  EXPECT_EQ(Calls.back(), bcrtReConnect);
}

TEST_F(BibleTranslations_, TheWordWrapCacheIsMadeWithItsTable) {
  TkvBibleTranslations& T = Init();
  EXPECT_EQ(T.BibleCachePath(), Local + u"biblewraps.3.db");
  TkvSQLiteDB DB(T.BibleCachePath(), true, u"");
  // SQLite keeps the text of the statement, so the comparison covers column order, types and even
  // the double blanks.
  EXPECT_EQ(DB.ExecSQLResultString(u"SELECT sql FROM sqlite_master WHERE name = 'word_wrap_cache'"),
            u"CREATE TABLE \"word_wrap_cache\" (\"translation\" INTEGER  PRIMARY KEY NOT NULL,\"translation_version\" "
            u"INTEGER  NULL,\"font_name\" TEXT  NULL,\"font_size\"  DOUBLE  NULL,\"font_scale\" DOUBLE  NULL,"
            u"\"word_wrap_list\" BLOB  NULL)");
}

}  // namespace
