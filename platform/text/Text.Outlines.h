// Glyph outlines by glyph index, decomposed from FreeType into a sink: the converters of
// the glyph caches write agg::path_storage or TPathData, text layout its own point list.
//
// Coordinates are pixels with y growing downward from the baseline at 0 (FreeType's 26.6
// units ÷ 64, y negated). Quadratic segments arrive as quadratic (the implied on-curve
// midpoints already resolved); every contour ends with Close.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Text.Faces.h"

#include FT_OUTLINE_H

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

// Loads glyph GlyphIndex of File's face in the activated size (File's lock held) with the
// synthetic styles applied; nullptr when it does not load or is not an outline.
const FT_Outline* LoadGlyphOutlineLocked(const TTextFontFile& File, uint32_t GlyphIndex,
                                         const TTextOutlineOptions& Options);

// Walks an outline as FT_Outline_Decompose does (the same segments with the same implied
// on-curve midpoints, truncated as FreeType truncates them) into any type with the sink's
// five members, called directly so that they inline; coordinates as above. False for an
// outline FreeType refuses to decompose (a contour starting with, or ending inside, a
// cubic arc; a contour index out of order). Nothing is written for an outline without
// points.
template <typename TSink>
bool WalkOutline(const FT_Outline& O, TSink& Sink) {
  constexpr double K = 1.0 / 64.0;
  auto Move = [&](const FT_Vector& V) { Sink.MoveTo(double(V.x) * K, double(-V.y) * K); };
  auto Line = [&](const FT_Vector& V) { Sink.LineTo(double(V.x) * K, double(-V.y) * K); };
  auto Conic = [&](const FT_Vector& C, const FT_Vector& V) {
    Sink.ConicTo(double(C.x) * K, double(-C.y) * K, double(V.x) * K, double(-V.y) * K);
  };
  auto Tag = [](char T) { return T & 3; };  // FT_CURVE_TAG
  if (O.n_points == 0) return true;         // an empty glyph, as DecomposeGlyphLocked
  int32_t First = 0;
  for (int32_t N = 0; N < O.n_contours; ++N) {
    const int32_t Last = O.contours[N];
    if (Last < First || Last >= O.n_points) return false;
    const FT_Vector* Point = O.points + First;
    const FT_Vector* Limit = O.points + Last;
    const char* Tags = O.tags + First;
    FT_Vector Start = *Point;
    if (Tag(*Tags) == FT_CURVE_TAG_CUBIC) return false;
    if (Tag(*Tags) == FT_CURVE_TAG_CONIC) {
      // A contour may start off the curve: from its last point when that is on it, else
      // from the middle of the two.
      if (Tag(O.tags[Last]) == FT_CURVE_TAG_ON) {
        Start = *Limit;
        --Limit;
      } else {
        Start.x = (Start.x + Limit->x) / 2;
        Start.y = (Start.y + Limit->y) / 2;
      }
      --Point;
      --Tags;
    }
    if (N > 0) Sink.Close();
    Move(Start);
    bool Closed = false;
    while (Point < Limit && !Closed) {
      ++Point;
      ++Tags;
      const int T = Tag(*Tags);
      if (T == FT_CURVE_TAG_ON) {
        Line(*Point);
      } else if (T == FT_CURVE_TAG_CONIC) {
        FT_Vector Control = *Point;
        for (;;) {
          if (Point >= Limit) {
            Conic(Control, Start);
            Closed = true;
            break;
          }
          ++Point;
          ++Tags;
          if (Tag(*Tags) == FT_CURVE_TAG_ON) {
            Conic(Control, *Point);
            break;
          }
          if (Tag(*Tags) != FT_CURVE_TAG_CONIC) return false;
          const FT_Vector Middle{(Control.x + Point->x) / 2, (Control.y + Point->y) / 2};
          Conic(Control, Middle);
          Control = *Point;
        }
      } else {
        if (Point + 1 > Limit || Tag(Tags[1]) != FT_CURVE_TAG_CUBIC) return false;
        Point += 2;
        Tags += 2;
        const FT_Vector& C1 = Point[-2];
        const FT_Vector& C2 = Point[-1];
        const FT_Vector& To = Point <= Limit ? *Point : Start;
        Sink.CubicTo(double(C1.x) * K, double(-C1.y) * K, double(C2.x) * K, double(-C2.y) * K, double(To.x) * K,
                     double(-To.y) * K);
        Closed = Point > Limit;
      }
    }
    if (!Closed) Line(Start);
    First = Last + 1;
  }
  if (O.n_contours > 0) Sink.Close();
  return true;
}

// The most vertices WalkOutline writes for an outline when every segment writes one per
// point it ends at and two per control point (a conic's control and its end, a cubic's two
// controls and its end), a contour its start, its closing line and an end mark.
inline size_t MaxWalkVertices(const FT_Outline& O) noexcept {
  return 2 * size_t(std::max<int32_t>(O.n_points, 0)) + 3 * size_t(std::max<int32_t>(O.n_contours, 0)) + 1;
}

// DecomposeGlyph through WalkOutline into a sink of any type. A sink with a member
// Begin(const FT_Outline&) is shown the loaded outline before the walk.
template <typename TSink>
bool DecomposeGlyphInto(const TTextFontFile& File, int32_t PixelSize, uint32_t GlyphIndex,
                        const TTextOutlineOptions& Options, TSink& Sink) {
  std::lock_guard<std::mutex> G(File.Lock());
  if (!File.ActivatePixelSize(PixelSize)) return false;
  const FT_Outline* O = LoadGlyphOutlineLocked(File, GlyphIndex, Options);
  if (!O) return false;
  if constexpr (requires { Sink.Begin(*O); }) Sink.Begin(*O);
  return WalkOutline(*O, Sink);
}
