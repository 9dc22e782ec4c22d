#include "FMX.TextLayout.h"

#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <list>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "FMX.Canvas.AggPas.h"
#include "FMX.FontFaces.h"

// The length of the paragraph separator at S[I] (CR LF counts 2), 0 when there is none.
int32_t ParagraphSeparatorLength(std::u16string_view S, size_t I) {
  switch (S[I]) {
    case u'\r': return I + 1 < S.size() && S[I + 1] == u'\n' ? 2 : 1;
    case u'\n':
    case 0x000B:
    case 0x000C:
    case 0x0085:
    case 0x2028:
    case 0x2029: return 1;
    default: return 0;
  }
}

namespace {

constexpr char16_t kEllipsis = u'\u2026';
// Widths within this much of the room still fit (float sums of advances).
constexpr float kFitSlack = 0.01f;

// Sets Field and reports whether it changed.
template <typename T>
bool Assigned(T& Field, const T& Value) {
  if (Field == Value) return false;
  Field = Value;
  return true;
}

// ---------------------------------------------------------------------------
// ICU helpers
// ---------------------------------------------------------------------------

struct TBidiCloser {
  void operator()(UBiDi* B) const noexcept { ubidi_close(B); }
};
using TBidiPtr = std::unique_ptr<UBiDi, TBidiCloser>;

// Break iterators are costly to open: each thread keeps one of each kind and points it at
// the text in hand.
struct TBreakIterators {
  UBreakIterator* Its[3] = {nullptr, nullptr, nullptr};  // character, word, line
  ~TBreakIterators() {
    for (UBreakIterator* B : Its)
      if (B) ubrk_close(B);
  }
};

UBreakIterator* BreaksOf(UBreakIteratorType Type, std::u16string_view S) {
  thread_local TBreakIterators T;
  int Slot = Type == UBRK_CHARACTER ? 0 : Type == UBRK_WORD ? 1 : 2;
  UErrorCode E = U_ZERO_ERROR;
  if (!T.Its[Slot]) {
    T.Its[Slot] = ubrk_open(Type, "", nullptr, 0, &E);
    if (U_FAILURE(E)) {
      T.Its[Slot] = nullptr;
      return nullptr;
    }
  }
  E = U_ZERO_ERROR;
  ubrk_setText(T.Its[Slot], reinterpret_cast<const UChar*>(S.data()), int32_t(S.size()), &E);
  return U_FAILURE(E) ? nullptr : T.Its[Slot];
}

// Every boundary of the kind in S, 0 and S's length included, into R.
void Boundaries(UBreakIteratorType Type, std::u16string_view S, std::vector<int32_t>& R) {
  R.assign(1, 0);
  if (S.empty()) return;
  // In ASCII every character is a cluster of its own but for CR LF: none extends, joins
  // or leads another.
  if (Type == UBRK_CHARACTER && std::all_of(S.begin(), S.end(), [](char16_t C) { return C < 0x80; })) {
    R.reserve(S.size() + 1);
    for (size_t I = 1; I <= S.size(); ++I)
      if (I == S.size() || S[I - 1] != u'\r' || S[I] != u'\n') R.push_back(int32_t(I));
    return;
  }
  if (UBreakIterator* B = BreaksOf(Type, S)) {
    for (int32_t P = ubrk_next(B); P != UBRK_DONE; P = ubrk_next(B)) R.push_back(P);
  }
  if (R.back() != int32_t(S.size())) R.push_back(int32_t(S.size()));
}

std::vector<int32_t> Boundaries(UBreakIteratorType Type, std::u16string_view S) {
  std::vector<int32_t> R;
  Boundaries(Type, S, R);
  return R;
}

char32_t CodePointAt(std::u16string_view S, int32_t I) {
  char32_t C = S[size_t(I)];
  if (U16_IS_LEAD(C) && size_t(I) + 1 < S.size() && U16_IS_TRAIL(S[size_t(I) + 1]))
    C = U16_GET_SUPPLEMENTARY(C, S[size_t(I) + 1]);
  return C;
}

bool IsSpaceUnit(char16_t C) { return C == u' ' || C == u'\t' || C == 0x3000 || u_isWhitespace(C); }

// ---------------------------------------------------------------------------
// Shaping one paragraph
// ---------------------------------------------------------------------------

struct TFontSpec {
  String Family;
  TFontStyles Style;
  float Size = 0;
};

struct TShapedRun {
  int32_t Start = 0;  // in the paragraph
  int32_t End = 0;
  bool RightToLeft = false;
  TFontFaceRef Face;
  std::vector<TShapedGlyph> Glyphs;  // visual order within the run
};

struct TShapedPara {
  std::u16string_view Text;        // not owned: outlives the paragraph's lines being built
  TBidiPtr Bidi;                   // none when Ltr
  bool Ltr = false;                // every character at level 0 (no bidi resolution needed)
  UBiDiLevel Level = 0;            // the resolved base level
  std::vector<TShapedRun> Runs;    // logical order
  std::vector<int32_t> Graphemes;  // grapheme cluster boundaries, 0 and the length included
  bool UnitClusters = false;       // every unit starts a grapheme cluster (Graphemes left empty)

  float Width(int32_t A, int32_t B) const {
    NeedPrefix();
    return Prefix[size_t(B)] - Prefix[size_t(A)];
  }
  // The width of [A, B) without the whitespace it ends with.
  float VisibleWidth(int32_t A, int32_t B) const {
    while (B > A && IsSpaceUnit(Text[size_t(B) - 1])) --B;
    return Width(A, B);
  }
  // Widths are asked for only where lines wrap or are trimmed: the sums of the advances
  // are made then, from the runs' glyphs.
  void Shaped() { PrefixValid = false; }

