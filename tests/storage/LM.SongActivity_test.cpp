#include "LM.SongActivity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "KV.DataSet.h"
#include "KV.SQLBase.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "System.DateUtils.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestReadOnly.h"
#include "TestRoot.h"

namespace {

// A profile data folder with the song library, the presentation layouts and the song log,
// made the global file manager's data folder.
class SongActivity : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    Folder = lmrtest::MakeTempDir("songlog") + "/";
    for (int32_t I : {0, 11, 12}) ASSERT_TRUE(TlmDatabase::CreateDB(I, Path(I), u""));
    FM = GetFileMgr();
    ASSERT_NE(FM, nullptr);
    OldOverride = FM->DataPathOverride();
    FM->SetDataPathOverride(UTF8ToUTF16(Folder));
  }
  void TearDown() override { FM->SetDataPathOverride(OldOverride); }

  String Path(int32_t I) const { return UTF8ToUTF16(Folder) + TlmDatabase::DBFileName(I); }
  std::unique_ptr<TkvSQLDB> History() { return std::make_unique<TkvSQLDB>(Path(12), false, String()); }
  int64_t Int(const String& SQL) { return History()->ExecSQLResultInt(SQL); }
  String Str(const String& SQL) { return History()->ExecSQLResultString(SQL); }

  static TkvSongData Song(const String& Uid, const String& Title, const String& Ref, int32_t Provider) {
    TkvSongData D;
    D.GlobalUID = Uid;
    D.Title = Title;
    D.Author = Title + u" author";
    D.Copyright = Title + u" (c)";
    D.Administrator = Title + u" admin";
    D.ReferenceNumber = Ref;
    D.ProviderID = Provider;
    return D;
  }

  std::string Folder;
  TlmFileMgr* FM = nullptr;
  String OldOverride;
};

// The writer over a sequence of uses of one song: an update of a song never logged writes
// nothing; the first use inserts the song; a print or a live use adds its action and keeps the
// row; a copy rewrites it first; an update rewrites without an action. Each action is stamped
// with the current time in the stored UTC form.
TEST_F(SongActivity, UsesAreLoggedAndOnlyCopiesRewriteTheSong) {
  const struct {
    const char* Name;
    bool Update;  // UpdateSongData instead of AddAction
    TkvSongActionType Action;
    String Title, Ref;
    int64_t Songs, Actions;
    String StoredTitle, StoredRef;
  } Steps[] = {
      {"update of an unknown song", true, saCopy, u"Grace", u"111", 0, 0, u"", u""},
      {"first use: live", false, saProject, u"Grace", u"111", 1, 1, u"Grace", u"111"},
      {"printed with other data", false, saPrint, u"Grace II", u"222", 1, 2, u"Grace", u"111"},
      {"live with other data", false, saProject, u"Grace III", u"333", 1, 3, u"Grace", u"111"},
      {"copied with other data", false, saCopy, u"Amazing Grace", u"444", 1, 4, u"Amazing Grace", u"444"},
      {"updated", true, saCopy, u"Amazing Grace!", u"555", 1, 4, u"Amazing Grace!", u"555"},
  };
  for (const auto& S : Steps) {
    SCOPED_TRACE(S.Name);
    const TkvSongData D = Song(u"UID-1", S.Title, S.Ref, 7);
    const int64_t Before = DateTimeToSQLTimeUTC(Now());
    if (S.Update)
      GetSongActivity().UpdateSongData(D);
    else
      GetSongActivity().AddAction(*FM, D, S.Action);
    const int64_t After = DateTimeToSQLTimeUTC(Now());
    EXPECT_EQ(Int(u"SELECT COUNT(*) FROM song"), S.Songs);
    EXPECT_EQ(Int(u"SELECT COUNT(*) FROM action"), S.Actions);
    if (S.Songs == 0) continue;
    EXPECT_EQ(Str(u"SELECT title FROM song"), S.StoredTitle);
    EXPECT_EQ(Str(u"SELECT reference_number FROM song"), S.StoredRef);
    EXPECT_EQ(Str(u"SELECT author FROM song"), S.StoredTitle + u" author");
    EXPECT_EQ(Int(u"SELECT provider_id FROM song"), 7);
    if (S.Update) continue;
    auto Last = History()->ExecSQLResultTable(
        u"SELECT song_id, date, action_type, transmit_date FROM action "
        u"ORDER BY rowid DESC LIMIT 1");
    EXPECT_EQ(Last->FieldByName(u"song_id")->AsInt64(), Int(u"SELECT rowid FROM song"));
    EXPECT_EQ(Last->FieldByName(u"action_type")->AsInteger(), int32_t(S.Action));
    EXPECT_GE(Last->FieldByName(u"date")->AsInt64(), Before);
    EXPECT_LE(Last->FieldByName(u"date")->AsInt64(), After);
    EXPECT_TRUE(Last->FieldByName(u"transmit_date")->IsNull());
  }
  // A uid with a quote is a literal like any other.
  GetSongActivity().AddAction(*FM, Song(u"O'Brien's", u"Be Thou", u"9", -1), saCopy);
  EXPECT_EQ(Int(u"SELECT COUNT(*) FROM song WHERE song_uid='O''Brien''s'"), 1);
}

