// The media library list and its data source on a fresh profile with every library
// database (Media.db with its device tables and MediaKeys.db, Collections.db): the order
// clauses, the collection of media types with a stored rule that is not a list of numbers,
// the availability of feeds and DVDs (a real drive list over the authored disc), the aspect
// rules, a cached thumbnail from a real builder, the type-ahead under a search, the
// selection's types, the zoom table, drops and imports through a real file builder, the
// property menus, "&Open File Location", the menu refresh, deleting items in use, adding the
// selection to a presentation, and the four layouts painted with cached thumbnails.
#include "LMctrl.FileSelector.FMX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../model/FeedTestDevices.h"
#include "../storage/LM.FileBuilderTestSupport.h"
#include "../uses/ui/KitTestStyles.h"
#include "FMX.Menus.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Bitmap.h"
#include "KV.Collections.h"
#include "KV.DVDList.Linux.h"
#include "KV.DataSet.h"
#include "KV.LibraryConsts.h"
#include "KV.MessageDlg.h"
#include "KV.AdvEditUtils.h"
#include "KV.SQLDB.h"
#include "KV.WordKeys.h"
#include "LM.Database.h"
#include "LM.Devices.DB.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.SlideElementVideo.h"
#include "LM.SlideThumbnailBuilder.h"
#include "LMctrl.FileSelector.PropertyHelper.FMX.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "TestDVDDisc.h"
#include "TestMediaLibrary.h"
#include "TestPixels.h"
#include "TestScene.h"

namespace {

using lmrtest::S16;
using lmrtest::S8;

std::vector<int64_t> IDsOf(const TkvInt64List& L) {
  std::vector<int64_t> V;
  for (int32_t I = 0; I < L.Count(); ++I) V.push_back(static_cast<int64_t>(L.Items()[I]));
  return V;
}

// Answers each question with a fixed button and records it.
class TAnsweringDialogs : public TInterfacedObject, public IkvMessageDlg {
 public:
  TAnsweringDialogs(std::vector<String>* Shown, int32_t Answer) : FShown(Shown), FAnswer(Answer) {}
  int32_t kvMessageDlgEx(const String&, const String& Msg, uint8_t, const TkvMsgDlgButtonArray&,
                         const TkvMsgDlgButtonArray&, int32_t, int32_t) override {
    FShown->push_back(Msg);
    return FAnswer;
  }

 private:
  std::vector<String>* FShown;
  int32_t FAnswer;
};

// A profile with every library database, Media.db made again with its device tables.
class MediaList : public lmrtest::FileBuilderFixture {
 protected:
  void SetUp() override {
    lmrtest::FileBuilderFixture::SetUp();
    InitDevicesDB();
    ASSERT_TRUE(DeleteFile(Data + u"Media.db"));
    ASSERT_TRUE(TlmDatabase::CreateDB(3, Data + u"Media.db", u""));
    DB = TlmDatabase::OpenFileTypeDB(Data, std::vector<int32_t>{3, 4});
    for (const String& F : {FM->ResVideoPath(), FM->ResImagePath(), FM->ResAudioPath()}) ForceDirectories(F);
  }
  void TearDown() override {
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
    TkvVideoResourceData::SetDVDList(nullptr);
    DB.reset();
    lmrtest::FileBuilderFixture::TearDown();
  }

