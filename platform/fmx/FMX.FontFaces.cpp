#include "FMX.FontFaces.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include <hb-aat.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>

#include "System.SysUtils.h"
#include "Text.Faces.h"
#include "Text.Outlines.h"

namespace {

// HarfBuzz positions are integers: the font's scale is this many units per pixel.
constexpr int32_t kHbUnitsPerPixel = 1024;
// The width of a tab in spaces.
constexpr int32_t kTabSpaces = 4;
// Faces kept for sizes nobody uses any more, before the unused ones are dropped.
constexpr size_t kMaxCachedFaces = 256;

// ---------------------------------------------------------------------------
// Shaping Latin text word by word
// ---------------------------------------------------------------------------
//
// List rows and captions repeat their words ("Amazing", "grace", "Hymn"), and HarfBuzz
// pays a fixed price per call besides its price per character. When none of a face's
// substitution and positioning rules (GSUB, GPOS and the old kern table) can take a given
// glyph, that glyph comes out of HarfBuzz as the character's own glyph with its own
// advance, whatever stands around it, and the text on either side of it is shaped as if
// it were not there. Such a glyph is "free". When the space is free, left-to-right text of
// the Latin characters below is cut at every free character: the free ones are written
// straight from a table, the words between them are shaped once and kept per face.
// Everything else is shaped whole.
//
// Row numbers are new words all the time ("1234:"). A rule that attaches marks to the
// glyph before them never meets simple text when none of its marks is a simple
// character's glyph, so it takes none of them: DejaVu Sans's digits are free although
// they carry marks. When the only rules that take a character are pair adjustments that
// move the first glyph of a pair alone (GPOS pair positioning without a second value; the
// old kern table), each glyph of a word made of such characters is placed as it is alone,
// moved by what each pair it belongs to does when shaped alone. Such a word is put
// together from the face's kept singles and pairs instead of being shaped.

// The characters taken that way: printable ASCII and Latin-1, Latin Extended-A and -B,
// without the soft hyphen (HarfBuzz hides it). None of them combines or is a control.
constexpr char16_t kSimpleFirst = 0x20, kSimpleEnd = 0x250;
constexpr bool IsSimpleUnit(char16_t C) {
  return C >= kSimpleFirst && C < kSimpleEnd && (C < 0x7F || C >= 0xA0) && C != 0xAD;
}
// Words kept per face, about the least recently used dropped first; longer words are shaped
// each time.
constexpr size_t kWordStoreSize = 2048;
constexpr size_t kMaxStoredWord = 40;

uint16_t Be16(const uint8_t* P) { return uint16_t(P[0] << 8 | P[1]); }

// Whether any of Lookups of the GSUB or GPOS table may step over base glyphs
// (IgnoreBaseGlyphs), which would let a rule reach across a free glyph. Unreadable counts
// as yes.
bool LookupsSkipBases(hb_face_t* Face, hb_tag_t Table, hb_set_t* Lookups) {
  if (hb_set_is_empty(Lookups)) return false;
  hb_blob_t* Blob = hb_face_reference_table(Face, Table);
  unsigned Len = 0;
  const auto* D = reinterpret_cast<const uint8_t*>(hb_blob_get_data(Blob, &Len));
  bool Skips = true;
  if (D && Len >= 10) {
    const size_t List = Be16(D + 8);
    if (List + 2 <= Len) {
      const size_t Count = Be16(D + List);
      Skips = false;
      for (hb_codepoint_t I = HB_SET_VALUE_INVALID; !Skips && hb_set_next(Lookups, &I);) {
        const size_t At = List + 2 + 2 * size_t(I);
        if (I >= Count || At + 2 > Len) {
          Skips = true;
          break;
        }
        const size_t Lookup = List + Be16(D + At);
        Skips = Lookup + 4 > Len || (Be16(D + Lookup + 2) & 0x0002) != 0;
      }
    }
  }
  hb_blob_destroy(Blob);
  return Skips;
}

uint32_t Be32(const uint8_t* P) { return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3]; }

// Adds the glyphs of the coverage table at At of D to Glyphs; false when it cannot be read.
bool AddCoverage(const uint8_t* D, size_t Len, size_t At, hb_set_t* Glyphs) {
  if (At + 4 > Len) return false;
  const unsigned Format = Be16(D + At), Count = Be16(D + At + 2);
  if (Format == 1) {
    if (At + 4 + 2 * size_t(Count) > Len) return false;
    for (unsigned I = 0; I < Count; ++I) hb_set_add(Glyphs, Be16(D + At + 4 + 2 * size_t(I)));
    return true;
  }
  if (Format != 2 || At + 4 + 6 * size_t(Count) > Len) return false;
  for (unsigned I = 0; I < Count; ++I) {
    const uint8_t* R = D + At + 4 + 6 * size_t(I);
    if (Be16(R) <= Be16(R + 2)) hb_set_add_range(Glyphs, Be16(R), Be16(R + 2));
  }
  return true;
}

// What a lookup of the GPOS table does to the glyphs HarfBuzz collects for it.
enum TPosLookupKind : uint8_t {
  plOther,
  // Pair adjustments that move the first glyph of a pair alone: each pair of a run is
  // adjusted as if it stood alone.
  plFirstGlyphPairs,
  // Marks attached to bases, ligatures or marks before them: only the marks (filled into
  // Marks) move, and only when such a glyph stands before them.
  plMarks,
  // Pairs adjusted by class whose second glyph may be any glyph the classes leave out:
  // every glyph may be taken.
  plAnyGlyph,
};

