// The slide list's thumbnails with a real builder thread: slides rendered on the handle's thread
// through the list's own show controller (llvmpipe, Mesa's surfaceless EGL) and painted into
// its rows with the next-item indicator (test-output/schedule/slide-list.png) and in the ledger
// with labels and text (slide-ledger.png); a second list of the same slides paints from the
// cache without a render; a render that fails is tried once more after a reset, then given
// up; a list freed during a render waits for it; renders and refreshes reading the shown copy
// while the main thread edits it; a slide chosen in the list of a schedule item is reported; a
// presentation read from a database; and songs of the song list dropped into a slide list,
// rendered and the list freed.
#include "LMctrl.SlideSelector.FMX.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "../model/ModelTestSupport.h"
#include "../platform/gpu/GpuTestSupport.h"
#include "../uses/ui/KitTestStyles.h"
#include "FMX.Platform.Fakes.h"
#include "KV.AdvEditTextData.h"
#include "KV.Bitmap.h"
#include "KV.Context.DX9.h"
#include "KV.DataSet.h"
#include "LM.LabelInfo.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.ShowController.h"
#include "LM.SlideElementText.h"
#include "LM.SlideThumbnailBuilder.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "PresentationListSupport.h"
#include "SongCorpus.h"
#include "System.SyncObjs.h"
#include "TestPixels.h"
#include "TestScene.h"
#include "TestShowController.h"

namespace {

using namespace prestest;

// The list's data source with its renders scripted: false fails a render (true and beyond
// the list: the real one), counting renders and resets.
class TScriptedSource : public TkvDataSourceSlide {
 public:
  using TkvDataSourceSlide::TkvDataSourceSlide;
  std::atomic<bool> Fail{false};
  std::atomic<bool> ResetGood{true};
  std::atomic<int32_t> RenderCalls{0}, ResetCalls{0};

 protected:
  bool RenderThumbnail(TkvShowController* SC, float Aspect, TkvSlideThumbnailInfo* Info) override {
    RenderCalls.fetch_add(1);
    if (Fail.load()) return false;
    return TkvDataSourceSlide::RenderThumbnail(SC, Aspect, Info);
  }
  bool ResetContext(TkvShowController*) override {
    ResetCalls.fetch_add(1);
    return ResetGood.load();
  }
};

class TScriptedList : public TkvSlideSelector {
 public:
  using TkvSlideSelector::TkvSlideSelector;
  TScriptedSource* Source() const { return static_cast<TScriptedSource*>(DataSourceSlide()); }

 protected:
  TkvDataSourceSlide* NewDataSource() override { return new TScriptedSource(this); }
};

// A render that waits for the test's word before it draws, noting that it started and ended.
struct TRenderHold {
  std::atomic<bool> Started{false}, Ended{false};
  TSimpleEvent Go;
};

class THeldSource : public TkvDataSourceSlide {
 public:
  THeldSource(TkvSlideSelector* S, std::shared_ptr<TRenderHold> Hold) : TkvDataSourceSlide(S), FHold(std::move(Hold)) {}

 protected:
  bool RenderThumbnail(TkvShowController* SC, float Aspect, TkvSlideThumbnailInfo* Info) override {
    const std::shared_ptr<TRenderHold> Hold = FHold;
    Hold->Started = true;
    Hold->Go.WaitFor();
    const bool Good = TkvDataSourceSlide::RenderThumbnail(SC, Aspect, Info);
    Hold->Ended = true;
    return Good;
  }

 private:
  std::shared_ptr<TRenderHold> FHold;
};

class THeldList : public TkvSlideSelector {
 public:
  using TkvSlideSelector::TkvSlideSelector;
  const std::shared_ptr<TRenderHold> Hold = std::make_shared<TRenderHold>();

 protected:
  TkvDataSourceSlide* NewDataSource() override { return new THeldSource(this, Hold); }
};

const TColor kColours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00};

