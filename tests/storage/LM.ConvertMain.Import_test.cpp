// The import of an older version's library: an older folder of Paradox tables written through
// pxlib under the test root, imported into a new profile's data folder through the converter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.BitmapGradient.h"
#include "KV.DataSet.h"
#include "KV.FileUtils.h"
#include "KV.SQLDB.h"
#include "KV.Utils.h"
#include "LM.ConvertMain.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsThemes.h"
#include "LM.RTFSong.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementGradient.h"
#include "LM.SlideElementImage.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestOldLibrary.h"
#include "TestRoot.h"

namespace {

namespace fs = std::filesystem;
using lmrtest::TOldLibrary;

int64_t Count(const String& File, const String& SQL) {
  TkvSQLDB DB(File, false, String());
  return DB.ExecSQLResultInt(SQL);
}
String Text(const String& File, const String& SQL) {
  TkvSQLDB DB(File, false, String());
  return DB.ExecSQLResultString(SQL);
}

// Every file below Folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& Folder) {
  std::map<std::string, std::string> R;
  for (const auto& E : fs::recursive_directory_iterator(Folder))
    if (E.is_regular_file()) R[E.path().string()] = lmrtest::ReadFileBytes(E.path().string());
  return R;
}

// A converter whose new databases refuse songs titled "Broken" and library rows of themes
// titled "Video", as a damaged engine or disk would: those writes fail whatever is retried.
// A song titled "Half" fails only under the uid of its song number, and only after its row
// is written: the retry under a fresh uid goes through.
class TRefusingConvert : public TlmConvertMain {
 public:
  using TlmConvertMain::TlmConvertMain;
  bool CreateItemDB(int32_t Index, const String& FileName, TlmDatabaseConvertType ConvertType) override {
    if (!TlmConvertMain::CreateItemDB(Index, FileName, ConvertType)) return false;
    if (Index == 0 || Index == 9) {
      TkvSQLDB DB(FileName, false, String());
      DB.ExecSQL(Index == 0 ? String(u"CREATE TRIGGER refuse BEFORE INSERT ON song WHEN NEW.title='Broken' BEGIN "
                                     u"SELECT RAISE(ABORT, 'refused'); END")
                            : String(u"CREATE TRIGGER refuse BEFORE INSERT ON file_item WHEN NEW.title='Video' "
                                     u"BEGIN SELECT RAISE(ABORT, 'refused'); END"));
      if (Index == 0)
        DB.ExecSQL(
            u"CREATE TRIGGER refuse_after AFTER INSERT ON song WHEN NEW.title='Half' AND "
            u"NEW.song_item_uid LIKE 'CCLI-%' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    return true;
  }
};

class OldImportTest : public ::testing::Test, public TOldLibrary {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpLibrary("oldimport")); }
  void TearDown() override { TearDownLibrary(); }
};

