// The contiguous schedule strip on a new schedule written through the loader: item frames kept
// by row id and hash across rebuilds, one edited item refreshing only its own list, removal
// and renumbering, the live header, the next-item mark found by row id while an item above is
// expanded, the size-button cycle, the live position rules, the header drag start, and the
// picture of the strip in test-output/schedule/contiguous-strip.png.
#include "LMframe.ContiguousSelector.FMX.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "../uses/ui/KitTestStyles.h"
#include "FMX.DragDrop.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Platform.h"
#include "FMX.Screenshot.h"
#include "KV.Forms.FMX.h"
#include "KV.SQLDB.h"
#include "KV.SelectorNodes.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Glyph.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.ScrollBox.FMX.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.SlideThumbnailBuilder.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "ScheduleProfileSupport.h"
#include "System.SysUtils.h"
#include "TestScene.h"
#include "TestWait.h"

namespace {

String GlyphName(TkvGlyph* G) { return G && G->PictureHelper() ? G->PictureHelper()->ImageName() : String(); }

class ContiguousStrip : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(schedtest::OpenScheduleProfile(FM, {0, 2, 3, 7, 11}, true));
    S = std::make_unique<TkvScheduleSelector>(nullptr);
    S->SetBounds(0, 0, 400, 600);
    ASSERT_TRUE(S->CreateNewSchedule());
    Strip.reset(TFrame_ContiguousSelector::Create(nullptr));
    ASSERT_NE(Strip->ScrollBox, nullptr);
    Strip->SetBounds(0, 0, 420, 700);
  }
  void TearDown() override {
    Strip.reset();
    S.reset();
  }
  TkvSQLDB& DB() { return *S->DataSourceSchedule()->DB(); }

  int64_t AddItem(TkvPresentationType Type, const String& Title, int32_t Slides, int32_t OrderIndex) {
    auto P = std::make_unique<TkvPresentation>(nullptr, Type);
    P->SetUID(Format(u"ITEM-%d", {++FUID}));
    P->SetRevUID(u"REV");
    P->SetTitle(Title);
    for (int32_t I = 0; I < Slides; ++I) lmrtest::AddSlide(P.get(), Format(u"S%d-%d", {FUID, I}));
    return TkvPresentationsLoader::PresentationToDB(FM, DB(), P.get(), 0, OrderIndex, false, true);
  }
  void Rebuild() {
    S->RefreshDataInline(nullptr);
    Strip->UpdateList();
  }
  std::vector<TFrame_ContiguousSelectorItem*> Frames() {
    std::vector<TFrame_ContiguousSelectorItem*> V;
    for (int32_t I = 0; I < Strip->ItemCount(); ++I) V.push_back(Strip->GetItems(I));
    return V;
  }
  TFrame_ContiguousSelectorItem* FrameOf(int64_t RowID) {
    const int32_t K = Strip->IndexOfPresRowID(RowID);
    return K >= 0 ? Strip->GetItems(K) : nullptr;
  }

  // The timer, drag and window services of the class library without a desktop.
  TFakePlatform Platform;
  TlmFileMgr* FM = nullptr;
  std::unique_ptr<TkvScheduleSelector> S;
  std::unique_ptr<TFrame_ContiguousSelector> Strip;
  int32_t FUID = 0;
};

