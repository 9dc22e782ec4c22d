#include "KVctrl.Header.FMX.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FMX.Forms.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.Messages.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KitTestStyles.h"
#include "System.Thread.h"
#include "TestScene.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::TTestScene;

class KvHeader : public ::testing::Test {
 protected:
  void SetUp() override {
    lmrtest::LoadKitStyles(Kit, Controls);
    Header = new TkvHeader(nullptr);
    Header->SetParent(&Scene);
    Header->SetBounds(0, 0, 400, 26);
    Header->OnColumnSort = [this](TkvHeader*, TkvHeaderColumn* C) { Sorted.push_back(Name(C)); };
    Header->OnColumnDrag = [this](TkvHeader*, int32_t From, int32_t To) { Drops.push_back({From, To}); };
  }
  void TearDown() override {
    Scene.DeleteChildren();
    lmrtest::FreeKitStyles(Kit, Controls);
  }

  TkvHeaderColumn* Add(const String& Text, float Width) {
    auto* C = new TkvHeaderColumn(nullptr);
    C->SetText(Text);
    C->SetWidth(Width);
    C->SetParent(Header);
    return C;
  }
  // A (100), B (60), C (80) from x = 0.
  void ThreeColumns() {
    A = Add(u"A", 100);
    B = Add(u"B", 60);
    C = Add(u"C", 80);
  }
  static std::string Name(TkvHeaderColumn* Col) { return Col ? UTF16ToUTF8(Col->Text()) : "-"; }
  std::string Order() const {
    std::string R;
    for (int32_t I = 0; I < Header->Count(); ++I) {
      TkvHeaderColumn* Col = Header->GetHeaderColumn(I);
      R += Col == Header->EmptyColumn() ? "_" : Name(Col);
    }
    return R;
  }
  void Paint() { Scene.Controls.PaintRects(nullptr, {}); }
  void Move(float X, float Y, TShiftState Shift = {ssLeft}) {
    Platform.Mouse->MousePos = TPointF(X, Y);
    Scene.Controls.MouseMove(Shift, X, Y);
  }
  void Press(float X, float Y) {
    Move(X, Y, {});
    Scene.Controls.MouseDown(mbLeft, {ssLeft}, X, Y);
  }
  void Release(float X, float Y) {
    Platform.Mouse->MousePos = TPointF(X, Y);
    Scene.Controls.MouseUp(mbLeft, {}, X, Y);
    Platform.Timers->Advance(300);  // past the button's swallowed-press window
  }
  // A press at X and the movement of 7 units (to the right, or left with Left) that
  // starts a drag.
  void StartDrag(float X, float Y, bool Left = false) {
    Press(X, Y);
    Move(Left ? X - 7 : X + 7, Y);
  }
  void ClickAt(float X, float Y) {
    Press(X, Y);
    Release(X, Y);
  }

  TFakePlatform Platform;
  TTestScene Scene;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  TkvHeader* Header = nullptr;
  TkvHeaderColumn* A = nullptr;
  TkvHeaderColumn* B = nullptr;
  TkvHeaderColumn* C = nullptr;
  std::vector<std::string> Sorted;
  std::vector<std::pair<int32_t, int32_t>> Drops;
};

TEST_F(KvHeader, ColumnsAreLaidOutLeftToRightWithTheFillerTakingTheRest) {
  ThreeColumns();
  EXPECT_EQ(Header->Count(), 3) << "the background column and the filler are no columns";
  EXPECT_EQ(Header->BKColumn()->Index(), 0);
  EXPECT_EQ(Header->BKColumn()->BoundsRect(), TRectF(0, 0, 400, 26));
  EXPECT_FLOAT_EQ(A->Position()->X(), 0);
  EXPECT_FLOAT_EQ(B->Position()->X(), 100);
  EXPECT_FLOAT_EQ(C->Position()->X(), 160);
  EXPECT_FLOAT_EQ(C->Height(), 26);
  EXPECT_EQ(Header->LastColumn()->BoundsRect(), TRectF(240, 0, 400, 26));
  EXPECT_EQ(A->Options(), DefaultHeaderColumnOptions);
  EXPECT_EQ(A->Options().ToBits(), 47u);
  EXPECT_EQ(A->StyleLookup(), u"kv.headercolumn.style");
  Paint();
  EXPECT_NE(A->ResourceLink(), nullptr) << "kv.headercolumn.style is in the control styles";
  TFmxObject* Sorting = A->FindStyleResource(u"Sorting");
  EXPECT_NE(Sorting, nullptr);

  // A hidden column keeps its index but takes no room; the layout closes the gap.
  B->SetVisible(false);
  EXPECT_EQ(B->ColumnIndex(), 1);
  EXPECT_TRUE(B->Options().Contains(hcoHidden));
  EXPECT_FLOAT_EQ(C->Position()->X(), 100);
  EXPECT_EQ(Header->LastColumn()->BoundsRect(), TRectF(180, 0, 400, 26));

  // Columns past the right edge leave the filler no width.
  B->SetVisible(true);
  C->SetWidth(500);
  EXPECT_FLOAT_EQ(Header->LastColumn()->Width(), 0);
}

