// The arrangement of a list's items by its layouts: which column takes the free width, the
// tile grid, item rectangles, hit-testing and row navigation, and the dimensions a list
// reports, over flat lists of a given length.
#include "KVctrl.BaseSelector.FMX.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "../ui/KitTestStyles.h"
#include "FMX.Effects.h"
#include "FMX.Menus.h"
#include "FMX.StdCtrls.h"
#include "KV.Bitmap.h"
#include "KV.DataSet.h"
#include "KV.Messages.FMX.h"
#include "KV.MsgHandler.h"
#include "KV.SelectorNodes.h"
#include "KV.WordWrapUtils.Linux.h"
#include "TestPixels.h"
#include "TestScene.h"

namespace {

// A flat list of Count rows whose "title" field holds Titles[Index - 1] (empty beyond).
class TRowsSource : public TkvDataSourceSelector {
 public:
  // Item ids are 1 to Count, so an id equals the item's 1-based position. Count does not depend on
  // Titles: TRowsSource(3) has three rows and no text, which is enough for tests that need only
  // geometry.
  explicit TRowsSource(int32_t Count, std::vector<String> Titles = {})
      : TkvDataSourceSelector(false), FTitles(std::move(Titles)) {
    for (int32_t I = 1; I <= Count; ++I) Data()->VisibleIDs->Add(I);
  }
  // Supplies the text a layout measures for variable heights. It returns false, leaving the data
  // set untouched, when that is not a TkvDataSet or when Index lies outside 1 to FTitles.size().
  bool FillVarDimsRowData(int32_t Index, TkvBaseDataSet* DataSet) override {
    auto* DS = dynamic_cast<TkvDataSet*>(DataSet);
    if (!DS || Index < 1 || Index > static_cast<int32_t>(FTitles.size())) return false;
    DS->ClearData();
    TkvField* F = DS->AddField(u"title", dtStr);
    // The record must exist before the value is set, because SetAsString writes into a record and
    // not just into the field.
    DS->AddRecord();
    F->SetAsString(FTitles[static_cast<size_t>(Index - 1)]);
    return true;
  }

 private:
  std::vector<String> FTitles;
};

// A list of the given size with one layout and one view of a fixed size (a plain box of
// that minimum size), and scroll bars of 16 px.
struct TListFixture {
  // S is declared before the bars, so it is destroyed after them. That is why the destructor
  // detaches the bars before the members go.
  TkvBaseSelector S{nullptr};
  TScrollBar VBar{nullptr};
  TScrollBar HBar{nullptr};
  // L and View are created under S and L, and the fixture never deletes them itself. View stays
  // null when the fixture is built without a view.
  TkvSelectorLayout* L = nullptr;
  TkvSelectorView* View = nullptr;

  // Builds the list and lays it out, so a test can read rectangles and bar states at once. Width
  // and Height are the control's size, ViewW and ViewH the minimum size of one item.
  TListFixture(TkvSelectorLayoutType Type, int32_t Count, float Width, float Height, float ViewW, float ViewH,
               bool WithView = true) {
    S.SetSize(Width, Height);
    VBar.SetOrientation(TOrientation::Vertical);
    // Only the 16 across the bar matters to the checks: a 300 px list with this bar visible leaves
    // 284 px for its rows. The length of 100 plays no part in the expected numbers.
    VBar.SetSize(16, 100);
    HBar.SetOrientation(TOrientation::Horizontal);
    HBar.SetSize(100, 16);
    S.VScrollBarInfo()->SetScrollBar(&VBar);
    S.HScrollBarInfo()->SetScrollBar(&HBar);
    S.SetDataSource(new TRowsSource(Count));
    L = new TkvSelectorLayout(&S, u"Main", Type);
    if (WithView) {
      View = new TkvSelectorView(L, u"Row");
      View->SetMinWidth(ViewW);
      View->SetMinHeight(ViewH);
    }
    // Without this call the geometry would not yet reflect the size, the bars and the view set
    // above.
    S.UpdateLayoutFull();
  }
  // Runs while S and both bars are still alive. Without it S would hold pointers to bars that are
  // destroyed before it.
  ~TListFixture() {
    S.VScrollBarInfo()->SetScrollBar(nullptr);
    S.HScrollBarInfo()->SetScrollBar(nullptr);
  }
};

// Each case builds its own list and hands it to a Check function with the expected numbers. A
// Check that changes an option, the zoom or the padding calls UpdateDims before reading geometry
// again, because the rectangles come from the last computed dimensions.
TEST(SelectorLayout, GeometryOfComputedLayouts) {
  struct TCase {
    const char* Name;
    TkvSelectorLayoutType Type;
    int32_t Count;
    float Width, Height, ViewW, ViewH;
    bool WithView;
    // Receives the fixture by reference and may alter it. The change ends with the case, since the
    // loop below makes a new fixture for each one.
    std::function<void(TListFixture&)> Check;
  };
  const TCase Cases[] = {
      {"no views: empty rectangles, item 0 and no tile columns", sltIcon, 10, 300, 200, 0, 0, false,
       [](TListFixture& F) {
         EXPECT_TRUE(F.L->GetItemRect(1).IsEmpty());
         // Items count from 1, so 0 means "no item" in both hit-tests.
         EXPECT_EQ(F.L->GetNearestItemIndexFromOffset(TPointF(5, 5)), 0);
         EXPECT_EQ(F.L->GetItemIndexFromScreenPos(TPointF(5, 5)), 0);
         EXPECT_EQ(F.L->Cols(), 0);
         float W = 1, H = 1;
         // With no view there is no item size to calculate from, so CalcDims reports false.
         EXPECT_FALSE(F.L->CalcDims(2, 1, 500, W, H));
       }},
      {"a wrapping grid of tiles, spread over the free width", sltIcon, 10, 300, 200, 90, 60, true,
       [](TListFixture& F) {
         // 300 px hold three tiles of 90; ten tiles take four rows of 60, more than 200 px.
         EXPECT_EQ(F.L->Cols(), 3);
         // Ten tiles in three columns give three full rows and a fourth holding one tile.
         EXPECT_EQ(F.L->Rows(), 4);
         // The layout works out rectangles by arithmetic here, as the tiles share one size. Views
         // of different heights switch this off, as a later test shows.
         EXPECT_TRUE(F.L->UseCalcMethod());
         // The vertical bar lies over the tiles: the free width is 300 - 3 × 90 = 30.
         EXPECT_EQ(F.L->GetItemRect(1), TRectF(0, 0, 90, 60));
         // The free 30 px are divided by three columns, so each column is 90 + 10 = 100 wide. Tile
         // 2 starts at 100, and tile 6, in column 3 of row 2, starts at 200, 60.
         EXPECT_EQ(F.L->GetItemRect(2), TRectF(100, 0, 190, 60));
         EXPECT_EQ(F.L->GetItemRect(6), TRectF(200, 60, 290, 120));
         EXPECT_TRUE(F.VBar.Visible()) << "four rows of 60 overflow 200";
         // The rows take 240 px, and the reported total is 245: the layout adds 4 + 1 to the sum
         // of the rows. The same addition appears in the scroll range of a plain list.
         EXPECT_EQ(F.L->TotalHeight(), 4 * 60 + 4 + 1);
         // Hit-testing: a point between tiles is near an item but on none.
         EXPECT_EQ(F.L->GetNearestItemIndexFromOffset(TPointF(195, 10)), 2);
         // Tile 2 ends at 190 and tile 3 starts at 200, so x = 195 falls in the gap. The
         // nearest-item call gives the column's tile, 2, while the exact one gives 0.
         EXPECT_EQ(F.L->GetItemIndexFromScreenPos(TPointF(195, 10)), 0);
         // x = 150 lies in column 2 (100 to 190) and y = 70 in row 2 (60 to 120), which gives (2 -
         // 1) × 3 + 2 = 5.
         EXPECT_EQ(F.L->GetItemIndexFromScreenPos(TPointF(150, 70)), 5);
         // Right of and below the last tile the nearest index runs past the count.
         EXPECT_EQ(F.L->GetNearestItemIndexFromOffset(TPointF(250, 190)), 12);
         // Column 3 of row 4 is (4 - 1) × 3 + 3 = 12, although the list has ten items. Neither
         // hit-test clamps to the count in a calculated grid, so a caller has to compare the
         // result with the count.
         EXPECT_EQ(F.L->GetItemIndexFromScreenPos(TPointF(250, 190)), 12);
         // Rows: never above 1, never beyond the count.
         EXPECT_EQ(F.L->GetRow(0), 1);
         // Item 4 opens the second row of three. Rows count from 1, and index 0 still maps to row
         // 1.
         EXPECT_EQ(F.L->GetRow(4), 2);
         // Stepping up from item 2 would give 2 - 3 = -1, which is held at 1; from item 5 it gives
         // 5 - 3 = 2.
         EXPECT_EQ(F.L->GetPrevRowItemIndex(2), 1);
         EXPECT_EQ(F.L->GetPrevRowItemIndex(5), 2);
         // Stepping down from item 9 would give 12, which is held at the last item, 10; from item
         // 2 it gives 5.
         EXPECT_EQ(F.L->GetNextRowItemIndex(9), 10);
         EXPECT_EQ(F.L->GetNextRowItemIndex(2), 5);
       }},
      {"one tile wider than the control: one column and a horizontal bar", sltIcon, 3, 100, 400, 150, 50, true,
       [](TListFixture& F) {
         // The column count never drops to zero for a wide tile: 100 px hold no whole tile of 150,
         // yet one column remains and the horizontal bar covers the overflow.
         EXPECT_EQ(F.L->Cols(), 1);
         EXPECT_TRUE(F.HBar.Visible());
         // Three rows of 50 take 150 of the 400 px height, so nothing overflows vertically.
         EXPECT_FALSE(F.VBar.Visible());
         EXPECT_EQ(F.HBar.Max(), 150);
         EXPECT_EQ(F.L->GetItemRect(3), TRectF(0, 100, 150, 150));
       }},
      {"no items: no horizontal bar for a wide tile", sltIcon, 0, 100, 400, 150, 50, true,
       [](TListFixture& F) {
         // The tile alone is wider than the control, but the bar needs at least one item to scroll
         // to.
         EXPECT_FALSE(F.HBar.Visible());
         EXPECT_TRUE(F.L->GetItemRect(1).IsEmpty());
         EXPECT_EQ(F.L->GetNearestItemIndexFromOffset(TPointF(1, 1)), 0);
       }},
      {"a single row keeps tiles together unless asked to spread", sltIcon, 2, 300, 200, 90, 60, true,
       [](TListFixture& F) {
         // Two tiles in a grid with room for three stay adjacent, so tile 2 starts at 90 and the
         // free 30 px remain on the right.
         EXPECT_EQ(F.L->Rows(), 1);
         EXPECT_EQ(F.L->GetItemRect(2), TRectF(90, 0, 180, 60));
         EXPECT_EQ(F.L->GetNearestItemIndexFromOffset(TPointF(100, 10)), 2);
         // With the option the single row is spaced like a full grid: 30 / 3 = 10 px for each
         // column, which moves tile 2 from 90 to 100.
         F.L->SetOptions(TkvSelectorLayoutOptions{sloIconSpreadPaddingFirstRow});
         F.L->UpdateDims();
         EXPECT_EQ(F.L->GetItemRect(2), TRectF(100, 0, 190, 60));
       }},
      {"one tile column is centred when asked", sltIcon, 3, 150, 400, 90, 60, true,
       [](TListFixture& F) {
         F.L->SetOptions(TkvSelectorLayoutOptions{sloIconCentering});
         F.L->UpdateDims();
         // Centring is checked for a single column: two tiles would need 180 px and the control
         // has 150. The test stops here if that does not hold, as the numbers below depend on it.
         ASSERT_EQ(F.L->Cols(), 1);
         // Free width 150 - 90 = 60, shared on both sides.
         EXPECT_EQ(F.L->GetItemRect(2), TRectF(30, 60, 120, 120));
       }},
      {"zoom 150 multiplies the spacing", sltIcon, 4, 400, 400, 90, 60, true,
       [](TListFixture& F) {
         F.L->SetMinItemSpacing(4);
         // The spacing becomes 4 × 150 / 100 = 6. The tile itself keeps its 90 × 60, as the
         // rectangles below show.
         F.L->SetZoom(150);
         F.L->UpdateDims();
         EXPECT_EQ(F.L->MinItemSpacing(), 6);
         // Tiles at 6 + 96 × column in one row (kept together).
         EXPECT_EQ(F.L->GetItemRect(1), TRectF(6, 6, 96, 66));
         EXPECT_EQ(F.L->GetItemRect(2), TRectF(102, 6, 192, 66));
       }},
      {"padding moves tiles and shrinks the grid", sltIcon, 4, 300, 400, 90, 60, true,
       [](TListFixture& F) {
         F.L->Padding()->SetRect(TRectF(20, 10, 20, 0));
         F.L->UpdateDims();
         // The side paddings leave 300 - 20 - 20 = 260 px. Three tiles would need 270, so the grid
         // falls from three columns to two.
         EXPECT_EQ(F.L->Cols(), 2);
         EXPECT_EQ(F.L->GetItemRect(1), TRectF(20, 10, 110, 70));
         // Each of the two columns is 90 + 40 = 130 wide, so tile 2 starts at 20 + 130 = 150.
         EXPECT_EQ(F.L->GetItemRect(2), TRectF(150, 10, 240, 70))
             << "the free width 260 - 180 = 80, half of it per column";
       }},
      {"dimensions for a number of tile columns", sltIcon, 10, 300, 200, 90, 60, true,
       [](TListFixture& F) {
         // CalcDims takes a number of tile columns, a minimum number of rows and a height limit,
         // and writes the size into W and H. It returns true when the limit cuts rows off and
         // false when they fit.
         float W = 0, H = 0;
         EXPECT_FALSE(F.L->CalcDims(5, 1, 1000, W, H)) << "two rows fit";
         EXPECT_EQ(W, 5 * 90);
         EXPECT_EQ(H, 4 + 2 * 60);
         // At most 150 px high: room for two rows of 60, and the bar's space (none: tiles) .
         EXPECT_TRUE(F.L->CalcDims(2, 1, 150, W, H)) << "five rows do not fit";
         // Ten tiles in two columns need five rows, 4 + 300 px. The limit of 150 leaves room for
         // two, so H is 124 although more rows exist.
         EXPECT_EQ(W, 2 * 90);
         EXPECT_EQ(H, 4 + 2 * 60);
         // Two rows would hold the ten tiles in five columns, but the minimum of four rows wins
         // and H is 4 + 240 = 244.
         EXPECT_FALSE(F.L->CalcDims(5, 4, 1000, W, H));
         EXPECT_EQ(H, 4 + 4 * 60) << "at least MinRows rows";
       }},
      {"a list's rows span the width less the vertical bar", sltList, 30, 300, 200, 50, 20, true,
       [](TListFixture& F) {
         EXPECT_EQ(F.L->Cols(), 1);
         EXPECT_TRUE(F.VBar.Visible());
         // In a list the bar takes its 16 px from the rows: 300 - 16 = 284. In a tile grid it lies
         // over the content instead.
         EXPECT_EQ(F.View->Width(), 284);
         EXPECT_EQ(F.L->GetItemRect(3), TRectF(0, 40, 284, 60));
         // Thirty rows of 20 plus the 4 + 1 the layout adds give a range of 605. The viewport is
         // the control's height, and a small step is one row.
         EXPECT_EQ(F.VBar.Max(), 30 * 20 + 4 + 1);
         EXPECT_EQ(F.VBar.ViewportSize(), 200);
         EXPECT_EQ(F.VBar.SmallChange(), 20);
         EXPECT_EQ(F.S.VScrollBarInfo()->Bounds(), TRectF(284, 0, 300, 200));
         // y = 45 lies in the third row, 40 to 60.
         EXPECT_EQ(F.L->GetNearestItemIndexFromOffset(TPointF(10, 45)), 3);
       }},
  };
  // A new fixture for each case keeps options set by one Check from reaching the next, and the
  // trace puts the case's name into a failure message.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TListFixture F(C.Type, C.Count, C.Width, C.Height, C.ViewW, C.ViewH, C.WithView);
    C.Check(F);
  }
}