  // A media row of Type with the stored path, file name and the columns given.
  int64_t Media(int64_t RowID, int32_t Type, const String& Title, const String& Extra = String(),
                const String& ExtraValues = String()) {
    DB->ExecSQL(SQLFormat(
        u"INSERT INTO media (rowid, media_uid, media_type, title, folder, path, filename, "
        u"revision%s) VALUES (%d, %s, %d, %s, %s, %s, %s, %d%s)",
        {Extra, RowID, QuotedStr(u"M" + IntToStr(RowID)), Type, QuotedStr(Title), QuotedStr(u"F" + IntToStr(RowID % 3)),
         QuotedStr(u"/p/F" + IntToStr(RowID % 3)), QuotedStr(Title + u".x"), RowID * 10, ExtraValues}));
    return RowID;
  }
  std::unique_ptr<TkvFileSelector> MakeList(const std::vector<int32_t>& Types, int64_t CollectionID = -1) {
    auto S = std::make_unique<TkvFileSelector>(nullptr);
    S->SetFileBuilder(B.get());
    if (Builder) S->SetThumbnailBuilder(Builder.get());
    if (CollectionID != -1) {
      S->SetLibraryID(-1);
      S->SetCollectionID(CollectionID);
    }
    S->Init(String(), Data, String(), Types);
    if (CollectionID != -1) {
      S->SetLibraryID(-1);
      S->SetCollectionID(CollectionID);
    }
    S->RefreshDataInline(nullptr);
    return S;
  }
  static std::vector<int64_t> Visible(TkvBaseSelector& S) { return IDsOf(*S.DataSource()->Data()->VisibleIDs); }
  std::vector<int64_t> Query(const String& SQL) {
    TkvInt64List L;
    DB->ExecSQLWithIntArray(SQL, L, false, slaCopy);
    return IDsOf(L);
  }
  // A rule collection: its "media_types" rule, and a title rule when given.
  int64_t RuleCollection(const String& MediaTypes, const String& TitleContains = String()) {
    TkvSQLDB Coll(Data + cCollectionsDBFileName, false, String());
    Coll.ExecSQL(SQLFormat(u"INSERT INTO collection (parent_id, collection_type, name) VALUES (-1002, %d, 'Rules')",
                           {int32_t(ltCollection)}));
    const int64_t ID = Coll.GetLastInsertRowID();
    Coll.ExecSQL(SQLFormat(u"INSERT INTO detail (collection_id, use_rules, match_type) VALUES (%d, 1, 0)", {ID}));
    const int64_t Detail = Coll.GetLastInsertRowID();
    Coll.ExecSQL(
        SQLFormat(u"INSERT INTO condition (detail_id, field, condition, value1, value2) VALUES (%d, "
                  u"'media_types', %d, %s, '')",
                  {Detail, int32_t(ccIs), QuotedStr(MediaTypes)}));
    if (!TitleContains.empty())
      Coll.ExecSQL(
          SQLFormat(u"INSERT INTO condition (detail_id, field, condition, value1, value2) VALUES (%d, "
                    u"'title', %d, %s, '')",
                    {Detail, int32_t(ccContains), QuotedStr(TitleContains)}));
    return ID;
  }
  // The row of the visible item Index with Fields.
  std::unique_ptr<TkvDataSet> Row(TkvFileSelector& S, int32_t Index, std::initializer_list<const char16_t*> Fields) {
    TStringList L;
    for (const char16_t* F : Fields) L.Add(F);
    auto R = std::make_unique<TkvDataSet>();
    EXPECT_TRUE(S.DataSourceFiles()->FillRowData(Index, &L, R.get()));
    return R;
  }
  void SelectRows(TkvFileSelector& S, std::initializer_list<int64_t> RowIDs) {
    S.ClearSelection();
    for (int64_t ID : RowIDs) S.SetSelected(S.DataSource()->GetIndex(ID), true);
    if (RowIDs.size() > 0) S.SetSelectedIndexLow(S.DataSource()->GetIndex(*RowIDs.begin()));
  }

