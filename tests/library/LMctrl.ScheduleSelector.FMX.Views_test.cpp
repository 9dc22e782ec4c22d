// The schedule list's views and read side on a new schedule: the thumbnail size by zoom and
// output size, the views of both modes, the thumbnail refresh of a selection, the PowerPoint
// connection updates, the fact, index, slide-number and text queries, the check boxes, the
// items without slides a refresh removes, and the remote thumbnail request.
#include "LMctrl.ScheduleSelector.FMX.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "../platform/gpu/GpuTestSupport.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Bitmap.h"
#include "KV.Context.DX9.h"
#include "KV.DataSet.h"
#include "KV.FileUtils.h"
#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsQuickInfo.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

using Source = TkvDataSourceSchedule;

// The edit height the list takes its default row height from.
class TRowHeight20 : public TFakeDefaultMetricsService {
 public:
  // The service answers 20 for the Edit kind and leaves other kinds to the fake base class. The
  // thumbnail sizes expected below are multiples of this height, so changing 20 changes the tables
  // of the zoom test.
  TSize GetDefaultSize(TComponentKind AComponent) const override {
    return AComponent == TComponentKind::Edit ? TSize{100, 20} : TFakeDefaultMetricsService::GetDefaultSize(AComponent);
  }
};

// Holds one list on the fake platform, without a thumbnail builder. Tests open a schedule, write
// items straight into its database with AddItem, call Refresh so that the list reads them, and
// then query the list. Members are destroyed in reverse order, so the list goes before the metrics
// service and the platform it was created on.
class ScheduleViews : public ::testing::Test {
 protected:
  // The loader units and the DX9 context are started before the list is created. A failed display
  // assertion is fatal here, and the test framework then skips the test body.
  void SetUp() override {
    InitPresentationsFile();
    InitLocalReadyStateDB();
    InitPresentationsLoader();
    ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
    StartContextDX9();
    Metrics = Ref<TRowHeight20>(new TRowHeight20);
    // The fake platform has already registered its own metrics service, so that one is taken out
    // and the 20 pixel one put in. This has to happen before the list is created, because the list
    // takes its default row height from the service.
    TPlatformServices::Current().RemovePlatformService<IFMXDefaultMetricsService>();
    TPlatformServices::Current().AddPlatformService<IFMXDefaultMetricsService>(
        Ref<IFMXDefaultMetricsService>(Metrics.get()));
    L = std::make_unique<TkvScheduleSelector>(nullptr);
    L->SetBounds(0, 0, 480, 640);
  }
  void TearDown() override {
    // The list is freed while the service it was created with is still registered; after that the
    // platform's own metrics service is put back.
    L.reset();
    TPlatformServices::Current().RemovePlatformService<IFMXDefaultMetricsService>();
    TPlatformServices::Current().AddPlatformService<IFMXDefaultMetricsService>(
        Ref<IFMXDefaultMetricsService>(Platform.Metrics.get()));
  }