// The rebuild's cases in order on one schedule: empty; three items; an unchanged rebuild; one
// edited item; a removed item that held the current list; renumbering.
TEST_F(ContiguousStrip, RebuildKeepsFramesByRowIDAndHash) {
  Strip->SetScheduleSelector(S.get());
  // Empty schedule: the empty panel and the live header's "Live".
  EXPECT_EQ(Strip->ItemCount(), 0);
  EXPECT_TRUE(Strip->Panel_Empty->Visible());
  EXPECT_FALSE(Strip->Panel_Main->Visible());
  Strip->UpdateLiveHeader();
  EXPECT_EQ(Strip->Label_ItemNo->Text(), u"Live");
  EXPECT_FALSE(Strip->Label_Title->Visible());

  const int64_t A = AddItem(ptSong, u"Amazing", 3, 0);
  const int64_t B = AddItem(ptPresentation, u"Notices", 2, 1);
  const int64_t C = AddItem(ptSong, u"Closing", 2, 2);
  Rebuild();
  ASSERT_EQ(Strip->ItemCount(), 3);
  EXPECT_TRUE(Strip->Panel_Main->Visible());
  EXPECT_FALSE(Strip->Panel_Empty->Visible());
  const std::vector<TFrame_ContiguousSelectorItem*> First = Frames();
  const int64_t Ids[] = {A, B, C};
  const char16_t* Titles[] = {u"Amazing", u"Notices", u"Closing"};
  for (int32_t I = 0; I < 3; ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(First[I]->PresRowID(), Ids[I]);
    EXPECT_EQ(First[I]->SlideNo(), I + 1);
    EXPECT_EQ(First[I]->Title(), Titles[I]);
    EXPECT_EQ(First[I]->Label_ItemNo->Text(), IntToStr(I + 1));
    EXPECT_EQ(First[I]->Hash(), TkvPresentationsLoader::PresDBToHash(DB(), Ids[I]));
    EXPECT_TRUE(First[I]->Name().find(u"ContiguousSelectorItem") == 0);
  }
  EXPECT_EQ(First[0]->SlideSelectorSchedule->GetCount(), 3);
  EXPECT_EQ(GlyphName(First[1]->Glyph_Icon), u"presentation");

  // Unchanged: the same frames, selections kept.
  First[0]->SlideSelectorSchedule->SetSelectedIndex(2);
  First[2]->SlideSelectorSchedule->SetSelectedIndex(1);
  Rebuild();
  EXPECT_EQ(Frames(), First);
  EXPECT_EQ(First[0]->SlideSelectorSchedule->SelectedIndex(), 2);

  // One item edited: only its list reloads, the others keep theirs.
  const String OldHash = First[2]->Hash();
  DB().ExecSQL(SQLFormat(
      u"UPDATE presentation SET title='Closing Song', thumbnail_desired_rev=thumbnail_desired_rev+1 WHERE rowid=%d",
      {C}));
  Rebuild();
  EXPECT_EQ(Frames(), First);
  EXPECT_NE(First[2]->Hash(), OldHash);
  EXPECT_EQ(First[2]->Title(), u"Closing Song");
  EXPECT_EQ(First[0]->SlideSelectorSchedule->SelectedIndex(), 2);

  // The item that held the current list goes: its frame is freed and the reference cleared.
  Strip->ClearSelection(nullptr);
  Strip->SelectLiveIndex(First[0]->Hash(), A, 1, false);
  ASSERT_EQ(Strip->CurrSlideSelector(), First[0]->SlideSelectorSchedule);
  TkvInt64List Gone;
  Gone.Add(A);
  S->DeleteRows(Gone);
  Rebuild();
  ASSERT_EQ(Strip->ItemCount(), 2);
  EXPECT_EQ(Strip->CurrSlideSelector(), nullptr);
  // Renumbered, the same frames.
  EXPECT_EQ(Strip->GetItems(0), First[1]);
  EXPECT_EQ(Strip->GetItems(1), First[2]);
  EXPECT_EQ(First[1]->SlideNo(), 1);
  EXPECT_EQ(First[2]->SlideNo(), 2);

  // The schedule list set to none frees every frame.
  Strip->SetScheduleSelector(nullptr);
  EXPECT_EQ(Strip->ItemCount(), 0);
}

// The mark follows the schedule list's focused row to its item by row id: with the first
// item expanded, the focused slide row of the second item has a row index that is no item
// number, and the second frame still gets the mark.
TEST_F(ContiguousStrip, NextItemMarkByRowIDWithAnItemAboveExpanded) {
  const int64_t A = AddItem(ptSong, u"A", 3, 0);
  const int64_t B = AddItem(ptSong, u"B", 2, 1);
  const int64_t C = AddItem(ptSong, u"C", 2, 2);
  Strip->SetScheduleSelector(S.get());
  Rebuild();
  S->ExpandAllItems();
  // Rows: A, 3 slides, B, 2 slides, C, 2 slides: B's first slide is row 6.
  const int32_t BRow = S->DataSource()->GetIndex(B);
  ASSERT_EQ(BRow, 5);
  S->SetSelectedIndex(BRow + 1);
  Strip->UpdateNextItemMark();
  EXPECT_EQ(GlyphName(FrameOf(A)->Glyph_Next), u"");
  EXPECT_EQ(GlyphName(FrameOf(B)->Glyph_Next), u"nextitem_on");
  EXPECT_EQ(GlyphName(FrameOf(C)->Glyph_Next), u"");
  // The item row itself.
  S->SetSelectedIndex(S->DataSource()->GetIndex(C));
  Strip->UpdateNextItemMark();
  EXPECT_EQ(GlyphName(FrameOf(B)->Glyph_Next), u"");
  EXPECT_EQ(GlyphName(FrameOf(C)->Glyph_Next), u"nextitem_on");
}