TPosLookupKind PosLookupKind(const uint8_t* D, size_t Len, unsigned Index, hb_set_t* Marks) {
  if (!D || Len < 10) return plOther;
  const size_t List = Be16(D + 8);
  if (List + 2 > Len || Index >= Be16(D + List) || List + 4 + 2 * size_t(Index) > Len) return plOther;
  const size_t Lookup = List + Be16(D + List + 2 + 2 * size_t(Index));
  if (Lookup + 6 > Len) return plOther;
  unsigned Type = Be16(D + Lookup);
  const unsigned Count = Be16(D + Lookup + 4);
  if (Count == 0 || Lookup + 6 + 2 * size_t(Count) > Len) return plOther;
  const bool Extension = Type == 9;
  TPosLookupKind Kind = plOther;
  for (unsigned K = 0; K < Count; ++K) {
    size_t Sub = Lookup + Be16(D + Lookup + 6 + 2 * size_t(K));
    if (Extension) {  // format 1, the real type, a 32-bit offset
      if (Sub + 8 > Len || Be16(D + Sub) != 1) return plOther;
      if (K > 0 && Be16(D + Sub + 2) != Type) return plOther;
      Type = Be16(D + Sub + 2);
      Sub += Be32(D + Sub + 4);
    }
    if (Sub + 8 > Len) return plOther;
    if (Type == 2) {
      // Format, coverage, the first and the second glyph's value formats.
      const unsigned Format = Be16(D + Sub), Second = Be16(D + Sub + 6);
      if ((Format != 1 && Format != 2) || Second != 0) return plOther;
      Kind = plFirstGlyphPairs;
      if (Format == 1) continue;
      // By class: glyphs the second class table leaves out are class 0, and the values
      // of class 0 reach every such glyph.
      if (Sub + 16 > Len) return plOther;
      const size_t Classes1 = Be16(D + Sub + 12), Classes2 = Be16(D + Sub + 14);
      const size_t Record = 2 * size_t(std::popcount(Be16(D + Sub + 4)));
      if (Classes2 == 0 || Sub + 16 + Classes1 * Classes2 * Record > Len) return plOther;
      for (size_t C1 = 0; C1 < Classes1; ++C1) {
        const uint8_t* V = D + Sub + 16 + C1 * Classes2 * Record;
        if (std::any_of(V, V + Record, [](uint8_t B) { return B != 0; })) return plAnyGlyph;
      }
    } else if (Type >= 4 && Type <= 6) {
      // Format 1: format, then the marks' coverage.
      if (Be16(D + Sub) != 1 || !AddCoverage(D, Len, Sub + Be16(D + Sub + 2), Marks)) return plOther;
      Kind = plMarks;
    } else {
      return plOther;
    }
  }
  return Kind;
}

// Adds the glyphs of the old kern table's pairs to Glyphs; false when the table is of a
// kind not read here (then nothing is free).
bool AddKernTableGlyphs(hb_face_t* Face, hb_set_t* Glyphs) {
  hb_blob_t* Blob = hb_face_reference_table(Face, HB_TAG('k', 'e', 'r', 'n'));
  unsigned Len = 0;
  const auto* D = reinterpret_cast<const uint8_t*>(hb_blob_get_data(Blob, &Len));
  bool Read = true;
  if (D && Len > 0) {
    Read = Len >= 4 && Be16(D) == 0;
    const size_t Tables = Read ? Be16(D + 2) : 0;
    size_t At = 4;
    for (size_t T = 0; Read && T < Tables; ++T) {
      if (At + 14 > Len || (Be16(D + At + 4) >> 8) != 0) {  // format 0 only
        Read = false;
        break;
      }
      const size_t Pairs = Be16(D + At + 6), End = At + 14 + 6 * Pairs;
      if (End > Len || (T + 1 < Tables && Be16(D + At + 2) != End - At)) {
        Read = false;
        break;
      }
      for (size_t P = At + 14; P < End; P += 6) {
        hb_set_add(Glyphs, Be16(D + P));
        hb_set_add(Glyphs, Be16(D + P + 2));
      }
      At = End;
    }
  }
  hb_blob_destroy(Blob);
  return Read;
}

// What a face does with the simple characters left to right in one script (Latin, or
// none when a text has no letter).
struct TSimpleShaping {
  hb_segment_properties_t Props = HB_SEGMENT_PROPERTIES_DEFAULT;
  bool Usable = false;  // the space is free
  // Per simple character: its glyph when free, else 0, and the glyph's advance.
  uint32_t Glyph[kSimpleEnd - kSimpleFirst] = {};
  hb_position_t Advance[kSimpleEnd - kSimpleFirst] = {};
  // Per simple character that is not free: its glyph when pair adjustments that move the
  // first glyph alone are the only rules that take it, else 0.
  uint32_t Paired[kSimpleEnd - kSimpleFirst] = {};
};