  // The view mode is chosen before the schedule is created. DB() and the helpers built on it
  // dereference the schedule's database, so they may be called only after this.
  void Open(bool CheckView = false) {
    L->SetScheduleCheckView(CheckView);
    ASSERT_TRUE(L->CreateNewSchedule());
  }
  TkvSQLDB& DB() { return *L->DataSourceSchedule()->DB(); }
  // Writes an item with the given number of slides into the schedule's database and returns its
  // rowid. The list does not show it until Refresh. FUID grows with each call, so the second item
  // gets UID ITEM-2 and slides S2-0, S2-1 and so on, and UIDs never repeat within a test.
  int64_t AddItem(TkvPresentationType Type, const String& Title, int32_t Slides, int32_t OrderIndex) {
    auto P = std::make_unique<TkvPresentation>(nullptr, Type);
    P->SetUID(Format(u"ITEM-%d", {++FUID}));
    P->SetRevUID(u"REV");
    P->SetTitle(Title);
    for (int32_t I = 0; I < Slides; ++I) lmrtest::AddSlide(P.get(), Format(u"S%d-%d", {FUID, I}));
    return TkvPresentationsLoader::PresentationToDB(GetFileMgr(), DB(), P.get(), 0, OrderIndex, false, true);
  }
  // Returns the database rowids of the item's slides in slide order, so index 0 is the first
  // slide. These are not list row ids: a slide's rowid must go through DBRowIDToRowID with level 1
  // before IndexOf can find it, while an item's rowid is used as it is.
  std::vector<int64_t> SlidesOf(int64_t Item) {
    TkvInt64List R;
    DB().ExecSQLWithIntArray(
        SQLFormat(u"SELECT rowid FROM slide WHERE presentation_id=%d ORDER BY order_index", {Item}), R, false, slaCopy);
    std::vector<int64_t> V;
    for (int32_t I = 0; I < R.Count(); ++I) V.push_back(static_cast<int64_t>(R.Items()[I]));
    return V;
  }
  int64_t Int(const String& SQL) { return DB().ExecSQLResultInt(SQL); }
  // Reads the database into the list, then expands the items so that slide rows are listed and can
  // be looked up by index as well.
  void Refresh() {
    L->RefreshDataInline(nullptr);
    L->ExpandAllItems();
  }
  int32_t IndexOf(int64_t RowID) { return L->DataSourceSchedule()->GetIndex(RowID); }
  // List indexes run from 1 to GetCount(). The old selection is cleared row by row first, so cases
  // in a loop do not inherit rows from the case before. Takes list row ids, not slide rowids.
  void SelectOnly(const std::vector<int64_t>& RowIDs) {
    for (int32_t I = 1; I <= L->GetCount(); ++I) L->SetSelected(I, false);
    for (int64_t R : RowIDs) L->SetSelected(IndexOf(R), true);
  }

  TFakePlatform Platform;
  Ref<TRowHeight20> Metrics;
  std::unique_ptr<TkvScheduleSelector> L;
  int32_t FUID = 0;
};

// --- Views -----------------------------------------------------------------------------------

// The list as a form stream ends its loading.
class TLoadedList : public TkvScheduleSelector {
 public:
  using TkvScheduleSelector::TkvScheduleSelector;
  // Calls the hook that normally runs at the end of streaming, so the test needs no form stream.
  void EndLoading() { Loaded(); }
};

// Comparing the whole vector checks three things at once: which events fire, in what order, and
// that none fires twice. The zoom handler records "?" if the sender is not the list itself. No
// schedule is open here.
TEST_F(ScheduleViews, AfterLoadingTheOwnerLearnsZoomOpenStateAndModifiedOnce) {
  TLoadedList List(nullptr);
  std::vector<String> Fired;
  List.SetOnZoomChange([&](TObject* S) { Fired.push_back(S == &List ? u"zoom" : u"?"); });
  List.SetOnActiveChange([&](TObject*) { Fired.push_back(u"active"); });
  List.SetOnModifiedChange([&](TObject*) { Fired.push_back(u"modified"); });
  List.EndLoading();
  EXPECT_EQ(Fired, (std::vector<String>{u"zoom", u"active", u"modified"}));
}

