#include "FMX.Colors.h"

#include <algorithm>

#include "FMX.Graphics.h"
#include "FMX.StdCtrls.h"
#include "System.TypInfo.h"

TColorBox::TColorBox(TComponent* AOwner) : TStyledControl(AOwner) { ApplyDefaultSize(); }

void TColorBox::SetColor(TAlphaColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Repaint();
}

void TColorBox::Paint() {
  TCanvas* C = Canvas();
  if (!C) return;
  const TRectF R = LocalRect();
  const float Opacity = AbsoluteOpacity();
  TBrush Brush(TBrushKind::Solid, CheckerLight);
  C->FillRect(R, Opacity, &Brush);
  // The dark squares, clipped to the box.
  Brush.SetColor(CheckerDark);
  int32_t Row = 0;
  for (float Y = R.Top; Y < R.Bottom; Y += CheckerSize, ++Row)
    for (float X = R.Left + ((Row & 1) ? 0 : CheckerSize); X < R.Right; X += 2 * CheckerSize)
      C->FillRect(TRectF(X, Y, std::min(X + CheckerSize, R.Right), std::min(Y + CheckerSize, R.Bottom)), Opacity,
                  &Brush);
  Brush.SetColor(FColor);
  C->FillRect(R, Opacity, &Brush);
}

void RegisterFmxColorsClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxStdCtrlsClasses();
  Publish<TColorBox, TStyledControl>().Enum(u"Color", AlphaColorTypeInfo(), &TColorBox::Color, &TColorBox::SetColor,
                                            TAlphaColors::White);
  RegisterClass<TColorBox>(u"TColorBox");
}
