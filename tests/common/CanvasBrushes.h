// Test support for canvas scenes: the canvas's fill and stroke set in one call.
#pragma once

#include "FMX.Graphics.h"

namespace lmrtest {

inline void SetSolidFill(TCanvas& C, TAlphaColor Color) {
  C.Fill()->SetKind(TBrushKind::Solid);
  C.Fill()->SetColor(Color);
}

inline void SetStroke(TCanvas& C, TAlphaColor Color, float Thickness, TStrokeCap Cap = TStrokeCap::Flat,
                      TStrokeJoin Join = TStrokeJoin::Miter, TStrokeDash Dash = TStrokeDash::Solid) {
  TStrokeBrush* S = C.Stroke();
  S->SetKind(TBrushKind::Solid);
  S->SetColor(Color);
  S->SetThickness(Thickness);
  S->SetCap(Cap);
  S->SetJoin(Join);
  S->SetDash(Dash);
}

}  // namespace lmrtest