// A list layout with columns and one text cell per column: who takes the free width.
struct TColumnsFixture {
  TkvBaseSelector S{nullptr};
  TkvSelectorLayout* L = nullptr;
  TkvSelectorView* View = nullptr;
  std::vector<TkvSelectorColumn*> Cols;

  // The list is updating until the test's EndUpdate, as lists build their columns.
  TColumnsFixture(float Width, std::initializer_list<float> MinWidths) {
    // Left open on purpose of the tests: they set flags and hide columns first, then call
    // S.EndUpdate(), which lays everything out in one go. Widths read before that call are not the
    // final ones.
    S.BeginUpdate();
    S.SetSize(Width, 200);
    S.SetDataSource(new TRowsSource(3));
    L = new TkvSelectorLayout(&S, u"Details", sltList);
    View = new TkvSelectorView(L, u"Row");
    int32_t N = 0;
    for (float Min : MinWidths) {
      // The cell made below gets the same name as its column, and that name ties the two together:
      // the cell takes the column's position and disappears with it when the column is hidden.
      const String Name = u"c" + IntToStr(N++);
      // Min is the column's minimum width and 100 its desired one. Whether it gets more or less
      // than 100 depends on the layout's auto-resize flag.
      Cols.push_back(new TkvSelectorColumn(L, Name, Name, Min, 100, DefaultHeaderColumnOptions));
      new TkvSelectorTextCell(View, Name);
    }
  }
  // Reads what the columns store. A hidden column may still report a width here, so tests with
  // hidden columns must zero it before comparing.
  std::vector<float> Widths() const {
    std::vector<float> W;
    for (auto* C : Cols) W.push_back(C->Width());
    return W;
  }
};

