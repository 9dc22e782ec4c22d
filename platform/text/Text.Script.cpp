#include "Text.Script.h"

#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>

#include "System.SysUtils.h"

namespace {

constexpr TScriptResult SCRIPT_E_FAIL = int32_t(0x80004005u);

// 26.6 units to whole pixels, halves away from zero (as lround of Units / 64, in integers).
int32_t Px(int32_t Units26_6) {
  const int64_t U = Units26_6;
  return int32_t(U >= 0 ? (U + 32) >> 6 : -((32 - U) >> 6));
}

// Font units of a face scaled to PixelSize pixels per em, rounded.
int32_t ScaleUnits(int32_t Units, int32_t PixelSize, int32_t UnitsPerEm) {
  if (UnitsPerEm <= 0) return 0;
  return int32_t(std::lround(double(Units) * PixelSize / UnitsPerEm));
}

// Script resolution: Common and Inherited characters join the run around them; characters
// at the start of the text take the first real script that follows; a closing bracket takes
// the script its opening bracket ended with.
std::vector<int32_t> ResolveScripts(const char16_t* Text, int32_t Length) {
  std::vector<int32_t> Scripts(size_t(Length), USCRIPT_COMMON);
  struct TOpen {
    UChar32 Close;
    int32_t Index;
  };
  std::vector<TOpen> Open;
  int32_t RunScript = USCRIPT_COMMON;
  int32_t RunStart = 0;
  for (int32_t i = 0; i < Length;) {
    int32_t Start = i;
    UChar32 C;
    U16_NEXT(Text, i, Length, C);
    UErrorCode Err = U_ZERO_ERROR;
    int32_t Sc = uscript_getScript(C, &Err);
    if (U_FAILURE(Err) || Sc == USCRIPT_INHERITED) Sc = USCRIPT_COMMON;
    int32_t Resolved;
    if (Sc == USCRIPT_COMMON) {
      Resolved = RunScript;
      int32_t Type = u_getIntPropertyValue(C, UCHAR_BIDI_PAIRED_BRACKET_TYPE);
      if (Type == U_BPT_OPEN) {
        Open.push_back({u_getBidiPairedBracket(C), Start});
      } else if (Type == U_BPT_CLOSE) {
        auto It = std::find_if(Open.rbegin(), Open.rend(), [C](const TOpen& O) { return O.Close == C; });
        if (It != Open.rend()) {
          Resolved = Scripts[size_t(It->Index)];
          Open.erase(std::prev(It.base()), Open.end());
          if (Resolved != RunScript) {
            RunScript = Resolved;
            RunStart = Start;
          }
        }
      }
    } else {
      if (RunScript == USCRIPT_COMMON) {
        std::fill(Scripts.begin() + RunStart, Scripts.begin() + Start, Sc);
      } else if (Sc != RunScript) {
        RunStart = Start;
      }
      RunScript = Sc;
      Resolved = Sc;
    }
    std::fill(Scripts.begin() + Start, Scripts.begin() + i, Resolved);
  }
  return Scripts;
}

hb_script_t HbScript(uint16_t EScript) {
  if (EScript == SCRIPT_UNDEFINED) return HB_SCRIPT_COMMON;
  const char* Tag = uscript_getShortName(UScriptCode(EScript - 1));
  return Tag ? hb_script_from_string(Tag, -1) : HB_SCRIPT_COMMON;
}

// One iterator of each kind per thread, re-aimed at each text: opening one costs more than
// a paragraph's breaks.
struct TBreakIterators {
  UBreakIterator* Line = nullptr;
  UBreakIterator* Character = nullptr;
  UBreakIterator* Word = nullptr;
  ~TBreakIterators() {
    for (UBreakIterator* B : {Line, Character, Word})
      if (B) ubrk_close(B);
  }
  UBreakIterator* Get(UBreakIterator*& Slot, UBreakIteratorType Type, const char16_t* Text, int32_t Length,
                      UErrorCode& Err) {
    if (!Slot) {
      Slot = ubrk_open(Type, "", reinterpret_cast<const UChar*>(Text), Length, &Err);
      if (U_FAILURE(Err)) Slot = nullptr;
    } else {
      ubrk_setText(Slot, reinterpret_cast<const UChar*>(Text), Length, &Err);
    }
    return U_SUCCESS(Err) ? Slot : nullptr;
  }
};

TBreakIterators& ThreadBreakIterators() {
  thread_local TBreakIterators Its;
  return Its;
}

// A cluster of an item: its characters and its glyphs (visual order).
struct TCluster {
  int32_t FirstChar, Chars;
  int32_t FirstGlyph, EndGlyph;
};

std::vector<TCluster> ClustersOf(int32_t Chars, int32_t Glyphs, const uint16_t* Clust, bool RTL) {
  std::vector<TCluster> R;
  for (int32_t i = 0; i < Chars;) {
    int32_t j = i + 1;
    while (j < Chars && Clust[j] == Clust[i]) ++j;
    int32_t G0, G1;
    if (!RTL) {
      G0 = Clust[i];
      G1 = j < Chars ? Clust[j] : Glyphs;
    } else {
      G1 = Clust[i] + 1;
      G0 = j < Chars ? Clust[j] + 1 : 0;
    }
    G0 = std::clamp(G0, 0, Glyphs);
    G1 = std::clamp(G1, G0, Glyphs);
    R.push_back({i, j - i, G0, G1});
    i = j;
  }
  return R;
}

bool ValidGlyphArgs(int32_t Chars, int32_t Glyphs, const uint16_t* Clust, const SCRIPT_VISATTR* VisAttrs,
                    const int32_t* Advances, const SCRIPT_ANALYSIS* Analysis) {
  return Chars > 0 && Glyphs > 0 && Clust && VisAttrs && Advances && Analysis;
}

}  // namespace