void BuildSimpleShaping(hb_font_t* Font, hb_script_t Script, TSimpleShaping& S) {
  hb_face_t* Face = hb_font_get_face(Font);
  S.Props.direction = HB_DIRECTION_LTR;
  S.Props.script = Script;
  S.Props.language = hb_language_get_default();
  if (hb_aat_layout_has_substitution(Face) || hb_aat_layout_has_positioning(Face) || hb_aat_layout_has_tracking(Face))
    return;
  // The plan HarfBuzz shapes such text with, and every glyph its lookups look at or make.
  hb_shape_plan_t* Plan = hb_shape_plan_create_cached(Face, &S.Props, nullptr, 0, nullptr);
  hb_set_t* Taken = hb_set_create();
  // The glyphs some rule other than a first-glyph pair adjustment may take.
  hb_set_t* NotPaired = hb_set_create();
  hb_set_t* Glyphs = hb_set_create();
  hb_set_t* Marks = hb_set_create();
  hb_set_t* Simple = hb_set_create();  // the simple characters' glyphs
  for (char32_t C = kSimpleFirst; C < kSimpleEnd; ++C) {
    hb_codepoint_t G = 0;
    if (IsSimpleUnit(char16_t(C)) && hb_font_get_nominal_glyph(Font, C, &G) && G != 0) hb_set_add(Simple, G);
  }
  auto Meets = [](const hb_set_t* A, const hb_set_t* B) {
    for (hb_codepoint_t G = HB_SET_VALUE_INVALID; hb_set_next(A, &G);)
      if (hb_set_has(B, G)) return true;
    return false;
  };
  bool Readable = AddKernTableGlyphs(Face, Taken);
  for (hb_tag_t Table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
    hb_set_t* Lookups = hb_set_create();
    hb_ot_shape_plan_collect_lookups(Plan, Table, Lookups);
    if (LookupsSkipBases(Face, Table, Lookups)) Readable = false;
    hb_blob_t* Blob = hb_face_reference_table(Face, Table);
    unsigned Len = 0;
    const auto* D = reinterpret_cast<const uint8_t*>(hb_blob_get_data(Blob, &Len));
    for (hb_codepoint_t I = HB_SET_VALUE_INVALID; Readable && hb_set_next(Lookups, &I);) {
      hb_set_clear(Glyphs);
      hb_ot_layout_lookup_collect_glyphs(Face, Table, I, Glyphs, Glyphs, Glyphs, Glyphs);
      hb_set_clear(Marks);
      const TPosLookupKind Kind = Table == HB_OT_TAG_GPOS ? PosLookupKind(D, Len, I, Marks) : plOther;
      if (Kind == plAnyGlyph) {
        Readable = false;
      } else if (Kind == plMarks && !hb_set_is_empty(Marks) && !Meets(Marks, Simple)) {
        // No simple character is one of its marks: simple text never meets the rule.
        hb_set_union(Taken, Marks);
        hb_set_union(NotPaired, Marks);
      } else {
        hb_set_union(Taken, Glyphs);
        if (Kind != plFirstGlyphPairs) hb_set_union(NotPaired, Glyphs);
      }
    }
    hb_blob_destroy(Blob);
    hb_set_destroy(Lookups);
  }
  hb_shape_plan_destroy(Plan);
  hb_set_destroy(Simple);
  hb_set_destroy(Marks);
  if (Readable) {
    for (char32_t C = kSimpleFirst; C < kSimpleEnd; ++C) {
      hb_codepoint_t G = 0;
      if (!IsSimpleUnit(char16_t(C)) || !hb_font_get_nominal_glyph(Font, C, &G) || G == 0) continue;
      // Marks and ligatures are stepped over by rules that ignore them.
      const hb_ot_layout_glyph_class_t Class = hb_ot_layout_get_glyph_class(Face, G);
      if (Class != HB_OT_LAYOUT_GLYPH_CLASS_UNCLASSIFIED && Class != HB_OT_LAYOUT_GLYPH_CLASS_BASE_GLYPH) continue;
      if (hb_set_has(Taken, G)) {
        if (!hb_set_has(NotPaired, G)) S.Paired[C - kSimpleFirst] = G;
        continue;
      }
      S.Glyph[C - kSimpleFirst] = G;
      S.Advance[C - kSimpleFirst] = hb_font_get_glyph_h_advance(Font, G);
    }
    S.Usable = S.Glyph[u' ' - kSimpleFirst] != 0;
  }
  hb_set_destroy(Glyphs);
  hb_set_destroy(NotPaired);
  hb_set_destroy(Taken);
}

// Where HarfBuzz puts the glyphs of a word of paired characters: a character alone, and
// what a pair does to its first and its second glyph beyond that. Valid: HarfBuzz gave
// the characters' own glyphs, one each.
struct TPairedPlace {
  bool Valid = false;
  hb_position_t Advance = 0, XOffset = 0, YOffset = 0;     // alone; a pair: its first glyph's change
  hb_position_t Advance2 = 0, XOffset2 = 0, YOffset2 = 0;  // a pair: its second glyph's change
};

// A face's shaped words, by script and text, about the least recently used last. Guarded by the
// face's word lock.
class TWordStore {
 public:
  struct TWord {
    std::u16string Text;
    uint8_t Script = 0;
    std::vector<TShapedGlyph> Glyphs;  // clusters from the word's start
    uint32_t Prev = kNone, Next = kNone, Chain = kNone;
    uint32_t Stamp = 0;  // FClock when it was last put in front
  };
  static constexpr uint32_t kNone = UINT32_MAX;

  // The word's glyphs, or nullptr; a word found becomes the most recently used.
  const std::vector<TShapedGlyph>* Find(uint8_t Script, std::u16string_view Text, size_t Hash) {
    if (FBuckets.empty()) return nullptr;
    for (uint32_t I = FBuckets[Hash & (FBuckets.size() - 1)]; I != kNone; I = FWords[I].Chain) {
      TWord& W = FWords[I];
      if (W.Script == Script && W.Text == Text) {
        // A word put in front lately is still far from the back: it moves up again only
        // once a quarter of the store came in front of it since.
        if (FClock - W.Stamp >= kWordStoreSize / 4) {
          Unlink(I);
          PushFront(I);
        }
        return &W.Glyphs;
      }
    }
    return nullptr;
  }

