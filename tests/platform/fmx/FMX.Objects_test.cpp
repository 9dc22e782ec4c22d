#include "FMX.Objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "FMX.Ani.h"
#include "FMX.Platform.h"
#include "FMX.TextLayout.h"
#include "System.TypInfo.h"

namespace {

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
  ExpectRect(C.ShapeRect(), {2, 2, 98, 58}, "shape rect");
  C.Stroke()->SetKind(TBrushKind::None);
  ExpectRect(C.ShapeRect(), {0, 0, 100, 60}, "no stroke");
  // The ellipse takes the point inside the curve only.
  EXPECT_TRUE(C.PointInObjectLocal(50, 30));
  EXPECT_TRUE(C.PointInObjectLocal(2, 30));
  EXPECT_FALSE(C.PointInObjectLocal(3, 3));
  C.TouchTargetExpansion()->SetRect(TRectF(4, 4, 4, 4));
  EXPECT_TRUE(C.PointInObjectLocal(-3, 30));
}

TEST(ShapeTest, CalloutPointerOnEachSide) {
  struct TCase {
    TCalloutPosition Position;
    float Offset;
    TPointF Tip;
  };
  // 100 × 50, pointer 20 wide and 10 long.
  const TCase Cases[] = {
      {TCalloutPosition::Top, 0, {50, 0}},     {TCalloutPosition::Top, 5, {15, 0}},
      {TCalloutPosition::Top, -5, {85, 0}},    {TCalloutPosition::Bottom, 0, {50, 50}},
      {TCalloutPosition::Left, 0, {0, 25}},    {TCalloutPosition::Right, 0, {100, 25}},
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
    ExpectRect(P.GetBounds(), {0, 0, 100, 50}, What);
    bool Found = false;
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
    TRectangle R(nullptr);
    auto* A = new TColorAnimation(nullptr);
    A->SetParent(&R);
    A->SetPropertyName(u"Fill.Color");
    A->SetStartFromCurrent(true);
    A->SetStopValue(0xFF0000FF);
    A->SetDuration(0.32f);
    R.Fill()->SetColor(0xFFFF0000);
    A->Start();
    Clock->Advance(80);  // a quarter of the way
    EXPECT_EQ(R.Fill()->Color(), 0xFFBF0040u);
    Clock->Advance(280);
    EXPECT_EQ(R.Fill()->Color(), 0xFF0000FFu);
    EXPECT_EQ(GetEnumProp(&R, u"CornerType"), u"Round");
    SetSetProp(&R, u"Corners", u"[TopLeft,BottomRight]");
    EXPECT_EQ(R.Corners(), (TCorners{TCorner::TopLeft, TCorner::BottomRight}));
  }
  TPlatformServices::Current().RemovePlatformService<IFMXTimerService>();
}

TEST(TextControlTest, AutoSizeMeasuresTheTextAndWrapsInItsWidth) {
  TText T(nullptr);
  T.Font()->SetFamily(u"DejaVu Sans");
  T.Font()->SetSize(20);
  T.SetWordWrap(false);
  T.Padding()->SetRect(TRectF(3, 2, 3, 2));
  T.SetText(u"Amazing grace");
  T.SetAutoSize(true);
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
  T.SetAcceleratorKeyInfo(u'g', 8);
  EXPECT_EQ(T.AcceleratorCharIndex(), 8);
  T.SetAcceleratorKeyInfo(u'x', 99);
  EXPECT_EQ(T.AcceleratorCharIndex(), -1);
}

}  // namespace
