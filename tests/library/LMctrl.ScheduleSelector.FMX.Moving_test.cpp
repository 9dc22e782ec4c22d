// The schedule list's moves on a new schedule: the one-step moves and drag moves of the worked
// examples, a move failing at each of its writes rolled back whole, and a seeded run of adds,
// deletes and moves against a model of the schedule; the previous and next item, following a
// presentation with the selection, the PowerPoint-slide guard.
#include "LMctrl.ScheduleSelector.FMX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "KV.SQLBase.h"
#include "ScheduleEditFixture.h"

namespace {

using namespace schedtest;

class ScheduleMove : public ScheduleEdit {
 protected:
  void SetUp() override {
    ScheduleEdit::SetUp();
    for (int32_t I = 0; I < 5; ++I) Item[I] = AddItem(ptPresentation, Format(u"%d", {I + 1}), 2 + I % 2, I);
    Refresh();
    S->SetModified(false);
  }
  // The items' titles in schedule order, and every order index contiguous from 0.
  String Order() {
    String R;
    for (const String& T : Titles()) R += T;
    return R;
  }
  void ExpectContiguous() {
    const std::vector<int64_t> Orders = ItemOrders();
    for (size_t I = 0; I < Orders.size(); ++I) EXPECT_EQ(Orders[I], int64_t(I)) << "item order indexes";
    for (int64_t P : Items()) {
      const std::vector<int64_t> SO = SlideOrders(P);
      for (size_t I = 0; I < SO.size(); ++I) EXPECT_EQ(SO[I], int64_t(I)) << "slide order indexes of " << P;
    }
  }
  std::vector<int64_t> Selected() {
    std::vector<int64_t> R;
    for (int32_t I = 1; I <= S->GetCount(); ++I)
      if (S->GetSelected(I)) R.push_back(DS().GetRowID(I));
    return R;
  }
  int64_t Item[5] = {};
};

TEST_F(ScheduleMove, OneStepMoves) {
  SelectOnly({Item[1], Item[3]});
  S->MoveSelectedItemsUp();
  EXPECT_EQ(Order(), u"21435");
  ExpectContiguous();
  EXPECT_TRUE(S->Modified());
  S->ExpandAllItems();
  EXPECT_EQ(Selected(), (std::vector<int64_t>{Item[1], Item[3]})) << "both stay selected";
  SelectOnly({Item[1], Item[0]});
  S->MoveSelectedItemsUp();
  EXPECT_EQ(Order(), u"21435") << "a block at the top stays";

  Refresh();
  SelectOnly({Item[0], Item[2]});
  S->MoveSelectedItemsDown();
  EXPECT_EQ(Order(), u"24153");
  ExpectContiguous();
  Refresh();
  SelectOnly({Item[4], Item[2]});
  S->MoveSelectedItemsDown();
  EXPECT_EQ(Order(), u"24153") << "the last two selected stay";

  // A slide one step up swaps with the slide above and marks its item.
  Refresh();
  const std::vector<int64_t> SL = SlidesOf(Item[1]);
  const String Rev = RevUID(Item[1]);
  SelectOnly({SlideRow(SL[1])});
  S->MoveSelectedItemsUp();
  EXPECT_EQ(SlidesOf(Item[1]), (std::vector<int64_t>{SL[1], SL[0], SL[2]}));
  ExpectContiguous();
  EXPECT_NE(RevUID(Item[1]), Rev);
}

// The drag moves of the worked examples, each from the same five items (two or three slides).
TEST_F(ScheduleMove, DragMoves) {
  const std::vector<int64_t> S3 = SlidesOf(Item[2]), S1 = SlidesOf(Item[0]), S2 = SlidesOf(Item[1]),
                             S5 = SlidesOf(Item[4]);
  // Items 2 and 4 before item 1.
  SelectOnly({Item[1], Item[3]});
  DragAt(IndexOf(Item[0]), 0.1f, dmNew);
  S->MoveSelectedItems(S->DragIndex());
  EXPECT_EQ(Order(), u"24135");
  ExpectContiguous();
  EXPECT_TRUE(S->Modified());

  // All slides of item 3 dragged before item 5: a new item with those slides.
  Refresh();
  ASSERT_EQ(S3.size(), 2u);
  SelectOnly({SlideRow(S3[0]), SlideRow(S3[1])});
  DragAt(IndexOf(Item[4]), 0.1f, dmNew);
  S->MoveSelectedItems(S->DragIndex());
  ASSERT_EQ(Titles().size(), 5u);
  EXPECT_EQ(Order(), u"24135");
  const int64_t New = Items()[3];
  EXPECT_NE(New, Item[2]);
  EXPECT_EQ(SlidesOf(New), S3) << "the slides keep their row ids";
  EXPECT_EQ(DB().ExecSQLResultInt(SQLFormat(u"SELECT count(*) FROM presentation WHERE rowid=%d", {Item[2]})), 0);
  ExpectContiguous();
  S->ExpandAllItems();
  EXPECT_NE(std::find(Selected().begin(), Selected().end(), New), Selected().end()) << "the new item is selected";

  // Items 1 and 2 into item 5 before its second slide.
  Refresh();
  SelectOnly({Item[1], Item[0]});
  DragAt(IndexOf(SlideRow(S5[1])), 0.3f, dmNode);
  S->MoveSelectedItems(S->DragIndex());
  EXPECT_EQ(Order(), u"435");
  std::vector<int64_t> Into{S5[0]};
  Into.insert(Into.end(), S2.begin(), S2.end());
  Into.insert(Into.end(), S1.begin(), S1.end());
  Into.push_back(S5[1]);
  EXPECT_EQ(SlidesOf(Item[4]), Into) << "in list order at the slide position, with their row ids";
  ExpectContiguous();

  // A target among the moved items changes nothing.
  Refresh();
  S->SetModified(false);
  const String Before = Order();
  SelectOnly({Item[3], Item[4]});
  DragAt(IndexOf(Item[4]) + 1, 0.3f, dmNode);
  S->MoveSelectedItems(S->DragIndex());
  EXPECT_EQ(Order(), Before);
  EXPECT_FALSE(S->Modified());
}

// The row-id form: Index -1 leaves the moved rows unselected; otherwise they are selected.
TEST_F(ScheduleMove, IndexMinusOneKeepsNoSelection) {
  for (int32_t Index : {-1, 1}) {
    SCOPED_TRACE(Index);
    Refresh();
    SelectOnly({Item[4]});
    S->SetDropMode(true, false, false);
    S->MoveSelectedItems(*ListOf({Item[0]}), Item[3], 0, Index);
    S->ExpandAllItems();
    const std::vector<int64_t> Sel = Selected();
    EXPECT_EQ(std::find(Sel.begin(), Sel.end(), Item[0]) != Sel.end(), Index != -1);
    ExpectContiguous();
  }
}

// Each write of a move failing in turn: the move is gone whole, the list shows the schedule
// as it was, the failure reaches the caller; then the move without a failure.
TEST_F(ScheduleMove, AFailingMoveIsRolledBackWhole) {
  DB().ExecSQL(u"CREATE TABLE fault (n integer, at integer)");
  DB().ExecSQL(u"INSERT INTO fault VALUES (0, 0)");
  for (const char16_t* Table : {u"presentation", u"slide"})
    for (const char16_t* Op : {u"INSERT", u"UPDATE", u"DELETE"})
      DB().ExecSQL(
          SQLFormat(u"CREATE TRIGGER fault_%s_%s BEFORE %s ON %s BEGIN UPDATE fault SET n=n+1; "
                    u"SELECT RAISE(ABORT, 'disk full') WHERE (SELECT n=at FROM fault); END",
                    {String(Op), String(Table), String(Op), String(Table)}));
  const std::vector<int64_t> S1 = SlidesOf(Item[0]), S4 = SlidesOf(Item[3]);
  const struct {
    const char* Name;
    std::function<void()> Move;
  } Cases[] = {
      {"items before the first",
       [&] {
         SelectOnly({Item[1], Item[3]});
         S->SetDropMode(true, false, false);
         S->MoveSelectedItems(*ListOf({Item[1], Item[3]}), Item[0], 0, 1);
       }},
      {"a slide into another item",
       [&] {
         SelectOnly({SlideRow(S1[1])});
         S->SetDropMode(false, false, true);
         S->MoveSelectedItems(*ListOf({SlideRow(S1[1])}), Item[3], S4[1], 1);
       }},
      {"two items merged into a third",
       [&] {
         SelectOnly({Item[1], Item[2]});
         S->SetDropMode(false, false, true);
         S->MoveSelectedItems(*ListOf({Item[1], Item[2]}), Item[4], 0, 1);
       }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::vector<int64_t> ItemsBefore = Items();
    std::map<int64_t, std::vector<int64_t>> SlidesBefore;
    for (int64_t P : ItemsBefore) SlidesBefore[P] = SlidesOf(P);
    int32_t Failures = 0;
    for (int32_t N = 1; N < 200; ++N) {
      Refresh();
      S->SetModified(false);
      DB().ExecSQL(SQLFormat(u"UPDATE fault SET n=0, at=%d", {N}));
      try {
        C.Move();
      } catch (const std::exception&) {
        ++Failures;
        EXPECT_EQ(Items(), ItemsBefore) << N;
        for (int64_t P : ItemsBefore) EXPECT_EQ(SlidesOf(P), SlidesBefore[P]) << N;
        ExpectContiguous();
        EXPECT_FALSE(S->Modified()) << N;
        EXPECT_EQ(S->PresentationCount(), int32_t(ItemsBefore.size())) << "the list was refreshed";
        continue;
      }
      break;
    }
    EXPECT_GT(Failures, 2);
    DB().ExecSQL(u"UPDATE fault SET n=0, at=0");
    const bool Moved = Items() != ItemsBefore || SlidesOf(Item[3]) != SlidesBefore[Item[3]] ||
                       SlidesOf(Item[4]) != SlidesBefore[Item[4]];
    EXPECT_TRUE(Moved) << "the move went through once nothing failed";
    ExpectContiguous();
  }
}

// Previous and next item from a slide row; the PowerPoint-slide guard.
TEST_F(ScheduleMove, NavigationAndThePowerPointGuard) {
  const std::vector<int64_t> S3 = SlidesOf(Item[2]);
  S->SetSelectedIndex(IndexOf(SlideRow(S3[1])));
  S->Prev();
  EXPECT_EQ(S->SelectedIndex(), IndexOf(Item[1]));
  S->Next();
  S->Next();
  EXPECT_EQ(S->SelectedIndex(), IndexOf(Item[3]));
  S->SetSelectedIndex(IndexOf(Item[4]));
  S->Next();
  EXPECT_EQ(S->SelectedIndex(), IndexOf(Item[4])) << "the last item stays";
  EXPECT_FALSE(S->CanDuplicateSlides());
  S->SetSelectedIndex(IndexOf(SlideRow(S3[0])));
  EXPECT_TRUE(S->CanDuplicateSlides());

  const int64_t Ppt = AddItem(ptPowerPoint, u"Deck", 2, 5);
  Refresh();
  const std::vector<int64_t> SP = SlidesOf(Ppt);
  S->SetSelectedIndex(IndexOf(SlideRow(SP[0])));
  EXPECT_TRUE(S->IsPowerPointSlideSelected());
  EXPECT_FALSE(S->CanDelete());
  EXPECT_FALSE(S->CanDragLow());
  S->SetSelected(IndexOf(Ppt), true);
  EXPECT_FALSE(S->IsPowerPointSlideSelected()) << "its item row is selected too";
  EXPECT_TRUE(S->CanDelete());
  S->SetSelectedIndex(IndexOf(Ppt));
  EXPECT_FALSE(S->IsPowerPointSlideSelected());
}

// Slides dropped onto a slide of their own item go before it, with contiguous indexes; onto
// their own item row nothing moves.
TEST_F(ScheduleMove, SlidesOntoTheirOwnItem) {
  const std::vector<int64_t> SL = SlidesOf(Item[1]);
  S->SetDropMode(false, true, false);
  S->MoveSelectedItems(*ListOf({SlideRow(SL[2])}), Item[1], SL[1], 1);
  EXPECT_EQ(SlidesOf(Item[1]), (std::vector<int64_t>{SL[0], SL[2], SL[1]}));
  ExpectContiguous();
  Refresh();
  S->SetModified(false);
  S->SetDropMode(false, true, false);
  S->MoveSelectedItems(*ListOf({SlideRow(SL[0])}), Item[1], 0, 1);
  EXPECT_EQ(SlidesOf(Item[1]), (std::vector<int64_t>{SL[0], SL[2], SL[1]}));
  EXPECT_EQ(Order(), u"12345");
  EXPECT_FALSE(S->Modified());
}

// Following a presentation: its selected slides' rows, its current slide focused; without a
// selected slide its item row.
TEST_F(ScheduleMove, UpdateSelectedFollowsAPresentation) {
  S->SetSelectedIndex(IndexOf(Item[1]));
  TkvPresentation* Cached = S->LockPresentation();
  ASSERT_NE(Cached, nullptr);
  S->UnLockPresentation();
  std::unique_ptr<TkvPresentation> P = S->LoadFromScheduleDB(Item[1]);
  ASSERT_NE(P, nullptr);
  const std::vector<int64_t> SL = SlidesOf(Item[1]);
  for (int32_t I = 0; I < P->SlideCount(); ++I) P->Slides(I)->SetSelected(I != 1);
  P->SetCurrentSlideNum(3);
  S->UpdateSelected(P.get());
  EXPECT_EQ(Selected(), (std::vector<int64_t>{SlideRow(SL[0]), SlideRow(SL[2])}));
  EXPECT_EQ(S->SelectedIndex(), IndexOf(SlideRow(SL[2])));
  // A copy whose slides have no rows in the list: its item row.
  auto Fresh = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  Fresh->Setdbid(Item[1]);
  lmrtest::AddSlide(Fresh.get(), u"unsaved");
  ASSERT_NE(S->LockPresentation(), nullptr);
  S->UnLockPresentation();
  S->UpdateSelected(Fresh.get());
  EXPECT_EQ(Selected(), (std::vector<int64_t>{Item[1]}));
  EXPECT_EQ(S->SelectedIndex(), IndexOf(Item[1]));
}

// The selected slides copied after the last selected one, the item written back in place.
TEST_F(ScheduleMove, DuplicateSlides) {
  const std::vector<int64_t> SL = SlidesOf(Item[1]);
  ASSERT_EQ(SL.size(), 3u);
  SelectOnly({SlideRow(SL[0]), SlideRow(SL[1])});
  ASSERT_TRUE(S->CanDuplicateSlides());
  S->DuplicateSlides();
  const std::vector<int64_t> After = SlidesOf(Item[1]);
  ASSERT_EQ(After.size(), 5u);
  EXPECT_EQ(Items()[1], Item[1]) << "in place";
  EXPECT_EQ(std::vector<int64_t>(After.begin(), After.begin() + 2), (std::vector<int64_t>{SL[0], SL[1]}));
  ExpectContiguous();
  EXPECT_EQ(Order(), u"12345");
}

// An outside drop of one package without a schedule opens it; with a schedule its items are
// added. The check view's box under a press toggles the row's tick.
TEST_F(ScheduleMove, DropsAndTheCheckBox) {
  ASSERT_TRUE(S->SaveScheduleAs(UTF8ToUTF16(lmrtest::MakeTempDir("drop") + "/morning.lmsx"), false));
  const String Package = S->FileName();
  ASSERT_TRUE(S->CloseSchedule());
  ASSERT_FALSE(S->Active());
  ASSERT_TRUE(FileExists(Package));
  TDragObject Data;
  Data.Files = {Package};
  S->DragDrop(Data, TPointF(10, 10));
  ASSERT_TRUE(S->Active()) << (Shown.empty() ? std::string() : UTF16ToUTF8(Shown.back()));
  EXPECT_EQ(S->FileName(), Package);
  EXPECT_EQ(Order(), u"12345");
  S->SetDropMode(true, false, false);
  S->DragDrop(Data, TPointF(10, 10));
  EXPECT_EQ(Order(), u"1234512345");
  S->SetModified(false);
  ASSERT_TRUE(S->CloseSchedule());

  auto Check = std::make_unique<TkvScheduleSelector>(nullptr);
  Check->SetScheduleCheckView(true);
  Check->SetBounds(0, 0, 400, 900);
  ASSERT_TRUE(Check->OpenSchedule(Package));
  Check->RefreshDataInline(nullptr);
  Check->UpdateLayoutFull();
  int32_t Changes = 0;
  Check->SetOnCheckChange([&](TObject*) { ++Changes; });
  TkvSelectorView* View = Check->ActiveLayout()->FindView(u"Presentation");
  ASSERT_NE(View, nullptr);
  TkvSelectorContainer* Box = View->GetItemByName(u"checkbox");
  ASSERT_NE(Box, nullptr);
  const TRectF R = Box->GetClientRect(2);
  const TPointF At((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
  Check->MouseDown(TMouseButton::mbLeft, {}, At.X, At.Y);
  Check->MouseUp(TMouseButton::mbLeft, {}, At.X, At.Y);
  EXPECT_EQ(Changes, 1);
  ASSERT_EQ(Check->ScheduleCheckList()->Count(), 1);
  EXPECT_EQ(static_cast<int64_t>(Check->ScheduleCheckList()->Items()[0]), Check->DataSourceSchedule()->GetRowID(2));
  Check->MouseDown(TMouseButton::mbLeft, {}, At.X, At.Y);
  Check->MouseUp(TMouseButton::mbLeft, {}, At.X, At.Y);
  EXPECT_EQ(Check->ScheduleCheckList()->Count(), 0) << "a second press unticks it";
}

// The check view's action button: a press on a row's button reports the row and the button's
// rectangle in form coordinates and changes no tick; a row whose caption is empty shows no
// button and a press there reports nothing; without a handler nothing is reported.
TEST_F(ScheduleMove, TheCheckViewsActionButtonReportsItsRowAndRectangle) {
  ASSERT_TRUE(S->SaveScheduleAs(UTF8ToUTF16(lmrtest::MakeTempDir("action") + "/evening.lmsx"), false));
  const String Package = S->FileName();
  ASSERT_TRUE(S->CloseSchedule());
  auto Check = std::make_unique<TkvScheduleSelector>(nullptr);
  Check->SetScheduleCheckView(true);
  Check->SetBounds(30, 40, 400, 900);
  ASSERT_TRUE(Check->OpenSchedule(Package));
  // Items 2 and 4 have a caption; the others none.
  std::vector<int64_t> WithCaption;
  Check->SetOnGetActionStr([&](TObject*, int64_t RowID, String& Caption) {
    if (std::find(WithCaption.begin(), WithCaption.end(), RowID) != WithCaption.end()) Caption = u"Update Schedule";
  });
  Check->RefreshDataInline(nullptr);
  WithCaption = {Check->DataSourceSchedule()->GetRowID(2), Check->DataSourceSchedule()->GetRowID(4)};
  Check->RefreshDataInline(nullptr);
  Check->UpdateLayoutFull();
  std::vector<std::pair<int64_t, TRectF>> Reports;
  Check->SetOnActionToggle([&](TObject*, int64_t RowID, const TRectF& R) { Reports.push_back({RowID, R}); });
  TkvSelectorView* View = Check->ActiveLayout()->FindView(u"Presentation");
  ASSERT_NE(View, nullptr);
  TkvSelectorContainer* Box = View->GetItemByName(u"action");
  ASSERT_NE(Box, nullptr);
  const auto Press = [&](int32_t Index) {
    View->AlignItem(Index);
    const TRectF R = Box->GetClientRect(Index);
    const TPointF At((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
    Check->MouseDown(TMouseButton::mbLeft, {}, At.X, At.Y);
    Check->MouseUp(TMouseButton::mbLeft, {}, At.X, At.Y);
    return R;
  };
  const TRectF R2 = Press(2);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].first, Check->DataSourceSchedule()->GetRowID(2));
  EXPECT_EQ(Reports[0].second, TRectF(R2.Left + 30, R2.Top + 40, R2.Right + 30, R2.Bottom + 40)) << "form coordinates";
  EXPECT_EQ(Check->ScheduleCheckList()->Count(), 0) << "the button is not the check box";
  Press(3);
  EXPECT_EQ(Reports.size(), 1u) << "no caption, no button";
  Press(4);
  ASSERT_EQ(Reports.size(), 2u);
  EXPECT_EQ(Reports[1].first, Check->DataSourceSchedule()->GetRowID(4));
  Check->SetOnActionToggle(nullptr);
  Press(2);
  EXPECT_EQ(Reports.size(), 2u);
}

// 200 seeded adds, deletes and moves against a model of the schedule (items in order, each
// with its slides): after each, the rows are the model's, row ids kept, order indexes
// contiguous from 0.
TEST_F(ScheduleEdit, SeededAddsDeletesAndMovesMatchAModel) {
  struct TItem {
    int64_t ID;
    std::vector<int64_t> Slides;
  };
  std::mt19937 Rng(20261231);
  const auto Pick = [&](size_t N) { return static_cast<size_t>(Rng() % N); };
  std::vector<TItem> Model;
  for (int32_t I = 0; I < 4; ++I) {
    const int64_t ID = AddItem(ptPresentation, Format(u"seed %d", {I}), 1 + int32_t(Pick(3)), I);
    Model.push_back({ID, SlidesOf(ID)});
  }
  const auto Subset = [&](size_t N, size_t Min, size_t Max) {
    std::vector<size_t> All(N);
    for (size_t I = 0; I < N; ++I) All[I] = I;
    std::shuffle(All.begin(), All.end(), Rng);
    All.resize(Min + Pick(Max - Min + 1));
    std::sort(All.begin(), All.end());
    return All;
  };
  // [unselected before At] + selected + [unselected from At], positions in Rows.
  const auto Insert = [](const std::vector<int64_t>& Rows, const std::vector<size_t>& Sel, size_t At) {
    std::vector<int64_t> Moved, Before, After;
    for (size_t I = 0; I < Rows.size(); ++I) {
      if (std::find(Sel.begin(), Sel.end(), I) != Sel.end())
        Moved.push_back(Rows[I]);
      else
        (I < At ? Before : After).push_back(Rows[I]);
    }
    Before.insert(Before.end(), Moved.begin(), Moved.end());
    Before.insert(Before.end(), After.begin(), After.end());
    return Before;
  };
  // One step of each selected row past its unselected neighbour, as the list swaps them.
  const auto Step = [](const std::vector<int64_t>& Rows, const std::vector<size_t>& Sel, bool Down) {
    std::vector<int32_t> Ord(Rows.size());
    for (size_t I = 0; I < Rows.size(); ++I) Ord[I] = int32_t(I);
    const auto IsSel = [&](size_t I) { return std::find(Sel.begin(), Sel.end(), I) != Sel.end(); };
    for (size_t K = 0; K < Sel.size(); ++K) {
      const size_t I = Down ? Sel[Sel.size() - 1 - K] : Sel[K];
      ptrdiff_t J = ptrdiff_t(I) + (Down ? 1 : -1);
      while (J >= 0 && J < ptrdiff_t(Rows.size()) && IsSel(size_t(J))) J += Down ? 1 : -1;
      if (J >= 0 && J < ptrdiff_t(Rows.size())) std::swap(Ord[I], Ord[size_t(J)]);
    }
    std::vector<int64_t> R(Rows.size());
    for (size_t I = 0; I < Rows.size(); ++I) R[size_t(Ord[I])] = Rows[I];
    return R;
  };
  const auto ItemIDs = [&] {
    std::vector<int64_t> R;
    for (const TItem& T : Model) R.push_back(T.ID);
    return R;
  };
  const auto Find = [&](int64_t ID) {
    return std::find_if(Model.begin(), Model.end(), [ID](const TItem& T) { return T.ID == ID; });
  };
  const auto NewItemID = [&] {
    for (int64_t ID : Items())
      if (Find(ID) == Model.end()) return ID;
    return int64_t(0);
  };
  const auto Reorder = [&](const std::vector<int64_t>& IDs) {
    std::vector<TItem> R;
    for (int64_t ID : IDs) R.push_back(*Find(ID));
    Model = R;
  };

  for (int32_t Round = 0; Round < 200; ++Round) {
    Refresh();
    const size_t N = Model.size();
    const size_t Op = N < 2 ? 0 : Pick(10);
    SCOPED_TRACE(testing::Message() << "round " << Round << " op " << Op);
    if (Op <= 1) {
      // An item added before item At (or at the end).
      const size_t At = Pick(N + 1);
      auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
      P->SetUID(Format(u"ADD-%d", {Round}));
      P->SetTitle(Format(u"add %d", {Round}));
      for (size_t I = 0, K = 1 + Pick(3); I < K; ++I) lmrtest::AddSlide(P.get(), Format(u"A%d-%d", {Round, int(I)}));
      S->SetDropMode(true, false, false);
      S->AddPresentation(P.get(), At < N ? IndexOf(Model[At].ID) : S->GetCount() + 1);
      const int64_t ID = NewItemID();
      ASSERT_NE(ID, 0);
      Model.insert(Model.begin() + ptrdiff_t(At), TItem{ID, SlidesOf(ID)});
    } else if (Op == 2) {
      std::vector<size_t> Sel = Subset(N, 1, std::min<size_t>(2, N - 1));
      std::shuffle(Sel.begin(), Sel.end(), Rng);
      std::vector<int64_t> Rows;
      for (size_t I : Sel) Rows.push_back(Model[I].ID);
      S->DeleteRows(*ListOf(Rows));
      for (int64_t ID : Rows) Model.erase(Find(ID));
    } else if (Op == 3 || Op == 5 || Op == 7) {
      // Slides of one item: deleted (never all), one step up or down, or dragged within it.
      TItem& T = Model[Pick(N)];
      const size_t K = T.Slides.size();
      if (K < 2) continue;
      const std::vector<size_t> Sel = Subset(K, 1, K - 1);
      std::vector<int64_t> Rows;
      for (size_t I : Sel) Rows.push_back(SlideRow(T.Slides[I]));
      if (Op == 3) {
        S->DeleteRows(*ListOf(Rows));
        std::vector<int64_t> Left;
        for (size_t I = 0; I < K; ++I)
          if (std::find(Sel.begin(), Sel.end(), I) == Sel.end()) Left.push_back(T.Slides[I]);
        T.Slides = Left;
      } else if (Op == 5) {
        const bool Down = Pick(2) == 1;
        SelectOnly(Rows);
        Down ? S->MoveSelectedItemsDown() : S->MoveSelectedItemsUp();
        T.Slides = Step(T.Slides, Sel, Down);
      } else {
        const size_t At = Pick(K + 1);
        S->SetDropMode(false, false, true);
        S->MoveSelectedItems(*ListOf(Rows), T.ID, At < K ? T.Slides[At] : 0, 1);
        T.Slides = Insert(T.Slides, Sel, At);
      }
    } else if (Op == 4) {
      const std::vector<size_t> Sel = Subset(N, 1, N - 1);
      std::vector<int64_t> Rows;
      for (size_t I : Sel) Rows.push_back(Model[I].ID);
      const bool Down = Pick(2) == 1;
      SelectOnly(Rows);
      Down ? S->MoveSelectedItemsDown() : S->MoveSelectedItemsUp();
      Reorder(Step(ItemIDs(), Sel, Down));
    } else if (Op == 6) {
      // Items dragged before item At (or to the end).
      const std::vector<size_t> Sel = Subset(N, 1, N - 1);
      std::vector<int64_t> Rows;
      for (size_t I : Sel) Rows.push_back(Model[I].ID);
      const size_t At = Pick(N + 1);
      S->SetDropMode(true, false, false);
      S->MoveSelectedItems(*ListOf(Rows), At < N ? Model[At].ID : 0, 0, 1);
      Reorder(Insert(ItemIDs(), Sel, At));
    } else if (Op == 8) {
      // Slides of one item into another item, or out to a new item before item At.
      const size_t Src = Pick(N);
      const size_t K = Model[Src].Slides.size();
      const std::vector<size_t> Sel = Subset(K, 1, K);
      std::vector<int64_t> Rows, Moved;
      for (size_t I : Sel) {
        Rows.push_back(SlideRow(Model[Src].Slides[I]));
        Moved.push_back(Model[Src].Slides[I]);
      }
      std::vector<int64_t> Left;
      for (size_t I = 0; I < K; ++I)
        if (std::find(Sel.begin(), Sel.end(), I) == Sel.end()) Left.push_back(Model[Src].Slides[I]);
      const int64_t SrcID = Model[Src].ID;
      if (Pick(2) == 0) {
        size_t Dst = Pick(N - 1);
        if (Dst >= Src) ++Dst;
        TItem& D = Model[Dst];
        const size_t At = Pick(D.Slides.size() + 1);
        S->SetDropMode(false, false, true);
        S->MoveSelectedItems(*ListOf(Rows), D.ID, At < D.Slides.size() ? D.Slides[At] : 0, 1);
        D.Slides.insert(D.Slides.begin() + ptrdiff_t(At), Moved.begin(), Moved.end());
      } else {
        const size_t At = Pick(N + 1);
        S->SetDropMode(true, false, false);
        S->MoveSelectedItems(*ListOf(Rows), At < N ? Model[At].ID : 0, 0, 1);
        const int64_t ID = NewItemID();
        ASSERT_NE(ID, 0);
        Model.insert(Model.begin() + ptrdiff_t(At), TItem{ID, Moved});
      }
      auto It = Find(SrcID);
      It->Slides = Left;
      if (Left.empty()) Model.erase(It);
    } else {
      // Items merged into another item at one of its slides (or its end).
      const size_t Dst = Pick(N);
      std::vector<size_t> Others;
      for (size_t I = 0; I < N; ++I)
        if (I != Dst) Others.push_back(I);
      std::shuffle(Others.begin(), Others.end(), Rng);
      Others.resize(1 + Pick(std::min<size_t>(2, Others.size())));
      std::sort(Others.begin(), Others.end());
      std::vector<int64_t> Rows, Merged;
      for (size_t I : Others) {
        Rows.push_back(Model[I].ID);
        Merged.insert(Merged.end(), Model[I].Slides.begin(), Model[I].Slides.end());
      }
      const int64_t DstID = Model[Dst].ID;
      const std::vector<int64_t> DS0 = Model[Dst].Slides;
      const size_t At = Pick(DS0.size() + 1);
      S->SetDropMode(false, false, true);
      S->MoveSelectedItems(*ListOf(Rows), DstID, At < DS0.size() ? DS0[At] : 0, 1);
      std::vector<int64_t> NewSlides = DS0;
      NewSlides.insert(NewSlides.begin() + ptrdiff_t(At), Merged.begin(), Merged.end());
      for (int64_t ID : Rows) Model.erase(Find(ID));
      Find(DstID)->Slides = NewSlides;
    }
    ASSERT_EQ(Items(), ItemIDs());
    for (const TItem& T : Model) ASSERT_EQ(SlidesOf(T.ID), T.Slides) << "slides of " << T.ID;
    const std::vector<int64_t> Orders = ItemOrders();
    for (size_t I = 0; I < Orders.size(); ++I) ASSERT_EQ(Orders[I], int64_t(I));
    for (const TItem& T : Model) {
      const std::vector<int64_t> SO = SlideOrders(T.ID);
      for (size_t I = 0; I < SO.size(); ++I) ASSERT_EQ(SO[I], int64_t(I)) << "slide order of " << T.ID;
    }
  }
}

}  // namespace