TEST_F(KvHeader, TheGroupNameFollowsTheHeadersName) {
  ThreeColumns();
  Header->SetName(u"Songs");
  EXPECT_EQ(A->GroupName(), u"hig_Songs");
  EXPECT_TRUE(A->StaysSelected());
  TkvHeaderColumn* D = Add(u"D", 40);
  EXPECT_EQ(D->GroupName(), u"hig_Songs") << "a column added later joins the group";
}

TEST_F(KvHeader, WidthNeverGoesBelowTheMinimumByCodeOrByTheStrips) {
  ThreeColumns();
  A->SetWidth(10);
  EXPECT_FLOAT_EQ(A->Width(), 25);
  A->SetWidth(100);
  int32_t Resizes = 0;
  std::vector<TkvHeaderColumnTrackState> Track;
  Header->OnColumnResize = [&](TkvHeader*, TkvHeaderColumn*) { ++Resizes; };
  Header->OnColumnTrack = [&](TkvHeader*, TkvHeaderColumn*, float&, TkvHeaderColumnTrackState S, bool&) {
    Track.push_back(S);
  };
  int32_t SizeBegins = 0;
  int32_t SizeEnds = 0;
  const int32_t BeginId = TMessageManager::DefaultManager().SubscribeToMessage<TkvMessageSizeBegin>(
      [&](TObject*, TMessageBase*) { ++SizeBegins; });
  const int32_t EndId = TMessageManager::DefaultManager().SubscribeToMessage<TkvMessageSizeEnd>(
      [&](TObject*, TMessageBase*) { ++SizeEnds; });

  // A's right strip is its last 3 units: drag it from 99 to 150 (the width is the mouse's
  // distance from A's left edge), then far left of A.
  Press(99, 10);
  EXPECT_EQ(Scene.GetCaptured(), static_cast<IControl*>(A->Splitter())) << "the strip captures the mouse";
  Move(150, 10);
  EXPECT_FLOAT_EQ(A->Width(), 150);
  EXPECT_FLOAT_EQ(B->Position()->X(), 150) << "the header realigns at each step";
  Move(-40, 10);
  EXPECT_FLOAT_EQ(A->Width(), 25);
  Release(-40, 10);
  EXPECT_EQ(Resizes, 2);
  EXPECT_EQ(Track,
            (std::vector<TkvHeaderColumnTrackState>{ctsTrackBegin, ctsTrackResize, ctsTrackResize, ctsTrackEnd}));
  EXPECT_EQ(SizeBegins, 1);
  EXPECT_EQ(SizeEnds, 1);
  EXPECT_TRUE(Sorted.empty()) << "resizing is no click";

  // The track handler can change a step or refuse it.
  Header->OnColumnTrack = [](TkvHeader*, TkvHeaderColumn*, float& W, TkvHeaderColumnTrackState S, bool& Allow) {
    if (S == ctsTrackResize) {
      if (W > 70) Allow = false;
      W = std::min(W, 60.0f);
    }
  };
  A->SetWidth(50);
  Press(49, 10);
  Move(80, 10);  // refused
  EXPECT_FLOAT_EQ(A->Width(), 50);
  Move(65, 10);  // cut to 60 by the handler
  EXPECT_FLOAT_EQ(A->Width(), 60);
  Release(65, 10);
  TMessageManager::DefaultManager().Unsubscribe<TkvMessageSizeBegin>(BeginId);
  TMessageManager::DefaultManager().Unsubscribe<TkvMessageSizeEnd>(EndId);
}

