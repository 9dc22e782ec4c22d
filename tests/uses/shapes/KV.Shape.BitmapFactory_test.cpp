#include "KV.Shape.BitmapFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KV.Bitmap.Agg.FMX.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.DrawingML.Shape.h"
#include "KV.Shape.FMX.MLPathExt.h"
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