  std::unique_ptr<TkvSQLDB> DB;
  std::unique_ptr<TkvSlideThumbnailBuilder> Builder;
  std::vector<String> Shown;
};

// --- The data source -------------------------------------------------------------------------

// A collection whose only rule is its media types shows those types; sorted by media type it
// runs by type, then title; by path, by folder, then file name.
TEST_F(MediaList, ACollectionOfMediaTypesSortsByTypeThenTitleAndByFolderThenFileName) {
  const char16_t* Titles[] = {u"delta", u"alpha", u"echo", u"charlie", u"bravo", u"golf", u"foxtrot", u"hotel"};
  const int32_t Types[] = {5, 1, 2, 1, 5, 3, 2, 4};
  for (int32_t I = 0; I < 8; ++I) Media(I + 1, Types[I], Titles[I]);
  auto S = MakeList({1, 2, 3, 4, 5}, RuleCollection(u"(1,5)"));
  S->DataSource()->SetSort(u"media_type", soAscending);
  S->RefreshDataInline(nullptr);
  EXPECT_EQ(Visible(*S), Query(u"SELECT rowid FROM media WHERE media_type in (1,5) ORDER BY media_type, title"));
  EXPECT_EQ(Visible(*S), (std::vector<int64_t>{2, 4, 5, 1}));
  S->DataSource()->SetSort(u"path", soAscending);
  S->RefreshDataInline(nullptr);
  EXPECT_EQ(Visible(*S), Query(u"SELECT rowid FROM media WHERE media_type in (1,5) ORDER BY folder, filename"));
  // A single library: its type only, in title order.
  auto Images = MakeList({2});
  EXPECT_EQ(Visible(*Images), (std::vector<int64_t>{3, 7}));
}

// A stored rule that is not "(" numbers "," ")" counts as all types and never reaches the
// statement; a well-formed one with blanks is made again from its numbers.
TEST_F(MediaList, AStoredMediaTypesTextIsParsedAndMadeAgainNeverPasted) {
  for (int32_t I = 1; I <= 10; ++I) Media(I, (I - 1) % 5 + 1, u"beach " + IntToStr(I));
  const struct {
    const char16_t* Stored;
    std::vector<int64_t> Want;
  } Cases[] = {
      {u"(1,2); DROP TABLE media", {1, 10, 2, 3, 4, 5, 6, 7, 8, 9}},
      {u"1,2", {1, 10, 2, 3, 4, 5, 6, 7, 8, 9}},
      {u"( 2 , 4 )", {2, 4, 7, 9}},
      {u"(3)", {3, 8}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(S8(C.Stored));
    auto S = MakeList({1, 2, 3, 4, 5}, RuleCollection(C.Stored, u"beach"));
    std::vector<int64_t> Got = Visible(*S);
    std::vector<int64_t> Want = C.Want;
    std::sort(Got.begin(), Got.end());
    std::sort(Want.begin(), Want.end());
    EXPECT_EQ(Got, Want);
    EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM media"), 10) << "the table stays";
  }
}

TEST(MediaTypesText, TheParserTakesOnlyListsOfNumbersAndSurvivesMutations) {
  const struct {
    const char16_t* Text;
    bool Ok;
    const char16_t* Rebuilt;
  } Cases[] = {{u"(1,2,5)", true, u"(1,2,5)"}, {u"( 1 ,2 )", true, u"(1,2)"},
               {u"(12)", true, u"(12)"},       {u"()", false, u""},
               {u"(1,)", false, u""},          {u"(,1)", false, u""},
               {u"(1;2)", false, u""},         {u"(1,2)x", false, u""},
               {u"1,2", false, u""},           {u"(-1)", false, u""},
               {u"(1234567890)", false, u""},  {u"", false, u""},
               {u"(1) OR 1=1", false, u""},    {u"(1,2)) OR ((1", false, u""}};
  for (const auto& C : Cases) {
    std::vector<int32_t> Types;
    String Rebuilt;
    EXPECT_EQ(ParseMediaTypesText(C.Text, Types, Rebuilt), C.Ok) << S8(C.Text);
    EXPECT_EQ(Rebuilt, String(C.Rebuilt)) << S8(C.Text);
  }
  // Mutations of a good value: whatever is accepted is rebuilt into digits, commas and
  // brackets only, and parses again to itself.
  std::mt19937 Random(20261231);
  const char16_t Alphabet[] = u"(),0123456789 ;'-aZ\t";
  for (int32_t Round = 0; Round < 20000; ++Round) {
    String Text = u"(1,2,5)";
    const int32_t Edits = 1 + int32_t(Random() % 4);
    for (int32_t E = 0; E < Edits; ++E) {
      const size_t At = Text.empty() ? 0 : Random() % (Text.size() + 1);
      const char16_t C = Alphabet[Random() % (sizeof(Alphabet) / sizeof(char16_t) - 1)];
      switch (Random() % 3) {
        case 0: Text.insert(Text.begin() + ptrdiff_t(At), C); break;
        case 1:
          if (At < Text.size()) Text.erase(At, 1);
          break;
        default:
          if (At < Text.size()) Text[At] = C;
      }
    }
    std::vector<int32_t> Types;
    String Rebuilt;
    if (!ParseMediaTypesText(Text, Types, Rebuilt)) continue;
    ASSERT_FALSE(Types.empty()) << S8(Text);
    for (char16_t C : Rebuilt) ASSERT_TRUE(C == u'(' || C == u')' || C == u',' || (C >= u'0' && C <= u'9')) << S8(Text);
    std::vector<int32_t> Again;
    String Twice;
    ASSERT_TRUE(ParseMediaTypesText(Rebuilt, Again, Twice));
    EXPECT_EQ(Twice, Rebuilt);
    EXPECT_EQ(Again, Types);
  }
}

// Whether an item can be used now: ready, a feed's devices present (this computer's link),
// a DVD's disc in a drive of the real drive list (the authored disc in a folder drive).
TEST_F(MediaList, FeedsNeedTheirDevicesAndDVDsTheirDiscEvenWhenReady) {
  const std::string Drive = lmrtest::AuthoredDVDDisc();
  TkvDVDListLinux Discs([Drive] { return std::vector<String>{S16(Drive)}; }, 60000);
  TkvVideoResourceData::SetDVDList(&Discs);
  const String Serial = Discs.GetSerialNumber(S16(Drive));
  ASSERT_NE(Serial, u"0") << "the folder drive holds the authored disc";
  Ref<lmrtest::TFakeRegistry> Registry(new lmrtest::TFakeRegistry);
  Registry->Add(u"cam-present");
  RegisterDeviceRegistry(Registry);
  const int64_t Computer = FM->ComputerRowID();
  DB->ExecSQL(u"INSERT INTO device_video (rowid, device_uid) VALUES (1, 'cam-present'), (2, 'cam-gone')");
  DB->ExecSQL(u"INSERT INTO device_audio (rowid, device_uid) VALUES (1, 'mic-gone')");
  DB->ExecSQL(
      SQLFormat(u"INSERT INTO dvd_disk (rowid, disk_uid) VALUES (1, %s), (2, 'NOT-IN-A-DRIVE')", {QuotedStr(Serial)}));
  const struct {
    int32_t Type;
    int32_t Ready;
    int64_t Video, Audio;  // the link's devices; -1: no link row
    int64_t Disc;          // the DVD's disc row
    bool Enabled;
  } Cases[] = {
      {1, 1, -1, -1, 0, true}, {1, 0, -1, -1, 0, false}, {3, 1, -1, -1, 0, false}, {3, 1, 0, 0, 0, false},
      {3, 1, 1, 0, 0, true},   {3, 1, 2, 0, 0, false},   {3, 1, 1, 1, 0, false},   {4, 1, -1, -1, 2, false},
      {4, 1, -1, -1, 1, true}, {4, 0, -1, -1, 1, false},
  };
  int64_t ID = 0;
  for (const auto& C : Cases) {
    ++ID;
    Media(ID, C.Type, u"item" + IntToStr(ID), u", ready", Format(u", %d", {C.Ready}));
    if (C.Video >= 0)
      DB->ExecSQL(
          SQLFormat(u"INSERT INTO device_link (media_id, computer_id, device_video_id, device_audio_id) "
                    u"VALUES (%d, %d, %d, %d)",
                    {ID, Computer, C.Video, C.Audio}));
    if (C.Disc) DB->ExecSQL(SQLFormat(u"INSERT INTO media_dvd (media_id, dvd_disk_id) VALUES (%d, %d)", {ID, C.Disc}));
  }
  // A link of another computer does not count.
  DB->ExecSQL(
      SQLFormat(u"INSERT INTO device_link (media_id, computer_id, device_video_id, device_audio_id) VALUES "
                u"(3, %d, 1, 0)",
                {Computer + 1}));
  for (const int32_t Type : {1, 3, 4}) {
    auto S = MakeList({Type});
    ID = 0;
    for (const auto& C : Cases) {
      ++ID;
      if (C.Type != Type) continue;
      SCOPED_TRACE(ID);
      std::unique_ptr<TkvDataSet> R = Row(*S, S->DataSource()->GetIndex(ID), {u"title"});
      ASSERT_NE(R->FindField(u"$enabled"), nullptr);
      EXPECT_EQ(R->FindField(u"$enabled")->AsBoolean(), C.Enabled);
    }
  }
  RegisterDeviceRegistry(nullptr);
}

// How a thumbnail is drawn: an explicit aspect wins; automatic follows the usage (background
// stretched, foreground maintained).
TEST_F(MediaList, TheAspectOfAThumbnailFollowsTheUsageUnlessSetItself) {
  const struct {
    int32_t Usage, Aspect, Want;
  } Cases[] = {{0, 0, 0}, {0, 3, 3}, {1, 0, 2}, {2, 0, 1}, {1, 1, 1}, {2, 2, 2}, {2, 3, 3}};
  int64_t ID = 0;
  for (const auto& C : Cases) {
    ++ID;
    Media(ID, 2, u"pic" + IntToStr(ID), u", usage_type, aspect_type", Format(u", %d, %d", {C.Usage, C.Aspect}));
  }
  auto S = MakeList({2});
  ID = 0;
  for (const auto& C : Cases) {
    SCOPED_TRACE(++ID);
    std::unique_ptr<TkvDataSet> R = Row(*S, S->DataSource()->GetIndex(ID), {u"thumbnail", u"filepath"});
    EXPECT_EQ(R->FindField(u"$aspect_ratio")->AsByte(), C.Want);
    EXPECT_EQ(R->FindField(u"filepath")->AsString(), u"/p/F" + IntToStr(ID % 3) + u"/pic" + IntToStr(ID) + u".x");
    // Without a builder the thumbnail is black at the list's thumbnail size.
    TkvBitmap* T = R->FindField(u"thumbnail")->GetBitmap();
    EXPECT_EQ(T->Height(), S->ThumbnailHeight());
    EXPECT_EQ(lmrtest::PixelAt(*T, 2, 2), 0xFF000000u);
  }
}

// A thumbnail the builder made is found at the row's revision and not asked for again; until
// then the revision shown is 0.
TEST_F(MediaList, ACachedThumbnailIsNotRequestedAgain) {
  ASSERT_TRUE(lmrtest::WriteTestPicture(S8(FM->ResImagePath()) + "red.png", 64, 48, 0xFFE02020u));
  Media(1, 2, u"red", u", source_filename", u", ''");
  DB->ExecSQL(
      SQLFormat(u"UPDATE media SET path=%s, filename='red.png' WHERE rowid=1", {QuotedStr(FM->ResImagePath())}));
  Builder = std::make_unique<TkvSlideThumbnailBuilder>();
  Builder->Init(*FM);
  auto S = MakeList({2});
  std::unique_ptr<TkvDataSet> First = Row(*S, 1, {u"thumbnail"});
  EXPECT_EQ(First->FindField(u"$cache_rev_thumbnail")->AsInt64(), 0) << "being built";
  ASSERT_TRUE(lmrtest::WaitUntil([&] {
    std::unique_ptr<TkvDataSet> R = Row(*S, 1, {u"thumbnail"});
    return R->FindField(u"$cache_rev_thumbnail")->AsInt64() == 10;
  }));
  std::unique_ptr<TkvDataSet> Again = Row(*S, 1, {u"thumbnail"});
  TkvBitmap* T = Again->FindField(u"thumbnail")->GetBitmap();
  ASSERT_FALSE(T->IsEmpty());
  EXPECT_EQ(lmrtest::PixelAt(*T, T->Width() / 2, T->Height() / 2), 0xFFE02020u);
  EXPECT_EQ(Again->FindField(u"$cache_rev_thumbnail")->AsInt64(), 10) << "the cached picture's revision";
  S.reset();
  Builder.reset();
}

// Type-ahead: with a search narrowing the list the first match overall may be hidden; the
// look-up finds the first visible one.
TEST_F(MediaList, TheLookUpUnderASearchFindsTheFirstVisibleMatch) {
  Media(1, 2, u"sand castle");
  Media(2, 2, u"sand dune beach");
  Media(3, 2, u"sea");
  {
    TStringList W1, W2, W3;
    SplitWordsToList(u"sand castle", 2, W1);
    SplitWordsToList(u"sand dune beach", 2, W2);
    SplitWordsToList(u"sea", 2, W3);
    AddWordKeys(*DB, 1, W1);
    AddWordKeys(*DB, 2, W2);
    AddWordKeys(*DB, 3, W3);
  }
  auto S = MakeList({2});
  S->SetSearchText(u"beach", 2);
  S->RefreshDataInline(nullptr);
  ASSERT_EQ(Visible(*S), (std::vector<int64_t>{2}));
  String Text = u"sand";
  int32_t SelStart = 0;
  ASSERT_TRUE(S->DataSource()->LookUpValue(1, Text, SelStart));
  EXPECT_EQ(S->DataSource()->GetRowID(S->SelectedIndex()), 2);
  EXPECT_EQ(Text, u"sand dune beach");
}

// The presentation types of a selection: one item's own, several items' union from one
// query; the media and usage type only for a single item.
TEST_F(MediaList, TheSelectionsTypesAreTheUnionOfItsRows) {
  Media(1, 1, u"a", u", usage_type", u", 2");
  Media(2, 5, u"b");
  Media(3, 2, u"c");
  auto S = MakeList({1, 2, 3, 4, 5}, RuleCollection(u"(1,2,5)"));
  SelectRows(*S, {1});
  S->SetSelectedIndex(S->DataSource()->GetIndex(1));
  EXPECT_EQ(S->SelectedMediaType(), mtVideo);
  EXPECT_EQ(S->SelectedUsageType(), mutForeground);
  EXPECT_TRUE(S->SelectedTypes() == TkvPresentationTypes{ptVideo});
  S->SelectAll();
  EXPECT_EQ(S->SelectedMediaType(), mtNone);
  EXPECT_EQ(S->SelectedUsageType(), mutAutomatic);
  EXPECT_TRUE((S->SelectedTypes() == TkvPresentationTypes{ptVideo, ptImage, ptAudio}));
}

// --- The list --------------------------------------------------------------------------------

TEST_F(MediaList, TheZoomPicksTheLayoutAndStopsAtAHundred) {
  Media(1, 2, u"a");
  auto S = MakeList({2});
  const struct {
    int32_t Zoom, Stored;
    const char16_t* Layout;
  } Cases[] = {{-1, -1, u"Details"}, {-2, -2, u"Tiles"},  {1, 1, u"List"},     {20, 20, u"List"},
               {21, 21, u"Icon"},    {100, 100, u"Icon"}, {150, 100, u"Icon"}, {26, 26, u"Icon"}};
  float LastHeight = 0;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Zoom);
    S->SetUserZoom(C.Zoom);
    EXPECT_EQ(S->UserZoom(), C.Stored);
    ASSERT_NE(S->ActiveLayout(), nullptr);
    EXPECT_EQ(S->ActiveLayout()->Name(), String(C.Layout));
    EXPECT_NEAR(S->ImageWidth(), S->ImageHeight() * 640.0f / 480.0f, 0.01f);
    if (C.Zoom == 100) {
      EXPECT_FLOAT_EQ(S->ImageHeight(), 192.0f);
    }
    if (C.Zoom == 21) {
      EXPECT_GT(S->ImageHeight(), LastHeight);
    }
    LastHeight = S->ImageHeight();
  }
}