// The flag picks the column that absorbs the difference between the control's width and the other
// columns' widths. With "first" at 400 px the others keep 100 each and column 0 gets 400 - 200 =
// 200; hiding column 0 passes the role to column 1, which gets 400 - 100 = 300.
TEST(SelectorLayout, WhichColumnTakesTheFreeWidth) {
  struct TCase {
    const char* Name;
    float Width;
    TkvAutoResizeColumnFlag Flag;
    std::set<int32_t> Hidden;
    int32_t Specific;  // -1 none
    int32_t Auto;      // the column GetAutoResizeColumn gives, -1 none
    std::vector<float> Widths;
  };
  // Three columns of minimum 0, 20 and 30, desired 100 each.
  const TCase Cases[] = {
      {"first", 400, arcfFirst, {}, -1, 0, {200, 100, 100}},
      {"first visible", 400, arcfFirst, {0}, -1, 1, {0, 300, 100}},
      {"last", 400, arcfLast, {}, -1, 2, {100, 100, 200}},
      {"last visible", 400, arcfLast, {2}, -1, 1, {100, 300, 0}},
      {"specific", 400, arcfSpecific, {}, 1, 1, {100, 200, 100}},
      {"specific without a column: the first", 400, arcfSpecific, {}, -1, 0, {200, 100, 100}},
      {"specific but hidden: the first", 400, arcfSpecific, {1}, 1, 0, {300, 0, 100}},
      {"none", 400, arcfNone, {}, -1, -1, {100, 100, 100}},
      {"all with room: even shares", 450, arcfAll, {}, -1, -1, {150, 150, 150}},
      {"all without room: child widths", 40, arcfAll, {}, -1, -1, {0, 20, 30}},
      {"all hidden, first: none", 400, arcfFirst, {0, 1, 2}, -1, -1, {0, 0, 0}},
      {"all hidden, last: none", 400, arcfLast, {0, 1, 2}, -1, -1, {0, 0, 0}},
      {"all hidden, specific: the first though hidden", 400, arcfSpecific, {0, 1, 2}, -1, 0, {0, 0, 0}},
      {"too narrow: the auto column drops to its minimum", 150, arcfFirst, {}, -1, 0, {0, 100, 100}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The expected widths follow from these minimums. At 150 px the other two columns already take
    // 200, so the auto column falls to its minimum of 0. With arcfAll at 40 px an even share of
    // about 13 is below 20 and 30, so the columns get 0, 20 and 30.
    TColumnsFixture F(C.Width, {0, 20, 30});
    F.L->SetAutoResizeColumnFlag(C.Flag);
    // When Specific is -1 no column is set, and arcfSpecific then has to fall back on the first.
    if (C.Specific >= 0) F.L->SetAutoResizeColumn(F.Cols[static_cast<size_t>(C.Specific)]);
    for (int32_t H : C.Hidden) F.Cols[static_cast<size_t>(H)]->SetOptions(TkvHeaderColumnOptions{hcoHidden});
    F.S.EndUpdate();
    // This returns the column chosen after the fallbacks, which can differ from the one set: a
    // hidden specific column gives the first instead, and arcfNone and arcfAll give null.
    TkvSelectorColumn* Auto = F.L->GetAutoResizeColumn();
    EXPECT_EQ(Auto, C.Auto < 0 ? nullptr : F.Cols[static_cast<size_t>(C.Auto)]);
    std::vector<float> W = F.Widths();
    for (int32_t H : C.Hidden) W[static_cast<size_t>(H)] = 0;  // a hidden column takes no width
    EXPECT_EQ(W, C.Widths);
  }
}

// With no visible column to add up, the row's width comes from the larger of the control's width
// and the view's minimum, less the left and right padding of 10 + 5.
TEST(SelectorLayout, WithEveryColumnHiddenTheRowSpansTheWidthLessThePadding) {
  TColumnsFixture F(400, {0, 20});
  for (auto* C : F.Cols) C->SetOptions(TkvHeaderColumnOptions{hcoHidden});
  F.L->Padding()->SetRect(TRectF(10, 0, 5, 0));
  F.View->SetMinWidth(500);
  F.S.EndUpdate();
  EXPECT_EQ(F.View->Width(), 500 - 15) << "the view is wider than the control";
  // No update call is needed after this: outside BeginUpdate and EndUpdate, changing the minimum
  // realigns the view at once. The minimum of 100 is below 400, so the control's width counts
  // again.
  F.View->SetMinWidth(100);
  EXPECT_EQ(F.View->Width(), 400 - 15);
  // The cells of hidden columns stay in the view and can still be found by name; they are only not
  // shown.
  for (auto* C : F.Cols) EXPECT_FALSE(F.View->FindContainer(C->Name())->IsShowing());
}

// One item of three words wraps to three lines while the others take one, so rectangles have to be
// summed item by item instead of multiplied.
TEST(SelectorLayout, VariableHeightsAddUpAndPointsOutsideMapToTheEnds) {
  // Sets up word wrapping on this platform, and has to run before the first text is measured.
  InitWordWrapUtilsLinux();
  TkvBaseSelector S(nullptr);
  S.SetSize(200, 100);
  const String Long = u"Wwwwwwwwww Wwwwwwwwww Wwwwwwwwww";
  S.SetDataSource(new TRowsSource(4, {u"one", Long, u"two", u""}));
  auto* L = new TkvSelectorLayout(&S, u"Rows", sltList);
  auto* View = new TkvSelectorView(L, u"Row");
  TkvMeasureText M;
  // The column width is built from the measured word instead of a pixel count, so the number of
  // lines does not depend on the font's exact metrics.
  const float Word = M.TextWidth(u"Wwwwwwwwww ");
  // Room for one word a line: the text width is the cell width less 6.
  L->SetAutoResizeColumnFlag(arcfNone);
  // The text gets 1.5 words of width: one word fits and two do not, so the three-word title takes
  // three lines. arcfNone keeps the column at this width; otherwise it would grow with the
  // control.
  auto* Col = new TkvSelectorColumn(L, u"title", u"Title", 0, Word * 1.5f + 6, DefaultHeaderColumnOptions);
  auto* Cell = new TkvSelectorTextCell(View, u"title");
  Cell->SetWordWrap(true);
  L->UpdateVarDims();  // measures each item's words, then realigns with the new flags
  L->UpdateVarDims();
  L->UpdateDims();
  ASSERT_TRUE(L->UseVarHeight());
  ASSERT_EQ(Col->Width(), Word * 1.5f + 6);
  const float H = S.DefaultHeight();
  // A height of H holds one line of H - 4 plus 4 of margin. Three lines therefore need 3 × (H - 4)
  // + 4, not 3 × H.
  const float Three = 3 * (H - 4) + 4;
  ASSERT_EQ(L->HeightBuffer(), (std::vector<float>{H, Three, H, H})) << "one line is the minimum height";
  // Item 2 starts where item 1 ends, at H, and is Three high. The items are read in the order 2,
  // 3, 1, 4, so the walk has to go forwards, back and forwards again.
  EXPECT_EQ(L->GetItemRect(2), TRectF(0, H, View->Width(), H + Three));
  EXPECT_EQ(L->GetItemRect(3).Top, H + Three) << "walking in order";
  EXPECT_EQ(L->GetItemRect(1).Top, 0) << "and back to the start";
  EXPECT_EQ(L->GetItemRect(4).Bottom, 3 * H + Three);
  EXPECT_EQ(L->GetNearestItemIndexFromOffset(TPointF(5, -50)), 1);
  // y = H + 1 is just inside item 2. Points above the first item or below the last are held to 1
  // and 4 by the nearest-item call.
  EXPECT_EQ(L->GetNearestItemIndexFromOffset(TPointF(5, H + 1)), 2);
  EXPECT_EQ(L->GetNearestItemIndexFromOffset(TPointF(5, 5000)), 4);
  // The exact hit-test gives 0 below the last item. With variable heights it does not run past the
  // count as it does in a calculated grid.
  EXPECT_EQ(L->GetItemIndexFromScreenPos(TPointF(5, 5000)), 0);
  EXPECT_EQ(L->TotalHeight(), 3 * H + Three + 4 + 1);
  float W = 0, Ht = 0;
  EXPECT_FALSE(L->CalcDims(1, 1, 500, W, Ht)) << "no arithmetic dimensions with variable heights";

  // A wider column makes the next realign measure every item of the view again: one line each.
  Col->SetDesiredWidth(Word * 3.5f + 6);
  EXPECT_EQ(L->HeightBuffer(), (std::vector<float>{H, H, H, H}));
}

// A box 10 + Index px high, counting how often it is measured.
class TCountingBox : public TkvSelectorContainer {
 public:
  // Aligned to the top and marked as having a variable height, the box makes its layout ask for a
  // height for each item instead of taking a common one.
  explicit TCountingBox(TkvSelectorContainer* aParent) : TkvSelectorContainer(aParent, u"box") {
    SetAlign(TAlignLayout::Top);
    SetUseVarHeight(true);
  }
  // Returns whether the height changed, comparing it with the height of the item measured just
  // before. The counter rises first, so calls that find no change are counted too. Index starts at
  // 1, which makes the first item 11 px high.
  bool UpdateVarHeight(int32_t Index) override {
    ++Measured;
    const float H = 10.0f + static_cast<float>(Index);
    if (FVarHeight == H) return false;
    FVarHeight = H;
    return true;
  }
  int32_t Measured = 0;
};

TEST(SelectorLayout, ItemHeightsAreMeasuredOnceUntilTheViewWantsNewOnes) {
  TkvBaseSelector S(nullptr);
  S.SetSize(200, 100);
  S.SetDataSource(new TRowsSource(5));
  // Building inside an update leaves a single measuring pass, at EndUpdate. That is what lets the
  // test expect exactly 5 measurements for five items.
  S.BeginUpdate();
  auto* L = new TkvSelectorLayout(&S, u"Rows", sltList);
  auto* Box = new TCountingBox(new TkvSelectorView(L, u"Row"));
  S.EndUpdate();
  EXPECT_EQ(L->HeightBuffer(), (std::vector<float>{11, 12, 13, 14, 15}));
  const int32_t Once = Box->Measured;
  EXPECT_EQ(Once, 5);
  // A realign alone reuses the stored heights, so the count must not move.
  L->ReAlign();
  EXPECT_EQ(Box->Measured, Once) << "the heights stay";
  EXPECT_EQ(L->HeightBuffer(), (std::vector<float>{11, 12, 13, 14, 15}));
  // The view's flag is what asks for new heights. The realign measures the five items once more
  // and then clears the flag, so the next one would reuse the heights again.
  L->GetView(0)->SetWantNewVarHeights(true);
  L->ReAlign();
  EXPECT_EQ(Box->Measured, 2 * Once);
  EXPECT_FALSE(L->GetView(0)->WantNewVarHeights());
}

// Measuring a long list on each step of a resize is costly, so during one only the visible items
// are measured and the rest is made up at the end. Begin and end messages nest, and the full
// realign waits until the counter is back at 0.
TEST(SelectorLayout, WhileTheFormIsResizedOnlyTheItemsOnScreenAreMeasured) {
  TkvBaseSelector S(nullptr);
  S.SetSize(200, 100);
  S.SetDataSource(new TRowsSource(40));
  S.BeginUpdate();
  auto* L = new TkvSelectorLayout(&S, u"Rows", sltList);
  auto* Box = new TCountingBox(new TkvSelectorView(L, u"Row"));
  S.EndUpdate();
  ASSERT_EQ(Box->Measured, 40);
  // The manager is shared by the whole process and the messages name no particular list, so each
  // list that is alive takes part in them.
  TMessageManager& M = TMessageManager::DefaultManager();
  S.SetScrollIndex(3);
  M.SendMessage(nullptr, new TkvMessageSizeBegin(nullptr));
  // Changing the top item between the two begins shows that the second one only raises the
  // counter: the recorded item stays 3.
  S.SetScrollIndex(5);
  M.SendMessage(nullptr, new TkvMessageSizeBegin(nullptr));
  EXPECT_EQ(S.Sizing(), 2);
  EXPECT_EQ(S.SizeScrollIndex(), 3) << "the first of nested begins records the top item";
  // The current and the recorded top item are now both 3, so the partial walk starts at item 3.
  S.SetScrollIndex(3);
  L->GetView(0)->SetWantNewVarHeights(true);
  L->ReAlign();
  // Items 3.. stand at 23, 36, 50, 65, 81, 98, 116: the walk ends at the first below the control.
  EXPECT_EQ(Box->Measured, 40 + 7);
  // The list remembers that a realign was cut short. Without this mark the items outside the walk
  // would keep their old heights after the resize.
  EXPECT_TRUE(S.WantFullRealign());
  EXPECT_TRUE(L->GetView(0)->WantNewVarHeights()) << "the other items still want measuring";
  // Takes the counter from 2 to 1, so the list is still being resized and nothing is measured.
  M.SendMessage(nullptr, new TkvMessageSizeEnd(nullptr));
  EXPECT_EQ(Box->Measured, 40 + 7) << "not before the last resize ends";
  EXPECT_TRUE(S.WantFullRealign());
  M.SendMessage(nullptr, new TkvMessageSizeEnd(nullptr));
  EXPECT_EQ(S.Sizing(), 0);
  EXPECT_FALSE(S.WantFullRealign());
  // The last end measures the 40 items again, including the seven already done, and only then
  // clears the view's flag.
  EXPECT_EQ(Box->Measured, 40 + 7 + 40);
  EXPECT_FALSE(L->GetView(0)->WantNewVarHeights());
  // The counter stays at 0 instead of going negative. A negative value would make the next begin
  // look like no resize at all.
  M.SendMessage(nullptr, new TkvMessageSizeEnd(nullptr));
  EXPECT_EQ(S.Sizing(), 0) << "an unmatched end is ignored";
  EXPECT_EQ(Box->Measured, 40 + 7 + 40);

  // A resize without a realign in between needs no full realign at its end.
  M.SendMessage(nullptr, new TkvMessageSizeBegin(nullptr));
  // No realign ran between the two messages, so no work was put off and the heights stand.
  M.SendMessage(nullptr, new TkvMessageSizeEnd(nullptr));
  EXPECT_EQ(Box->Measured, 40 + 7 + 40);

  // A list that is gone hears no more of them.
  { TkvBaseSelector Gone(nullptr); }
  // S is alive and handles this pair. Gone was destroyed at the end of its block, so it must have
  // left the manager by then, or the message would reach a dead object.
  M.SendMessage(nullptr, new TkvMessageSizeBegin(nullptr));
  M.SendMessage(nullptr, new TkvMessageSizeEnd(nullptr));
}

// Items of two record types, odd ones folders (type 1), even ones songs (type 0); item 5 has a
// record type no view draws.
class TMixedSource : public TRowsSource {
 public:
  TMixedSource() : TRowsSource(6) {}
  // The record type selects the view by its position in the layout: 0 the first, 1 the second.
  // Type 7 has no view at that position.
  int32_t GetRecType(int32_t Index) override { return Index == 5 ? 7 : Index % 2; }
};

TEST(SelectorLayout, ViewsOfDifferentHeightsStackTheirItems) {
  TkvBaseSelector S(nullptr);
  S.SetSize(200, 100);
  S.SetDataSource(new TMixedSource);
  S.BeginUpdate();
  auto* L = new TkvSelectorLayout(&S, u"Rows", sltList);
  // The order of creation matters: Song becomes the view for record type 0 and Folder the one for
  // type 1. Swapping the two would swap the heights below.
  auto* Song = new TkvSelectorView(L, u"Song");
  Song->SetMinHeight(20);
  auto* Folder = new TkvSelectorView(L, u"Folder");
  Folder->SetMinHeight(30);
  S.EndUpdate();
  L->UpdateDims();
  EXPECT_TRUE(L->UseMultiViewHeight());
  EXPECT_FALSE(L->UseCalcMethod());
  // Items 1 and 3 are folders of 30, items 2, 4 and 6 songs of 20. Item 5 keeps its place in the
  // buffer with height 0, so positions still match item numbers.
  EXPECT_EQ(L->HeightBuffer(), (std::vector<float>{30, 20, 30, 20, 0, 20})) << "no view, no height";
  // Item 3 starts at 30 + 20 = 50. The rows span the full 200 although 120 px of items overflow
  // the 100 px height, as no scroll bar control is attached here.
  EXPECT_EQ(L->GetItemRect(3), TRectF(0, 50, 200, 80));
  EXPECT_EQ(L->GetItemRect(4), TRectF(0, 80, 200, 100));
  EXPECT_TRUE(L->GetItemRect(5).IsEmpty());
  // Item 6 starts where item 4 ends, because item 5 takes no height.
  EXPECT_EQ(L->GetItemRect(6).Top, 100);
  EXPECT_EQ(L->GetNearestItemIndexFromOffset(TPointF(5, 55)), 3);
  EXPECT_EQ(L->GetNearestItemIndexFromOffset(TPointF(5, 50)), 2) << "an edge belongs to the item above";
  float W = 0, H = 0;
  EXPECT_FALSE(L->CalcDims(1, 1, 100, W, H));
  // The heights add up to 30 + 20 + 30 + 20 + 0 + 20 = 120.
  EXPECT_EQ(L->TotalHeight(), 120 + 4 + 1);
}

// Walking the items gives each the rectangle and view that GetItemRect and the record type
// give it, from any first item, in the layout's coordinates and scrolled in the selector's.
TEST(SelectorLayout, WalkingTheItemsGivesTheirRectanglesAndViews) {
  struct TCase {
    const char* Name;
    // A function instead of an object, so that a source is created only when its case runs and is
    // handed to that case's list.
    std::function<TkvDataSourceSelector*()> Source;
    std::function<void(TkvSelectorLayout*)> Build;
    TkvSelectorLayoutType Type;
  };
  const TCase Cases[] = {
      {"views of different heights, one without a view", [] { return new TMixedSource; },
       [](TkvSelectorLayout* L) {
         (new TkvSelectorView(L, u"Song"))->SetMinHeight(20);
         (new TkvSelectorView(L, u"Folder"))->SetMinHeight(30);
       },
       sltList},
      {"tiles", [] { return new TRowsSource(23); },
       [](TkvSelectorLayout* L) {
         L->SetMinItemSpacing(4);
         auto* V = new TkvSelectorView(L, u"Tile");
         V->SetMinWidth(44);
         V->SetMinHeight(30);
       },
       sltIcon},
      {"measured heights", [] { return new TRowsSource(40); },
       [](TkvSelectorLayout* L) {
         auto* V = new TkvSelectorView(L, u"Row");
         new TCountingBox(V);
       },
       sltList},
      {"no view", [] { return new TRowsSource(5); }, [](TkvSelectorLayout*) {}, sltList},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvBaseSelector S(nullptr);
    S.SetSize(200, 100);
    S.SetDataSource(C.Source());
    S.BeginUpdate();
    auto* L = new TkvSelectorLayout(&S, u"Main", C.Type);
    C.Build(L);
    S.EndUpdate();
    L->UpdateDims();
    // Scrolling by 3 and 35 makes the layout's coordinates differ from the selector's. At position
    // 0 a walk that forgot the offset would still pass the second loop below.
    S.HScrollBarInfo()->SetValue(3);
    S.VScrollBarInfo()->SetValue(35);
    // Starts at the first item, in the middle and at the last one, since a walk from a later item
    // has to find its starting offset on its own.
    for (int32_t First : {1, 4, S.GetCount()}) {
      int32_t Index = First;
      // Index is advanced together with the walk, so it also counts the steps. After a complete
      // walk it stands one past the last item.
      for (TkvSelectorItemWalk W(L, First); !W.Done(); W.Next(), ++Index) {
        ASSERT_EQ(W.Index(), Index);
        EXPECT_EQ(W.Rect(), L->GetItemRect(Index)) << Index;
        EXPECT_EQ(W.View(), L->ViewOfItem(Index)) << Index;
      }
      // Without a view the walk is done before its first step and Index is still First.
      EXPECT_EQ(Index, L->ViewCount() ? S.GetCount() + 1 : First) << "every item from the first, or none";
      Index = First;
      for (TkvSelectorItemWalk W(&S, First); !W.Done(); W.Next(), ++Index)
        EXPECT_EQ(W.Rect(), S.GetItemRect(Index)) << Index;
    }
    EXPECT_TRUE(TkvSelectorItemWalk(L, S.GetCount() + 1).Done());
    // Hit-tests from the last item back to the first: each item's centre is that item.
    for (int32_t I = S.GetCount(); I >= 1 && L->ViewCount(); --I) {
      // The layout's hit-test takes the layout's own coordinates, so the rectangle can be used
      // directly even though the bars were moved above.
      const TRectF R = L->GetItemRect(I);
      // An item without a view has an empty rectangle and no centre to hit.
      if (R.IsEmpty()) continue;
      EXPECT_EQ(L->GetItemIndexFromScreenPos(R.CenterPoint()), I);
      // A hit-test must not disturb what the next rectangle query returns, also when the items are
      // visited backwards.
      EXPECT_EQ(L->GetItemRect(I), R) << "the rectangle after a hit-test " << I;
    }
  }
  TkvBaseSelector Bare(nullptr);
  EXPECT_TRUE(TkvSelectorItemWalk(&Bare, 1).Done()) << "no layout, no items";
}

// Songs (type 0) with titles and folders (type 1); rows filled by FillRowData.
class TSongsAndFolders : public TRowsSource {
 public:
  // The base is initialised first and takes the size before Titles is moved into the member here.
  // It receives no titles of its own, so its FillVarDimsRowData returns false for each item and
  // the text can only come from FillRowData.
  explicit TSongsAndFolders(std::vector<String> Titles)
      : TRowsSource(int32_t(Titles.size())), FTitles(std::move(Titles)) {}
  // An empty title marks a folder, so the one list of strings gives both the texts and the record
  // types.
  int32_t GetRecType(int32_t Index) override { return FTitles[size_t(Index - 1)].empty() ? 1 : 0; }
  // Fields names the columns the caller wants; without "title" among them there is nothing to
  // fill. Fills rises before the checks, so a refused request is counted as well.
  bool FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) override {
    ++Fills;
    auto* DS = dynamic_cast<TkvDataSet*>(DataSet);
    if (!DS || !Fields || Fields->IndexOf(u"title") < 0) return false;
    TkvField* F = DS->AddField(u"title", dtStr);
    DS->AddRecord();
    F->SetAsString(FTitles[size_t(Index - 1)]);
    return true;
  }
  int32_t Fills = 0;

 private:
  std::vector<String> FTitles;
};