TEST_F(ScheduleViews, TheThumbnailFollowsTheZoomAndTheOutputSize) {
  // No schedule is created in this test, so the layouts are built by calling this directly.
  L->InitSelector();
  ASSERT_EQ(L->DefaultHeight(), 20);
  ASSERT_EQ(L->LayoutCount(), 1);
  TkvSelectorLayout* Layout = L->GetLayouts(0);
  EXPECT_EQ(Layout->Name(), u"Thumbnail");
  TkvSelectorView* Pres = Layout->FindView(u"Presentation");
  ASSERT_NE(Pres, nullptr);
  int32_t ZoomChanges = 0;
  L->SetOnZoomChange([&](TObject*) { ++ZoomChanges; });
  struct TCase {
    int32_t Zoom;
    float Width, Height, RightMin, NotesMin;
    bool Notes;
    int32_t Checker;  // the checkerboard's cell
  };
  // With a row height of 20 the thumbnail is 1 row high at zoom -1, 2 at 0, 3 at 50 and 4 at 100.
  // The width follows a 4:3 output until SetOutputSize is called: 80 * 4 / 3 = 106.7 gives 107,
  // and 40 * 4 / 3 = 53.3 gives 53. Visible notes get the thumbnail height less one row, for
  // example 60 - 20 = 40.
  const TCase Cases[] = {
      {50, 80, 60, 225, 40, true, 10},
      {100, 107, 80, 300, 60, true, 16},
      {-1, 27, 20, 150, 0, false, 4},
      {0, 53, 40, 150, 20, true, 4},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Zoom);
    L->SetUserZoom(C.Zoom);
    EXPECT_EQ(L->ImageWidth(), C.Width);
    EXPECT_EQ(L->ImageHeight(), C.Height);
    EXPECT_EQ(Pres->GetItemByName(u"Thumbnail")->MinWidth(), C.Width);
    EXPECT_EQ(Pres->GetItemByName(u"Thumbnail")->MinHeight(), C.Height);
    EXPECT_EQ(Pres->GetItemByName(u"RightHolder")->MinWidth(), C.RightMin);
    EXPECT_EQ(Pres->GetItemByName(u"notes")->Visible(), C.Notes);
    // At zoom -1 the notes are hidden, and the 0 in that table row is not compared with anything.
    if (C.Notes) {
      EXPECT_EQ(Pres->GetItemByName(u"notes")->MinHeight(), C.NotesMin);
    }
    EXPECT_EQ(Pres->GetItemByName(u"LeftInner1")->Padding()->Top(), C.Zoom == -1 ? 6 : 8);
    EXPECT_EQ(Pres->GetItemByName(u"ThumbnailHolder")->Fill()->Bitmap()->Bitmap()->Width(), C.Checker);
  }
  // One event for each of the four table rows, which also means that the list does not start at
  // zoom 50. The loop ends at zoom 0, so the next call sets the value already in place.
  EXPECT_EQ(ZoomChanges, 4);
  L->SetUserZoom(0);
  EXPECT_EQ(ZoomChanges, 4) << "an unchanged zoom fires nothing";
  // A new output size changes the width at once, without another zoom call: the height stays at 2
  // rows, and 40 * 16 / 9 = 71.1 gives 71.
  L->SetOutputSize(TRect(0, 0, 1280, 720));
  EXPECT_EQ(L->ImageWidth(), 71);
  EXPECT_EQ(L->ImageHeight(), 40);
}