String ScriptCallFailedMessage(const String& Call, TScriptResult Result) {
  return Format(u"Call to %s failed with result 0x%.8x", {Call, Result});
}

bool ScriptIsWhiteSpaceAboveLatin1(char16_t C) noexcept {
  if (C <= 0xFF) return ScriptIsWhiteSpace(C);
  int8_t T = u_charType(C);
  return T == U_SPACE_SEPARATOR || T == U_LINE_SEPARATOR || T == U_PARAGRAPH_SEPARATOR;
}

// --- the script cache ---------------------------------------------------------------

TTextScriptCache::TTextScriptCache(String Family, bool Bold, bool Italic, int32_t PixelSize)
    : FFamily(std::move(Family)), FBold(Bold), FItalic(Italic), FPixelSize(std::max(PixelSize, 1)) {}

TTextScriptCache::~TTextScriptCache() {
  if (FBuffer) hb_buffer_destroy(FBuffer);
  if (FFont) hb_font_destroy(FFont);
}

hb_buffer_t* TTextScriptCache::ShapingBuffer() {
  FShaped = false;
  if (!FBuffer) FBuffer = hb_buffer_create();
  hb_buffer_clear_contents(FBuffer);
  return FBuffer;
}

const hb_glyph_position_t* TTextScriptCache::ShapedPositions(const uint16_t* Glyphs, int32_t Count) const {
  if (!FShaped || FShapedCount != Count) return nullptr;
  for (int32_t G = 0; G < Count; ++G)
    if (uint16_t(FShapedInfo[G].codepoint) != Glyphs[G]) return nullptr;
  return FShapedPositions;
}

void TTextScriptCache::Resolve() {
  if (FResolved) return;
  FResolved = true;
  FMatch = TTextFaces::Match(FFamily, FBold, FItalic);
  if (!FMatch.File) return;
  FFont = hb_font_create(FMatch.File->HbFace());
  hb_font_set_scale(FFont, FPixelSize * 64, FPixelSize * 64);
  if (FMatch.SyntheticOblique) hb_font_set_synthetic_slant(FFont, float(TextObliqueShear));
}

const TTextMatch& TTextScriptCache::Match() {
  Resolve();
  return FMatch;
}

int32_t TTextScriptCache::EmboldenStrength() {
  // The outlines of a synthetic bold grow by 1/24 of the em (Text.Outlines).
  return Match().SyntheticBold ? int32_t(std::lround(FPixelSize / 24.0)) : 0;
}

hb_font_t* TTextScriptCache::HbFont() {
  Resolve();
  return FFont;
}

// --- itemizing and breaks -----------------------------------------------------------

namespace {

// Characters that are left to right or neutral for the bidi algorithm (never R, AL or AN,
// never an embedding, override or isolate control) and of the Latin or Common script:
// ASCII, and the no-break space, zero-width space, line and paragraph separators and the
// object replacement character the editor puts in its texts.
bool IsPlainLatinUnit(char16_t C) noexcept {
  return C < 0x80 || C == 0xA0 || C == 0x200B || C == 0x2028 || C == 0x2029 || C == 0xFFFC;
}

bool IsAsciiLetter(char16_t C) noexcept { return (C | 0x20) >= u'a' && (C | 0x20) <= u'z'; }

}  // namespace

TScriptResult ScriptItemize(const char16_t* Text, int32_t Length, std::vector<SCRIPT_ITEM>& Items) {
  Items.clear();
  if (!Text || Length <= 0) return SCRIPT_E_INVALIDARG;
  // A text of such characters is one item at level 0 (with no right-to-left character the
  // numbers resolve to the paragraph's level too): Latin when it has a letter, since every
  // Common character joins the Latin run around or after it, else Common.
  bool Letter = false;
  int32_t i = 0;
  for (; i < Length && IsPlainLatinUnit(Text[i]); ++i) Letter = Letter || IsAsciiLetter(Text[i]);
  if (i == Length) {
    SCRIPT_ITEM Item;
    Item.a.SetScript(uint16_t((Letter ? USCRIPT_LATIN : USCRIPT_COMMON) + 1));
    Items.push_back(Item);
    SCRIPT_ITEM End;
    End.iCharPos = Length;
    Items.push_back(End);
    return SCRIPT_S_OK;
  }
  return ScriptItemizeByIcu(Text, Length, Items);
}

