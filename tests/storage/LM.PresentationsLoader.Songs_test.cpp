// The song data record between song presentations, song rows and presentation rows, on real
// song databases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "KV.DataSet.h"
#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.RTFSong.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementText.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;

TEST(SongData, ListValuesRepeatTheLastAndDefaultToOne) {
  TkvInt64List L;
  EXPECT_EQ(TkvPresentationsLoader::GetiListValue(L, 0), 1);
  EXPECT_EQ(TkvPresentationsLoader::GetiListValue(L, 5), 1);
  L.Add(7);
  L.Add(9);
  EXPECT_EQ(TkvPresentationsLoader::GetiListValue(L, 0), 7);
  EXPECT_EQ(TkvPresentationsLoader::GetiListValue(L, 1), 9);
  EXPECT_EQ(TkvPresentationsLoader::GetiListValue(L, 4), 9);
}

TEST(SongData, PresentationAndRecordBothWays) {
  InitPresentationsLoader();
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  for (const Char* UID : {u"S1", u"S2", u"S3"}) AddSlide(P, UID);

  TkvSongData D;
  D.RowID = 12;
  D.ItemUID = u"ITEM";
  D.GlobalUID = u"GLOBAL-UID";
  D.Title = u"Amazing Grace";
  D.Author = u"Newton";
  D.Copyright = u"Public";
  D.Administrator = u"Admin";
  D.Description = u"Desc";
  D.Tags = u"tag";
  D.ReferenceNumber = u"R1";
  D.ProviderID = 3;
  D.VendorID = 44;
  D.PresentationID = 8;
  D.LayoutRev = 500;
  D.Revision = 600;
  // Fewer uids than slides: the third keeps its own. One layout revision for all three; no
  // thumbnail revisions gives 1 each.
  D.SlideUIDs = u"A,B";
  D.SlideLayoutRevs = {77};
  TkvPresentationsLoader::SongDataToPresentation(D, P);
  EXPECT_EQ(P->UID(), u"ITEM");
  EXPECT_EQ(P->Title(), u"Amazing Grace");
  EXPECT_EQ(P->dbid(), 8);
  EXPECT_EQ(P->Slides(0)->UID(), u"A");
  EXPECT_EQ(P->Slides(1)->UID(), u"B");
  EXPECT_EQ(P->Slides(2)->UID(), u"S3");
  for (int32_t I = 0; I < 3; ++I) {
    EXPECT_EQ(P->Slides(I)->LayoutRev(), 77) << I;
    EXPECT_EQ(P->Slides(I)->ThumbDesiredRev(), 1) << I;
  }

  TkvSongData Base;
  Base.RowID = 99;
  Base.PlainText = true;
  TkvSongData Back = TkvPresentationsLoader::PresentationToSongData(P, Base);
  EXPECT_EQ(Back.RowID, 99);
  EXPECT_TRUE(Back.PlainText);
  EXPECT_EQ(Back.ItemUID, u"ITEM");
  EXPECT_EQ(Back.GlobalUID, u"GLOBAL-UID");
  EXPECT_EQ(Back.Administrator, u"Admin");
  EXPECT_EQ(Back.ProviderID, 3);
  EXPECT_EQ(Back.VendorID, 44);
  EXPECT_EQ(Back.PresentationID, 8);
  EXPECT_EQ(Back.SlideUIDs, u"A,B,S3");
  EXPECT_EQ(Back.SlideLayoutRevs, (std::vector<uint64_t>{77, 77, 77}));
  EXPECT_EQ(Back.SlideRevisions, (std::vector<uint64_t>{1, 1, 1}));
  EXPECT_EQ(Back.Words, TkvPresentationsLoader::PresentationToRTF(P));

  // No slides: empty slide fields.
  TkvPresentation* Empty = SC.List()->CreatePresentation(ptSong);
  TkvSongData None = TkvPresentationsLoader::PresentationToSongData(Empty);
  EXPECT_EQ(None.SlideUIDs, u"");
  EXPECT_TRUE(None.SlideLayoutRevs.empty());
  EXPECT_TRUE(None.SlideRevisions.empty());
}

