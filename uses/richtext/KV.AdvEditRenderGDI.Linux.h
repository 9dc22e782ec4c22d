// The editors' plain text output: draws a laid-out text over a picture's pixels through a
// 24-bit surface one column wider than the target, as ordinary system text is drawn (the
// glyphs the formatter shaped, each from its face and pixel size, anti-aliased in grey):
// run backgrounds, the selection highlight (one pixel wider on each side), rounded tag
// boxes, the text with underline and strike-through lines, and one-pixel misspelling
// zigzags. No strokes, shadows or other effects. The pixels written back are opaque.
// A BGRA target exactly the size drawn is drawn on in place, with the same bytes as a
// result (the surface's colour bytes are the target's; its extra column is never shown).
//
// Main thread; the surface's canvas is locked for the whole of Render. Nothing is reported:
// an unformatted formatter, or one without items, leaves the target as it was.
#pragma once

#include <memory>

#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditRenderAggJob.h"  // TaeRenderColors
#include "KV.BitmapTypes.h"
#include "Vcl.Graphics.h"

struct TaeRenderGDIColors {
  TColor SelectionFill = 0;
  TColor SelectionForeground = 0;
  TColor MisspelledLine = 0;
  TAlphaColor TagFill = 0;
  TAlphaColor TagBorder = 0;
  TAlphaColor TagFillSelected = 0;
  TAlphaColor TagBorderSelected = 0;
  TColor BackgroundFill = 0;
};

class TaeRenderGDIBitmap {
 public:
  TaeRenderGDIBitmap();
  ~TaeRenderGDIBitmap();
  TaeRenderGDIBitmap(const TaeRenderGDIBitmap&) = delete;
  TaeRenderGDIBitmap& operator=(const TaeRenderGDIBitmap&) = delete;

  void SetRenderColors(const TaeRenderColors& RenderColors);
  const TaeRenderGDIColors& RenderColors() const noexcept { return FRenderColors; }
  // Offset: where layout (0, 0) lies in the target's pixels.
  void Render(const TkvBitmapData& BitmapData, TaeTextFormatterWin& TextFormatter, const TSize& Size,
              const TPoint& Offset);

 private:
  void LoadDefaultColors(Vcl::TCanvas& Canvas);
  void DrawText(const TkvBitmapData& View, Vcl::TCanvas& Canvas, TaeTextFormatterWin& F, int32_t DX, int32_t DY,
                const TRect& Clip);

  // The 24-bit surface, or the target's pixels borrowed while Render draws on them.
  std::unique_ptr<Vcl::TBitmap> FBitmap;
  TSize FBitmapSize;
  bool FRenderColorsSet = false;
  TaeRenderGDIColors FRenderColors;
};