TScriptResult ScriptItemizeByIcu(const char16_t* Text, int32_t Length, std::vector<SCRIPT_ITEM>& Items) {
  Items.clear();
  if (!Text || Length <= 0) return SCRIPT_E_INVALIDARG;
  UErrorCode Err = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, void (*)(UBiDi*)> Bidi(ubidi_openSized(Length, 0, &Err), ubidi_close);
  if (U_FAILURE(Err)) return Err;
  ubidi_setPara(Bidi.get(), reinterpret_cast<const UChar*>(Text), Length, 0, nullptr, &Err);
  const UBiDiLevel* Levels = U_SUCCESS(Err) ? ubidi_getLevels(Bidi.get(), &Err) : nullptr;
  if (U_FAILURE(Err)) return Err;
  std::vector<int32_t> Scripts = ResolveScripts(Text, Length);
  for (int32_t i = 0; i < Length; ++i) {
    if (i > 0 && Levels[i] == Levels[i - 1] && Scripts[size_t(i)] == Scripts[size_t(i - 1)]) continue;
    SCRIPT_ITEM Item;
    Item.iCharPos = i;
    Item.a.SetScript(uint16_t(Scripts[size_t(i)] + 1));
    Item.a.SetRTL((Levels[i] & 1) != 0);
    Item.a.s.SetBidiLevel(Levels[i]);
    Items.push_back(Item);
  }
  SCRIPT_ITEM End;
  End.iCharPos = Length;
  Items.push_back(End);
  return SCRIPT_S_OK;
}

namespace {

// The characters whose line and word boundaries the shortcut below works out itself: ASCII
// letters and digits, the space, the punctuation , . ; : ! ? and the apostrophe, and the
// line and paragraph separators.
enum TPlainClass : uint8_t { pcNone, pcLetter, pcDigit, pcSpace, pcInfix, pcExclam, pcQuote, pcNewline };

TPlainClass PlainClass(char16_t C) noexcept {
  if (IsAsciiLetter(C)) return pcLetter;
  if (C >= u'0' && C <= u'9') return pcDigit;
  switch (C) {
    case u' ': return pcSpace;
    case u',':
    case u'.':
    case u';':
    case u':': return pcInfix;
    case u'!':
    case u'?': return pcExclam;
    case u'\'': return pcQuote;
    case u'\u2028':
    case u'\u2029': return pcNewline;
    default: return pcNone;
  }
}

// A line boundary before Text[P] (0 < P), as ICU's line rules give it for these characters:
// after a separator always, before a space or separator never; after a space before
// anything but an infix or ! ?, and before an infix only when a digit follows it (".5");
// otherwise only a letter or digit after ! or ? (letters, digits, infixes and apostrophes
// hold together).
// Classes holds every character's class.
bool PlainLineBoundary(const TPlainClass* Classes, int32_t Length, int32_t P) noexcept {
  const TPlainClass A = Classes[P - 1], B = Classes[P];
  if (A == pcNewline) return true;
  if (B == pcSpace || B == pcNewline) return false;
  if (A == pcSpace) {
    if (B == pcInfix) return P + 1 < Length && Classes[P + 1] == pcDigit;
    return B != pcExclam;
  }
  if (B != pcLetter && B != pcDigit) return false;
  return A == pcExclam;
}

// A word boundary before Text[P] that starts something other than white space: letters and
// digits hold together, as do letters around one . or apostrophe and digits around one
// , ; . or apostrophe; everything else is cut.
bool PlainWordStop(const char16_t* Text, const TPlainClass* Classes, int32_t Length, int32_t P) noexcept {
  const TPlainClass B = Classes[P];
  if (B == pcSpace || B == pcNewline) return false;
  if (P == 0) return true;
  const TPlainClass A = Classes[P - 1];
  auto JoinsAround = [&](int32_t Mid, TPlainClass Side) {
    const char16_t M = Text[Mid];
    const bool Joins =
        Side == pcLetter ? (M == u'.' || M == u'\'') : (M == u'.' || M == u'\'' || M == u',' || M == u';');
    return Joins && Mid > 0 && Mid + 1 < Length && Classes[Mid - 1] == Side && Classes[Mid + 1] == Side;
  };
  if (B == pcLetter || B == pcDigit) {
    if (A == pcLetter || A == pcDigit) return false;
    return !JoinsAround(P - 1, B);
  }
  // An infix or apostrophe between two letters or two digits is inside a word.
  return !(JoinsAround(P, pcLetter) || JoinsAround(P, pcDigit));
}

}  // namespace