class SongDataDB : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitPresentationsLoader();
    namespace fs = std::filesystem;
    const std::string Data = lmrtest::MakeTempDir("songdata") + "/data/";
    fs::create_directories(Data);
    for (int32_t I : {0, 1, 2, 11})
      ASSERT_TRUE(TlmDatabase::CreateDB(I, UTF8ToUTF16(Data) + TlmDatabase::DBFileName(I), u""));
    DB = TkvPresentationsLoader::OpenSongDB(UTF8ToUTF16(Data), false, false);
    DB->ExecSQL(
        u"INSERT INTO song (rowid, song_item_uid, song_uid, title, author, copyright, administrator, description, "
        u"tags, reference_number, provider_id, vendor_id, presentation_id, layout_revision, revision) VALUES "
        u"(5, 'ITEM', 'G', 'Two' || char(10) || 'Lines', ' ' || char(10) || ' ', 'C', 'A', 'D', 'T', "
        u"'R', 2, 3, 4, 10, 11)");
    DB->ExecSQL(u"INSERT INTO word (song_id, words, slide_uids) VALUES (5, '{\\rtf1 x}', 'A,B')");
  }
  std::unique_ptr<TkvSQLDB> DB;
};

TEST_F(SongDataDB, SongRowsWithAndWithoutWords) {
  TkvSongData D = TkvPresentationsLoader::SongDBToSongData(*DB, 5, true);
  EXPECT_EQ(D.RowID, 5);
  EXPECT_EQ(D.ItemUID, u"ITEM");
  EXPECT_EQ(D.Title, u"Two Lines");
  EXPECT_EQ(D.Author, u"");
  EXPECT_EQ(D.ProviderID, 2);
  EXPECT_EQ(D.VendorID, 3);
  EXPECT_EQ(D.PresentationID, 4);
  EXPECT_EQ(D.LayoutRev, 10);
  EXPECT_EQ(D.Revision, 11);
  EXPECT_EQ(D.Words, u"{\\rtf1 x}");
  EXPECT_EQ(D.SlideUIDs, u"A,B");

  TkvSongData W = TkvPresentationsLoader::SongDBToSongData(*DB, 5, false);
  EXPECT_EQ(W.Title, u"Two Lines");
  EXPECT_EQ(W.Words, u"");
  EXPECT_EQ(W.SlideUIDs, u"");
  EXPECT_TRUE(W.SlideLayoutRevs.empty());

  TkvSongData Missing = TkvPresentationsLoader::SongDBToSongData(*DB, 77, true);
  EXPECT_EQ(Missing.RowID, 0);
  EXPECT_EQ(Missing.Title, u"");
}

TEST_F(SongDataDB, PresentationRowsTakeTheRecordOnlyWithAnId) {
  DB->ExecSQL(
      u"CREATE TABLE presentation (presentation_rev_uid TEXT, layout_revision INTEGER, "
      u"thumbnail_desired_rev INTEGER, title TEXT, author TEXT, copyright TEXT, description TEXT, tags TEXT, "
      u"vendor_id INTEGER)");
  DB->ExecSQL(u"INSERT INTO presentation (rowid, title, presentation_rev_uid) VALUES (3, 'old', 'R0')");
  TkvSongData D;
  D.Title = u"It's new";
  D.LayoutRev = 21;
  D.Revision = 22;
  D.VendorID = 23;
  TkvPresentationsLoader::SongDataToPresentationDB(*DB, D);  // PresentationID 0: nothing
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM presentation WHERE title='old'"), 1);
  D.PresentationID = 3;
  TkvPresentationsLoader::SongDataToPresentationDB(*DB, D);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM presentation WHERE title='It''s new' AND "
                                 u"layout_revision=21 AND thumbnail_desired_rev=22 AND vendor_id=23"),
            1);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM presentation WHERE presentation_rev_uid='R0'"), 0);
}