TEST_F(KvHeader, TheLeftStripResizesTheLeftNeighbour) {
  ThreeColumns();
  EXPECT_FALSE(A->LeftSplitter()->HitTest()) << "nothing left of the first column to resize";
  EXPECT_TRUE(B->LeftSplitter()->HitTest());
  // B's left strip spans 100 ... 103; its right strip 157 ... 160.
  Press(101, 10);
  Move(131, 10);
  Release(131, 10);
  EXPECT_FLOAT_EQ(A->Width(), 131);
  EXPECT_FLOAT_EQ(B->Width(), 60);
  EXPECT_FLOAT_EQ(B->Position()->X(), 131);
  // The filler's left strip resizes the last column.
  const float CRight = C->Position()->X() + C->Width();
  Press(CRight + 1, 10);
  Move(CRight + 21, 10);
  Release(CRight + 21, 10);
  EXPECT_FLOAT_EQ(C->Width(), 101);
  // A column that may not be resized gives its right neighbour no left strip.
  A->SetOptions(TkvHeaderColumnOptions(DefaultHeaderColumnOptions).Exclude(hcoResizable));
  EXPECT_FALSE(A->Splitter()->HitTest());
  EXPECT_FALSE(B->LeftSplitter()->HitTest());
}

TEST_F(KvHeader, ClicksSortAndReverseOncePerChange) {
  ThreeColumns();
  B->SetSortOrder(soDescending);  // B's own last order
  Sorted.clear();
  A->SetSortOrder(soAscending);
  EXPECT_TRUE(A->IsSortingAsc());
  EXPECT_FALSE(B->IsSelected()) << "one sort column";
  Sorted.clear();

  ClickAt(50, 10);  // A again: reversed
  EXPECT_TRUE(A->IsSortingDes());
  ClickAt(50, 10);  // and back
  EXPECT_TRUE(A->IsSortingAsc());
  ClickAt(120, 10);  // B: in its own last order, descending
  EXPECT_TRUE(B->IsSortingDes());
  EXPECT_FALSE(A->IsSelected());
  EXPECT_EQ(Sorted, (std::vector<std::string>{"A", "A", "B"}));

  // Setting the order a selected column has already is no change.
  Sorted.clear();
  B->SetSortOrder(soDescending);
  EXPECT_TRUE(Sorted.empty());

  // A column that cannot sort is selected by the click but reports nothing.
  C->SetOptions(TkvHeaderColumnOptions(DefaultHeaderColumnOptions).Exclude(hcoSortable));
  ClickAt(200, 10);
  EXPECT_TRUE(Sorted.empty());
  EXPECT_FALSE(C->IsSorting());

  // Without hoClickable the header ignores clicks for sorting.
  Header->SetOptions({hoMovable, hoResizable});
  ClickAt(50, 10);
  EXPECT_TRUE(Sorted.empty());
  EXPECT_FALSE(A->IsSelected());
  EXPECT_FALSE(A->Options().Contains(hcoClickable));
}

TEST_F(KvHeader, ASmallMovementStaysAClickAndWithoutMovingNoDragStarts) {
  ThreeColumns();
  Press(50, 10);
  Move(56, 10);  // 6 units: not yet a drag
  EXPECT_FALSE(Header->Dragging());
  Release(56, 10);
  EXPECT_EQ(Sorted, std::vector<std::string>{"A"});

  Header->SetOptions({hoResizable, hoClickable});
  Press(50, 10);
  Move(120, 10);
  EXPECT_FALSE(Header->Dragging());
  Release(120, 10);

  Header->SetOptions(DefaultHeaderOptions);
  B->SetOptions(TkvHeaderColumnOptions(DefaultHeaderColumnOptions).Exclude(hcoMovable));
  Press(120, 10);
  Move(200, 10);
  EXPECT_FALSE(Header->Dragging()) << "the column's own option forbids it";
  Release(200, 10);
  EXPECT_TRUE(Drops.empty());
}

