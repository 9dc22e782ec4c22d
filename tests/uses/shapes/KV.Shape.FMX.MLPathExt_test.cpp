/*
 * Checks hit testing and rectangle tests against the outlines recorded for a drawn shape. A
 * DrawingML snippet is parsed, and a recorder turns the parser's callbacks into device-pixel paths
 * and single-command steps, which it stores in the path extension. The tests then query the
 * extension in pixels and compare the answers with known geometry, with a drawn bitmap, or with a
 * plain search over the stored outlines. Later outlines lie on top, so where two overlap the later
 * one is the expected answer.
 */
#include "KV.Shape.FMX.MLPathExt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "KV.Shape.DrawingML.AdjustHandles.h"
#include "KV.Shape.DrawingML.Parser.h"
#include "KV.Shape.DrawingML.h"
#include "KV.Shape.FMX.Utils.h"
#include "ShapeTestSupport.h"
#include "System.Variants.h"
#include "TestPixels.h"

namespace {

// Draws what the parser reports into a path extension the way the renderer does: each
// path in device pixels (the shape's pixel box at Origin) and each command as a step
// from the current point.
class TOutlineRecorder : public TInterfacedObject, public IkvShapeDrawingMLParserCallback {
 public:
  // The extension is held as a plain reference, so it has to outlive the parse; TDrawn does this
  // by owning it.
  TOutlineRecorder(const Ref<IkvShapeDrawingML>& G, const TPointF& Origin, TkvShapeFMXMLPathExt& Ext)
      : FG(G), FOrigin(Origin), FExt(Ext) {}

  // Path_PathBegin divides this size by the path's own, so it has to be reported before the first
  // path begins.
  void Path_ShapeBegin(const TSizeF& E) override { FShapeEmu = E; }
  void Path_ShapeEnd() override {}
  // Maps path units to device pixels. A shape 952500 EMU wide is 952500 * 96 / 914400 = 100
  // pixels, so a path space 100 wide gives a scale of 1. The path size is a divisor and must not
  // be 0 on either axis.
  void Path_PathBegin(const IXMLNodeRef&, const TSizeF& E) override {
    const float SX = FShapeEmu.cx * 96 / 914400 / E.cx, SY = FShapeEmu.cy * 96 / 914400 / E.cy;
    // Scaling comes first so that Origin, already in pixels, is not scaled. With a scale of 1 and
    // an origin of (10, 20), the path point (50, 50) lands on (60, 70).
    FMatrix = TMatrix::CreateScaling(SX, SY) * TMatrix::CreateTranslation(FOrigin.X, FOrigin.Y);
    FPath.Clear();
  }
  // FPath stays in path units while commands arrive, and a copy is turned into pixels here. The
  // matrix goes along with the outline because the extension also answers in path units.
  void Path_PathEnd(const IXMLNodeRef& Node, TkvShapePaintFillStyle Fill, bool Stroke, bool) override {
    TPathData Device;
    Device.Assign(&FPath);
    Device.ApplyMatrix(FMatrix);
    FExt.AddRenderedPath(FG, Node, Device, Stroke, Fill != spfsClear, FMatrix);
  }
  void Path_ListNew(const IXMLNodeRef&) override {}
  // The closing line is recorded before ClosePath touches FPath, because Step starts from that
  // path's last point. If the path already ends at its start, this step has no length.
  void Path_Close(const IXMLNodeRef& Node) override {
    Step(Node, [&](TPathData& S) { S.LineTo(FStart); });
    FPath.ClosePath();
  }
  // Does not go through Step, which would join the previous point to the new one. The extension is
  // handed a path of one point, which the StrokeSteps test expects it not to store.
  void Path_MoveTo(const IXMLNodeRef& Node, float x, float y) override {
    FPath.MoveTo({x, y});
    FStart = {x, y};
    TPathData S;
    S.MoveTo({x, y});
    S.ApplyMatrix(FMatrix);
    FExt.AddPathStep(FG, Node, S, FMatrix);
  }
  void Path_LineTo(const IXMLNodeRef& Node, float x, float y) override {
    // The step has to be taken before FPath moves on. With the current point at (0, 50) and a line
    // to (100, 50), the step is that segment; in the reverse order it would start and end at (100,
    // 50).
    Step(Node, [&](TPathData& S) { S.LineTo({x, y}); });
    FPath.LineTo({x, y});
  }
  void Path_ArcTo(const IXMLNodeRef& Node, float W, float H, float St, float Sw) override {
    // An arc is given by its size and angles without a start point, so it continues from the
    // path's current point. Step supplies that point with its opening MoveTo, and the arc lands in
    // the same place in both paths.
    Step(Node, [&](TPathData& S) { AddArcTo(S, W, H, St, Sw); });
    AddArcTo(FPath, W, H, St, Sw);
  }
  void Path_CubicCurveTo(const IXMLNodeRef& Node, float x1, float y1, float x2, float y2, float x3, float y3) override {
    Step(Node, [&](TPathData& S) { S.CurveTo({x1, y1}, {x2, y2}, {x3, y3}); });
    FPath.CurveTo({x1, y1}, {x2, y2}, {x3, y3});
  }
  void Path_QuadCurveTo(const IXMLNodeRef& Node, float x1, float y1, float x2, float y2) override {
    Step(Node, [&](TPathData& S) { S.QuadCurveTo({x1, y1}, {x2, y2}); });
    FPath.QuadCurveTo({x1, y1}, {x2, y2});
  }

