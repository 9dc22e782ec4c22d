// The writers on real SQLite files: presentations written, read back by the reader and
// written again; theme rows; the song writer with a trigger that makes its insert fail;
// presentation database files built new, updated in place, gated and converted, and replaced
// across file systems while writes fail; the global themes of a profile's settings databases.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "../model/ModelTestSupport.h"
#include "AtomicWriteFaultLoop.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsThemes.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementText.h"
#include "OS.AtomicFile.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestProcess.h"
#include "TestRoot.h"

namespace {

namespace fs = std::filesystem;
using lmrtest::AddSlide;
using lmrtest::TModelController;

String S16(const std::string& S) { return UTF8ToUTF16(S); }

class LoaderWriting : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitPresentationsLoader();
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    FM = GetFileMgr();
  }

  // A new package database.
  std::unique_ptr<TkvSQLDB> NewDB(const std::string& Name) {
    return TkvPresentationFile::CreateDBLow(S16(Dir + "/" + Name + "/main.db"), true);
  }
  static int64_t Int(TkvSQLDB& DB, const String& SQL) { return DB.ExecSQLResultInt(SQL); }
  static String Str(TkvSQLDB& DB, const String& SQL) { return DB.ExecSQLResultString(SQL); }

  // A presentation of three slides "A", "B" (hidden) and "C", each with a coloured text
  // element.
  TkvPresentation* ThreeSlides() {
    TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
    P->SetUID(u"PRES");
    P->SetRevUID(u"REV");
    P->SetTitle(u"Amazing Grace");
    for (const Char* UID : {u"A", u"B", u"C"}) {
      TkvSlide* S = AddSlide(P, UID);
      S->SetTitle(String(u"slide ") + UID);
      TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, String(u"TEXT_") + UID);
      TkvPresentationsLoaderOps::SetElementColor(E, TColor(0x112233), true, false);
    }
    P->FindSlideByUID(u"B")->SetHidden(true);
    return P;
  }

  TkvPresentation* Read(TkvSQLDB& DB, int64_t RowID, bool StandAlone = true) {
    return TkvPresentationsLoader::DBToPresentation(FM, SC.List(), &DB, String(), nullptr, nullptr, String(), String(),
                                                    RowID, false, StandAlone);
  }

  TlmFileMgr* FM = nullptr;
  TModelController SC;
  std::string Dir = lmrtest::MakeTempDir("write");
};

// Written, read back and written again: the rowids stay, so a row of another table that names
// a slide still finds it; hidden slides are not stored; vendor id 0 is NULL.
TEST_F(LoaderWriting, RoundTripKeepsRowIDs) {
  std::unique_ptr<TkvSQLDB> DB = NewDB("rt");
  TkvPresentation* P = ThreeSlides();
  const int64_t Row = TkvPresentationsLoader::PresentationToDB(FM, *DB, P, 0, 3, false, true);
  EXPECT_EQ(P->dbid(), Row);
  EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM slide"), 2);
  EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM slide WHERE slide_uid='B'"), 0);
  EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM presentation WHERE vendor_id IS NULL AND order_index=3"), 1);
  const int64_t SlideC = P->FindSlideByUID(u"C")->RowID();
  EXPECT_EQ(Str(*DB, Format(u"SELECT slide_uid FROM slide WHERE rowid=%d", {SlideC})), u"C");
  EXPECT_EQ(Int(*DB, Format(u"SELECT order_index FROM slide WHERE rowid=%d", {SlideC})), 1);
  DB->ExecSQL(u"CREATE TABLE note (slide_id integer)");
  DB->ExecSQL(Format(u"INSERT INTO note VALUES (%d)", {SlideC}));

  TkvPresentation* R = Read(*DB, Row);
  ASSERT_NE(R, nullptr);
  ASSERT_EQ(R->SlideList()->Count(), 2);
  EXPECT_EQ(R->Slides(1)->UID(), u"C");
  R->SetTitle(u"Changed");
  R->SetVendorID(77);
  EXPECT_EQ(TkvPresentationsLoader::PresentationToDB(FM, *DB, R, 0, 3, false, true), Row);
  EXPECT_EQ(R->Slides(1)->RowID(), SlideC);
  EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM presentation"), 1);
  EXPECT_EQ(Str(*DB, u"SELECT title FROM presentation"), u"Changed");
  EXPECT_EQ(Int(*DB, u"SELECT vendor_id FROM presentation"), 77);
  EXPECT_EQ(Str(*DB, u"SELECT slide.slide_uid FROM note JOIN slide ON slide.rowid=note.slide_id"), u"C");
  // The elements (the slides' own "BACKGROUND" and "AUDIO" too) and their colours are there
  // once, not twice.
  EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM element"), 6);
  EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM resource_color"), 1);

  // ForceNew: new rows, the model's ids as they were.
  const int64_t Copy = TkvPresentationsLoader::PresentationToDB(FM, *DB, R, 0, 0, true, true);
  EXPECT_NE(Copy, Row);
  EXPECT_EQ(R->dbid(), Row);
  EXPECT_EQ(R->Slides(1)->RowID(), SlideC);
  EXPECT_EQ(Int(*DB, Format(u"SELECT count(*) FROM slide WHERE presentation_id=%d", {Copy})), 2);
  EXPECT_EQ(Int(*DB, Format(u"SELECT count(*) FROM slide WHERE presentation_id=%d", {Row})), 2);
}