// Files from outside the program are taken only by a video, image or audio library, and only
// the files of its kind; the new rows end up selected.
TEST_F(MediaList, DropsAreRefusedOnCollectionsFeedsAndDVDsAndTakeOnlyTheirKind) {
  Start();
  const std::string Outside = lmrtest::MakeTempDir("outside");
  std::vector<String> Files;
  for (const char* Name : {"one.png", "notes.txt", "two.jpg", "report.pdf"}) {
    const std::string P = Outside + "/" + Name;
    if (std::string(Name).find(".txt") != std::string::npos || std::string(Name).find(".pdf") != std::string::npos)
      lmrtest::WriteFileBytes(P, "text");
    else
      ASSERT_TRUE(lmrtest::WriteTestPicture(P, 8, 8, 0xFF00FF00u));
    Files.push_back(S16(P));
  }
  TDragObject Drag;
  Drag.Files = Files;
  struct TView {
    std::unique_ptr<TkvFileSelector> List;
    TDragOperation Want;
  };
  std::vector<TView> Views;
  Views.push_back({MakeList({1, 2, 3, 4, 5}, RuleCollection(u"(2)")), TDragOperation::None});
  Views.push_back({MakeList({3}), TDragOperation::None});
  Views.push_back({MakeList({4}), TDragOperation::None});
  Views.push_back({MakeList({1}), TDragOperation::None});  // no video among the files
  Views.push_back({MakeList({2}), TDragOperation::Copy});
  for (TView& V : Views) {
    TDragOperation Op = TDragOperation::Move;
    V.List->DragOver(Drag, TPointF(5, 5), Op);
    EXPECT_EQ(Op, V.Want) << V.List->LibraryID();
  }
  // A drag from inside the program is not an import.
  TDragObject Inner = Drag;
  Inner.Source = Views.back().List.get();
  TDragOperation Op = TDragOperation::Copy;
  Views.back().List->DragOver(Inner, TPointF(5, 5), Op);
  EXPECT_EQ(Op, TDragOperation::None);

  Views.front().List->DragDrop(Drag, TPointF(5, 5));
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM media"), 0) << "the collection took nothing";
  TkvFileSelector& Images = *Views.back().List;
  Images.DragDrop(Drag, TPointF(5, 5));
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM media WHERE media_type=2"), 2);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM media"), 2) << "the documents were passed over";
  EXPECT_EQ(Images.GetCount(), 2);
  EXPECT_EQ(Images.SelectedCount(), 2) << "the new rows are selected";
}

