// The search-key rebuild over a real profile under LUMORASCENE_ROOT: its fifteen library
// databases filled through the library import (which writes each item's words as it goes),
// then every index built again from the rows; and the rebuild as the upgrade step of a
// library written with an older index.
#include "LM.RebuildKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "LM.ConvertMain.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementImage.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

using Loader = TkvPresentationsLoader;
using TProgress = std::tuple<std::string, int64_t, int64_t>;

String S16(const std::string& S) { return UTF8ToUTF16(S); }
std::string S8(const String& S) { return UTF16ToUTF8(S); }

const char* const kMediaText = "Rebuilding Media search keys. Please wait...";
const char* const kSongText = "Rebuilding Song search keys. Please wait...";
const char* const kPresentationText = "Rebuilding Presentation search keys. Please wait...";
const char* const kThemeText = "Rebuilding Theme search keys. Please wait...";

// The four libraries: their item database, item table and keys database.
struct TLibrary {
  const char16_t* ItemDB;
  const char16_t* ItemTable;
  const char16_t* KeysDB;
  const char* WorkingText;
};
const TLibrary kLibraries[] = {{u"Media.db", u"media", u"MediaKeys.db", kMediaText},
                               {u"Songs.db", u"song", u"SongKeys.db", kSongText},
                               {u"Presentations.db", u"file_item", u"PresentationKeys.db", kPresentationText},
                               {u"Themes.db", u"file_item", u"ThemeKeys.db", kThemeText}};