// A logged song whose reference number or provider changed is offered for reporting again:
// its provider error goes back to 0 when the row is rewritten (a copy), not otherwise.
TEST_F(SongActivity, AChangedReferenceOrProviderClearsTheProviderError) {
  const struct {
    const char* Name;
    TkvSongActionType Action;
    String Ref;
    int32_t Provider;
    int64_t Error;
  } Cases[] = {
      {"same reference and provider", saCopy, u"100", 3, 5},
      {"new reference", saCopy, u"101", 3, 0},
      {"new provider", saCopy, u"100", 4, 0},
      {"new reference, shown live", saProject, u"101", 3, 5},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    History()->ExecSQL(u"DELETE FROM action; DELETE FROM song;");
    GetSongActivity().AddAction(*FM, Song(u"UID-2", u"Holy", u"100", 3), saCopy);
    History()->ExecSQL(u"UPDATE song SET provider_error=5");
    GetSongActivity().AddAction(*FM, Song(u"UID-2", u"Holy", K.Ref, K.Provider), K.Action);
    EXPECT_EQ(Int(u"SELECT provider_error FROM song"), K.Error);
  }
}

// Uses not yet reported, by provider, time, kinds and limit: songs without a reference, with
// an error, of another provider, uses already reported or too old never appear.
TEST_F(SongActivity, UnreportedActivitySkipsWhatCannotOrNeedNotBeReported) {
  History()->ExecSQL(
      u"INSERT INTO song (rowid, song_uid, title, reference_number, provider_id, provider_error) VALUES "
      u"(1, 'a', 'A', '11', -1, NULL), (2, 'b', 'B', '22', 5, 0), (3, 'c', 'C', '', -1, NULL), "
      u"(4, 'd', 'D', '44', 6, 0), (5, 'e', 'E', '55', -1, 9)");
  History()->ExecSQL(
      u"INSERT INTO action (rowid, song_id, date, action_type, transmit_date) VALUES "
      u"(10, 1, 1000, 0, NULL), (11, 1, 2000, 2, NULL), (12, 2, 2000, 1, NULL), (13, 2, 3000, 2, 77), "
      u"(14, 3, 3000, 2, NULL), (15, 4, 3000, 2, NULL), (16, 5, 3000, 2, NULL), (17, 1, 500, 2, NULL)");
  const struct {
    const char* Name;
    int32_t Provider;
    int64_t MinTime;
    TkvSongActionTypes Actions;
    int32_t Limit;
    std::vector<int64_t> Rows;
  } Cases[] = {
      {"every kind, no limit", 5, 1000, {}, -1, {10, 11, 12}},
      {"live uses only", 5, 1000, {saProject}, -1, {11}},
      {"copies and prints", 5, 0, {saCopy, saPrint}, -1, {10, 12}},
      {"another provider", 6, 0, {}, -1, {10, 11, 15, 17}},
      {"later uses", 5, 1500, {}, -1, {11, 12}},
      {"limit 2", 5, 0, {}, 2, {}},
      {"limit 0", 5, 0, {}, 0, {}},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    std::unique_ptr<TkvDataSet> R =
        GetSongActivity().GetUnreportedActivity(*FM, K.Provider, K.MinTime, K.Actions, K.Limit);
    ASSERT_NE(R, nullptr);
    ASSERT_NE(R->FieldByName(u"date"), nullptr);
    ASSERT_NE(R->FieldByName(u"reference_number"), nullptr);
    std::vector<int64_t> Rows;
    for (R->First(); !R->Eof(); R->Next()) {
      Rows.push_back(R->FieldByName(u"rowid")->AsInt64());
      EXPECT_FALSE(R->FieldByName(u"reference_number")->AsString().empty());
    }
    std::sort(Rows.begin(), Rows.end());
    if (K.Limit >= 0)
      EXPECT_EQ(int32_t(Rows.size()), K.Limit);
    else
      EXPECT_EQ(Rows, K.Rows);
  }
}