// The selection onto a presentation: new slides in list order for the rows that are ready
// and without error, or nothing for several rows without drop-as-new.
TEST_F(MediaList, TheSelectionBecomesSlidesOfAPresentation) {
  for (int64_t ID = 1; ID <= 4; ++ID) {
    const std::string Name = "pic" + std::to_string(ID) + ".png";
    ASSERT_TRUE(lmrtest::WriteTestPicture(S8(FM->ResImagePath()) + Name, 16, 12, 0xFF102030u + uint32_t(ID)));
    Media(ID, 2, u"pic" + IntToStr(ID));
    DB->ExecSQL(SQLFormat(u"UPDATE media SET path=%s, filename=%s WHERE rowid=%d",
                          {QuotedStr(FM->ResImagePath()), QuotedStr(S16(Name)), ID}));
  }
  DB->ExecSQL(u"UPDATE media SET error_no=3 WHERE rowid=2");
  DB->ExecSQL(u"UPDATE media SET ready=0 WHERE rowid=3");
  auto S = MakeList({2});
  TkvPresentation Dst(nullptr, ptPresentation);
  SelectRows(*S, {1, 2});
  int32_t Index = 0;
  S->AddSelectedToPresentationAtIndex(&Dst, Index, false, nullptr);
  EXPECT_EQ(Dst.SlideCount(), 0);
  EXPECT_EQ(Index, 0);

  S->SelectAll();
  S->AddSelectedToPresentationAtIndex(&Dst, Index, true, nullptr);
  EXPECT_EQ(Index, 2);
  ASSERT_EQ(Dst.SlideCount(), 2) << "the item in error and the one not ready are passed over";
}