// A presentation of Count one-colour slides (row ids 1..Count), each titled by a song part with
// a line of text.
std::unique_ptr<TkvPresentation> ColourShow(int32_t Count, const String& UID = u"SHOW-1") {
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  P->SetUID(UID);
  static const char16_t* const Labels[] = {u"Verse 1", u"Chorus", u"Verse 2", u"Bridge", u"Chorus", u"Ending"};
  for (int32_t I = 0; I < Count; ++I) {
    TkvSlide* S = ColourSlide(P.get(), kColours[I % 6]);
    S->SetRowID(I + 1);
    lmrtest::TextOf(TkvPresentationsLoaderOps::CreateTextElement(S, u"TITLE"))->SetPlainText(Labels[I % 6]);
    lmrtest::TextOf(TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT_PRESENTATION"))
        ->SetPlainText(u"Line " + IntToStr(I + 1));
  }
  return P;
}

uint32_t Swapped(TColor C) { return 0xFF000000u | ((C & 0xFF) << 16) | (C & 0xFF00) | ((C >> 16) & 0xFF); }

bool Near(uint32_t A, uint32_t B) {
  for (int Shift : {0, 8, 16}) {
    const int D = int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF);
    if (D > 24 || D < -24) return false;
  }
  return true;
}

class SlideThumbnails : public PresentationLibraryTest {
 protected:
  void SetUp() override {
    PresentationLibraryTest::SetUp();
    ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
    StartContextDX9();
    Builder = std::make_unique<TkvSlideThumbnailBuilder>();
    Builder->Init(*FM);
    TlmLabelInfos& L = GetLabelInfos();
    L.AddLabelInfo(u"Verse", 0xFF3366FF, 0xFFFFFFFF, 0xFF3366FF, 0xFFFFFFFF, u"86");
    L.AddLabelInfo(u"Chorus", 0xFF993366, 0xFFFFFFFF, 0xFF993366, 0xFFFFFFFF, u"67");
  }
  void TearDown() override {
    Builder.reset();
    PresentationLibraryTest::TearDown();
  }
  template <class TList = TkvSlideSelector>
  TList* MakeList(lmrtest::TTestScene& Scene, float W, float H) {
    auto* S = new TList(nullptr);
    S->SetThumbnailBuilderOwner(Builder.get());
    S->SetParent(&Scene);
    S->SetBounds(0, 0, W, H);
    S->SetOutputSize(TRect(0, 0, 1920, 1080));
    S->InitSelector();
    return S;
  }
  static std::unique_ptr<TkvDataSet> Row(TkvBaseSelector& S, int32_t Index) {
    auto R = std::make_unique<TkvDataSet>();
    TStringList Fields;
    Fields.Add(u"thumbnail");
    EXPECT_TRUE(S.DataSource()->FillRowData(Index, &Fields, R.get()));
    return R;
  }
  bool AllBuilt(TkvBaseSelector& S) {
    for (int32_t I = 1; I <= S.GetCount(); ++I)
      if (Row(S, I)->FindField(u"$cache_rev_thumbnail")->AsInt64() == 0) return false;
    return true;
  }
  static void PaintTo(lmrtest::TTestScene& Scene, TBitmap& Target, const char* File) {
    Scene.Canvas = Target.Canvas();
    ASSERT_TRUE(Scene.Canvas->BeginScene());
    Scene.Canvas->Clear(0xFFFFFFFF);
    Scene.UpdateRects = {TRectF(0, 0, float(Target.Width()), float(Target.Height()))};
    Scene.PaintUpdateRects();
    Scene.Canvas->EndScene();
    const std::filesystem::path Dir = std::filesystem::current_path() / "test-output" / "schedule";
    std::filesystem::create_directories(Dir);
    Target.SaveToFile(S16((Dir / File).string()));
  }

  lmrtest::TCollectorDrain Drain;
  std::unique_ptr<TkvSlideThumbnailBuilder> Builder;
};

}  // namespace