// Marking reported uses: the accepted branch marks the uses of the day (from its start to the
// last 100 ns before the next day) of the given references and provider, keeps the first mark
// of uses already marked, assigns the provider to the log's songs, to library songs that share
// a song id with them and to their layouts; the refused branch records the error and takes
// unassigned songs off reporting (provider 0), and the uses stay unmarked.
TEST_F(SongActivity, ReportedUsesAreMarkedOrTheErrorRecorded) {
  const TDateTime Day = EncodeDate(2026, 3, 1);
  const int64_t From = DateTimeToSQLTime(Day), To = DateTimeToSQLTime(Day + 1) - 1;
  auto Seed = [&] {
    auto H = History();
    H->ExecSQL(u"DELETE FROM action; DELETE FROM song;");
    H->ExecSQL(
        u"INSERT INTO song (rowid, song_uid, title, reference_number, provider_id, provider_error) VALUES "
        u"(1, 'u1', 'A', '11', -1, 3), (2, 'u2', 'B', 'O''Neil', 5, NULL), (3, 'u3', 'C', '33', -1, NULL), "
        u"(4, 'u4', 'D', '11', 8, NULL)");
    H->ExecSQL(
        SQLFormat(u"INSERT INTO action (rowid, song_id, date, action_type, transmit_date) VALUES "
                  u"(10, 1, %d, 2, NULL), (11, 1, %d, 2, NULL), (12, 1, %d, 2, NULL), (13, 1, %d, 0, NULL), "
                  u"(14, 2, %d, 2, 42), (15, 3, %d, 2, NULL), (16, 4, %d, 2, NULL), (17, 1, %d, 2, NULL)",
                  {From, To, To + 1, From + 5, From + 5, From + 5, From + 5, From - 1}));
    TkvSQLDB Songs(Path(0), false, String());
    Songs.ExecSQL(u"DELETE FROM song");
    Songs.ExecSQL(
        u"INSERT INTO song (rowid, song_item_uid, song_uid, title, reference_number, provider_id) VALUES "
        u"(1, 'item-a', 'su1', 'A', '11', 5), (2, 'item-b', 'su1', 'A copy', '', -1), "
        u"(3, 'item-c', 'su2', 'Other', '11', -1), (4, 'item-d', 'su3', 'Far', '99', -1)");
    TkvSQLDB Layouts(Path(11), false, String());
    Layouts.ExecSQL(u"DELETE FROM presentation");
    Layouts.ExecSQL(
        u"INSERT INTO presentation (rowid, presentation_uid, provider_id) VALUES (1, 'item-b', -1), "
        u"(2, 'item-c', -1), (3, 'item-d', -1), (4, 'item-a', -1)");
  };
  auto Column = [&](const String& SQL, int32_t DB) {
    TkvSQLDB D(Path(DB), false, String());
    std::vector<String> V;
    std::unique_ptr<TkvDataSet> R = D.ExecSQLResultTable(SQL);
    for (R->First(); !R->Eof(); R->Next()) V.push_back(R->GetField(0)->IsNull() ? u"null" : R->GetField(0)->AsString());
    return V;
  };
  using V = std::vector<String>;

  // Accepted, live uses only, references "11" and "O'Neil", provider 5.
  Seed();
  const int64_t Before = DateTimeToSQLTime(Now());
  GetSongActivity().UpdateActivityReported(*FM, 5, {u"11", u"O'Neil"}, Day, {saProject}, 0);
  const V Marks = Column(u"SELECT CAST(transmit_date AS INTEGER) FROM action ORDER BY rowid", 12);
  // 10 and 11: the day's edges; 12 the next day; 13 a copy; 14 already marked; 15 another
  // reference; 16 a song of another provider; 17 the day before.
  for (size_t I : {0u, 1u}) EXPECT_GE(StrToInt64(Marks[I]), Before) << I;
  EXPECT_EQ(V(Marks.begin() + 2, Marks.end()), (V{u"null", u"null", u"42", u"null", u"null", u"null"}));
  EXPECT_EQ(Column(u"SELECT provider_id FROM song ORDER BY rowid", 12), (V{u"5", u"5", u"-1", u"8"}));
  EXPECT_EQ(Column(u"SELECT provider_error FROM song ORDER BY rowid", 12), (V{u"0", u"0", u"null", u"null"}));
  // The library song without a provider that shares song id su1 with a song of provider 5 and
  // a reported reference takes 5 (su2 shares its id with none); the layout of the song of
  // provider 5 with a reported reference takes it too.
  EXPECT_EQ(Column(u"SELECT provider_id FROM song ORDER BY rowid", 0), (V{u"5", u"5", u"-1", u"-1"}));
  EXPECT_EQ(Column(u"SELECT provider_id FROM presentation ORDER BY rowid", 11), (V{u"-1", u"-1", u"-1", u"5"}));

  // Accepted with no references: nothing matches.
  Seed();
  GetSongActivity().UpdateActivityReported(*FM, 5, {}, Day, {}, 0);
  EXPECT_EQ(Column(u"SELECT COUNT(*) FROM action WHERE transmit_date IS NULL", 12), (V{u"7"}));

  // Refused with error 1234 for reference "11" by provider 8.
  Seed();
  GetSongActivity().UpdateActivityReported(*FM, 8, {u"11"}, Day, {saProject}, 1234);
  EXPECT_EQ(Column(u"SELECT provider_error FROM song ORDER BY rowid", 12), (V{u"1234", u"null", u"null", u"1234"}));
  EXPECT_EQ(Column(u"SELECT provider_id FROM song ORDER BY rowid", 12), (V{u"0", u"5", u"-1", u"8"}));
  EXPECT_EQ(Column(u"SELECT COUNT(*) FROM action WHERE transmit_date IS NULL", 12), (V{u"7"}));
  // Library songs without a provider that share a song id with an unassigned one of that
  // reference ("11": rowid 3, su2) are taken off, and so is that song's layout (item-c): the
  // layouts are marked before the songs, which would otherwise no longer be unassigned.
  EXPECT_EQ(Column(u"SELECT provider_id FROM song ORDER BY rowid", 0), (V{u"5", u"-1", u"0", u"-1"}));
  EXPECT_EQ(Column(u"SELECT provider_id FROM presentation ORDER BY rowid", 11), (V{u"-1", u"0", u"-1", u"-1"}));
}