// large -> 50 (medium) -> 0 (small) -> 100 (large); every item list takes the zoom.
TEST_F(ContiguousStrip, SizeButtonCycle) {
  AddItem(ptSong, u"A", 2, 0);
  Strip->SetScheduleSelector(S.get());
  Rebuild();
  auto Image = [&] { return Strip->ToolButton_LiveSelectorViewSizer->PictureHelper()->ImageName(); };
  Strip->ApplyViewSize(Strip->UserZoom(), Strip->ShowText());
  EXPECT_EQ(Image(), u"view_medium");  // 52 at creation
  const struct {
    const char16_t* Before;
    int32_t Zoom;
    const char16_t* After;
  } Steps[] = {
      {u"view_large", 50, u"view_medium"}, {u"view_medium", 0, u"view_small"}, {u"view_small", 100, u"view_large"}};
  Strip->ToolButton_LiveSelectorViewSizer->PictureHelper()->SetImageName(u"view_large");
  for (const auto& St : Steps) {
    SCOPED_TRACE(St.Zoom);
    EXPECT_EQ(Image(), St.Before);
    Strip->ToolButton_LiveSelectorViewSizerClick(nullptr);
    EXPECT_EQ(Strip->UserZoom(), St.Zoom);
    EXPECT_EQ(Image(), St.After);
    EXPECT_EQ(Strip->GetItems(0)->SlideSelectorSchedule->UserZoom(), St.Zoom);
  }
}

// The live position: one selection in the strip; with two selected slides nothing moves; no
// matching frame clears every list; an unfocused list's selection change is not reported.
TEST_F(ContiguousStrip, LivePositionRules) {
  const int64_t A = AddItem(ptSong, u"A", 3, 0);
  const int64_t B = AddItem(ptSong, u"B", 3, 1);
  Strip->SetScheduleSelector(S.get());
  Rebuild();
  TFrame_ContiguousSelectorItem* FA = FrameOf(A);
  TFrame_ContiguousSelectorItem* FB = FrameOf(B);
  int32_t Reports = 0;
  Strip->OnSelChange = [&](TObject*) { ++Reports; };

  Strip->SelectLiveIndex(FA->Hash(), A, 2, true);
  EXPECT_EQ(Strip->CurrSlideSelector(), FA->SlideSelectorSchedule);
  EXPECT_EQ(FA->SlideSelectorSchedule->SelectedIndex(), 2);
  String Hash;
  int64_t Pres = 0;
  int32_t Num = 0;
  ASSERT_TRUE(Strip->GetCurrentPresIDAndSlideNum(Hash, Pres, Num));
  EXPECT_EQ(Pres, A);
  EXPECT_EQ(Num, 2);
  EXPECT_EQ(Hash, FA->Hash());

  Strip->SelectLiveIndex(FB->Hash(), B, 3, false);
  EXPECT_EQ(Strip->CurrSlideSelector(), FB->SlideSelectorSchedule);
  EXPECT_EQ(FA->SlideSelectorSchedule->SelectedCount(), 0);
  EXPECT_EQ(FB->SlideSelectorSchedule->SelectedIndex(), 3);
  EXPECT_EQ(Strip->SelectedCount(), 1);
  EXPECT_EQ(Reports, 0);  // program selections of unfocused lists are no operator choice

  // Two selected slides: the operator is working with a selection.
  FB->SlideSelectorSchedule->SetMultiSelectIndex(1, TShiftState{ssCtrl}, false, false);
  ASSERT_EQ(Strip->SelectedCount(), 2);
  Strip->SelectLiveIndex(FA->Hash(), A, 1, false);
  EXPECT_EQ(Strip->CurrSlideSelector(), FB->SlideSelectorSchedule);
  EXPECT_EQ(FA->SlideSelectorSchedule->SelectedCount(), 0);

  // No frame with that pair: nothing stays marked.
  FB->SlideSelectorSchedule->SetSelectedIndex(2);
  Strip->SelectLiveIndex(u"nothing", B, 1, false);
  EXPECT_EQ(Strip->SelectedCount(), 0);

  // A locked selection ignores the owner's calls.
  Strip->LockSelection();
  Strip->SelectLiveIndex(FA->Hash(), A, 1, false);
  Strip->UnLockSelection();
  EXPECT_EQ(FA->SlideSelectorSchedule->SelectedCount(), 0);

  // The next presentation: without the focus no indicator.
  std::unique_ptr<TkvPresentation> P = S->LoadFromScheduleDB(B);
  ASSERT_NE(P, nullptr);
  Strip->SetNextIndicator(niFirst);
  Strip->SelectNextPresentation(P.get(), 1, true);
  EXPECT_EQ(Strip->NextIndicator(), niNone);
  EXPECT_EQ(FB->SlideSelectorSchedule->NextIndicator(), niNone);
  // BuildSelectionOrderedList: nothing selected -> the item alone.
  const std::unique_ptr<TkvInt64List> L = Strip->BuildSelectionOrderedList(FA->SlideSelectorSchedule);
  ASSERT_EQ(L->Count(), 1);
  EXPECT_EQ(static_cast<int64_t>(L->Items()[0]), A);
}