 private:
  // Builds a separate path holding one command: it starts at the current point, or at (0, 0) if
  // nothing has been drawn yet, lets Add append the command in path units, and converts the result
  // to pixels last.
  template <typename F>
  void Step(const IXMLNodeRef& Node, F&& Add) {
    TPathData S;
    S.MoveTo(FPath.IsEmpty() ? TPointF() : FPath.LastPoint());
    Add(S);
    S.ApplyMatrix(FMatrix);
    FExt.AddPathStep(FG, Node, S, FMatrix);
  }

  Ref<IkvShapeDrawingML> FG;
  TPointF FOrigin;
  TkvShapeFMXMLPathExt& FExt;
  TSizeF FShapeEmu;
  TMatrix FMatrix;
  TPathData FPath;
  // The latest moveTo point in path units, which is where Path_Close draws back to.
  TPointF FStart;
};

// The whole parse runs in the constructor, so the extension can be queried as soon as the object
// exists. Ext is initialised before the constructor body runs, which is what allows the recorder
// to refer to it.
struct TDrawn {
  Ref<IkvShapeDrawingML> G;
  Ref<TkvShapeFMXMLPathExt> Ext{new TkvShapeFMXMLPathExt()};
  explicit TDrawn(const String& Snippet, TPointF Origin = {10, 20}) : G(NewShapeDrawingML(Snippet)) {
    NewShapeDrawingMLParser(Ref<IkvShapeDrawingMLParserCallback>(new TOutlineRecorder(G, Origin, *Ext)))
        ->ParseDrawingML(G);
  }
  // Returns null on a miss. A hit arrives as a bare IInterface, and the cast to a reference throws
  // if the object is not a path info, which fails the test instead of hiding the mismatch.
  IXMLNodeRef FillNode(float X, float Y, bool OnlyFilled) {
    Ref<IInterface> Hit = Ext->ShapeFillHit(X, Y, OnlyFilled);
    return Hit ? dynamic_cast<IkvFMXShapePathInfo&>(*Hit).GetNode() : nullptr;
  }
};

// A 100 × 100 pixel custom geometry whose paths use a 100 × 100 space.
String Custom(const String& Paths) {
  // 952500 EMU is 100 pixels at 96 per inch, so path units and pixels have the same size and
  // differ by the origin alone.
  return u"<spPr><xfrm><ext cx=\"952500\" cy=\"952500\"/></xfrm><custGeom><pathLst>" + Paths +
         u"</pathLst></custGeom></spPr>";
}

// Goes round the corners from the top left and ends with a close, giving four steps: three lines
// and the closing one. Attrs is pasted straight after the height attribute, so it has to begin
// with a space.
String Rect(float L, float T, float R, float B, const String& Attrs = u"") {
  auto N = [](float V) { return FloatToStr(V); };
  return u"<path w=\"100\" h=\"100\"" + Attrs + u"><moveTo><pt x=\"" + N(L) + u"\" y=\"" + N(T) +
         u"\"/></moveTo><lnTo><pt x=\"" + N(R) + u"\" y=\"" + N(T) + u"\"/></lnTo><lnTo><pt x=\"" + N(R) + u"\" y=\"" +
         N(B) + u"\"/></lnTo><lnTo><pt x=\"" + N(L) + u"\" y=\"" + N(B) + u"\"/></lnTo><close/></path>";
}

TEST(ShapePathExt, Star5FillAndTips) {
  shapetest::LoadPresets();
  TDrawn D(u"<spPr><prstGeom prst=\"star5\"/></spPr>");  // 200 × 200 px at (10, 20)
  ASSERT_EQ(D.Ext->Paths().size(), 1u);
  EXPECT_TRUE(D.FillNode(110, 125, true)) << "the centre";
  EXPECT_FALSE(D.FillNode(15, 25, false)) << "a corner of the box, outside the star";
  // The tip is at (110, 20). The point is 0.5 below it, within half of the thickness of 2.
  EXPECT_TRUE(D.Ext->ShapePathHit(110, 20.5f, 2)) << "the top tip";
  EXPECT_FALSE(D.Ext->ShapePathHit(110, 125, 2));
  EXPECT_TRUE(D.Ext->ShapeFillIntersectsRect(TRectF(100, 110, 120, 130), true));
  EXPECT_FALSE(D.Ext->ShapeFillIntersectsRect(TRectF(0, 0, 5, 5), false));
  // The rectangle is grown by the full 2 on each side, unlike a point hit, which uses half the
  // thickness. A bottom edge at 19 reaches 21, past the tip at 20; one at 17 reaches 19 and falls
  // short.
  EXPECT_TRUE(D.Ext->ShapeStrokeIntersectsRect(TRectF(108, 10, 112, 19), 2)) << "grown to reach the tip";
  EXPECT_FALSE(D.Ext->ShapeStrokeIntersectsRect(TRectF(108, 10, 112, 17), 2));
  // Close markers never become points: the outline stays within the shape's box.
  for (const Ref<IkvFMXShapePathInfo>& P : D.Ext->Paths()) {
    const TRectF B = dynamic_cast<TkvFMXShapePathInfo&>(*P).Bounds();
    EXPECT_GE(B.Left, 10);
    EXPECT_LE(B.Right, 210);
    EXPECT_LE(B.Bottom, 220);
    for (const TPointF& Q : dynamic_cast<TkvFMXShapePathInfo&>(*P).Polygon())
      EXPECT_FALSE(Q.IsSameExactly(ClosePolygon));
  }
}

TEST(ShapePathExt, OverlapsAndUnfilledPaths) {
  TDrawn D(Custom(Rect(0, 0, 60, 60) + Rect(40, 40, 100, 100) + Rect(0, 70, 30, 100, u" fill=\"none\"")));
  const std::vector<Ref<IkvFMXShapePathInfo>>& P = D.Ext->Paths();
  // Stops the test here if a path is missing, since the checks below index up to P[2]. The path
  // without a fill has to be stored too.
  ASSERT_EQ(P.size(), 3u);
  // Points are written as origin plus path units. (50, 50) lies in the first rectangle, 0 to 60,
  // and in the second, 40 to 100.
  EXPECT_TRUE(D.FillNode(10 + 50, 20 + 50, true)->IsSameNode(P[1]->GetNode())) << "the later path wins";
  EXPECT_TRUE(D.FillNode(10 + 20, 20 + 20, true)->IsSameNode(P[0]->GetNode()));
  EXPECT_FALSE(D.FillNode(10 + 15, 20 + 85, true)) << "fill none";
  EXPECT_TRUE(D.FillNode(10 + 15, 20 + 85, false)->IsSameNode(P[2]->GetNode()));
  // In path units this rectangle is (2, 80) to (8, 90), wholly within the unfilled path and
  // touching none of its edges. Lying inside therefore has to count as intersecting, but only when
  // unfilled paths are asked for.
  EXPECT_FALSE(D.Ext->ShapeFillIntersectsRect(TRectF(12, 100, 18, 110), true));
  EXPECT_TRUE(D.Ext->ShapeFillIntersectsRect(TRectF(12, 100, 18, 110), false));
}

TEST(ShapePathExt, StrokeSteps) {
  // A lone moveTo, a horizontal line, a line that goes nowhere, a vertical line.
  TDrawn D(
      Custom(u"<path w=\"100\" h=\"100\"><moveTo><pt x=\"0\" y=\"50\"/></moveTo><lnTo><pt x=\"100\" "
             u"y=\"50\"/></lnTo><lnTo><pt x=\"100\" y=\"50\"/></lnTo><lnTo><pt x=\"100\" y=\"90\"/></lnTo>"
             u"</path><path><moveTo><pt x=\"5\" y=\"5\"/></moveTo></path>"));
  IXMLNodeRef Path = D.G->GetCustGeomPathLstNode(false)->ChildNodes()->First();
  // Node 0 is the moveTo, so node 1 is the horizontal line.
  IXMLNodeRef Line = Path->ChildNodes()->Nodes(1);
  // There are five commands, but the two moveTo steps have one point each and are dropped. What
  // remains is the horizontal line as 0, the line without length as 1 and the vertical line as 2.
  ASSERT_EQ(D.Ext->Steps().size(), 3u) << "no step of one point";
  struct {
    // In pixels the horizontal line runs from (10, 70) to (110, 70) and the vertical one from
    // there to (110, 110). The last case lies 45 above the nearest line, beyond half of its
    // thickness of 50, so a hit there could come only from the lone moveTo.
    float X, Y, Thickness;
    int32_t Step;  // -1: no hit
  } Cases[] = {
      {50, 70, 1, 0},                         // on the horizontal line
      {50, 72, 4, 0},                         // exactly half the thickness away
      {50, 72.1f, 4, -1},                     // just beyond
      {110, 70, 2, 2},                        // the corner: the vertical line, drawn later, wins
      {110, 100, 2, 2},   {10, 70, 0.5f, 0},  // the line's start
      {15, 25, 50, -1},                       // the lone moveTo is nowhere
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.X << "," << C.Y);
    Ref<IInterface> Hit = D.Ext->ShapePathHit(C.X, C.Y, C.Thickness);
    if (C.Step < 0) {
      EXPECT_FALSE(Hit);
      continue;
    }
    ASSERT_TRUE(Hit);
    // Compares identity rather than content. Both sides are taken as IInterface pointers, so the
    // addresses are comparable.
    EXPECT_EQ(Hit.get(), static_cast<IInterface*>(D.Ext->Steps()[size_t(C.Step)].get()));
  }
  // The line that goes nowhere is stored (two points) but collapses to one point: never hit.
  TPointF Ignored;
  // Asks the step directly, at its own position and with a generous thickness, because through the
  // extension the vertical line would answer first.
  EXPECT_FALSE(D.Ext->Steps()[1]->PtInStroke({110, 70}, 10, Ignored));
  EXPECT_FALSE(D.Ext->Steps()[1]->RectIntersectsPath(TRectF(100, 60, 120, 80)));