TEST(SelectorLayout, SeveralViewsMeasureTheirItemsFromRowsFilledForThem) {
  InitWordWrapUtilsLinux();
  TkvBaseSelector S(nullptr);
  S.SetSize(200, 100);
  const String Long = u"Wwwwwwwwww Wwwwwwwwww Wwwwwwwwww";
  auto* DS = new TSongsAndFolders({Long, u"", u"Short"});
  S.SetDataSource(DS);
  S.BeginUpdate();
  auto* L = new TkvSelectorLayout(&S, u"Rows", sltList);
  L->SetAutoResizeColumnFlag(arcfNone);
  auto* Song = new TkvSelectorView(L, u"Song");
  auto* Folder = new TkvSelectorView(L, u"Folder");
  Folder->SetMinHeight(40);
  TkvMeasureText M;
  new TkvSelectorColumn(L, u"title", u"Title", 0, M.TextWidth(u"Wwwwwwwwww ") * 1.5f + 6, DefaultHeaderColumnOptions);
  // Only the song view has a cell of variable height. The folder view has a fixed minimum of 40,
  // so its items need no row.
  auto* Title = new TkvSelectorTextCell(Song, u"title");
  Title->SetWordWrap(true);
  S.EndUpdate();
  L->UpdateVarDims();
  const float H = S.DefaultHeight();
  // The long title wraps to three lines, the folder has its 40, and the short title takes one
  // line.
  EXPECT_EQ(L->HeightBuffer(), (std::vector<float>{3 * (H - 4) + 4, 40, H}));
  // The count runs from the start of the test, so it covers EndUpdate and UpdateVarDims together:
  // items 1 and 3 are each filled once.
  EXPECT_EQ(DS->Fills, 2) << "only the songs' rows, with the title";
  EXPECT_EQ(Song->DataSet(), nullptr) << "the scratch row is not left on the view";
}