  void Add(uint8_t Script, std::u16string_view Text, size_t Hash, const std::vector<TShapedGlyph>& Glyphs) {
    if (Find(Script, Text, Hash)) return;  // another thread was first
    if (FBuckets.empty()) FBuckets.assign(2 * kWordStoreSize, kNone);
    uint32_t I;
    if (FWords.size() < kWordStoreSize) {
      I = uint32_t(FWords.size());
      FWords.emplace_back();
    } else {
      I = FTail;
      Unlink(I);
      TWord& Old = FWords[I];
      uint32_t* P = &FBuckets[HashOf(Old.Text) & (FBuckets.size() - 1)];
      while (*P != I) P = &FWords[*P].Chain;
      *P = Old.Chain;
    }
    TWord& W = FWords[I];
    W.Text.assign(Text);
    W.Script = Script;
    W.Glyphs = Glyphs;
    uint32_t& Bucket = FBuckets[Hash & (FBuckets.size() - 1)];
    W.Chain = Bucket;
    Bucket = I;
    PushFront(I);
  }

  // A word's hash, also made unit by unit as a text is read: Mix each unit into
  // kHashSeed, then Finish with the word's length.
  static constexpr uint64_t kHashSeed = 0x9E3779B97F4A7C15ull;
  static constexpr uint64_t Mix(uint64_t H, char16_t C) { return (H ^ C) * 0x100000001B3ull; }
  static constexpr size_t Finish(uint64_t H, size_t Length) {
    H ^= Length;
    return size_t(H ^ (H >> 29));
  }
  static size_t HashOf(std::u16string_view Text) {
    uint64_t H = kHashSeed;
    for (char16_t C : Text) H = Mix(H, C);
    return Finish(H, Text.size());
  }

 private:
  void Unlink(uint32_t I) {
    TWord& W = FWords[I];
    (W.Prev == kNone ? FHead : FWords[W.Prev].Next) = W.Next;
    (W.Next == kNone ? FTail : FWords[W.Next].Prev) = W.Prev;
    W.Prev = W.Next = kNone;
  }
  void PushFront(uint32_t I) {
    TWord& W = FWords[I];
    W.Prev = kNone;
    W.Next = FHead;
    (FHead == kNone ? FTail : FWords[FHead].Prev) = I;
    FHead = I;
    W.Stamp = ++FClock;
  }

  std::vector<TWord> FWords;
  std::vector<uint32_t> FBuckets;  // first word of each hash chain
  uint32_t FHead = kNone, FTail = kNone;
  uint32_t FClock = 0;  // words put in front so far
};

// ---------------------------------------------------------------------------
// Outlines
// ---------------------------------------------------------------------------

// Writes a glyph's outline as TGlyphPath points: quadratic segments become the cubic
// curves of the same shape; each figure starts with a move and ends with a close at its
// start.
class TGlyphPathSink : public TTextOutlineSink {
 public:
  explicit TGlyphPathSink(TGlyphPath& APath) : FPath(APath) {}
  void MoveTo(double X, double Y) override {
    Close();
    FStart = FPath.size();
    Add(gpvMoveTo, X, Y);
  }
  void LineTo(double X, double Y) override {
    Open();
    Add(gpvLineTo, X, Y);
  }
  void ConicTo(double CX, double CY, double X, double Y) override {
    CubicTo(FX + 2.0 / 3.0 * (CX - FX), FY + 2.0 / 3.0 * (CY - FY), X + 2.0 / 3.0 * (CX - X), Y + 2.0 / 3.0 * (CY - Y),
            X, Y);
  }
  void CubicTo(double C1X, double C1Y, double C2X, double C2Y, double X, double Y) override {
    Open();
    Add(gpvCurveTo, C1X, C1Y);
    Add(gpvCurveTo, C2X, C2Y);
    Add(gpvCurveTo, X, Y);
  }
  void Close() override {
    if (FStart == kNone) return;
    FPath.push_back({gpvClose, FPath[FStart].Point});
    FStart = kNone;
  }

 private:
  static constexpr size_t kNone = SIZE_MAX;
  // A segment without a move starts where the pen is.
  void Open() {
    if (FStart == kNone) MoveTo(FX, FY);
  }
  void Add(TGlyphPathVerb Verb, double X, double Y) {
    FPath.push_back({Verb, TPointF{float(X), float(Y)}});
    FX = X;
    FY = Y;
  }
  TGlyphPath& FPath;
  double FX = 0, FY = 0;
  size_t FStart = kNone;  // the open figure's move
};

// ---------------------------------------------------------------------------
// Faces by size
// ---------------------------------------------------------------------------

// Faces by file, index, size (1/64 pixel) and synthetic oblique. FacesLock guards it.
std::mutex& FacesLock() {
  static std::mutex M;
  return M;
}
using TFaceKey = std::tuple<std::string, int32_t, int64_t, bool>;
std::map<TFaceKey, TFontFaceRef>& Faces() {
  static auto* M = new std::map<TFaceKey, TFontFaceRef>;
  return *M;
}

}  // namespace

// ---------------------------------------------------------------------------
// TFontFace
// ---------------------------------------------------------------------------