 private:
  mutable std::vector<float> Prefix;  // Prefix[i]: advance of the clusters starting before i
  mutable bool PrefixValid = false;
  void NeedPrefix() const {
    if (PrefixValid) return;
    Prefix.assign(Text.size() + 1, 0.0f);
    for (const TShapedRun& R : Runs)
      for (const TShapedGlyph& G : R.Glyphs) Prefix[size_t(G.Cluster) + 1] += G.XAdvance;
    for (size_t I = 1; I < Prefix.size(); ++I) Prefix[I] += Prefix[I - 1];
    PrefixValid = true;
  }
};

// Whether Ch is drawn with whatever face the text around it has.
bool TakesNeighbourFace(char32_t Ch) {
  // ASCII: the blanks and the controls (no ASCII character is ignorable or combining).
  if (Ch < 0x80) return Ch <= 0x20 || Ch == 0x7F;
  return u_isUWhiteSpace(UChar32(Ch)) || u_hasBinaryProperty(UChar32(Ch), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
         u_getCombiningClass(UChar32(Ch)) != 0 || u_charType(UChar32(Ch)) == U_CONTROL_CHAR;
}

// A run of one level, script and face being gathered.
struct TParaItem {
  int32_t Start;
  UBiDiLevel Level;
  UScriptCode Script;
  TFontFaceRef Face;
};

thread_local bool TakeShortcuts = true;

// What a look over a text found: whether every unit is printable ASCII (U+0020 to U+007E),
// and whether one of them is a letter.
struct TAsciiScan {
  bool Printable = false;
  bool Latin = false;
};

TAsciiScan ScanAscii(std::u16string_view S) {
  auto Printable = [](char16_t C) { return uint16_t(C - 0x20) < 0x7F - 0x20; };
  // Up to the first letter, then only whether the rest is printable.
  size_t I = 0;
  for (; I < S.size() && uint16_t((S[I] | 0x20) - u'a') >= 26; ++I)
    if (!Printable(S[I])) return {};
  for (size_t J = I; J < S.size(); ++J)
    if (!Printable(S[J])) return {};
  return {true, I < S.size()};
}

// Whether S, laid out left to right, is one run of Primary: printable ASCII whose every
// character but the space Primary has. Such a text has no bidi levels but 0, no grapheme
// cluster of more than one unit, and no character that needs another face. Known: S's scan
// when the caller made it.
bool IsPlainRun(std::u16string_view S, UBiDiLevel BaseLevel, const TFontFaceRef& Primary, const TAsciiScan* Known,
                bool& Latin) {
  if (!TakeShortcuts || BaseLevel == 1 || S.empty() || !Primary) return false;
  const TAsciiScan Scan = Known ? *Known : ScanAscii(S);
  if (!Scan.Printable) return false;
  if (!Primary->HasPrintableAscii())
    for (const char16_t C : S)
      if (C != u' ' && !Primary->HasChar(C)) return false;
  Latin = Scan.Latin;
  return true;
}

// Glyph lists of runs let go, kept for the next runs of the thread's paragraphs.
thread_local std::vector<std::vector<TShapedGlyph>> SpareGlyphs;
constexpr size_t kSpareGlyphLists = 8;

std::vector<TShapedGlyph> TakeGlyphList() {
  if (SpareGlyphs.empty()) return {};
  std::vector<TShapedGlyph> G = std::move(SpareGlyphs.back());
  SpareGlyphs.pop_back();
  G.clear();
  return G;
}

// Lets go of P's runs (their faces), keeping a few glyph lists' room.
void ReleaseRuns(TShapedPara& P) {
  for (TShapedRun& R : P.Runs)
    if (SpareGlyphs.size() < kSpareGlyphLists && R.Glyphs.capacity() > 0) SpareGlyphs.push_back(std::move(R.Glyphs));
  P.Runs.clear();
}

// Shapes the paragraph S into P, whose vectors keep their room from what it held before.
// Known: S's ASCII scan when the caller made one.
void ShapeParagraph(TShapedPara& P, std::u16string_view S, UBiDiLevel BaseLevel, const TFontSpec& Spec,
                    const TFontFaceRef& Primary, const TAsciiScan* Known = nullptr) {
  P.Text = S;
  P.Bidi.reset();
  ReleaseRuns(P);
  P.Shaped();
  const int32_t N = int32_t(S.size());
  // Plain text: one run of the primary face at level 0, every unit a cluster of its own,
  // as the general route below finds it.
  if (bool Latin = false; IsPlainRun(S, BaseLevel, Primary, Known, Latin)) {
    P.Ltr = true;
    P.Level = 0;
    P.UnitClusters = true;
    P.Graphemes.clear();
    TShapedRun& R = P.Runs.emplace_back();
    R.Start = 0;
    R.End = N;
    R.Face = Primary;
    R.Glyphs = TakeGlyphList();
    Primary->ShapePrintableAscii(S, 0, N, Latin, R.Glyphs);
    return;
  }
  P.UnitClusters = false;
  UErrorCode E = U_ZERO_ERROR;
  // Left to right without a character before Hebrew (where the right-to-left blocks and
  // the bidi controls begin), every level is 0: numbers take the left-to-right start.
  P.Ltr = BaseLevel != 1 && N > 0 && std::all_of(S.begin(), S.end(), [](char16_t C) { return C < 0x0590; });
  if (!P.Ltr) P.Bidi.reset(ubidi_openSized(N, 0, &E));
  if (P.Bidi) ubidi_setPara(P.Bidi.get(), reinterpret_cast<const UChar*>(S.data()), N, BaseLevel, nullptr, &E);
  const UBiDiLevel* Levels = nullptr;
  if (P.Ltr) {
    P.Level = 0;
  } else if (P.Bidi && U_SUCCESS(E) && N > 0) {
    P.Level = ubidi_getParaLevel(P.Bidi.get());
    Levels = ubidi_getLevels(P.Bidi.get(), &E);
    if (U_FAILURE(E)) Levels = nullptr;
  } else {
    P.Bidi.reset();
    P.Level = BaseLevel == UBIDI_DEFAULT_LTR ? 0 : BaseLevel;
  }
  Boundaries(UBRK_CHARACTER, S, P.Graphemes);
  if (N == 0 || !Primary) return;

  // Runs of one level, script and face, cut at grapheme boundaries; the thread's list of
  // them is emptied again at the end (it holds faces).
  const std::vector<int32_t>& Graphemes = P.Graphemes;
  thread_local std::vector<TParaItem> Items;
  Items.clear();
  for (size_t G = 0; G + 1 < Graphemes.size(); ++G) {
    int32_t A = Graphemes[G], B = Graphemes[G + 1];
    UBiDiLevel L = Levels ? Levels[A] : P.Level;
    UScriptCode Script = USCRIPT_COMMON;
    if (B == A + 1 && S[size_t(A)] < 0x80) {  // ASCII: letters are Latin, the rest common
      const char16_t C = S[size_t(A)] | 0x20;
      if (C >= u'a' && C <= u'z') Script = USCRIPT_LATIN;
    } else {
      for (int32_t I = A; I < B; I += U16_LENGTH(CodePointAt(S, I))) {
        UErrorCode SE = U_ZERO_ERROR;
        UScriptCode Sc = uscript_getScript(UChar32(CodePointAt(S, I)), &SE);
        if (U_SUCCESS(SE) && Sc != USCRIPT_COMMON && Sc != USCRIPT_INHERITED) {
          Script = Sc;
          break;
        }
      }
    }
    char32_t Ch = CodePointAt(S, A);
    const TParaItem* Cur = Items.empty() ? nullptr : &Items.back();
    // The cluster's face, pointed at rather than copied: most clusters join the item before.
    TFontFaceRef Fallback;
    const TFontFaceRef* Face = &Primary;
    if (TakesNeighbourFace(Ch))
      Face = Cur ? &Cur->Face : &Primary;
    else if (Primary->HasChar(Ch))
      Face = &Primary;
    else if (Cur && Cur->Face->HasChar(Ch))
      Face = &Cur->Face;
    else if ((Fallback = TFontFaces::FindForChar(Spec.Family, Spec.Style, Spec.Size, Ch)))
      Face = &Fallback;
    if (Cur && Cur->Level == L && Cur->Face == *Face &&
        (Script == USCRIPT_COMMON || Cur->Script == USCRIPT_COMMON || Cur->Script == Script)) {
      if (Cur->Script == USCRIPT_COMMON) Items.back().Script = Script;
      continue;
    }
    Items.push_back({A, L, Script, *Face});
  }
  for (size_t I = 0; I < Items.size(); ++I) {
    TShapedRun R;
    R.Glyphs = TakeGlyphList();
    R.Start = Items[I].Start;
    R.End = I + 1 < Items.size() ? Items[I + 1].Start : N;
    R.RightToLeft = (Items[I].Level & 1) != 0;
    R.Face = Items[I].Face;
    const char* Script = Items[I].Script == USCRIPT_COMMON ? "" : uscript_getShortName(Items[I].Script);
    R.Face->Shape(S, R.Start, R.End - R.Start, R.RightToLeft, Script ? Script : "", R.Glyphs);
    P.Runs.push_back(std::move(R));
  }
  Items.clear();
}

TShapedPara ShapeParagraph(std::u16string_view S, UBiDiLevel BaseLevel, const TFontSpec& Spec,
                           const TFontFaceRef& Primary) {
  TShapedPara P;
  ShapeParagraph(P, S, BaseLevel, Spec, Primary);
  return P;
}

// ---------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------

// A cluster's place on its line: the text [Start, End) is drawn between X0 and X1,
// Start at X1 when RightToLeft.
// An allocator that leaves a record made without a value unset: a line's lists grow by
// many boxes and glyphs at once, each then written whole (every field given).
template <typename T>
struct TUnsetAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = TUnsetAllocator<U>;
  };
  TUnsetAllocator() noexcept = default;
  template <typename U>
  TUnsetAllocator(const TUnsetAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* P) noexcept {
    ::new (static_cast<void*>(P)) U;
  }
  template <typename U, typename... TArgs>
  void construct(U* P, TArgs&&... Args) {
    ::new (static_cast<void*>(P)) U(std::forward<TArgs>(Args)...);
  }
};