  float UX = -1, UY = -1;
  // The point is 1 pixel below the line, within half of 4. The nearest outline point is (40, 70),
  // and taking off the origin (10, 20) gives (30, 50) in path units.
  IXMLNodeRef At = D.Ext->PathDrawingMLNodeAtXY(40, 71, 4, UX, UY);
  ASSERT_TRUE(At);
  EXPECT_TRUE(At->IsSameNode(Line));
  EXPECT_NEAR(UX, 30, 1e-3f) << "the nearest outline point in path units";
  EXPECT_NEAR(UY, 50, 1e-3f);
  // This point is 20 pixels from the line. On a miss the outputs are set to 0, so the 30 and 50 of
  // the previous call must not remain.
  EXPECT_FALSE(D.Ext->PathDrawingMLNodeAtXY(40, 90, 4, UX, UY));
  EXPECT_EQ(std::make_pair(UX, UY), std::make_pair(0.0f, 0.0f));
}

TEST(ShapePathExt, NewExtensionIsEmpty) {
  Ref<IkvShapeTransformerPathExt> E;
  NewDrawingMLPathExt(E);
  ASSERT_TRUE(E);
  EXPECT_FALSE(E->ShapeFillHit(0, 0, false));
  float X = 1, Y = 1;
  EXPECT_FALSE(E->PathDrawingMLNodeAtXY(0, 0, 10, X, Y));
  EXPECT_FALSE(E->ShapeStrokeIntersectsRect(TRectF(0, 0, 10, 10), 5));
}