struct TFontFace::TImpl {
  TTextFontFileRef File;
  FT_Size FtSize = nullptr;  // of File->Face; used under File->Lock()
  hb_font_t* Font = nullptr;
  float Size = 0;
  bool Oblique = false;
  TFontFaceMetrics Metrics;
  // The outlines' slot arrays (the face reads them as TFontFace::FPathSlots) and the
  // outlines (Paths, guarded by File->Lock()).
  uint32_t GlyphCount = 0;
  std::unique_ptr<std::atomic<const TGlyphPath*>[]> PathSlotsOwned[2];
  std::deque<TGlyphPath> Paths;
  // Whether the face has each ASCII character: 0 not asked yet, 1 no, 2 yes. Threads
  // sharing the face may both ask; they find the same answer.
  std::atomic<uint8_t> Ascii[128] = {};
  // Whether it has every printable ASCII character, '!' to '~': 0 not asked yet, 1 no, 2 yes.
  std::atomic<uint8_t> PrintableAscii{0};
  // Simple text shaped word by word, for Latin [0] and text without a letter [1]: made
  // once under WordLock, then read without it.
  std::atomic<const TSimpleShaping*> Simple[2] = {};
  std::unique_ptr<TSimpleShaping> SimpleOwned[2];
  // WordLock guards Words, Paired and the making of Simple.
  std::mutex WordLock;
  TWordStore Words;
  // Singles and pairs of paired characters as HarfBuzz places them, by script slot and
  // characters (the second 0 for a single).
  std::unordered_map<uint64_t, TPairedPlace> Paired;

  const TSimpleShaping& SimpleFor(int Slot) {
    if (const TSimpleShaping* S = Simple[Slot].load(std::memory_order_acquire)) return *S;
    std::lock_guard<std::mutex> G(WordLock);
    if (!SimpleOwned[Slot]) {
      auto S = std::make_unique<TSimpleShaping>();
      BuildSimpleShaping(Font, Slot == 0 ? HB_SCRIPT_LATIN : HB_SCRIPT_INVALID, *S);
      SimpleOwned[Slot] = std::move(S);
      Simple[Slot].store(SimpleOwned[Slot].get(), std::memory_order_release);
    }
    return *SimpleOwned[Slot];
  }

  ~TImpl() {
    if (Font) hb_font_destroy(Font);
    if (FtSize) {
      std::lock_guard<std::mutex> G(File->Lock());
      FT_Done_Size(FtSize);
    }
  }
};

namespace {

TFontFaceRef FaceOf(const TTextFontFileRef& File, float Size, bool Oblique) {
  TFaceKey Key{File->Path(), File->Index(), std::llround(double(Size) * 64.0), Oblique};
  std::lock_guard<std::mutex> G(FacesLock());
  auto& M = Faces();
  if (auto It = M.find(Key); It != M.end()) return It->second;
  if (M.size() >= kMaxCachedFaces) {
    for (auto It = M.begin(); It != M.end();) It = It->second.use_count() == 1 ? M.erase(It) : std::next(It);
  }
  auto Impl = std::make_unique<TFontFace::TImpl>();
  Impl->File = File;
  Impl->Size = Size;
  Impl->Oblique = Oblique;
  {
    std::lock_guard<std::mutex> L(File->Lock());
    if (FT_New_Size(File->Face(), &Impl->FtSize) == 0) {
      FT_Activate_Size(Impl->FtSize);
      FT_Set_Char_Size(File->Face(), 0, FT_F26Dot6(std::lround(double(Size) * 64.0)), 72, 72);
    } else {
      Impl->FtSize = nullptr;
    }
  }
  Impl->Font = hb_font_create(File->HbFace());
  Impl->GlyphCount = hb_face_get_glyph_count(File->HbFace());
  int Scale = int(std::lround(double(Size) * kHbUnitsPerPixel));
  hb_font_set_scale(Impl->Font, Scale, Scale);
  hb_font_make_immutable(Impl->Font);
  auto Get = [&](hb_ot_metrics_tag_t Tag) {
    hb_position_t V = 0;
    hb_ot_metrics_get_position_with_fallback(Impl->Font, Tag, &V);
    return float(V) / kHbUnitsPerPixel;
  };
  TFontFaceMetrics& Mt = Impl->Metrics;
  Mt.Ascent = Get(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER);
  Mt.Descent = -Get(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER);
  Mt.LineGap = Get(HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP);
  Mt.UnderlinePosition = -Get(HB_OT_METRICS_TAG_UNDERLINE_OFFSET);
  Mt.UnderlineThickness = Get(HB_OT_METRICS_TAG_UNDERLINE_SIZE);
  Mt.StrikeoutPosition = Get(HB_OT_METRICS_TAG_STRIKEOUT_OFFSET);
  Mt.StrikeoutThickness = Get(HB_OT_METRICS_TAG_STRIKEOUT_SIZE);
  auto Face = std::make_shared<TFontFace>(std::move(Impl));
  M[Key] = Face;
  return Face;
}

// One shaping buffer per thread.
struct TThreadBuffer {
  hb_buffer_t* Buf = hb_buffer_create();
  ~TThreadBuffer() { hb_buffer_destroy(Buf); }
};

}  // namespace

TFontFace::TFontFace(std::unique_ptr<TImpl> AImpl) : FImpl(std::move(AImpl)), FGlyphCount(FImpl->GlyphCount) {}
TFontFace::~TFontFace() = default;

const std::string& TFontFace::FileName() const noexcept { return FImpl->File->Path(); }
int32_t TFontFace::FaceIndex() const noexcept { return FImpl->File->Index(); }
const String& TFontFace::FamilyName() const noexcept { return FImpl->File->Family(); }
float TFontFace::Size() const noexcept { return FImpl->Size; }
const TFontFaceMetrics& TFontFace::Metrics() const noexcept { return FImpl->Metrics; }
bool TFontFace::SyntheticOblique() const noexcept { return FImpl->Oblique; }

bool TFontFace::HasChar(char32_t Ch) const {
  if (Ch < 0x80)
    if (const uint8_t Known = FImpl->Ascii[Ch].load(std::memory_order_relaxed)) return Known == 2;
  hb_codepoint_t G = 0;
  const bool Has = hb_font_get_nominal_glyph(FImpl->Font, Ch, &G) && G != 0;
  if (Ch < 0x80) FImpl->Ascii[Ch].store(Has ? 2 : 1, std::memory_order_relaxed);
  return Has;
}