// The property menus: enabled by the selection's types, checked by the value the rows share;
// a click writes the rows of the types it applies to; an older menu is inert.
TEST_F(MediaList, PropertyMenusFollowTheSelectionAndOnlyTheNewestActs) {
  Media(1, 1, u"video", u", usage_type, aspect_type, repeating_type", u", 1, 2, 0");
  Media(2, 5, u"audio", u", usage_type, aspect_type, repeating_type", u", 1, 0, 0");
  Media(3, 2, u"image", u", usage_type, aspect_type, repeating_type", u", 0, 3, 0");
  Media(4, 4, u"dvd", u", usage_type, aspect_type, repeating_type", u", 0, 3, 0");
  auto S = MakeList({1, 2, 3, 4, 5}, RuleCollection(u"(1,2,3,4,5)"));
  auto Top = [](TPopupMenu& M, const char16_t* Text) -> TMenuItem* {
    for (int32_t I = 0; I < M.ItemsCount(); ++I)
      if (M.Items(I)->Text() == Text) return M.Items(I);
    return nullptr;
  };
  auto Checked = [](TMenuItem* Item) {
    String R;
    for (int32_t I = 0; I < Item->ItemsCount(); ++I)
      if (Item->Items(I)->IsChecked()) R += Item->Items(I)->Text();
    return R;
  };
  const struct {
    std::vector<int64_t> Rows;
    bool Usage, Aspect, Repeating;
    const char16_t *UsageChecked, *AspectChecked, *RepeatingChecked;
  } Cases[] = {
      {{1, 2}, true, true, true, u"Background", u"", u"Automatic"},
      {{3}, true, true, false, u"Automatic", u"Zoom", u""},
      {{3, 4}, true, true, false, u"", u"Zoom", u""},
      {{2}, true, false, true, u"Background", u"", u"Automatic"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Rows.size() * 10 + size_t(C.Rows.front()));
    S->ClearSelection();
    for (int64_t ID : C.Rows) S->SetSelected(S->DataSource()->GetIndex(ID), true);
    TPopupMenu Menu(nullptr);
    S->AppendPopupMenuItems(&Menu);
    TMenuItem* Usage = Top(Menu, u"Media Usage");
    TMenuItem* Aspect = Top(Menu, u"Aspect Ratio");
    TMenuItem* Repeating = Top(Menu, u"Repeating");
    ASSERT_TRUE(Usage && Aspect && Repeating);
    EXPECT_EQ(Usage->Enabled(), C.Usage);
    EXPECT_EQ(Aspect->Enabled(), C.Aspect);
    EXPECT_EQ(Repeating->Enabled(), C.Repeating);
    EXPECT_EQ(Checked(Usage), String(C.UsageChecked));
    EXPECT_EQ(Checked(Aspect), String(C.AspectChecked));
    EXPECT_EQ(Checked(Repeating), String(C.RepeatingChecked));
    EXPECT_EQ(Usage->Tag(), 9997);
    EXPECT_EQ(Aspect->Items(1)->Text(), u"Stretch");
    EXPECT_EQ(Aspect->Items(1)->Tag(), 2);
  }
  // Video and audio selected: the first menu, then a second one.
  S->ClearSelection();
  for (int64_t ID : {1, 2}) S->SetSelected(S->DataSource()->GetIndex(ID), true);
  TPopupMenu First(nullptr), Second(nullptr);
  S->AppendPopupMenuItems(&First);
  S->AppendPopupMenuItems(&Second);
  Top(First, u"Media Usage")->Items(2)->Click();
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM media WHERE usage_type=2"), 0) << "the older menu is inert";
  Top(Second, u"Aspect Ratio")->Items(3)->Click();
  EXPECT_EQ(Query(u"SELECT rowid FROM media WHERE aspect_type=3 ORDER BY rowid"), (std::vector<int64_t>{1, 3, 4}))
      << "audio has no aspect";
  Top(Second, u"Media Usage")->Items(2)->Click();
  EXPECT_EQ(Query(u"SELECT rowid FROM media WHERE usage_type=2 ORDER BY rowid"), (std::vector<int64_t>{1, 2}));
  // Once the list is gone its menus do nothing.
  S.reset();
  Top(Second, u"Repeating")->Items(1)->Click();
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM media WHERE repeating_type=1"), 0);
}