// A write into a stand-alone database gives the slides' text resources new uids; one into a
// library database keeps them.
TEST_F(LoaderWriting, StandAloneWritesRenewTextResourceUIDs) {
  for (bool StandAlone : {false, true}) {
    SCOPED_TRACE(StandAlone);
    std::unique_ptr<TkvSQLDB> DB = NewDB(StandAlone ? "sa1" : "sa0");
    TkvPresentation* P = ThreeSlides();
    TkvShowResource* Text = nullptr;
    for (int32_t I = 0; I < P->Slides(0)->ElementCount(); ++I)
      if (P->Slides(0)->Elements(I)->UID() == u"TEXT_A")
        Text = P->Slides(0)->Elements(I)->ForegroundPainter()->Resource();
    ASSERT_NE(Text, nullptr);
    const String Before = Text->UID();
    TkvPresentationsLoader::PresentationToDB(FM, *DB, P, 0, 0, false, StandAlone);
    EXPECT_EQ(Text->UID() != Before, StandAlone);
  }
}

// A presentation that follows its default theme stores auto_theme 1 and no theme rows into a
// library database; into a stand-alone one the theme row and the links. A slide on "GLOBAL"
// has no link; a theme used by two slides has one row, a new revision a second one.
TEST_F(LoaderWriting, ThemeRowsAndLinks) {
  for (bool StandAlone : {false, true}) {
    SCOPED_TRACE(StandAlone);
    std::unique_ptr<TkvSQLDB> DB = NewDB(StandAlone ? "th1" : "th0");
    TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
    TkvPresentation* Theme = P->Themes()->CreatePresentation(ptPresentationTheme);
    Theme->SetUID(u"THEME");
    Theme->SetRevUID(u"R1");
    AddSlide(Theme, u"TS");
    for (const Char* UID : {u"A", u"B"}) AddSlide(P, UID)->SetTheme(Theme);
    ASSERT_TRUE(P->IsThemeDefault());
    const int64_t Row = TkvPresentationsLoader::PresentationToDB(FM, *DB, P, 0, 0, false, StandAlone);
    EXPECT_EQ(Int(*DB, Format(u"SELECT auto_theme FROM presentation WHERE rowid=%d", {Row})), StandAlone ? 0 : 1);
    EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM presentation WHERE group_level=1"), StandAlone ? 1 : 0);
    EXPECT_EQ(Int(*DB,
                  u"SELECT count(*) FROM slide WHERE theme_id IS NOT NULL AND theme_id=(SELECT rowid FROM "
                  u"presentation WHERE presentation_uid='THEME')"),
              StandAlone ? 2 : 0);
  }

  std::unique_ptr<TkvSQLDB> DB = NewDB("th2");
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  P->SetAutoTheme(false);
  TkvPresentation* Theme = P->Themes()->CreatePresentation(ptPresentationTheme);
  Theme->SetUID(u"THEME");
  Theme->SetRevUID(u"R1");
  AddSlide(Theme, u"TS");
  TkvPresentation* Global = P->Themes()->CreatePresentation(ptPresentationTheme);
  Global->SetUID(u"GLOBAL");
  AddSlide(Global, u"GS");
  AddSlide(P, u"A")->SetTheme(Theme);
  AddSlide(P, u"B")->SetTheme(Theme);
  AddSlide(P, u"G")->SetTheme(Global);
  TkvPresentationsLoader::PresentationToDB(FM, *DB, P, 0, 0, false, false);
  EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM presentation WHERE presentation_uid='THEME'"), 1);
  EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM presentation WHERE presentation_uid='GLOBAL'"), 0);
  EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM slide WHERE slide_uid='G' AND theme_id IS NULL"), 1);
  EXPECT_EQ(Int(*DB, u"SELECT auto_theme FROM presentation WHERE group_level=0"), 0);
  Theme->SetRevUID(u"R2");
  TkvPresentationsLoader::PresentationToDB(FM, *DB, P, 0, 0, false, false);
  EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM presentation WHERE presentation_uid='THEME'"), 2);
  EXPECT_EQ(Int(*DB,
                u"SELECT count(DISTINCT theme_id) FROM slide JOIN presentation ON "
                u"presentation.rowid=slide.presentation_id WHERE presentation.group_level=0"),
            1);
}