TEST_F(KvHeader, DraggingRightSwapsPastAQuarterOfTheNarrowerWidth) {
  ThreeColumns();
  // A (100) dragged right over B (60): the narrower width is 60, a quarter 15. A's right
  // edge starts at 100 and must pass B's left edge (100) by more than 15.
  struct TCase {
    float Dx;
    const char* Order;
  };
  for (const TCase& T : {TCase{10, "_BC"}, TCase{15, "_BC"}, TCase{16, "B_C"}}) {
    SCOPED_TRACE(T.Dx);
    StartDrag(50, 10);
    Move(50 + T.Dx, 10);
    ASSERT_TRUE(Header->Dragging());
    EXPECT_EQ(Header->DragColumn(), A);
    EXPECT_EQ(Order(), T.Order);
    EXPECT_EQ(Header->Count(), 3) << "the placeholder counts, the dragged column does not";
    EXPECT_FLOAT_EQ(A->Position()->X(), T.Dx) << "the dragged column follows the mouse";
    Release(50 + T.Dx, 10);
    EXPECT_FALSE(Header->Dragging());
    EXPECT_EQ(Header->EmptyColumn(), nullptr);
    // Put A back first for the next case.
    if (Order() != "ABC") Header->MoveColumn(A->ColumnIndex(), 0);
  }
  EXPECT_EQ(Drops, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 0}, {0, 1}}));
  EXPECT_TRUE(Sorted.empty()) << "a drag never clicks";
}

TEST_F(KvHeader, OthersSlideToTheirPlaceInAFifthOfASecond) {
  ThreeColumns();
  StartDrag(50, 10);
  Move(90, 10);  // A's right edge at 140, past B's quarter
  ASSERT_EQ(Order(), "B_C");
  EXPECT_TRUE(B->IsAnimating());
  EXPECT_FLOAT_EQ(B->NewX(), 0);
  EXPECT_FLOAT_EQ(B->Position()->X(), 100) << "the slide starts where B is";
  EXPECT_EQ(B->Sides().Contains(TSide::Left), true) << "a sliding column draws its left side";
  Platform.Timers->Advance(100);
  EXPECT_GT(B->Position()->X(), 0);
  EXPECT_LT(B->Position()->X(), 100);
  Platform.Timers->Advance(150);
  EXPECT_FLOAT_EQ(B->Position()->X(), 0);
  EXPECT_FALSE(B->IsAnimating());
  EXPECT_FLOAT_EQ(Header->EmptyColumn()->Position()->X(), 60) << "the placeholder is placed at once";

  // Further right over C (80): a quarter of min(100, 80) = 20 past C's left edge (160).
  Move(50 + 60 + 80 - 100 + 20 + 1 + 100, 10);
  EXPECT_EQ(Order(), "BC_");
  Release(211, 10);
  EXPECT_EQ(Order(), "BCA");
  EXPECT_FLOAT_EQ(A->Position()->X(), 140) << "the drop places every column at once";
  EXPECT_FLOAT_EQ(C->Position()->X(), 60);
  EXPECT_EQ(Drops, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));
  EXPECT_FALSE(A->IsDragging());
}

TEST_F(KvHeader, DraggingLeftStopsAtTheLeadingImmovableColumns) {
  ThreeColumns();
  A->SetOptions(TkvHeaderColumnOptions(DefaultHeaderColumnOptions).Exclude(hcoMovable));
  StartDrag(200, 10, true);  // C from 160
  Move(20, 10);
  EXPECT_FLOAT_EQ(C->Position()->X(), 100) << "not left of A's right edge";
  EXPECT_EQ(Order(), "A_B");
  Release(20, 10);
  EXPECT_EQ(Order(), "ACB");
  EXPECT_EQ(Drops, (std::vector<std::pair<int32_t, int32_t>>{{2, 1}}));
}

TEST_F(KvHeader, HiddenColumnsArePassedOverByTheDrop) {
  ThreeColumns();
  B->SetVisible(false);
  StartDrag(50, 10);
  Move(50 + 21, 10);  // past a quarter of C's width (80), which now follows A
  EXPECT_EQ(Order(), "BC_") << "B keeps its index and is no drop target";
  Release(71, 10);
  EXPECT_EQ(B->ColumnIndex(), 0);
  EXPECT_EQ(A->ColumnIndex(), 2);
}