// Shape EMU to device pixels at 96 per inch, the shape's origin at (Left, Top).
class TPixelTransform : public TInterfacedObject, public IkvShapeTransformMatrix {
 public:
  // Points are scaled and shifted by the origin, while distances and sizes are scaled alone. There
  // is no rotation, so a distance converts exactly as a size does.
  TPixelTransform(float Left, float Top) : FLeft(Left), FTop(Top) {}
  void TransformPointToDevice(float& X, float& Y) override {
    X = X * 96 / 914400 + FLeft;
    Y = Y * 96 / 914400 + FTop;
  }
  void TransformPointToDevice(TPointF& P) override { TransformPointToDevice(P.X, P.Y); }
  void TransformPointToShape(float& X, float& Y) override {
    // Reverses the device mapping, so the origin comes off before scaling: with a left of 10, x =
    // 110 becomes 100 * 914400 / 96 = 952500.
    X = (X - FLeft) * 914400 / 96;
    Y = (Y - FTop) * 914400 / 96;
  }
  void TransformPointToShape(TPointF& P) override { TransformPointToShape(P.X, P.Y); }
  void TransformDistanceToDevice(float& X, float& Y) override { TransformSizeToDevice(X, Y); }
  void TransformDistanceToShape(float& X, float& Y) override { TransformSizeToShape(X, Y); }
  void TransformSizeToDevice(float& X, float& Y) override {
    X = X * 96 / 914400;
    Y = Y * 96 / 914400;
  }
  void TransformSizeToShape(float& X, float& Y) override {
    X = X * 914400 / 96;
    Y = Y * 914400 / 96;
  }
  void TransformPointToShapeUser(float& X, float& Y) override { TransformPointToShape(X, Y); }
  TPointF Transform_GetOrigin() override { return {FLeft, FTop}; }