TEST_F(OldImportTest, SongsHistoryAndBackgroundsBecomeTheNewLibrary) {
  WriteSongs({
      Song("Amazing", "12345", 7, "{\\rtf1 caf\\'e9\\par\\par second\\par}", 1),
      Song("Amazing again", "12345", 0, "{\\rtf1 other\\par}", 1),  // its uid is taken
      Song("Plain \xE9", "", 0, "{\\rtf1 plain\\par}", 2),
      LookedSong(),
  });
  WriteHistory({{1, 1}, {1, 2}, {3, 1}, {99, 1}});
  WriteBackgrounds();
  const auto Before = Snapshot(OldDir);

  TlmConvertMain Conv(FM, Profile.get());
  ASSERT_EQ(Conv.ConvertType(), ctConvertOldData);
  int64_t Max = 0, Last = 0;
  Conv.SetOnProgress([&](TlmConvertBase* C) {
    Max = std::max(Max, C->ProgressMax());
    Last = C->Progress();
  });
  ASSERT_TRUE(Conv.Convert(ctConvertOldData)) << UTF16ToUTF8(Conv.ErrorResult());
  EXPECT_TRUE(Snapshot(OldDir) == Before);  // the older folder is only read
  EXPECT_EQ(Max, 4 + 4 + 6);
  EXPECT_EQ(Last, Max);

  const String Data = IncludeTrailingPathDelimiter(Conv.DataPath());
  const String Songs = Data + u"Songs.db";
  ASSERT_TRUE(FileExists(Songs));
  EXPECT_EQ(Count(Songs, u"SELECT count(*) FROM song"), 4);
  // Uids: the song number, else the digest of the song's texts.
  EXPECT_EQ(Text(Songs, u"SELECT song_item_uid || ' ' || song_uid FROM song WHERE title='Amazing'"),
            u"CCLI-12345 CCLI-12345");
  const String Again = Text(Songs, u"SELECT song_item_uid FROM song WHERE title='Amazing again'");
  EXPECT_NE(Again, u"CCLI-12345");
  EXPECT_EQ(Again.size(), NewGUIDString().size());
  const String Plain = Text(Songs, u"SELECT song_item_uid FROM song WHERE title='Plain \u00E9'");
  EXPECT_EQ(Plain, u"PCI-" + HashString(1,
                                        u"Plain \u00E9"
                                        u"0{\\rtf1 plain\\par}"));
  EXPECT_EQ(Count(Songs, u"SELECT count(*) FROM song WHERE layout_revision=1 AND revision=1 AND title<>'Looked'"), 3);

  // Plain songs: their words rewritten from the code page, one slide uid per slide, search words.
  {
    TkvSQLDB DB(Songs, false, String());
    DB.ExecSQL(u"ATTACH " + QuotedStr(Data + u"SongWords.db") + u" AS w");
    DB.ExecSQL(u"ATTACH " + QuotedStr(Data + u"SongKeys.db") + u" AS k");
    const int64_t ID = DB.ExecSQLResultInt(u"SELECT rowid FROM song WHERE title='Amazing'");
    EXPECT_EQ(DB.ExecSQLResultInt(SQLFormat(u"SELECT count(*) FROM w.word WHERE song_id=%d", {ID})), 1);
    const String Words = DB.ExecSQLResultString(SQLFormat(u"SELECT words FROM w.word WHERE song_id=%d", {ID}));
    EXPECT_EQ(Words, u"{\\rtf1 caf\\u233?\\par\\par second\\par}");
    TaeRTFSong Split;
    Split.SetRTF(Words);
    ASSERT_GT(Split.SlideCount(), 0);
    const String UIDs = DB.ExecSQLResultString(SQLFormat(u"SELECT slide_uids FROM w.word WHERE song_id=%d", {ID}));
    EXPECT_EQ(std::count(UIDs.begin(), UIDs.end(), u',') + 1, Split.SlideCount()) << UTF16ToUTF8(UIDs);
    EXPECT_GT(DB.ExecSQLResultInt(SQLFormat(u"SELECT count(*) FROM k.word_key WHERE link_id=%d", {ID})), 0);
    // The retried song's words are written once, for its own row.
    const int64_t AgainID = DB.ExecSQLResultInt(u"SELECT rowid FROM song WHERE title='Amazing again'");
    EXPECT_EQ(DB.ExecSQLResultInt(SQLFormat(u"SELECT count(*) FROM w.word WHERE song_id=%d", {AgainID})), 1);
    EXPECT_EQ(DB.ExecSQLResultInt(u"SELECT count(*) FROM w.word"), 4);
  }

  // The song with a look is a song presentation: its layout carries the gradient and the text.
  const int64_t LookedID = Count(Songs, u"SELECT rowid FROM song WHERE title='Looked'");
  ASSERT_GT(Count(Songs, u"SELECT presentation_id FROM song WHERE title='Looked'"), 0);
  {
    std::unique_ptr<TkvPresentation> P(
        TkvPresentationsLoader::SongToPresentation(FM, nullptr, Data, LookedID, nullptr, nullptr));
    ASSERT_TRUE(P);
    TkvPresentation* Theme = P->Themes()->FindPresentationByUID(SongTheme->UID(), SongTheme->RevUID());
    ASSERT_TRUE(Theme);
    TkvSlide* Master = Theme->FindSlideByUID(u"MASTER");
    ASSERT_TRUE(Master);
    TkvSlideElement* Content = Master->FindElementByUID(u"CONTENT_SONG");
    ASSERT_TRUE(Content);
    EXPECT_NEAR(Content->X(), 0.10, 1e-5);
    EXPECT_NEAR(Content->Y(), 0.20, 1e-5);
    EXPECT_NEAR(Content->Width(), 0.60, 1e-5);
    EXPECT_NEAR(Content->Height(), 0.75, 1e-5);
    for (const int32_t Style : {101, 102}) {
      EXPECT_EQ(Content->GetStylePropertyValue(TextStyleKey(Style), u"Font_Name").AsString(), u"DejaVu Serif");
      EXPECT_TRUE(Content->GetStylePropertyValue(TextStyleKey(Style), u"Font_Bold").AsBoolean());
    }
    EXPECT_EQ(Content->GetStylePropertyValue(TextStyleKey(101), u"Text_Alignment").AsInteger(), 2);
    CheckGradient(Master->FindElementByUID(u"BACKGROUND"));
  }

  // History: one song row per older number the history names, the actions of imported songs.
  const String History = Data + u"SongHistory.db";
  EXPECT_EQ(Count(History, u"SELECT count(*) FROM song"), 2);
  EXPECT_EQ(Text(History, u"SELECT group_concat(song_uid, ' ') FROM (SELECT song_uid FROM song ORDER BY rowid)"),
            u"CCLI-12345 CCLI-777");
  EXPECT_EQ(Count(History, u"SELECT count(*) FROM action"), 3);  // SongID 99 names no song
  EXPECT_EQ(Count(History,
                  u"SELECT count(*) FROM action a JOIN song s ON s.rowid=a.song_id WHERE "
                  u"s.song_uid='CCLI-12345' AND a.action_type IN (1, 2)"),
            2);

  // Themes: a song and a scripture theme per background row.
  const String Themes = Data + u"Themes.db";
  EXPECT_EQ(Count(Themes, u"SELECT count(*) FROM file_item"), 12);
  EXPECT_EQ(Text(Themes, u"SELECT group_concat(title, ',') FROM (SELECT title FROM file_item ORDER BY rowid)"),
            u"Color,Color,Gradient,Gradient,Image,Image,Image,Image," + SongTheme->Title() + u"," +
                ScriptureTheme->Title() + u",Video,Video");
  {
    std::unique_ptr<TkvSQLDB> DB = TlmConvertMain::OpenConvertDB(Data, {9, 10, 11});
    EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM presentation WHERE title='Video'"), 2);
    auto Read = [&](int32_t Index) {
      const int64_t ID = DB->ExecSQLResultInt(
          SQLFormat(u"SELECT presentation_id FROM file_item ORDER BY rowid LIMIT 1 OFFSET %d", {Index}));
      return std::unique_ptr<TkvPresentation>(TkvPresentationsLoader::DBToPresentation(
          FM, nullptr, DB.get(), String(), nullptr, nullptr, FM->MediaDataPath(), String(), ID, false, false));
    };
    auto Background = [](TkvPresentation* P) -> TkvShowResource* {
      TkvSlide* M = P ? P->FindSlideByUID(u"MASTER") : nullptr;
      TkvSlideElement* E = M ? M->FindElementByUID(u"BACKGROUND") : nullptr;
      return E && E->ForegroundPainter() ? E->ForegroundPainter()->Resource() : nullptr;
    };
    auto Color = Read(0);
    ASSERT_TRUE(Color);
    EXPECT_EQ(Color->VendorID(), 42);
    auto* C = dynamic_cast<TkvColorResource*>(Background(Color.get()));
    ASSERT_TRUE(C);
    EXPECT_EQ(C->Color(), TColor(0x00FF00));
    auto Gradient = Read(3);  // the scripture theme
    ASSERT_TRUE(Gradient);
    EXPECT_EQ(Gradient->PresentationType(), ptScriptureTheme);
    ASSERT_TRUE(Gradient->FindSlideByUID(u"MASTER"));
    CheckGradient(Gradient->FindSlideByUID(u"MASTER")->FindElementByUID(u"BACKGROUND"));
    // The picture in place is referenced where it is; the stored one became a JPEG.
    auto InPlaceTheme = Read(4);
    auto InPlace = dynamic_cast<TkvImageResource*>(Background(InPlaceTheme.get()));
    ASSERT_TRUE(InPlace);
    EXPECT_EQ(InPlace->FileName(), S16(PictureFile));
    EXPECT_TRUE(FileExists(S16(PictureFile)));
    auto ExtractedTheme = Read(6);
    auto Extracted = dynamic_cast<TkvImageResource*>(Background(ExtractedTheme.get()));
    ASSERT_TRUE(Extracted);
    EXPECT_EQ(Extracted->Title(), u"Sunset");
    // Moved into the media folder when written.
    EXPECT_EQ(ExtractFilePath(Extracted->FileName()), IncludeTrailingPathDelimiter(FM->MediaDataPath()));
    EXPECT_EQ(UpperCase(ExtractFileExt(Extracted->FileName())), u".JPG");
    ASSERT_TRUE(FileExists(Extracted->FileName())) << UTF16ToUTF8(Extracted->FileName());
    EXPECT_EQ(lmrtest::ReadFileBytes(UTF16ToUTF8(Extracted->FileName())).substr(0, 2), "\xFF\xD8");
    EXPECT_FALSE(Extracted->FileHash().empty());
    // Type 2 keeps the blank themes' backgrounds; a missing video sets none.
    EXPECT_EQ(Background(Read(8).get()) == nullptr, Background(SongTheme.get()) == nullptr);
    EXPECT_EQ(Background(Read(10).get()), nullptr);
  }
  // The work folder of the extracted pictures.
  bool Work = false;
  for (const auto& E : fs::directory_iterator(UTF16ToUTF8(Profile->DataCacheTempPath())))
    Work = Work || E.path().filename().string().rfind("pcMedia.", 0) == 0;
  EXPECT_TRUE(Work);
  // The demo packages of the vendors named are recorded as installed.
  EXPECT_EQ(Text(Data + u"Packages.db", u"SELECT group_concat(rowid || ':' || status, ',') FROM package"), u"7:1,42:1");
}