struct TCaretBox {
  int32_t Start;
  int32_t End;
  float X0;
  float X1;
  bool RightToLeft;
  bool Whole;  // no caret inside (an ellipsis standing for hidden text)
};

struct TPlacedGlyph {
  const TFontFace* Face;
  uint32_t Glyph;
  float X;  // from the line's left edge
  float Y;  // from the baseline, downward
};

struct TLine {
  int32_t Start = 0;  // in the layout's text; separators excluded
  int32_t End = 0;
  bool RightToLeft = false;  // the paragraph's base direction
  float Width = 0;           // what alignment places: hanging spaces at a wrap excluded
  float Left = 0;            // from the layout's left edge, after alignment
  float Top = 0;
  float Height = 0;
  float Ascent = 0;
  std::vector<TPlacedGlyph, TUnsetAllocator<TPlacedGlyph>> Glyphs;
  std::vector<TCaretBox, TUnsetAllocator<TCaretBox>> Boxes;  // visual order
  std::vector<TFontFaceRef> Faces;
};

// Lays out [A, B) of a shaped paragraph as a line. Offset maps paragraph positions to the
// layout's text. Hang: the line ends at a wrap, so its trailing spaces hang outside Width.
// L (a line let go of) is made anew in place, its lists keeping their room.
void BuildLine(const TShapedPara& P, int32_t A, int32_t B, int32_t Offset, bool Hang, TLine& L) {
  L.Glyphs.clear();
  L.Boxes.clear();
  L.Faces.clear();
  L.Start = A + Offset;
  L.End = B + Offset;
  L.RightToLeft = (P.Level & 1) != 0;
  L.Width = L.Left = L.Top = L.Height = L.Ascent = 0;
  if (A >= B || (!P.Bidi && !P.Ltr)) return;
  // The thread's scratch lists, kept for the next line.
  struct TScratch {
    std::vector<std::pair<int32_t, int32_t>> Visual;  // logical [start, end) in visual order
    std::vector<uint8_t> VisualRtl;
    std::vector<const TShapedRun*> Runs;
    std::vector<int32_t> Starts;
  };
  thread_local TScratch Scratch;
  auto& [Visual, VisualRtl, Runs, Starts] = Scratch;
  Visual.clear();
  VisualRtl.clear();
  UErrorCode E = U_ZERO_ERROR;
  const UBiDiDirection Direction = P.Ltr ? UBIDI_LTR : ubidi_getDirection(P.Bidi.get());
  TBidiPtr Line(Direction == UBIDI_MIXED ? ubidi_openSized(B - A, 0, &E) : nullptr);
  if (Line) ubidi_setLine(P.Bidi.get(), A, B, Line.get(), &E);
  if (Direction != UBIDI_MIXED) {
    Visual.emplace_back(A, B);
    VisualRtl.push_back(Direction == UBIDI_RTL);
  } else if (Line && U_SUCCESS(E)) {
    int32_t Count = ubidi_countRuns(Line.get(), &E);
    for (int32_t V = 0; U_SUCCESS(E) && V < Count; ++V) {
      int32_t LS = 0, LL = 0;
      UBiDiDirection D = ubidi_getVisualRun(Line.get(), V, &LS, &LL);
      Visual.emplace_back(A + LS, A + LS + LL);
      VisualRtl.push_back(D == UBIDI_RTL);
    }
  }
  if (Visual.empty()) {
    Visual.emplace_back(A, B);
    VisualRtl.push_back(false);
  }
  // About a glyph and a box per code unit (more only where a face decomposes).
  L.Glyphs.reserve(size_t(B - A));
  L.Boxes.reserve(size_t(B - A));
  Starts.reserve(size_t(B - A));
  float X = 0;
  for (size_t V = 0; V < Visual.size(); ++V) {
    auto [VS, VE] = Visual[V];
    // The shaped runs inside this visual run, left to right.
    Runs.clear();
    for (const TShapedRun& R : P.Runs)
      if (R.End > VS && R.Start < VE) Runs.push_back(&R);
    if (VisualRtl[V]) std::reverse(Runs.begin(), Runs.end());
    for (const TShapedRun* R : Runs) {
      int32_t PS = std::max(VS, R->Start), PE = std::min(VE, R->End);
      if (std::find(L.Faces.begin(), L.Faces.end(), R->Face) == L.Faces.end()) L.Faces.push_back(R->Face);
      // Glyphs whose clusters rise one after another (a glyph per cluster, left to right):
      // each cluster ends where the next glyph of the piece starts, the last at PE. A
      // piece that is its whole run (a line of one run) finds that out as it places them,
      // and takes the general route after all when they do not rise.
      const std::vector<TShapedGlyph>& Gs = R->Glyphs;
      const bool WholeRun = PS == R->Start && PE == R->End;
      bool Rising = TakeShortcuts;
      for (size_t I = 1; Rising && !WholeRun && I < Gs.size(); ++I) Rising = Gs[I - 1].Cluster < Gs[I].Cluster;
      if (Rising) {
        size_t Lo = 0, Hi = Gs.size();
        if (!WholeRun) {
          Lo =
              size_t(std::partition_point(Gs.begin(), Gs.end(), [&](const TShapedGlyph& G) { return G.Cluster < PS; }) -
                     Gs.begin());
          Hi = size_t(std::partition_point(Gs.begin() + std::ptrdiff_t(Lo), Gs.end(),
                                           [&](const TShapedGlyph& G) { return G.Cluster < PE; }) -
                      Gs.begin());
        }
        // A box per glyph: no two glyphs of the piece share a cluster, and the pieces
        // before hold other clusters.
        const size_t Count = Hi - Lo, G0 = L.Glyphs.size(), B0 = L.Boxes.size();
        L.Glyphs.resize(G0 + Count);
        L.Boxes.resize(B0 + Count);
        TPlacedGlyph* PG = L.Glyphs.data() + G0;
        TCaretBox* PB = L.Boxes.data() + B0;
        const TFontFace* Face = R->Face.get();
        const bool Rtl = R->RightToLeft;
        const float X0 = X;
        bool Rose = true;
        for (size_t I = 0; I < Count; ++I) {
          const TShapedGlyph& G = Gs[Lo + I];
          const int32_t End = Lo + I + 1 < Hi ? Gs[Lo + I + 1].Cluster : PE;
          Rose &= G.Cluster < End;
          PG[I] = {Face, G.GlyphIndex, X + G.XOffset, G.YOffset};
          PB[I] = {G.Cluster + Offset, End + Offset, X, X + G.XAdvance, Rtl, false};
          X += G.XAdvance;
        }
        if (Rose) continue;
        L.Glyphs.resize(G0);
        L.Boxes.resize(B0);
        X = X0;
      }
      // Cluster starts inside the piece, to find where each cluster ends.
      Starts.clear();
      for (const TShapedGlyph& G : R->Glyphs)
        if (G.Cluster >= PS && G.Cluster < PE) Starts.push_back(G.Cluster);
      if (!std::is_sorted(Starts.begin(), Starts.end())) std::sort(Starts.begin(), Starts.end());
      Starts.erase(std::unique(Starts.begin(), Starts.end()), Starts.end());
      // Left to right the clusters come in order: the next one asked for is mostly the
      // one after the last.
      size_t Next = 0;
      auto EndOf = [&](int32_t C) {
        if (Next >= Starts.size() || Starts[Next] != C)
          Next = size_t(std::lower_bound(Starts.begin(), Starts.end(), C) - Starts.begin());
        ++Next;
        return Next < Starts.size() ? Starts[Next] : PE;
      };
      for (const TShapedGlyph& G : R->Glyphs) {
        if (G.Cluster < PS || G.Cluster >= PE) continue;
        L.Glyphs.push_back({R->Face.get(), G.GlyphIndex, X + G.XOffset, G.YOffset});
        if (!L.Boxes.empty() && L.Boxes.back().Start == G.Cluster + Offset) {
          L.Boxes.back().X1 += G.XAdvance;
        } else {
          L.Boxes.push_back({G.Cluster + Offset, EndOf(G.Cluster) + Offset, X, X + G.XAdvance, R->RightToLeft, false});
        }
        X += G.XAdvance;
      }
    }
  }
  // A shaped cluster may end inside a grapheme cluster (an emoji sequence the face has no
  // glyph for): boxes join until their edges are caret positions. They join in place; when
  // every unit starts a grapheme cluster, none joins.
  if (!P.UnitClusters && P.Graphemes.size() != P.Text.size() + 1) {
    size_t Kept = 0;
    for (size_t I = 0; I < L.Boxes.size(); ++I) {
      const TCaretBox Bx = L.Boxes[I];
      if (Kept > 0) {
        TCaretBox& J = L.Boxes[Kept - 1];
        int32_t Junction = J.End == Bx.Start ? J.End : J.Start == Bx.End ? J.Start : -1;
        if (Junction >= 0 && !std::binary_search(P.Graphemes.begin(), P.Graphemes.end(), Junction - Offset)) {
          J = {std::min(J.Start, Bx.Start), std::max(J.End, Bx.End), std::min(J.X0, Bx.X0),
               std::max(J.X1, Bx.X1),       J.RightToLeft,           false};
          continue;
        }
      }
      L.Boxes[Kept++] = Bx;
    }
    L.Boxes.resize(Kept);
  }
  L.Width = X;
  if (Hang) {
    float Hanging = P.Width(A, B) - P.VisibleWidth(A, B);
    L.Width = X - Hanging;
    // Right to left the hanging spaces end up on the left: the text starts after them.
    if (L.RightToLeft && Hanging > 0) {
      for (auto& G : L.Glyphs) G.X -= Hanging;
      for (auto& Bx : L.Boxes) {
        Bx.X0 -= Hanging;
        Bx.X1 -= Hanging;
      }
    }
  }
  return;
}