 private:
  float FLeft, FTop;
};

// Presets drawn from the recorded outlines with their handles on top, for a person to look
// at (shape_presets_with_handles.png in the build folder); the pixels checked are the
// fill, the background and a handle.
TEST(ShapePathExt, PresetsDrawnWithTheirHandles) {
  shapetest::LoadPresets();
  // Holds three shapes of 200 pixels, placed 220 apart from x = 20. The last begins at 460 and
  // ends at 660, the bitmap's right edge.
  TBitmap B(660, 240);
  TCanvas* C = B.Canvas();
  ASSERT_NE(C, nullptr);
  ASSERT_TRUE(C->BeginScene());
  C->Clear(0xFFFFFFFF);
  const char16_t* Names[] = {u"star5", u"roundRect", u"blockArc"};
  // Collected in drawing order: the star's one handle, then the rounded rectangle's one, then the
  // block arc's two.
  std::vector<TPointF> HandlePoints;
  for (int32_t I = 0; I < 3; ++I) {
    const TPointF Origin(20 + 220.0f * I, 20);
    TDrawn D(String(u"<spPr><prstGeom prst=\"") + Names[I] + u"\"/></spPr>", Origin);
    for (const Ref<IkvFMXShapePathInfo>& P : D.Ext->Paths()) {
      const TPolygon& Poly = dynamic_cast<TkvFMXShapePathInfo&>(*P).Polygon();
      C->Fill()->SetKind(TBrushKind::Solid);
      C->Fill()->SetColor(0xFF87CEEB);
      // The fill goes down before the stroke, and the handles follow after the shape's last path,
      // so that neither the outline nor the handles are covered by a fill.
      if (P->GetMLFilled()) C->FillPolygon(Poly, 1);
      C->Stroke()->SetKind(TBrushKind::Solid);
      C->Stroke()->SetColor(0xFF000000);
      C->Stroke()->SetThickness(2);
      if (P->GetMLStroked()) C->DrawPolygon(Poly, 1);
    }
    // Uses the same origin as the recorded outline; with another one the handles would be drawn
    // away from their shape.
    Ref<IkvShapeTransformMatrix> T(new TPixelTransform(Origin.X, Origin.Y));
    for (const IXMLNodeRef& N : D.G->GetAdjustHandleNodes()) {
      const TPointF H = NewDrawingMLAdjustHandle(D.G, N, T, Origin, 1)->GetPoint();
      HandlePoints.push_back(H);
      C->Fill()->SetColor(0xFFFFFF00);
      C->FillRect(TRectF(H.X - 4, H.Y - 4, H.X + 4, H.Y + 4), 1);
      C->Stroke()->SetThickness(1);
      C->DrawRect(TRectF(H.X - 4, H.Y - 4, H.X + 4, H.Y + 4), 1);
    }
  }
  C->EndScene();
  B.SaveToFile(UTF8ToUTF16(
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "shape_presets_with_handles.png").string()));
  // The star's box runs from (20, 20) to (220, 220), so this point is 5 below its centre and clear
  // of the outline.
  EXPECT_EQ(lmrtest::PixelAt(B, 120, 125), 0xFF87CEEBu) << "inside the star";
  EXPECT_EQ(lmrtest::PixelAt(B, 25, 25), 0xFFFFFFFFu) << "outside it";
  ASSERT_EQ(HandlePoints.size(), 1u + 1u + 2u);
  // Index 1 is the rounded rectangle's handle. The pixel is near the middle of an 8 pixel box,
  // well inside its thin black outline, so it is plain yellow.
  EXPECT_EQ(lmrtest::PixelAt(B, int32_t(HandlePoints[1].X), int32_t(HandlePoints[1].Y) + 1), 0xFFFFFF00u)
      << "the round rectangle's handle";
}

}  // namespace

