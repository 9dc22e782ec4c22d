/*
 * Finds the outline for wrapping text around a shape, from its fills if they give polygons and
 * from its text rectangle if not.
 */
#include "KV.Shape.PolygonWrap.h"

#include "KV.Shape.FMX.DrawingMLRender.h"

Ref<IkvPolygonWrap> NewShapePolygonWrap(const Ref<IkvShape>& Shape) {
  if (!Shape) return nullptr;
  TkvPolygons Polygons;
  if (Supports<IkvShapeDrawingMLSupport>(Shape)) {
    auto Renderer = Supports<IkvShapeRenderFillsToPolygonsSupport>(NewMemShapeRenderer(1, 1));
    if (!Renderer) throw Exception(u"Unexpected invalid renderer.");
    Polygons = Renderer->RenderFillsToPolygons(Shape);
  }
  // Covers both a shape without DrawingML, for which nothing was rendered, and one whose fills
  // gave no polygon.
  if (Polygons.empty()) {
    const TRectF R = Shape->GetTextRect();
    Polygons.push_back(TPolygon{TPointF(R.Left, R.Top), TPointF(R.Right, R.Top), TPointF(R.Right, R.Bottom),
                                TPointF(R.Left, R.Bottom), TPointF(R.Left, R.Top)});
  }
  return Ref<IkvPolygonWrap>(new TkvPolygonWrap(Polygons));
}