TEST_F(SongDataDB, RecordSetsBothWaysWithAndWithoutOptionalColumns) {
  std::unique_ptr<TkvDataSet> Set = DB->ExecSQLResultTable(
      u"SELECT song.rowid, song.*, word.words, word.slide_uids, word.slide_layout_revisions, word.slide_revisions "
      u"FROM song LEFT JOIN word ON song.rowid=word.song_id WHERE song.rowid=5");
  ASSERT_EQ(Set->RecordCount(), 1);
  TkvSongData D = TkvPresentationsLoader::SongDataSetToSongData(*Set);
  D.Title = u"Changed";
  D.Tags = u"new tags";
  D.SlideLayoutRevs = {4, 5};
  D.SlideRevisions = {6};
  TkvPresentationsLoader::SongDataToSongDataSet(D, *Set);
  TkvField* Layouts = Set->FindField(u"slide_layout_revisions");
  ASSERT_NE(Layouts, nullptr);
  EXPECT_TRUE(Layouts->Modified());
  TkvSongData Back = TkvPresentationsLoader::SongDataSetToSongData(*Set);
  EXPECT_EQ(Back.Title, u"Changed");
  EXPECT_EQ(Back.Tags, u"new tags");
  EXPECT_EQ(Back.ItemUID, u"ITEM");
  EXPECT_EQ(Back.Words, u"{\\rtf1 x}");
  EXPECT_EQ(Back.SlideLayoutRevs, (std::vector<uint64_t>{4, 5}));
  EXPECT_EQ(Back.SlideRevisions, (std::vector<uint64_t>{6}));

  // A set without the optional columns: they read as empty and are passed over on writing.
  std::unique_ptr<TkvDataSet> Narrow =
      DB->ExecSQLResultTable(u"SELECT rowid, song_item_uid, title FROM song WHERE rowid=5");
  TkvSongData N = TkvPresentationsLoader::SongDataSetToSongData(*Narrow);
  EXPECT_EQ(N.RowID, 5);
  EXPECT_EQ(N.Tags, u"");
  EXPECT_EQ(N.VendorID, 0);
  EXPECT_TRUE(N.SlideRevisions.empty());
  EXPECT_NO_THROW(TkvPresentationsLoader::SongDataToSongDataSet(D, *Narrow));
  EXPECT_EQ(Narrow->FindField(u"title")->AsString(), u"Changed");
}

}  // namespace

// --- Songs to presentations and back ---------------------------------------------------------

namespace {

namespace fs = std::filesystem;
using lmrtest::TextOf;

String S16(const std::string& S) { return UTF8ToUTF16(S); }

// The rich text of a song whose slides hold the given lines.
String SongWords(const std::vector<String>& Slides) {
  String Plain;
  for (const String& S : Slides) Plain += (Plain.empty() ? u"" : u"\r\n\r\n") + S;
  TaeRTFSong Song;
  Song.SetText(Plain);
  return Song.RTF();
}

std::vector<String> Verses(int32_t Count) {
  std::vector<String> R;
  for (int32_t I = 1; I <= Count; ++I) R.push_back(Format(u"Verse %d line", {I}));
  return R;
}

// The text of the slide's element UID, without its closing line break.
String SlideText(TkvSlide* S, const String& UID) {
  TkvTextResource* T = TextOf(S->FindElementByUID(UID));
  if (T == nullptr) return u"<none>";
  String Text = T->PlainText();
  while (!Text.empty() && (Text.back() == u'\r' || Text.back() == u'\n')) Text.pop_back();
  return Text;
}

std::string FileBytes(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

class SongLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitPresentationsLoader();
    FM = GetFileMgr();
    fs::create_directories(Data);
    for (int32_t I : {0, 1, 2, 11}) ASSERT_TRUE(TlmDatabase::CreateDB(I, S16(Data) + TlmDatabase::DBFileName(I), u""));
    DB = TkvPresentationsLoader::OpenSongDB(S16(Data), true, true);
  }