// Where each line of the paragraph ends: at line-break opportunities that keep its
// visible width within Room; a word wider than Room is cut between grapheme clusters.
std::vector<int32_t> WrapParagraph(const TShapedPara& P, float Room) {
  std::vector<int32_t> Ends;
  const int32_t N = int32_t(P.Text.size());
  std::vector<int32_t> Breaks = Boundaries(UBRK_LINE, P.Text);
  std::vector<int32_t> Graphemes;  // made when a word must be cut
  int32_t LS = 0, LastFit = -1;
  for (size_t I = 1; I < Breaks.size();) {
    int32_t B = Breaks[I];
    if (P.VisibleWidth(LS, B) <= Room + kFitSlack) {
      LastFit = B;
      ++I;
      continue;
    }
    if (LastFit > LS) {
      Ends.push_back(LastFit);
      LS = LastFit;
      continue;
    }
    if (Graphemes.empty()) Graphemes = Boundaries(UBRK_CHARACTER, P.Text);
    auto It = std::upper_bound(Graphemes.begin(), Graphemes.end(), LS);  // the first after LS
    int32_t Cut = *It;
    for (++It; It != Graphemes.end() && *It < B && P.Width(LS, *It) <= Room + kFitSlack; ++It) Cut = *It;
    Ends.push_back(Cut);
    LS = Cut;
  }
  if (LS < N || Ends.empty()) Ends.push_back(N);
  return Ends;
}

// The points of a path made as TPathData's MoveTo, LineTo, CurveTo and ClosePath make
// them, without a call and a change notice per point: a row of text has thousands.
struct TPathPoints {
  std::vector<TPathPoint> List;  // the points made are [0, Count); the rest is room
  size_t Count = 0;
  size_t FigureStart = SIZE_MAX;  // the last MoveTo; kFindStart: look for it when needed
  static constexpr size_t kFindStart = SIZE_MAX - 1;

  void Reserve(size_t N) { Room(N); }
  void MoveTo(const TPointF& P) {
    Room(1);
    FigureStart = Count;
    List[Count++] = {TPathPointKind::MoveTo, P};
  }
  void LineTo(const TPointF& P) {
    if (Count == 0) MoveTo({});
    Room(1);
    List[Count++] = {TPathPointKind::LineTo, P};
  }
  void CurveTo(const TPointF& C1, const TPointF& C2, const TPointF& P) {
    if (Count == 0) MoveTo({});
    Room(3);
    List[Count++] = {TPathPointKind::CurveTo, C1};
    List[Count++] = {TPathPointKind::CurveTo, C2};
    List[Count++] = {TPathPointKind::CurveTo, P};
  }
  void ClosePath() {
    if (Count == 0 || List[Count - 1].Kind == TPathPointKind::Close) return;
    Room(1);
    if (FigureStart == kFindStart) {
      FigureStart = Count;
      while (FigureStart-- > 0 && List[FigureStart].Kind != TPathPointKind::MoveTo) {
      }
    }
    const TPointF Start = FigureStart == SIZE_MAX ? TPointF() : List[FigureStart].Point;
    List[Count++] = {TPathPointKind::Close, Start};
  }
  // A glyph's outline moved by (X, Y), as the calls above would make it point by point
  // (AddOutlines' loop). A face's figures start with a move and close at their start, so
  // the outline is the same points moved, written in one pass.
  void AddOutline(const TGlyphPath& O, float X, float Y) {
    static_assert(
        sizeof(TGlyphPathPoint) == sizeof(TPathPoint) && uint8_t(gpvMoveTo) == uint8_t(TPathPointKind::MoveTo) &&
        uint8_t(gpvLineTo) == uint8_t(TPathPointKind::LineTo) &&
        uint8_t(gpvCurveTo) == uint8_t(TPathPointKind::CurveTo) && uint8_t(gpvClose) == uint8_t(TPathPointKind::Close));
    const size_t N = O.size();
    if (N == 0) return;
    Room(N);
    TPathPoint* D = List.data() + Count;
    for (size_t I = 0; I < N; ++I) {
      D[I] = std::bit_cast<TPathPoint>(O[I]);  // the same kind and point
      D[I].Point.X += X;
      D[I].Point.Y += Y;
    }
    Count += N;
    FigureStart = kFindStart;  // the outline's last move, found if a close follows
  }
  std::vector<TPathPoint> Take() {
    List.resize(Count);
    return std::move(List);
  }

 private:
  void Room(size_t N) {
    if (List.size() < Count + N) List.resize(std::max(Count + N, 2 * List.size()));
  }
};

// The outlines for a canvas that fills glyph outlines where they lie (TCanvasAggPas): each
// glyph's kept outline pointed at with its place, the underline and strike-out bars made
// as outlines of their own, in the order of the path AddOutlines makes.
struct TPlacedOutlines {
  std::vector<TPlacedGlyphOutline>& List;
  std::list<TGlyphPath>& Bars;  // a list: List points into it as it grows

  void AddOutline(const TGlyphPath& O, float X, float Y) { List.push_back({&O, X, Y}); }
  void MoveTo(const TPointF& P) {
    Bars.emplace_back().push_back({gpvMoveTo, P});
    List.push_back({&Bars.back(), 0, 0});
  }
  void LineTo(const TPointF& P) { Bars.back().push_back({gpvLineTo, P}); }
  void ClosePath() { Bars.back().push_back({gpvClose, Bars.back().front().Point}); }
};