// "&Open File Location" only for a single video, image or audio item with a file.
TEST_F(MediaList, OpenFileLocationShowsOnlyForOneItemWithAFile) {
  ASSERT_TRUE(lmrtest::WriteTestPicture(S8(FM->ResImagePath()) + "one.png", 8, 8, 0xFF00FF00u));
  Media(1, 2, u"one");
  DB->ExecSQL(
      SQLFormat(u"UPDATE media SET path=%s, filename='one.png' WHERE rowid=1", {QuotedStr(FM->ResImagePath())}));
  Media(2, 2, u"two");
  Media(3, 3, u"feed");
  Media(4, 4, u"dvd");
  auto S = MakeList({1, 2, 3, 4, 5}, RuleCollection(u"(2,3,4)"));
  const struct {
    std::vector<int64_t> Rows;
    bool Visible;
  } Cases[] = {{{1}, true}, {{3}, false}, {{4}, false}, {{1, 2}, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Rows.front() * 10 + int64_t(C.Rows.size()));
    S->ClearSelection();
    for (int64_t ID : C.Rows) S->SetSelected(S->DataSource()->GetIndex(ID), true);
    S->SetSelectedIndexLow(S->DataSource()->GetIndex(C.Rows.front()));
    TPopupMenu Menu(nullptr);
    S->AppendPopupMenuItems(&Menu);
    TMenuItem* Open = nullptr;
    for (int32_t I = 0; I < Menu.ItemsCount(); ++I)
      if (Menu.Items(I)->Tag() == 9998) Open = Menu.Items(I);
    ASSERT_NE(Open, nullptr);
    EXPECT_EQ(Open->Text(), u"&Open File Location");
    EXPECT_EQ(Open->Visible(), C.Visible);
    if (C.Visible) {
      EXPECT_TRUE(S->PopupMenuFilePath().ends_with(u"one.png")) << S8(S->PopupMenuFilePath());
    }
  }
}

// The menu refresh renews the revision and asks for the media facts of videos, images and
// audio only, and tells the helper program.
TEST_F(MediaList, TheMenuRefreshRenewsVideosImagesAndAudio) {
  Media(1, 1, u"v", u", error_no", u", 5");
  Media(2, 3, u"f", u", error_no", u", 5");
  Media(3, 5, u"a", u", error_no", u", 5");
  auto S = MakeList({1, 2, 3, 4, 5}, RuleCollection(u"(1,3,5)"));
  S->SelectAll();
  Helper.Clear();
  S->RefreshClick(nullptr);
  std::unique_ptr<TkvDataSet> R =
      DB->ExecSQLResultTable(u"SELECT rowid, revision, error_no, want_mediainfo FROM media ORDER BY rowid");
  for (bool More = R->First(); More; More = R->Next()) {
    const int64_t ID = R->GetField(0)->AsInt64();
    const bool Renewed = ID != 2;
    SCOPED_TRACE(ID);
    EXPECT_EQ(R->GetField(1)->AsInt64() != ID * 10, Renewed);
    EXPECT_EQ(R->GetField(2)->AsInteger(), Renewed ? 0 : 5);
    EXPECT_EQ(R->GetField(3)->AsInteger(), Renewed ? 1 : 0);
  }
  EXPECT_EQ(Helper.Types(), (std::vector<TkvPresentationType>{ptVideo}));
}

// Items still in use need a second question; No leaves everything, Yes deletes them.
TEST_F(MediaList, DeletingItemsInUseAsksAgain) {
  Start();
  for (int64_t ID = 1; ID <= 2; ++ID) {
    const std::string Name = "use" + std::to_string(ID) + ".png";
    ASSERT_TRUE(lmrtest::WriteTestPicture(S8(FM->ResImagePath()) + Name, 8, 8, 0xFF0000FFu));
    Media(ID, 2, u"use" + IntToStr(ID));
    DB->ExecSQL(SQLFormat(u"UPDATE media SET path='<images>', filename=%s WHERE rowid=%d", {QuotedStr(S16(Name)), ID}));
  }
  {
    TkvSQLDB Layouts(Data + TlmDatabase::DBFileName(11), false, String());
    Layouts.ExecSQL(u"INSERT INTO resource (resource_uid, resource_type) VALUES ('M1', 2)");
  }
  auto S = MakeList({2});
  for (const int32_t Answer : {int32_t(mrNo), int32_t(mrYes)}) {
    SCOPED_TRACE(Answer);
    Shown.clear();
    TkvMessageDlg::RegisterDefaultCreateMethod(
        [this, Answer] { return Ref<IkvMessageDlg>(new TAnsweringDialogs(&Shown, Answer)); });
    S->SelectAll();
    S->DeleteSelectedMedia();
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0],
              u"Some of the items you are trying to delete are still being used.\r\nDo you still want to delete them?");
    EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM media"), Answer == mrNo ? 2 : 0);
    EXPECT_EQ(FileExists(FM->ResImagePath() + u"use2.png"), Answer == mrNo);
  }
  EXPECT_EQ(TkvFileSelector::DeleteQuestion(false, clcAll, 2),
            u"Are you sure you want to permanently delete the 2 selected items?");
}