  void AddSong(int64_t RowID, const String& Words, int64_t PresentationID = 0) {
    DB->ExecSQL(
        SQLFormat(u"INSERT INTO song (rowid, song_item_uid, song_uid, title, author, copyright, "
                  u"presentation_id, layout_revision, revision) VALUES (%d, %s, 'G', 'Amazing Grace', "
                  u"'John Newton', 'Public domain', %d, 40, 41)",
                  {RowID, QuotedStr(Format(u"SONG-%d", {RowID})), PresentationID}));
    DB->ExecSQL(SQLFormat(u"INSERT INTO word (song_id, words) VALUES (%d, %s)", {RowID, QuotedStr(Words)}));
  }
  // A layout of Count slides "Layout 1" ... written by the writer (with Picture shown on the
  // first when given, the slides on a song theme ThemeUID of its own when given); its row id.
  int64_t AddLayout(int32_t Count, const std::string& Picture = std::string(), const String& ThemeUID = String()) {
    TModelController Scratch;
    TkvPresentation* P = Scratch.List()->CreatePresentation(ptSong);
    P->SetUID(u"LAYOUT");
    P->SetAspectRatioStr(u"4:3");
    TkvPresentation* Theme = nullptr;
    if (!ThemeUID.empty()) {
      Theme = P->Themes()->CreatePresentation(ptSongTheme);
      Theme->SetUID(ThemeUID);
      Theme->SetRevUID(ThemeUID + u"-REV");
      AddSlide(Theme, u"VERSE");
      P->SetAutoTheme(false);
    }
    for (int32_t I = 1; I <= Count; ++I) {
      TkvSlide* S = AddSlide(P, Format(u"L%d", {I}));
      if (Theme != nullptr) S->SetTheme(Theme);
      TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT_SONG");
      E->SetElementStyleType(estSong);
      TextOf(E)->SetPlainText(Format(u"Layout %d", {I}));
      if (I == 1 && !Picture.empty()) {
        auto* Image = new TkvImageResource();
        Image->SetUID(u"PIC");
        Image->SetFileName(S16(Picture));
        Image->SetOrgFileName(S16(Picture));
        Image->SetFileSize(3);
        TkvSlideElement* Pic = TkvPresentationsLoader::CreateGenericElement(S, etImage, rtImage);
        Pic->SetUID(u"PICTURE");
        TkvPresentationsLoader::SetElementImageResource(Pic, Image, arZoom, false, true);
      }
    }
    return TkvPresentationsLoader::PresentationToDB(FM, *DB, P, 0, 0, true, false);
  }
  TkvPresentation* Load(int64_t RowID, TkvPresentation* Global = nullptr, TkvPresentation* Default = nullptr) {
    return TkvPresentationsLoader::SongToPresentation(FM, SC.List(), S16(Data), RowID, Global, Default);
  }

  TlmFileMgr* FM = nullptr;
  std::string Data = lmrtest::MakeTempDir("songload") + "/data/";
  std::unique_ptr<TkvSQLDB> DB;
  TModelController SC;
};

// Words that give no slide (none, or a text the rich-text reader refuses) give one slide with
// an empty content text over the whole slide and the copyright line.
TEST_F(SongLoading, EmptyOrRefusedWordsGiveOneEmptySlide) {
  int64_t Row = 1;
  // The rich-text reader refuses nothing: it reads what it can, and these hold no paragraph.
  for (const String& Words : {String(), String(u"  \r\n "), String(u"{\\rtf1 }")}) {
    SCOPED_TRACE(UTF16ToUTF8(Words));
    AddSong(Row, Words);
    TkvPresentation* P = Load(Row++);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->PresentationType(), ptSong);
    ASSERT_EQ(P->SlideCount(), 1);
    TkvSlide* S = P->Slides(0);
    TkvSlideElement* Content = S->FindElementByUID(u"CONTENT_SONG");
    ASSERT_NE(Content, nullptr);
    ASSERT_NE(TextOf(Content), nullptr);
    EXPECT_EQ(SlideText(S, u"CONTENT_SONG"), u"");
    EXPECT_EQ(Content->ElementStyleType(), estSong);
    EXPECT_EQ(Content->ElementType(), etText);
    EXPECT_TRUE(Content->MasterOverrides().Contains(mofText));
    EXPECT_FLOAT_EQ(Content->X(), 0);
    EXPECT_FLOAT_EQ(Content->Y(), 0);
    EXPECT_FLOAT_EQ(Content->Width(), 1);
    EXPECT_FLOAT_EQ(Content->Height(), 1);
    TkvSlideElement* Copyright = S->FindElementByUID(u"COPYRIGHT");
    ASSERT_NE(Copyright, nullptr);
    EXPECT_EQ(Copyright->ElementStyleType(), estCopyright);
    EXPECT_TRUE(Copyright->MasterOverrides().Contains(mofText));
  }
}