// Each row shows its slide rendered on the handle's thread; painted, the thumbnails lie in their
// boxes and the next-item triangle points at the last item, pulled in from the right edge. A
// second list of the same slides fills every thumbnail from the cache at once: nothing queued.
TEST_F(SlideThumbnails, SlidesRenderOnTheHandlesThreadAndASecondListPaintsFromTheCache) {
  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit, Controls;
  lmrtest::LoadKitStyles(Kit, Controls);
  std::unique_ptr<TkvPresentation> P = ColourShow(4);
  {
    lmrtest::TTestScene Scene;
    TkvSlideSelector* S = MakeList(Scene, 760, 200);
    S->SetUserZoom(0);
    S->SetNextIndicator(niLast);
    S->LoadFromPresentation(P.get(), nullptr, true);
    ASSERT_EQ(S->GetCount(), 4);
    EXPECT_TRUE(S->NeedInvalidate()) << "builds were queued";
    ASSERT_TRUE(PumpUntil([&] { return AllBuilt(*S); }));
    S->UpdateLayoutFull();
    TBitmap Target(760, 200);
    PaintTo(Scene, Target, "slide-list.png");
    auto* L = dynamic_cast<TlmSelectorLayout*>(S->ActiveLayout());
    ASSERT_NE(L, nullptr);
    for (int32_t I = 1; I <= 4; ++I) {
      SCOPED_TRACE(I);
      L->View()->AlignItem(I);
      const TRectF T = L->ThumbHolder()->Thumbnail()->GetClientRect(I);
      const uint32_t Px = lmrtest::PixelAt(Target, int32_t(T.Left + T.Width() / 2), int32_t(T.Top + T.Height() / 5));
      EXPECT_TRUE(Near(Px, Swapped(kColours[I - 1]))) << std::hex << Px;
    }
    // The last item's triangle: its left edge at the item's slide holder + 4, or pulled back so
    // that it ends at the scroll bar; its colour is the selection brush's.
    const TRectF Last = S->GetItemRect(4);
    const float H = Last.Height() / 4, W = H / 3;
    float Left = Last.Left + S->NextIndicatorRightOffset();
    Left = std::min(Left, S->Width() - S->VScrollBarInfo()->VisibleSize() - W);
    const uint32_t Tri = lmrtest::PixelAt(Target, int32_t(Left + W * 0.75f), int32_t(Last.Top + Last.Height() / 2));
    ASSERT_NE(S->SelectionBrush(), nullptr);
    EXPECT_TRUE(Near(Tri, S->SelectionBrush()->Color())) << std::hex << Tri;
    // The presentation handed on carries the built pictures (as the editor's does): a second
    // list of it finds every picture at once, nothing queued.
    for (int32_t I = 0; I < 4; ++I) {
      TkvSlide* Built = S->CurrentPresentation()->Slides(I);
      ASSERT_NE(Built->Thumbnail(), nullptr);
      auto Pic = std::make_unique<TkvBitmap>();
      Pic->Assign(Built->Thumbnail());
      P->Slides(I)->SetThumbnail(std::move(Pic));
      P->Slides(I)->SetThumbRev(P->Slides(I)->ThumbDesiredRev());
    }
    TkvSlideSelector* Second = MakeList(Scene, 760, 200);
    Second->SetUserZoom(0);
    TkvPresentation* Copy = Second->LoadFromPresentation(P.get(), nullptr, true);
    EXPECT_FALSE(Second->NeedInvalidate()) << "every thumbnail came from the cache";
    for (int32_t I = 0; I < 4; ++I) {
      SCOPED_TRACE(I);
      ASSERT_NE(Copy->Slides(I)->Thumbnail(), nullptr);
      EXPECT_FALSE(Copy->Slides(I)->Thumbnail()->IsEmpty());
      EXPECT_EQ(Copy->Slides(I)->ThumbRev(), Copy->Slides(I)->ThumbDesiredRev());
    }
    EXPECT_TRUE(AllBuilt(*Second));
    Scene.DeleteChildren();
  }
  lmrtest::FreeKitStyles(Kit, Controls);
}

