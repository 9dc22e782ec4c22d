// Glyph outlines by glyph index, decomposed from FreeType into a sink: the converters of
// the glyph caches write agg::path_storage or TPathData, text layout its own point list.
//
// Coordinates are pixels with y growing downward from the baseline at 0 (FreeType's 26.6
// units ÷ 64, y negated). Quadratic segments arrive as quadratic (the implied on-curve
// midpoints already resolved); every contour ends with Close.
#pragma once

#include <cstdint>

#include "Text.Faces.h"

class TTextOutlineSink {
 public:
  virtual ~TTextOutlineSink() = default;
  virtual void MoveTo(double X, double Y) = 0;
  virtual void LineTo(double X, double Y) = 0;
  virtual void ConicTo(double CX, double CY, double X, double Y) = 0;
  virtual void CubicTo(double C1X, double C1Y, double C2X, double C2Y, double X, double Y) = 0;
  virtual void Close() = 0;
};

struct TTextOutlineOptions {
  bool Hinted = false;            // grid-fitted at this size, else the design outline scaled
  bool SyntheticBold = false;     // widened as a bold the file lacks
  bool SyntheticOblique = false;  // slanted as an italic the file lacks
};

// Widens and slants the outline FreeType just loaded into Face's glyph slot as Options ask
// for a style the file lacks (call with the file's lock held).
void ApplySyntheticStylesLocked(FT_Face Face, const TTextOutlineOptions& Options);

// Loads glyph GlyphIndex of File's face in the size the caller activated (with File's lock
// held) and writes its outline into Sink. False when the glyph does not load or is not an
// outline (the sink may then hold part of one: callers discard it); true with nothing
// written for an empty glyph (a space).
bool DecomposeGlyphLocked(const TTextFontFile& File, uint32_t GlyphIndex, const TTextOutlineOptions& Options,
                          TTextOutlineSink& Sink);

// The same at PixelSize pixels per em: takes File's lock and activates the size itself.
bool DecomposeGlyph(const TTextFontFile& File, int32_t PixelSize, uint32_t GlyphIndex,
                    const TTextOutlineOptions& Options, TTextOutlineSink& Sink);