bool TFontFace::HasPrintableAscii() const {
  if (const uint8_t Known = FImpl->PrintableAscii.load(std::memory_order_relaxed)) return Known == 2;
  bool Has = true;
  for (char32_t Ch = U'!'; Has && Ch <= U'~'; ++Ch) Has = HasChar(Ch);
  FImpl->PrintableAscii.store(Has ? 2 : 1, std::memory_order_relaxed);
  return Has;
}

namespace {

hb_buffer_t* ThreadBuffer() {
  thread_local TThreadBuffer TB;
  return TB.Buf;
}

// Appends N glyphs placed as HarfBuzz places them, shaped from Text.
void AppendGlyphs(hb_font_t* Font, const hb_glyph_info_t* Info, const hb_glyph_position_t* Pos, unsigned N,
                  std::u16string_view Text, std::vector<TShapedGlyph>& Out) {
  constexpr float K = 1.0f / kHbUnitsPerPixel;
  hb_codepoint_t Space = 0;
  hb_font_get_nominal_glyph(Font, ' ', &Space);
  Out.reserve(Out.size() + N);
  for (unsigned I = 0; I < N; ++I) {
    TShapedGlyph G{Info[I].codepoint, int32_t(Info[I].cluster), Pos[I].x_advance * K, Pos[I].x_offset * K,
                   -Pos[I].y_offset * K};
    // Fonts have no glyph for a tab: it is blank, as wide as kTabSpaces spaces.
    if (Text[size_t(Info[I].cluster)] == u'\t') {
      G.GlyphIndex = Space;
      G.XAdvance = kTabSpaces * hb_font_get_glyph_h_advance(Font, Space) * K;
    }
    Out.push_back(G);
  }
}

// Appends the glyphs HarfBuzz left in B, shaped from Text.
void TakeGlyphs(hb_font_t* Font, hb_buffer_t* B, std::u16string_view Text, std::vector<TShapedGlyph>& Out) {
  unsigned N = 0;
  const hb_glyph_info_t* Info = hb_buffer_get_glyph_infos(B, &N);
  const hb_glyph_position_t* Pos = hb_buffer_get_glyph_positions(B, &N);
  AppendGlyphs(Font, Info, Pos, N, Text, Out);
}

// Shapes Text alone with the slot's properties into the thread's buffer.
hb_buffer_t* ShapeAlone(TFontFace::TImpl& F, const TSimpleShaping& S, std::u16string_view Text) {
  hb_buffer_t* B = ThreadBuffer();
  hb_buffer_reset(B);
  hb_buffer_add_utf16(B, reinterpret_cast<const uint16_t*>(Text.data()), int(Text.size()), 0, int(Text.size()));
  hb_buffer_set_segment_properties(B, &S.Props);
  hb_shape(F.Font, B, nullptr, 0);
  return B;
}

// The place of paired character A alone (B == 0) or of the pair A B, found in the face's
// store or shaped and stored. F.WordLock is held.
const TPairedPlace& PairedPlace(TFontFace::TImpl& F, const TSimpleShaping& S, uint8_t Slot, char16_t A, char16_t B) {
  const uint64_t Key = uint64_t(Slot) << 32 | uint32_t(A) << 16 | B;
  auto [It, Added] = F.Paired.try_emplace(Key);
  TPairedPlace& P = It->second;
  if (!Added) return P;
  // The singles first: shaping them reuses the thread's buffer. (The store's entries stay
  // where they are as it grows.)
  const TPairedPlace* PA = B ? &PairedPlace(F, S, Slot, A, 0) : nullptr;
  const TPairedPlace* PB = B ? &PairedPlace(F, S, Slot, B, 0) : nullptr;
  if (B && (!PA->Valid || !PB->Valid)) return P;
  const char16_t Text[2] = {A, B};
  const unsigned N = B ? 2 : 1;
  hb_buffer_t* Buf = ShapeAlone(F, S, std::u16string_view(Text, N));
  unsigned Count = 0;
  const hb_glyph_info_t* Info = hb_buffer_get_glyph_infos(Buf, &Count);
  const hb_glyph_position_t* Pos = hb_buffer_get_glyph_positions(Buf, &Count);
  if (Count != N) return P;
  for (unsigned I = 0; I < N; ++I)
    if (Info[I].codepoint != S.Paired[Text[I] - kSimpleFirst] || Info[I].cluster != I) return P;
  if (N == 1) {
    P = {true, Pos[0].x_advance, Pos[0].x_offset, Pos[0].y_offset};
    return P;
  }
  P = {true,
       Pos[0].x_advance - PA->Advance,
       Pos[0].x_offset - PA->XOffset,
       Pos[0].y_offset - PA->YOffset,
       Pos[1].x_advance - PB->Advance,
       Pos[1].x_offset - PB->XOffset,
       Pos[1].y_offset - PB->YOffset};
  return P;
}

// A word of paired characters put together from the places of its characters and of its
// pairs, as HarfBuzz places them in the whole word; false (Out as it was) when a single or
// a pair did not shape as expected. F.WordLock is held.
bool PlacePairedWord(TFontFace::TImpl& F, const TSimpleShaping& S, uint8_t Slot, std::u16string_view Word,
                     std::vector<hb_glyph_info_t>& Info, std::vector<hb_glyph_position_t>& Pos) {
  const size_t N = Word.size();
  Info.assign(N, hb_glyph_info_t{});
  Pos.assign(N, hb_glyph_position_t{});
  for (size_t I = 0; I < N; ++I) {
    const TPairedPlace& One = PairedPlace(F, S, Slot, Word[I], 0);
    if (!One.Valid) return false;
    Info[I].codepoint = S.Paired[Word[I] - kSimpleFirst];
    Info[I].cluster = uint32_t(I);
    Pos[I].x_advance += One.Advance;
    Pos[I].x_offset += One.XOffset;
    Pos[I].y_offset += One.YOffset;
    if (I + 1 < N) {
      const TPairedPlace& Two = PairedPlace(F, S, Slot, Word[I], Word[I + 1]);
      if (!Two.Valid) return false;
      Pos[I].x_advance += Two.Advance;
      Pos[I].x_offset += Two.XOffset;
      Pos[I].y_offset += Two.YOffset;
      Pos[I + 1].x_advance += Two.Advance2;
      Pos[I + 1].x_offset += Two.XOffset2;
      Pos[I + 1].y_offset += Two.YOffset2;
    }
  }
  return true;
}

// Appends the glyphs of Word (whose hash is Hash), which starts at At of the text, from
// the face's store or shaped alone and stored. Lock is of F.WordLock: the words of a text
// are looked up under one lock, let go of while a word is shaped.
void ShapeWord(TFontFace::TImpl& F, const TSimpleShaping& S, uint8_t Slot, std::u16string_view Word, size_t Hash,
               int32_t At, std::unique_lock<std::mutex>& Lock, std::vector<TShapedGlyph>& Out) {
  const bool Keep = Word.size() <= kMaxStoredWord;
  if (Keep) {
    if (!Lock.owns_lock()) Lock.lock();
    if (const std::vector<TShapedGlyph>* Glyphs = F.Words.Find(Slot, Word, Hash)) {
      const size_t From = Out.size();
      Out.insert(Out.end(), Glyphs->begin(), Glyphs->end());
      for (TShapedGlyph* G = Out.data() + From; G != Out.data() + Out.size(); ++G) G->Cluster += At;
      return;
    }
  }
  if (Lock.owns_lock()) Lock.unlock();
  const size_t From = Out.size();
  bool Placed = false;
  if (std::all_of(Word.begin(), Word.end(), [&](char16_t C) { return S.Paired[C - kSimpleFirst] != 0; })) {
    thread_local std::vector<hb_glyph_info_t> Info;
    thread_local std::vector<hb_glyph_position_t> Pos;
    {
      std::lock_guard<std::mutex> G(F.WordLock);
      Placed = PlacePairedWord(F, S, Slot, Word, Info, Pos);
    }
    if (Placed) AppendGlyphs(F.Font, Info.data(), Pos.data(), unsigned(Word.size()), Word, Out);
  }
  if (!Placed) TakeGlyphs(F.Font, ShapeAlone(F, S, Word), Word, Out);
  if (Keep) {
    const std::vector<TShapedGlyph> Glyphs(Out.begin() + std::ptrdiff_t(From), Out.end());
    std::lock_guard<std::mutex> G(F.WordLock);
    F.Words.Add(Slot, Word, Hash, Glyphs);
  }
  for (size_t I = From; I < Out.size(); ++I) Out[I].Cluster += At;
}

// Shapes Text[Start, Start + Length) left to right word by word when it is simple text of
// Latin or no script and the face's space is free; false (and nothing appended) otherwise.
// Printable: the caller found the run to be printable ASCII, which is simple.
bool ShapeByWords(TFontFace::TImpl& F, std::u16string_view Text, int32_t Start, int32_t Length, std::string_view Script,
                  std::vector<TShapedGlyph>& Out, bool Printable = false) {
  int Slot = Script.empty() ? -1 : Script == "Latn" ? 0 : -2;
  if (Slot == -2) return false;
  const char16_t* P = Text.data() + Start;
  // Printable ASCII, the most of it, is simple: the other units are looked at only when
  // there are others.
  bool Other = false;
  for (int32_t I = 0; !Printable && I < Length; ++I) Other |= uint16_t(P[I] - 0x20) >= 0x7F - 0x20;
  if (Other)
    for (int32_t I = 0; I < Length; ++I)
      if (!IsSimpleUnit(P[I])) return false;
  for (int32_t I = 0; Slot < 0 && I < Length; ++I) {
    // No script given: HarfBuzz takes the first character's that has one.
    if (const char16_t C = P[I]; C >= u'A') {
      const hb_script_t Sc = C < 0x80 ? ((C | 0x20) >= u'a' && (C | 0x20) <= u'z' ? HB_SCRIPT_LATIN : HB_SCRIPT_COMMON)
                                      : hb_unicode_script(hb_unicode_funcs_get_default(), C);
      if (Sc == HB_SCRIPT_LATIN)
        Slot = 0;
      else if (Sc != HB_SCRIPT_COMMON && Sc != HB_SCRIPT_INHERITED && Sc != HB_SCRIPT_UNKNOWN)
        return false;
    }
  }
  if (Slot < 0) Slot = 1;
  const TSimpleShaping& S = F.SimpleFor(Slot);
  if (!S.Usable) return false;
  constexpr float K = 1.0f / kHbUnitsPerPixel;
  Out.reserve(Out.size() + size_t(Length));
  std::unique_lock<std::mutex> Lock(F.WordLock, std::defer_lock);
  for (int32_t I = 0; I < Length;) {
    if (const uint32_t G = S.Glyph[P[I] - kSimpleFirst]) {
      Out.push_back({G, Start + I, S.Advance[P[I] - kSimpleFirst] * K, 0, 0});
      ++I;
      continue;
    }
    // The word up to the next free character, hashed as it is read.
    uint64_t H = TWordStore::kHashSeed;
    int32_t J = I;
    do H = TWordStore::Mix(H, P[J++]);
    while (J < Length && !S.Glyph[P[J] - kSimpleFirst]);
    ShapeWord(F, S, uint8_t(Slot), std::u16string_view(P + I, size_t(J - I)), TWordStore::Finish(H, size_t(J - I)),
              Start + I, Lock, Out);
    I = J;
  }
  return true;
}

}  // namespace