TEST(SelectorLayout, LayoutsAreFoundByNameAndTheFirstRemainingTakesOver) {
  TkvBaseSelector S(nullptr);
  // A list without a layout still answers queries: an empty rectangle, and row 1 for whatever item
  // is asked.
  EXPECT_EQ(S.ActiveLayout(), nullptr);
  EXPECT_TRUE(S.GetItemRect(1).IsEmpty());
  EXPECT_EQ(S.GetRow(3), 1);
  auto* A = new TkvSelectorLayout(&S, u"Größe", sltIcon);
  auto* B = new TkvSelectorLayout(&S, u"Details", sltList);
  // The first layout added becomes the active one by itself; adding a second does not change that.
  EXPECT_EQ(S.ActiveLayout(), A);
  EXPECT_EQ(S.LayoutCount(), 2);
  EXPECT_EQ(S.FindLayout(u"GRÖSSE"), nullptr) << "upper-cased by the locale: ß stays one letter here";
  EXPECT_EQ(S.FindLayout(u"größe"), A);
  EXPECT_EQ(S.FindLayout(u"details"), B);
  // Layouts are found without regard to case. The index is their position from 0, with -1 for an
  // unknown name, while asking for a position past the end throws.
  EXPECT_EQ(S.IndexOfLayout(u"DETAILS"), 1);
  EXPECT_EQ(S.IndexOfLayout(u"gone"), -1);
  EXPECT_EQ(S.GetLayouts(1), B);
  EXPECT_THROW(S.GetLayouts(2), EArgumentOutOfRangeException);
  // A layout removes itself from its list when deleted, and the list picks the first one left as
  // active. The pointer A must not be used after this.
  delete A;
  EXPECT_EQ(S.ActiveLayout(), B);
  EXPECT_EQ(S.LayoutCount(), 1);

  // Views and columns by position and name.
  auto* V0 = new TkvSelectorView(B, u"Song");
  auto* V1 = new TkvSelectorView(B, u"Folder");
  auto* C = new TkvSelectorColumn(B, u"Title", u"Title", DefaultHeaderColumnOptions);
  // Views are looked up by record type as a position: type 1 is the second view created, and a
  // type without a view gives null instead of throwing.
  EXPECT_EQ(B->GetViewByRecType(1), V1);
  EXPECT_EQ(B->GetViewByRecType(2), nullptr);
  EXPECT_EQ(B->FindView(u"Song"), V0);
  EXPECT_EQ(B->IndexOfView(u"folder"), 1);
  EXPECT_EQ(B->FindColumnByName(u"TITLE"), C);
  EXPECT_EQ(B->IndexOfColumnName(u"none"), -1);
  EXPECT_THROW(B->GetView(2), EArgumentOutOfRangeException);
  EXPECT_THROW(B->GetColumn(1), EArgumentOutOfRangeException);
  B->SetAutoResizeColumn(C);
  // The layout holds a plain pointer to its auto column, so the column's destructor has to clear
  // it or the next realign would use a deleted object.
  delete C;
  EXPECT_EQ(B->AutoResizeColumn(), nullptr) << "a column leaving clears the auto column";
  delete V0;
  EXPECT_EQ(B->ViewCount(), 1);
}

// Starts from three columns of 90. Widening the tile to 140 during an update must wait, although
// UpdateDims is called directly; EndUpdate then applies it.
TEST(SelectorLayout, HeldBackWhileTheListUpdates) {
  TListFixture F(sltIcon, 10, 300, 200, 90, 60);
  F.S.BeginUpdate();
  F.View->SetMinWidth(140);
  EXPECT_TRUE(F.S.WantReAlign());
  F.L->UpdateDims();
  EXPECT_EQ(F.L->Cols(), 3) << "nothing changes during the update";
  F.S.EndUpdate();
  EXPECT_FALSE(F.S.WantReAlign());
  EXPECT_EQ(F.L->Cols(), 2);
  // Two tiles of 140 leave 20 px, 10 for each column, so tile 2 starts at 150. The ten items now
  // take five rows.
  EXPECT_EQ(F.S.GetItemRect(2), TRectF(150, 0, 290, 60));
  // Row starts and ends of the focused item, the items in view, the zoom.
  struct TFocus {
    int32_t Index;
    bool Start, End;
  };
  for (const TFocus& C : {TFocus{1, true, false}, TFocus{2, false, true}, TFocus{3, true, false},
                          TFocus{9, true, false}, TFocus{10, false, true}}) {
    // With two columns, odd items start a row and even ones end it. Item 10 fills the fifth row,
    // so it is a row end like the others.
    F.S.SetSelectedIndexLow(C.Index);
    EXPECT_EQ(F.S.AtRowStart(), C.Start) << C.Index;
    EXPECT_EQ(F.S.AtRowEnd(), C.End) << C.Index;
  }
  EXPECT_EQ(F.S.ContentRect(), TRectF(0, 0, 300, 200)) << "tiles: the vertical bar takes no room";
  EXPECT_TRUE(F.S.IsRowIDInView(7)) << "the fourth row: 180 .. 240";
  // The control is 200 high, so the row from 180 to 240 shows in part, and that counts as in view.
  // The source's ids equal the positions, and 99 belongs to no item.
  EXPECT_FALSE(F.S.IsRowIDInView(9)) << "the fifth row starts at 240";
  EXPECT_FALSE(F.S.IsRowIDInView(99));
  EXPECT_EQ(F.S.Zoom(), 100);
  // The list passes its zoom on to the active layout. It is set back to 100 below so that the
  // later numbers are not scaled.
  F.S.SetZoom(120);
  EXPECT_EQ(F.L->Zoom(), 120);
  F.S.SetZoom(100);
  F.L->UpdateDims();
  // A wider list gets more tiles at once: its resize realigns the layout.
  F.S.SetSize(450, 200);
  F.L->UpdateDims();
  // 450 px hold three tiles of 140, which take 420.
  EXPECT_EQ(F.L->Cols(), 3);
  F.S.SetSize(300, 200);
  F.S.UpdateLayoutFull();
  F.S.VScrollBarInfo()->SetValue(60);
  // Item 3 opens the second row at 60 in the layout's coordinates, and scrolling by 60 brings it
  // to 0 in the list's.
  EXPECT_EQ(F.S.GetItemRect(3), TRectF(0, 0, 140, 60)) << "the list's rectangles follow its scroll position";
}

TEST(SelectorLayout, ColumnIDsAreUniqueAcrossLayouts) {
  TkvBaseSelector S(nullptr);
  auto* A = new TkvSelectorLayout(&S, u"A", sltList);
  auto* B = new TkvSelectorLayout(&S, u"B", sltList);
  std::set<int64_t> IDs;
  // Columns are added to the two layouts in turn, so a counter kept separately in each layout
  // would give out the same id twice and the set would end up smaller than 10.
  for (int32_t I = 0; I < 10; ++I) {
    auto* C = new TkvSelectorColumn(I % 2 ? A : B, u"c" + IntToStr(I), u"", DefaultHeaderColumnOptions);
    EXPECT_GT(C->ID(), 0);
    IDs.insert(C->ID());
  }
  EXPECT_EQ(IDs.size(), 10u);
}

// The brushes a list's style gives it.
struct TListBrushes {
  TBrush Text{TBrushKind::Solid, 0xFF202020};
  TBrush Line{TBrushKind::Solid, 0xFFB0B0B0};
  TBrush Selection{TBrushKind::Solid, 0xFFBFDFFF};
  TBrush SelectionInActive{TBrushKind::Solid, 0xFFE0E0E0};
  TBrush SelectionText{TBrushKind::Solid, 0xFF000060};
  // The five colours differ from each other and from white, so a single pixel tells which brush
  // painted it, for instance a focused selection from an unfocused one.
  void Give(TkvBaseSelector& S) {
    S.SetTextBrush(&Text);
    S.SetLineBrush(&Line);
    S.SetSelectionBrush(&Selection);
    S.SetSelectionBrushInActive(&SelectionInActive);
    S.SetSelectionTextBrush(&SelectionText);
  }
};

// Paints items 1..Count of the list at Scale into a white picture of the list's size, the row
// of each item filled by Fill, and writes it to test-output/library/<Name> in the build folder.
std::unique_ptr<TBitmap> PaintList(TkvBaseSelector& S, float Scale,
                                   const std::function<void(int32_t, TkvDataSet&)>& Fill, const std::string& Name) {
  // The caller must have a source set and a view for each item, since the view is used below
  // without a null check.
  TkvSelectorLayout* L = S.ActiveLayout();
  // The picture has Scale times as many pixels as the list has units. The bitmap scale set next
  // lets the drawing code keep the list's own units.
  auto B = std::make_unique<TBitmap>(int32_t(S.Width() * Scale), int32_t(S.Height() * Scale));
  B->SetBitmapScale(Scale);
  TCanvas* C = B->Canvas();
  EXPECT_TRUE(C->BeginScene());
  // Pixels that nothing paints stay opaque white, which the tests compare against.
  C->Clear(0xFFFFFFFF);
  // A styled list shows its look first: background, header, scroll bars.
  if (S.ResourceLink()) S.PaintTo(C, TRectF(0, 0, S.Width(), S.Height()));
  TkvDataSet Row;
  int32_t Painted = 0;
  for (TkvSelectorItemWalk W(&S, 1); !W.Done(); W.Next()) {
    const int32_t I = W.Index();
    // One data set serves the whole loop, so it is emptied before each item; otherwise a field
    // left unset would show the previous item's text.
    Row.ClearData();
    Fill(I, Row);
    TkvSelectorView* View = W.View();
    EXPECT_EQ(View, L->GetViewByRecType(S.DataSource()->GetRecType(I)));
    EXPECT_EQ(W.Rect(), S.GetItemRect(I)) << I;
    // The view is shared by the items of its type and outlives Row, a local variable. It holds the
    // row only while painting and is set back to null afterwards.
    View->SetDataSet(&Row);
    L->PaintItem(C, I, W.Rect(), View, false, false);
    View->SetDataSet(nullptr);
    ++Painted;
  }
  EXPECT_EQ(Painted, S.GetCount());
  // The scene must be closed before the picture is saved, so that the drawing has reached the
  // bitmap.
  C->EndScene();
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "library";
  std::filesystem::create_directories(Dir);
  B->SaveToFile(UTF8ToUTF16((Dir / Name).string()));
  return B;
}