// ---------------------------------------------------------------------------
// The HarfBuzz layout class
// ---------------------------------------------------------------------------

class TTextLayoutHarfBuzz : public TTextLayout {
 public:
  using TTextLayout::TTextLayout;

 protected:
  void DoRenderLayout() override;
  void DoDrawLayout(TCanvas* ACanvas) override;
  void DoConvertToPath(TPathData& APath) override;
  TRectF DoGetTextRect() override { return FTextRect; }
  int32_t DoPositionAtPoint(const TPointF& APoint) override;
  TRegion DoRegionForRange(const TTextRange& ARange) override;

 private:
  // [A, B) of the paragraph at PS cut to fit Room with an ellipsis, which stands for the
  // text up to HiddenEnd. Force: the ellipsis is shown even when the whole line fits.
  TLine TrimmedLine(const TShapedPara& P, int32_t PS, int32_t A, int32_t B, float Room, bool Force, int32_t HiddenEnd);
  // Caret positions of the box from Start to End, with their x on the line.
  void BoxStops(const TCaretBox& B, std::vector<std::pair<int32_t, float>>& Out) const;
  TPointF LineOrigin(const TLine& L) const { return {TopLeft().X + L.Left, TopLeft().Y + FOffsetY + L.Top}; }
  // Appends the glyph outlines and the underline and strike-out bars to APath (a
  // TPathData or a TPathPoints).
  template <typename TSink>
  void AddOutlines(TSink& APath) const;

  TFontFaceRef FPrimary;
  TFontSpec FSpec;
  std::vector<TLine> FLines;
  std::unique_ptr<TPathData> FPath;  // the outlines RenderLayout fills, made on its first call
  // The same outlines placed, for a canvas that fills them where they lie; made on the
  // first such call.
  std::vector<TPlacedGlyphOutline> FPlaced;
  std::list<TGlyphPath> FBars;
  bool FPlacedValid = false;
  // The caret stops of the text, found when a point or a range is first asked about
  // (a list row is laid out and drawn, never hit-tested).
  std::vector<int32_t> FStops;
  bool FStopsValid = false;
  void NeedStops() {
    if (FStopsValid) return;
    FStops = CaretStops();
    FStopsValid = true;
  }
  TRectF FTextRect;
  float FOffsetY = 0;  // the first line's top inside MaxSize, from TopLeft
};

TLine TTextLayoutHarfBuzz::TrimmedLine(const TShapedPara& P, int32_t PS, int32_t A, int32_t B, float Room, bool Force,
                                       int32_t HiddenEnd) {
  std::vector<TShapedGlyph> Dots;
  FPrimary->Shape(std::u16string_view(&kEllipsis, 1), 0, 1, false, "", Dots);
  float DotsWidth = 0;
  for (auto& G : Dots) DotsWidth += G.XAdvance;
  // Where the kept text may end: before a word (word trimming) or a cluster.
  std::vector<int32_t> Cuts;
  auto Collect = [&](UBreakIteratorType Type) {
    Cuts.clear();
    for (int32_t C : Boundaries(Type, P.Text))
      if (C >= A && C <= B && (Force || C < B) && P.VisibleWidth(A, C) + DotsWidth <= Room + kFitSlack)
        Cuts.push_back(C);
  };
  if (Trimming() == TTextTrimming::Word) Collect(UBRK_LINE);
  if (Cuts.empty() || (Cuts.back() == A && Trimming() == TTextTrimming::Word)) Collect(UBRK_CHARACTER);
  int32_t Keep = Cuts.empty() ? A : Cuts.back();
  while (Keep > A && IsSpaceUnit(P.Text[size_t(Keep) - 1])) --Keep;
  // The kept text and the ellipsis, shaped as a paragraph of the same direction.
  String S(P.Text.substr(size_t(A), size_t(Keep - A)));
  S += kEllipsis;
  TShapedPara T = ShapeParagraph(S, P.Level, FSpec, FPrimary);
  TLine L;
  BuildLine(T, 0, int32_t(S.size()), PS + A, false, L);
  for (auto& Bx : L.Boxes)
    if (Bx.End == PS + A + int32_t(S.size())) {
      Bx.End = HiddenEnd;
      Bx.Whole = true;
    }
  L.End = HiddenEnd;
  return L;
}

void TTextLayoutHarfBuzz::DoRenderLayout() {
  // The new lines are made in the lines before, taking their room; those left over are
  // let go of at the end.
  size_t Lines = 0;
  FPath.reset();
  FPlaced.clear();
  FBars.clear();
  FPlacedValid = false;
  FStops.clear();
  FStopsValid = false;
  // A new text in the same font keeps the face: finding it again gives the same one.
  if (!FPrimary || FontChangedSinceLayout()) {
    const TFont& Font = *this->Font();
    FSpec = {Font.Family(), Font.Style(), float(Font.Size())};
    FPrimary = FSpec.Size > 0 ? TFontFaces::Find(FSpec.Family, FSpec.Style, FSpec.Size) : nullptr;
  }
  const std::u16string_view Text = this->Text();
  float LineHeight = 0, Ascent = 0;
  if (FPrimary) {
    const TFontFaceMetrics& M = FPrimary->Metrics();
    LineHeight = M.Ascent + M.Descent + M.LineGap;
    Ascent = M.Ascent + M.LineGap / 2;
  }
  const float RoomX = MaxSize().X, RoomY = MaxSize().Y;
  const bool Trim = Trimming() != TTextTrimming::None;
  // With trimming, lines below the room are dropped and the last one shown says so.
  size_t MaxLines = SIZE_MAX;
  if (Trim && LineHeight > 0) MaxLines = std::max<size_t>(1, size_t(std::floor((RoomY + kFitSlack) / LineHeight)));
  auto MoreTextAfter = [&](size_t I) {
    for (; I < Text.size(); ++I)
      if (!IsSpaceUnit(Text[I]) && !ParagraphSeparatorLength(Text, I)) return true;
    return false;
  };
  const UBiDiLevel Base = RightToLeft() ? 1 : UBIDI_DEFAULT_LTR;
  // The paragraphs are shaped into the thread's paragraph, which keeps its room for the
  // next layout; it lets go of its faces and bidi state when the lines are made.
  thread_local TShapedPara Kept;
  thread_local bool KeptInUse = false;
  const bool UseKept = !KeptInUse;
  std::optional<TShapedPara> Own;
  TShapedPara& P = UseKept ? Kept : Own.emplace();
  KeptInUse = true;
  struct TRelease {
    TShapedPara& P;
    bool UsedKept;
    ~TRelease() {
      ReleaseRuns(P);
      P.Bidi.reset();
      if (UsedKept) KeptInUse = false;
    }
  } Release{P, UseKept};
  // Only LF, VT, FF, CR, NEL and the two Unicode separators end a paragraph.
  auto EndsParagraph = [&](size_t I) {
    const char16_t C = Text[I];
    return (C <= 0x0D || C == 0x0085 || C >= 0x2028) && ParagraphSeparatorLength(Text, I) > 0;
  };
  // A text of printable ASCII is one paragraph: no separator to look for.
  const TAsciiScan Plain = TakeShortcuts ? ScanAscii(Text) : TAsciiScan();
  size_t PS = 0;
  while (Lines < MaxLines) {
    size_t PE = Plain.Printable ? Text.size() : PS;
    while (PE < Text.size() && !EndsParagraph(PE)) ++PE;
    const std::u16string_view Para = Text.substr(PS, PE - PS);
    ShapeParagraph(P, Para, Base, FSpec, FPrimary, Plain.Printable ? &Plain : nullptr);
    // Where the paragraph's lines end: a paragraph that is not wrapped is one line.
    std::vector<int32_t> WrapEnds;
    if (WordWrap() && !Para.empty()) WrapEnds = WrapParagraph(P, RoomX);
    const int32_t Whole = int32_t(Para.size());
    const std::span<const int32_t> Ends = WrapEnds.empty() ? std::span<const int32_t>(&Whole, 1) : WrapEnds;
    int32_t LS = 0;
    for (size_t I = 0; I < Ends.size() && Lines < MaxLines; ++I) {
      int32_t LE = Ends[I];
      bool Last = Lines + 1 == MaxLines && (I + 1 < Ends.size() || MoreTextAfter(PE));
      bool Wrapped = I + 1 < Ends.size();
      TLine& L = Lines < FLines.size() ? FLines[Lines] : FLines.emplace_back();
      ++Lines;
      BuildLine(P, LS, LE, int32_t(PS), Wrapped, L);
      if (Trim && (Last || L.Width > RoomX + kFitSlack))
        L = TrimmedLine(P, int32_t(PS), LS, LE, RoomX, Last, Last ? int32_t(Text.size()) : int32_t(PS) + LE);
      LS = LE;
    }
    if (PE >= Text.size()) break;
    PS = PE + size_t(ParagraphSeparatorLength(Text, PE));
  }
  FLines.resize(Lines);
  // Lines stacked from the top; each placed across by the horizontal alignment.
  for (size_t I = 0; I < FLines.size(); ++I) {
    TLine& L = FLines[I];
    L.Top = float(I) * LineHeight;
    L.Height = LineHeight;
    L.Ascent = Ascent;
    TTextAlign H = HorizontalAlign();
    if (RightToLeft() && H != TTextAlign::Center)
      H = H == TTextAlign::Leading ? TTextAlign::Trailing : TTextAlign::Leading;
    L.Left = H == TTextAlign::Leading ? 0 : H == TTextAlign::Center ? (RoomX - L.Width) / 2 : RoomX - L.Width;
  }
  const float Height = float(FLines.size()) * LineHeight;
  TTextAlign V = VerticalAlign();
  FOffsetY = V == TTextAlign::Leading ? 0 : V == TTextAlign::Center ? (RoomY - Height) / 2 : RoomY - Height;
  float Left = FLines.empty() ? 0 : FLines[0].Left, Right = Left;
  for (const TLine& L : FLines) {
    Left = std::min(Left, L.Left);
    Right = std::max(Right, L.Left + L.Width);
  }
  FTextRect = TRectF(TopLeft().X + Left, TopLeft().Y + FOffsetY, TopLeft().X + Right, TopLeft().Y + FOffsetY + Height);
}

