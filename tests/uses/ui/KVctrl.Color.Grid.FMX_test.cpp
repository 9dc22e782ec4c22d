/*
 * Checks the swatch grid: which colour each cell paints, how a click or a colour set from outside
 * finds its cell, and when the selection frame shows. The grid is placed at 240 by 80, which makes
 * twelve columns and eight rows with round cell sizes, so the tests can work out mouse points and
 * frame positions by hand. Pixels, CellColor and FindCell have to agree with one another, because
 * the frame depends on a colour being matched back to its cell.
 */
#include "KVctrl.Color.Grid.FMX.h"

#include <vector>

#include "ColorControlsTestSupport.h"
#include "FMX.Objects.h"

namespace {

using lmrtest::ColorControlsTest;
using lmrtest::ColorNear;

TkvColorHSLA HSLA(float H, float S, float L, float A) { return TkvColorHSLA::Create(H, S, L, A); }

class KvColorGrid : public ColorControlsTest {
 protected:
  // 20 × 10 cells.
  TkvColorGrid* PlaceGrid() { return Place<TkvColorGrid>(0, 0, 240, 80); }
  // For example, column 3 and row 4 give (70, 45), well away from the cell edges.
  static TPointF CellCentre(int Col, int Row) { return TPointF(Col * 20 + 10, Row * 10 + 5); }
};

TEST_F(KvColorGrid, TheSwatchesAreGreysThenTwelveHuesInSevenShades) {
  auto* Grid = PlaceGrid();
  TkvBitmap* B = Grid->Bitmap();
  ASSERT_NE(B, nullptr);
  struct Case {
    int Col, Row;
    TAlphaColor Expected;
  };
  // Column 0 is hue 360 (red), column 3 hue 255, row 4 lightness 0.5 with saturation 0.8.
  const Case Cases[] = {
      {0, 0, 0xFFFFFFFF}, {11, 0, 0xFF000000}, {1, 0, 0xFFE8E8E8},  {0, 4, 0xFFE61A1A},
      {3, 4, 0xFF4D1AE6}, {0, 1, 0xFF6A0C0C},  {11, 7, 0xFFF3BB95},
  };
  // The grey row falls from white to black in eleven steps of 255 / 11, about 23.2: column 1 is
  // 232, which is E8. In row 4 the channels lie at 0.5 ± 0.4, so red is 0.9 × 255 = E6 and the
  // others are 0.1 × 255 = 1A.
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Col << "," << C.Row);
    TPointF P = CellCentre(C.Col, C.Row);
    EXPECT_TRUE(ColorNear(PixelAt(*B, int(P.X), int(P.Y)), C.Expected, 1));
    // The alpha is forced to opaque, so the comparison covers the colour channels whatever alpha
    // the cell colour carries.
    EXPECT_TRUE(ColorNear(Grid->CellColor(C.Col, C.Row).ToAlphaColor() | 0xFF000000u, C.Expected, 1));
  }
}

TEST_F(KvColorGrid, PickingAGreyKeepsTheHueAndTheFrameShowsOnlyOnAnOpaqueSwatch) {
  auto* Grid = PlaceGrid();
  Grid->SetColorHSLANoChange(HSLA(0.6f, 0.7f, 0.3f, 1));
  ASSERT_NE(Grid->Selection(), nullptr);
  EXPECT_FALSE(Grid->Selection()->Visible()) << "no swatch has that colour";
  int Changes = 0;
  Grid->OnChange = [&](TObject*) { ++Changes; };

  // The point is (110, 5), the sixth grey: 255 - 5 × 23.2 gives 139, which is 8B. The frame then
  // starts at 5 × 20 = 100.
  TPointF P = CellCentre(5, 0);
  Press(P.X, P.Y);
  Release(P.X, P.Y);
  EXPECT_EQ(Grid->Hue(), 0.6f) << "grey keeps the hue";
  EXPECT_EQ(Grid->Sat(), 0);
  EXPECT_EQ(Grid->Color(), 0xFF8B8B8Bu);
  EXPECT_TRUE(Grid->Selection()->Visible());
  EXPECT_FLOAT_EQ(Grid->Selection()->Position()->X(), 100);
  EXPECT_FLOAT_EQ(Grid->Selection()->Width(), 20);
  EXPECT_EQ(Changes, 1) << "the release picks the same swatch: no second change";
}

TEST_F(KvColorGrid, AColourFromRGBFindsItsSwatchAndATranslucentOneHidesTheFrame) {
  auto* Grid = PlaceGrid();
  // The cell's colour goes through 8-bit ARGB and back to components, which rounds it. The frame
  // shows only if the cell is still recognised, at 3 × 20 and 6 × 10.
  Grid->SetColor(Grid->CellColor(3, 6).ToAlphaColor() | 0xFF000000u);
  ASSERT_TRUE(Grid->Selection()->Visible()) << "the swatches equal what their colours convert to";
  EXPECT_FLOAT_EQ(Grid->Selection()->Position()->X(), 60);
  EXPECT_FLOAT_EQ(Grid->Selection()->Position()->Y(), 60);
  Grid->SetAlpha(0.5f);
  EXPECT_FALSE(Grid->Selection()->Visible());
  Grid->SetColor(0xFF000000);  // black: the grey row's last cell
  // The start values are no valid cell, so the checks below prove that FindCell wrote both.
  int Col = -2, Row = -2;
  ASSERT_TRUE(Grid->FindCell(Grid->ColorHSLA(), Col, Row));
  EXPECT_EQ(Col, 11);
  EXPECT_EQ(Row, 0);
}

TEST_F(KvColorGrid, HoverPreviewsEachSwatchOnceAndAPickIsOpaque) {
  auto* Grid = PlaceGrid();
  Grid->SetColorHSLANoChange(HSLA(0.1f, 0.5f, 0.5f, 0.3f));
  std::vector<TkvColorHSLA> Previews;
  Grid->OnPreview = [&](TObject*, const TkvColorHSLA& C) { Previews.push_back(C); };
  // Both points fall into column 0, row 1, so the second move must not preview again. The last
  // move, (235, 75), lies in column 11, row 7.
  Move(12, 15);
  Move(15, 18);    // the same swatch
  Move(300, 200);  // outside: nothing under the mouse
  Move(235, 75);
  ASSERT_EQ(Previews.size(), 2u);
  EXPECT_EQ(Previews[0].A, 1);
  EXPECT_TRUE(ColorNear(Previews[1].ToAlphaColor(), Grid->CellColor(11, 7).ToAlphaColor() | 0xFF000000u, 0));
  EXPECT_EQ(Grid->Alpha(), 0.3f) << "previews choose nothing";
  // The same cell that was only previewed is now chosen, and the former alpha of 0.3 gives way to
  // 1.
  Press(235, 75);
  EXPECT_EQ(Grid->Alpha(), 1);
}

}  // namespace