TEST_F(ScheduleViews, TheListAndTheCheckViewBuildTheirBoxes) {
  Open();
  TkvSelectorLayout* Layout = L->GetLayouts(0);
  ASSERT_EQ(Layout->ViewCount(), 2);
  TkvSelectorView* Pres = Layout->FindView(u"Presentation");
  TkvSelectorView* Slide = Layout->FindView(u"Slide");
  ASSERT_TRUE(Pres && Slide);
  // These boxes exist in both views; the next loop names boxes that slide rows must not have.
  for (const char16_t* Name : {u"HighlightArea", u"LeftHolder", u"LeftInner1", u"SlideHolder", u"ThumbnailHolder",
                               u"Thumbnail", u"RightHolder", u"titleholder", u"title"}) {
    EXPECT_NE(Pres->GetItemByName(Name), nullptr) << UTF16ToUTF8(Name);
    EXPECT_NE(Slide->GetItemByName(Name), nullptr) << UTF16ToUTF8(Name);
  }
  for (const char16_t* Name : {u"LeftInner2", u"TopInner", u"icon", u"TopInner2", u"error_icon", u"NoteHolder"})
    EXPECT_EQ(Slide->GetItemByName(Name), nullptr) << UTF16ToUTF8(Name);
  EXPECT_NE(Slide->GetItemByName(u"content"), nullptr);
  EXPECT_EQ(Pres->GetItemByName(u"checkbox"), nullptr);
  // Titles and notes can be edited on item rows, but a slide's title cannot, nor can the title in
  // the check view further down.
  EXPECT_TRUE(Pres->GetItemByName(u"title")->Options().Contains(scoEditable));
  EXPECT_TRUE(Pres->GetItemByName(u"notes")->Options().Contains(scoEditable));
  EXPECT_FALSE(Slide->GetItemByName(u"title")->Options().Contains(scoEditable));
  ASSERT_NE(L->ErrorIcon(), nullptr);
  EXPECT_FALSE(L->ErrorIcon()->Visible());
  EXPECT_EQ(L->ErrorIcon()->MinWidth(), 16);
  EXPECT_EQ(Pres->GetItemByName(u"icon")->MinWidth(), 18);
  EXPECT_EQ(L->OutlineWidth(), 16);

  const int64_t Song = AddItem(ptSong, u"Song", 2, 1);
  const int64_t Video = AddItem(ptVideo, u"Video", 1, 2);
  Refresh();
  // The view is chosen per row: item rows take the presentation view whatever their type, here a
  // song and a video, and a slide row takes the slide view.
  EXPECT_EQ(L->ViewTypeForIndex(IndexOf(Song)), vtPresentation);
  EXPECT_EQ(L->ViewTypeForIndex(IndexOf(Source::DBRowIDToRowID(SlidesOf(Song)[1], 1))), vtSlide);
  EXPECT_EQ(L->ViewTypeForIndex(IndexOf(Video)), vtPresentation);

  // A second list without a schedule is enough here, because InitSelector builds the layout from
  // the mode alone. The check view must be set before that call. It has one view instead of two,
  // no notes and no outline indent.
  auto Check = std::make_unique<TkvScheduleSelector>(nullptr);
  Check->SetScheduleCheckView(true);
  ASSERT_NE(Check->ScheduleCheckList(), nullptr);
  Check->InitSelector();
  TkvSelectorLayout* CL = Check->GetLayouts(0);
  ASSERT_EQ(CL->ViewCount(), 1);
  TkvSelectorView* CP = CL->FindView(u"Presentation");
  for (const char16_t* Name : {u"checkbox", u"ButtonHolder", u"action"})
    EXPECT_NE(CP->GetItemByName(Name), nullptr) << UTF16ToUTF8(Name);
  EXPECT_EQ(CP->GetItemByName(u"notes"), nullptr);
  EXPECT_FALSE(CP->GetItemByName(u"title")->Options().Contains(scoEditable));
  EXPECT_GE(CP->GetItemByName(u"action")->MinWidth(), 28);
  EXPECT_EQ(Check->OutlineWidth(), 0);
  // The list of ticks lives only as long as the mode: turning the check view on creates it, and
  // turning it off removes it.
  Check->SetScheduleCheckView(false);
  EXPECT_EQ(Check->ScheduleCheckList(), nullptr);
}

// Slides of two items selected: only the first slide's item; an item with a slide: only the item.
TEST_F(ScheduleViews, RefreshingThumbnailsTakesTheItemsOfTheSelection) {
  Open();
  const int64_t A = AddItem(ptPresentation, u"A", 2, 1);
  const int64_t B = AddItem(ptPresentation, u"B", 2, 2);
  const int64_t C = AddItem(ptPresentation, u"C", 1, 3);
  Refresh();
  // A refresh shows as a changed desired thumbnail revision on the item. The test compares values
  // before and after and does not rely on what the new revision is.
  auto Rev = [&](int64_t Item) {
    return Int(SQLFormat(u"SELECT thumbnail_desired_rev FROM presentation WHERE rowid=%d", {Item}));
  };
  struct TCase {
    const char* Name;
    std::vector<int64_t> Selected;
    std::vector<bool> Spoiled;  // A, B, C
  };
  // In the second case B's slide stands above item C in the list, yet only C is refreshed: a
  // selected item takes precedence over slides, whatever the row order. In the first case A is
  // refreshed because its slide comes before B's.
  const std::vector<TCase> Cases = {
      {"slides of two items",
       {Source::DBRowIDToRowID(SlidesOf(A)[1], 1), Source::DBRowIDToRowID(SlidesOf(B)[0], 1)},
       {true, false, false}},
      {"an item and a slide", {Source::DBRowIDToRowID(SlidesOf(B)[1], 1), C}, {false, false, true}},
      {"two items", {A, B}, {true, true, false}},
  };
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.Name);
    SelectOnly(K.Selected);
    // Read anew for each case, since the cases share one schedule and the first already changes
    // A's revision, which the third changes again.
    const std::vector<int64_t> Before{Rev(A), Rev(B), Rev(C)};
    L->RefreshThumbnails();
    const std::vector<int64_t> After{Rev(A), Rev(B), Rev(C)};
    for (size_t I = 0; I < 3; ++I) EXPECT_EQ(After[I] != Before[I], K.Spoiled[I]) << "item " << I;
  }
}