TScriptResult ScriptBreak(const char16_t* Text, int32_t Length, SCRIPT_LOGATTR* Attrs) {
  if (!Text || !Attrs || Length <= 0) return SCRIPT_E_INVALIDARG;
  // Each character is classed once; a long text's classes take a buffer of their own.
  constexpr int32_t LocalClasses = 512;
  TPlainClass Local[LocalClasses];
  std::unique_ptr<TPlainClass[]> Long;
  if (Length > LocalClasses) Long = std::make_unique_for_overwrite<TPlainClass[]>(size_t(Length));
  TPlainClass* Classes = Long ? Long.get() : Local;
  for (int32_t i = 0; i < Length; ++i)
    if ((Classes[i] = PlainClass(Text[i])) == pcNone) return ScriptBreakByIcu(Text, Length, Attrs);
  for (int32_t P = 0; P < Length; ++P) {
    uint8_t Bits = SCRIPT_LOGATTR::CharStop;
    const TPlainClass C = Classes[P];
    if (C == pcSpace || C == pcNewline) Bits |= SCRIPT_LOGATTR::WhiteSpace;
    if (P > 0 && PlainLineBoundary(Classes, Length, P)) Bits |= SCRIPT_LOGATTR::SoftBreak;
    if (PlainWordStop(Text, Classes, Length, P)) Bits |= SCRIPT_LOGATTR::WordStop;
    Attrs[P].Bits = Bits;
  }
  return SCRIPT_S_OK;
}

TScriptResult ScriptBreakByIcu(const char16_t* Text, int32_t Length, SCRIPT_LOGATTR* Attrs) {
  if (!Text || !Attrs || Length <= 0) return SCRIPT_E_INVALIDARG;
  for (int32_t i = 0; i < Length; ++i) Attrs[i].Bits = ScriptIsWhiteSpace(Text[i]) ? SCRIPT_LOGATTR::WhiteSpace : 0;
  TBreakIterators& Its = ThreadBreakIterators();
  UErrorCode Err = U_ZERO_ERROR;
  UBreakIterator* B = Its.Get(Its.Line, UBRK_LINE, Text, Length, Err);
  if (!B) return Err;
  for (int32_t P = ubrk_following(B, 0); P != UBRK_DONE && P < Length; P = ubrk_next(B))
    Attrs[P].Bits |= SCRIPT_LOGATTR::SoftBreak;
  // Between two of the plain characters other than CR LF there is always a grapheme
  // boundary (none extends, joins or prepends); ICU's character iterator is asked only for
  // texts with anything else.
  bool Plain = true;
  for (int32_t i = 0; i < Length && Plain; ++i) Plain = IsPlainLatinUnit(Text[i]);
  if (Plain) {
    for (int32_t P = 0; P < Length; ++P)
      if (P == 0 || Text[P] != u'\n' || Text[P - 1] != u'\r') Attrs[P].Bits |= SCRIPT_LOGATTR::CharStop;
  } else {
    B = Its.Get(Its.Character, UBRK_CHARACTER, Text, Length, Err);
    if (!B) return Err;
    for (int32_t P = ubrk_first(B); P != UBRK_DONE && P < Length; P = ubrk_next(B))
      Attrs[P].Bits |= SCRIPT_LOGATTR::CharStop;
  }
  B = Its.Get(Its.Word, UBRK_WORD, Text, Length, Err);
  if (!B) return Err;
  for (int32_t P = ubrk_first(B); P != UBRK_DONE && P < Length; P = ubrk_next(B))
    if (!ScriptIsWhiteSpace(Text[P])) Attrs[P].Bits |= SCRIPT_LOGATTR::WordStop;
  return SCRIPT_S_OK;
}

// --- shaping and placing ------------------------------------------------------------

void ScriptShapingContext(const char16_t* Text, int32_t TextLength, int32_t ItemOffset, int32_t Length, int32_t& Before,
                          int32_t& After) noexcept {
  Before = After = 0;
  if (!Text || ItemOffset < 0 || Length <= 0 || ItemOffset + Length > TextLength) return;
  const int32_t End = ItemOffset + Length;
  bool Joins = false;
  for (int32_t I = ItemOffset; I < End && !Joins;) {
    UChar32 C;
    U16_NEXT(Text, I, End, C);
    // Below Arabic only the transparent marks have a joining type, and they join nothing.
    if (C < 0x0600) continue;
    switch (u_getIntPropertyValue(C, UCHAR_JOINING_TYPE)) {
      case U_JT_DUAL_JOINING:
      case U_JT_LEFT_JOINING:
      case U_JT_RIGHT_JOINING:
      case U_JT_JOIN_CAUSING: Joins = true; break;
      default: break;
    }
  }
  if (!Joins) return;
  // HarfBuzz keeps five code points of context on each side.
  constexpr int32_t ContextCodePoints = 5;
  int32_t P = ItemOffset;
  for (int32_t K = 0; K < ContextCodePoints && P > 0; ++K) U16_BACK_1(Text, 0, P);
  Before = ItemOffset - P;
  P = End;
  for (int32_t K = 0; K < ContextCodePoints && P < TextLength; ++K) U16_FWD_1(Text, P, TextLength);
  After = P - End;
}

