// Script processing for the text engine: the itemizing, break analysis, shaping and
// placing calls the rich-text formatter was designed around, on ICU (bidi levels, scripts,
// break iterators) and HarfBuzz (shaping and positions, with its own OpenType functions).
//
// Every call answers a result code, as the formatter's loops expect: S_OK; E_INVALIDARG for
// arguments no call can work with; E_OUTOFMEMORY (0x8007000E) when the caller's glyph
// buffer is too small (grow it and call again) or HarfBuzz could not allocate its buffer;
// USP_E_SCRIPT_NOT_IN_FONT (0x80040200) when the font has none of an item's glyphs; an ICU
// error code (U_ILLEGAL_ARGUMENT_ERROR and so on, all below 0x10000) when ICU fails.
// ScriptCallFailedMessage gives the text the formatter raises with such a code:
// "Call to ScriptItemize failed with result 0x00000001".
//
// A script cache (TTextScriptCache) stands for one font at one pixel size: its face comes
// from the shared registry (Text.Faces) on first use, and it holds the hb_font_t made from
// that face until it is destroyed, with the glyph widths (ScriptGetGlyphABCWidth) and the
// vertical metrics (ScriptCacheGetHeight, ScriptGetOutlineMetrics) it has answered: the
// font and its size never change, so each is worked out once. It also holds the HarfBuzz
// buffer it shapes in, whose last result ScriptPlace reads. A cache is used by one thread
// at a time (its owner's); the faces below it are shared and thread-safe.
//
// Analysis (SCRIPT_ANALYSIS): eScript is 1 + the ICU script code, 0 the undefined script
// (shaped without script rules, and never "not in font": a font without the glyphs answers
// success with .notdef glyphs). fRTL is an odd bidi level; the state word holds the level.
//
// Glyph arrays follow the records' conventions: glyphs in visual order (left to right), a
// cluster map with one entry per UTF-16 unit giving the first glyph of its cluster in
// logical order (in a right-to-left item that is the cluster's highest glyph index), whole
// pixel advances, offsets with y growing downward.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "System.h"
#include "Text.Faces.h"
#include "Text.ScriptTypes.h"

using TScriptResult = int32_t;

inline constexpr TScriptResult SCRIPT_S_OK = 0;
inline constexpr TScriptResult SCRIPT_E_INVALIDARG = int32_t(0x80070057u);
inline constexpr TScriptResult SCRIPT_E_OUTOFMEMORY = int32_t(0x8007000Eu);
inline constexpr TScriptResult SCRIPT_E_PENDING = int32_t(0x8000000Au);
inline constexpr TScriptResult USP_E_SCRIPT_NOT_IN_FONT = int32_t(0x80040200u);

// The justification class of a blank (space) glyph.
inline constexpr uint8_t SCRIPT_JUSTIFY_BLANK = 4;
// The analysis script of text shaped without script rules.
inline constexpr uint16_t SCRIPT_UNDEFINED = 0;

struct SCRIPT_FONTPROPERTIES {
  uint16_t wgBlank = 0;
  uint16_t wgDefault = 0;  // the glyph a missing character gets: .notdef, always 0
  uint16_t wgInvalid = 0;
  uint16_t wgKashida = 0;
  int32_t iKashidaWidth = 0;
};

// "Call to <Call> failed with result 0x<8 upper-case hex digits>".
String ScriptCallFailedMessage(const String& Call, TScriptResult Result);

// Whether the editor counts C as white space: tab to carriage return, space, U+0085,
// U+00A0, and above Latin-1 the space, line and paragraph separators. Latin-1 is answered
// inline, the rest by ScriptIsWhiteSpaceAboveLatin1 from ICU's character types.
bool ScriptIsWhiteSpaceAboveLatin1(char16_t C) noexcept;
inline bool ScriptIsWhiteSpace(char16_t C) noexcept {
  if (C <= 0xFF) return (C >= 0x09 && C <= 0x0D) || C == 0x20 || C == 0x85 || C == 0xA0;
  return ScriptIsWhiteSpaceAboveLatin1(C);
}