template <typename TSink>
void TTextLayoutHarfBuzz::AddOutlines(TSink& APath) const {
  const TFontStyles Style = FSpec.Style;
  // A sink that can make room for all the points gets the glyphs' outlines first, so that
  // it does so once.
  constexpr bool Reserves = requires(size_t N) { APath.Reserve(N); };
  std::vector<const TGlyphPath*> Outlines;
  if constexpr (Reserves) {
    size_t Count = 0;
    for (const TLine& L : FLines)
      for (const TPlacedGlyph& G : L.Glyphs) {
        Outlines.push_back(&G.Face->GlyphPath(G.Glyph, false));
        Count += Outlines.back()->size();
      }
    APath.Reserve(Count + 1 + 10 * FLines.size());
  } else if constexpr (requires { APath.List.reserve(size_t()); }) {
    size_t Count = 0;
    for (const TLine& L : FLines) Count += L.Glyphs.size();
    APath.List.reserve(Count);
  }
  auto Next = Outlines.begin();
  for (const TLine& L : FLines) {
    TPointF O = LineOrigin(L);
    const float Baseline = O.Y + L.Ascent;
    for (const TPlacedGlyph& G : L.Glyphs) {
      const float X = O.X + G.X, Y = Baseline + G.Y;
      const TGlyphPath& Outline = Reserves ? **Next++ : G.Face->GlyphPath(G.Glyph, false);
      if constexpr (requires { APath.AddOutline(Outline, X, Y); }) {
        APath.AddOutline(Outline, X, Y);
      } else {
        auto At = [&](size_t I) { return TPointF{Outline[I].Point.X + X, Outline[I].Point.Y + Y}; };
        for (size_t I = 0; I < Outline.size(); ++I) {
          switch (Outline[I].Verb) {
            case gpvMoveTo: APath.MoveTo(At(I)); break;
            case gpvLineTo: APath.LineTo(At(I)); break;
            case gpvCurveTo:  // three points: two controls, the end
              if (I + 2 < Outline.size()) APath.CurveTo(At(I), At(I + 1), At(I + 2));
              I += 2;
              break;
            case gpvClose: APath.ClosePath(); break;
          }
        }
      }
    }
    if (!FPrimary || L.Boxes.empty() || !(Style.Contains(fsUnderline) || Style.Contains(fsStrikeOut))) continue;
    float X0 = L.Boxes.front().X0, X1 = X0;
    for (const TCaretBox& B : L.Boxes) {
      X0 = std::min(X0, B.X0);
      X1 = std::max(X1, B.X1);
    }
    const TFontFaceMetrics& M = FPrimary->Metrics();
    auto Bar = [&](float Top, float Thickness) {
      const float Bottom = Top + std::max(Thickness, 1.0f);
      APath.MoveTo({O.X + X0, Top});
      APath.LineTo({O.X + X1, Top});
      APath.LineTo({O.X + X1, Bottom});
      APath.LineTo({O.X + X0, Bottom});
      APath.ClosePath();
    };
    if (Style.Contains(fsUnderline)) Bar(Baseline + M.UnderlinePosition, M.UnderlineThickness);
    if (Style.Contains(fsStrikeOut)) Bar(Baseline - M.StrikeoutPosition, M.StrikeoutThickness);
  }
}

void TTextLayoutHarfBuzz::DoConvertToPath(TPathData& APath) { AddOutlines(APath); }

void TTextLayoutHarfBuzz::DoDrawLayout(TCanvas* ACanvas) {
  if (!ACanvas || FLines.empty()) return;
  // The software canvas fills the kept outlines where they lie: the same pixels as the
  // path below, without copying every outline's points into it.
  if (auto* Agg = dynamic_cast<TCanvasAggPas*>(ACanvas)) {
    if (!FPlacedValid) {
      TPlacedOutlines Sink{FPlaced, FBars};
      AddOutlines(Sink);
      FPlacedValid = true;
    }
    Agg->FillGlyphOutlines(FPlaced, Opacity(), Color());
    return;
  }
  if (!FPath) {
    TPathPoints Points;
    AddOutlines(Points);
    FPath = std::make_unique<TPathData>();
    FPath->SetPointList(Points.Take());
  }
  if (FPath->IsEmpty()) return;
  TBrush Brush(TBrushKind::Solid, Color());
  ACanvas->FillPath(FPath.get(), Opacity(), &Brush);
}

void TTextLayoutHarfBuzz::BoxStops(const TCaretBox& B, std::vector<std::pair<int32_t, float>>& Out) const {
  // A box holding several clusters (a ligature) shares its width among them.
  std::vector<int32_t> Stops;
  if (!B.Whole)
    Stops.assign(std::lower_bound(FStops.begin(), FStops.end(), B.Start),
                 std::upper_bound(FStops.begin(), FStops.end(), B.End));
  if (Stops.empty() || Stops.front() != B.Start) Stops.insert(Stops.begin(), B.Start);
  if (Stops.back() != B.End) Stops.push_back(B.End);
  const float Span = float(B.End - B.Start);
  for (int32_t S : Stops) {
    float T = Span > 0 ? float(S - B.Start) / Span : 0;
    Out.emplace_back(S, B.RightToLeft ? B.X1 - T * (B.X1 - B.X0) : B.X0 + T * (B.X1 - B.X0));
  }
}