// A layout of three slides: words of five add two slides built from verses 4 and 5, the three
// laid-out ones unchanged; words of two leave the three as they are. The song's metadata and
// the layout's row id reach the presentation; the new slides' copyright line names the song.
TEST_F(SongLoading, LayoutSlidesStayAndTheWordsAddTheRest) {
  const int64_t Layout = AddLayout(3);
  ASSERT_GT(Layout, 0);
  AddSong(5, SongWords(Verses(5)), Layout);
  AddSong(6, SongWords(Verses(2)), Layout);

  TkvPresentation* P = Load(5);
  ASSERT_NE(P, nullptr);
  ASSERT_EQ(P->SlideCount(), 5);
  for (int32_t I = 0; I < 3; ++I) EXPECT_EQ(SlideText(P->Slides(I), u"CONTENT_SONG"), Format(u"Layout %d", {I + 1}));
  EXPECT_EQ(SlideText(P->Slides(3), u"CONTENT_SONG"), u"Verse 4 line");
  EXPECT_EQ(SlideText(P->Slides(4), u"CONTENT_SONG"), u"Verse 5 line");
  EXPECT_EQ(P->Slides(0)->FindElementByUID(u"COPYRIGHT"), nullptr) << "a laid-out slide is not changed";
  const String Copyright = SlideText(P->Slides(4), u"COPYRIGHT");
  EXPECT_NE(Copyright.find(u"Amazing Grace - John Newton"), String::npos) << UTF16ToUTF8(Copyright);
  EXPECT_NE(Copyright.find(u"Public domain"), String::npos) << UTF16ToUTF8(Copyright);
  EXPECT_EQ(P->UID(), u"SONG-5");
  EXPECT_EQ(P->Title(), u"Amazing Grace");
  EXPECT_EQ(P->dbid(), Layout);
  EXPECT_EQ(P->LayoutRev(), 40);
  EXPECT_EQ(P->ThumbDesiredRev(), 41);

  TkvPresentation* Short = Load(6);
  ASSERT_NE(Short, nullptr);
  ASSERT_EQ(Short->SlideCount(), 3);
  for (int32_t I = 0; I < 3; ++I)
    EXPECT_EQ(SlideText(Short->Slides(I), u"CONTENT_SONG"), Format(u"Layout %d", {I + 1}));
}

// No such row: nil, and the list holds what it held.
TEST_F(SongLoading, MissingRowGivesNilAndLeavesTheList) {
  AddSong(5, SongWords(Verses(2)));
  ASSERT_NE(Load(5), nullptr);
  const int32_t Count = SC.List()->Count();
  EXPECT_EQ(Load(77), nullptr);
  EXPECT_EQ(Load(0), nullptr);
  EXPECT_EQ(SC.List()->Count(), Count);
}

// A layout the reader cannot read (its element table gone) or a layout row that is gone counts
// as none: the song's own presentation is built and nothing else is left in the list.
TEST_F(SongLoading, UnreadableLayoutGivesTheFreshSongPresentation) {
  const int64_t Layout = AddLayout(3);
  AddSong(5, SongWords(Verses(2)), Layout);
  AddSong(6, SongWords(Verses(2)), Layout + 100);
  DB->ExecSQL(u"DROP TABLE element");
  for (int64_t Row : {5, 6}) {
    SCOPED_TRACE(Row);
    const int32_t Count = SC.List()->Count();
    TkvPresentation* P = Load(Row);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(SC.List()->Count(), Count + 1);
    ASSERT_EQ(P->SlideCount(), 2);
    EXPECT_EQ(SlideText(P->Slides(0), u"CONTENT_SONG"), u"Verse 1 line");
    EXPECT_EQ(SlideText(P->Slides(1), u"CONTENT_SONG"), u"Verse 2 line");
  }
}

// The theme of the new slides: the default theme's copy when both are given, the global one's
// when only it is given, none with neither. Each copy is the presentation's own.
TEST_F(SongLoading, DefaultThemeWinsOverTheGlobalTheme) {
  AddSong(5, SongWords(Verses(2)));
  TModelController Themes;
  TkvPresentation* Global = Themes.List()->CreatePresentation(ptTheme);
  Global->SetUID(u"GLOBAL");
  AddSlide(Global, u"SONG");
  TkvPresentation* Default = Themes.List()->CreatePresentation(ptSongTheme);
  Default->SetUID(u"SONGTHEME");
  Default->SetRevUID(u"R1");
  AddSlide(Default, u"VERSE");

  struct TCase {
    TkvPresentation* Global;
    TkvPresentation* Default;
    const char16_t* SlideTheme;  // nullptr: none
    int32_t ThemeCopies;
  };
  for (const TCase& C : {TCase{Global, Default, u"SONGTHEME", 2}, TCase{Global, nullptr, u"GLOBAL", 1},
                         TCase{nullptr, Default, u"SONGTHEME", 1}, TCase{nullptr, nullptr, nullptr, 0}}) {
    SCOPED_TRACE(C.ThemeCopies);
    TkvPresentation* P = Load(5, C.Global, C.Default);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->Themes()->Count(), C.ThemeCopies);
    for (int32_t I = 0; I < P->SlideCount(); ++I) {
      TkvPresentation* T = P->Slides(I)->Theme();
      if (C.SlideTheme == nullptr) {
        EXPECT_EQ(T, nullptr);
        continue;
      }
      ASSERT_NE(T, nullptr);
      EXPECT_EQ(T->UID(), C.SlideTheme);
      EXPECT_EQ(T->Owner(), P->Themes()) << "the presentation's own copy";
      EXPECT_NE(T, C.Default);
    }
  }
}