class TTextScriptCache {
 public:
  // Family in the style at PixelSize pixels per em; the face is matched on first use.
  TTextScriptCache(String Family, bool Bold, bool Italic, int32_t PixelSize);
  ~TTextScriptCache();
  TTextScriptCache(const TTextScriptCache&) = delete;
  TTextScriptCache& operator=(const TTextScriptCache&) = delete;

  const String& Family() const noexcept { return FFamily; }
  bool Bold() const noexcept { return FBold; }
  bool Italic() const noexcept { return FItalic; }
  int32_t PixelSize() const noexcept { return FPixelSize; }
  // The matched face file (nullptr when no installed font opens); matches on first use.
  const TTextMatch& Match();
  // Whole pixels a synthetic bold adds to every advance (0 when the face has its bold).
  int32_t EmboldenStrength();
  // The HarfBuzz font of the face at the pixel size (26.6 scale); nullptr without a face.
  hb_font_t* HbFont();

 private:
  friend TScriptResult ScriptShapeInContext(TTextScriptCache&, const char16_t*, int32_t, int32_t, int32_t, int32_t,
                                            SCRIPT_ANALYSIS*, uint16_t*, uint16_t*, SCRIPT_VISATTR*, int32_t*);
  friend TScriptResult ScriptPlaceWithGlyphABC(TTextScriptCache&, const uint16_t*, int32_t, const SCRIPT_VISATTR*,
                                               SCRIPT_ANALYSIS*, int32_t*, GOFFSET*, ABC*, ABC*);
  friend TScriptResult ScriptGetGlyphABCWidth(TTextScriptCache&, uint16_t, ABC*);
  friend TScriptResult ScriptCacheGetHeight(TTextScriptCache&, int32_t*);
  friend TScriptResult ScriptGetOutlineMetrics(TTextScriptCache&, TTextOutlineMetrics*);
  void Resolve();
  // The glyph's ABC widths, worked out on first use (nullptr without a face).
  const ABC* GlyphABC(uint16_t Glyph) {
    if (const TGlyphPage* P = KnownPage(Glyph))
      if (P->Known[(Glyph & 0xFF) >> 6] & (uint64_t(1) << (Glyph & 63))) return &P->Widths[Glyph & 0xFF];
    return ReadGlyphABC(Glyph);
  }
  // Whether the face's glyph definitions class the glyph as a mark, read on first use.
  bool GlyphIsMark(uint16_t Glyph) {
    if (const TGlyphPage* P = KnownPage(Glyph)) {
      const size_t Word = (Glyph & 0xFF) >> 6;
      const uint64_t Bit = uint64_t(1) << (Glyph & 63);
      if (P->ClassKnown[Word] & Bit) return (P->Mark[Word] & Bit) != 0;
    }
    return ReadGlyphIsMark(Glyph);
  }
  const ABC* ReadGlyphABC(uint16_t Glyph);
  bool ReadGlyphIsMark(uint16_t Glyph);
  // HarfBuzz's script for an analysis script, the last one asked for kept.
  hb_script_t ShapingScript(uint16_t EScript);
  // Reads the vertical metrics on first use; false without a face.
  bool ReadVerticalMetrics();

  // Glyph widths in pages of 256 glyphs, made when a glyph of the page is first asked for.
  struct TGlyphPage {
    ABC Widths[256];
    uint64_t Known[4] = {};       // Widths worked out
    uint64_t ClassKnown[4] = {};  // mark class read
    uint64_t Mark[4] = {};
  };
  TGlyphPage& PageOf(uint16_t Glyph);
  // The glyph's page if it is made (pages are made only once the face is open).
  const TGlyphPage* KnownPage(uint16_t Glyph) const noexcept {
    const size_t Page = Glyph >> 8;
    return Page < FGlyphPages.size() ? FGlyphPages[Page].get() : nullptr;
  }
  std::vector<std::unique_ptr<TGlyphPage>> FGlyphPages;
  enum : uint8_t { vmUnread, vmRead, vmMissing } FVerticalState = vmUnread;
  int32_t FHeight = 0;
  TTextOutlineMetrics FOutline;
  uint16_t FLastEScript = 0xFFFF;
  hb_script_t FLastHbScript = HB_SCRIPT_COMMON;

