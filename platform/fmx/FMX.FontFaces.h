// The font faces that text layout shapes and draws with, on fontconfig (which file holds
// a family and style), FreeType (glyph outlines) and HarfBuzz (shaping).
//
// A family fontconfig cannot find falls back to "DejaVu Sans"; a file FreeType refuses is
// skipped and the next match taken. Each font file is opened once (one FreeType face, one
// HarfBuzz face, one mutex guarding the FreeType face); a TFontFace is that file at one
// pixel size. Faces are shared and may be used from any thread at once. Sizes are pixels
// per em; coordinates are pixels with y growing downward from the baseline at 0.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "System.Types.h"
#include "System.UITypes.h"

// One point of a glyph outline, in the layout of TPathData's points: a curve is three
// consecutive gpvCurveTo points (two control points, then the end point). Every figure
// starts with gpvMoveTo and ends with gpvClose, whose point is the figure's start.
enum TGlyphPathVerb : uint8_t { gpvMoveTo, gpvLineTo, gpvCurveTo, gpvClose };

struct TGlyphPathPoint {
  TGlyphPathVerb Verb = gpvMoveTo;
  TPointF Point;
};

using TGlyphPath = std::vector<TGlyphPathPoint>;

// One shaped glyph. Cluster is the index (UTF-16 units) of the first unit of the text the
// glyph belongs to, counted in the whole text given to Shape.
struct TShapedGlyph {
  uint32_t GlyphIndex = 0;
  int32_t Cluster = 0;
  float XAdvance = 0;
  float XOffset = 0;
  float YOffset = 0;  // downward
};

struct TFontFaceMetrics {
  float Ascent = 0;   // above the baseline, positive
  float Descent = 0;  // below the baseline, positive
  float LineGap = 0;
  float UnderlinePosition = 0;  // below the baseline, positive
  float UnderlineThickness = 0;
  float StrikeoutPosition = 0;  // above the baseline, positive
  float StrikeoutThickness = 0;
};

class TFontFace {
 public:
  struct TImpl;
  explicit TFontFace(std::unique_ptr<TImpl> AImpl);
  ~TFontFace();
  TFontFace(const TFontFace&) = delete;
  TFontFace& operator=(const TFontFace&) = delete;

  // The file (UTF-8 path) and face index this face reads.
  const std::string& FileName() const noexcept;
  int32_t FaceIndex() const noexcept;
  // The family name the file gives first.
  const String& FamilyName() const noexcept;
  float Size() const noexcept;
  const TFontFaceMetrics& Metrics() const noexcept;
  // True when the outlines are slanted by this face because the file has no italic of
  // its own (the style asked for one).
  bool SyntheticOblique() const noexcept;

  bool HasChar(char32_t Ch) const;
  // Whether HasChar is true of every printable ASCII character, '!' to '~' (found once).
  bool HasPrintableAscii() const;
  // Shapes Text[Start, Start + Length) with the rest of Text as context, left to right or
  // right to left; Script is an ISO 15924 code ("Latn", "Hebr"; empty: guessed). Glyphs
  // come in visual order (right-to-left runs reversed), appended to Out. A tab is a blank
  // glyph four spaces wide.
  //
  // Left-to-right Latin text (ASCII, Latin-1, Latin Extended-A and -B) is shaped word by
  // word when the face's substitution and positioning rules never take the space: the
  // characters no rule takes come from a table, the words between them are shaped once
  // and kept (a few thousand per face); words of characters only kerned in pairs are put
  // together from the face's kept pairs. The glyphs are those of ShapeWhole.
  void Shape(std::u16string_view Text, int32_t Start, int32_t Length, bool RightToLeft, std::string_view Script,
             std::vector<TShapedGlyph>& Out) const;
  // Shape of a left-to-right run the caller found to be printable ASCII (U+0020 to U+007E),
  // Latin when it has a letter: the glyphs of Shape, without looking the run over again.
  void ShapePrintableAscii(std::u16string_view Text, int32_t Start, int32_t Length, bool Latin,
                           std::vector<TShapedGlyph>& Out) const;
  // Shape with HarfBuzz taking the run in one piece, never word by word.
  void ShapeWhole(std::u16string_view Text, int32_t Start, int32_t Length, bool RightToLeft, std::string_view Script,
                  std::vector<TShapedGlyph>& Out) const;
  // Whether Shape takes Latin text of this face word by word.
  bool ShapesLatinByWords() const;
  // Whether Shape puts Latin words made of Ch and such characters together from how the
  // face places each of them alone and each pair of them, instead of shaping the word:
  // true when the only rules that take Ch are pair adjustments that move the pair's first
  // glyph alone (DejaVu Sans's ':' and most of its lower-case letters, for one).
  bool PlacesLatinByPairs(char16_t Ch) const;
  // The glyph's outline with its origin at the pen position. Unhinted outlines are the
  // design outlines scaled; hinted ones are grid-fitted at this size. Kept after the first
  // call (and then found without a lock); a glyph FreeType cannot load is an empty path.
  // (A kept outline is found inline: a text drawn anew asks for each of its glyphs.)
  const TGlyphPath& GlyphPath(uint32_t GlyphIndex, bool Hinted) const {
    if (GlyphIndex < FGlyphCount)
      if (const auto* Slots = FPathSlots[Hinted].load(std::memory_order_acquire))
        if (const TGlyphPath* P = Slots[GlyphIndex].load(std::memory_order_acquire)) return *P;
    return MakeGlyphPath(GlyphIndex, Hinted);
  }

 private:
  const TGlyphPath& MakeGlyphPath(uint32_t GlyphIndex, bool Hinted) const;

  std::unique_ptr<TImpl> FImpl;
  // Outlines by glyph, unhinted [0] and hinted [1]: each slot array is made on first use
  // and each outline once, under the file's lock (MakeGlyphPath); the face's TImpl owns
  // them, so references stay valid.
  uint32_t FGlyphCount = 0;
  mutable std::atomic<std::atomic<const TGlyphPath*>*> FPathSlots[2] = {};
};

using TFontFaceRef = std::shared_ptr<TFontFace>;

class TFontFaces {
 public:
  // The face for the family and style (bold and italic count) at Size pixels per em.
  // Never nullptr while any font is installed; nullptr when none opens.
  static TFontFaceRef Find(const String& Family, TFontStyles Style, float Size);
  // A face of fontconfig's fallback order for Family and Style that has Ch, or nullptr.
  static TFontFaceRef FindForChar(const String& Family, TFontStyles Style, float Size, char32_t Ch);
  // The first of the files (UTF-8 path, face index) FreeType opens, at Size; nullptr when
  // it refuses them all. Find takes fontconfig's matches through it.
  static TFontFaceRef OpenFirst(const std::vector<std::pair<std::string, int32_t>>& Candidates, float Size);
};