// "BLANK" keeps one row, rewritten when its revision changes, but not while importing.
TEST_F(LoaderWriting, BlankThemeRowKeptWhileImporting) {
  std::unique_ptr<TkvSQLDB> DB = NewDB("blank");
  TkvPresentation* Blank = SC.List()->CreatePresentation(ptPresentationTheme);
  Blank->SetUID(u"BLANK");
  Blank->SetRevUID(u"R1");
  Blank->SetTitle(u"first");
  TkvPresentationsLoader Loader;
  const int64_t Row = Loader.FindOrCreateThemeInDBLow(FM, *DB, Blank, false);
  EXPECT_EQ(Int(*DB, Format(u"SELECT group_level FROM presentation WHERE rowid=%d", {Row})), 1);
  EXPECT_EQ(Blank->dbid(), Row);
  Blank->SetRevUID(u"R2");
  Blank->SetTitle(u"second");
  Loader.SetImporting(true);
  EXPECT_EQ(Loader.FindOrCreateThemeInDBLow(FM, *DB, Blank, false), Row);
  EXPECT_EQ(Str(*DB, u"SELECT title FROM presentation"), u"first");

  // A presentation whose slide uses the theme row: its thumbnails are spoiled by the rewrite.
  DB->ExecSQL(
      u"INSERT INTO presentation (rowid, presentation_uid, group_level, thumbnail_desired_rev) VALUES (50, "
      u"'USER', 0, 1)");
  DB->ExecSQL(
      Format(u"INSERT INTO slide (presentation_id, slide_uid, theme_id, thumbnail_desired_rev) VALUES (50, "
             u"'U1', %d, 1)",
             {Row}));
  Loader.SetImporting(false);
  EXPECT_EQ(Loader.FindOrCreateThemeInDBLow(FM, *DB, Blank, false), Row);
  EXPECT_NE(Int(*DB, u"SELECT thumbnail_desired_rev FROM presentation WHERE rowid=50"), 1);
  EXPECT_NE(Int(*DB, u"SELECT thumbnail_desired_rev FROM slide WHERE presentation_id=50"), 1);
  EXPECT_EQ(Str(*DB, Format(u"SELECT title || '/' || presentation_rev_uid FROM presentation WHERE rowid=%d", {Row})),
            u"second/R2");
  EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM presentation WHERE group_level=1"), 1);
  // "GLOBAL" has a row only in a stand-alone database.
  Blank->SetUID(u"GLOBAL");
  EXPECT_EQ(Loader.FindOrCreateThemeInDBLow(FM, *DB, Blank, false), 0);
  EXPECT_EQ(Loader.FindOrCreateThemeInDBLow(FM, *DB, nullptr, true), 0);
}

// A theme's changed theme slide is stored as its "$" backup under the plain uid, and its
// template text element without its text resource.
TEST_F(LoaderWriting, ThemeSlidesAndThemeElements) {
  std::unique_ptr<TkvSQLDB> DB = NewDB("tslides");
  TkvPresentation* Owner = SC.List()->CreatePresentation(ptPresentation);
  TkvPresentation* Theme = Owner->Themes()->CreatePresentation(ptPresentationTheme);
  Theme->SetUID(u"T");
  TkvSlide* Changed = AddSlide(Theme, u"A");
  Changed->SetTitle(u"changed");
  Changed->SetIsModifiedTheme(true);
  TkvSlide* Backup = AddSlide(Theme, u"$A");
  Backup->SetTitle(u"original");
  Backup->SetHidden(true);
  TkvSlide* Plain = AddSlide(Theme, u"P");
  TkvPresentationsLoaderOps::CreateTextElement(Plain, u"TITLE");
  TkvPresentationsLoaderOps::CreateTextElement(Plain, u"MYTEXT");
  ASSERT_TRUE(Theme->IsTheme());

  const int64_t Row = TkvPresentationsLoader::PresentationToDB(FM, *DB, Theme, 1, 0, false, false);
  EXPECT_EQ(Str(*DB, Format(u"SELECT group_concat(slide_uid || ':' || title) FROM (SELECT * FROM slide WHERE "
                            u"presentation_id=%d ORDER BY rowid)",
                            {Row})),
            u"A:original,P:");
  EXPECT_EQ(Backup->UID(), u"$A");
  EXPECT_EQ(Changed->UID(), u"A");
  EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM element WHERE element_uid='TITLE' AND foreground_resource_id IS NULL"), 1);
  EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM element WHERE element_uid='MYTEXT' AND foreground_resource_id > 0"), 1);

  // The owner stores the changed slide after its own, linked to the theme's row.
  AddSlide(Owner, u"O")->SetTheme(Theme);
  Owner->SetAutoTheme(false);
  const int64_t OwnerRow = TkvPresentationsLoader::PresentationToDB(FM, *DB, Owner, 0, 0, false, false);
  EXPECT_EQ(Str(*DB, Format(u"SELECT group_concat(slide_uid || ':' || order_index || ':' || "
                            u"ifnull(modified_theme_id, 0)) FROM (SELECT * FROM slide WHERE presentation_id=%d "
                            u"ORDER BY order_index)",
                            {OwnerRow})),
            Format(u"O:0:0,A:1:%d", {Theme->dbid()}));
  // Read back: the owner's theme holds the changed slide, and its backup the stored original.
  TkvPresentation* R = Read(*DB, OwnerRow, false);
  ASSERT_NE(R, nullptr);
  TkvPresentation* RT = R->Themes()->FindPresentationByUID(u"T", Theme->RevUID());
  ASSERT_NE(RT, nullptr);
  ASSERT_NE(RT->FindSlideByUID(u"$A"), nullptr);
  EXPECT_EQ(RT->FindSlideByUID(u"$A")->Title(), u"original");
  EXPECT_TRUE(RT->FindSlideByUID(u"A")->IsModifiedTheme());
  EXPECT_EQ(RT->FindSlideByUID(u"A")->Title(), u"changed");
}