TEST_F(ScheduleViews, PowerPointConnectionsChangeOnlyItemsWithoutAStoredCopy) {
  Open();
  // The file gone.pptx is never written, while here.pptx is created below. That difference alone
  // separates the missing from the present source file.
  const String Missing = UTF8ToUTF16(lmrtest::MakeTempDir("ppt")) + u"/gone.pptx";
  const String Present = UTF8ToUTF16(lmrtest::MakeTempDir("ppt")) + u"/here.pptx";
  lmrtest::WriteFileBytes(UTF16ToUTF8(Present), "slides");
  // Item I shows slide show resource 100 + I of File; Stored gives it a copy in the package.
  auto AddShow = [&](int32_t I, const String& File, bool Stored) {
    const int64_t Item = AddItem(ptPowerPoint, Format(u"Show %d", {I}), 1, I);
    const int64_t Slide = SlidesOf(Item)[0];
    // An empty file name stands for an item without a copy in the package. The chain from item to
    // show is slide, element, resource, resource_powerpoint and file; the last three share the
    // rowid 100 + I, so show 2 uses 102 in each.
    DB().ExecSQL(SQLFormat(u"INSERT INTO file (rowid, filename) VALUES (%d, %s)",
                           {100 + I, QuotedStr(Stored ? String(u"copy.pptx") : String())}));
    DB().ExecSQL(
        SQLFormat(u"INSERT INTO resource (rowid, resource_uid, resource_type) VALUES (%d, 'PPT%d', 10)", {100 + I, I}));
    DB().ExecSQL(
        SQLFormat(u"INSERT INTO resource_powerpoint (resource_id, original_filename, file_id) VALUES "
                  u"(%d, %s, %d)",
                  {100 + I, QuotedStr(File), 100 + I}));
    DB().ExecSQL(
        SQLFormat(u"INSERT INTO element (slide_id, background_resource_id) VALUES (%d, %d)", {Slide, 100 + I}));
    // Starts from ready with error 5, so that an update which clears either value can be told from
    // one that does nothing.
    DB().ExecSQL(SQLFormat(u"UPDATE presentation SET ready=1, error_no=5 WHERE rowid=%d", {Item}));
    return Item;
  };
  const int64_t Gone = AddShow(1, Missing, false);
  const int64_t Here = AddShow(2, Present, false);
  const int64_t Copy = AddShow(3, u"/elsewhere/kept.pptx", true);
  // Packs three facts into one number: 1000 if the row exists, plus 100 if it is ready, plus the
  // error number. The untouched state is 1000 + 100 + 5 = 1105. The aggregates yield a row even
  // when the item is gone, and ifnull then makes the result 0.
  auto State = [&](int64_t Item) {
    return Int(
        SQLFormat(u"SELECT count(*) * 1000 + ifnull(max(ready), 0) * 100 + ifnull(max(error_no), 0) FROM "
                  u"presentation WHERE rowid=%d",
                  {Item}));
  };
  // The result tells whether an item without a stored copy uses the file, so a check answers true
  // here although the file itself does not exist.
  EXPECT_TRUE(L->UpdatePowerPointConnections(Missing, utaCheck));
  EXPECT_EQ(State(Gone), 1105) << "a check changes nothing";
  EXPECT_FALSE(L->UpdatePowerPointConnections(u"/elsewhere/kept.pptx", utaUpdate)) << "the package holds a copy";
  EXPECT_EQ(State(Copy), 1105);
  EXPECT_FALSE(L->UpdatePowerPointConnections(u"/nowhere/other.pptx", utaUpdate));
  EXPECT_TRUE(L->UpdatePowerPointConnections(Missing, utaUpdate));
  // 1107 is 1000 + 0 + 107: the item is no longer ready and carries error 107.
  EXPECT_EQ(State(Gone), 1107) << "a missing file marks its items with error 107";
  EXPECT_TRUE(L->UpdatePowerPointConnections(Present, utaUpdate));
  // 1000 means that the item is still there with ready and error both cleared.
  EXPECT_EQ(State(Here), 1000);
  EXPECT_TRUE(L->UpdatePowerPointConnections(Present, utaDelete));
  // 0 means that the row itself was deleted. The next line makes sure that the item showing the
  // other file was left alone.
  EXPECT_EQ(State(Here), 0);
  EXPECT_EQ(State(Gone), 1107);
}

