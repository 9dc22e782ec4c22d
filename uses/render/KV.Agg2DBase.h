// The program's drawer on the AGG rasteriser: colour conversions for it and the drawing
// operations behind TkvBitmapData's Draw... calls.
#pragma once

#include <cstdint>
#include <vector>

#include "Agg2D.h"
#include "FMX.Types.h"
#include "System.Types.h"

class TkvAgg2DBase : public TAgg2D {
 public:
  using TAgg2D::TAgg2D;

  // An alpha colour for the rasteriser: red and blue exchanged, green and alpha kept.
  static TAggColor ColorToAggColor(TAlphaColor Color) noexcept;
  // A GDI colour's low three bytes (red, green, blue) with Alpha.
  static TAggColor ColorToAggColor(uint32_t GDIColor, uint8_t Alpha) noexcept;

  // Round joins; the line runs between the ends offset by half the line width.
  void DrawLine(TAggColor aColor, int32_t x0, int32_t y0, int32_t x1, int32_t y1, float LineWidth);
  // At the origin with R's size, the outline inset by half the line width; rounded when
  // CornerRadius is not 0.
  void DrawRectangle(TAggColor BorderColor, TAggColor FillColor, const TRectF& R, float LineWidth, float CornerRadius);
  // The ellipse inscribed in the inset rectangle of DrawRectangle.
  void DrawCircle(TAggColor BorderColor, TAggColor FillColor, const TRectF& R, float LineWidth);
  // Every point offset by half the line width; filled and stroked, round joins.
  void DrawPolygon(TAggColor BorderColor, TAggColor FillColor, const std::vector<TPoint>& Points, float LineWidth);
};