TScriptResult ScriptShape(TTextScriptCache& Cache, const char16_t* Text, int32_t Length, int32_t MaxGlyphs,
                          SCRIPT_ANALYSIS* Analysis, uint16_t* Glyphs, uint16_t* Clust, SCRIPT_VISATTR* VisAttrs,
                          int32_t* GlyphCount) {
  return ScriptShapeInContext(Cache, Text, Length, 0, Length, MaxGlyphs, Analysis, Glyphs, Clust, VisAttrs, GlyphCount);
}

TScriptResult ScriptShapeInContext(TTextScriptCache& Cache, const char16_t* Context, int32_t ContextLength,
                                   int32_t ItemOffset, int32_t Length, int32_t MaxGlyphs, SCRIPT_ANALYSIS* Analysis,
                                   uint16_t* Glyphs, uint16_t* Clust, SCRIPT_VISATTR* VisAttrs, int32_t* GlyphCount) {
  if (!Context || Length <= 0 || ItemOffset < 0 || ContextLength - ItemOffset < Length || !Analysis || !Glyphs ||
      !Clust || !VisAttrs || !GlyphCount || MaxGlyphs < 0)
    return SCRIPT_E_INVALIDARG;
  *GlyphCount = 0;
  hb_font_t* Font = Cache.HbFont();
  if (!Font) return SCRIPT_E_FAIL;
  const char16_t* Text = Context + ItemOffset;
  const bool RTL = Analysis->fRTL();
  hb_buffer_t* Buf = Cache.ShapingBuffer();
  hb_buffer_add_utf16(Buf, reinterpret_cast<const uint16_t*>(Context), ContextLength, unsigned(ItemOffset), Length);
  // The item's properties are known: set in one call, never guessed.
  static const hb_language_t Language = hb_language_get_default();
  hb_segment_properties_t Props{};
  Props.direction = RTL ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
  Props.script = Cache.ShapingScript(Analysis->eScript());
  Props.language = Language;
  hb_buffer_set_segment_properties(Buf, &Props);
  if (!hb_buffer_allocation_successful(Buf)) return SCRIPT_E_OUTOFMEMORY;
  hb_shape(Font, Buf, nullptr, 0);
  if (!hb_buffer_allocation_successful(Buf)) return SCRIPT_E_OUTOFMEMORY;
  unsigned N = 0;
  hb_glyph_info_t* Info = hb_buffer_get_glyph_infos(Buf, &N);
  const hb_glyph_position_t* Pos = hb_buffer_get_glyph_positions(Buf, nullptr);
  if (int64_t(N) > MaxGlyphs) return SCRIPT_E_OUTOFMEMORY;
  // HarfBuzz counts clusters from the context's start.
  if (ItemOffset > 0)
    for (unsigned G = 0; G < N; ++G) Info[G].cluster -= uint32_t(ItemOffset);
  const int32_t Count = int32_t(N);

  // The glyphs' own attributes; and whether the item is the usual left-to-right one of a
  // glyph per character in order (no ligature, cluster of marks or surrogate pair), where
  // every glyph starts its character's cluster.
  bool AllNotdef = Count > 0;
  bool OnePerCharacter = !RTL && Count == Length;
  for (int32_t G = 0; G < Count; ++G) {
    const uint16_t Glyph = uint16_t(Info[G].codepoint);
    Glyphs[G] = Glyph;
    AllNotdef = AllNotdef && Glyph == 0;
    OnePerCharacter = OnePerCharacter && Info[G].cluster == uint32_t(G);
    uint16_t Bits = 0;
    if (Cache.GlyphIsMark(Glyph)) Bits |= 0x20;
    if (Pos[G].x_advance == 0) Bits |= 0x40;
    VisAttrs[G].Bits = Bits;
  }
  auto StartCluster = [&](int32_t G, char16_t C) {
    uint16_t& Bits = VisAttrs[G].Bits;
    Bits |= 0x10;
    if (ScriptIsWhiteSpace(C)) Bits = uint16_t((Bits & ~0xF) | SCRIPT_JUSTIFY_BLANK);
  };
  if (OnePerCharacter) {
    for (int32_t i = 0; i < Length; ++i) {
      StartCluster(i, Text[i]);
      Clust[i] = uint16_t(i);
    }
  } else {
    // The glyph each cluster starts with in logical order: the lowest index left to right,
    // the highest right to left (glyphs are in visual order).
    std::vector<int32_t>& First = Cache.FFirstGlyphs;
    First.assign(size_t(Length), -1);
    int32_t* F = First.data();
    for (int32_t G = 0; G < Count; ++G) {
      const int32_t C = std::min(int32_t(Info[G].cluster), Length - 1);
      if (F[C] < 0 || (RTL ? G > F[C] : G < F[C])) F[C] = G;
    }
    // Characters before the first cluster start (none in HarfBuzz's output) take the
    // first cluster's glyph.
    int32_t Cur = 0;
    for (int32_t i = 0; i < Length; ++i)
      if (F[i] >= 0) {
        Cur = F[i];
        break;
      }
    for (int32_t i = 0; i < Length; ++i) {
      if (F[i] >= 0) {
        Cur = F[i];
        StartCluster(Cur, Text[i]);
      }
      Clust[i] = uint16_t(Count > 0 ? Cur : 0);
    }
  }
  *GlyphCount = Count;
  Cache.FShaped = true;
  Cache.FShapedCount = Count;
  Cache.FShapedInfo = Info;
  Cache.FShapedPositions = Pos;
  if (AllNotdef && Analysis->eScript() != SCRIPT_UNDEFINED) return USP_E_SCRIPT_NOT_IN_FONT;
  return SCRIPT_S_OK;
}

