// The class library's colour controls: TColorBox, a swatch that shows one alpha colour.
//
// TColorBox paints Color over a checkerboard of white and light grey squares
// (CheckerSize on a side, the top-left one white) so that a translucent colour shows
// what lies under it; its style ("colorboxstyle") draws the frame over the swatch.
// Setting a different Color repaints.
//
// Everything here runs on the main thread.
#pragma once

#include "FMX.Controls.h"
#include "FMX.Types.h"

class TColorBox : public TStyledControl {
 public:
  // The squares of the checkerboard.
  static constexpr float CheckerSize = 4;
  static constexpr TAlphaColor CheckerLight = 0xFFFFFFFF;
  static constexpr TAlphaColor CheckerDark = 0xFFC0C0C0;

  explicit TColorBox(TComponent* AOwner);
  TSizeF GetDefaultSize() const override { return TSizeF(50, 50); }

  TAlphaColor Color() const { return FColor; }
  void SetColor(TAlphaColor Value);

 protected:
  void Paint() override;

 private:
  TAlphaColor FColor = TAlphaColors::White;
};

// Registers TColorBox with the class registry and publishes Color, once.
void RegisterFmxColorsClasses();