// The ledger: each slide's label in its colour above the slide's text, beside the thumbnail.
TEST_F(SlideThumbnails, TheLedgerShowsLabelsAndText) {
  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit, Controls;
  lmrtest::LoadKitStyles(Kit, Controls);
  std::unique_ptr<TkvPresentation> P = ColourShow(4);
  {
    lmrtest::TTestScene Scene;
    TkvSlideSelector* S = MakeList(Scene, 420, 520);
    S->SetShowText(true);
    S->SetUserZoom(20);
    S->LoadFromPresentation(P.get(), nullptr, true);
    ASSERT_EQ(S->ActiveLayout()->Name(), u"SlideLedger");
    ASSERT_TRUE(PumpUntil([&] { return AllBuilt(*S); }));
    S->UpdateLayoutFull();
    TBitmap Target(420, 520);
    PaintTo(Scene, Target, "slide-ledger.png");
    auto* L = dynamic_cast<TlmSlideSelectorLayoutLedger*>(S->ActiveLayout());
    ASSERT_NE(L, nullptr);
    ASSERT_NE(L->ContentCell(), nullptr);
    TkvDataSet Row2;
    TStringList Fields;
    Fields.Add(u"content");
    ASSERT_TRUE(S->DataSource()->FillRowData(2, &Fields, &Row2));
    EXPECT_EQ(Row2.FindField(u"Title")->AsString(), u"Chorus");
    EXPECT_EQ(Row2.FindField(u"content")->AsString(), u"Line 2");
    EXPECT_EQ(L->TitleCell()->Fill()->Color(), TAlphaColor(0xFF993366));
    // The chorus label's colour fills the title box of row 2 in the picture.
    L->View()->AlignItem(2);
    const TRectF T = L->TitleCell()->GetClientRect(2);
    const uint32_t Px = lmrtest::PixelAt(Target, int32_t(T.Right - 3), int32_t(T.Top + T.Height() / 2));
    EXPECT_TRUE(Near(Px, 0xFF993366)) << std::hex << Px;
    Scene.DeleteChildren();
  }
  lmrtest::FreeKitStyles(Kit, Controls);
}

// A render that fails is tried once more after a successful reset of the rendering context, and
// not again; when the reset fails the request is dropped at once.
TEST_F(SlideThumbnails, AFailedRenderIsRetriedOnceAfterAResetThenGivenUp) {
  struct TCase {
    const char* Name;
    bool ResetGood;
    int32_t Renders, Resets;
  };
  for (const TCase& C : {TCase{"reset succeeds", true, 2, 1}, TCase{"reset fails", false, 1, 1}}) {
    SCOPED_TRACE(C.Name);
    lmrtest::TTestScene Scene;
    auto* S = MakeList<TScriptedList>(Scene, 400, 200);
    S->Source()->Fail = true;
    S->Source()->ResetGood = C.ResetGood;
    std::unique_ptr<TkvPresentation> P = ColourShow(1, String(u"SHOW-") + S16(C.Name));
    S->LoadFromPresentation(P.get(), nullptr, true);
    ASSERT_TRUE(PumpUntil([&] { return S->Source()->ResetCalls.load() >= 1; }));
    // Given up: a thread that kept retrying would have rendered many times by now.
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(S->Source()->RenderCalls.load(), C.Renders);
    EXPECT_EQ(S->Source()->ResetCalls.load(), C.Resets);
    Scene.DeleteChildren();
  }
}