// The report query per style, and each one runs against the log.
TEST_F(SongActivity, ReportQueryPerStyle) {
  const TDateTime From = EncodeDate(2026, 1, 1), To = EncodeDate(2026, 2, 1);
  const String F = IntToStr(DateTimeToSQLTimeUTC(From)), T = IntToStr(DateTimeToSQLTimeUTC(To));
  const String Base =
      u"SELECT song.rowid, song.title, song.author, song.reference_number, song.provider_id, song.provider_error, "
      u"action.action_type FROM action LEFT JOIN song ON song.rowid=action.song_id WHERE action.date >= " +
      F + u" AND action.date <= " + T + u" ";
  const String Order = u" ORDER BY song.title, song.rowid";
  const struct {
    const char* Name;
    TkvReportStyle Style;
    std::vector<int32_t> IDs;
    String Want;
  } Cases[] = {
      {"all", rsAll, {4}, Base + Order},
      {"manual", rsManual, {}, Base + u" AND action.transmit_date IS NULL " + Order},
      {"manual without reporting providers",
       rsManual,
       {4, 12},
       Base + u" AND action.transmit_date IS NULL " + u" AND song.provider_id NOT IN (4, 12) " + Order},
      {"auto-reported",
       rsAutoReported,
       {4},
       Base + u" AND (action.transmit_date IS NOT NULL OR song.provider_error!=0) " + Order},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    const String SQL = GetSongActivity().GetSongActivityReportSQL(K.Style, K.IDs, From, To);
    EXPECT_EQ(SQL, K.Want);
    EXPECT_NO_THROW(History()->ExecSQLResultTable(SQL));
  }
}

// A log that cannot be written (a read-only folder, a file that is no database, no file)
// raises nothing and changes nothing.
TEST_F(SongActivity, AnUnwritableLogRaisesNothing) {
  GetSongActivity().AddAction(*FM, Song(u"UID-3", u"Kept", u"1", -1), saCopy);
  {
    lmrtest::TReadOnlyFolder RO(Folder);
    if (!RO.Active()) GTEST_SKIP() << "the folder could not be made read-only";
    EXPECT_NO_THROW(GetSongActivity().AddAction(*FM, Song(u"UID-3", u"Changed", u"2", -1), saCopy));
    EXPECT_NO_THROW(GetSongActivity().UpdateSongData(*FM, Song(u"UID-3", u"Changed", u"2", -1)));
  }
  EXPECT_EQ(Str(u"SELECT title FROM song"), u"Kept");
  EXPECT_EQ(Int(u"SELECT COUNT(*) FROM action"), 1);

  lmrtest::WriteFileBytes(UTF16ToUTF8(Path(12)), std::string(4096, 'x'));
  EXPECT_NO_THROW(GetSongActivity().AddAction(*FM, Song(u"UID-3", u"Changed", u"2", -1), saProject));
  EXPECT_EQ(lmrtest::ReadFileBytes(UTF16ToUTF8(Path(12))), std::string(4096, 'x'));

  ASSERT_EQ(std::remove(UTF16ToUTF8(Path(12)).c_str()), 0);
  EXPECT_NO_THROW(GetSongActivity().AddAction(*FM, Song(u"UID-3", u"Changed", u"2", -1), saProject));
  EXPECT_FALSE(FileExists(Path(12)));
  EXPECT_ANY_THROW(GetSongActivity().GetUnreportedActivity(*FM, 1, 0, {}, -1));
}

}  // namespace