// A profile of its own per test with the fifteen library databases in its data folder.
class RebuildKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitLocalReadyStateDB();
    InitPresentationsLoader();
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    FM = GetFileMgr();
    const std::string Name = "Keys" + std::to_string(++Counter);
    lmrtest::WriteFileBytes(
        S8(FM->ProfilesPath()) + Name + ".lmp",
        "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + lmrtest::MakeTempDir("keyslib") + "\r\nOptions=Main\r\n");
    ASSERT_EQ(FM->LoadProfileByName(S16(Name)), 0);
    Data = IncludeTrailingPathDelimiter(FM->DataPath());
    ForceDirectories(Data);
    for (int32_t I = 0; I < TlmDatabase::DBCount; ++I)
      ASSERT_TRUE(TlmDatabase::CreateDB(I, Data + TlmDatabase::DBFileName(I), u"")) << I;
    for (const String& F :
         {FM->ResPresentationPath(), FM->ResThemePath(), FM->ResImagePath(), FM->ResVideoPath(), FM->ResAudioPath()})
      ForceDirectories(F);
  }
  void TearDown() override {
    RegisterRebuildKeysMethod(nullptr);
    FM->SetDataPathOverride(String());
    FM->SetActiveProfile(nullptr);
  }

  static int64_t Int(const String& File, const String& SQL) {
    TkvSQLDB DB(File, false, String());
    return DB.ExecSQLResultInt(SQL);
  }
  static void Exec(const String& File, const String& SQL) {
    TkvSQLDB DB(File, false, String());
    DB.ExecSQL(SQL);
  }

  // Every key of a keys database as "link_id word flag".
  static std::set<std::string> Keys(const String& File) {
    std::set<std::string> Result;
    TkvSQLDB DB(File, false, String());
    auto T = DB.ExecSQLResultTable(
        u"SELECT k.link_id, w.word, k.field_flag FROM word_key k LEFT JOIN word_list w ON w.rowid=k.word_list_id");
    for (int32_t I = 1; I <= T->RecordCount(); ++I) {
      T->SetRecNo(I);
      Result.insert(
          S8(T->GetField(0)->AsString() + u" " + T->GetField(1)->AsString() + u" " + T->GetField(2)->AsString()));
    }
    return Result;
  }
  // The keys of the four libraries of Folder, in library order.
  static std::vector<std::set<std::string>> AllKeys(const String& Folder) {
    std::vector<std::set<std::string>> R;
    for (const TLibrary& L : kLibraries) R.push_back(Keys(Folder + L.KeysDB));
    return R;
  }
  // A key that no row holds and a word no key names, in every keys database.
  static void AddStaleKeys(const String& Folder) {
    for (const TLibrary& L : kLibraries) {
      Exec(Folder + L.KeysDB, u"INSERT OR IGNORE INTO word_list (word) VALUES ('stale')");
      Exec(Folder + L.KeysDB,
           u"INSERT OR IGNORE INTO word_key (link_id, word_list_id, field_flag) SELECT 999, rowid, 2 FROM word_list "
           u"WHERE word='stale'");
      Exec(Folder + L.KeysDB, u"INSERT OR IGNORE INTO word_list (word) VALUES ('orphan')");
    }
  }
  static int64_t StaleWords(const String& Folder) {
    int64_t N = 0;
    for (const TLibrary& L : kLibraries)
      N += Int(Folder + L.KeysDB, u"SELECT count(*) FROM word_list WHERE word IN ('stale', 'orphan')") +
           Int(Folder + L.KeysDB, u"SELECT count(*) FROM word_key WHERE link_id=999");
    return N;
  }

  // A picture of the package folder on a new slide of P.
  TkvImageResource* AddPicture(TkvPresentation* P, const String& UID, const std::string& Name, const String& Title) {
    const std::string Path = Pkg + "/" + Name;
    lmrtest::WriteFileBytes(Path, "PICTURE-" + Name);
    TkvSlideElement* E = Loader::CreateGenericElement(P->CreateSlide(), etImage, rtImage);
    auto* Image = dynamic_cast<TkvImageResource*>(E->ForegroundPainter()->OwnResource());
    Image->SetUID(UID);
    Image->SetTitle(Title);
    Image->SetFileName(S16(Path));
    Image->SetOrgFileName(S16(Name));
    Image->SetFileSize(static_cast<int64_t>(Name.size()) + 8);
    Image->SetModifiedDate(GetFileOrFolderDate(S16(Path)));
    Image->SetFileHash(u"hash-" + UID);
    return Image;
  }
  static void AddText(TkvPresentation* P, const String& UID, const String& Text) {
    TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(P->CreateSlide(), UID);
    lmrtest::TextOf(E)->SetPlainText(Text);
  }
  void Import(TkvPresentation* P) {
    TkvImportFlag Flag = TkvImportFlag::Add;
    ASSERT_GT(Loader::ImportPresentation(FM, P, Flag, false, nullptr, 0, 0), 0) << S8(P->UID());
  }

  // A library of every kind, written as the program writes it.
  void FillLibrary() {
    for (int I = 0; I < 3; ++I) {
      TkvSongData Song;
      Song.ItemUID = Format(u"SONG-%d", {I});
      Song.Title = Format(u"Amazing Grace %d", {I});
      Song.Author = u"John Newton";
      Song.Copyright = u"Public Domain";
      Song.Administrator = u"Hymnary";
      Song.ReferenceNumber = Format(u"%d", {4000 + I});
      Song.Description = u"A hymn of grace";
      Song.Tags = u"hymn classic";
      Song.Words = u"Amazing grace how sweet the sound that saved a wretch like me";
      Song.PlainText = true;
      TkvPresentation* Raw = nullptr;
      Loader::CreateUpdateSongPresentation(nullptr, Raw, nullptr, nullptr, Song, ptSong);
      std::unique_ptr<TkvPresentation> P(Raw);
      Import(P.get());
    }

    auto Pres = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
    Pres->SetUID(u"PRES-1");
    Pres->SetTitle(u"Easter Morning");
    Pres->SetAuthor(u"Worship Team");
    Pres->SetTags(u"easter sunrise");
    Pres->SetDescription(u"The service at dawn");
    AddText(Pres.get(), u"TEXT_A", u"He is risen indeed");
    AddText(Pres.get(), u"TEXT_B", u"Alleluia, the stone is rolled away");
    AddPicture(Pres.get(), u"LILY", "lily.jpg", u"Lily of the valley");
    Import(Pres.get());

    auto Plain = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
    Plain->SetUID(u"PRES-2");
    Plain->SetTitle(u"Announcements");
    AddText(Plain.get(), u"TEXT_A", u"Potluck after the service");
    Import(Plain.get());

    auto Theme = std::make_unique<TkvPresentation>(nullptr, ptPresentationTheme);
    Theme->SetUID(u"THEME-1");
    Theme->SetRevUID(u"THEME-1-REV");
    Theme->SetTitle(u"Deep Blue Ocean");
    Theme->SetAuthor(u"Design Crew");
    Theme->CreateSlide();
    Import(Theme.get());

    auto Picture = std::make_unique<TkvPresentation>(nullptr, ptImage);
    AddPicture(Picture.get(), u"DOVE", "dove_in_flight.png", u"Dove over the water");
    Import(Picture.get());
  }

  static inline int Counter = 0;
  TlmFileMgr* FM = nullptr;
  String Data;
  std::string Pkg = lmrtest::MakeTempDir("keyspkg");
};

