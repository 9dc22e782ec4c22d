#include "KV.Shape.BitmapFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "KV.Bitmap.Agg.FMX.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.DrawingML.Shape.h"
#include "KV.Shape.FMX.MLPathExt.h"
#include "ShapeOutlineSupport.h"
#include "ShapeTestSupport.h"
#include "System.SysUtils.h"
#include "TestPixels.h"

namespace {

using lmrtest::PixelAt;

uint32_t Alpha(uint32_t P) { return P >> 24; }

Ref<IkvShape> Rect(float W, float H) {
  shapetest::LoadPresets();
  Ref<IkvShape> S = CreatePresetShape(u"rect", false);
  S->SetSize(TSizeF(W, H));
  return S;
}

}  // namespace

TEST(ShapeBitmapFactory, RasterBoundsHaveAHalfPixelMarginAndAreClippedAndCapped) {
  struct Case {
    const char* Name;
    TRectF Vector;
    TRectF Clip;
    TRect Raster;
    bool Clipped;
  } Cases[] = {
      {"no clipping", {10.2f, 20.7f, 30.1f, 40.0f}, {0, 0, 0, 0}, {9, 20, 31, 41}, false},
      {"clip inside the bounds", {10.2f, 20.7f, 30.1f, 40.0f}, {0, 0, 20, 30}, {9, 20, 21, 31}, true},
      {"clip around the bounds", {10.2f, 20.7f, 30.1f, 40.0f}, {0, 0, 100, 100}, {9, 20, 31, 41}, false},
      {"bounds off the clip", {10.2f, 20.7f, 30.1f, 40.0f}, {100, 100, 200, 200}, {0, 0, 0, 0}, true},
      {"too wide", {0, 0, 9000, 10}, {0, 0, 0, 0}, {-1, -1, 8099, 11}, true},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    TkvShapeBitmapFactoryRasterBounds B;
    B.ClientOrigin = TPointF(10, 20);
    B.ClientVectorBounds = K.Vector;
    TkvShapeBitmapFactory::UpdateBoundsMulti(B, K.Clip);
    EXPECT_EQ(B.ClientRasterBounds, K.Raster);
    EXPECT_EQ(B.BitmapClipped, K.Clipped);
    EXPECT_EQ(B.BitmapSize, TSize(K.Raster.Width(), K.Raster.Height()));
    EXPECT_EQ(B.ClientBitmapPlacement, TPoint(K.Raster.Left, K.Raster.Top));
    EXPECT_EQ(B.BitmapInternalOrigin, TPointF(10.f - float(K.Raster.Left), 20.f - float(K.Raster.Top)));
  }
  // Off the clip: the bitmap is sized to nothing and nothing is rendered.
  TkvShapeBitmapFactoryRasterBounds Off =
      TkvShapeBitmapFactory::GetBoundsMulti(Rect(20, 20), TPointF(0, 0), TRectF(100, 100, 200, 200), nullptr, 1, 1);
  EXPECT_EQ(Off.BitmapSize, TSize(0, 0));
  TkvBitmapAgg B(5, 5);
  TkvShapeBitmapFactory::RenderShapeAndSizeBitmap(Off, Rect(20, 20), &B, false, {srlFill, srlStroke}, nullptr);
  EXPECT_EQ(B.Width(), 0);
}

TEST(ShapeBitmapFactory, RenderShapeFitCentresWhenAsked) {
  for (bool Center : {true, false}) {
    SCOPED_TRACE(Center);
    TkvBitmapAgg B(100, 100);
    B.Canvas()->BeginScene();
    B.Canvas()->Clear(0);
    B.Canvas()->EndScene();
    TkvShapeBitmapFactory::RenderShapeFit(Rect(200, 100), &B, Center);
    // 2:1 into 100 × 100: a band 50 high, in the middle or at the top.
    struct Probe {
      int Y;
      uint32_t Centred, AtTop;
    } Probes[] = {{10, 0, 255}, {40, 255, 255}, {60, 255, 0}, {90, 0, 0}};
    for (const Probe& P : Probes)
      EXPECT_NEAR(double(Alpha(PixelAt(B, 50, P.Y))), Center ? P.Centred : P.AtTop, 2) << P.Y;
    EXPECT_EQ(Alpha(PixelAt(B, 2, Center ? 50 : 25)), 255u);  // the whole width
  }
}

TEST(ShapeBitmapFactory, ZeroSizePlacementRendersNothing) {
  // A geometry with no path measures nothing.
  Ref<IkvShape> Empty = NewEmptyDrawingMLShape();
  Empty->SetSize(TSizeF(20, 20));
  TkvBitmapAgg B(5, 5);
  const TPoint At = TkvShapeBitmapFactory::RenderShapeBitmapForClientPlacement(
      TRect(0, 0, 50, 50), TPointF(3, 4), Empty, &B, false, {srlFill, srlStroke}, nullptr, 1, 1);
  EXPECT_EQ(B.Width(), 0);
  EXPECT_EQ(At, TPoint(0, 0));
}