TScriptResult ScriptPlace(TTextScriptCache& Cache, const uint16_t* Glyphs, int32_t GlyphCount,
                          const SCRIPT_VISATTR* VisAttrs, SCRIPT_ANALYSIS* Analysis, int32_t* Advances,
                          GOFFSET* Offsets, ABC* Abc) {
  return ScriptPlaceWithGlyphABC(Cache, Glyphs, GlyphCount, VisAttrs, Analysis, Advances, Offsets, Abc, nullptr);
}

TScriptResult ScriptPlaceWithGlyphABC(TTextScriptCache& Cache, const uint16_t* Glyphs, int32_t GlyphCount,
                                      const SCRIPT_VISATTR* VisAttrs, SCRIPT_ANALYSIS* Analysis, int32_t* Advances,
                                      GOFFSET* Offsets, ABC* Abc, ABC* GlyphAbcs) {
  if (GlyphCount < 0 || !Analysis || !Abc || (GlyphCount > 0 && (!Glyphs || !VisAttrs || !Advances || !Offsets)))
    return SCRIPT_E_INVALIDARG;
  *Abc = ABC{};
  if (GlyphCount == 0) return SCRIPT_S_OK;
  hb_font_t* Font = Cache.HbFont();
  if (!Font) return SCRIPT_E_FAIL;
  const hb_glyph_position_t* Pos = Cache.ShapedPositions(Glyphs, GlyphCount);
  const int32_t Strength = Cache.EmboldenStrength();
  int32_t Total = 0;
  for (int32_t G = 0; G < GlyphCount; ++G) {
    if (Pos) {
      Advances[G] = Px(Pos[G].x_advance) + Strength;
      Offsets[G].du = Px(Pos[G].x_offset);
      Offsets[G].dv = -Px(Pos[G].y_offset);
    } else {
      Advances[G] = Px(hb_font_get_glyph_h_advance(Font, Glyphs[G])) + Strength;
      Offsets[G] = GOFFSET{};
    }
    Total += Advances[G];
    // With a font every glyph has its widths.
    if (GlyphAbcs) GlyphAbcs[G] = *Cache.GlyphABC(Glyphs[G]);
  }
  const ABC& First = GlyphAbcs ? GlyphAbcs[0] : *Cache.GlyphABC(Glyphs[0]);
  const ABC& Last = GlyphAbcs ? GlyphAbcs[GlyphCount - 1] : *Cache.GlyphABC(Glyphs[GlyphCount - 1]);
  Abc->abcA = First.abcA;
  Abc->abcC = Last.abcC;
  Abc->abcB = uint32_t(Total - Abc->abcA - Abc->abcC);
  return SCRIPT_S_OK;
}

TScriptResult ScriptGetFontProperties(TTextScriptCache& Cache, SCRIPT_FONTPROPERTIES* Properties) {
  if (!Properties) return SCRIPT_E_INVALIDARG;
  *Properties = SCRIPT_FONTPROPERTIES{};
  hb_font_t* Font = Cache.HbFont();
  if (!Font) return SCRIPT_E_FAIL;
  hb_codepoint_t G = 0;
  if (hb_font_get_nominal_glyph(Font, 0x20, &G)) Properties->wgBlank = uint16_t(G);
  return SCRIPT_S_OK;
}

TTextScriptCache::TGlyphPage& TTextScriptCache::PageOf(uint16_t Glyph) {
  const size_t Page = Glyph >> 8;
  if (Page >= FGlyphPages.size()) FGlyphPages.resize(Page + 1);
  if (!FGlyphPages[Page]) FGlyphPages[Page] = std::make_unique<TGlyphPage>();
  return *FGlyphPages[Page];
}

bool TTextScriptCache::ReadGlyphIsMark(uint16_t Glyph) {
  hb_font_t* Font = HbFont();
  if (!Font) return false;
  TGlyphPage& P = PageOf(Glyph);
  const size_t Slot = Glyph & 0xFF;
  const uint64_t Bit = uint64_t(1) << (Slot & 63);
  uint64_t& Known = P.ClassKnown[Slot >> 6];
  if (!(Known & Bit)) {
    if (hb_ot_layout_get_glyph_class(hb_font_get_face(Font), Glyph) == HB_OT_LAYOUT_GLYPH_CLASS_MARK)
      P.Mark[Slot >> 6] |= Bit;
    Known |= Bit;
  }
  return (P.Mark[Slot >> 6] & Bit) != 0;
}