// A theme applied to one stored slide: the presentation is stored again under its rowid and
// order index with a new revision, that slide linked to the theme's row.
TEST_F(LoaderWriting, ThemeAppliedToAStoredSlide) {
  std::unique_ptr<TkvSQLDB> DB = NewDB("themetodb");
  TkvPresentation* P = ThreeSlides();
  P->SetAutoTheme(false);
  const int64_t Row = TkvPresentationsLoader::PresentationToDB(FM, *DB, P, 0, 4, false, true);
  const int64_t SlideC = P->FindSlideByUID(u"C")->RowID();
  TkvPresentation* Theme = SC.List()->CreatePresentation(ptPresentationTheme);
  Theme->SetUID(u"NEWTHEME");
  Theme->SetRevUID(u"R9");
  AddSlide(Theme, u"TS");
  const String RevBefore = Str(*DB, u"SELECT presentation_rev_uid FROM presentation");
  TkvPresentationsLoader::ThemeToDB(FM, *DB, nullptr, nullptr, Theme, String(), String(), Row, SlideC, 1, 0, true,
                                    false);
  EXPECT_EQ(DB->TransCount(), 0);
  EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM presentation WHERE group_level=0"), 1);
  EXPECT_EQ(Int(*DB, u"SELECT order_index FROM presentation WHERE group_level=0"), 4);
  EXPECT_EQ(Int(*DB, u"SELECT rowid FROM presentation WHERE group_level=0"), Row);
  EXPECT_NE(Str(*DB, u"SELECT presentation_rev_uid FROM presentation WHERE group_level=0"), RevBefore);
  const int64_t ThemeRow = Int(*DB, u"SELECT rowid FROM presentation WHERE presentation_uid='NEWTHEME'");
  ASSERT_GT(ThemeRow, 0);
  EXPECT_EQ(Int(*DB, Format(u"SELECT ifnull(theme_id, 0) FROM slide WHERE rowid=%d", {SlideC})), ThemeRow);
  EXPECT_EQ(Int(*DB,
                u"SELECT count(*) FROM slide WHERE presentation_id=(SELECT rowid FROM presentation WHERE "
                u"group_level=0)"),
            2);
}

// A failing statement rolls the whole write back.
TEST_F(LoaderWriting, FailedWriteRollsBack) {
  std::unique_ptr<TkvSQLDB> DB = NewDB("fail");
  TkvPresentation* P = ThreeSlides();
  const int64_t Row = TkvPresentationsLoader::PresentationToDB(FM, *DB, P, 0, 0, false, true);
  DB->ExecSQL(
      u"CREATE TEMP TRIGGER no_c BEFORE INSERT ON slide WHEN new.slide_uid='C' BEGIN SELECT RAISE(ABORT, "
      u"'refused'); END");
  P->SetTitle(u"New");
  EXPECT_THROW(TkvPresentationsLoader::PresentationToDB(FM, *DB, P, 0, 0, false, true), Exception);
  EXPECT_EQ(DB->TransCount(), 0);
  EXPECT_EQ(Str(*DB, Format(u"SELECT title FROM presentation WHERE rowid=%d", {Row})), u"Amazing Grace");
  EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM slide"), 2);
}