// The rebuild finds the very keys that the library's writers stored item by item, and the
// stale ones are gone; without a callback it runs the same.
TEST_F(RebuildKeysTest, RebuildGivesTheKeysTheWritersStored) {
  FillLibrary();
  const std::vector<std::set<std::string>> Written = AllKeys(Data);
  for (size_t L = 0; L < Written.size(); ++L) EXPECT_FALSE(Written[L].empty()) << L;
  EXPECT_EQ(Written[0].count("1 valley 2"), 1u) << "media";
  EXPECT_EQ(Written[1].count("1 wretch 1"), 1u) << "song lyrics";
  EXPECT_EQ(Written[1].count("1 grace 19"), 1u) << "song lyrics, title and description";
  EXPECT_EQ(Written[2].count("1 risen 1"), 1u) << "presentation slide words";
  EXPECT_EQ(Written[3].count("1 ocean 2"), 1u) << "theme";
  AddStaleKeys(Data);

  TkvRebuildKeys::RebuildKeys(FM, Data, nullptr);
  EXPECT_EQ(AllKeys(Data), Written);
  EXPECT_EQ(StaleWords(Data), 0);

  std::vector<TProgress> Seen;
  TkvRebuildKeys::RebuildKeys(FM, Data, [&Seen](const String& Text, int64_t Position, int64_t Maximum) {
    Seen.emplace_back(S8(Text), Position, Maximum);
  });
  EXPECT_EQ(AllKeys(Data), Written);

  std::vector<TProgress> Expected;
  for (const TLibrary& L : kLibraries) {
    const int64_t N = Int(Data + L.ItemDB, Format(u"SELECT count(*) FROM %s", {String(L.ItemTable)}));
    ASSERT_GT(N, 0) << L.WorkingText;
    Expected.emplace_back(L.WorkingText, 0, 0);
    for (int64_t I = 0; I <= N; ++I) Expected.emplace_back(L.WorkingText, I, N);
    Expected.emplace_back(L.WorkingText, N, N);
  }
  EXPECT_EQ(Seen, Expected);
}

// A presentation item whose stored presentation is gone keeps the words of its own row
// only; so does one without a stored presentation, which never borrows another's.
TEST_F(RebuildKeysTest, AnItemWithoutItsPresentationKeepsItsRowWords) {
  FillLibrary();
  const String Pres = Data + u"Presentations.db";
  Exec(Pres, u"INSERT INTO file_item (file_item_uid, title, presentation_id) VALUES ('LOOSE', 'Loose Notes', 0)");
  const int64_t Loose = Int(Pres, u"SELECT rowid FROM file_item WHERE file_item_uid='LOOSE'");
  const int64_t Easter = Int(Pres, u"SELECT rowid FROM file_item WHERE title='Easter Morning'");
  Exec(Data + u"PresentationLayouts.db",
       Format(u"DELETE FROM presentation WHERE rowid=%d",
              {Int(Pres, Format(u"SELECT presentation_id FROM file_item WHERE rowid=%d", {Easter}))}));

  TkvRebuildKeys::RebuildPresentationKeys(FM, ptPresentation, Data, nullptr);
  const std::set<std::string> K = Keys(Data + u"PresentationKeys.db");
  const std::string L = std::to_string(Loose) + " ", E = std::to_string(Easter) + " ";
  EXPECT_EQ(K.count(L + "loose 2"), 1u);
  EXPECT_EQ(K.count(L + "notes 2"), 1u);
  EXPECT_EQ(std::count_if(K.begin(), K.end(), [&L](const std::string& S) { return S.rfind(L, 0) == 0; }), 2);
  EXPECT_EQ(K.count(E + "easter 34"), 1u) << "title and tags";
  EXPECT_EQ(K.count(E + "dawn 16"), 1u);
  EXPECT_EQ(K.count(E + "risen 1"), 0u) << "no slide words without the presentation";
}