// A list freed while a render runs on the handle's thread waits for that render to end, also
// when it takes longer than the handle's own stop waits for its thread (which then leaves the
// thread running): the render never meets the freed rows and show controller.
TEST_F(SlideThumbnails, AListFreedDuringARenderWaitsUntilTheRenderHasEnded) {
  lmrtest::TTestScene Scene;
  auto* S = MakeList<THeldList>(Scene, 400, 200);
  const std::shared_ptr<TRenderHold> Hold = S->Hold;
  std::unique_ptr<TkvPresentation> P = ColourShow(2, u"SHOW-HELD");
  S->LoadFromPresentation(P.get(), nullptr, true);
  ASSERT_TRUE(PumpUntil([&] { return Hold->Started.load(); }));
  std::thread Later([Hold] {
    std::this_thread::sleep_for(std::chrono::milliseconds(TkvSlideThumbnailBuilderHandle::ThreadDisconnectWait + 1500));
    Hold->Go.SetEvent();
  });
  Scene.DeleteChildren();
  const bool EndedBefore = Hold->Ended.load();
  Hold->Go.SetEvent();
  Later.join();
  EXPECT_TRUE(EndedBefore) << "the list was gone while its render still ran";
}

// Renders on the handle's thread and passes of the refresh thread read the shown copy while the
// main thread adds, deletes and moves its slides through the list: each reads it only under the
// list's lock, and after every edit the rows are the copy's visible slides in order.
TEST_F(SlideThumbnails, RendersAndRefreshesReadTheCopyWhileTheMainThreadEditsIt) {
  lmrtest::TTestScene Scene;
  TkvSlideSelector* S = MakeList(Scene, 600, 400);
  S->SetEditorMode(emEdit);
  std::unique_ptr<TkvPresentation> P = ColourShow(6);
  S->LoadFromPresentation(P.get(), nullptr, true);
  std::mt19937 Rng(122);
  for (int32_t Step = 0; Step < 60; ++Step) {
    SCOPED_TRACE(Step);
    const int32_t Count = S->GetCount();
    switch (Rng() % 4) {
      case 0:
        S->SetSelectedIndex(int32_t(Rng() % uint32_t(Count)) + 1);
        S->AddSlide();
        break;
      case 1:
        if (Count > 1) {
          S->SetSelectedIndex(int32_t(Rng() % uint32_t(Count)) + 1);
          S->DeleteSelected();
        }
        break;
      case 2:
        S->SetSelectedIndex(int32_t(Rng() % uint32_t(Count)) + 1);
        S->MoveSelectedItems(int32_t(Rng() % uint32_t(Count + 1)) + 1);
        break;
      default: S->RefreshData(); break;
    }
    // Each edit asks for the thumbnails of the rows again (a paint would): builds keep running.
    for (int32_t I = 1; I <= S->GetCount(); ++I) Row(*S, I);
    S->LoadCachedThumbnails();
    Pump();
    S->RefreshDataInline(nullptr);
    TkvPresentation* Copy = S->CurrentPresentation();
    S->Lock();
    std::vector<int64_t> Want;
    for (int32_t I = 0; I < Copy->SlideCount(); ++I)
      if (!Copy->Slides(I)->Hidden()) Want.push_back(Copy->Slides(I)->RowID());
    S->UnLock();
    ASSERT_EQ(IDsOf(*S->DataSource()->Data()->VisibleIDs), Want);
  }
  ASSERT_TRUE(PumpUntil([&] { return AllBuilt(*S); }));
  Scene.DeleteChildren();
}