// The interactive background looks only at the "Background" and "Foreground" groups.
TEST_F(LoaderWriting, InteractiveBackground) {
  std::unique_ptr<TkvSQLDB> DB = NewDB("inter");
  DB->ExecSQL(u"INSERT INTO presentation (rowid) VALUES (1)");
  DB->ExecSQL(u"INSERT INTO slide (rowid, presentation_id) VALUES (5, 1), (6, 1), (7, 1), (8, 1)");
  DB->ExecSQL(
      u"INSERT INTO element (rowid, slide_id, element_uid, background_resource_id, foreground_resource_id, "
      u"shape_resource_id) VALUES (1, 5, 'BACKGROUND', NULL, NULL, NULL), (2, 6, 'AUDIO', NULL, NULL, NULL), (3, 7, "
      u"'BACKGROUND', NULL, NULL, NULL), (4, 8, 'X', NULL, NULL, NULL)");
  DB->ExecSQL(
      u"INSERT INTO element_property_group (rowid, link_id, group_name) VALUES (1, 1, 'Background'), (2, 2, "
      u"'Foreground'), (3, 3, 'Other'), (4, 4, 'Background')");
  DB->ExecSQL(
      u"INSERT INTO element_property (group_id, key, value) VALUES (1, 'Interactive', 1), (2, 'Interactive', "
      u"1), (3, 'Interactive', 1), (4, 'Interactive', 1)");
  EXPECT_TRUE(TkvPresentationsLoader::IsBackgroundInteractive(*DB, 5));
  EXPECT_TRUE(TkvPresentationsLoader::IsBackgroundInteractive(*DB, 6));
  EXPECT_FALSE(TkvPresentationsLoader::IsBackgroundInteractive(*DB, 7));
  EXPECT_FALSE(TkvPresentationsLoader::IsBackgroundInteractive(*DB, 8));
  EXPECT_TRUE(TkvPresentationsLoader::IsBackgroundInteractive(*DB, 8, u"X"));
  EXPECT_FALSE(TkvPresentationsLoader::IsBackgroundInteractive(*DB, 5, u"X"));
}

// --- Songs ----------------------------------------------------------------------------------

class SongWriting : public LoaderWriting {
 protected:
  void SetUp() override {
    LoaderWriting::SetUp();
    const std::string Data = Dir + "/data/";
    fs::create_directories(Data);
    for (int32_t I : {0, 1, 2, 11}) ASSERT_TRUE(TlmDatabase::CreateDB(I, S16(Data) + TlmDatabase::DBFileName(I), u""));
    DB = TkvPresentationsLoader::OpenSongDB(S16(Data), true, true);
    // Song 5 with its words and a key.
    DB->ExecSQL(u"INSERT INTO song (rowid, song_item_uid, title) VALUES (5, 'OLD', 'Old song')");
    DB->ExecSQL(u"INSERT INTO word (song_id, words) VALUES (5, '{\\rtf1 old}')");
    TkvSongData Old;
    Old.Title = u"Old song";
    TkvPresentationsLoader::AddSongDataToDB(*DB, Old, 5);
  }
  TkvPresentation* Song() {
    TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
    P->SetUID(u"NEWSONG");
    P->SetTitle(u"New song");
    AddSlide(P, u"S1");
    return P;
  }
  void ExpectOldSong() {
    EXPECT_EQ(Str(*DB, u"SELECT song_item_uid || '/' || title FROM song WHERE rowid=5"), u"OLD/Old song");
    EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM word WHERE song_id=5"), 1);
    EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM word_key WHERE link_id=5"), 2);
    EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM song"), 1);
    EXPECT_EQ(DB->TransCount(), 0);
  }
  std::unique_ptr<TkvSQLDB> DB;
};

// Title and words share a word: one key with both fields' flags.
TEST_F(SongWriting, KeysCarryTheFieldsOfEachWord) {
  TkvSongData D;
  D.Words = u"{\\rtf1 Amazing grace how sweet}";
  D.Title = u"Grace";
  D.Author = u"Newton";
  D.Tags = u"grace";
  TkvPresentationsLoader::AddSongDataToDB(*DB, D, 9);
  auto Flag = [&](const String& Word) {
    return Int(*DB, Format(u"SELECT field_flag FROM word_key JOIN word_list ON word_list.rowid=word_key.word_list_id "
                           u"WHERE link_id=9 AND word='%s'",
                           {Word}));
  };
  EXPECT_EQ(Flag(u"grace"), 1 | 2 | 32);
  EXPECT_EQ(Flag(u"newton"), 4);
  EXPECT_EQ(Flag(u"sweet"), 1);
}

