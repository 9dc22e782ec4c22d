/*
 * Draws outlined and filled shapes by first setting the rasteriser's join, width and colours and
 * then emitting the geometry shifted by half the line width. The settings are not restored
 * afterwards.
 */
#include "KV.Agg2DBase.h"

TAggColor TkvAgg2DBase::ColorToAggColor(TAlphaColor Color) noexcept {
  const TAlphaColorRec C(Color);
  return {C.R, C.G, C.B, C.A};
}

TAggColor TkvAgg2DBase::ColorToAggColor(uint32_t GDIColor, uint8_t Alpha) noexcept {
  // Red sits in the lowest byte: 0x332211 gives red 0x11, green 0x22 and blue 0x33, and the top
  // byte is ignored.
  return {uint8_t(GDIColor), uint8_t(GDIColor >> 8), uint8_t(GDIColor >> 16), Alpha};
}

void TkvAgg2DBase::DrawLine(TAggColor aColor, int32_t x0, int32_t y0, int32_t x1, int32_t y1, float LineWidth) {
  LineColor(aColor);
  LineJoin(ljRound);
  TAgg2D::LineWidth(LineWidth);
  const double H = LineWidth / 2.0;
  Line(x0 + H, y0 + H, x1 + H, y1 + H);
}

void TkvAgg2DBase::DrawRectangle(TAggColor BorderColor, TAggColor FillColor, const TRectF& R, float LineWidth,
                                 float CornerRadius) {
  LineJoin(ljRound);
  TAgg2D::LineWidth(LineWidth);
  LineColor(BorderColor);
  TAgg2D::FillColor(FillColor);
  // For a width of 100 and a line of 4 the path runs from 2 to 98, so the stroke covers 0 to 100
  // exactly.
  const double H = LineWidth / 2.0;
  const double X1 = H, Y1 = H, X2 = R.Width() - H, Y2 = R.Height() - H;
  if (CornerRadius == 0)
    Rectangle(X1, Y1, X2, Y2);
  else
    RoundedRect(X1, Y1, X2, Y2, CornerRadius);
}

void TkvAgg2DBase::DrawCircle(TAggColor BorderColor, TAggColor FillColor, const TRectF& R, float LineWidth) {
  LineJoin(ljRound);
  TAgg2D::LineWidth(LineWidth);
  LineColor(BorderColor);
  TAgg2D::FillColor(FillColor);
  const double H = LineWidth / 2.0;
  const double W = R.Width() - LineWidth, Ht = R.Height() - LineWidth;
  Ellipse(H + W / 2, H + Ht / 2, W / 2, Ht / 2);
}

void TkvAgg2DBase::DrawPolygon(TAggColor BorderColor, TAggColor FillColor, const std::vector<TPoint>& Points,
                               float LineWidth) {
  LineJoin(ljRound);
  LineColor(BorderColor);
  TAgg2D::FillColor(FillColor);
  TAgg2D::LineWidth(LineWidth);
  const double H = LineWidth / 2.0;
  std::vector<double> Xy;
  Xy.reserve(Points.size() * 2);
  for (const TPoint& P : Points) {
    Xy.push_back(P.X + H);
    Xy.push_back(P.Y + H);
  }
  // The count is in points, each of which takes two values in Xy.
  Polygon(Xy.data(), int(Points.size()));
}