// In a shown window: a focused list's selection change is the operator's choice (one
// report, the other lists cleared, the indicator gone), an unfocused one's is not; with the
// focus, SelectNextPresentation marks the first slide (override 1) or the last (override =
// count) of the next item's list and leaves the indicator as it is for any other slide.
TEST_F(ContiguousStrip, FocusedChoicesAndTheNextIndicator) {
  RegisterKVFormsClasses();
  std::unique_ptr<TkvForm> Main(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
  Main->SetBoundsF(0, 0, 440, 720);
  Main->Show();
  const int64_t A = AddItem(ptSong, u"A", 3, 0);
  const int64_t B = AddItem(ptSong, u"B", 3, 1);
  Strip->SetParent(Main.get());
  Strip->SetScheduleSelector(S.get());
  Rebuild();
  TFrame_ContiguousSelectorItem* FA = FrameOf(A);
  TFrame_ContiguousSelectorItem* FB = FrameOf(B);
  std::vector<TObject*> Reports;
  Strip->OnSelChange = [&](TObject* Sender) { Reports.push_back(Sender); };
  FB->SlideSelectorSchedule->SetSelectedIndex(1);  // unfocused: no report
  EXPECT_TRUE(Reports.empty());
  FA->SlideSelectorSchedule->SetFocus();
  ASSERT_TRUE(FA->SlideSelectorSchedule->IsFocused());
  ASSERT_TRUE(Strip->IsFocused());
  Strip->SetNextIndicator(niLast);
  Strip->SetSoftAdvance(2);
  FA->SlideSelectorSchedule->SetSelectedIndex(2);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0], FA->SlideSelectorSchedule);
  EXPECT_EQ(Strip->CurrSlideSelector(), FA->SlideSelectorSchedule);
  EXPECT_EQ(FB->SlideSelectorSchedule->SelectedCount(), 0);
  EXPECT_EQ(Strip->NextIndicator(), niNone);
  EXPECT_EQ(Strip->SoftAdvance(), 0);

  std::unique_ptr<TkvPresentation> P = S->LoadFromScheduleDB(B);
  ASSERT_NE(P, nullptr);
  const struct {
    int32_t Override;
    TkvNextIndicator Before, After;
  } Cases[] = {{1, niNone, niFirst}, {3, niNone, niLast}, {2, niLast, niLast}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Override);
    Strip->SetNextIndicator(niNone);
    if (C.Before != niNone) {
      Strip->SelectNextPresentation(P.get(), 3, true);
      ASSERT_EQ(Strip->NextIndicator(), C.Before);
    }
    Strip->SelectNextPresentation(P.get(), C.Override, true);
    EXPECT_EQ(Strip->NextIndicator(), C.After);
    EXPECT_EQ(Strip->NextSlideSelector(), FB->SlideSelectorSchedule);
    EXPECT_EQ(FB->SlideSelectorSchedule->NextIndicator(), C.After);
    EXPECT_EQ(FA->SlideSelectorSchedule->NextIndicator(), niNone);
  }
  // The selection itself never moves.
  EXPECT_EQ(FA->SlideSelectorSchedule->SelectedIndex(), 2);
  EXPECT_EQ(FB->SlideSelectorSchedule->SelectedCount(), 0);
  Strip->ResetToCurrent();
  EXPECT_EQ(Strip->NextIndicator(), niNone);
  EXPECT_EQ(Strip->NextSlideSelector(), nullptr);
  Strip->SetParent(nullptr);
  while (CheckSynchronize(0)) {
  }
}