  String FFamily;
  bool FBold;
  bool FItalic;
  int32_t FPixelSize;
  bool FResolved = false;
  TTextMatch FMatch;
  hb_font_t* FFont = nullptr;
  // The buffer ScriptShape shapes in, emptied for each shaping (made on first use).
  hb_buffer_t* ShapingBuffer();
  // The positions of the last shaping when it gave exactly Glyphs, else nullptr.
  const hb_glyph_position_t* ShapedPositions(const uint16_t* Glyphs, int32_t Count) const;
  // The cache's own buffer: it holds the glyphs and positions of the last shaping until
  // the next, and ScriptPlace reads the positions from it. FShaped: the buffer holds a
  // shaping's whole result (not one given up half way).
  hb_buffer_t* FBuffer = nullptr;
  bool FShaped = false;
  int32_t FShapedCount = 0;
  const hb_glyph_info_t* FShapedInfo = nullptr;  // into FBuffer, while FShaped
  const hb_glyph_position_t* FShapedPositions = nullptr;
  std::vector<int32_t> FFirstGlyphs;  // ScriptShape's scratch: each character's first glyph
};

// Items of Text: where the bidi level (ICU, paragraph level 0) or the resolved script
// changes, with one terminating item at Length. Common and Inherited characters take the
// script of the run around them (a closing bracket its opening one's).
TScriptResult ScriptItemize(const char16_t* Text, int32_t Length, std::vector<SCRIPT_ITEM>& Items);
// The same from ICU's bidi levels and scripts for every text. ScriptItemize answers a text
// of only ASCII (and a few Latin-neutral characters) without ICU, with the same items.
TScriptResult ScriptItemizeByIcu(const char16_t* Text, int32_t Length, std::vector<SCRIPT_ITEM>& Items);

// The logical attributes of every character of a paragraph's Text (Length of them), from
// ICU's line, character and word iterators over the whole text: soft break before a line
// boundary (never at 0), white space, character stop at a grapheme boundary, word stop at a
// word boundary that starts something other than white space. Callers slice them per item.
TScriptResult ScriptBreak(const char16_t* Text, int32_t Length, SCRIPT_LOGATTR* Attrs);
// The same from ICU's iterators for every text. ScriptBreak answers a text of only ASCII
// letters, digits, spaces, the punctuation , . ; : ! ? ' and the line and paragraph
// separators without ICU, with the same attributes.
TScriptResult ScriptBreakByIcu(const char16_t* Text, int32_t Length, SCRIPT_LOGATTR* Attrs);

// Shapes the item's Text alone in Cache's font, with the direction and script of Analysis,
// into at most MaxGlyphs glyphs. Glyphs the font lacks are .notdef (0); when every glyph is,
// answers USP_E_SCRIPT_NOT_IN_FONT unless the script is undefined.
TScriptResult ScriptShape(TTextScriptCache& Cache, const char16_t* Text, int32_t Length, int32_t MaxGlyphs,
                          SCRIPT_ANALYSIS* Analysis, uint16_t* Glyphs, uint16_t* Clust, SCRIPT_VISATTR* VisAttrs,
                          int32_t* GlyphCount);
// The same for the item of Length units at ItemOffset in Context (ContextLength units):
// the units before and after the item are seen by the shaper as its surroundings (an
// Arabic letter joins the letters around it) but give no glyphs. Clust and the glyphs'
// clusters count from the item's first unit.
TScriptResult ScriptShapeInContext(TTextScriptCache& Cache, const char16_t* Context, int32_t ContextLength,
                                   int32_t ItemOffset, int32_t Length, int32_t MaxGlyphs, SCRIPT_ANALYSIS* Analysis,
                                   uint16_t* Glyphs, uint16_t* Clust, SCRIPT_VISATTR* VisAttrs, int32_t* GlyphCount);