// The line brush's grey, alone or shared half with white.
bool IsLine(uint32_t P) {
  // The line colour is grey 0xB0 = 176. Shared half with white it becomes about 216, so the range
  // 168 to 218 takes both. The inactive selection's 0xE0 = 224 lies outside and is not mistaken
  // for a line.
  const uint32_t G = P & 0xFF;
  return P >> 24 == 0xFF && G >= 0xA8 && G <= 0xDA && ((P >> 8) & 0xFF) == G && ((P >> 16) & 0xFF) == G;
}

// May be called several times for one row: only the first call adds the record. An empty Value
// adds the field but leaves it unset.
void SetText(TkvDataSet& Row, const String& Field, const String& Value) {
  if (Row.RecordCount() == 0) Row.AddRecord();
  TkvField* F = Row.AddField(Field, dtStr);
  if (!Value.empty()) F->SetAsString(Value);
}

TEST(SelectorLayoutPaint, ListRowsWithColumnsWrappedAndEmptyTexts) {
  InitWordWrapUtilsLinux();
  const std::vector<String> Titles = {u"Amazing Grace", u"How Great Thou Art, with a title long enough to wrap twice",
                                      u"Be Thou My Vision", u"It Is Well"};
  for (const float Scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(Scale);
    // Declared before the scene and the list, so the styles are destroyed after the controls that
    // use them. The list in turn is destroyed before the scene that is its parent.
    std::unique_ptr<TStyleBook> Kit, Controls;
    lmrtest::LoadKitStyles(Kit, Controls);
    lmrtest::TTestScene Scene;
    TkvBaseSelector S(nullptr);
    S.SetSize(320, 150);
    S.SetDataSource(new TRowsSource(4, Titles));
    S.BeginUpdate();
    auto* L = new TkvSelectorLayout(&S, u"Details", sltList);
    L->SetOptions(TkvSelectorLayoutOptions{sloHorzLines, sloVertLines, sloShowColumns});
    auto* View = new TkvSelectorView(L, u"Song");
    new TkvSelectorColumn(L, u"title", u"Title", 60, 180, DefaultHeaderColumnOptions);
    new TkvSelectorColumn(L, u"author", u"Author", 60, 100, DefaultHeaderColumnOptions);
    auto* Title = new TkvSelectorTextCell(View, u"title");
    // Wrapping makes the row height depend on the title, which is why UpdateVarDims runs before
    // the dimensions are updated further down.
    Title->SetWordWrap(true);
    auto* Author = new TkvSelectorTextCell(View, u"author");
    Author->SetEmptyText(u"Unknown");
    S.EndUpdate();
    // The style gives the header (the scene styles the list and its header's columns); the
    // test's brushes stand in for the style's colours.
    S.SetParent(&Scene);
    S.InitSelector();
    Scene.Controls.PaintRects(nullptr, {});
    // Given after the list has been styled, so that the colours checked below are the test's and
    // not the style's.
    TListBrushes Brushes;
    Brushes.Give(S);
    // Stops the test if styling gave no header, as the header is used through this pointer below.
    ASSERT_NE(S.Header(), nullptr);
    L->UpdateVarDims();
    L->UpdateDims();
    S.SetSelected(3, true);
    const auto Fill = [&](int32_t I, TkvDataSet& Row) {
      SetText(Row, u"title", Titles[size_t(I - 1)]);
      // Item 3 passes an empty author, which leaves the field unset and brings in the cell's empty
      // text.
      SetText(Row, u"author", I == 1 ? u"John Newton" : I == 3 ? u"" : u"Traditional");
    };
    auto B = PaintList(S, Scale, Fill, Scale == 1 ? "selector-list.png" : "selector-list@2x.png");
    const TRectF R2 = S.GetItemRect(2), R3 = S.GetItemRect(3);
    EXPECT_GT(R2.Height(), R3.Height()) << "the long title wraps";
    // Takes positions in the list's units and scales them, so the same checks serve both scales.
    // It reads only the first picture, B.
    const auto At = [&](float X, float Y) { return lmrtest::PixelAt(*B, int32_t(X * Scale), int32_t(Y * Scale)); };
    // The point lies 3 from the right edge and 2 below the top, clear of the text and of the line
    // under the item.
    EXPECT_EQ(At(R3.Right - 3, R3.Top + 2), 0xFFE0E0E0u) << "the selected item's background, the list not focused";
    EXPECT_EQ(At(R2.Right - 3, R2.Top + 2), 0xFFFFFFFFu);
    // One-pixel lines on pixel edges: the line colour shared by two pixels at scale 1.
    EXPECT_TRUE(IsLine(At(R2.Right - 3, R2.Bottom - 1))) << "a line under the item";
    EXPECT_FALSE(IsLine(At(R2.Right - 3, R2.Bottom - 3)));
    const float ColX = L->GetColumn(1)->Left() - 1;
    EXPECT_TRUE(IsLine(At(ColX, R2.Top + 3))) << "a line left of the second column";
    EXPECT_FALSE(IsLine(At(ColX - 3, R2.Top + 3)));
    S.SetAlwaysShowFocused(true);
    // Painted again because the focused look is another brush. The name is the same at both
    // scales, so the file left behind is the one from scale 2.
    auto Focused = PaintList(S, Scale, Fill, "selector-list-focused.png");
    EXPECT_EQ(lmrtest::PixelAt(*Focused, int32_t((R3.Right - 3) * Scale), int32_t((R3.Top + 2) * Scale)), 0xFFBFDFFFu);
    // The header above the rows shows the columns' captions.
    const float HeaderH = S.Header()->Height();
    EXPECT_TRUE(S.Header()->Visible());
    EXPECT_EQ(S.GetItemRect(1).Top, HeaderH) << "the rows start below the header";
    // Counts dark pixels in the header's first 100 units. The limit grows with Scale squared,
    // because the number of pixels in a letter grows with its area.
    int32_t Dark = 0;
    for (int32_t X = 0; X < int32_t(100 * Scale); ++X)
      for (int32_t Y = 0; Y < int32_t(HeaderH * Scale); ++Y)
        if ((lmrtest::PixelAt(*B, X, Y) & 0xFF) < 0x80) ++Dark;
    EXPECT_GT(Dark, int32_t(20 * Scale * Scale)) << "the caption \"Title\" is drawn in the header";
    EXPECT_EQ(At(150, HeaderH + 1), 0xFFFFFFFFu) << "the style's background under the rows";
  }
}

TEST(SelectorLayoutPaint, IconTilesWithRoundedPictures) {
  TkvBaseSelector S(nullptr);
  S.SetSize(360, 200);
  TListBrushes Brushes;
  Brushes.Give(S);
  S.SetDataSource(new TRowsSource(6));
  S.BeginUpdate();
  auto* L = new TkvSelectorLayout(&S, u"Icons", sltIcon);
  // The tile's size is not set directly: it follows from the picture, the caption below it and the
  // padding of 6 on each side.
  L->SetMinItemSpacing(8);
  L->SetHighlightRadiusX(6);
  L->SetHighlightRadiusY(6);
  auto* View = new TkvSelectorView(L, u"Tile");
  View->Padding()->SetRect(TRectF(6, 6, 6, 6));
  auto* Pic = new TkvSelectorImageCell(View, u"pic");
  Pic->SetAlign(TAlignLayout::Top);
  Pic->SetMinWidth(96);
  Pic->SetMinHeight(54);
  Pic->SetXRadius(10);
  Pic->SetYRadius(10);
  // A shadow 3 below the picture, blurred by a box of 1 three times.
  auto* Shadow = Pic->Effects()->FindOrAdd<TShadowEffect>()->Effect();
  static_cast<TShadowEffect*>(Shadow)->SetDirection(90);
  static_cast<TShadowEffect*>(Shadow)->SetDistance(3);
  static_cast<TShadowEffect*>(Shadow)->SetSoftness(0.125f);
  auto* Caption = new TkvSelectorTextCell(View, u"title");
  Caption->SetAlign(TAlignLayout::Top);
  Caption->SetAlignment(TTextAlign::Center);
  S.EndUpdate();
  L->UpdateDims();
  // Selects an item other than 1 and 3, where the shadow is sampled, so that the shadow there
  // falls on white and not on the highlight.
  S.SetSelected(2, true);
  const TAlphaColor Colours[] = {0xFFE06040, 0xFF40A0E0, 0xFF60C060, 0xFFE0C040, 0xFFA060E0, 0xFF404040};
  auto B = PaintList(
      S, 1.0f,
      [&](int32_t I, TkvDataSet& Row) {
        SetText(Row, u"title", u"Slide " + IntToStr(I));
        TkvBitmap* P = Row.AddField(u"pic", dtPNG)->GetBitmap();
        // Twice the cell's 96 × 54 with the same proportions, so the picture fills the cell when
        // scaled down.
        P->SetSize(192, 108);
        P->Clear(Colours[I - 1]);
      },
      "selector-icons.png");
  const TRectF R = S.GetItemRect(1);
  // The middle of the picture: 6 of padding plus half of 96 and half of 54. The colour is the
  // first in the table.
  EXPECT_EQ(lmrtest::PixelAt(*B, int32_t(R.Left + 6 + 48), int32_t(R.Top + 6 + 27)), 0xFFE06040u);
  // One pixel inside the picture's corner. With a radius of 10 the curve cuts this point off, so
  // the tile's white shows.
  EXPECT_EQ(lmrtest::PixelAt(*B, int32_t(R.Left + 7), int32_t(R.Top + 7)), 0xFFFFFFFFu) << "the rounded corner";
  // The shadow: one pixel below the picture its alpha is 0.6 × 26/27 (the row three above is
  // inside, the kernel's tail of 1/27 outside), grey over the white tile; five beside the
  // picture, out of the blur's reach, none.
  for (int32_t I : {1, 3}) {
    const TRectF T = S.GetItemRect(I);
    // 30 from the left is well past the rounded corner, and 54 down is the first row below the
    // picture.
    const uint32_t Below = lmrtest::PixelAt(*B, int32_t(T.Left + 6 + 30), int32_t(T.Top + 6 + 54));
    // 0.6 × 26 / 27 is about 0.578, which leaves 255 × 0.422, rounded to 108. The tolerance of 3
    // allows for rounding in the blur.
    const int32_t Grey = int32_t(std::lround(255 * (1 - 0.6 * 26 / 27)));
    for (int32_t Sh = 0; Sh < 24; Sh += 8) EXPECT_NEAR(int32_t((Below >> Sh) & 0xFF), Grey, 3) << I;
    EXPECT_EQ(lmrtest::PixelAt(*B, int32_t(T.Left + 6 - 5), int32_t(T.Top + 6 + 27)), 0xFFFFFFFFu) << I;
  }
}