// A layout read with the default theme holds its own copy of it: the slides the words add go
// on that copy (found by uid and revision uid), not on the theme of the laid-out slides before
// them, and no second copy is made.
TEST_F(SongLoading, AddedSlidesOfALayoutTakeItsCopyOfTheDefaultTheme) {
  const int64_t Layout = AddLayout(2, std::string(), u"OTHER");
  AddSong(5, SongWords(Verses(4)), Layout);
  TModelController Themes;
  TkvPresentation* Default = Themes.List()->CreatePresentation(ptSongTheme);
  Default->SetUID(u"SONGTHEME");
  Default->SetRevUID(u"R1");
  AddSlide(Default, u"VERSE");
  TkvPresentation* P = Load(5, nullptr, Default);
  ASSERT_NE(P, nullptr);
  ASSERT_EQ(P->SlideCount(), 4);
  TkvPresentation* Copy = P->Themes()->FindPresentationByUID(u"SONGTHEME", u"R1");
  ASSERT_NE(Copy, nullptr);
  EXPECT_NE(Copy, Default);
  int32_t Copies = 0;
  for (int32_t I = 0; I < P->Themes()->Count(); ++I) Copies += P->Themes()->Items(I)->UID() == u"SONGTHEME";
  EXPECT_EQ(Copies, 1);
  for (int32_t I = 0; I < 2; ++I) {
    ASSERT_NE(P->Slides(I)->Theme(), nullptr);
    EXPECT_EQ(P->Slides(I)->Theme()->UID(), u"OTHER") << I;
  }
  for (int32_t I = 2; I < 4; ++I) EXPECT_EQ(P->Slides(I)->Theme(), Copy) << I;
}

// A scripture text built through the same path: "CONTENT_SCRIPTURE" elements and no copyright
// line; a free-standing presentation owned by the caller.
TEST_F(SongLoading, ScriptureGetsScriptureContentAndNoCopyright) {
  TkvSongData D;
  D.Words = u"In the beginning\r\n\r\nAnd the earth";
  D.PlainText = true;
  D.Title = u"Genesis 1";
  D.Copyright = u"Public domain";
  TkvPresentation* Raw = nullptr;
  TkvPresentationsLoader::CreateUpdateSongPresentation(nullptr, Raw, nullptr, nullptr, D, ptScripture);
  std::unique_ptr<TkvPresentation> P(Raw);
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->PresentationType(), ptScripture);
  ASSERT_EQ(P->SlideCount(), 2);
  for (int32_t I = 0; I < 2; ++I) {
    TkvSlide* S = P->Slides(I);
    TkvSlideElement* E = S->FindElementByUID(u"CONTENT_SCRIPTURE");
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->ElementStyleType(), estScripture);
    EXPECT_EQ(S->FindElementByUID(u"CONTENT_SONG"), nullptr);
    EXPECT_EQ(S->FindElementByUID(u"COPYRIGHT"), nullptr);
  }
  EXPECT_EQ(SlideText(P->Slides(1), u"CONTENT_SCRIPTURE"), u"And the earth");
}

