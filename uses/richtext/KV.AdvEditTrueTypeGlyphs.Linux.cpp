#include "KV.AdvEditTrueTypeGlyphs.Linux.h"

#include <cmath>

#include "KV.AdvEditAttributes.h"
#include "System.Math.h"
#include "Text.Faces.h"

bool FetchTrueTypeGlyphOutline(const TaeTrueTypeGlyphID& Key, TTextOutlineSink& Sink) {
  TTextMatch M = TTextFaces::Match(Key.Name, (Key.Styles & 1) != 0, (Key.Styles & 2) != 0);
  if (!M.File) return false;
  TTextOutlineOptions Options{Key.Hinted, M.SyntheticBold, M.SyntheticOblique};
  return DecomposeGlyph(*M.File, TextPixelSize(Key.Size, Key.CanvasDPI), Key.GlyphIndex, Options, Sink);
}

int32_t TrueTypeGlyphSize(const TaeTextAttributes& Attributes) {
  int32_t Size = int32_t(Round(double(Attributes.SizeScaled())));
  if (Attributes.IsSuperscript() || Attributes.IsSubscript()) Size = MulDiv(Size, 65, 100);
  return Size;
}