TEST(SelectorLayoutPaint, OutlineRowsWithConnectorsAndTriangles) {
  TkvBaseSelector S(nullptr);
  S.SetSize(260, 160);
  TListBrushes Brushes;
  Brushes.Give(S);
  auto* Tree = new TkvDataSourceSelector(true);
  TkvSelectorRootNode* Root = Tree->Data()->RootNode.get();
  // The expanded node 1 shows 2, 3 and 5. Nodes 3 and 6 stay collapsed and hide 4 and 7, so five
  // items remain: 1, 2, 3, 5 and 6.
  TkvSelectorNode* Songs = Root->AddChild(new TkvSelectorNode(1));
  Songs->AddChild(new TkvSelectorNode(2));
  TkvSelectorNode* Hymns = Songs->AddChild(new TkvSelectorNode(3));
  Hymns->AddChild(new TkvSelectorNode(4));
  Songs->AddChild(new TkvSelectorNode(5));
  Songs->SetExpanded(true);
  // AddChild returns the node just added, so the second call puts 7 under 6 and not under the
  // root.
  Root->AddChild(new TkvSelectorNode(6))->AddChild(new TkvSelectorNode(7));
  Root->DimsChanged();
  S.SetDataSource(Tree);
  S.BeginUpdate();
  auto* L = new TkvSelectorLayout(&S, u"Tree", sltOutline);
  L->SetOptions(TkvSelectorLayoutOptions{sloOutlineLines});
  auto* View = new TkvSelectorView(L, u"Node");
  auto* Name = new TkvSelectorTextCell(View, u"name");
  Name->SetAlign(TAlignLayout::Client);
  S.EndUpdate();
  L->UpdateDims();
  ASSERT_EQ(S.GetCount(), 5);
  // Indexed by item position, not by node id: "Psalms" is item 4, which is node 5, and "Bibles" is
  // item 5, node 6.
  const String Names[] = {u"Songs", u"Choruses", u"Hymns", u"Psalms", u"Bibles"};
  auto B = PaintList(
      S, 1.0f, [&](int32_t I, TkvDataSet& Row) { SetText(Row, u"name", Names[I - 1]); }, "selector-outline.png");
  // A collapsed node's triangle (item 3, depth 1) in the text brush; a child's connector.
  const float OW = S.OutlineWidth(), Q = OW / 4;
  const TRectF R3 = S.GetItemRect(3);
  // One outline width of indent for depth 1 leads to the triangle's box. BT lies Q above the
  // middle of the row, so BT + Q below is the triangle's centre line.
  const float BL = R3.Left + OW + Q + 2, BT = R3.Top + R3.Height() / 2 - Q;
  EXPECT_EQ(lmrtest::PixelAt(*B, int32_t(BL + 2), int32_t(BT + Q)), 0xFF202020u);
  const TRectF R2 = S.GetItemRect(2);
  EXPECT_TRUE(IsLine(lmrtest::PixelAt(*B, int32_t(R2.Left + OW + Q + 4), int32_t(R2.Top + 2))))
      << "the vertical connector of a child";
  // Samples the same x in the row of item 5, where a top-level node has no parent to be connected
  // to.
  EXPECT_FALSE(IsLine(lmrtest::PixelAt(*B, int32_t(R2.Left + OW + Q + 4), int32_t(S.GetItemRect(5).Top + 2))))
      << "none beside a top-level node";
}

// A list layout whose columns a header shows: captions, ids, widths and sort marks.
struct THeaderFixture {
  TkvHeader Header{nullptr};
  TkvBaseSelector S{nullptr};
  TkvSelectorLayout* L = nullptr;
  TkvSelectorColumn* A = nullptr;
  TkvSelectorColumn* B = nullptr;
  TkvSelectorColumn* C = nullptr;
  THeaderFixture() {
    // The header is as wide as the list, and its height of 24 is the offset at which the items
    // start.
    Header.SetBounds(0, 0, 300, 24);
    S.SetSize(300, 200);
    S.SetHeader(&Header);
    S.SetDataSource(new TRowsSource(3));
    S.BeginUpdate();
    L = new TkvSelectorLayout(&S, u"Details", sltList);
    L->SetOptions(TkvSelectorLayoutOptions{sloShowColumns});
    auto* View = new TkvSelectorView(L, u"Row");
    A = new TkvSelectorColumn(L, u"title", u"Title", 40, 100, DefaultHeaderColumnOptions);
    B = new TkvSelectorColumn(L, u"author", u"Author", 40, 80, DefaultHeaderColumnOptions);
    C = new TkvSelectorColumn(L, u"year", u"Year", 40, 60, DefaultHeaderColumnOptions);
    // A cell named after each column, which lets the cells follow when columns move or change
    // width.
    for (const char16_t* N : {u"title", u"author", u"year"}) new TkvSelectorTextCell(View, N);
    S.EndUpdate();
    // The header must get its columns before the final layout, so that the widths computed there
    // reach them too.
    L->UpdateHeader();
    S.UpdateLayoutFull();
  }
  // Detaches the header while both objects are alive. It uses S only, so a test may delete the
  // layout or a column it no longer needs.
  ~THeaderFixture() { S.SetHeader(nullptr); }
  // Read from the header itself, in its order from left to right, so a column missing there or out
  // of step with the layout shows up.
  std::vector<String> Captions() const {
    std::vector<String> R;
    for (int32_t I = 0; I < Header.Count(); ++I) R.push_back(Header.GetHeaderColumn(I)->Text());
    return R;
  }
};

TEST(SelectorLayoutHeader, ANewSizeRealignsTheColumnsAndPutsTheHeaderBack) {
  THeaderFixture F;
  ASSERT_EQ(F.A->Width(), 300 - 80 - 60);
  // An arbitrary wrong position. The resize has to set it back to minus the horizontal scroll
  // value.
  F.Header.Position()->SetX(-99);
  bool Resized = false;
  F.S.OnResize = [&](TObject*) { Resized = true; };
  // No update call follows: the new size alone has to realign the columns, their header columns
  // and the cells.
  F.S.SetSize(400, 200);
  EXPECT_EQ(F.A->Width(), 400 - 80 - 60) << "the first column takes the new free width";
  EXPECT_EQ(F.A->HeaderColumn()->Width(), 400 - 80 - 60);
  EXPECT_EQ(F.C->Left(), 400 - 60);
  EXPECT_EQ(F.Header.Position()->X(), -F.S.HScrollBarInfo()->Value());
  EXPECT_TRUE(Resized) << "the control's own resize event still fires";
}

TEST(SelectorLayoutHeader, TheHeaderShowsTheColumnsAndKeepsThemInStep) {
  THeaderFixture F;
  EXPECT_EQ(F.Captions(), (std::vector<String>{u"Title", u"Author", u"Year"}));
  EXPECT_TRUE(F.Header.Visible());
  EXPECT_EQ(F.L->HeaderSize(), 24);
  TkvSelectorHeaderColumn* HA = F.A->HeaderColumn();
  ASSERT_NE(HA, nullptr);
  // The ids link a layout column to its header column, and FindColumnByID relies on them. An id
  // that is not there gives null.
  EXPECT_EQ(HA->ID(), F.A->ID());
  EXPECT_EQ(FindColumnByID(&F.Header, F.C->ID()), F.C->HeaderColumn());
  EXPECT_EQ(FindColumnByID(&F.Header, -5), nullptr);
  // The first column takes the free width; the header columns carry the widths.
  EXPECT_EQ(F.A->Width(), 300 - 80 - 60);
  EXPECT_EQ(HA->Width(), 160);
  // The left edges are running sums: Author starts after 160, Year after 160 + 80 = 240. The row's
  // cell for Year stands at the same 240.
  EXPECT_EQ(F.B->Left(), 160);
  EXPECT_EQ(F.C->Left(), 240);
  EXPECT_EQ(F.L->GetItemRect(1).Top, 24) << "items start below the header";
  EXPECT_EQ(F.L->GetView(0)->FindContainer(u"year")->Left(), 240);

  F.B->SetText(u"Writer");
  EXPECT_EQ(F.B->HeaderColumn()->Text(), u"Writer");
  F.L->SetSortColumn(u"year", soDescending);
  EXPECT_EQ(F.C->HeaderColumn()->SortOrder(), soDescending);
  // Columns are counted from 0, so this is Author. The width is stored as the desired one and
  // passed to the header column as well.
  F.L->SetColumnWidth(1, 90);
  EXPECT_EQ(F.B->DesiredWidth(), 90);
  EXPECT_EQ(F.B->HeaderColumn()->Width(), 90);

  // The header moved a column: the layout follows and realigns on its message.
  F.Header.MoveColumn(2, 0);
  // The header has already moved its own column, and this tells the layout the same two positions.
  // The layout's order changes at once, but the realign is only queued.
  F.L->HeaderColumnDrag(&F.Header, 2, 0);
  EXPECT_EQ(F.L->GetColumn(0), F.C);
  // Delivers the queued message. The widths and positions checked after this line depend on it.
  CheckSynchronize(0);
  EXPECT_EQ(F.Captions(), (std::vector<String>{u"Year", u"Title", u"Writer"}));
  // Year, now first, takes what Title (desired 160 since it took the free width) and Writer
  // (90) leave of 300 above its minimum of 40.
  EXPECT_EQ(F.C->Width(), 50);
  EXPECT_EQ(F.A->Left(), 50);

  delete F.B;
  EXPECT_EQ(F.Captions(), (std::vector<String>{u"Year", u"Title"})) << "a column leaving takes its header column";
  // Without sloShowColumns the layout has no use for the header: it is hidden, and the items get
  // back the 24 px.
  F.L->SetOptions(TkvSelectorLayoutOptions{});
  F.L->UpdateHeader();
  EXPECT_FALSE(F.Header.Visible());
  EXPECT_EQ(F.L->HeaderSize(), 0);
}