TEST_F(ScheduleViews, ARemoteThumbnailNeedsAScheduleAndAThumbnailHandle) {
  // Asked before Open, so there is no schedule to look in; the answer must be nil rather than a
  // failure.
  EXPECT_EQ(L->RequestRemoteThumbnail(1, 0, 100, 200), nullptr);
  Open();
  const int64_t A = AddItem(ptPresentation, u"A", 1, 1);
  Refresh();
  // Without the process's thumbnail builder there is no handle: nothing is asked.
  EXPECT_EQ(L->DataSourceSchedule()->ThumbnailBuilder(), nullptr);
  EXPECT_EQ(L->RequestRemoteThumbnail(A, SlidesOf(A)[0], 100, 200), nullptr);
}

// --- Facts and texts ---------------------------------------------------------------------------

TEST_F(ScheduleViews, TheFactQueriesAnswerForItemsSlidesAndMissingRows) {
  // The cast picks the overload that takes a row id; a plain int32_t, as in the 999 call below,
  // picks the one that takes a list index. Without a schedule the query answers false.
  EXPECT_FALSE(L->GetScheduleInfo(int64_t(1), *std::make_unique<TkvPresentationType>()));
  Open();
  const int64_t Song = AddItem(ptSong, u"Amazing Grace", 2, 1);
  const int64_t Video = AddItem(ptVideo, u"Clip", 1, 2);
  DB().ExecSQL(
      SQLFormat(u"UPDATE presentation SET ready=1, error_no=7, thumbnail_desired_rev=42 WHERE rowid=%d", {Song}));
  DB().ExecSQL(SQLFormat(u"UPDATE slide SET thumbnail_desired_rev=43 WHERE rowid=%d", {SlidesOf(Song)[1]}));
  Refresh();
  TkvPresentationType Type;
  bool Ready;
  int32_t Error;
  int64_t Rev;
  ASSERT_TRUE(L->GetScheduleInfo(Song, Type, Ready, Error, Rev));
  EXPECT_EQ(Type, ptSong);
  EXPECT_TRUE(Ready);
  EXPECT_EQ(Error, 7);
  EXPECT_EQ(Rev, 42);
  ASSERT_TRUE(L->GetScheduleInfo(Source::DBRowIDToRowID(SlidesOf(Song)[1], 1), Type, Ready, Error, Rev));
  EXPECT_EQ(Type, ptSong);
  EXPECT_EQ(Rev, 43) << "a slide's own revision with its item's facts";
  EXPECT_FALSE(L->GetScheduleInfo(int64_t(9999), Type, Ready, Error, Rev));
  // The variables still hold the song's values from the call before, so these checks show that a
  // failed query resets its outputs instead of leaving them.
  EXPECT_EQ(Type, ptNone);
  EXPECT_FALSE(Ready);
  EXPECT_EQ(Error, 0);
  EXPECT_EQ(Rev, 0);
  EXPECT_FALSE(L->GetScheduleInfo(int64_t(0), Type));

  int64_t Pres, SlideID;
  // Starts as true, so the false expected below must have been written by the call.
  bool Interactive = true;
  L->GetScheduleInfo(IndexOf(Song), Type, Pres, SlideID, Interactive);
  EXPECT_EQ(Type, ptSong);
  EXPECT_EQ(Pres, Song);
  EXPECT_EQ(SlideID, SlidesOf(Song)[0]) << "an item row answers its first slide";
  EXPECT_FALSE(Interactive);
  L->GetScheduleInfo(IndexOf(Source::DBRowIDToRowID(SlidesOf(Song)[1], 1)), Type, Pres, SlideID, Interactive);
  EXPECT_EQ(Pres, Song);
  EXPECT_EQ(SlideID, SlidesOf(Song)[1]);
  L->GetScheduleInfo(IndexOf(Video), Type, Pres, SlideID, Interactive);
  EXPECT_EQ(Type, ptVideo);
  // The video was added with one slide, and the query still answers 0 for it.
  EXPECT_EQ(SlideID, 0) << "a media item has no slide rows";
  L->GetScheduleInfo(int32_t(999), Type, Pres, SlideID, Interactive);
  EXPECT_EQ(Pres, 0);

  struct TNum {
    int32_t SlideNum;
    int64_t Expected;
  };
  // Slide numbers count from 1. Both 0 and 3, one past the song's two slides, give slide 0, but
  // the item's type is still filled in.
  for (const TNum& N : {TNum{0, 0}, TNum{1, SlidesOf(Song)[0]}, TNum{2, SlidesOf(Song)[1]}, TNum{3, 0}}) {
    L->GetScheduleInfo(Song, N.SlideNum, Type, SlideID, Interactive);
    EXPECT_EQ(SlideID, N.Expected) << N.SlideNum;
    EXPECT_EQ(Type, ptSong);
    EXPECT_FALSE(Interactive);
  }

  String Title, Ref, Content, Notes;
  int32_t Style = 0;
  // Slide 0 asks for the texts of the item itself; otherwise the argument is a slide's database
  // rowid, not its number.
  ASSERT_TRUE(L->GetScheduleInfo(Song, 0, Title, Ref, Content, Notes, Style));
  EXPECT_EQ(Title, u"Amazing Grace");
  ASSERT_TRUE(L->GetScheduleInfo(Song, SlidesOf(Song)[1], Title, Ref, Content, Notes, Style));
  EXPECT_FALSE(L->GetScheduleInfo(Song, 987654, Title, Ref, Content, Notes, Style));
  // Title held the song's title after the calls above, so an empty string shows that the failed
  // call cleared it.
  EXPECT_TRUE(Title.empty());
  EXPECT_EQ(Style, 300);
  EXPECT_FALSE(L->IsInteractive(SlidesOf(Song)[0]));
  EXPECT_FALSE(L->IsInteractive(987654));
}