// The read holds an immediate transaction and rolls it back: no database file changes, and the
// connection is free again. The layout shows a picture that grew on disk since it was stored,
// which the reader brings up to date in its rows: inside the song read that write is undone too.
TEST_F(SongLoading, TheReadWritesNothing) {
  const std::string Picture = Data + "../pic.jpg";
  lmrtest::WriteFileBytes(Picture, "jpeg bytes");
  const int64_t Layout = AddLayout(3, Picture);
  DB->ExecSQL(u"UPDATE resource_image SET filesize=3");
  AddSong(5, SongWords(Verses(5)), Layout);
  std::vector<std::string> Before;
  for (int32_t I : {0, 1, 2, 11}) Before.push_back(FileBytes(Data + UTF16ToUTF8(TlmDatabase::DBFileName(I))));
  TkvPresentationsLoader Loader;
  ASSERT_NE(Loader.SongToPresentationLow(FM, SC.List(), *DB, 5, nullptr, nullptr), nullptr);
  EXPECT_EQ(DB->TransCount(), 0);
  ASSERT_NE(Load(5), nullptr);
  size_t N = 0;
  for (int32_t I : {0, 1, 2, 11})
    EXPECT_EQ(FileBytes(Data + UTF16ToUTF8(TlmDatabase::DBFileName(I))), Before[N++]) << I;
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT filesize FROM resource_image"), 3);
  // The same read on its own writes the refresh: there was something to undo.
  std::unique_ptr<TkvPresentation> Plain(TkvPresentationsLoader::DBToPresentation(
      FM, nullptr, DB.get(), String(), nullptr, nullptr, FM->MediaDataPath(), String(), Layout, false, false));
  ASSERT_NE(Plain, nullptr);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT filesize FROM resource_image"), 10);
}

// The editor's path: a song loaded, its title and second verse edited and stored back under
// its row id; the next load shows the edit.
TEST_F(SongLoading, EditedSongGoesBackAndComesAgain) {
  AddSong(5, SongWords(Verses(3)));
  TkvPresentation* P = Load(5);
  ASSERT_NE(P, nullptr);
  ASSERT_EQ(P->SlideCount(), 3);
  P->SetTitle(u"Amazing Grace (edited)");
  TextOf(P->Slides(1)->FindElementByUID(u"CONTENT_SONG"))->SetPlainText(u"Edited second verse");
  EXPECT_EQ(TkvPresentationsLoader::PresentationToSong(FM, P, S16(Data), 5), 5);

  TkvPresentation* Again = Load(5);
  ASSERT_NE(Again, nullptr);
  EXPECT_EQ(Again->Title(), u"Amazing Grace (edited)");
  ASSERT_EQ(Again->SlideCount(), 3);
  EXPECT_EQ(SlideText(Again->Slides(0), u"CONTENT_SONG"), u"Verse 1 line");
  EXPECT_EQ(SlideText(Again->Slides(1), u"CONTENT_SONG"), u"Edited second verse");
  EXPECT_EQ(SlideText(Again->Slides(2), u"CONTENT_SONG"), u"Verse 3 line");
  EXPECT_EQ(Again->UID(), P->UID());
  for (int32_t I = 0; I < 3; ++I) EXPECT_EQ(Again->Slides(I)->UID(), P->Slides(I)->UID()) << I;
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM song"), 1);
}

// A song stored as a presentation of another database: the loader's own controller builds it
// and lets it go again.
TEST_F(SongLoading, SongStoredAsAPresentation) {
  AddSong(5, SongWords(Verses(4)));
  std::unique_ptr<TkvSQLDB> Package = TkvPresentationFile::CreateDBLow(S16(Data + "../pkg/main.db"), true);
  TkvShowControllerBase::RegisterDefaultCreateMethod(
      []() -> std::unique_ptr<TkvShowControllerBase> { return std::make_unique<TModelController>(); });
  TkvPresentationsLoader Loader;
  Loader.InitSongLoading(S16(Data), true, false);
  TkvShowControllerBase::RegisterDefaultCreateMethod(nullptr);
  Loader.SongToDBLow(FM, *Package, 5, 2, nullptr, nullptr, true, true);
  Loader.SongToDBLow(FM, *Package, 99, 3, nullptr, nullptr, true, true);  // no such song: nothing
  EXPECT_EQ(Package->ExecSQLResultInt(u"SELECT count(*) FROM presentation"), 1);
  EXPECT_EQ(Package->ExecSQLResultInt(u"SELECT order_index FROM presentation"), 2);
  EXPECT_EQ(Package->ExecSQLResultString(u"SELECT presentation_uid FROM presentation"), u"SONG-5");
  EXPECT_EQ(Package->ExecSQLResultInt(u"SELECT count(*) FROM slide"), 4);
  EXPECT_EQ(Loader.ShowController()->PresentationList()->Count(), 0);
}

}  // namespace