// A header press starts a drag only past 6 px, with a picture of the header.
TEST_F(ContiguousStrip, HeaderDragStartsPastSixPixels) {
  AddItem(ptSong, u"A", 2, 0);
  Strip->SetScheduleSelector(S.get());
  Rebuild();
  Ref<TFakeDragDropService> Fake(new TFakeDragDropService);
  TPlatformServices::Current().AddPlatformService<IFMXDragDropService>(Ref<IFMXDragDropService>(Fake.get()));
  struct TRemove {
    ~TRemove() { TPlatformServices::Current().RemovePlatformService<IFMXDragDropService>(); }
  } Remove;
  TkvStyledLayout* Bar = Strip->GetItems(0)->Panel_ToolBar;
  Strip->Panel_ToolBarLiveMouseDown(Bar, TMouseButton::mbLeft, TShiftState(), 10, 10);
  Strip->Panel_ToolBarLiveMouseMove(Bar, TShiftState(), 16, 10);
  EXPECT_EQ(Fake->Drags, 0);
  Strip->Panel_ToolBarLiveMouseMove(Bar, TShiftState(), 16.5f, 10);
  EXPECT_EQ(Fake->Drags, 1);
  EXPECT_TRUE(Fake->LastHadImage);
  EXPECT_FLOAT_EQ(Fake->LastHotSpot.X, 10);
}

