/*
 * Tests the outline a shape's text wraps in, as NewShapePolygonWrap builds it. A shape with no
 * filled DrawingML path must give one polygon, equal to its text rectangle, and report itself as a
 * plain rectangle. A filled preset must give the outline of its fill, checked through point count,
 * hit tests and bounds.
 */
#include "KV.Shape.PolygonWrap.h"

#include <gtest/gtest.h>

#include <string>

#include "../shapes/ShapeTestSupport.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.DrawingML.Shape.h"
#include "KV.Shape.Placeholder.h"
#include "KV.Shape.SVG.h"
#include "System.Classes.h"

namespace {

// The ring is closed: the first corner comes again as the fifth point, so a polygon of four points
// would not compare equal.
TPolygon FivePoints(const TRectF& R) {
  return {TPointF(R.Left, R.Top), TPointF(R.Right, R.Top), TPointF(R.Right, R.Bottom), TPointF(R.Left, R.Bottom),
          TPointF(R.Left, R.Top)};
}

TEST(ShapePolygonWrap, ShapesWithoutFilledDrawingMLWrapInTheirTextRectangle) {
  const std::string Text =
      "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><rect width='40' height='20'/></svg>";
  TBytesStream Stream(TBytes(Text.begin(), Text.end()));
  Ref<IkvShape> SVG = NewSVGShape(Stream);
  SVG->SetSize(TSizeF(120, 50));
  Ref<IkvShape> Unfilled = NewPlaceholderShape();
  Unfilled->SetSize(TSizeF(90, 30));
  // A text rectangle inset from the frame, on a geometry whose only path is not filled.
  Ref<IkvShape> Inset = NewDrawingMLShape(
      u"<spPr><xfrm><ext cx=\"952500\" cy=\"476250\"/></xfrm><custGeom><rect l=\"95250\" t=\"47625\" r=\"857250\" "
      u"b=\"428625\"/><pathLst><path w=\"10\" h=\"10\" fill=\"none\"><moveTo><pt x=\"0\" y=\"0\"/></moveTo>"
      u"<lnTo><pt x=\"10\" y=\"10\"/></lnTo></path></pathLst></custGeom></spPr>");
  // The inset case's rectangle comes from its EMU values at 9525 to the pixel: 95250 gives 10,
  // 47625 gives 5, 857250 gives 90 and 428625 gives 45, within a frame of 100 by 50.
  struct Case {
    const char* Name;
    Ref<IkvShape> Shape;
    TRectF Rect;
  } Cases[] = {
      {"SVG", SVG, TRectF(0, 0, 120, 50)},
      {"unfilled DrawingML", Unfilled, TRectF(0, 0, 90, 30)},
      {"inset text rectangle", Inset, TRectF(10, 5, 90, 45)},
  };
  for (const Case& C : Cases) {
    ASSERT_EQ(C.Shape->GetTextRect(), C.Rect) << C.Name;
    Ref<IkvPolygonWrap> W = NewShapePolygonWrap(C.Shape);
    ASSERT_TRUE(W) << C.Name;
    ASSERT_EQ(W->GetPolygons().size(), 1u) << C.Name;
    EXPECT_EQ(W->GetPolygons()[0], FivePoints(C.Rect)) << C.Name;
    EXPECT_TRUE(W->IsNonRotatedRectangle()) << C.Name;
  }
  // No shape gives no wrap object, rather than one without polygons.
  EXPECT_FALSE(NewShapePolygonWrap(nullptr));
}

TEST(ShapePolygonWrap, FilledDrawingMLWrapsInItsFill) {
  shapetest::LoadPresets();
  Ref<IkvShape> Star = CreatePresetShape(u"star5", false);
  Star->SetSize(TSizeF(100, 100));
  Ref<IkvPolygonWrap> W = NewShapePolygonWrap(Star);
  ASSERT_TRUE(W);
  ASSERT_FALSE(W->GetPolygons().empty());
  // A five-pointed star has ten corners, five tips and five notches between them.
  EXPECT_GE(W->GetPolygons()[0].size(), 10u);
  EXPECT_FALSE(W->IsNonRotatedRectangle());
  // Inside the star's body, not in the frame's corner nor between two of its points.
  EXPECT_TRUE(W->IsPtInPolygons(TPointF(50, 55), 0));
  EXPECT_FALSE(W->IsPtInPolygons(TPointF(3, 3), 0));
  EXPECT_FALSE(W->IsPtInPolygons(TPointF(50, 95), 0));
  const TRectF Bounds = W->GetBounds();
  EXPECT_NEAR(Bounds.Left, 0, 1);
  EXPECT_NEAR(Bounds.Right, 100, 1);
  EXPECT_NEAR(Bounds.Top, 0, 1);
}

}  // namespace