TEST_F(OldImportTest, ASongRefusedTwiceEndsTheImportAndLeavesTheDataFolder) {
  WriteSongs({Song("Fine", "1", 0, "{\\rtf1 a\\par}", 1), Song("Broken", "2", 0, "{\\rtf1 b\\par}", 2)});
  WriteHistory({{1, 1}});
  WriteBackgrounds();
  const auto Before = Snapshot(OldDir);
  TRefusingConvert Conv(FM, Profile.get());
  ASSERT_EQ(Conv.ConvertType(), ctConvertOldData);
  const auto DataBefore = Snapshot(UTF16ToUTF8(Conv.DataPath()));
  EXPECT_THROW(Conv.Convert(ctConvertOldData), std::exception);
  EXPECT_TRUE(Snapshot(UTF16ToUTF8(Conv.DataPath())) == DataBefore);
  EXPECT_FALSE(FileExists(IncludeTrailingPathDelimiter(Conv.DataPath()) + u"Songs.db"));
  EXPECT_FALSE(DirectoryExists(Conv.TempPath()));
  EXPECT_TRUE(Snapshot(OldDir) == Before);
  Conv.Reset();
  EXPECT_EQ(Conv.ConvertType(), ctConvertOldData);  // offered again
}

// A theme whose library row cannot be written is left out; the other themes are imported.
TEST_F(OldImportTest, AThemeThatFailsIsLeftOut) {
  WriteSongs({});
  WriteHistory({});
  WriteBackgrounds();
  TRefusingConvert Conv(FM, Profile.get());
  ASSERT_EQ(Conv.ConvertType(), ctConvertOldData);
  ASSERT_TRUE(Conv.Convert(ctConvertOldData)) << UTF16ToUTF8(Conv.ErrorResult());
  const String Data = IncludeTrailingPathDelimiter(Conv.DataPath());
  std::unique_ptr<TkvSQLDB> DB = TlmConvertMain::OpenConvertDB(Data, {9, 10, 11});
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM file_item"), 10);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM file_item WHERE title='Video'"), 0);
  // Nothing of the failed themes stays behind: what they wrote before the refusal is undone.
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM presentation WHERE title='Video'"), 0);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM presentation WHERE rowid NOT IN "
                                 u"(SELECT presentation_id FROM file_item)"),
            0);
}