TEST(SelectorLayoutHeader, TrackingAColumnEdgeSnapsOrHandsTheSlackOn) {
  THeaderFixture F;  // Title 160, Author 80, Year 60 fill 300
  TkvHeaderColumn* HA = F.A->HeaderColumn();
  // W goes in as the width the user drags to and may come back changed, while Allow tells whether
  // the header accepts it.
  float W = 0;
  bool Allow = false;
  F.L->HeaderColumnTrack(&F.Header, HA, W, ctsTrackBegin, Allow);
  EXPECT_TRUE(F.L->HeaderSizing());
  // Narrower while the columns fill the row: the slack goes to Author.
  W = 150;
  // Title shrinks from 160 to 150, and the 10 px it gives up go to the next column, 80 + 10 = 90.
  // The row stays filled, which is what ResizeSnapped reports.
  F.L->HeaderColumnTrack(&F.Header, HA, W, ctsTrackResize, Allow);
  EXPECT_TRUE(Allow);
  EXPECT_EQ(F.B->HeaderColumn()->Width(), 90);
  EXPECT_EQ(F.B->DesiredWidth(), 90);
  EXPECT_TRUE(F.L->ResizeSnapped());
  // A column whose desired width is not the room left snaps to it.
  F.A->SetDesiredWidthLow(100);
  W = 120;
  F.L->HeaderColumnTrack(&F.Header, HA, W, ctsTrackResize, Allow);
  EXPECT_TRUE(Allow);
  // The room left is 300 - 90 - 60 = 150, so the dragged 120 is replaced by 150.
  EXPECT_EQ(W, 300 - F.B->Width() - F.C->Width());
  // Wider than the room: allowed, no longer snapped.
  W = 400;
  F.L->HeaderColumnTrack(&F.Header, HA, W, ctsTrackResize, Allow);
  EXPECT_TRUE(Allow);
  EXPECT_FALSE(F.L->ResizeSnapped());
  // The end of the drag clears the state set by ctsTrackBegin.
  F.L->HeaderColumnTrack(&F.Header, HA, W, ctsTrackEnd, Allow);
  EXPECT_FALSE(F.L->HeaderSizing());
}

TEST(SelectorLayoutHeader, SwitchingLayoutsHandsTheHeaderOverAndMarksTheSort) {
  THeaderFixture F;
  auto* Icons = new TkvSelectorLayout(&F.S, u"Icons", sltIcon);
  new TkvSelectorView(Icons, u"Tile");
  // The sort is set on the data source, not on a layout, so it outlasts the switch, and the
  // details layout has to mark it when it gets the header back.
  F.S.DataSource()->SetSortField(u"author");
  F.S.DataSource()->SetSortOrder(soDescending);
  F.S.SetActiveLayout(Icons);
  EXPECT_FALSE(F.Header.Visible()) << "tiles have no header";
  EXPECT_EQ(F.L->GetHeader(), nullptr);
  // Inside an update the switch is only noted. The layout becomes the active one for good, header
  // included, at EndUpdate.
  F.S.BeginUpdate();
  F.S.SetActiveLayout(F.L);
  EXPECT_TRUE(F.S.WantLayoutChanged());
  EXPECT_EQ(F.L->GetHeader(), nullptr) << "not while the change waits for the end of the update";
  F.S.EndUpdate();
  EXPECT_FALSE(F.S.WantLayoutChanged());
  EXPECT_TRUE(F.Header.Visible());
  EXPECT_EQ(F.Captions(), (std::vector<String>{u"Title", u"Author", u"Year"}));
  // The header's columns are made again on the way back, and Author carries the sort mark from the
  // data source.
  EXPECT_EQ(F.B->HeaderColumn()->SortOrder(), soDescending);
  EXPECT_TRUE(F.L->DimsChanged());
  // Deletes the active layout. The fixture's pointer L is stale from here on, which its destructor
  // does not mind as it only uses S.
  delete F.L;
  EXPECT_EQ(F.S.ActiveLayout(), Icons) << "the first remaining layout";
}

// The "&Sort by" entries of one menu: tag, caption, checked.
std::vector<std::tuple<NativeInt, String, bool>> SortEntries(TPopupMenu& Menu) {
  std::vector<std::tuple<NativeInt, String, bool>> Out;
  // Goes through the whole menu instead of stopping at the first match, so a sub-menu added twice
  // would show as doubled entries.
  for (int32_t I = 0; I < Menu.ItemsCount(); ++I) {
    TMenuItem* Item = Menu.Items(I);
    if (Item->Tag() != KVSELECTOR_MENU_TAG_SORT) continue;
    for (int32_t J = 0; J < Item->ItemsCount(); ++J)
      Out.emplace_back(Item->Items(J)->Tag(), Item->Items(J)->Text(), Item->Items(J)->IsChecked());
  }
  return Out;
}

TEST(SelectorLayoutHeader, TheSortMenuOffersTheSortableColumnsAndPickingOneSortsOrFlips) {
  THeaderFixture F;
  TkvHeaderColumnOptions Fixed = DefaultHeaderColumnOptions;
  // Takes out only the sortable option, so Author still appears as a column in the header but must
  // be left out of the menu.
  Fixed.Exclude(hcoSortable);
  F.B->SetOptions(Fixed);
  TkvDataSourceSelector* DS = F.S.DataSource();
  DS->SetSortField(u"title");
  DS->SetSortOrder(soAscending);
  F.S.SetPopupMenuOptions(TkvSelectorPopupMenuOptions{spmiRefresh, spmiView, spmiSort});
  TPopupMenu Menu(nullptr);
  using E = std::tuple<NativeInt, String, bool>;
  // The second round fills the same menu again and expects the same result: the list's earlier
  // items have to be replaced, not added to.
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    F.S.AppendPopupMenuItems(&Menu);
    std::vector<NativeInt> Tags;
    for (int32_t I = 0; I < Menu.ItemsCount(); ++I)
      if (Menu.Items(I)->Visible()) Tags.push_back(Menu.Items(I)->Tag());
    EXPECT_EQ(Tags,
              (std::vector<NativeInt>{KVSELECTOR_MENU_TAG_VIEW, KVSELECTOR_MENU_TAG_SORT, KVSELECTOR_MENU_TAG_REFRESH}))
        << "the leading separator is reduced away, nothing is doubled";
    // A column's tag is its position in the layout, so Year has 2 and the missing Author leaves a
    // gap at 1. The separator and the two orders have tag 0 like Title, so the tag alone does not
    // tell them apart.
    EXPECT_EQ(SortEntries(Menu), (std::vector<E>{{0, u"Title", true},
                                                 {2, u"Year", false},
                                                 {0, u"-", false},
                                                 {0, u"&Ascending", true},
                                                 {0, u"&Descending", false}}));
  }
  TMenuItem* Sort = nullptr;
  for (int32_t I = 0; I < Menu.ItemsCount(); ++I)
    if (Menu.Items(I)->Tag() == KVSELECTOR_MENU_TAG_SORT) Sort = Menu.Items(I);
  ASSERT_NE(Sort, nullptr);
  ASSERT_EQ(Sort->ItemsCount(), 5);
  EXPECT_TRUE(Sort->Items(0)->RadioItem());
  EXPECT_TRUE(Sort->Items(4)->RadioItem());
  // Changes only the check mark, not the sort order. The mark moves from "&Ascending" to
  // "&Descending", while Title, in the other group, keeps its own.
  Sort->Items(4)->SetIsChecked(true);
  EXPECT_TRUE(Sort->Items(0)->IsChecked()) << "the orders are a radio group apart from the columns";
  EXPECT_FALSE(Sort->Items(3)->IsChecked());

  // The column sorted on flips the order; another column keeps it; the header follows.
  Sort->Items(0)->OnClick(Sort->Items(0));
  // Title was already the sort field, so clicking it turned ascending into descending.
  EXPECT_EQ(DS->SortField(), u"title");
  EXPECT_EQ(DS->SortOrder(), soDescending);
  EXPECT_EQ(F.A->HeaderColumn()->SortOrder(), soDescending);
  // Year is a new field, so the descending order stays as it is and the mark in the header moves
  // over to Year.
  Sort->Items(1)->OnClick(Sort->Items(1));
  EXPECT_EQ(DS->SortField(), u"year");
  EXPECT_EQ(DS->SortOrder(), soDescending);
  EXPECT_EQ(F.C->HeaderColumn()->SortOrder(), soDescending);
  EXPECT_TRUE(F.C->HeaderColumn()->IsSelected());
  Sort->Items(3)->OnClick(Sort->Items(3));
  EXPECT_EQ(DS->SortOrder(), soAscending) << "\"&Ascending\" keeps the field";
  EXPECT_EQ(DS->SortField(), u"year");

  // Fills the menu again to pick up the new field and order. The items reached through Sort belong
  // to the earlier filling and are not used after this.
  F.S.AppendPopupMenuItems(&Menu);
  EXPECT_EQ(SortEntries(Menu), (std::vector<E>{{0, u"Title", false},
                                               {2, u"Year", true},
                                               {0, u"-", false},
                                               {0, u"&Ascending", true},
                                               {0, u"&Descending", false}}));

  // A tag that is no column of the active layout changes nothing.
  TMenuItem Stray(nullptr);
  // The layout has three columns, positions 0 to 2, so 7 must be refused before it is used as an
  // index.
  Stray.SetTag(7);
  F.S.SortColumnClick(&Stray);
  EXPECT_EQ(DS->SortField(), u"year");
  EXPECT_EQ(DS->SortOrder(), soAscending);

  // Without sortable columns the sub-menu stays empty.
  F.A->SetOptions(Fixed);
  // Together with Author no column is sortable any more, and then the separator and the two orders
  // are left out as well.
  F.C->SetOptions(Fixed);
  F.S.AppendPopupMenuItems(&Menu);
  EXPECT_TRUE(SortEntries(Menu).empty());
}

TEST(SelectorLayout, TheVerticalBarFollowsTheTopItemTheListKeeps) {
  TListFixture F(sltList, 30, 300, 200, 50, 20);
  // Sets only which item should be at the top. The bar takes it over when the dimensions are
  // computed, so they are first marked as out of date.
  F.S.SetScrollIndex(5);
  F.L->InvalidateDims();
  F.L->UpdateDims();
  EXPECT_EQ(F.VBar.Value(), 80) << "item 5 starts at 4 × 20";
  EXPECT_EQ(F.S.LastVScrollPos(), 80);
  // Item 29 would start at 28 × 20 = 560, but the last position that still fills the 200 px
  // control is 600 + 5 - 200 + 1 = 406.
  F.S.SetScrollIndex(29);
  F.L->InvalidateDims();
  F.L->UpdateDims();
  EXPECT_EQ(F.S.VScrollBarInfo()->Value(), 30 * 20 + 5 - 200 + 1) << "no further than the end";
  // 700 px hold the whole 605, so the bar is hidden and its position returns to 0. A position left
  // over from before would keep the rows shifted with no bar to bring them back.
  F.S.SetSize(300, 700);
  F.S.UpdateLayoutFull();
  EXPECT_FALSE(F.VBar.Visible());
  EXPECT_EQ(F.VBar.Value(), 0);
  EXPECT_EQ(F.S.LastVScrollPos(), 0);
}

}  // namespace