TEST_F(ScheduleViews, SummariesAreLoadedOncePerRevision) {
  Open();
  const int64_t Item = AddItem(ptPresentation, u"Welcome", 1, 1);
  Refresh();
  // The caller passes the revision it wants, and that number decides whether the summary held in
  // Info is still good.
  const int64_t Rev = Int(SQLFormat(u"SELECT thumbnail_desired_rev FROM presentation WHERE rowid=%d", {Item}));
  std::unique_ptr<TkvPresentationsQuickInfo> Info;
  ASSERT_TRUE(L->LoadPresentationIfNeeded(ptPresentation, 0, Item, 0, Rev, Info));
  EXPECT_EQ(Info->Title, u"Welcome");
  // Renamed behind the summary's back: the same revision answers from the summary.
  DB().ExecSQL(SQLFormat(u"UPDATE presentation SET title='Renamed' WHERE rowid=%d", {Item}));
  ASSERT_TRUE(L->LoadPresentationIfNeeded(ptPresentation, 0, Item, 0, Rev, Info));
  EXPECT_EQ(Info->Title, u"Welcome");
  // Another revision loads the item again.
  DB().ExecSQL(SQLFormat(u"UPDATE presentation SET thumbnail_desired_rev=%d WHERE rowid=%d", {Rev + 1, Item}));
  ASSERT_TRUE(L->LoadPresentationIfNeeded(ptPresentation, 0, Item, 0, Rev + 1, Info));
  EXPECT_EQ(Info->Title, u"Renamed");
  EXPECT_FALSE(L->LoadPresentationIfNeeded(ptPresentation, 0, 4242, 0, 1, Info));
  // Info held the renamed item's summary until now. A failed load empties it, so callers must test
  // the result before using Info.
  EXPECT_EQ(Info, nullptr);
}