// Drag over: an owner that allows new and over drops on a header draws the insertion line 4
// above the header in its upper half and frames the item in its lower half; an owner that
// allows new drops over the empty space puts the line below the last item; no handler
// accepts nothing. Drop: a header dragged onto another header moves its item there; a drop
// onto a closed schedule is ignored.
TEST_F(ContiguousStrip, DragOverAndHeaderDrops) {
  const int64_t A = AddItem(ptSong, u"A", 1, 0);
  const int64_t B = AddItem(ptSong, u"B", 1, 1);
  const int64_t C = AddItem(ptSong, u"C", 1, 2);
  Strip->SetScheduleSelector(S.get());
  Rebuild();
  TFrame_ContiguousSelectorItem* FB = FrameOf(B);
  TDragObject Data;
  bool N = false, O = false, Nd = false;
  Strip->DoDragOver(FB->Panel_ToolBar, Data, TPointF(5, 3), 0, N, O, Nd);
  EXPECT_FALSE(N || O || Nd);  // no owner's answer: nothing accepted
  bool AllowNew = true, AllowOver = true;
  TObject* Asked = nullptr;
  Strip->OnDragOverEx = [&](TObject* Sender, const TDragObject&, const TPointF&, int32_t, bool& New, bool& Over,
                            bool&) {
    Asked = Sender;
    New = AllowNew;
    Over = AllowOver;
  };
  const TPointF BarTop = FB->Panel_ToolBar->ConvertLocalPointTo(Strip.get(), TPointF(0, 0));
  const struct {
    const char* What;
    bool New, Over;
    float Y;
    bool DropNew, DropOver, Line, Frame;
  } Cases[] = {
      {"a song over the upper half: insert before", true, true, 3, true, false, true, false},
      {"a song over the lower half: onto the item", true, true, 20, false, true, false, true},
      {"a theme anywhere on the header: onto the item", false, true, 3, false, true, false, true},
  };
  for (const auto& C2 : Cases) {
    SCOPED_TRACE(C2.What);
    AllowNew = C2.New;
    AllowOver = C2.Over;
    Strip->HideDragMarks();
    Strip->DoDragOver(FB->Panel_ToolBar, Data, TPointF(5, C2.Y), 0, N, O, Nd);
    EXPECT_EQ(Asked, FB->SlideSelectorSchedule) << "a header asks on behalf of its item's list";
    EXPECT_EQ(Strip->DropNew(), C2.DropNew);
    EXPECT_EQ(Strip->DropOver(), C2.DropOver);
    EXPECT_EQ(Strip->DragLine->Visible(), C2.Line);
    EXPECT_EQ(Strip->DragRect->Visible(), C2.Frame);
    if (C2.Line) {
      EXPECT_FLOAT_EQ(Strip->DragLine->Position()->Y(), std::round(BarTop.Y - 4));
    }
    if (C2.Frame) {
      EXPECT_FLOAT_EQ(Strip->DragRect->Height(), std::round(FB->Height()));
    }
  }
  // The empty space below the items: the line just below the last one.
  AllowNew = true;
  AllowOver = false;
  Strip->DoDragOver(Strip->ScrollBox, Data, TPointF(5, 1), 0, N, O, Nd);
  EXPECT_TRUE(Strip->DropNew());
  TFrame_ContiguousSelectorItem* Last = Strip->GetLastFrame();
  ASSERT_EQ(Last, FrameOf(C));
  EXPECT_FLOAT_EQ(Strip->DragLine->Position()->Y(),
                  std::round(Last->ConvertLocalPointTo(Strip.get(), TPointF(0, Last->Height())).Y - 4));
  Strip->DoDragLeave(nullptr);
  EXPECT_FALSE(Strip->DragLine->Visible());

  // C's header dragged (a fake drag service returns at once) and dropped new onto A's header.
  Ref<TFakeDragDropService> Fake(new TFakeDragDropService);
  TPlatformServices::Current().AddPlatformService<IFMXDragDropService>(Ref<IFMXDragDropService>(Fake.get()));
  struct TRemove {
    ~TRemove() { TPlatformServices::Current().RemovePlatformService<IFMXDragDropService>(); }
  } Remove;
  TkvStyledLayout* CBar = FrameOf(C)->Panel_ToolBar;
  Strip->Panel_ToolBarLiveMouseDown(CBar, TMouseButton::mbLeft, TShiftState(), 4, 4);
  Strip->Panel_ToolBarLiveMouseMove(CBar, TShiftState(), 4, 20);
  ASSERT_EQ(Strip->DragObject(), CBar);
  TFrame_ContiguousSelectorItem* FA = FrameOf(A);
  TDragObject Header;
  Header.Source = CBar;
  Strip->DoDragOver(FA->Panel_ToolBar, Header, TPointF(5, 3), 0, N, O, Nd);
  ASSERT_TRUE(Strip->DropNew());
  int32_t Drops = 0;
  Strip->OnDragDrop = [&](TObject*, const TDragObject&, const TPointF&) { ++Drops; };
  Strip->Panel_ToolBarDragDrop(FA, FA->Panel_ToolBar, Header, TPointF(5, 3));
  EXPECT_EQ(Drops, 1);
  EXPECT_EQ(Strip->DragObject(), nullptr);
  auto OrderOf = [&](int64_t Item) {
    return DB().ExecSQLResultInt(SQLFormat(u"SELECT order_index FROM presentation WHERE rowid=%d", {Item}));
  };
  EXPECT_EQ(OrderOf(C), 0);
  EXPECT_EQ(OrderOf(A), 1);
  EXPECT_EQ(OrderOf(B), 2);
  Strip->UpdateList();
  EXPECT_EQ(FrameOf(C)->SlideNo(), 1);
  EXPECT_EQ(FrameOf(A)->SlideNo(), 2);
  EXPECT_EQ(FrameOf(B)->SlideNo(), 3);

  // A closed schedule takes no drop.
  ASSERT_TRUE(S->CloseSchedule());
  Strip->ScrollBoxDragDrop(Strip->ScrollBox, Data, TPointF(5, 5));
  EXPECT_EQ(Drops, 1);
}