// An empty library: its index is emptied, it reports (0, 0) three times, and the main
// database of its connection is still compacted (Media.db is the main one of the
// presentation and theme connections, whose databases have lower indexes).
TEST_F(RebuildKeysTest, AnEmptyLibraryReportsZeroThreeTimesAndIsCompacted) {
  struct TCase {
    const TLibrary& Library;
    const char16_t* MainDB;
    std::function<void()> Run;
  };
  std::vector<TProgress> Seen;
  auto Record = [&Seen](const String& Text, int64_t Position, int64_t Maximum) {
    Seen.emplace_back(S8(Text), Position, Maximum);
  };
  const TCase Cases[] = {
      {kLibraries[0], u"Media.db", [&] { TkvRebuildKeys::RebuildMediaKeys(Data, Record); }},
      {kLibraries[1], u"Songs.db", [&] { TkvRebuildKeys::RebuildSongKeys(Data, Record); }},
      {kLibraries[2], u"Media.db", [&] { TkvRebuildKeys::RebuildPresentationKeys(FM, ptPresentation, Data, Record); }},
      {kLibraries[3], u"Media.db", [&] { TkvRebuildKeys::RebuildPresentationKeys(FM, ptTheme, Data, Record); }}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Library.WorkingText);
    AddStaleKeys(Data);
    const String Main = Data + C.MainDB;
    Exec(Main, u"CREATE TABLE filler (x blob)");
    Exec(Main, u"INSERT INTO filler VALUES (zeroblob(200000))");
    Exec(Main, u"DROP TABLE filler");
    ASSERT_GT(Int(Main, u"PRAGMA freelist_count"), 0);
    Seen.clear();
    C.Run();
    EXPECT_EQ(Seen, std::vector<TProgress>(3, TProgress(C.Library.WorkingText, 0, 0)));
    EXPECT_EQ(Int(Main, u"PRAGMA freelist_count"), 0) << "VACUUM ran";
    const String Keys = Data + C.Library.KeysDB;
    EXPECT_EQ(Int(Keys, u"SELECT count(*) FROM word_key") + Int(Keys, u"SELECT count(*) FROM word_list"), 0);
  }
}

// A failure after more than 500 statements: what the automatic commits wrote stays (the
// stale keys gone, the first songs' keys there), the rest is rolled back, the failure is
// reported and passed on, and the libraries after it are not touched. A new rebuild
// repairs the index.
TEST_F(RebuildKeysTest, AFailureKeepsTheCommittedPartAndANewRebuildRepairsIt) {
  const String Songs = Data + u"Songs.db", SongKeys = Data + u"SongKeys.db";
  {
    TkvSQLDB DB(Songs, false, String());
    DB.BeginTransaction();
    for (int I = 1; I <= 150; ++I)
      DB.ExecSQL(
          Format(u"INSERT INTO song (rowid, song_item_uid, title, author) VALUES (%d, 'S%d', 'Song number "
                 u"%d of many', 'Ann Writer')",
                 {I, I, I}));
    DB.Commit();
  }
  AddStaleKeys(Data);
  Exec(
      Data + u"PresentationKeys.db",
      u"INSERT INTO word_key (link_id, word_list_id, field_flag) SELECT 5, rowid, 2 FROM word_list WHERE word='stale'");
  // The 600th key fails.
  Exec(SongKeys,
       u"CREATE TRIGGER fail_late BEFORE INSERT ON word_key WHEN (SELECT count(*) FROM word_key) >= 599 BEGIN "
       u"SELECT RAISE(ABORT, 'injected failure'); END");

  std::vector<TProgress> Seen;
  auto Record = [&Seen](const String& Text, int64_t Position, int64_t Maximum) {
    Seen.emplace_back(S8(Text), Position, Maximum);
  };
  EXPECT_THROW(TkvRebuildKeys::RebuildKeys(FM, Data, Record), ESQLException);
  ASSERT_FALSE(Seen.empty());
  EXPECT_EQ(Seen.back(), TProgress("Error rebuilding Song search keys!", 150, 150));
  EXPECT_EQ(
      std::count_if(Seen.begin(), Seen.end(), [](const TProgress& P) { return std::get<0>(P) == kPresentationText; }),
      0);
  EXPECT_EQ(Int(Data + u"PresentationKeys.db", u"SELECT count(*) FROM word_key WHERE link_id=5"), 1);

  const int64_t Kept = Int(SongKeys, u"SELECT count(*) FROM word_key");
  EXPECT_GT(Kept, 0);
  EXPECT_LT(Kept, 599);
  EXPECT_EQ(Int(SongKeys, u"SELECT count(*) FROM word_key WHERE link_id=999"), 0) << "the emptying was committed";
  // The committed keys are those of the first songs, every one of them whole but the last.
  const int64_t Last = Int(SongKeys, u"SELECT max(link_id) FROM word_key");
  EXPECT_EQ(Int(SongKeys, u"SELECT count(DISTINCT link_id) FROM word_key"), Last);
  EXPECT_GE(Int(SongKeys, Format(u"SELECT count(*) FROM word_key WHERE link_id<%d", {Last})), 6 * (Last - 1));

  Exec(SongKeys, u"DROP TRIGGER fail_late");
  TkvRebuildKeys::RebuildSongKeys(Data, nullptr);
  EXPECT_EQ(Int(SongKeys, u"SELECT count(DISTINCT link_id) FROM word_key"), 150);
  const std::set<std::string> K = Keys(SongKeys);
  for (const char* Word : {"song", "number", "of", "many"}) EXPECT_EQ(K.count(std::string("150 ") + Word + " 2"), 1u);
  EXPECT_EQ(K.count("150 150 2"), 1u);
  EXPECT_EQ(K.count("150 writer 4"), 1u);
}