// Runs the steps one after the other from the main-thread queue, which the fake modal loop
// of an open menu pumps.
void QueueSteps(std::deque<std::function<void()>> Steps) {
  auto Rest = std::make_shared<std::deque<std::function<void()>>>(std::move(Steps));
  auto Next = std::make_shared<std::function<void()>>();
  *Next = [Rest, Next] {
    if (Rest->empty()) {
      *Next = nullptr;
      return;
    }
    auto S = std::move(Rest->front());
    Rest->pop_front();
    S();
    TThread::ForceQueue(nullptr, *Next);
  };
  TThread::ForceQueue(nullptr, *Next);
}

TEST_F(KvHeader, TheMenuListsMenuableColumnsAndTogglesTheirVisibility) {
  ThreeColumns();
  C->SetOptions(TkvHeaderColumnOptions(DefaultHeaderColumnOptions).Include(hcoNotMenuable));
  A->SetOptions(TkvHeaderColumnOptions(DefaultHeaderColumnOptions).Exclude(hcoHidable));
  std::vector<TkvHeaderColumn*> Visibility;
  std::vector<TkvHeaderColumn*> OptionsChanged;
  Header->OnColumnVisibility = [&](TkvHeader*, TkvHeaderColumn* Col) { Visibility.push_back(Col); };
  Header->OnColumnOptions = [&](TkvHeader*, TkvHeaderColumn* Col) { OptionsChanged.push_back(Col); };
  std::vector<std::string> Items;
  QueueSteps({[&] {
    TPopupMenu* M = Header->ColumnMenu();
    for (int32_t I = 0; I < M->ItemsCount(); ++I) {
      TMenuItem* It = M->Items(I);
      Items.push_back(UTF16ToUTF8(It->Text()) + (It->Enabled() ? "+" : "-") + (It->IsChecked() ? "v" : "o") +
                      std::to_string(It->Tag()));
    }
    M->Items(1)->Click();  // hides B
    M->CloseMenu();
  }});
  EXPECT_TRUE(B->ShowContextMenu(TPointF(120, 30))) << "a column forwards to its header";
  EXPECT_EQ(Items, (std::vector<std::string>{"A-v0", "B+v1"}));
  EXPECT_FALSE(B->Visible());
  EXPECT_TRUE(B->Options().Contains(hcoHidden));
  EXPECT_EQ(Visibility, std::vector<TkvHeaderColumn*>{B});
  EXPECT_EQ(OptionsChanged, std::vector<TkvHeaderColumn*>{B});
  EXPECT_EQ(Header->ColumnMenu()->Parent(), nullptr) << "taken off the form after the popup";

  // With no hidable column the menu does not open.
  B->SetOptions(TkvHeaderColumnOptions(DefaultHeaderColumnOptions).Exclude(hcoHidable));
  EXPECT_FALSE(Header->ShowContextMenu(TPointF(0, 0)));
  EXPECT_TRUE(TCustomPopupForm::OpenPopupForms().empty());
}

TEST_F(KvHeader, InternalColumnsRefuseToBeFreedUntilTheHeaderGoes) {
  ThreeColumns();
  TkvHeaderColumn* Filler = Header->LastColumn();
  try {
    Filler->Free();
    FAIL() << "the filler was freed";
  } catch (const EComponentError& E) {
    EXPECT_EQ(E.Message(), u"You cannot delete a column by default");
  }
  EXPECT_EQ(Filler->Parent(), nullptr) << "taken out of the header first";
  EXPECT_EQ(Header->LastColumn(), nullptr);
  EXPECT_EQ(Header->Count(), 3);
  Header->SetWidth(300);  // lays out without a filler
  Filler->SetParent(nullptr);
  delete Header;  // frees the background column, the owner frees the filler
  Header = nullptr;

  auto H = std::make_unique<TkvHeader>(nullptr);
  auto* Col = new TkvHeaderColumn(nullptr);
  Col->SetParent(H.get());
  Col->Free();
  EXPECT_EQ(H->Count(), 0) << "an ordinary column frees";
  H->ClearColumns();
}

}  // namespace
