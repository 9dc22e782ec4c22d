/*
 * Checks shapes and text controls in two ways: by their geometry, read from outlines, hit tests
 * and text layouts, and by the pixels of small painted scenes. The painting tests hang controls
 * under a test scene, paint it into a bitmap and probe single points inside and outside each
 * shape. Other tests animate a colour by property name under a fake clock and copy a shape tree
 * through the form stream. There is no fixture, so each test registers the classes and services it
 * needs.
 */
#include "FMX.Objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "FMX.Ani.h"
#include "FMX.Layouts.h"
#include "FMX.Platform.h"
#include "FMX.TextLayout.h"
#include "System.TypInfo.h"
#include "TestPixels.h"
#include "TestScene.h"

using lmrtest::PaintScene;
using lmrtest::PixelAt;
using lmrtest::TTestScene;

namespace {

// Premultiplied BGRA channels within Tolerance each.
void ExpectPixel(TBitmap& B, int X, int Y, uint32_t Expected, int Tolerance, const std::string& What) {
  const uint32_t P = PixelAt(B, X, Y);
  // The channels are compared one at a time, because a difference of one in the red byte alone
  // would be 65536 on the whole value.
  for (int Shift = 0; Shift < 32; Shift += 8)
    EXPECT_NEAR(int((P >> Shift) & 0xFF), int((Expected >> Shift) & 0xFF), Tolerance)
        << What << " at " << X << "," << Y << ": " << std::hex << P << " vs " << Expected;
}

// The rectangle has no stroke, so its fill reaches the edges and probes near them see the given
// colour. R is in the parent's coordinates.
TRectangle* MakeRect(TFmxObject* Parent, const TRectF& R, TAlphaColor Color) {
  auto* Rect = new TRectangle(nullptr);
  Rect->SetBoundsRect(R);
  Rect->Fill()->SetColor(Color);
  Rect->Stroke()->SetKind(TBrushKind::None);
  Rect->SetParent(Parent);
  return Rect;
}

void ExpectRect(const TRectF& Actual, const TRectF& Expected, const std::string& What) {
  EXPECT_NEAR(Actual.Left, Expected.Left, 0.01) << What;
  EXPECT_NEAR(Actual.Top, Expected.Top, 0.01) << What;
  EXPECT_NEAR(Actual.Right, Expected.Right, 0.01) << What;
  EXPECT_NEAR(Actual.Bottom, Expected.Bottom, 0.01) << What;
}

TEST(ShapeTest, ShapeRectKeepsTheStrokeInsideAndCircleIsSquare) {
  TCircle C(nullptr);
  C.SetSize(100, 60);
  C.Stroke()->SetThickness(4);
  // The stroke is centred on the outline, so the outline moves in by half the thickness: 2 on each
  // side for a thickness of 4.
  ExpectRect(C.ShapeRect(), {2, 2, 98, 58}, "shape rect");
  // The thickness is still 4, but a stroke of kind None takes no room.
  C.Stroke()->SetKind(TBrushKind::None);
  ExpectRect(C.ShapeRect(), {0, 0, 100, 60}, "no stroke");
  // The ellipse takes the point inside the curve only.
  EXPECT_TRUE(C.PointInObjectLocal(50, 30));
  // The curve fills the whole 100 by 60 box. For (2, 30) the ellipse sum is (48/50)² = 0.92, which
  // is inside; for (3, 3) it is about 1.69, which is outside.
  EXPECT_TRUE(C.PointInObjectLocal(2, 30));
  EXPECT_FALSE(C.PointInObjectLocal(3, 3));
  // The target grows by 4 on each side, so a point 3 to the left of the control still hits it.
  C.TouchTargetExpansion()->SetRect(TRectF(4, 4, 4, 4));
  EXPECT_TRUE(C.PointInObjectLocal(-3, 30));
}

TEST(ShapeTest, CalloutPointerOnEachSide) {
  // Offset 0 centres the pointer. A positive offset is the distance from the start of the side to
  // the pointer, so 5 puts the tip at 5 + 10 = 15; a negative one counts from the far end, 100 - 5
  // - 10 = 85. On the right side, 50 high, an offset of 200 is held at 30, so the tip is at 40.
  struct TCase {
    TCalloutPosition Position;
    float Offset;
    TPointF Tip;
  };
  // 100 × 50, pointer 20 wide and 10 long.
  const TCase Cases[] = {
      {TCalloutPosition::Top, 0, {50, 0}},       {TCalloutPosition::Top, 5, {15, 0}},
      {TCalloutPosition::Top, -5, {85, 0}},      {TCalloutPosition::Bottom, 0, {50, 50}},
      {TCalloutPosition::Left, 0, {0, 25}},      {TCalloutPosition::Right, 0, {100, 25}},
      {TCalloutPosition::Right, 200, {100, 40}},  // clamped to the side
  };
  for (const TCase& C : Cases) {
    TCalloutRectangle R(nullptr);
    R.SetSize(100, 50);
    R.Stroke()->SetKind(TBrushKind::None);
    R.SetCalloutWidth(20);
    R.SetCalloutLength(10);
    R.SetCalloutPosition(C.Position);
    R.SetCalloutOffset(C.Offset);
    R.SetXRadius(4);
    R.SetYRadius(4);
    TPathData P;
    R.BuildPath(P);
    const std::string What = "position " + std::to_string(int(C.Position)) + " offset " + std::to_string(C.Offset);
    // The pointer is taken out of the control's own size: body and pointer together fill 100 by
    // 50.
    ExpectRect(P.GetBounds(), {0, 0, 100, 50}, What);
    bool Found = false;
    // The tip has to be a point of the path itself. The bounds alone would not show where along
    // the side the pointer sits.
    for (const TPathPoint& Pt : P.PointList())
      if (std::fabs(Pt.Point.X - C.Tip.X) < 1e-3 && std::fabs(Pt.Point.Y - C.Tip.Y) < 1e-3) Found = true;
    EXPECT_TRUE(Found) << What;
  }
}

TEST(ShapeTest, PathWrapModes) {
  TPath P(nullptr);
  P.SetSize(100, 50);
  P.Stroke()->SetKind(TBrushKind::None);
  // 10 × 20.
  P.Data()->MoveTo(TPointF(10, 10));
  P.Data()->LineTo(TPointF(20, 10));
  P.Data()->LineTo(TPointF(20, 30));
  P.Data()->ClosePath();
  struct TCase {
    TPathWrapMode Mode;
    TRectF Bounds;
  };
  // Fit uses the smaller of the scales 100/10 and 50/20, so 2.5: the outline becomes 25 by 50 and
  // is centred from 37.5 to 62.5. Tile repeats the outline at its own size in whole copies, and
  // three rows of 20 reach 60, past the control's height.
  const TCase Cases[] = {
      {TPathWrapMode::Original, {10, 10, 20, 30}},
      {TPathWrapMode::Stretch, {0, 0, 100, 50}},
      {TPathWrapMode::Fit, {37.5f, 0, 62.5f, 50}},
      {TPathWrapMode::Tile, {0, 0, 100, 60}},
  };
  for (const TCase& C : Cases) {
    P.SetWrapMode(C.Mode);
    ExpectRect(P.CurrentPath().GetBounds(), C.Bounds, "mode " + std::to_string(int(C.Mode)));
  }
  // A new size is a new outline.
  P.SetWrapMode(TPathWrapMode::Stretch);
  P.SetSize(40, 40);
  ExpectRect(P.CurrentPath().GetBounds(), {0, 0, 40, 40}, "after resize");
}

TEST(ShapeTest, FillColorByReflectionAndAnimation) {
  RegisterFmxObjectsClasses();
  RegisterFmxAniClasses();
  Ref<TFakeTimerService> Clock(new TFakeTimerService);
  TPlatformServices::Current().AddPlatformService<IFMXTimerService>(Ref<IFMXTimerService>(Clock.get()));
  {
    // The inner block destroys the rectangle, and the animation that is its child, before the
    // timer service is removed.
    TRectangle R(nullptr);
    auto* A = new TColorAnimation(nullptr);
    A->SetParent(&R);
    A->SetPropertyName(u"Fill.Color");
    // The animation starts from the colour the property has when it starts, so the red set below,
    // before Start, is the first value.
    A->SetStartFromCurrent(true);
    A->SetStopValue(0xFF0000FF);
    A->SetDuration(0.32f);
    R.Fill()->SetColor(0xFFFF0000);
    A->Start();
    Clock->Advance(80);  // a quarter of the way
    // 80 of 320 milliseconds is a quarter: red falls to 191 (BF) and blue rises to 64 (40).
    EXPECT_EQ(R.Fill()->Color(), 0xFFBF0040u);
    // This makes 360 milliseconds in all, past the end, and the colour must stop exactly at the
    // final value.
    Clock->Advance(280);
    EXPECT_EQ(R.Fill()->Color(), 0xFF0000FFu);
    EXPECT_EQ(GetEnumProp(&R, u"CornerType"), u"Round");
    SetSetProp(&R, u"Corners", u"[TopLeft,BottomRight]");
    EXPECT_EQ(R.Corners(), (TCorners{TCorner::TopLeft, TCorner::BottomRight}));
  }
  // The service list is shared by the whole process, so the fake clock must not stay in it for
  // later tests.
  TPlatformServices::Current().RemovePlatformService<IFMXTimerService>();
}

// A shape tree through the form stream (Clone writes and reads it): the published
// properties that differ from their defaults come back, children included.
TEST(ShapeTest, CloneThroughTheFormStream) {
  RegisterFmxObjectsClasses();
  RegisterFmxLayoutsClasses();
  TRectangle R(nullptr);
  R.SetBounds(5, 6, 70, 80);
  // The rectangle has no parent to align it in, so the bounds set above stay as they are and can
  // be compared after the copy.
  R.SetAlign(TAlignLayout::Bottom);
  R.Margins()->SetLeft(3);
  R.Fill()->SetColor(0xFF112233);
  R.Stroke()->SetThickness(2.5f);
  R.SetXRadius(4);
  R.SetSides({TSide::Top});
  R.SetVisible(false);
  R.SetCursor(crHandPoint);
  R.SetRotationAngle(30);
  auto* T = new TText(nullptr);
  T->SetText(u"The Lord is my shepherd");
  T->SetParent(&R);
  std::unique_ptr<TFmxObject> Copy(R.Clone(nullptr));
  auto* C = dynamic_cast<TRectangle*>(Copy.get());
  ASSERT_NE(C, nullptr);
  // SetBounds takes a width and a height, so 5, 6, 70, 80 becomes the edges 5, 6, 75, 86.
  ExpectRect(C->BoundsRect(), {5, 6, 75, 86}, "bounds");
  EXPECT_EQ(C->Align(), TAlignLayout::Bottom);
  EXPECT_FLOAT_EQ(C->Margins()->Left(), 3);
  EXPECT_EQ(C->Fill()->Color(), 0xFF112233u);
  EXPECT_FLOAT_EQ(C->Stroke()->Thickness(), 2.5f);
  EXPECT_FLOAT_EQ(C->XRadius(), 4);
  EXPECT_EQ(C->Sides(), TSides{TSide::Top});
  EXPECT_FALSE(C->Visible());
  EXPECT_EQ(C->Cursor(), crHandPoint);
  EXPECT_FLOAT_EQ(C->RotationAngle(), 30);
  // An assertion, since the next line indexes the first child.
  ASSERT_EQ(C->ChildrenCount(), 1);
  auto* CT = dynamic_cast<TText*>(C->Children()[0]);
  ASSERT_NE(CT, nullptr);
  EXPECT_EQ(CT->Text(), u"The Lord is my shepherd");
}

TEST(TextControlTest, AutoSizeMeasuresTheTextAndWrapsInItsWidth) {
  TText T(nullptr);
  T.Font()->SetFamily(u"DejaVu Sans");
  T.Font()->SetSize(20);
  T.SetWordWrap(false);
  T.Padding()->SetRect(TRectF(3, 2, 3, 2));
  T.SetText(u"Amazing grace");
  T.SetAutoSize(true);
  // A separate layout with the same font and text supplies the expected size. The padding then
  // adds 3 + 3 to the width and 2 + 2 to the height.
  auto L = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
  L->SetFont(T.Font());
  L->SetText(u"Amazing grace");
  EXPECT_NEAR(T.Width(), L->TextWidth() + 6, 0.01);
  EXPECT_NEAR(T.Height(), L->TextHeight() + 4, 0.01);
  const float OneLine = T.Height();
  // Wrapping keeps the width and grows the height.
  T.SetWordWrap(true);
  T.SetWidth(120);
  EXPECT_FLOAT_EQ(T.Width(), 120);
  EXPECT_GT(T.Height(), OneLine * 1.5f);
  // The laid-out text stays inside the padding.
  const TRectF R = T.Layout()->TextRect();
  EXPECT_GE(R.Left, 3 - 0.01);
  EXPECT_LE(R.Right, 120 - 3 + 0.01);
  // Index 8 is the g of "grace", not the g that ends "Amazing". An index beyond the text, such as
  // 99, leaves no accelerator and reads back as -1.
  T.SetAcceleratorKeyInfo(u'g', 8);
  EXPECT_EQ(T.AcceleratorCharIndex(), 8);
  T.SetAcceleratorKeyInfo(u'x', 99);
  EXPECT_EQ(T.AcceleratorCharIndex(), -1);
  // A new colour keeps the measured size; a new font size measures again, also when the
  // colour changes in the same batch.
  T.SetWordWrap(false);
  const float W = T.Width(), H = T.Height();
  T.SetColor(0xFFFF0000);
  EXPECT_EQ(T.Color(), 0xFFFF0000u);
  EXPECT_FLOAT_EQ(T.Width(), W);
  EXPECT_FLOAT_EQ(T.Height(), H);
  // The batch joins a change that needs no measuring with one that does; the colour must not hide
  // the font size.
  T.TextSettings()->BeginUpdate();
  T.SetColor(0xFF0000FF);
  T.Font()->SetSize(30);
  T.TextSettings()->EndUpdate();
  // The font grows by half but the padding stays the same, so the limit is 1.3 and not 1.5.
  EXPECT_GT(T.Width(), W * 1.3f);
  EXPECT_GT(T.Height(), H * 1.3f);
}

// Later siblings over earlier ones; opacities multiply down the tree; a clipping parent
// cuts its children; a rotated child turns about its centre.
TEST(ShapePaintTest, OrderNestedOpacityClipAndRotation) {
  TTestScene Scene;
  MakeRect(&Scene, {0, 0, 60, 60}, 0xFFFF0000);
  auto* Faded = new TLayout(nullptr);
  Faded->SetBounds(0, 0, 100, 100);
  Faded->SetOpacity(0.5f);
  Faded->SetParent(&Scene);
  // Its own 0.5 times the layout's 0.5 gives the 0.25 with which the blue is drawn.
  MakeRect(Faded, {30, 30, 90, 90}, 0xFF0000FF)->SetOpacity(0.5f);
  auto* Clip = new TLayout(nullptr);
  Clip->SetBounds(0, 100, 50, 50);
  Clip->SetClipChildren(true);
  Clip->SetParent(&Scene);
  MakeRect(Clip, {10, 10, 90, 40}, 0xFF00FF00);
  // 60 × 10 bar centred on (150, 130), turned upright.
  MakeRect(&Scene, {120, 125, 180, 135}, 0xFF000000)->SetRotationAngle(90);
  TBitmap B(200, 160);
  PaintScene(Scene, B, "order-opacity-clip-rotation");
  ExpectPixel(B, 10, 10, 0xFFFF0000, 1, "red alone");
  // Blue at 0.25 over red: B 64, R 191.
  ExpectPixel(B, 45, 45, 0xFFBF0040, 2, "blue over red");
  // With nothing beneath, the premultiplied pixel holds 0.25 × 255 = 64 (40 in hex) in both alpha
  // and blue.
  ExpectPixel(B, 80, 80, 0x40000040, 2, "blue alone");
  ExpectPixel(B, 30, 120, 0xFF00FF00, 1, "green inside the clip");
  // The child reaches x = 90 and would cover this point, but its parent ends at x = 50.
  ExpectPixel(B, 70, 120, 0, 0, "green outside the clip");
  // Turned about its centre, the bar covers x 145 to 155 and y 100 to 160, so this point is near
  // its top end.
  ExpectPixel(B, 150, 105, 0xFF000000, 1, "upright bar, top");
  ExpectPixel(B, 125, 130, 0, 0, "where the bar lay");
}

// A repaint of one small rectangle draws only there: a control that meets it is painted
// clipped to it, and what lies elsewhere keeps its old pixels.
TEST(ShapePaintTest, SmallUpdateKeepsThePixelsOutsideIt) {
  TTestScene Scene;
  TRectangle* Back = MakeRect(&Scene, {0, 0, 100, 100}, 0xFFFF0000);
  TRectangle* Small = MakeRect(&Scene, {10, 10, 20, 20}, 0xFF0000FF);
  TBitmap B(100, 100);
  PaintScene(Scene, B, "small-update-before");
  Back->Fill()->SetColor(0xFF00FF00);  // queues the whole back
  // Clearing drops only the queued areas; the new green stays set and shows wherever the next
  // paint reaches.
  Scene.ClearUpdateRects();            // but only the small one is repainted
  Small->Repaint();
  const uint64_t Before = TControl::PaintedCount();
  ASSERT_TRUE(B.Canvas()->BeginScene());
  Scene.PaintUpdateRects();
  B.Canvas()->EndScene();
  // The two are the back, painted within the small area, and the small rectangle on top of it.
  EXPECT_EQ(TControl::PaintedCount() - Before, 2u);
  ExpectPixel(B, 15, 15, 0xFF0000FF, 1, "the small one");
  // The small rectangle ends at y = 20, so this is the first row below it: the repainted area
  // reaches slightly past the control.
  ExpectPixel(B, 15, 20, 0xFF00FF00, 1, "the back's new colour next to it");
  ExpectPixel(B, 50, 50, 0xFFFF0000, 1, "the back's old colour away from it");
}

TEST(ShapePaintTest, StrokesCornersAndSides) {
  TTestScene Scene;
  auto* R = MakeRect(&Scene, {10, 10, 90, 90}, 0xFFFFFFFF);
  R->Stroke()->SetKind(TBrushKind::Solid);
  R->Stroke()->SetColor(0xFF000000);
  R->Stroke()->SetThickness(4);
  R->SetXRadius(20);
  R->SetYRadius(20);
  // Only the listed corners are rounded, so the top right one stays square although both radii are
  // 20.
  R->SetCorners({TCorner::TopLeft});
  R->SetSides({TSide::Top, TSide::Left, TSide::Bottom});
  auto* E = new TEllipse(nullptr);
  E->SetBounds(100, 10, 80, 40);
  E->Fill()->SetColor(0xFF0000FF);
  E->Stroke()->SetKind(TBrushKind::None);
  E->SetParent(&Scene);
  auto* L = new TLine(nullptr);
  L->SetBounds(100, 60, 80, 20);
  L->SetLineType(TLineType::Bottom);
  L->Stroke()->SetThickness(2);
  L->SetParent(&Scene);
  TBitmap B(200, 100);
  PaintScene(Scene, B, "strokes-corners-sides");
  ExpectPixel(B, 13, 13, 0, 0, "the rounded corner is cut");
  ExpectPixel(B, 87, 13, 0xFF000000, 1, "the square corner is stroked");
  ExpectPixel(B, 11, 50, 0xFF000000, 1, "the left side");
  // The stroke lies within the outer 4 pixels. With a right side, x = 87 would be black; without
  // it the white fill reaches there.
  ExpectPixel(B, 87, 50, 0xFFFFFFFF, 1, "no right side: the fill");
  ExpectPixel(B, 140, 30, 0xFF0000FF, 1, "the ellipse's centre");
  ExpectPixel(B, 102, 12, 0, 0, "outside the ellipse");
  // The line control ends at y = 80 and the stroke is 2 thick and kept inside, so it covers rows
  // 78 and 79.
  ExpectPixel(B, 140, 79, 0xFF000000, 1, "the line along the bottom");
  ExpectPixel(B, 140, 70, 0, 0, "above the line");
}

TEST(TextControlTest, PaintsInsideItsRectangleAndUnderlinesTheAccelerator) {
  TTestScene Scene;
  auto* T = new TText(nullptr);
  T->SetBounds(10, 10, 180, 40);
  T->Font()->SetSize(24);
  T->SetText(u"Psalm");
  T->SetParent(&Scene);
  // The same text is painted without and with the accelerator, so the pixels that differ are the
  // underline.
  TBitmap Plain(200, 60), Marked(200, 60);
  PaintScene(Scene, Plain, "text-plain");
  T->SetAcceleratorKeyInfo(u'P', 0);
  PaintScene(Scene, Marked, "text-accelerator");
  // The region is in the control's own coordinates, so the checks below add the control's left
  // edge of 10.
  const TRectF Glyph = T->Layout()->RegionForRange(TTextRange(0, 1)).front();
  int Ink = 0, Changed = 0;
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 200; ++X) {
      const uint32_t A = PixelAt(Plain, X, Y);
      const bool Inside = X >= 10 && X < 190 && Y >= 10 && Y < 50;
      if (A >> 24) {
        ++Ink;
        EXPECT_TRUE(Inside) << X << "," << Y;
      }
      if (A != PixelAt(Marked, X, Y)) {
        ++Changed;
        // Only under the accelerator's character.
        EXPECT_GE(X, int(10 + Glyph.Left) - 1) << X << "," << Y;
        EXPECT_LE(X, int(10 + Glyph.Right) + 1) << X << "," << Y;
      }
    }
  // Without these minimums the test would also pass on two blank pictures, as the checks in the
  // loop run only for pixels with ink or a change.
  EXPECT_GT(Ink, 100);
  EXPECT_GT(Changed, 5);
  // Text that no longer holds the accelerator drops it at the next paint.
  T->SetText(u"Hymn");
  T->SetAcceleratorKeyInfo(u'P', 0);
  PaintScene(Scene, Plain, "text-lost-accelerator");
  EXPECT_FALSE(T->HasAcceleratorKeyInfo());
}

}  // namespace
