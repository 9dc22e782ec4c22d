/*
 * Checks which hook TCanvas calls for a drawing operation, and with what arguments, without
 * rendering a pixel. A subclass overrides the hooks and appends the drawing calls to a list; the
 * tests call the public drawing methods and compare that list with the expected rectangles, paths,
 * colours and opacities. The clip is replaced by a plain integer, so saving and restoring state
 * can be followed by value. Where a test draws in several stages, it empties the list between
 * them, because the checks index it from 0.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FMX.Graphics.h"

namespace {

// A canvas that records the hooks it is called with.
class TRecordingCanvas : public TCanvas {
 public:
  // One record shape serves every drawing hook, and what a hook does not receive is stored as an
  // empty or zero value. The hooks fill it by position, so a field moved or inserted here has to
  // be matched in each push_back below.
  struct TCall {
    std::string Hook;
    // Holds the bounds for a path, the two end points as corners for a line, and the destination
    // for a bitmap.
    TRectF Rect;
    float Opacity = 0;
    TAlphaColor Color = 0;
    std::vector<TPathPoint> Path;
    TRectF Src;
    bool HighSpeed = false;
  };
  using TCanvas::TCanvas;
  std::vector<TCall> Calls;
  // SaveState is expected to raise this by exactly one per call.
  int ClipSaves = 0;
  // The clip values put back, oldest first, which shows the order in which nested states were
  // restored.
  std::vector<int> ClipRestores;
  int ClipValue = 0;  // stands for the clip of a real canvas

 protected:
  // A clear has no opacity argument, so 1 is recorded here and in DoClearRect.
  void DoClear(TAlphaColor AColor) override { Calls.push_back({"Clear", {}, 1, AColor, {}, {}, false}); }
  void DoClearRect(const TRectF& R, TAlphaColor AColor) override {
    Calls.push_back({"ClearRect", R, 1, AColor, {}, {}, false});
  }
  void DoFillRect(const TRectF& R, float O, const TBrush& B) override {
    Calls.push_back({"FillRect", R, O, B.Color(), {}, {}, false});
  }
  void DoFillEllipse(const TRectF& R, float O, const TBrush& B) override {
    Calls.push_back({"FillEllipse", R, O, B.Color(), {}, {}, false});
  }
  // The point list is copied into the record, so a test can still read it after the path passed to
  // the hook is gone.
  void DoFillPath(const TPathData& P, float O, const TBrush& B) override {
    Calls.push_back({"FillPath", P.GetBounds(), O, B.Color(), P.PointList(), {}, false});
  }
  void DoDrawRect(const TRectF& R, float O, const TStrokeBrush& B) override {
    Calls.push_back({"DrawRect", R, O, B.Color(), {}, {}, false});
  }
  void DoDrawEllipse(const TRectF& R, float O, const TStrokeBrush& B) override {
    Calls.push_back({"DrawEllipse", R, O, B.Color(), {}, {}, false});
  }
  void DoDrawLine(const TPointF& A, const TPointF& B, float O, const TStrokeBrush& S) override {
    Calls.push_back({"DrawLine", TRectF(A, B), O, S.Color(), {}, {}, false});
  }
  void DoDrawPath(const TPathData& P, float O, const TStrokeBrush& B) override {
    Calls.push_back({"DrawPath", P.GetBounds(), O, B.Color(), P.PointList(), {}, false});
  }
  // Color stays 0 because no brush takes part. Src follows the empty Path in the field order.
  void DoDrawBitmap(TBitmap&, const TRectF& Src, const TRectF& Dst, float O, bool HighSpeed) override {
    Calls.push_back({"DrawBitmap", Dst, O, 0, {}, Src, HighSpeed});
  }
  // Allocates a new integer per save, so nested saves keep separate values. The shared_ptr<void>
  // still deletes it as an int.
  std::shared_ptr<void> DoSaveClip() override {
    ++ClipSaves;
    return std::make_shared<int>(ClipValue);
  }
  void DoRestoreClip(const std::shared_ptr<void>& Clip) override {
    // The cast is valid only for a non-null pointer made by DoSaveClip, which stores an int.
    ClipValue = *static_cast<int*>(Clip.get());
    ClipRestores.push_back(ClipValue);
  }
};

// GoogleTest builds a new fixture for each test, so the call list and counters start empty and
// brush or matrix changes do not carry over.
class CanvasTest : public ::testing::Test {
 protected:
  TBitmap Target{8, 8};
  // Takes the address of Target, so Target has to be declared first: members are built in
  // declaration order and destroyed in reverse.
  TRecordingCanvas Canvas{&Target, nullptr};
  // 4 × 2 pixels; the expected source rectangle in the bitmap clipping test depends on this size.
  TBitmap Picture{4, 2};
};

TEST_F(CanvasTest, NothingIsDrawnForZeroSizeNoOpacityOrNoBrush) {
  TPathData Empty, Line;
  Line.MoveTo({0, 0});
  Line.LineTo({5, 5});
  TBrush None(TBrushKind::None, 0);
  // A solid kind leaves the thickness of -1 as the only reason for the outline to be dropped.
  TStrokeBrush Thin(TBrushKind::Solid, 0);
  Thin.SetThickness(-1);
  TBitmap Nothing;
  struct Case {
    const char* What;
    // The lambdas capture the locals above by reference, so they may run only inside this test.
    std::function<void()> Draw;
  } Cases[] = {
      {"fill of zero width", [&] { Canvas.FillRect(TRectF(3, 3, 3, 9), 1); }},
      {"fill of zero height, rounded", [&] { Canvas.FillRect(TRectF(3, 3, 9, 3), 2, 2, AllCorners, 1); }},
      {"outline of zero size", [&] { Canvas.DrawRect(TRectF(3, 3, 3, 3), 1); }},
      {"sides of zero size", [&] { Canvas.DrawRectSides(TRectF(3, 3, 3, 9), 0, 0, {}, 1, {TSide::Top}); }},
      {"no sides", [&] { Canvas.DrawRectSides(TRectF(0, 0, 5, 5), 0, 0, {}, 1, {}); }},
      {"ellipse of zero size", [&] { Canvas.FillEllipse(TRectF(1, 1, 1, 5), 1); }},
      {"outline ellipse of zero size", [&] { Canvas.DrawEllipse(TRectF(1, 1, 5, 1), 1); }},
      {"clear of an empty rectangle", [&] { Canvas.ClearRect(TRectF(2, 2, 2, 2)); }},
      {"opacity 0", [&] { Canvas.FillRect(TRectF(0, 0, 5, 5), 0); }},
      {"negative opacity",
       [&] {
         // The end points are distinct and valid, so only the opacity can stop this line.
         Canvas.DrawLine({0, 0}, {5, 5}, -0.5f);
       }},
      {"path at opacity 0", [&] { Canvas.FillPath(&Line, 0); }},
      {"empty path", [&] { Canvas.DrawPath(&Empty, 1); }},
      {"no path", [&] { Canvas.FillPath(nullptr, 1); }},
      {"empty polygon", [&] { Canvas.FillPolygon({}, 1); }},
      {"brush of kind None", [&] { Canvas.FillRect(TRectF(0, 0, 5, 5), 1, &None); }},
      {"stroke thinner than 0", [&] { Canvas.DrawRect(TRectF(0, 0, 5, 5), 1, &Thin); }},
      {"bitmap into a zero-size target",
       [&] { Canvas.DrawBitmap(&Picture, Picture.BoundsF(), TRectF(1, 1, 1, 4), 1); }},
      {"bitmap from outside its pixels",
       [&] { Canvas.DrawBitmap(&Picture, TRectF(10, 10, 20, 20), TRectF(0, 0, 4, 4), 1); }},
      {"empty bitmap", [&] { Canvas.DrawBitmap(&Nothing, TRectF(0, 0, 1, 1), TRectF(0, 0, 4, 4), 1); }},
      {"no bitmap", [&] { Canvas.DrawBitmap(nullptr, TRectF(0, 0, 1, 1), TRectF(0, 0, 4, 4), 1); }},
      {"bitmap at opacity 0", [&] { Canvas.DrawBitmap(&Picture, Picture.BoundsF(), TRectF(0, 0, 4, 4), 0); }},
      {"arc of no radius",
       [&] {
         // Only the X radius is 0; one missing radius is enough to leave nothing to fill.
         Canvas.FillArc({4, 4}, {0, 3}, 0, 90, 1);
       }},
  };
  for (const Case& C : Cases) {
    // Without this, a call made by one failing case would be blamed on the cases after it.
    Canvas.Calls.clear();
    C.Draw();
    // GoogleTest evaluates the streamed message only when the check fails, and then the list has
    // an entry, so front() is valid.
    EXPECT_TRUE(Canvas.Calls.empty()) << C.What << " called " << Canvas.Calls.front().Hook;
  }
  // The same operations with sound arguments reach the hooks, opacity capped at 1.
  Canvas.FillRect(TRectF(5, 5, 0, 0), 3);
  ASSERT_EQ(Canvas.Calls.size(), 1u);
  EXPECT_EQ(Canvas.Calls[0].Hook, "FillRect");
  EXPECT_EQ(Canvas.Calls[0].Rect, TRectF(0, 0, 5, 5)) << "a flipped rectangle is normalised";
  EXPECT_EQ(Canvas.Calls[0].Opacity, 1);
}

TEST_F(CanvasTest, RadiiAndCornersGoOutAsThePathOfTheRectangle) {
  Canvas.Fill()->SetColor(TAlphaColors::Red);
  Canvas.FillRect(TRectF(0, 0, 100, 50), 10, 5, {TCorner::TopLeft, TCorner::BottomRight}, 0.5f, TCornerType::Bevel);
  ASSERT_EQ(Canvas.Calls.size(), 1u);
  // Built with TPathData's own AddRectangle: the test fixes that the canvas uses the same
  // geometry, not where the individual bevel points lie.
  TPathData Expected;
  Expected.AddRectangle(TRectF(0, 0, 100, 50), 10, 5, {TCorner::TopLeft, TCorner::BottomRight}, TCornerType::Bevel);
  EXPECT_EQ(Canvas.Calls[0].Hook, "FillPath");
  EXPECT_EQ(Canvas.Calls[0].Path, Expected.PointList());
  EXPECT_EQ(Canvas.Calls[0].Color, TAlphaColors::Red);
  // 0.5 has an exact float value, so comparing for equality is sound here.
  EXPECT_EQ(Canvas.Calls[0].Opacity, 0.5f);

  Canvas.Calls.clear();
  Canvas.DrawRect(TRectF(0, 0, 100, 50), 10, 10, {}, 1);  // radii without corners: a plain rectangle
  // The mirror case: all corners are named but the X radius is 0, which also leaves a plain
  // rectangle.
  Canvas.DrawRect(TRectF(0, 0, 100, 50), 0, 10, AllCorners, 1);
  ASSERT_EQ(Canvas.Calls.size(), 2u);
  EXPECT_EQ(Canvas.Calls[0].Hook, "DrawRect");
  EXPECT_EQ(Canvas.Calls[1].Hook, "DrawRect");
}

TEST_F(CanvasTest, DrawRectSidesStrokesOnlyTheNamedSidesAndTheirSharedCorners) {
  // The top-left curve is left out because Left is not named, so the top side starts at x = 10. It
  // runs to (90, 0), curves to (100, 10), and the right side stops at (100, 40), above the omitted
  // bottom-right curve.
  Canvas.DrawRectSides(TRectF(0, 0, 100, 50), 10, 10, AllCorners, 1, {TSide::Top, TSide::Right});
  ASSERT_EQ(Canvas.Calls.size(), 1u);
  const std::vector<TPathPoint>& P = Canvas.Calls[0].Path;
  // Top side, the top-right curve, right side: one open figure from (10, 0) to (100, 40).
  ASSERT_FALSE(P.empty());
  EXPECT_EQ(P.front().Kind, TPathPointKind::MoveTo);
  EXPECT_EQ(P.front().Point, TPointF(10, 0));
  EXPECT_EQ(P.back().Point, TPointF(100, 40));
  // A Close would stroke an extra line from (100, 40) back to (10, 0).
  for (const TPathPoint& Pt : P) EXPECT_NE(Pt.Kind, TPathPointKind::Close);
  EXPECT_EQ(Canvas.Calls[0].Rect, TRectF(10, 0, 100, 40));

  Canvas.Calls.clear();
  // Opposite sides share no corner, so the pen has to be lifted between them, giving one MoveTo
  // per side.
  Canvas.DrawRectSides(TRectF(0, 0, 100, 50), 0, 0, {}, 1, {TSide::Left, TSide::Right});
  ASSERT_EQ(Canvas.Calls.size(), 1u);
  int Moves = 0;
  for (const TPathPoint& Pt : Canvas.Calls[0].Path) Moves += Pt.Kind == TPathPointKind::MoveTo;
  EXPECT_EQ(Moves, 2) << "two separate sides";

  Canvas.Calls.clear();
  // With all four sides and no radii the call is expected to reach the rectangle hook instead of
  // building a path.
  Canvas.DrawRectSides(TRectF(0, 0, 100, 50), 0, 0, {}, 1, AllSides);
  ASSERT_EQ(Canvas.Calls.size(), 1u);
  EXPECT_EQ(Canvas.Calls[0].Hook, "DrawRect");
}

TEST_F(CanvasTest, PolygonsBecomePathsAtTheirMarkers) {
  // The markers are entries in the point list itself. The first figure has three points and ends
  // at the break without a close marker; the second returns to its start at (6, 6) and ends with
  // one.
  const TPolygon Poly{{0, 0}, {4, 0}, {4, 4}, PolygonPointBreak, {6, 6}, {8, 6}, {8, 8}, {6, 6}, ClosePolygon};
  Canvas.FillPolygon(Poly, 1);
  Canvas.DrawPolygon(Poly, 1);
  ASSERT_EQ(Canvas.Calls.size(), 2u);
  using K = TPathPointKind;
  auto KindsOf = [](const std::vector<TPathPoint>& P) {
    std::vector<K> R;
    for (const TPathPoint& Pt : P) R.push_back(Pt.Kind);
    return R;
  };
  // Nine entries: the first figure gains a Close at the break, while the second gets just one
  // although it has its own marker.
  EXPECT_EQ(KindsOf(Canvas.Calls[0].Path), (std::vector<K>{K::MoveTo, K::LineTo, K::LineTo, K::Close, K::MoveTo,
                                                           K::LineTo, K::LineTo, K::LineTo, K::Close}))
      << "a fill closes every figure";
  EXPECT_EQ(KindsOf(Canvas.Calls[1].Path),
            (std::vector<K>{K::MoveTo, K::LineTo, K::LineTo, K::MoveTo, K::LineTo, K::LineTo, K::LineTo, K::Close}))
      << "an outline closes only at the close marker";
  EXPECT_EQ(Canvas.Calls[0].Rect, TRectF(0, 0, 8, 8)) << "markers are no points";
}

TEST_F(CanvasTest, DrawBitmapClipsTheSourceAndMapsTheDestinationAlong) {
  Canvas.DrawBitmap(&Picture, TRectF(-2, 0, 4, 2), TRectF(0, 0, 60, 20), 0.25f, true);
  ASSERT_EQ(Canvas.Calls.size(), 1u);
  EXPECT_EQ(Canvas.Calls[0].Src, TRectF(0, 0, 4, 2));
  // The source is 6 wide and maps to 60, so one source pixel covers 10 units. Cutting the 2
  // columns left of the bitmap moves the destination's left edge from 0 to 20; the height already
  // fits and stays at 20.
  EXPECT_EQ(Canvas.Calls[0].Rect, TRectF(20, 0, 60, 20));
  EXPECT_EQ(Canvas.Calls[0].Opacity, 0.25f);
  EXPECT_TRUE(Canvas.Calls[0].HighSpeed);
}

TEST_F(CanvasTest, ResourceBrushesDrawWithTheBrushTheyResolveTo) {
  TBrushObject Accent(nullptr);
  Accent.Brush()->SetColor(TAlphaColors::Lime);
  TBrush Named(TBrushKind::Resource, 0);
  Named.Resource()->SetStyleLookup(u"accent");
  // The style layer's lookup, when an earlier test installed it, is put back at the end.
  const TStyleResourceLookup Saved = GetStyleResourceLookup();
  // With no lookup the name cannot be resolved, and the fill has to be dropped rather than drawn
  // with the brush's own colour.
  SetStyleResourceLookup(nullptr);
  Canvas.FillRect(TRectF(0, 0, 2, 2), 1, &Named);
  EXPECT_TRUE(Canvas.Calls.empty()) << "unresolved";
  SetStyleResourceLookup([&](const String& Name) -> TFmxObject* { return Name == u"accent" ? &Accent : nullptr; });
  Canvas.FillRect(TRectF(0, 0, 2, 2), 1, &Named);
  ASSERT_EQ(Canvas.Calls.size(), 1u);
  // Lime was set only on Accent's brush, so the hook received the resolved brush and not Named.
  EXPECT_EQ(Canvas.Calls[0].Color, TAlphaColors::Lime);
  // The installed lambda refers to the local Accent, so it must not stay in place once the test
  // ends.
  SetStyleResourceLookup(Saved);
}

TEST_F(CanvasTest, RestoreStateGivesBackMatrixFillStrokeFontAndClipInNestedOrder) {
  Canvas.Fill()->SetColor(TAlphaColors::Red);
  Canvas.Stroke()->SetThickness(3);
  Canvas.Font()->SetSize(30);
  Canvas.ClipValue = 1;
  TCanvasSaveState* Outer = Canvas.SaveState();
  EXPECT_TRUE(Outer->Assigned());

  // The changes between the two saves touch other properties than those set before the first, so
  // each restore has to bring back a mixture of defaults and set values.
  Canvas.SetMatrix(TMatrix::CreateScaling(2, 2));
  Canvas.Fill()->SetKind(TBrushKind::Gradient);
  Canvas.Stroke()->SetDash(TStrokeDash::Dot);
  Canvas.Font()->SetFamily(u"Liberation Sans");
  Canvas.ClipValue = 2;
  TCanvasSaveState* Inner = Canvas.SaveState();
  Canvas.MultiplyMatrix(TMatrix::CreateTranslation(5, 0));
  // (1, 1) is moved to (6, 1) and then doubled to (12, 2). Scaling first would give (7, 2).
  EXPECT_EQ(TPointF(1, 1) * Canvas.Matrix(), TPointF(12, 2)) << "the new matrix applies first";
  Canvas.Fill()->SetColor(TAlphaColors::Blue);
  Canvas.ClipValue = 3;

  Canvas.RestoreState(Inner);
  EXPECT_EQ(Canvas.Matrix(), TMatrix::CreateScaling(2, 2));
  // The inner save saw the red set before the outer one together with the gradient kind set after
  // it, so both must be back.
  EXPECT_EQ(Canvas.Fill()->Color(), TAlphaColors::Red);
  EXPECT_EQ(Canvas.Fill()->Kind(), TBrushKind::Gradient);
  EXPECT_EQ(Canvas.ClipValue, 2);

  Canvas.RestoreState(Outer);
  EXPECT_EQ(Canvas.Matrix(), TMatrix::Identity());
  EXPECT_EQ(Canvas.Fill()->Kind(), TBrushKind::Solid);
  EXPECT_EQ(Canvas.Stroke()->Thickness(), 3);
  // No dash was set before the outer save, so this is the stroke's default, as are the identity
  // matrix, the solid fill kind and the font family.
  EXPECT_EQ(Canvas.Stroke()->Dash(), TStrokeDash::Solid);
  EXPECT_EQ(Canvas.Font()->Family(), TFont::DefaultFamily());
  EXPECT_EQ(Canvas.Font()->Size(), 30);
  EXPECT_EQ(Canvas.ClipValue, 1);
  EXPECT_EQ(Canvas.ClipSaves, 2);
  // The inner state puts back 2 first, then the outer one puts back 1.
  EXPECT_EQ(Canvas.ClipRestores, (std::vector<int>{2, 1}));
}

TEST_F(CanvasTest, RestoreStateGivesBackAGradientFillChangedInAnyPart) {
  Canvas.Fill()->SetKind(TBrushKind::Gradient);
  Canvas.Fill()->Gradient()->Points()->Points(0)->SetColor(0xFF102030);
  TGradient Saved;
  // A separate copy is needed for comparison, because the edits below change the canvas's own
  // gradient in place.
  Saved.Assign(Canvas.Fill()->Gradient());
  TCanvasSaveState* Outer = Canvas.SaveState();
  TCanvasSaveState* Inner = Canvas.SaveState();  // the same gradient saved twice
  Canvas.Fill()->Gradient()->Points()->Points(0)->SetColor(0xFF405060);
  Canvas.RestoreState(Inner);
  EXPECT_TRUE(Canvas.Fill()->Gradient()->Equal(Saved));
  // Taken while Outer is still pending, so a new inner state must not disturb what Outer holds.
  Inner = Canvas.SaveState();
  Canvas.Fill()->Gradient()->Points()->AddPoint(0xFF00FF00, 0.5f);
  Canvas.Fill()->Gradient()->SetStyle(TGradientStyle::Radial);
  Canvas.Fill()->Gradient()->StopPosition()->SetPoint(TPointF(1, 0));
  Canvas.RestoreState(Inner);
  EXPECT_TRUE(Canvas.Fill()->Gradient()->Equal(Saved));
  // Removes all the points, so the outer restore has to recreate them and not merely reset their
  // colours.
  Canvas.Fill()->Gradient()->Points()->Clear();
  Canvas.RestoreState(Outer);
  EXPECT_TRUE(Canvas.Fill()->Gradient()->Equal(Saved));
  EXPECT_EQ(Canvas.Fill()->Gradient()->Points()->Count(), 2);
  EXPECT_EQ(Canvas.Fill()->Gradient()->InterpolateColor(0), 0xFF102030u);
  EXPECT_EQ(Canvas.Fill()->Gradient()->Style(), TGradientStyle::Linear);
}

// A state given back is made again by a later save: what that save gives back is the
// canvas as it was at that save, in every part, never what the state held before.
TEST_F(CanvasTest, AStateMadeAgainGivesBackWhatItsOwnSaveSaw) {
  // Each part is changed alone, so a part that a save or restore overlooks cannot be hidden by a
  // change in another.
  struct TPart {
    const char* Name;
    std::function<void(TCanvas&, int)> Set;  // the part's value number N
    std::function<bool(TCanvas&, int)> Is;
  };
  // Is repeats the expression used by Set, so exact float comparison works, and with N up to 7 the
  // gradient offset stays at or below 0.7. The gradient stop is changed while the fill kind is
  // still solid, so the gradient has to be saved even when it is not in use.
  const TPart Parts[] = {
      {"matrix", [](TCanvas& C, int N) { C.SetMatrix(TMatrix::CreateTranslation(float(N), 0)); },
       [](TCanvas& C, int N) { return C.Matrix() == TMatrix::CreateTranslation(float(N), 0); }},
      {"fill colour", [](TCanvas& C, int N) { C.Fill()->SetColor(0xFF000000u + uint32_t(N)); },
       [](TCanvas& C, int N) { return C.Fill()->Color() == 0xFF000000u + uint32_t(N); }},
      {"fill kind", [](TCanvas& C, int N) { C.Fill()->SetKind(N % 2 ? TBrushKind::Gradient : TBrushKind::Solid); },
       [](TCanvas& C, int N) { return C.Fill()->Kind() == (N % 2 ? TBrushKind::Gradient : TBrushKind::Solid); }},
      {"gradient stop",
       [](TCanvas& C, int N) { C.Fill()->Gradient()->Points()->Points(1)->SetOffset(0.1f * float(N)); },
       [](TCanvas& C, int N) { return C.Fill()->Gradient()->Points()->Points(1)->Offset() == 0.1f * float(N); }},
      {"stroke thickness", [](TCanvas& C, int N) { C.Stroke()->SetThickness(float(N)); },
       [](TCanvas& C, int N) { return C.Stroke()->Thickness() == float(N); }},
      {"stroke dash", [](TCanvas& C, int N) { C.Stroke()->SetDash(N % 2 ? TStrokeDash::Dot : TStrokeDash::Dash); },
       [](TCanvas& C, int N) { return C.Stroke()->Dash() == (N % 2 ? TStrokeDash::Dot : TStrokeDash::Dash); }},
      {"font family", [](TCanvas& C, int N) { C.Font()->SetFamily(N % 2 ? u"Liberation Sans" : u"Noto Sans"); },
       [](TCanvas& C, int N) { return C.Font()->Family() == (N % 2 ? u"Liberation Sans" : u"Noto Sans"); }},
      {"font size", [](TCanvas& C, int N) { C.Font()->SetSize(float(10 + N)); },
       [](TCanvas& C, int N) { return C.Font()->Size() == float(10 + N); }},
      {"clip", [](TCanvas& C, int N) { static_cast<TRecordingCanvas&>(C).ClipValue = N; },
       [](TCanvas& C, int N) { return static_cast<TRecordingCanvas&>(C).ClipValue == N; }},
  };
  for (const TPart& P : Parts) {
    SCOPED_TRACE(P.Name);
    // A new canvas per part, so no state made for an earlier part can be used again here.
    TRecordingCanvas C(&Target, nullptr);
    // Two nested states given back, so that both are made again below.
    P.Set(C, 1);
    TCanvasSaveState* A = C.SaveState();
    P.Set(C, 2);
    C.SaveState();
    P.Set(C, 3);
    // Restores the outer state directly while the one saved at value 2 is still open: the value
    // goes from 3 straight to 1.
    C.RestoreState(A);
    ASSERT_TRUE(P.Is(C, 1));
    // Two rounds matter for parts with only two values, chosen by N % 2. In round 0 the outer
    // value 4 and the inner 6 look the same, so only the inner restore is really tested; in round
    // 1 the outer value 5 differs from 6 and tests the outer restore too.
    for (int Round = 0; Round < 2; ++Round) {
      P.Set(C, 4 + Round);
      TCanvasSaveState* Outer = C.SaveState();
      P.Set(C, 6);
      TCanvasSaveState* Inner = C.SaveState();
      P.Set(C, 7);
      C.RestoreState(Inner);
      EXPECT_TRUE(P.Is(C, 6)) << "round " << Round;
      C.RestoreState(Outer);
      EXPECT_TRUE(P.Is(C, 4 + Round)) << "round " << Round;
    }
  }
}

TEST_F(CanvasTest, AlignToPixelSnapsToDevicePixelsUnderScaleAndTranslation) {
  // One canvas unit is now two device pixels. The canvas already exists, so it has to follow a
  // scale set after its construction.
  Target.SetBitmapScale(2);
  // The shift is horizontal only, so the same value can snap differently on the two axes.
  Canvas.SetMatrix(TMatrix::CreateTranslation(0.3f, 0));
  struct Case {
    float Value, Horizontal, Vertical;
  } Cases[] = {
      // x: device (1.2 + 0.3) × 2 = 3.0 is on a pixel; y: 1.2 × 2 = 2.4 → 2 → 1.
      {1.2f, 1.2f, 1},
      // x: 3.2 → 3 → 3 / 2 − 0.3; y: 2.6 → 3 → 1.5.
      {1.3f, 1.2f, 1.5f},
      // x: 0.6 → 1 → 0.2.
      {0, 0.2f, 0},
  };
  for (const Case& C : Cases) {
    // The expected position is round((value + 0.3) × 2) / 2 − 0.3. The tolerance is needed because
    // 0.3 and 1.2 have no exact float value.
    EXPECT_NEAR(Canvas.AlignToPixelHorizontally(C.Value), C.Horizontal, 1e-5) << C.Value;
    EXPECT_NEAR(Canvas.AlignToPixelVertically(C.Value), C.Vertical, 1e-5) << C.Value;
  }
  const TPointF P = Canvas.AlignToPixel(TPointF(1.2f, 1.3f));
  EXPECT_NEAR(P.X, 1.2f, 1e-5);
  EXPECT_NEAR(P.Y, 1.5f, 1e-5);
  // Left and top snap as positions, while width and height are rounded as lengths of their own.
  // Snapping the bottom edge instead would take 2.1 to 2 and leave a height of 0.5, not the 1
  // expected below.
  const TRectF R = Canvas.AlignToPixel(TRectF(1.2f, 1.3f, 4.4f, 2.1f));
  EXPECT_NEAR(R.Left, 1.2f, 1e-5);
  EXPECT_NEAR(R.Width(), 3, 1e-5);   // 3.2 × 2 = 6.4 device → 6
  EXPECT_NEAR(R.Height(), 1, 1e-5);  // 0.8 × 2 = 1.6 → 2
  // A length ignores the translation; as a horizontal position the same 1.3 snaps to 1.2.
  EXPECT_NEAR(Canvas.AlignToPixel(1.3f), 1.5f, 1e-5) << "a length: 2.6 device pixels → 3";
}

}  // namespace