// SongID 0 gives a new row; a song in its default layout drops its stored layout and stores
// none; one with its own layout is stored in the layouts database.
TEST_F(SongWriting, NewSongAndLayouts) {
  TkvPresentation* P = Song();
  P->SetAspectRatioStr(u"4:3");
  ASSERT_FALSE(P->IsSongDefault());
  TkvPresentationsLoader Loader;
  const int64_t ID = Loader.PresentationToSongDB(FM, P, *DB, 0, false);
  EXPECT_GT(ID, 5);
  EXPECT_GT(P->dbid(), 0);
  EXPECT_EQ(Int(*DB, Format(u"SELECT count(*) FROM presentation WHERE rowid=%d", {P->dbid()})), 1);
  EXPECT_EQ(Str(*DB, Format(u"SELECT title FROM song WHERE rowid=%d", {ID})), u"New song");
  EXPECT_EQ(Int(*DB, Format(u"SELECT count(*) FROM word WHERE song_id=%d", {ID})), 1);
  EXPECT_GT(Int(*DB, Format(u"SELECT count(*) FROM word_key WHERE link_id=%d", {ID})), 0);

  P->SetAspectRatioStr(u"");
  ASSERT_TRUE(P->IsSongDefault());
  EXPECT_EQ(Loader.PresentationToSongDB(FM, P, *DB, ID, false), ID);
  EXPECT_EQ(P->dbid(), 0);
  EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM presentation"), 0);
  EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM song"), 2);
  EXPECT_EQ(Int(*DB, Format(u"SELECT count(*) FROM word WHERE song_id=%d", {ID})), 1);
}

// A song insert that fails keeps the old song, its words and keys, with or without the retry.
TEST_F(SongWriting, FailedInsertKeepsTheOldSong) {
  DB->ExecSQL(u"CREATE TEMP TRIGGER no_song BEFORE INSERT ON song BEGIN SELECT RAISE(ABORT, 'refused'); END");
  for (bool Handle : {false, true}) {
    SCOPED_TRACE(Handle);
    TkvPresentationsLoader Loader;
    EXPECT_THROW(Loader.PresentationToSongDB(FM, Song(), *DB, 5, Handle), Exception);
    ExpectOldSong();
  }
}

// A uid that another song holds fails the insert; the retry under a new uid stores the song.
TEST_F(SongWriting, RetryUnderANewUID) {
  TkvPresentation* P = Song();
  P->SetUID(u"OLD");
  TkvPresentationsLoader Loader;
  EXPECT_THROW(Loader.PresentationToSongDB(FM, P, *DB, 0, false), Exception);
  ExpectOldSong();
  const int64_t ID = Loader.PresentationToSongDB(FM, P, *DB, 0, true);
  EXPECT_NE(P->UID(), u"OLD");
  EXPECT_EQ(Str(*DB, Format(u"SELECT song_item_uid FROM song WHERE rowid=%d", {ID})), P->UID());
  EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM song"), 2);
  EXPECT_EQ(Int(*DB, u"SELECT count(*) FROM word"), 2);
}

// --- Presentation database files --------------------------------------------------------------

// A new file has the schema and version row (also with NewFile false); an existing one is
// updated in place; a newer file loads nil, an older one is converted first.
TEST_F(LoaderWriting, DatabaseFiles) {
  const String File = S16(Dir + "/files/sub/Live.Settings.db");
  std::unique_ptr<TkvPresentation> T = std::make_unique<TlmLiveGlobalTheme>(nullptr);
  T->SetTitle(u"first");
  TkvPresentationsLoader::PresentationToDBFile(FM, File, T.get(), 0, 0, true, false);
  {
    TkvSQLDB DB(File, true, String());
    EXPECT_EQ(Str(DB, u"SELECT version || '/' || version_min FROM info WHERE rowid=1"), u"8.0.7.0/6.5.1.0");
    EXPECT_EQ(Int(DB, u"SELECT count(*) FROM presentation"), 1);
  }
  EXPECT_EQ(T->dbid(), 0) << "written as a copy";
  struct stat Before {};
  ASSERT_EQ(::stat(UTF16ToUTF8(File).c_str(), &Before), 0);

  T->Setdbid(1);
  T->SetTitle(u"second");
  TkvPresentationsLoader::PresentationToDBFile(FM, File, T.get(), 0, 0, false, false);
  struct stat After {};
  ASSERT_EQ(::stat(UTF16ToUTF8(File).c_str(), &After), 0);
  EXPECT_EQ(Before.st_ino, After.st_ino) << "updated in place";
  std::unique_ptr<TkvPresentation> R(
      TkvPresentationsLoader::DBFileToPresentation(FM, File, nullptr, nullptr, nullptr, String(), String(), 0, false));
  ASSERT_TRUE(R);
  EXPECT_EQ(R->Title(), u"second");
  EXPECT_EQ(R->UID(), T->UID());

  // NewFile replaces the file.
  T->SetTitle(u"third");
  TkvPresentationsLoader::PresentationToDBFile(FM, File, T.get(), 0, 0, true, true);
  {
    TkvSQLDB DB(File, true, String());
    EXPECT_EQ(Str(DB, u"SELECT group_concat(title) FROM presentation"), u"third");
  }
  // No work folder is left.
  for (const auto& E : fs::directory_iterator(UTF16ToUTF8(FM->TempPath())))
    EXPECT_FALSE(fs::exists(E.path() / "Live.Settings.db")) << E.path();

  {
    TkvSQLDB DB(File, false, String());
    DB.ExecSQL(u"UPDATE info SET version_min='9.0.0.0'");
  }
  EXPECT_EQ(
      TkvPresentationsLoader::DBFileToPresentation(FM, File, nullptr, nullptr, nullptr, String(), String(), 0, false),
      nullptr);
  {
    TkvSQLDB DB(File, false, String());
    DB.ExecSQL(u"UPDATE info SET version='8.0.6.0', version_min='6.5.1.0'");
  }
  R.reset(
      TkvPresentationsLoader::DBFileToPresentation(FM, File, nullptr, nullptr, nullptr, String(), String(), 0, false));
  ASSERT_TRUE(R);
  EXPECT_EQ(R->Title(), u"third");
  TkvSQLDB DB(File, true, String());
  EXPECT_EQ(Str(DB, u"SELECT version FROM info WHERE rowid=1"), u"8.0.7.0");
}