int32_t TTextLayoutHarfBuzz::DoPositionAtPoint(const TPointF& APoint) {
  if (FLines.empty()) return 0;
  NeedStops();
  const TLine* L = &FLines.back();
  for (const TLine& Each : FLines)
    if (APoint.Y < LineOrigin(Each).Y + Each.Height) {
      L = &Each;
      break;
    }
  if (L->Boxes.empty()) return L->Start;
  const float X = APoint.X - LineOrigin(*L).X;
  // The nearest edge of the cluster under the point: where runs of both directions meet,
  // one x is the edge of two positions, and the cluster hit decides between them.
  std::vector<std::pair<int32_t, float>> Stops;
  for (const TCaretBox& B : L->Boxes)
    if (X >= B.X0 && X < B.X1) BoxStops(B, Stops);
  if (Stops.empty())
    for (const TCaretBox& B : L->Boxes) BoxStops(B, Stops);
  int32_t Best = L->Start;
  float BestDist = INFINITY;
  for (auto [Pos, SX] : Stops) {
    float D = std::fabs(SX - X);
    if (D < BestDist) {
      BestDist = D;
      Best = Pos;
    }
  }
  return Best;
}

TRegion TTextLayoutHarfBuzz::DoRegionForRange(const TTextRange& ARange) {
  TRegion R;
  if (FLines.empty()) return R;
  NeedStops();
  const int32_t A = ARange.Pos, B = ARange.Pos + std::max(ARange.Length, 0);
  if (ARange.Length <= 0) {
    // The caret: on the line that starts at the position, else the one that ends there.
    const TLine* L = nullptr;
    for (const TLine& Each : FLines)
      if (A >= Each.Start && A <= Each.End) {
        L = &Each;
        if (A < Each.End) break;
      }
    if (!L) L = A < FLines.front().Start ? &FLines.front() : &FLines.back();
    TPointF O = LineOrigin(*L);
    // Past the line's text (hidden by trimming): its end; before it: its start.
    float X = (A >= L->End) != L->RightToLeft ? L->Width : 0;
    std::vector<std::pair<int32_t, float>> Stops;
    for (const TCaretBox& Bx : L->Boxes) BoxStops(Bx, Stops);
    bool Found = false;
    for (auto [Pos, SX] : Stops)
      if (Pos == A) {
        X = SX;
        Found = true;
        break;
      }
    // Inside the text an ellipsis stands for: after the ellipsis.
    for (const TCaretBox& Bx : L->Boxes)
      if (!Found && A > Bx.Start && A < Bx.End) X = Bx.RightToLeft ? Bx.X0 : Bx.X1;
    R.push_back(TRectF(O.X + X, O.Y, O.X + X, O.Y + L->Height));
    return R;
  }
  for (const TLine& L : FLines) {
    if (L.End <= A || L.Start >= B) continue;
    TPointF O = LineOrigin(L);
    for (const TCaretBox& Bx : L.Boxes) {
      int32_t S = std::max(A, Bx.Start), E = std::min(B, Bx.End);
      if (S >= E) continue;
      std::vector<std::pair<int32_t, float>> Stops;
      BoxStops(Bx, Stops);
      float XS = Bx.X0, XE = Bx.X1;
      for (auto [Pos, SX] : Stops) {
        if (Pos == S) XS = SX;
        if (Pos == E) XE = SX;
      }
      float X0 = O.X + std::min(XS, XE), X1 = O.X + std::max(XS, XE);
      if (!R.empty() && R.back().Top == O.Y && std::fabs(R.back().Right - X0) < kFitSlack)
        R.back().Right = X1;
      else if (!R.empty() && R.back().Top == O.Y && std::fabs(R.back().Left - X1) < kFitSlack)
        R.back().Left = X0;
      else
        R.push_back(TRectF(X0, O.Y, X1, O.Y + L.Height));
    }
  }
  return R;
}

const TTextLayoutClassRec& HarfBuzzClass() {
  static const TTextLayoutClassRec C{u"TTextLayoutHarfBuzz",
                                     [](TCanvas* ACanvas) { return std::make_unique<TTextLayoutHarfBuzz>(ACanvas); }};
  return C;
}

// Layout classes by canvas class. RegistryLock guards it.
std::mutex& RegistryLock() {
  static std::mutex M;
  return M;
}
std::vector<std::pair<TCanvasClass, TTextLayoutClass>>& Registry() {
  static std::vector<std::pair<TCanvasClass, TTextLayoutClass>> R;
  return R;
}

}  // namespace

void SetTextLayoutShortcuts(bool Enabled) noexcept { TakeShortcuts = Enabled; }

// ---------------------------------------------------------------------------
// TTextLayout
// ---------------------------------------------------------------------------

TTextLayout::TTextLayout(TCanvas* ACanvas) : FCanvas(ACanvas), FFont(std::make_unique<TFont>()) {
  if (ACanvas) FFont->Assign(ACanvas->Font());
  FFont->OnChanged = [this](TObject*) {
    FFontChanged = true;
    Changed();
  };
}

TTextLayout::~TTextLayout() = default;

void TTextLayout::BeginUpdate() { ++FUpdating; }

void TTextLayout::EndUpdate() {
  assert(FUpdating > 0 && "EndUpdate without BeginUpdate");
  if (FUpdating > 0 && --FUpdating == 0) UpdateLayout();
}

void TTextLayout::Changed() { FNeedUpdate = true; }

void TTextLayout::UpdateLayout() {
  if (FUpdating > 0 || !FNeedUpdate) return;
  FNeedUpdate = false;
  DoRenderLayout();
  FFontChanged = false;
}

void TTextLayout::RenderLayout(TCanvas* ACanvas) {
  UpdateLayout();
  DoDrawLayout(ACanvas ? ACanvas : FCanvas);
}

void TTextLayout::ConvertToPath(TPathData& APath) {
  UpdateLayout();
  DoConvertToPath(APath);
}

int32_t TTextLayout::PositionAtPoint(const TPointF& APoint, bool RoundToWord) {
  UpdateLayout();
  int32_t P = DoPositionAtPoint(APoint);
  if (RoundToWord && P > 0) {
    std::vector<int32_t> W = Boundaries(UBRK_WORD, FText);
    P = *std::prev(std::upper_bound(W.begin(), W.end(), P));
  }
  return P;
}

TRegion TTextLayout::RegionForRange(const TTextRange& ARange, bool RoundToWord) {
  UpdateLayout();
  TTextRange R = ARange;
  if (RoundToWord && !FText.empty()) {
    std::vector<int32_t> W = Boundaries(UBRK_WORD, FText);
    int32_t A = *std::prev(std::upper_bound(W.begin(), W.end(), std::max(R.Pos, 0)));
    auto EndIt = std::lower_bound(W.begin(), W.end(), R.Pos + std::max(R.Length, 0));
    int32_t B = EndIt == W.end() ? W.back() : *EndIt;
    R = TTextRange(A, B - A);
  }
  return DoRegionForRange(R);
}

std::vector<int32_t> TTextLayout::CaretStops() const { return Boundaries(UBRK_CHARACTER, FText); }

std::vector<int32_t> TTextLayout::WordStops() const { return Boundaries(UBRK_WORD, FText); }

int32_t TTextLayout::NextCaretPosition(int32_t APosition) const {
  std::vector<int32_t> S = CaretStops();
  auto It = std::upper_bound(S.begin(), S.end(), APosition);
  return It == S.end() ? S.back() : *It;
}

int32_t TTextLayout::PriorCaretPosition(int32_t APosition) const {
  std::vector<int32_t> S = CaretStops();
  auto It = std::lower_bound(S.begin(), S.end(), APosition);
  return It == S.begin() ? 0 : *std::prev(It);
}

