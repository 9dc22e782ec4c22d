// Whether a canvas class draws through clip rectangles (TCanvas::IntersectClipRect). Every class
// does unless it is marked otherwise: a control that repaints parts of itself paints into a bitmap
// of its own on a canvas of a class that does not. Any thread.
#pragma once

#include "FMX.Graphics.h"

bool CanvasClassSupportsClipRects(TCanvasClass AClass) noexcept;
void SetCanvasClassSupportsClipRects(TCanvasClass AClass, bool Value);
// Both the canvas's class and the class its bitmap draws with (the one a canvas class record
// made it through) clip; true for none.
inline bool CanvasSupportsClipRects(const TCanvas* ACanvas) noexcept {
  if (!ACanvas) return true;
  const TBitmap* B = ACanvas->Bitmap();
  return CanvasClassSupportsClipRects(ACanvas->CanvasClass()) && (!B || CanvasClassSupportsClipRects(B->CanvasClass()));
}
