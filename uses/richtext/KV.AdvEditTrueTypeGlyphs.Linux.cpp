#include "KV.AdvEditTrueTypeGlyphs.Linux.h"

#include <cmath>

#include "KV.AdvEditAttributes.h"
#include "System.Math.h"
#include "Text.Faces.h"

bool FetchTrueTypeGlyphOutline(const TaeTrueTypeGlyphID& Key, TTextOutlineSink& Sink) {
  // Runs ask for many glyphs of one font in a row: each thread keeps its last match.
  thread_local String LastName;
  thread_local uint8_t LastStyles = 0xFF;
  thread_local TTextMatch Last;
  if (Key.Styles != LastStyles || Key.Name != LastName) {
    Last = TTextFaces::Match(Key.Name, (Key.Styles & 1) != 0, (Key.Styles & 2) != 0);
    LastName = Key.Name;
    LastStyles = Key.Styles;
  }
  const TTextMatch& M = Last;
  if (!M.File) return false;
  TTextOutlineOptions Options{Key.Hinted, M.SyntheticBold, M.SyntheticOblique};
  return DecomposeGlyph(*M.File, TextPixelSize(Key.Size, Key.CanvasDPI), Key.GlyphIndex, Options, Sink);
}

int32_t TrueTypeGlyphSize(const TaeTextAttributes& Attributes) {
  int32_t Size = int32_t(Round(double(Attributes.SizeScaled())));
  if (Attributes.IsSuperscript() || Attributes.IsSubscript()) Size = MulDiv(Size, 65, 100);
  return Size;
}