TRectF TTextLayout::TextRect() {
  UpdateLayout();
  return DoGetTextRect();
}

float TTextLayout::TextWidth() { return TextRect().Width(); }
float TTextLayout::TextHeight() { return TextRect().Height(); }

void TTextLayout::SetText(const String& Value) {
  if (Assigned(FText, Value)) Changed();
}

void TTextLayout::SetFont(TFont* Value) {
  if (Value && !FFont->Equals(*Value)) FFont->Assign(Value);
}

void TTextLayout::SetColor(TAlphaColor Value) { FColor = Value; }
void TTextLayout::SetOpacity(float Value) { FOpacity = Value; }

void TTextLayout::SetTopLeft(const TPointF& Value) {
  if (Assigned(FTopLeft, Value)) Changed();
}
void TTextLayout::SetMaxSize(const TPointF& Value) {
  if (Assigned(FMaxSize, Value)) Changed();
}
void TTextLayout::SetWordWrap(bool Value) {
  if (Assigned(FWordWrap, Value)) Changed();
}
void TTextLayout::SetHorizontalAlign(TTextAlign Value) {
  if (Assigned(FHorizontalAlign, Value)) Changed();
}
void TTextLayout::SetVerticalAlign(TTextAlign Value) {
  if (Assigned(FVerticalAlign, Value)) Changed();
}
void TTextLayout::SetTrimming(TTextTrimming Value) {
  if (Assigned(FTrimming, Value)) Changed();
}
void TTextLayout::SetRightToLeft(bool Value) {
  if (Assigned(FRightToLeft, Value)) Changed();
}

// ---------------------------------------------------------------------------
// TTextLayoutManager
// ---------------------------------------------------------------------------

void TTextLayoutManager::RegisterTextLayout(TTextLayoutClass AClass, TCanvasClass ACanvasClass) {
  std::lock_guard<std::mutex> G(RegistryLock());
  auto& R = Registry();
  for (auto& [C, L] : R)
    if (C == ACanvasClass) {
      L = AClass;
      return;
    }
  R.emplace_back(ACanvasClass, AClass);
}

void TTextLayoutManager::UnregisterTextLayout(TTextLayoutClass AClass) {
  std::lock_guard<std::mutex> G(RegistryLock());
  auto& R = Registry();
  R.erase(std::remove_if(R.begin(), R.end(), [&](const auto& E) { return E.second == AClass; }), R.end());
}

TTextLayoutClass TTextLayoutManager::TextLayoutByCanvas(TCanvasClass ACanvasClass) {
  std::lock_guard<std::mutex> G(RegistryLock());
  for (const auto& [C, L] : Registry())
    if (C == ACanvasClass) return L;
  return &HarfBuzzClass();
}

TTextLayoutClass TTextLayoutManager::DefaultTextLayout() { return &HarfBuzzClass(); }

// ---------------------------------------------------------------------------
// The canvas's text operations
// ---------------------------------------------------------------------------

namespace {

// What a layout of the canvas's text operations was made from.
struct TCanvasLayoutKey {
  String Text;
  String Family;
  float Size = 0;
  TFontStyles Style;
  TRectF Rect;
  bool WordWrap = false;
  bool RightToLeft = false;
  TTextAlign Horz = TTextAlign::Leading;
  TTextAlign Vert = TTextAlign::Leading;
  bool operator==(const TCanvasLayoutKey&) const = default;
};

// Controls measure a text and then draw it, and draw it again on every paint: each thread
// keeps the layouts of the default class it made last (a form's worth of labels), most
// recent at the back.
constexpr size_t kCachedCanvasLayouts = 64;

struct TCanvasLayouts {
  std::vector<std::pair<TCanvasLayoutKey, std::unique_ptr<TTextLayout>>> Entries;
};

void Configure(TTextLayout& L, const TCanvasLayoutKey& K, TFont* Font) {
  L.BeginUpdate();
  L.SetFont(Font);
  L.SetTopLeft(K.Rect.TopLeft());
  L.SetMaxSize({K.Rect.Width(), K.Rect.Height()});
  L.SetText(K.Text);
  L.SetWordWrap(K.WordWrap);
  L.SetHorizontalAlign(K.Horz);
  L.SetVerticalAlign(K.Vert);
  L.SetRightToLeft(K.RightToLeft);
  L.EndUpdate();
}

// A layout of the canvas's class for AText in ARect with the canvas's font: one of the
// thread's kept layouts for the default class, else a new one that Own holds.
TTextLayout* CanvasLayout(TCanvas& C, const TRectF& ARect, const String& AText, bool WordWrap, TFillTextFlags Flags,
                          TTextAlign ATextAlign, TTextAlign AVTextAlign, std::unique_ptr<TTextLayout>& Own) {
  TCanvasLayoutKey K{AText,
                     C.Font()->Family(),
                     C.Font()->Size(),
                     C.Font()->Style(),
                     ARect,
                     WordWrap,
                     Flags.Contains(TFillTextFlag::RightToLeft),
                     ATextAlign,
                     AVTextAlign};
  TTextLayoutClass Class = TTextLayoutManager::TextLayoutByCanvas(C.CanvasClass());
  if (Class != TTextLayoutManager::DefaultTextLayout()) {
    Own = Class->Create(&C);
    Configure(*Own, K, C.Font());
    return Own.get();
  }
  thread_local TCanvasLayouts Kept;
  auto& E = Kept.Entries;
  for (size_t I = E.size(); I-- > 0;)
    if (E[I].first == K) {
      std::rotate(E.begin() + std::ptrdiff_t(I), E.begin() + std::ptrdiff_t(I) + 1, E.end());
      return E.back().second.get();
    }
  if (E.size() >= kCachedCanvasLayouts) E.erase(E.begin());
  // Made without the canvas: a kept layout may outlive it, and draws on the canvas given.
  std::unique_ptr<TTextLayout> L = Class->Create(nullptr);
  Configure(*L, K, C.Font());
  E.emplace_back(std::move(K), std::move(L));
  return E.back().second.get();
}

}  // namespace

void TCanvas::FillText(const TRectF& ARect, const String& AText, bool WordWrap, float AOpacity, TFillTextFlags Flags,
                       TTextAlign ATextAlign, TTextAlign AVTextAlign) {
  const TBrush* Brush = Fill()->Effective();
  if (AText.empty() || !Brush || Brush->Kind() == TBrushKind::None) return;
  std::unique_ptr<TTextLayout> Own;
  TTextLayout* L = CanvasLayout(*this, ARect, AText, WordWrap, Flags, ATextAlign, AVTextAlign, Own);
  if (Brush->Kind() == TBrushKind::Solid) {
    L->SetColor(Brush->Color());
    L->SetOpacity(AOpacity);
    L->RenderLayout(this);
    return;
  }
  // Gradients and bitmaps fill the glyph outlines as they would any path.
  TPathData Path;
  L->ConvertToPath(Path);
  FillPath(&Path, AOpacity, Brush);
}

void TCanvas::MeasureText(TRectF& ARect, const String& AText, bool WordWrap, TFillTextFlags Flags,
                          TTextAlign ATextAlign, TTextAlign AVTextAlign) {
  std::unique_ptr<TTextLayout> Own;
  ARect = CanvasLayout(*this, ARect, AText, WordWrap, Flags, ATextAlign, AVTextAlign, Own)->TextRect();
}

float TCanvas::TextWidth(const String& AText) {
  TRectF R(0, 0, 10000, 10000);
  MeasureText(R, AText, false, {}, TTextAlign::Leading, TTextAlign::Leading);
  return R.Width();
}

float TCanvas::TextHeight(const String& AText) {
  TRectF R(0, 0, 10000, 10000);
  MeasureText(R, AText, false, {}, TTextAlign::Leading, TTextAlign::Leading);
  return R.Height();
}