hb_script_t TTextScriptCache::ShapingScript(uint16_t EScript) {
  if (EScript != FLastEScript) {
    FLastHbScript = HbScript(EScript);
    FLastEScript = EScript;
  }
  return FLastHbScript;
}

const ABC* TTextScriptCache::ReadGlyphABC(uint16_t Glyph) {
  hb_font_t* Font = HbFont();
  if (!Font) return nullptr;
  TGlyphPage& P = PageOf(Glyph);
  const size_t Slot = Glyph & 0xFF;
  uint64_t& Word = P.Known[Slot >> 6];
  const uint64_t Bit = uint64_t(1) << (Slot & 63);
  ABC& Abc = P.Widths[Slot];
  if (Word & Bit) return &Abc;
  const int32_t Strength = EmboldenStrength();
  const int32_t Advance = Px(hb_font_get_glyph_h_advance(Font, Glyph)) + Strength;
  hb_glyph_extents_t E{};
  int32_t A = 0, B = 0;
  if (hb_font_get_glyph_extents(Font, Glyph, &E) && E.width > 0) {
    A = Px(E.x_bearing);
    B = Px(E.width) + Strength;
  }
  Abc.abcA = A;
  Abc.abcB = uint32_t(B);
  Abc.abcC = Advance - A - B;
  Word |= Bit;
  return &Abc;
}

TScriptResult ScriptGetGlyphABCWidth(TTextScriptCache& Cache, uint16_t Glyph, ABC* Abc) {
  if (!Abc) return SCRIPT_E_INVALIDARG;
  const ABC* Known = Cache.GlyphABC(Glyph);
  *Abc = Known ? *Known : ABC{};
  return Known ? SCRIPT_S_OK : SCRIPT_E_FAIL;
}

bool TTextScriptCache::ReadVerticalMetrics() {
  if (FVerticalState != vmUnread) return FVerticalState == vmRead;
  const TTextMatch& M = Match();
  FVerticalState = vmMissing;
  if (!M.File) return false;
  std::lock_guard<std::mutex> Lock(M.File->Lock());
  FT_Face Face = M.File->Face();
  const int32_t Em = Face->units_per_EM, Size = FPixelSize;
  auto* OS2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(Face, FT_SFNT_OS2));
  auto* Hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(Face, FT_SFNT_HHEA));
  auto* Post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(Face, FT_SFNT_POST));
  int32_t Ascent, Descent;  // pixels, both positive
  if (OS2 && OS2->version != 0xFFFF && OS2->usWinAscent + OS2->usWinDescent > 0) {
    Ascent = ScaleUnits(OS2->usWinAscent, Size, Em);
    Descent = ScaleUnits(OS2->usWinDescent, Size, Em);
  } else if (Hhea) {
    Ascent = ScaleUnits(Hhea->Ascender, Size, Em);
    Descent = ScaleUnits(-Hhea->Descender, Size, Em);
  } else {
    Ascent = ScaleUnits(Face->ascender, Size, Em);
    Descent = ScaleUnits(-Face->descender, Size, Em);
  }
  FHeight = Ascent + Descent;
  FOutline = TTextOutlineMetrics{};
  FOutline.otmDescent = -Descent;
  if (OS2 && OS2->version != 0xFFFF) {
    FOutline.otmsStrikeoutSize = uint32_t(std::max(0, ScaleUnits(OS2->yStrikeoutSize, Size, Em)));
    FOutline.otmsStrikeoutPosition = ScaleUnits(OS2->yStrikeoutPosition, Size, Em);
  }
  if (Post) {
    FOutline.otmsUnderscoreSize = ScaleUnits(Post->underlineThickness, Size, Em);
    FOutline.otmsUnderscorePosition = ScaleUnits(Post->underlinePosition, Size, Em);
  }
  FVerticalState = vmRead;
  return true;
}

TScriptResult ScriptCacheGetHeight(TTextScriptCache& Cache, int32_t* Height) {
  if (!Height) return SCRIPT_E_INVALIDARG;
  *Height = 0;
  if (!Cache.ReadVerticalMetrics()) return SCRIPT_E_FAIL;
  *Height = Cache.FHeight;
  return SCRIPT_S_OK;
}

TScriptResult ScriptGetOutlineMetrics(TTextScriptCache& Cache, TTextOutlineMetrics* Metrics) {
  if (!Metrics) return SCRIPT_E_INVALIDARG;
  *Metrics = TTextOutlineMetrics{};
  if (!Cache.ReadVerticalMetrics()) return SCRIPT_E_FAIL;
  *Metrics = Cache.FOutline;
  return SCRIPT_S_OK;
}