// --- The pictures ----------------------------------------------------------------------------

// The four layouts with thumbnails the builder made and the list cached, and a feed without
// its devices drawn disabled.
TEST_F(MediaList, TheFourLayoutsPaintCachedThumbnails) {
  const uint32_t Colours[] = {0xFFE02020u, 0xFF20A040u, 0xFF2040E0u, 0xFFE0C020u, 0xFF9030C0u};
  for (int64_t ID = 1; ID <= 5; ++ID) {
    const std::string Name = "tile" + std::to_string(ID) + ".png";
    ASSERT_TRUE(lmrtest::WriteTestPicture(S8(FM->ResImagePath()) + Name, 160, 120, Colours[ID - 1]));
    Media(ID, 2, u"Picture " + IntToStr(ID), u", filesize", u", 123456");
    DB->ExecSQL(SQLFormat(u"UPDATE media SET path=%s, filename=%s WHERE rowid=%d",
                          {QuotedStr(FM->ResImagePath()), QuotedStr(S16(Name)), ID}));
  }
  Media(6, 3, u"Camera feed");
  Builder = std::make_unique<TkvSlideThumbnailBuilder>();
  Builder->Init(*FM);
  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit, Controls;
  lmrtest::LoadKitStyles(Kit, Controls);
  {
    lmrtest::TTestScene Scene;
    auto* S = new TkvFileSelector(nullptr);
    S->SetParent(&Scene);
    S->SetThumbnailBuilder(Builder.get());
    S->SetFileBuilder(B.get());
    S->Init(String(), Data, String(), {1, 2, 3, 4, 5});
    S->SetLibraryID(-1);
    S->SetCollectionID(RuleCollection(u"(2,3)"));
    S->RefreshDataInline(nullptr);
    ASSERT_EQ(S->GetCount(), 6);
    S->SetBounds(0, 0, 900, 300);
    // Every picture built before the pictures are taken.
    ASSERT_TRUE(lmrtest::WaitUntil([&] {
      for (int32_t I = 1; I <= 5; ++I) {
        std::unique_ptr<TkvDataSet> R = Row(*S, S->DataSource()->GetIndex(I), {u"thumbnail"});
        if (R->FindField(u"$cache_rev_thumbnail")->AsInt64() == 0) return false;
      }
      return true;
    }));
    const std::filesystem::path Dir = std::filesystem::current_path() / "test-output" / "library";
    std::filesystem::create_directories(Dir);
    const struct {
      const char* File;
      std::vector<int32_t> Zooms;  // panes stacked in one picture
    } Pictures[] = {{"media-icons.png", {40, 12}}, {"media-tiles.png", {-2}}, {"media-details.png", {-1}}};
    for (const auto& P : Pictures) {
      SCOPED_TRACE(P.File);
      const int32_t Height = 300 * int32_t(P.Zooms.size());
      TBitmap Target(900, Height);
      Scene.Canvas = Target.Canvas();
      ASSERT_TRUE(Scene.Canvas->BeginScene());
      Scene.Canvas->Clear(0xFFFFFFFF);
      Scene.Canvas->EndScene();
      for (size_t Pane = 0; Pane < P.Zooms.size(); ++Pane) {
        S->SetUserZoom(P.Zooms[Pane]);
        S->SetBounds(0, float(300 * Pane), 900, 300);
        S->UpdateLayoutFull();
        S->SetSelected(2, true);
        ASSERT_TRUE(Scene.Canvas->BeginScene());
        Scene.UpdateRects = {TRectF(0, float(300 * Pane), 900, float(300 * (Pane + 1)))};
        Scene.PaintUpdateRects();
        Scene.Canvas->EndScene();
      }
      Target.SaveToFile(UTF8ToUTF16((Dir / P.File).string()));
      // Each picture's colour shows in the first pane.
      for (uint32_t Colour : Colours) {
        bool Found = false;
        for (int32_t Y = 0; Y < 300 && !Found; ++Y)
          for (int32_t X = 0; X < 900 && !Found; ++X) Found = lmrtest::PixelAt(Target, X, Y) == Colour;
        EXPECT_TRUE(Found) << std::hex << Colour;
      }
    }
    std::unique_ptr<TkvDataSet> Feed = Row(*S, S->DataSource()->GetIndex(6), {u"thumbnail"});
    EXPECT_FALSE(Feed->FindField(u"$enabled")->AsBoolean());
    Scene.DeleteChildren();
  }
  lmrtest::FreeKitStyles(Kit, Controls);
  Builder.reset();
}

}  // namespace