// The main road: a schedule item read back from the schedule and shown in a slide list; choosing
// its third slide reports that slide (the owner sends position 2 live) and makes it the copy's
// current slide.
TEST_F(SlideThumbnails, AChosenSlideOfAScheduleItemIsReported) {
  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit, Controls;
  lmrtest::LoadKitStyles(Kit, Controls);
  auto Schedule = std::make_unique<TkvScheduleSelector>(nullptr);
  ASSERT_TRUE(Schedule->CreateNewSchedule());
  std::unique_ptr<TkvPresentation> Item = ColourShow(4, u"ITEM-1");
  Item->SetRevUID(u"REV");
  Item->SetTitle(u"Amazing grace");
  const int64_t Row = TkvPresentationsLoader::PresentationToDB(FM, *Schedule->DataSourceSchedule()->DB(), Item.get(), 0,
                                                               1, false, true);
  ASSERT_GT(Row, 0);
  std::unique_ptr<TkvPresentation> Loaded = Schedule->LoadFromSchedule(Row, 1);
  ASSERT_NE(Loaded, nullptr);
  {
    lmrtest::TTestScene Scene;
    TkvSlideSelector* S = MakeList(Scene, 760, 200);
    S->SetEditorMode(emPartial);
    S->LoadFromPresentation(Loaded.get(), nullptr, true);
    ASSERT_EQ(S->GetCount(), 4);
    std::vector<std::pair<int32_t, int32_t>> Reports;  // selected index, the copy's current slide
    S->SetOnSelChange([&](TObject*) {
      Reports.push_back({S->SelectedIndex(), S->CurrentPresentation()->CurrentSlideNum()});
    });
    // What a plain click on the third item does.
    S->SetMultiSelectIndex(3, TShiftState(), false, false);
    Pump();
    EXPECT_EQ(S->SelectedIndex(), 3);
    ASSERT_FALSE(Reports.empty());
    EXPECT_EQ(Reports.back(), std::make_pair(3, 3));
    EXPECT_TRUE(S->CurrentPresentation()->Slides(2)->Selected());
    Scene.DeleteChildren();
  }
  Schedule.reset();
  lmrtest::FreeKitStyles(Kit, Controls);
}

// A presentation read from a database replaces what the list showed: its slides are the rows,
// the slide asked for is the focused one, and their thumbnails render; a row that is not there
// leaves the list empty with nothing shown (not the presentation shown before).
TEST_F(SlideThumbnails, APresentationReadFromADatabaseReplacesTheShownOne) {
  auto Schedule = std::make_unique<TkvScheduleSelector>(nullptr);
  ASSERT_TRUE(Schedule->CreateNewSchedule());
  TkvSQLDB& DB = *Schedule->DataSourceSchedule()->DB();
  std::unique_ptr<TkvPresentation> Item = ColourShow(4, u"ITEM-DB");
  Item->SetRevUID(u"REV");
  Item->SetTitle(u"Offering");
  const int64_t Row = TkvPresentationsLoader::PresentationToDB(FM, DB, Item.get(), 0, 1, false, true);
  ASSERT_GT(Row, 0);
  std::unique_ptr<TkvPresentation> Before = ColourShow(2, u"SHOW-BEFORE");
  {
    lmrtest::TTestScene Scene;
    TkvSlideSelector* S = MakeList(Scene, 600, 300);
    S->LoadFromPresentation(Before.get(), nullptr, true);
    ASSERT_EQ(S->GetCount(), 2);
    TkvPresentation* Shown = S->LoadFromDB(&DB, nullptr, nullptr, String(), String(), Row, 3, false);
    ASSERT_NE(Shown, nullptr);
    EXPECT_EQ(Shown, S->CurrentPresentation());
    EXPECT_EQ(Shown->UID(), u"ITEM-DB");
    ASSERT_EQ(S->GetCount(), 4);
    EXPECT_EQ(Shown->CurrentSlideNum(), 3);
    EXPECT_EQ(S->SelectedIndex(), 3);
    EXPECT_EQ(S->ShowController()->PresentationCount(), 1) << "the copy shown before was dropped";
    ASSERT_TRUE(PumpUntil([&] { return AllBuilt(*S); }));
    EXPECT_EQ(S->LoadFromDB(&DB, nullptr, nullptr, String(), String(), Row + 1000, 1, false), nullptr);
    EXPECT_EQ(S->CurrentPresentation(), nullptr);
    EXPECT_EQ(S->GetCount(), 0);
    Scene.DeleteChildren();
  }
  Schedule.reset();
}

