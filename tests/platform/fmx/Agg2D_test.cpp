#include "Agg2D.h"

#include <agg_path_storage.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TGray {
  uint32_t W, H;
  std::vector<uint8_t> Mem;
  TGray(uint32_t AW, uint32_t AH) : W(AW), H(AH), Mem(size_t(AW) * AH, 0) {}
  void AttachTo(TAgg2D& Agg) { Agg.Attach(Mem.data(), W, H, int32_t(W)); }
  uint8_t At(uint32_t X, uint32_t Y) const { return Mem[size_t(Y) * W + X]; }
  int Covered() const {
    int N = 0;
    for (uint8_t B : Mem) N += B > 127;
    return N;
  }
};

}  // namespace

// Attaching puts every setting back, whatever the last user left.
TEST(Agg2D, AttachResetsTheDrawer) {
  TGray G(20, 10);
  TAgg2D Agg(apfGray8);
  G.AttachTo(Agg);
  Agg.Scale(3, 3);
  Agg.Translate(5, 1);
  Agg.ClipBox(2, 2, 4, 4);
  Agg.FillColor({1, 2, 3, 4});
  Agg.LineColor({5, 6, 7, 8});
  Agg.NoLine();
  Agg.LineWidth(9);
  Agg.LineJoin(ljMiter);
  Agg.LineCap(lcButt);
  Agg.MiterLimit(1);
  G.AttachTo(Agg);
  EXPECT_EQ(Agg.Transformations(), TAggTransformations());
  EXPECT_EQ(Agg.GetClipBox(), (TAggRectD{0, 0, 20, 10}));
  EXPECT_EQ(Agg.GetFillColor(), (TAggColor{255, 255, 255, 255}));
  EXPECT_EQ(Agg.GetLineColor(), (TAggColor{0, 0, 0, 255}));
  EXPECT_EQ(Agg.GetLineWidth(), 1.0);
  EXPECT_EQ(Agg.GetLineJoin(), ljRound);
  EXPECT_EQ(Agg.GetLineCap(), lcRound);
  EXPECT_EQ(Agg.GetMiterLimit(), 4.0);
  // The stroke is back on: a filled square also gets its black outline.
  Agg.MoveTo(2, 2);
  Agg.LineTo(8, 2);
  Agg.LineTo(8, 8);
  Agg.LineTo(2, 8);
  Agg.ClosePolygon();
  Agg.DrawPath(dpfFillAndStroke);
  EXPECT_EQ(G.At(5, 5), 255);
  EXPECT_LT(G.At(2, 5), 200);
}

TEST(Agg2D, TransformsClipAndWindingRule) {
  TGray G(40, 40);
  TAgg2D Agg(apfGray8);
  G.AttachTo(Agg);
  // Scale then translate, appended: world (1, 1) lands at (2 + 10, 2 + 5).
  Agg.Scale(2, 2);
  Agg.Translate(10, 5);
  double X = 1, Y = 1;
  Agg.WorldToScreen(X, Y);
  EXPECT_DOUBLE_EQ(X, 12);
  EXPECT_DOUBLE_EQ(Y, 7);
  Agg.ScreenToWorld(X, Y);
  EXPECT_DOUBLE_EQ(X, 1);
  // Two overlapping squares wound the same way fill their overlap (non-zero rule).
  Agg.ResetTransformations();
  Agg.ResetPath();
  for (double O : {0.0, 10.0}) {
    Agg.MoveTo(O, O);
    Agg.LineTo(O + 20, O);
    Agg.LineTo(O + 20, O + 20);
    Agg.LineTo(O, O + 20);
    Agg.ClosePolygon();
  }
  Agg.ClipBox(0, 0, 25, 40);
  Agg.DrawPath(dpfFillOnly);
  EXPECT_EQ(G.At(15, 15), 255);
  EXPECT_EQ(G.At(24, 24), 255);
  EXPECT_EQ(G.At(25, 24), 0) << "outside the clip box";
  EXPECT_EQ(G.At(5, 5), 255);
}

TEST(Agg2D, StrokeWidthScalesWithTheTransformAndCurvesAreFlattened) {
  TGray A(60, 20), B(60, 20);
  TAgg2D Agg(apfGray8);
  A.AttachTo(Agg);
  Agg.LineWidth(2);
  Agg.LineColor({255, 255, 255, 255});
  Agg.Line(5, 10, 55, 10);
  B.AttachTo(Agg);
  Agg.LineWidth(2);
  Agg.LineColor({255, 255, 255, 255});
  Agg.Scale(1, 3);
  Agg.Line(5, 10.0 / 3, 55, 10.0 / 3);
  EXPECT_NEAR(B.Covered(), 3 * A.Covered(), 60);
  // An added storage with a curve: the flattened arc reaches its apex.
  TGray C(40, 40);
  C.AttachTo(Agg);
  TAggPathStorage Arc;
  Arc.move_to(5, 35);
  Arc.curve3(20, 5, 35, 35);
  Arc.close_polygon();
  Agg.ResetPath();
  Agg.AddPath(Arc);
  Agg.AddPath(Arc);  // twice: the same winding, no hole
  TAggRectD R;
  ASSERT_TRUE(AggPathBounds(Agg.Path(), R));
  EXPECT_EQ(R, (TAggRectD{5, 5, 35, 35}));  // control points included
  Agg.DrawPath(dpfFillOnly);
  EXPECT_EQ(C.At(20, 25), 255);
  EXPECT_EQ(C.At(20, 12), 0);  // above the curve's apex at y = 20
  TAggPathStorage Empty;
  EXPECT_FALSE(AggPathBounds(Empty, R));
}

// Clearing writes the colour's bytes as given, in the buffer's channel order, past the clip.
TEST(Agg2D, ClearAllWritesTheBytesAsGiven) {
  std::vector<uint8_t> Px(4 * 4, 0);
  TAgg2D Agg(apfBGRA);
  Agg.Attach(Px.data(), 2, 2, 8);
  Agg.ClipBox(0, 0, 1, 1);
  Agg.ClearAll({200, 100, 50, 128});
  EXPECT_EQ(std::vector<uint8_t>(Px.begin() + 12, Px.end()), (std::vector<uint8_t>{50, 100, 200, 128}));
}