// An update of an existing file that fails is rolled back and raised again.
TEST_F(LoaderWriting, FailedUpdateOfAnExistingFileKeepsItsContent) {
  const String File = S16(Dir + "/upd/Alt.Settings.db");
  TkvPresentation* P = ThreeSlides();
  TkvPresentationsLoader::PresentationToDBFile(FM, File, P, 0, 0, true, true);
  {
    TkvSQLDB DB(File, false, String());
    DB.ExecSQL(
        u"CREATE TRIGGER no_c BEFORE INSERT ON slide WHEN new.slide_uid='C' BEGIN SELECT RAISE(ABORT, "
        u"'refused'); END");
  }
  const std::string Before = lmrtest::ReadFileBytes(UTF16ToUTF8(File));
  P->Setdbid(1);
  P->SetTitle(u"New");
  EXPECT_THROW(TkvPresentationsLoader::PresentationToDBFile(FM, File, P, 0, 0, false, false), Exception);
  EXPECT_EQ(lmrtest::ReadFileBytes(UTF16ToUTF8(File)), Before);
  TkvSQLDB DB(File, true, String());
  EXPECT_EQ(Str(DB, u"SELECT group_concat(title) FROM presentation"), u"Amazing Grace");
}

// A folder on another file system, reached through a symbolic link from the test's folder.
std::string OtherFileSystemFolder(const std::string& Dir, const std::string& Name) {
  struct stat A {
  }, B{};
  if (::stat("/dev/shm", &B) != 0 || ::stat(Dir.c_str(), &A) != 0 || A.st_dev == B.st_dev) return {};
  const std::string Shm = "/dev/shm/lmr-write-" + std::to_string(::getpid()) + "-" + Name;
  fs::remove_all(Shm);
  fs::create_directories(Shm);
  const std::string Link = Dir + "/" + Name;
  fs::create_directory_symlink(Shm, Link);
  return Link;
}

// The work folders of the file manager that hold a file of that name.
int WorkFoldersHolding(TlmFileMgr* FM, const std::string& Name) {
  int N = 0;
  for (const auto& E : fs::directory_iterator(UTF16ToUTF8(FM->TempPath())))
    if (fs::exists(E.path() / Name)) ++N;
  return N;
}

void ClearWorkFolders(TlmFileMgr* FM, const std::string& Name) {
  for (const auto& E : fs::directory_iterator(UTF16ToUTF8(FM->TempPath())))
    if (fs::exists(E.path() / Name)) fs::remove_all(E.path());
}

// Across file systems a copy that the file size limit stops leaves the old file, raises and
// keeps the work folder.
TEST_F(LoaderWriting, FailedCopyAcrossFileSystemsKeepsTheOldFile) {
  const std::string Folder = OtherFileSystemFolder(Dir, "shm1");
  if (Folder.empty()) GTEST_SKIP() << "no second file system";
  const std::string Target = Folder + "/Foldback.Settings.db";
  std::unique_ptr<TkvPresentation> T = std::make_unique<TlmFoldBackGlobalTheme>(nullptr);
  T->SetTitle(u"old");
  TkvPresentationsLoader::PresentationToDBFile(FM, S16(Target), T.get(), 0, 0, true, true);
  const std::string Before = lmrtest::ReadFileBytes(Target);
  ASSERT_FALSE(Before.empty());
  ClearWorkFolders(FM, "Foldback.Settings.db");

  const int Code = lmrtest::RunChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    // The limit comes once the database is built, when the copy beside the target begins.
    SetAtomicFileFaultHookForTesting([](TOSAtomicStep S) {
      if (S == TOSAtomicStep::Create) {
        struct rlimit L {
          4096, RLIM_INFINITY
        };
        setrlimit(RLIMIT_FSIZE, &L);
      }
      return true;
    });
    T->SetTitle(u"new");
    try {
      TkvPresentationsLoader::PresentationToDBFile(FM, S16(Target), T.get(), 0, 0, true, true);
    } catch (const EFCreateError&) {
      return 0;
    }
    return 2;
  });
  EXPECT_EQ(Code, 0);
  EXPECT_EQ(lmrtest::ReadFileBytes(Target), Before);
  EXPECT_EQ(WorkFoldersHolding(FM, "Foldback.Settings.db"), 1);
  for (const auto& E : fs::directory_iterator(Folder)) EXPECT_EQ(E.path().filename().string(), "Foldback.Settings.db");
  ClearWorkFolders(FM, "Foldback.Settings.db");
  fs::remove_all(fs::read_symlink(Folder));
}