TEST(ShapeBitmapFactory, ArgumentsAndShapesAreChecked) {
  TkvBitmapAgg NotACanvas(4, 4);
  std::string Message;
  try {
    TkvShapeBitmapFactory::RenderShapeToCanvas(Rect(10, 10), &NotACanvas, TRect(0, 0, 10, 10));
  } catch (const Exception& E) {
    Message = UTF16ToUTF8(E.Message());
  }
  EXPECT_EQ(Message, "Unsupported Canvas type TkvBitmapAgg");

  String Error;
  EXPECT_TRUE(TkvShapeBitmapFactory::ValidateShape(Rect(10, 10), Error));
  EXPECT_TRUE(Error.empty());
  Ref<IkvShape> Bad = NewDrawingMLShape(
      u"<spPr><xfrm><ext cx=\"952500\" cy=\"952500\"/></xfrm><custGeom><pathLst><path w=\"10\" h=\"10\">"
      u"<moveTo><pt x=\"0\" y=\"0\"/></moveTo><cubicBezTo><pt x=\"1\" y=\"1\"/><pt x=\"2\" y=\"2\"/></cubicBezTo>"
      u"</path></pathLst></custGeom></spPr>");
  EXPECT_FALSE(TkvShapeBitmapFactory::ValidateShape(Bad, Error));
  EXPECT_EQ(UTF16ToUTF8(Error), "cubicBezTo must contain 3 pts");

  EXPECT_TRUE(TkvShapeBitmapFactory::GetPathExtFactoryProcForShape(Rect(1, 1)) == &NewDrawingMLPathExt);
}

namespace {

Ref<IkvShape> Unstroked(const char* Preset, double W, double H) {
  shapetest::LoadPresets();
  Ref<IkvShape> S = CreatePresetShape(UTF8ToUTF16(Preset), false);
  S->SetSize(TSizeF(float(W), float(H)));
  Supports<IkvShapeDrawingMLSupport>(S)->GetPaintStyle()->SetAllowStroke(false);
  return S;
}

}  // namespace

// A shape is fitted by its whole drawn bounds, however large: a callout whose tail leaves
// its box by an eighth of its height, at the 8,100 px cap and well past it, and an ellipse
// in a box of 1,000,000 px, each fitted whole and centred into 200 × 200 (the fill against
// the formulas' outline: the bounds with the half-pixel raster margin, scaled to fit).
TEST(ShapeBitmapFactory, RenderShapeFitFitsTheWholeShapeOfAnySize) {
  constexpr int32_t Side = 200;
  struct TCase {
    const char* Name;
    const char* Preset;
    double W, H;
    double Bottom;  // the drawn bounds' bottom, in box heights
    // The formulas' outline in the box's units.
    std::function<shapetest::TOutline(double W, double H)> Outline;
  };
  // wedgeRectCallout at its default adjusts: the tail's tip at (w 7/24, h 9/8), its foot
  // between w 2/12 and w 5/12 on the bottom edge.
  auto Callout = [](double W, double H) {
    return shapetest::TOutline{
        {{0, 0}, {W, 0}, {W, H}, {W * 5 / 12, H}, {W * 7 / 24, H * 9 / 8}, {W * 2 / 12, H}, {0, H}}};
  };
  auto Ellipse = [](double W, double H) {
    shapetest::TFigure F;
    shapetest::AddEllipseArc(F, W / 2, H / 2, W / 2, H / 2, 0, 2 * std::numbers::pi);
    return shapetest::TOutline{F};
  };
  const TCase Cases[] = {
      {"fit-callout-100", "wedgeRectCallout", 100, 100, 9.0 / 8, Callout},
      {"fit-callout-8100", "wedgeRectCallout", 8100, 8100, 9.0 / 8, Callout},
      {"fit-callout-20000x9000", "wedgeRectCallout", 20000, 9000, 9.0 / 8, Callout},
      {"fit-ellipse-1000000", "ellipse", 1000000, 1000000, 1, Ellipse},
  };
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.Name);
    TkvBitmapAgg B(Side, Side);
    B.Canvas()->BeginScene();
    B.Canvas()->Clear(0);
    B.Canvas()->EndScene();
    TkvShapeBitmapFactory::RenderShapeFit(Unstroked(K.Preset, K.W, K.H), &B, true);
    // The raster bounds of (0, 0)–(W, H · Bottom) with their half-pixel margin, fitted.
    const double L = -1, T = -1, RW = std::ceil(K.W + 0.5) - L, RH = std::ceil(K.H * K.Bottom + 0.5) - T;
    const double Zoom = std::min(Side / RW, Side / RH);
    const double OX = -L * Zoom + (Side - RW * Zoom) / 2, OY = -T * Zoom + (Side - RH * Zoom) / 2;
    shapetest::TOutline O = K.Outline(K.W, K.H);
    for (auto& F : O)
      for (auto& P : F) P = {P.X * Zoom + OX, P.Y * Zoom + OY};
    const shapetest::TOutlineMatch M = shapetest::CompareWithOutline(B, O, K.Name);
    EXPECT_GE(M.IoU(), 0.97) << "difference " << M.Difference << " px of " << M.Union;
  }
}