// Songs of the song list dropped between two slides of a shown presentation: the songs' slides
// go in at the drop index in list order and end up selected, the copy is reported changed once,
// and their thumbnails render on the handle's thread before the list is freed. One song is
// refused unless the drop is as new only when more than one is selected.
TEST_F(SlideThumbnails, SongsDroppedFromTheSongListGoInAtTheIndexSelectedAndRendered) {
  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit, Controls;
  lmrtest::LoadKitStyles(Kit, Controls);
  // The songs' text is laid out through a show controller of its own, for this test only.
  struct TControllers {
    TControllers() {
      TkvShowControllerBase::RegisterDefaultCreateMethod(
          []() -> std::unique_ptr<TkvShowControllerBase> { return std::make_unique<TkvShowController>(); });
    }
    ~TControllers() { TkvShowControllerBase::RegisterDefaultCreateMethod(nullptr); }
  } Controllers;
  songcorpus::CopyCorpus(20, Data);
  auto Songs = std::make_unique<TkvSongSelector>(nullptr);
  Songs->SetLibraryID(-1000);
  Songs->SetDataPath(Data);
  Songs->RefreshDataInline(nullptr);
  auto SongSlides = [&](int64_t Row) {
    return std::unique_ptr<TkvPresentation>(
               TkvPresentationsLoader::SongToPresentation(FM, nullptr, Data, Row, nullptr, nullptr))
        ->SlideCount();
  };
  // The two songs in the song list's order.
  const int32_t A = Songs->DataSource()->GetIndex(4), B = Songs->DataSource()->GetIndex(9);
  ASSERT_GT(A, 0);
  ASSERT_GT(B, 0);
  const int32_t N = SongSlides(4) + SongSlides(9);
  ASSERT_GE(N, 2);
  std::unique_ptr<TkvPresentation> P = ColourShow(2);
  {
    lmrtest::TTestScene Scene;
    TkvSlideSelector* S = MakeList(Scene, 600, 400);
    S->SetEditorMode(emEdit);
    S->LoadFromPresentation(P.get(), nullptr, true);
    int32_t Changes = 0;
    S->OnChange = [&](TObject*) { ++Changes; };
    const String OldRev = S->CurrentPresentation()->RevUID();
    Select(*Songs, {4, 9});
    // Two songs onto an item (not as new): refused.
    S->SetDropMode(false, true, false);
    S->AddSongsFromSelector(Songs.get(), 2);
    Pump();
    EXPECT_EQ(S->GetCount(), 2);
    EXPECT_EQ(Changes, 0);
    // As new before item 2.
    S->SetDropMode(true, false, false);
    S->AddSongsFromSelector(Songs.get(), 2);
    TkvPresentation* Copy = S->CurrentPresentation();
    ASSERT_EQ(Copy->SlideCount(), 2 + N);
    EXPECT_EQ(Copy->Slides(0)->RowID(), 1);
    EXPECT_EQ(Copy->Slides(1 + N)->RowID(), 2) << "the old second slide follows the songs";
    EXPECT_NE(Copy->RevUID(), OldRev);
    EXPECT_EQ(S->GetCount(), 2 + N);
    std::vector<int32_t> Want, Got;
    for (int32_t I = 2; I <= 1 + N; ++I) Want.push_back(I);
    for (int32_t I = 1; I <= S->GetCount(); ++I)
      if (S->GetSelected(I)) Got.push_back(I);
    EXPECT_EQ(Got, Want) << "exactly the songs' slides selected";
    EXPECT_EQ(S->SelectedIndex(), 2);
    Pump();
    EXPECT_EQ(Changes, 1);
    ASSERT_TRUE(PumpUntil([&] { return AllBuilt(*S); }));
    // One song over an item is taken as a plain drop.
    Select(*Songs, {4});
    S->SetDropMode(false, true, false);
    S->AddSongsFromSelector(Songs.get(), 1);
    EXPECT_EQ(S->CurrentPresentation()->SlideCount(), 2 + N + SongSlides(4));
    EXPECT_EQ(S->CurrentPresentation()->Slides(SongSlides(4))->RowID(), 1);
    Scene.DeleteChildren();
  }
  Songs.reset();
  lmrtest::FreeKitStyles(Kit, Controls);
}