// ---------------------------------------------------------------------------
// The upgrade of a library written before the current index
// ---------------------------------------------------------------------------

class RebuildKeysUpgradeTest : public RebuildKeysTest {
 protected:
  // A data folder as version 6.7 left it: rows in each library, their index stale.
  void MakeLibrary67() {
    SaveTextFile(u"6.7.0.0\r\n6.5.1.0\r\n", Data + u"version.dat");
    TlmDatabase::WriteLocaleFile(Data, u"", u"root");
    Exec(Data + u"Media.db",
         u"INSERT INTO media (rowid, media_type, media_uid, title, path, filename) VALUES (4, 2, 'M', 'Harvest "
         u"Field', '<images>', 'wheat.jpg')");
    Exec(Data + u"Songs.db", u"INSERT INTO song (rowid, song_item_uid, title) VALUES (7, 'S', 'Morning Has Broken')");
    Exec(Data + u"Presentations.db", u"INSERT INTO file_item (rowid, file_item_uid, title) VALUES (3, 'P', 'Vision')");
    Exec(Data + u"Themes.db", u"INSERT INTO file_item (rowid, file_item_uid, title) VALUES (2, 'T', 'Autumn Gold')");
    AddStaleKeys(Data);
  }
  void Configure(TlmConvertMain& Conv) {
    Conv.SetDataPath(Data);
    Conv.SetTempPath(FRoot + u"$conversion_temp");
    Conv.SetArchivePath(FRoot + u"Archive");
  }
  // The keys of the rows MakeLibrary67 wrote, in library order.
  static std::vector<std::set<std::string>> RowKeys() {
    return {{"4 harvest 2", "4 field 2", "4 wheat 64", "4 jpg 64"},
            {"7 morning 2", "7 has 2", "7 broken 2"},
            {"3 vision 2"},
            {"2 autumn 2", "2 gold 2"}};
  }
  static String Owed(const String& Folder) {
    TkvSQLDB L(Folder + u"PresentationLayouts.db", false, String());
    if (L.ExecSQLResultInt(u"SELECT count(*) FROM sqlite_master WHERE name='owed_step'") == 0) return String();
    return L.ExecSQLResultString(u"SELECT group_concat(name, '|') FROM owed_step");
  }

  String FRoot = S16(lmrtest::MakeTempDir("keysconvert")) + u"/";
};