// --- Check view, hand-over, connections ------------------------------------------------------------

TEST_F(ScheduleViews, CheckBoxesTickRowsAndARefreshDropsTicksOfRemovedRows) {
  Open(true);
  const int64_t A = AddItem(ptPresentation, u"A", 1, 1);
  const int64_t B = AddItem(ptPresentation, u"B", 1, 2);
  const int64_t C = AddItem(ptPresentation, u"C", 1, 3);
  Refresh();
  int32_t Changes = 0;
  L->SetOnCheckChange([&](TObject*) { ++Changes; });
  // The status is 0 with no row ticked, 1 with all ticked and -1 for anything between, such as B
  // alone out of three.
  EXPECT_EQ(L->GetCheckBoxStatus(), 0);
  L->SelectCheckBox(B, true);
  EXPECT_EQ(L->GetCheckBoxStatus(), -1);
  L->SelectCheckBox(B, true);
  // Ticking B a second time must not add its row id twice.
  EXPECT_EQ(L->ScheduleCheckList()->Count(), 1);
  L->SelectAllCheckBoxes();
  EXPECT_EQ(L->GetCheckBoxStatus(), 1);
  L->SelectCheckBox(A, false);
  EXPECT_EQ(L->GetCheckBoxStatus(), -1);
  L->DeSelectAllCheckBoxes();
  EXPECT_EQ(L->GetCheckBoxStatus(), 0);
  // The five calls are B ticked twice, all ticked, A unticked and all unticked; the second tick of
  // B is the one that changed nothing.
  EXPECT_EQ(Changes, 5) << "every call reports, also one that changed nothing";
  L->SelectCheckBox(A, true);
  L->SelectCheckBox(C, true);
  Changes = 0;
  // Deleted behind the list's back, so C's tick stays until the refresh finds its row gone. The
  // refresh drops it, reports once and keeps A's tick.
  DB().ExecSQL(SQLFormat(u"DELETE FROM presentation WHERE rowid=%d", {C}));
  Refresh();
  EXPECT_EQ(Changes, 1);
  ASSERT_EQ(L->ScheduleCheckList()->Count(), 1);
  EXPECT_EQ(static_cast<int64_t>(L->ScheduleCheckList()->Items()[0]), A);
  String Asked;
  L->SetOnGetActionStr([&](TObject*, int64_t RowID, String& S) { S = Format(u"Update %d", {RowID}); });
  EXPECT_EQ(L->GetActionStr(B), Format(u"Update %d", {B}));

  // Outside the check view the boxes are inert.
  auto Plain = std::make_unique<TkvScheduleSelector>(nullptr);
  Plain->SelectAllCheckBoxes();
  EXPECT_EQ(Plain->GetCheckBoxStatus(), 0);
  EXPECT_EQ(Plain->GetActionStr(1), u"");
}

TEST_F(ScheduleViews, ARefreshDeletesItemsWithoutSlides) {
  Open();
  const int64_t Keep = AddItem(ptPresentation, u"Keep", 1, 1);
  const int64_t Empty = AddItem(ptPresentation, u"Empty", 0, 2);
  const int64_t After = AddItem(ptPresentation, u"After", 1, 3);
  // AddItem writes past the list, so the schedule still counts as unmodified. The refresh itself
  // sets the flag below, because it deletes a row.
  EXPECT_FALSE(L->Modified());
  Refresh();
  EXPECT_EQ(Int(SQLFormat(u"SELECT count(*) FROM presentation WHERE rowid=%d", {Empty})), 0);
  // The items were stored at order 1, 2 and 3. With the middle one gone, After must directly
  // follow Keep; comparing the two keeps the check independent of the absolute numbers.
  EXPECT_EQ(Int(SQLFormat(u"SELECT order_index FROM presentation WHERE rowid=%d", {After})),
            Int(SQLFormat(u"SELECT order_index FROM presentation WHERE rowid=%d", {Keep})) + 1)
      << "the gap closed";
  EXPECT_TRUE(L->Modified());
  EXPECT_EQ(L->PresentationCount(), 2);
}

}  // namespace