// The context that can change the shaping of the item of Length units at ItemOffset in
// Text (TextLength units), as units before (Before) and after (After) the item: none when
// no character of the item joins its neighbours (joining type dual, left, right or join
// causing), else up to the five code points on each side the shaper looks at.
void ScriptShapingContext(const char16_t* Text, int32_t TextLength, int32_t ItemOffset, int32_t Length, int32_t& Before,
                          int32_t& After) noexcept;

// Advances (whole pixels, plus the embolden strength), offsets and the run's ABC (A of the
// first glyph, C of the last, B the rest) of glyphs from ScriptShape. Glyphs the cache's
// last shaping gave take its positions; any other glyphs their nominal advances and no
// offsets.
TScriptResult ScriptPlace(TTextScriptCache& Cache, const uint16_t* Glyphs, int32_t GlyphCount,
                          const SCRIPT_VISATTR* VisAttrs, SCRIPT_ANALYSIS* Analysis, int32_t* Advances,
                          GOFFSET* Offsets, ABC* Abc);
// ScriptPlace, and every glyph's ScriptGetGlyphABCWidth into GlyphAbcs (GlyphCount of them),
// in one pass over the glyphs; the same results and codes as those calls made one by one.
TScriptResult ScriptPlaceWithGlyphABC(TTextScriptCache& Cache, const uint16_t* Glyphs, int32_t GlyphCount,
                                      const SCRIPT_VISATTR* VisAttrs, SCRIPT_ANALYSIS* Analysis, int32_t* Advances,
                                      GOFFSET* Offsets, ABC* Abc, ABC* GlyphAbcs);

TScriptResult ScriptGetFontProperties(TTextScriptCache& Cache, SCRIPT_FONTPROPERTIES* Properties);

// A = the glyph's x bearing, B = its ink width, C = the advance less both (whole pixels).
TScriptResult ScriptGetGlyphABCWidth(TTextScriptCache& Cache, uint16_t Glyph, ABC* Abc);

// Ascent plus descent in whole pixels, from the OS/2 Windows metrics, else from hhea.
TScriptResult ScriptCacheGetHeight(TTextScriptCache& Cache, int32_t* Height);

// The outline metrics the layout reads, in pixels: otmDescent is minus the descent that
// ScriptCacheGetHeight counts; strike-out from OS/2, underline from post.
TScriptResult ScriptGetOutlineMetrics(TTextScriptCache& Cache, TTextOutlineMetrics* Metrics);

// The advance of the font's space glyph (plus the embolden strength); 0 without one.
TScriptResult ScriptGetSpaceWidth(TTextScriptCache& Cache, int32_t* Width);

// Visual order of Runs runs from their bidi levels: VisualToLogical[v] is the run shown
// v-th from the left, LogicalToVisual its inverse (either may be null).
TScriptResult ScriptLayout(int32_t Runs, const uint8_t* Levels, int32_t* VisualToLogical, int32_t* LogicalToVisual);

// The character under X (pixels from the item's left) and whether X lies in its trailing
// half (at or past its middle). A cluster's width is shared equally among its characters; right-to-left items are
// mirrored. Left of a left-to-right item: (-1, 1); right of it: (Chars, 0); mirrored for
// right-to-left.
TScriptResult ScriptXtoCP(int32_t X, int32_t Chars, int32_t Glyphs, const uint16_t* Clust,
                          const SCRIPT_VISATTR* VisAttrs, const int32_t* Advances, const SCRIPT_ANALYSIS* Analysis,
                          int32_t* CP, int32_t* Trailing);

// The x (pixels from the item's left) of the leading or trailing edge of character CP, by
// the same rules; a CP before the item gives its logical start edge, after it its end edge.
TScriptResult ScriptCPtoX(int32_t CP, bool Trailing, int32_t Chars, int32_t Glyphs, const uint16_t* Clust,
                          const SCRIPT_VISATTR* VisAttrs, const int32_t* Advances, const SCRIPT_ANALYSIS* Analysis,
                          int32_t* X);