// The rebuild runs in the temporary folder with the file manager pointed there; the data
// folder then holds the rebuilt index and the archive the old one. A rebuild that fails
// fails the upgrade, and the file manager is pointed back either way.
TEST_F(RebuildKeysUpgradeTest, AnOlderLibraryIsUpgradedWithItsKeysRebuilt) {
  MakeLibrary67();
  InitRebuildKeys();
  std::vector<std::string> Texts;
  std::vector<String> Overrides;
  // Each library's first report, with where the file manager points then.
  auto Watch = [&](TlmConvertBase* S) {
    const std::string Text = S8(S->ProgressText());
    if (Text.rfind("Rebuilding ", 0) != 0 || (!Texts.empty() && Texts.back() == Text)) return;
    Texts.push_back(Text);
    Overrides.push_back(FM->DataPathOverride());
  };
  String Temp;
  {
    TlmConvertMain Conv(FM, nullptr);
    Configure(Conv);
    Temp = Conv.TempPath();
    Conv.SetOnProgress(Watch);
    ASSERT_EQ(Conv.ConvertType(), ctConvertUP);
    ASSERT_TRUE(Conv.Convert(ctConvertUP)) << S8(Conv.ErrorResult());
  }
  EXPECT_EQ(Texts, (std::vector<std::string>{kMediaText, kSongText, kPresentationText, kThemeText}));
  EXPECT_EQ(Overrides, std::vector<String>(4, Temp));
  EXPECT_EQ(FM->DataPathOverride(), u"");
  EXPECT_EQ(AllKeys(Data), RowKeys());
  EXPECT_EQ(Owed(Data), u"");
  EXPECT_EQ(LoadTextFile(Data + u"version.dat"), u"8.0.7.0\r\n6.5.1.0\r\n");
  std::vector<String> Archives;
  for (const auto& E : std::filesystem::directory_iterator(S8(FRoot + u"Archive")))
    Archives.push_back(S16(E.path().string()) + u"/");
  ASSERT_EQ(Archives.size(), 1u);
  EXPECT_GT(StaleWords(Archives[0]), 0) << "the archive keeps the old index";

  // A second library whose rebuild fails half-way (the progress handler raises).
  Data = S16(lmrtest::MakeTempDir("keysfail")) + u"/";
  for (int32_t I = 0; I < TlmDatabase::DBCount; ++I)
    ASSERT_TRUE(TlmDatabase::CreateDB(I, Data + TlmDatabase::DBFileName(I), u"")) << I;
  MakeLibrary67();
  FRoot = S16(lmrtest::MakeTempDir("keysconvertfail")) + u"/";
  TlmConvertMain Conv(FM, nullptr);
  Configure(Conv);
  Conv.SetOnProgress([this](TlmConvertBase* S) {
    if (S8(S->ProgressText()) == kSongText) {
      EXPECT_EQ(FM->DataPathOverride(), IncludeTrailingPathDelimiter(FRoot + u"$conversion_temp"));
      throw Exception(u"stopped");
    }
  });
  EXPECT_FALSE(Conv.Convert(Conv.ConvertType()));
  EXPECT_EQ(Conv.ErrorResult(), u"Unable to update data to match this version.");
  EXPECT_EQ(FM->DataPathOverride(), u"");
  EXPECT_EQ(LoadTextFile(Data + u"version.dat"), u"6.7.0.0\r\n6.5.1.0\r\n");
  EXPECT_GT(StaleWords(Data), 0) << "the data folder is not touched";
}

// An upgrade that ran before the rebuild was registered owes it; the next check, with the
// rebuild there, upgrades again and rebuilds the keys, once.
TEST_F(RebuildKeysUpgradeTest, AnOwedRebuildRunsAtTheNextCheck) {
  MakeLibrary67();
  RegisterRebuildKeysMethod(nullptr);
  {
    TlmConvertMain Conv(FM, nullptr);
    Configure(Conv);
    ASSERT_TRUE(Conv.Convert(Conv.ConvertType())) << S8(Conv.ErrorResult());
  }
  EXPECT_EQ(Owed(Data), u"search keys");
  EXPECT_GT(StaleWords(Data), 0);

  InitRebuildKeys();
  {
    TlmConvertMain Conv(FM, nullptr);
    Configure(Conv);
    ASSERT_EQ(Conv.ConvertType(), ctConvertUP);
    ASSERT_TRUE(Conv.Convert(ctConvertUP)) << S8(Conv.ErrorResult());
  }
  EXPECT_EQ(AllKeys(Data), RowKeys());
  EXPECT_EQ(StaleWords(Data), 0);
  EXPECT_EQ(Owed(Data), u"");
  TlmConvertMain Again(FM, nullptr);
  Configure(Again);
  EXPECT_EQ(Again.ConvertType(), ctNone);
}

}  // namespace