void TFontFace::Shape(std::u16string_view Text, int32_t Start, int32_t Length, bool RightToLeft,
                      std::string_view Script, std::vector<TShapedGlyph>& Out) const {
  if (Length <= 0) return;
  if (!RightToLeft && ShapeByWords(*FImpl, Text, Start, Length, Script, Out)) return;
  ShapeWhole(Text, Start, Length, RightToLeft, Script, Out);
}

void TFontFace::ShapePrintableAscii(std::u16string_view Text, int32_t Start, int32_t Length, bool Latin,
                                    std::vector<TShapedGlyph>& Out) const {
  if (Length <= 0) return;
  const std::string_view Script = Latin ? "Latn" : "";
  if (ShapeByWords(*FImpl, Text, Start, Length, Script, Out, true)) return;
  ShapeWhole(Text, Start, Length, false, Script, Out);
}

void TFontFace::ShapeWhole(std::u16string_view Text, int32_t Start, int32_t Length, bool RightToLeft,
                           std::string_view Script, std::vector<TShapedGlyph>& Out) const {
  if (Length <= 0) return;
  hb_buffer_t* B = ThreadBuffer();
  hb_buffer_reset(B);
  hb_buffer_add_utf16(B, reinterpret_cast<const uint16_t*>(Text.data()), int(Text.size()), unsigned(Start), Length);
  hb_buffer_set_direction(B, RightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  if (!Script.empty()) hb_buffer_set_script(B, hb_script_from_string(Script.data(), int(Script.size())));
  hb_buffer_guess_segment_properties(B);
  hb_shape(FImpl->Font, B, nullptr, 0);
  TakeGlyphs(FImpl->Font, B, Text, Out);
}

bool TFontFace::ShapesLatinByWords() const { return FImpl->SimpleFor(0).Usable; }

bool TFontFace::PlacesLatinByPairs(char16_t Ch) const {
  const TSimpleShaping& S = FImpl->SimpleFor(0);
  return S.Usable && IsSimpleUnit(Ch) && S.Paired[Ch - kSimpleFirst] != 0;
}

const TGlyphPath& TFontFace::MakeGlyphPath(uint32_t GlyphIndex, bool Hinted) const {
  static const TGlyphPath kNoPath;
  TImpl& F = *FImpl;
  if (GlyphIndex >= F.GlyphCount) return kNoPath;  // not in the file: FreeType loads none
  std::lock_guard<std::mutex> G(F.File->Lock());
  if (!F.PathSlotsOwned[Hinted]) {
    F.PathSlotsOwned[Hinted] = std::make_unique<std::atomic<const TGlyphPath*>[]>(F.GlyphCount);
    FPathSlots[Hinted].store(F.PathSlotsOwned[Hinted].get(), std::memory_order_release);
  }
  std::atomic<const TGlyphPath*>& Slot = F.PathSlotsOwned[Hinted][GlyphIndex];
  if (const TGlyphPath* P = Slot.load(std::memory_order_relaxed)) return *P;  // made meanwhile
  TGlyphPath& Path = F.Paths.emplace_back();
  if (F.FtSize) {
    FT_Activate_Size(F.FtSize);
    TGlyphPathSink Sink(Path);
    if (DecomposeGlyphLocked(*F.File, GlyphIndex, {Hinted, false, F.Oblique}, Sink))
      Sink.Close();
    else
      Path.clear();
  }
  Slot.store(&Path, std::memory_order_release);
  return Path;
}

// ---------------------------------------------------------------------------
// TFontFaces
// ---------------------------------------------------------------------------

TFontFaceRef TFontFaces::Find(const String& Family, TFontStyles Style, float Size) {
  const bool Bold = Style.Contains(fsBold), Italic = Style.Contains(fsItalic);
  // Layouts ask for the same font over and over (every row of a list): each thread keeps
  // its last answer. Matching gives the same file for the same question all along.
  struct TLast {
    String Family;
    bool Bold = false, Italic = false;
    float Size = 0;
    TFontFaceRef Face;
  };
  thread_local TLast Last;
  if (Last.Face && Last.Size == Size && Last.Bold == Bold && Last.Italic == Italic && Last.Family == Family)
    return Last.Face;
  TTextMatch M = TTextFaces::Match(Family, Bold, Italic);
  TFontFaceRef Face = M.File ? FaceOf(M.File, Size, M.SyntheticOblique) : nullptr;
  if (Face) Last = {Family, Bold, Italic, Size, Face};
  return Face;
}

TFontFaceRef TFontFaces::FindForChar(const String& Family, TFontStyles Style, float Size, char32_t Ch) {
  TTextMatch M = TTextFaces::MatchForChar(Family, Style.Contains(fsBold), Style.Contains(fsItalic), Ch);
  return M.File ? FaceOf(M.File, Size, M.SyntheticOblique) : nullptr;
}

TFontFaceRef TFontFaces::OpenFirst(const std::vector<std::pair<std::string, int32_t>>& Candidates, float Size) {
  for (const auto& [Path, Index] : Candidates)
    if (auto File = TTextFaces::OpenFile(Path, Index)) return FaceOf(File, Size, false);
  return nullptr;
}