TScriptResult ScriptGetSpaceWidth(TTextScriptCache& Cache, int32_t* Width) {
  if (!Width) return SCRIPT_E_INVALIDARG;
  *Width = 0;
  hb_font_t* Font = Cache.HbFont();
  if (!Font) return SCRIPT_E_FAIL;
  hb_codepoint_t G = 0;
  if (hb_font_get_nominal_glyph(Font, 0x20, &G))
    *Width = Px(hb_font_get_glyph_h_advance(Font, G)) + Cache.EmboldenStrength();
  return SCRIPT_S_OK;
}

// --- visual order and hit testing ---------------------------------------------------

TScriptResult ScriptLayout(int32_t Runs, const uint8_t* Levels, int32_t* VisualToLogical, int32_t* LogicalToVisual) {
  if (Runs <= 0 || !Levels) return SCRIPT_E_INVALIDARG;
  for (int32_t i = 0; i < Runs; ++i)
    if (Levels[i] > UBIDI_MAX_EXPLICIT_LEVEL + 1) return SCRIPT_E_INVALIDARG;
  if (VisualToLogical) ubidi_reorderVisual(Levels, Runs, VisualToLogical);
  if (LogicalToVisual) ubidi_reorderLogical(Levels, Runs, LogicalToVisual);
  return SCRIPT_S_OK;
}

TScriptResult ScriptXtoCP(int32_t X, int32_t Chars, int32_t Glyphs, const uint16_t* Clust,
                          const SCRIPT_VISATTR* VisAttrs, const int32_t* Advances, const SCRIPT_ANALYSIS* Analysis,
                          int32_t* CP, int32_t* Trailing) {
  if (!ValidGlyphArgs(Chars, Glyphs, Clust, VisAttrs, Advances, Analysis) || !CP || !Trailing)
    return SCRIPT_E_INVALIDARG;
  const bool RTL = Analysis->fRTL();
  std::vector<int32_t> Left(size_t(Glyphs) + 1, 0);
  for (int32_t G = 0; G < Glyphs; ++G) Left[size_t(G) + 1] = Left[size_t(G)] + Advances[G];
  const int32_t Total = Left.back();
  // Before the item's logical start, or past its logical end.
  auto Start = [&] { *CP = -1, *Trailing = 1; };
  auto End = [&] { *CP = Chars, *Trailing = 0; };
  if (X < 0) {
    RTL ? End() : Start();
    return SCRIPT_S_OK;
  }
  if (X >= Total) {
    RTL ? Start() : End();
    return SCRIPT_S_OK;
  }
  for (const TCluster& C : ClustersOf(Chars, Glyphs, Clust, RTL)) {
    const int32_t L = Left[size_t(C.FirstGlyph)], W = Left[size_t(C.EndGlyph)] - L;
    if (W <= 0 || X < L || X >= L + W) continue;
    // Pixels from the cluster's logical start edge; a right-to-left cluster starts at its
    // right, and its rightmost pixel mirrors a left-to-right cluster's leftmost.
    const double Off = RTL ? double(L + W - 1 - X) : double(X - L);
    const double Slot = double(W) / C.Chars;
    const int32_t K = std::min(C.Chars - 1, int32_t(Off / Slot));
    *CP = C.FirstChar + K;
    *Trailing = 2 * (Off - K * Slot) >= Slot ? 1 : 0;
    return SCRIPT_S_OK;
  }
  RTL ? Start() : End();
  return SCRIPT_S_OK;
}

TScriptResult ScriptCPtoX(int32_t CP, bool Trailing, int32_t Chars, int32_t Glyphs, const uint16_t* Clust,
                          const SCRIPT_VISATTR* VisAttrs, const int32_t* Advances, const SCRIPT_ANALYSIS* Analysis,
                          int32_t* X) {
  if (!ValidGlyphArgs(Chars, Glyphs, Clust, VisAttrs, Advances, Analysis) || !X) return SCRIPT_E_INVALIDARG;
  const bool RTL = Analysis->fRTL();
  std::vector<int32_t> Left(size_t(Glyphs) + 1, 0);
  for (int32_t G = 0; G < Glyphs; ++G) Left[size_t(G) + 1] = Left[size_t(G)] + Advances[G];
  const int32_t Total = Left.back();
  if (CP < 0) {
    *X = RTL ? Total : 0;
    return SCRIPT_S_OK;
  }
  if (CP >= Chars) {
    *X = RTL ? 0 : Total;
    return SCRIPT_S_OK;
  }
  for (const TCluster& C : ClustersOf(Chars, Glyphs, Clust, RTL)) {
    if (CP >= C.FirstChar + C.Chars) continue;
    const int32_t L = Left[size_t(C.FirstGlyph)], W = Left[size_t(C.EndGlyph)] - L;
    const int32_t D = int32_t(int64_t(W) * (CP - C.FirstChar + (Trailing ? 1 : 0)) / C.Chars);
    *X = RTL ? L + W - D : L + D;
    return SCRIPT_S_OK;
  }
  *X = 0;
  return SCRIPT_S_OK;
}