// A song whose first write fails after its row is written is retried under a fresh uid: the
// library holds it once, whole, with nothing of the failed attempt beside it. Both kinds of
// song: a plain one and one with a look of its own (a song presentation).
TEST_F(OldImportTest, ASongRetriedAfterAFailedWriteIsWrittenOnce) {
  lmrtest::TOldSong Looked = LookedSong();
  Looked.Title = "Half";
  Looked.Number = "778";
  Looked.RecID = 2;
  WriteSongs({Song("Fine", "1", 0, "{\\rtf1 a\\par}", 1), Looked, Song("Half", "779", 0, "{\\rtf1 c\\par}", 3)});
  WriteHistory({{1, 1}, {2, 1}, {3, 1}});
  WriteBackgrounds();
  TRefusingConvert Conv(FM, Profile.get());
  ASSERT_EQ(Conv.ConvertType(), ctConvertOldData);
  ASSERT_TRUE(Conv.Convert(ctConvertOldData)) << UTF16ToUTF8(Conv.ErrorResult());
  const String Data = IncludeTrailingPathDelimiter(Conv.DataPath());
  // The songs database with its words, search words and layouts attached.
  std::unique_ptr<TkvSQLDB> DB = TkvPresentationsLoader::OpenSongDB(Data, true, true);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM song"), 3);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM song WHERE title='Half'"), 2);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM song WHERE song_item_uid LIKE 'CCLI-77%'"), 0);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM song s JOIN presentation p ON p.rowid=s.presentation_id "
                                 u"WHERE s.title='Half'"),
            1);
  // Every song has its words once and its search words; no words or keys of a song not there.
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM song s WHERE (SELECT count(*) FROM word "
                                 u"WHERE song_id=s.rowid)<>1"),
            0);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM song s WHERE NOT EXISTS (SELECT 1 FROM word_key "
                                 u"WHERE link_id=s.rowid)"),
            0);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM word WHERE song_id NOT IN (SELECT rowid FROM song)"), 0);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM word_key WHERE link_id NOT IN (SELECT rowid FROM song)"), 0);
  // The history names each retried song once.
  EXPECT_EQ(Count(Data + u"SongHistory.db", u"SELECT count(*) FROM song"), 3);
}

// Older tables that are missing or not Paradox tables import as empty: an empty library.
TEST_F(OldImportTest, MissingOrDamagedTablesGiveAnEmptyLibrary) {
  lmrtest::WriteFileBytes(OldDir + "Songs.db", "not a table");
  TlmConvertMain Conv(FM, Profile.get());
  ASSERT_EQ(Conv.ConvertType(), ctConvertOldData);
  ASSERT_TRUE(Conv.Convert(ctConvertOldData)) << UTF16ToUTF8(Conv.ErrorResult());
  const String Data = IncludeTrailingPathDelimiter(Conv.DataPath());
  EXPECT_EQ(Count(Data + u"Songs.db", u"SELECT count(*) FROM song"), 0);
  EXPECT_EQ(Count(Data + u"Themes.db", u"SELECT count(*) FROM file_item"), 0);
  EXPECT_EQ(lmrtest::ReadFileBytes(OldDir + "Songs.db"), "not a table");
}

}  // namespace