// The edge auto-scroll follows the last drag-over position: 3 px below the top edge moves the
// view up by 14 - 3 = 11 per tick; outside the strip the timer stops.
TEST_F(ContiguousStrip, EdgeAutoScrollByTheLastDragOverPosition) {
  for (int32_t I = 0; I < 6; ++I) AddItem(ptSong, Format(u"Item %d", {I}), 3, I);
  Strip->SetBounds(0, 0, 420, 300);
  Strip->SetUserZoom(100);
  Strip->SetScheduleSelector(S.get());
  Rebuild();
  Strip->ScrollBox->RealignContent();
  TScrollBar* Bar = Strip->ScrollBox->VScrollBar();
  ASSERT_NE(Bar, nullptr);
  if (!Bar->Visible()) GTEST_SKIP() << "the scroll box shows no vertical bar here";
  Bar->SetValue(100);
  TDragObject Data;
  bool N = false, O = false, Nd = false;
  Strip->OnDragOverEx = [](TObject*, const TDragObject&, const TPointF&, int32_t, bool&, bool&, bool&) {};
  // The last position: 3 px below the strip's top edge, in the scroll box's coordinates.
  const TPointF P = Strip->ConvertLocalPointTo(Strip->ScrollBox, TPointF(10, 3));
  Strip->DoDragOver(Strip->ScrollBox, Data, P, 0, N, O, Nd);
  ASSERT_TRUE(Strip->DragScrollTimer->Enabled());
  Strip->DragScrollTimerTimer(nullptr);
  EXPECT_FLOAT_EQ(Bar->Value(), 89);
  // The bottom edge, 2 px above it: down by 12.
  Strip->DoDragOver(Strip->ScrollBox, Data, Strip->ConvertLocalPointTo(Strip->ScrollBox, TPointF(10, 298)), 0, N, O,
                    Nd);
  Strip->DragScrollTimerTimer(nullptr);
  EXPECT_FLOAT_EQ(Bar->Value(), 101);
  // Left the strip: the timer stops.
  Strip->DoDragLeave(nullptr);
  Strip->DragScrollTimerTimer(nullptr);
  EXPECT_FALSE(Strip->DragScrollTimer->Enabled());
  EXPECT_FLOAT_EQ(Bar->Value(), 101);
}

// The strip painted with the kit's styles: item headers, the live header over the top item
// and the next-item mark on the item of the schedule list's focused row.
TEST_F(ContiguousStrip, PictureOfTheStrip) {
  std::unique_ptr<TStyleBook> Kit, Controls;
  lmrtest::LoadKitStyles(Kit, Controls);
  auto Builder = std::make_unique<TkvSlideThumbnailBuilder>();
  Builder->Init(*FM);
  {
    lmrtest::TTestScene Scene;
    auto S2 = std::make_unique<TkvScheduleSelector>(nullptr);
    S2->SetBounds(0, 0, 400, 600);
    S2->SetThumbnailBuilder(Builder.get());
    S.swap(S2);
    S2.reset();
    ASSERT_TRUE(S->CreateNewSchedule());
    AddItem(ptSong, u"Amazing Grace", 3, 0);
    const int64_t B = AddItem(ptPresentation, u"Notices", 2, 1);
    AddItem(ptSong, u"Closing", 2, 2);
    Strip.reset(TFrame_ContiguousSelector::Create(nullptr));
    Strip->SetParent(&Scene);
    Strip->SetBounds(0, 0, 420, 700);
    Strip->SetScheduleSelector(S.get());
    Rebuild();
    Strip->SetUserZoom(0);  // every header in the picture
    S->SetSelectedIndex(S->DataSource()->GetIndex(B));
    Strip->UpdateNextItemMark();
    Strip->UpdateLiveHeader();
    ASSERT_EQ(GlyphName(FrameOf(B)->Glyph_Next), u"nextitem_on");
    EXPECT_EQ(Strip->Label_Title->Text(), u"Amazing Grace");
    TBitmap Target(420, 700);
    // Thumbnails come from the lists' handles: paint, let the builds finish, paint again.
    for (int32_t Round = 0; Round < 2; ++Round) {
      Scene.Canvas = Target.Canvas();
      ASSERT_TRUE(Scene.Canvas->BeginScene());
      Scene.Canvas->Clear(0xFFFFFFFF);
      Scene.UpdateRects = {TRectF(0, 0, 420, 700)};
      Scene.PaintUpdateRects();
      Scene.Canvas->EndScene();
      // Only the picture waits for them (nothing is asserted on the thumbnails).
      if (Round == 0)
        lmrtest::WaitUntil(
            [&] {
              while (CheckSynchronize(0)) {
              }
              return false;
            },
            std::chrono::milliseconds(2000));
    }
    const std::filesystem::path Dir = std::filesystem::current_path() / "test-output" / "schedule";
    std::filesystem::create_directories(Dir);
    Target.SaveToFile(UTF8ToUTF16((Dir / "contiguous-strip.png").string()));
    EXPECT_TRUE(std::filesystem::exists(Dir / "contiguous-strip.png"));
    Strip.reset();
    S.reset();
    Scene.DeleteChildren();
  }
  Builder.reset();
  lmrtest::FreeKitStyles(Kit, Controls);
}

}  // namespace