// The extension's answers over seeded points, rectangles and widths equal asking every
// outline in turn from the top (each outline tests its own box first): fills of filled and
// unfilled paths that overlap, curves, a path that goes nowhere, strokes of every step.
TEST(ShapePathExt, HitsEqualAskingEveryOutlineFromTheTop) {
  // A closed bulge: the curve leaves (X, Y), swings right and ends 30 below its start, and the
  // close runs straight back up. The bent edge makes hits depend on the curve and not just on a
  // box.
  auto Curve = [](int X, int Y) {
    return Format(u"<path w=\"100\" h=\"100\"><moveTo><pt x=\"%d\" y=\"%d\"/></moveTo><cubicBezTo><pt x=\"%d\" "
                  u"y=\"%d\"/><pt x=\"%d\" y=\"%d\"/><pt x=\"%d\" y=\"%d\"/></cubicBezTo><close/></path>",
                  {X, Y, X + 40, Y - 30, X + 50, Y + 45, X, Y + 30});
  };
  TDrawn D(Custom(Rect(0, 0, 60, 60) + Curve(30, 20) + Rect(40, 40, 100, 100, u" fill=\"none\"") +
                  u"<path w=\"100\" h=\"100\"><moveTo><pt x=\"70\" y=\"10\"/></moveTo><lnTo><pt x=\"70\" "
                  u"y=\"10\"/></lnTo></path>" +
                  Curve(5, 60) + Rect(20, 75, 35, 90, u" stroke=\"false\"")));
  const auto& Paths = D.Ext->Paths();
  const auto& Steps = D.Ext->Steps();
  ASSERT_GE(Paths.size(), 5u);
  ASSERT_GE(Steps.size(), 10u);
  // The fixed seed repeats the same points on every run of a build, so a failure can be reproduced
  // from the trace. The shape spans 10 to 110 across and 20 to 120 down, so coordinates from 0 to
  // 130 also fall outside it.
  std::mt19937 Rng(128);
  std::uniform_real_distribution<float> Coord(0, 130), Size(0, 25), Width(0.5f, 12);
  int32_t FillHits = 0, StrokeHits = 0;
  for (int32_t I = 0; I < 4000; ++I) {
    const TPointF P(Coord(Rng), Coord(Rng));
    const float W = Width(Rng);
    const bool Only = I % 2 == 0;
    SCOPED_TRACE(testing::Message() << I << " at " << P.X << "," << P.Y << " width " << W);
    Ref<IkvFMXShapePathInfo> Fill, Stroke;
    // Walks backwards because the last path drawn is on top, and stops at the first match. This
    // plain search is the reference the extension's answer has to equal.
    for (auto K = Paths.rbegin(); K != Paths.rend() && !Fill; ++K)
      if ((!Only || (*K)->GetMLFilled()) && (*K)->PtInFill(P)) Fill = *K;
    TPointF User, Ignored;
    for (auto K = Steps.rbegin(); K != Steps.rend() && !Stroke; ++K)
      if ((*K)->PtInStroke(P, W, User)) Stroke = *K;
    const Ref<IInterface> GotFill = D.Ext->ShapeFillHit(P.X, P.Y, Only);
    EXPECT_EQ(GotFill.get(), static_cast<IInterface*>(Fill.get()));
    EXPECT_EQ(D.Ext->ShapePathHit(P.X, P.Y, W).get(), static_cast<IInterface*>(Stroke.get()));
    float UX = -1, UY = -1;
    const IXMLNodeRef Node = D.Ext->PathDrawingMLNodeAtXY(P.X, P.Y, W, UX, UY);
    EXPECT_EQ(Node.get(), Stroke ? Stroke->GetNode().get() : nullptr);
    // On a hit the point must be exactly the one the winning step reports; on a miss it must be
    // (0, 0), whatever the steps that were tried left in User.
    EXPECT_EQ(TPointF(UX, UY), Stroke ? User : TPointF(0, 0));
    const TRectF R(P.X, P.Y, P.X + Size(Rng), P.Y + Size(Rng));
    bool FillRect = false, StrokeRect = false;
    TRectF Grown = R;
    // Rectangles grow by the full width on each side. The stroke test below then asks whole paths,
    // and only stroked ones, whereas the point test above walks the steps.
    Grown.Inflate(W, W);
    for (auto K = Paths.rbegin(); K != Paths.rend(); ++K) {
      FillRect = FillRect || ((!Only || (*K)->GetMLFilled()) && (*K)->RectIntersectsPath(R));
      StrokeRect = StrokeRect || ((*K)->GetMLStroked() && (*K)->RectIntersectsPath(Grown));
    }
    EXPECT_EQ(D.Ext->ShapeFillIntersectsRect(R, Only), FillRect);
    EXPECT_EQ(D.Ext->ShapeStrokeIntersectsRect(R, W), StrokeRect);
    FillHits += bool(Fill);
    StrokeHits += bool(Stroke);
  }
  // If the points missed everything, the comparisons would hold between null results and prove
  // little, so a minimum number of real hits is required.
  EXPECT_GT(FillHits, 500) << "the points reach the fills";
  EXPECT_GT(StrokeHits, 200) << "and the strokes";
}