// Every step of the replacement across file systems failing: the old file or the new, the
// work folder gone only when the new one is in place.
TEST_F(LoaderWriting, ReplacementFaultLoop) {
  const std::string Folder = OtherFileSystemFolder(Dir, "shm2");
  if (Folder.empty()) GTEST_SKIP() << "no second file system";
  const String Target = S16(Folder + "/Live.Settings.db");
  std::unique_ptr<TkvPresentation> T = std::make_unique<TlmLiveGlobalTheme>(nullptr);
  auto TitleOf = [&]() {
    TkvSQLDB DB(Target, true, String());
    return DB.ExecSQLResultString(u"SELECT group_concat(title) FROM presentation");
  };
  lmrtest::RunAtomicWriteFaultLoop(
      Folder,
      [&] {
        ClearWorkFolders(FM, "Live.Settings.db");
        T->SetTitle(u"old");
        TkvPresentationsLoader::PresentationToDBFile(FM, Target, T.get(), 0, 0, true, true);
        ASSERT_EQ(TitleOf(), u"old");
      },
      [&] {
        T->SetTitle(u"new");
        TkvPresentationsLoader::PresentationToDBFile(FM, Target, T.get(), 0, 0, true, true);
      },
      [&](const lmrtest::TFaultRun& Run) {
        EXPECT_EQ(TitleOf(), Run.Threw ? u"old" : u"new");
        EXPECT_EQ(WorkFoldersHolding(FM, "Live.Settings.db"), Run.Threw ? 1 : 0);
      });
  ClearWorkFolders(FM, "Live.Settings.db");
  fs::remove_all(fs::read_symlink(Folder));
}

// --- Global themes ----------------------------------------------------------------------------

// A new profile's settings databases 0 to 4 each hold their global theme, read back by the
// reader.
TEST_F(LoaderWriting, ProfileSettingsDatabasesHoldTheirGlobalThemes) {
  struct Case {
    int32_t Index;
    TkvThemeType Kind;
  } Cases[] = {
      {0, ttLiveGlobals}, {1, ttMessageGlobals}, {2, ttNurseryGlobals}, {3, ttFoldBackGlobals}, {4, ttMessageGlobals}};
  const String Folder = S16(Dir + "/profile/Data/");
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Index);
    const String File = Folder + TlmDatabase::ProfileDBFileName(C.Index);
    ASSERT_TRUE(TlmDatabase::CreateProfileDB(C.Index, File));
    std::unique_ptr<TlmThemeBaseType> Expected(ThemeClassOf(C.Kind)(nullptr));
    std::unique_ptr<TkvPresentation> R(TkvPresentationsLoader::DBFileToPresentation(FM, File, nullptr, nullptr, nullptr,
                                                                                    String(), String(), 0, false));
    ASSERT_TRUE(R);
    EXPECT_EQ(R->UID(), Expected->UID());
    EXPECT_EQ(R->PresentationType(), Expected->PresentationType());
    EXPECT_EQ(R->SlideList()->Count(), Expected->SlideList()->Count() - Expected->BackupSlideCount());
    ASSERT_GT(R->SlideList()->Count(), 0);
    EXPECT_EQ(R->Slides(0)->ElementCount(), Expected->Slides(0)->ElementCount());
    TkvSQLDB DB(File, true, String());
    EXPECT_EQ(Int(DB, u"SELECT count(*) FROM presentation WHERE group_level=0"), 1);
  }
  // A second creation replaces the first.
  const String Live = Folder + TlmDatabase::ProfileDBFileName(0);
  {
    TkvSQLDB DB(Live, false, String());
    DB.ExecSQL(u"UPDATE presentation SET title='edited'");
  }
  ASSERT_TRUE(TlmDatabase::CreateProfileDB(0, Live));
  TkvSQLDB DB(Live, true, String());
  EXPECT_EQ(Int(DB, u"SELECT count(*) FROM presentation WHERE title='edited'"), 0);
  EXPECT_EQ(Int(DB, u"SELECT count(*) FROM presentation WHERE group_level=0"), 1);
}

}  // namespace
