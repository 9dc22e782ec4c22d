#include "Text.Script.h"

#include <gtest/gtest.h>
#include <hb-ot.h>
#include <hb.h>
#include <unicode/ubrk.h>
#include <unicode/uscript.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The ICU short name of an item's script ("Latn"), or "undef" for the undefined script.
std::string ScriptName(const SCRIPT_ANALYSIS& A) {
  if (A.eScript() == SCRIPT_UNDEFINED) return "undef";
  return uscript_getShortName(UScriptCode(A.eScript() - 1));
}

// Items as "pos:script:level" joined by spaces, with the terminating item's position last.
std::string DescribeItems(const String& Text) {
  std::vector<SCRIPT_ITEM> Items;
  EXPECT_EQ(ScriptItemize(Text.data(), int32_t(Text.size()), Items), SCRIPT_S_OK);
  std::string R;
  for (size_t i = 0; i + 1 < Items.size(); ++i) {
    const SCRIPT_ANALYSIS& A = Items[i].a;
    EXPECT_EQ(A.fRTL(), (A.s.uBidiLevel() & 1) != 0);
    R += std::to_string(Items[i].iCharPos) + ":" + ScriptName(A) + ":" + std::to_string(A.s.uBidiLevel()) + " ";
  }
  if (!Items.empty()) {
    EXPECT_EQ(Items.back().a.Bits, 0);
    R += std::to_string(Items.back().iCharPos);
  }
  return R;
}

TEST(ScriptItemize, CutsWhereLevelOrResolvedScriptChanges) {
  struct TCase {
    String Text;
    std::string Items;
  } Cases[] = {
      {u"Hello", "0:Latn:0 5"},
      {u"123 !", "0:Zyyy:0 5"},  // nothing but Common: one item, script Common
      // Hebrew in a left-to-right paragraph; the space after it is Hebrew (the run it
      // follows) but at level 0, so it is an item of its own.
      {u"abc \u05D0\u05D1\u05D2 def", "0:Latn:0 4:Hebr:1 7:Hebr:0 8:Latn:0 11"},
      // A leading bracket takes the script that follows it; the closing one its opening's.
      // (ICU resolves the brackets around the Hebrew to the paragraph's level 0.)
      {u"(\u05E9\u05DC\u05D5\u05DD) a", "0:Hebr:0 1:Hebr:1 5:Hebr:0 7:Latn:0 8"},
      {u"a (\u05D0\u05D1) b", "0:Latn:0 3:Hebr:1 5:Latn:0 8"},
      // Arabic with European digits: the digits are Arabic by script at level 2.
      {u"\u0639\u062F\u062F 123", "0:Arab:1 4:Arab:2 7"},
      // Combining marks (Inherited) and a surrogate pair stay with their base.
      {u"e\u0301x\U0001D400y", "0:Latn:0 6"},
      {u"\u0928\u092E\u0938\u094D\u0924\u0947", "0:Deva:0 6"},
      // A plane-16 private-use character has the Unknown script: an item of its own.
      {u"a\U00100000", "0:Latn:0 1:Zzzz:0 3"},
  };
  for (const TCase& C : Cases) EXPECT_EQ(DescribeItems(C.Text), C.Items) << UTF16ToUTF8(C.Text);
}

TEST(ScriptItemize, RefusesAnEmptyText) {
  std::vector<SCRIPT_ITEM> Items{SCRIPT_ITEM{}};
  EXPECT_EQ(ScriptItemize(u"", 0, Items), SCRIPT_E_INVALIDARG);
  EXPECT_TRUE(Items.empty());
}

// One letter per character: '.' none, else S soft break, W white space, C char stop,
// D word stop, in that order ("CD" = character and word stop).
std::string DescribeBreaks(const String& Text) {
  std::vector<SCRIPT_LOGATTR> A(Text.size());
  EXPECT_EQ(ScriptBreak(Text.data(), int32_t(Text.size()), A.data()), SCRIPT_S_OK);
  std::string R;
  for (const SCRIPT_LOGATTR& L : A) {
    std::string One;
    if (L.fSoftBreak()) One += 'S';
    if (L.fWhiteSpace()) One += 'W';
    if (L.fCharStop()) One += 'C';
    if (L.fWordStop()) One += 'D';
    R += (R.empty() ? "" : " ") + (One.empty() ? std::string(".") : One);
  }
  return R;
}

TEST(ScriptBreak, MarksIcuBoundariesOverTheWholeText) {
  struct TCase {
    String Text;
    std::string Attrs;
  } Cases[] = {
      // No soft break at 0; a line boundary after the space; the space is no word stop.
      {u"ab cd", "CD C WC SCD C"},
      {u"a, b", "CD CD WC SCD"},
      // A combining mark is no character stop; a surrogate pair is one character.
      {u"e\u0301 \U0001D400", "CD . WC SCD ."},
      // Thai has no spaces: ICU's dictionary finds the words (ภาษา|ไทย|ง่าย).
      {u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22\u0E07\u0E48\u0E32\u0E22", "CD C C C SCD C C SCD . C C"},
      // Devanagari: नमस्ते has three grapheme clusters after न (म, स्ते... as ICU 72 sees them).
      {u"\u0928\u092E\u0938\u094D\u0924\u0947", "CD C C . . ."},
      // U+00A0 is white space but no line break opportunity follows it.
      {u"a\u00A0b", "CD WC CD"},
  };
  for (const TCase& C : Cases) EXPECT_EQ(DescribeBreaks(C.Text), C.Attrs) << UTF16ToUTF8(C.Text);
}

// Texts of the characters the plain-text shortcut takes, alone and mixed with others: the
// table's own cases, then seeded random texts over an alphabet of both.
std::vector<String> ItemizeTexts() {
  std::vector<String> T = {
      u"Hello",
      u"123 !",
      u"(a)",
      u"((1) [x])",
      u"))a",
      u"a\u00A0b",
      u"\u2029",
      u"a\u2028b\u2029",
      u"\u200B\uFFFC\u200B",
      u"\t\r\n",
      u"'Twas grace, 12.5% \"off\" {a|b}~",
      // Not plain: these go to ICU, and the first cut must still be where ICU puts it.
      u"abc \u05D0\u05D1\u05D2 def",
      u"(\u05E9\u05DC) a",
      u"x\u0301",
      u"a\u202Eb\u202Cc",
      u"a\u2067b",
      u"\u00E9t\u00E9",
      u"12 \u0661\u0662",
      u"a\U0001D400b",
      u"\u03B1(b)",
  };
  const char16_t Alphabet[] = {u'a',      u'Z',      u'1',      u' ',      u'(',      u')',      u'[',      u']',
                               u'.',      u',',      u'-',      u'\'',     u'"',      u'\t',     u'\r',     u'\n',
                               u'\u00A0', u'\u200B', u'\u2028', u'\u2029', u'\uFFFC', u'\u05D0', u'\u0627', u'\u0661',
                               u'\u0301', u'\u03B1', u'\u00E9', u'\u202B', u'\u202C', u'\u2066', u'\u2069', u'\u4E2D'};
  uint32_t Seed = 12345;
  auto Next = [&] { return Seed = Seed * 1103515245u + 12345u, (Seed >> 16) & 0x7FFF; };
  for (int K = 0; K < 3000; ++K) {
    const bool Plain = K % 2 == 0;  // half from the shortcut's characters only
    const size_t Pick = Plain ? 21 : sizeof(Alphabet) / sizeof(Alphabet[0]);
    String S(size_t(1 + Next() % 12), u' ');
    for (char16_t& C : S) C = Alphabet[Next() % Pick];
    T.push_back(S);
  }
  return T;
}

TEST(ScriptItemize, ThePlainTextShortcutGivesIcusItems) {
  int32_t Mixed = 0;
  for (const String& Text : ItemizeTexts()) {
    std::vector<SCRIPT_ITEM> Fast, Icu;
    ASSERT_EQ(ScriptItemize(Text.data(), int32_t(Text.size()), Fast), SCRIPT_S_OK);
    ASSERT_EQ(ScriptItemizeByIcu(Text.data(), int32_t(Text.size()), Icu), SCRIPT_S_OK);
    ASSERT_EQ(Fast.size(), Icu.size()) << UTF16ToUTF8(Text);
    for (size_t I = 0; I < Fast.size(); ++I) {
      EXPECT_EQ(Fast[I].iCharPos, Icu[I].iCharPos) << UTF16ToUTF8(Text) << " item " << I;
      EXPECT_EQ(Fast[I].a.Bits, Icu[I].a.Bits) << UTF16ToUTF8(Text) << " item " << I;
      EXPECT_EQ(Fast[I].a.s.Bits, Icu[I].a.s.Bits) << UTF16ToUTF8(Text) << " item " << I;
    }
    Mixed += Icu.size() > 2;
  }
  EXPECT_GT(Mixed, 100) << "the texts must include ones ICU cuts into several items";
}

// Texts of ASCII and the few neutral characters take their character stops without ICU's
// character iterator: the same stops, CR LF kept together.
TEST(ScriptBreak, PlainTextCharacterStopsAreIcus) {
  UErrorCode Err = U_ZERO_ERROR;
  std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)> Chars(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &Err),
                                                                   ubrk_close);
  ASSERT_TRUE(U_SUCCESS(Err));
  uint32_t Seed = 99;
  auto Next = [&] { return Seed = Seed * 1103515245u + 12345u, (Seed >> 16) & 0x7FFF; };
  for (int K = 0; K < 2000; ++K) {
    String S(size_t(1 + Next() % 16), u' ');
    for (char16_t& C : S) {
      static const char16_t Others[] = {u'\u00A0', u'\u200B', u'\u2028', u'\u2029', u'\uFFFC'};
      const uint32_t R = Next() % 10;
      C = R == 0 ? u'\r' : R == 1 ? u'\n' : R == 2 ? Others[Next() % 5] : char16_t(Next() % 0x80);
    }
    std::vector<SCRIPT_LOGATTR> A(S.size());
    ASSERT_EQ(ScriptBreak(S.data(), int32_t(S.size()), A.data()), SCRIPT_S_OK);
    ubrk_setText(Chars.get(), reinterpret_cast<const UChar*>(S.data()), int32_t(S.size()), &Err);
    std::vector<bool> Want(S.size(), false);
    for (int32_t P = ubrk_first(Chars.get()); P != UBRK_DONE && P < int32_t(S.size()); P = ubrk_next(Chars.get()))
      Want[size_t(P)] = true;
    for (size_t P = 0; P < S.size(); ++P) ASSERT_EQ(A[P].fCharStop(), Want[P]) << K << " at " << P;
  }
}

// Texts of letters, digits, spaces, the punctuation , . ; : ! ? ' and the separators take
// their breaks without ICU: the same soft breaks, white space, character and word stops as
// ICU's iterators give, over a table and seeded texts, some with characters the shortcut
// leaves to ICU.
TEST(ScriptBreak, ThePlainTextShortcutGivesIcusBreaks) {
  std::vector<String> Texts = {
      u"Amazing grace, how sweet the sound\u2029",
      u"'Twas grace that taught",
      u"can't won't 'a' a'",
      u"3.14 1,000 1;2 a.b a.1 1.a a:b 1:2",
      u"Hi! Why? ok!!a ?1",
      u"a  b   ",
      u" a",
      u"\u2028a\u2029\u2029b",
      u"..a,,b;;c",
      u"a '' b",
      u"x\u00E9 y",
      u"a-b (c)",
      u"\"q\" a",
  };
  const char16_t Alphabet[] = {u'a',  u'Z',      u'7',      u' ', u',', u'.', u';',      u':',      u'!',      u'?',
                               u'\'', u'\u2028', u'\u2029', u'-', u'(', u'"', u'\u00A0', u'\u00E9', u'\u05D0', u'\t'};
  // Texts longer than the shortcut keeps the classes of on the stack, one of them with a
  // character for ICU at its end.
  String Long;
  while (Long.size() < 2000) Long += u"Amazing grace, 3.14 can't! ";
  Texts.push_back(Long);
  Texts.push_back(Long + u"\u00E9");
  uint32_t Seed = 4711;
  auto Next = [&] { return Seed = Seed * 1103515245u + 12345u, (Seed >> 16) & 0x7FFF; };
  for (int K = 0; K < 6000; ++K) {
    const size_t Pick = K % 4 ? 13 : sizeof(Alphabet) / sizeof(Alphabet[0]);  // most only the shortcut's
    String S(size_t(1 + Next() % 24), u' ');
    for (char16_t& C : S) C = Alphabet[Next() % Pick];
    Texts.push_back(S);
  }
  for (const String& S : Texts) {
    std::vector<SCRIPT_LOGATTR> Fast(S.size()), Icu(S.size());
    ASSERT_EQ(ScriptBreak(S.data(), int32_t(S.size()), Fast.data()), SCRIPT_S_OK);
    ASSERT_EQ(ScriptBreakByIcu(S.data(), int32_t(S.size()), Icu.data()), SCRIPT_S_OK);
    for (size_t P = 0; P < S.size(); ++P)
      ASSERT_EQ(int(Fast[P].Bits), int(Icu[P].Bits)) << "\"" << UTF16ToUTF8(S) << "\" at " << P;
  }
}

struct TShaped {
  TScriptResult Result = 0;
  SCRIPT_ANALYSIS Analysis;
  std::vector<uint16_t> Glyphs, Clust;
  std::vector<SCRIPT_VISATTR> VisAttrs;
  std::vector<int32_t> Advances;
  std::vector<GOFFSET> Offsets;
  ABC Abc;
  int32_t Width() const {
    int32_t W = 0;
    for (int32_t A : Advances) W += A;
    return W;
  }
};

// Shapes Text as one item with the analysis ScriptItemize gives its first item (or the
// given script), then places it.
TShaped Shape(TTextScriptCache& Cache, const String& Text, int32_t Script = -1) {
  TShaped S;
  std::vector<SCRIPT_ITEM> Items;
  EXPECT_EQ(ScriptItemize(Text.data(), int32_t(Text.size()), Items), SCRIPT_S_OK);
  S.Analysis = Items[0].a;
  if (Script >= 0) S.Analysis.SetScript(uint16_t(Script));
  const int32_t Max = int32_t(Text.size()) * 2 + 16;
  S.Glyphs.resize(size_t(Max));
  S.VisAttrs.resize(size_t(Max));
  S.Clust.resize(Text.size());
  int32_t N = 0;
  S.Result = ScriptShape(Cache, Text.data(), int32_t(Text.size()), Max, &S.Analysis, S.Glyphs.data(), S.Clust.data(),
                         S.VisAttrs.data(), &N);
  S.Glyphs.resize(size_t(N));
  S.VisAttrs.resize(size_t(N));
  S.Advances.resize(size_t(N));
  S.Offsets.resize(size_t(N));
  EXPECT_EQ(ScriptPlace(Cache, S.Glyphs.data(), N, S.VisAttrs.data(), &S.Analysis, S.Advances.data(), S.Offsets.data(),
                        &S.Abc),
            SCRIPT_S_OK);
  return S;
}

int32_t ClusterStarts(const TShaped& S) {
  int32_t N = 0;
  for (const SCRIPT_VISATTR& V : S.VisAttrs) N += V.fClusterStart();
  return N;
}

TEST(ScriptShape, ArabicIsJoinedAndMappedRightToLeft) {
  TTextScriptCache Cache(u"Noto Sans Arabic", false, false, 20);
  ASSERT_TRUE(Cache.Match().File);
  // بيت: three letters, three glyphs in visual order, the first letter rightmost.
  TShaped Word = Shape(Cache, u"\u0628\u064A\u062A");
  ASSERT_EQ(Word.Result, SCRIPT_S_OK);
  ASSERT_TRUE(Word.Analysis.fRTL());
  ASSERT_EQ(Word.Glyphs.size(), 3u);
  EXPECT_EQ(Word.Clust, (std::vector<uint16_t>{2, 1, 0}));
  EXPECT_EQ(ClusterStarts(Word), 3);
  // The joined (initial) beh is another glyph than the isolated one.
  TShaped Alone = Shape(Cache, u"\u0628");
  ASSERT_EQ(Alone.Glyphs.size(), 1u);
  EXPECT_NE(Word.Glyphs[2], Alone.Glyphs[0]);
  EXPECT_NE(Word.Glyphs[2], 0);
  // A fatha on beh: the mark shares the beh's cluster, is a diacritic of no width.
  TShaped Marked = Shape(Cache, u"\u0628\u064E");
  ASSERT_EQ(Marked.Glyphs.size(), 2u);
  EXPECT_EQ(Marked.Clust[0], Marked.Clust[1]);
  EXPECT_EQ(ClusterStarts(Marked), 1);
  int32_t Marks = 0;
  for (size_t G = 0; G < Marked.Glyphs.size(); ++G)
    if (Marked.VisAttrs[G].fDiacritic()) {
      ++Marks;
      EXPECT_TRUE(Marked.VisAttrs[G].fZeroWidth());
      EXPECT_EQ(Marked.Advances[G], 0);
    }
  EXPECT_EQ(Marks, 1);
}

// An item shaped in its context joins the letters around it (the yeh of بيت in the middle
// form the whole word gives it, not the isolated one), and its cluster map counts from the
// item's own first unit.
TEST(ScriptShape, AnItemInItsContextJoinsItsNeighboursAndMapsItsOwnUnits) {
  TTextScriptCache Cache(u"Noto Sans Arabic", false, false, 20);
  ASSERT_TRUE(Cache.Match().File);
  const String Word = u"\u0628\u064A\u062A";
  const TShaped Whole = Shape(Cache, Word), Alone = Shape(Cache, Word.substr(1, 1));
  ASSERT_EQ(Whole.Glyphs.size(), 3u);
  ASSERT_EQ(Alone.Glyphs.size(), 1u);
  ASSERT_NE(Whole.Glyphs[1], Alone.Glyphs[0]);
  struct TCase {
    int32_t Offset, Length;
    std::vector<uint16_t> Glyphs, Clust;
  } Cases[] = {
      {1, 1, {Whole.Glyphs[1]}, {0}},
      {1, 2, {Whole.Glyphs[0], Whole.Glyphs[1]}, {1, 0}},
      {0, 3, Whole.Glyphs, Whole.Clust},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Offset * 10 + C.Length);
    SCRIPT_ANALYSIS A = Whole.Analysis;
    uint16_t Glyphs[16], Clust[3];
    SCRIPT_VISATTR Vis[16];
    int32_t N = 0;
    ASSERT_EQ(ScriptShapeInContext(Cache, Word.data(), 3, C.Offset, C.Length, 16, &A, Glyphs, Clust, Vis, &N),
              SCRIPT_S_OK);
    EXPECT_EQ(std::vector<uint16_t>(Glyphs, Glyphs + N), C.Glyphs);
    EXPECT_EQ(std::vector<uint16_t>(Clust, Clust + C.Length), C.Clust);
  }
  SCRIPT_ANALYSIS A = Whole.Analysis;
  uint16_t Glyphs[16], Clust[3];
  SCRIPT_VISATTR Vis[16];
  int32_t N = 0;
  EXPECT_EQ(ScriptShapeInContext(Cache, Word.data(), 3, 2, 2, 16, &A, Glyphs, Clust, Vis, &N), SCRIPT_E_INVALIDARG);
  EXPECT_EQ(ScriptShapeInContext(Cache, Word.data(), 3, -1, 1, 16, &A, Glyphs, Clust, Vis, &N), SCRIPT_E_INVALIDARG);
}

// The context an item's shaping sees: none unless one of its characters joins, else up to
// five code points on each side within the text.
TEST(ScriptShape, ShapingContextIsFiveCodePointsAroundAJoiningItem) {
  struct TCase {
    const char* Name;
    String Text;
    int32_t Offset, Length, Before, After;
  } Cases[] = {
      {"latin", u"abc def", 4, 3, 0, 0},
      {"latin beside arabic", u"\u0628a\u0628", 1, 1, 0, 0},
      {"hamza joins nothing", u"\u0628\u0621\u0628", 1, 1, 0, 0},
      {"arabic letter", u"\u0628\u064A\u062A", 1, 1, 1, 1},
      {"capped at five", u"\u0627\u0628\u062A\u062B\u062C\u062D\u062E", 6, 1, 5, 0},
      {"capped after", u"\u0628\u0628\u0628\u0628\u0628\u0628\u0628", 0, 1, 0, 5},
      {"pairs count once", u"\U0001F600\u0628\U0001F600", 2, 1, 2, 2},
      {"zero width joiner", u"\u0628\u200D", 1, 1, 1, 0},
      {"whole text", u"\u0628\u064A", 0, 2, 0, 0},
  };
  for (const TCase& C : Cases) {
    int32_t Before = -1, After = -1;
    ScriptShapingContext(C.Text.data(), int32_t(C.Text.size()), C.Offset, C.Length, Before, After);
    EXPECT_EQ(Before, C.Before) << C.Name;
    EXPECT_EQ(After, C.After) << C.Name;
  }
}

// A script cache keeps the HarfBuzz script it shaped with last and each glyph's mark class:
// one cache shaping texts of changing scripts (the same Arabic with and without its script
// rules) twice over must shape each exactly as a new cache does, and mark a glyph a
// diacritic exactly when the face classes it a mark.
TEST(ScriptShape, AKeptCacheShapesAsANewOneAcrossScriptsAndMarks) {
  struct TCase {
    const char16_t* Family;
    String Text;
    int32_t Script;  // -1: ScriptItemize's
  } Cases[] = {
      {u"Noto Sans Arabic", u"\u0628\u064A\u062A", -1},
      {u"Noto Sans Arabic", u"\u0628\u064A\u062A", SCRIPT_UNDEFINED},
      {u"Noto Sans Arabic", u"\u0628\u064E\u064A\u0650\u062A", -1},
      {u"Noto Sans Arabic", u"\u0628\u064A\u062A", -1},
      {u"DejaVu Sans", u"e\u0301a\u0308", -1},
      {u"DejaVu Sans", u"\u05E9\u05BC\u05DC\u05D5\u05DD", -1},
      {u"DejaVu Sans", u"e\u0301a\u0308", SCRIPT_UNDEFINED},
      {u"Noto Sans Devanagari", u"\u0915\u094D\u0937\u093F \u0928\u092E\u0938\u094D\u0924\u0947", -1},
  };
  std::map<std::u16string, std::unique_ptr<TTextScriptCache>> Kept;
  int32_t Marks = 0;
  std::vector<uint16_t> WithRules, WithoutRules;
  for (int Pass = 0; Pass < 2; ++Pass)
    for (const TCase& C : Cases) {
      auto& Cache = Kept[C.Family];
      if (!Cache) Cache = std::make_unique<TTextScriptCache>(C.Family, false, false, 24);
      TTextScriptCache Fresh(C.Family, false, false, 24);
      const TShaped Got = Shape(*Cache, C.Text, C.Script), Want = Shape(Fresh, C.Text, C.Script);
      const std::string Where = UTF16ToUTF8(C.Text) + " script " + std::to_string(C.Script);
      ASSERT_EQ(Got.Result, SCRIPT_S_OK) << Where;
      EXPECT_EQ(Got.Glyphs, Want.Glyphs) << Where;
      EXPECT_EQ(Got.Clust, Want.Clust) << Where;
      EXPECT_EQ(Got.Advances, Want.Advances) << Where;
      ASSERT_EQ(Got.VisAttrs.size(), Want.VisAttrs.size()) << Where;
      hb_face_t* Face = hb_font_get_face(Cache->HbFont());
      for (size_t G = 0; G < Got.Glyphs.size(); ++G) {
        EXPECT_EQ(Got.VisAttrs[G].Bits, Want.VisAttrs[G].Bits) << Where << " glyph " << G;
        const bool Mark = hb_ot_layout_get_glyph_class(Face, Got.Glyphs[G]) == HB_OT_LAYOUT_GLYPH_CLASS_MARK;
        EXPECT_EQ(Got.VisAttrs[G].fDiacritic(), Mark) << Where << " glyph " << G;
        Marks += Mark;
      }
      if (C.Text == u"\u0628\u064A\u062A") (C.Script < 0 ? WithRules : WithoutRules) = Got.Glyphs;
    }
  EXPECT_GE(Marks, 4);
  // Arabic without its script rules is not joined: the kept script must follow the change.
  EXPECT_NE(WithRules, WithoutRules);
}

// The cluster map and visual attributes against HarfBuzz's own output read by the rules
// (a cluster's logical first glyph starts it; marks by the face's classes; zero advances;
// white space at a cluster start is a blank), over items of a glyph per character and
// items with ligatures, surrogate pairs, marks, conjuncts and right-to-left clusters.
TEST(ScriptShape, ClusterMapAndAttributesFollowTheShapersClusters) {
  struct TCase {
    const char16_t* Family;
    String Text;
  } Cases[] = {
      {u"Liberation Sans", u"Wave fly, to AV"},
      {u"DejaVu Serif", u"office fluffier"},
      {u"DejaVu Sans", u"a\U0001D400b \U0001D401"},
      {u"DejaVu Sans", u"e\u0301a\u0308 x"},
      {u"DejaVu Sans", u"x\u0301q\u0323 b"},
      {u"Noto Sans Arabic", u"\u0628\u064E\u064A\u0650\u062A \u0644\u0627"},
      {u"Noto Sans Devanagari", u"\u0915\u094D\u0937\u093F \u0928\u092E\u0938\u094D\u0924\u0947"},
      {u"Noto Sans Thai", u"\u0E19\u0E49\u0E33 \u0E44\u0E17\u0E22"},
  };
  for (const TCase& C : Cases) {
    const std::string Where = UTF16ToUTF8(C.Text);
    TTextScriptCache Cache(C.Family, false, false, 24);
    ASSERT_TRUE(Cache.Match().File) << Where;
    const TShaped Got = Shape(Cache, C.Text);
    ASSERT_EQ(Got.Result, SCRIPT_S_OK) << Where;
    const bool RTL = Got.Analysis.fRTL();
    hb_buffer_t* Buf = hb_buffer_create();
    hb_buffer_add_utf16(Buf, reinterpret_cast<const uint16_t*>(C.Text.data()), int(C.Text.size()), 0,
                        int(C.Text.size()));
    hb_buffer_set_direction(Buf, RTL ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(Buf, hb_script_from_string(uscript_getShortName(UScriptCode(Got.Analysis.eScript() - 1)), -1));
    hb_buffer_set_language(Buf, hb_language_get_default());
    hb_shape(Cache.HbFont(), Buf, nullptr, 0);
    unsigned N = 0;
    const hb_glyph_info_t* Info = hb_buffer_get_glyph_infos(Buf, &N);
    const hb_glyph_position_t* Pos = hb_buffer_get_glyph_positions(Buf, nullptr);
    const int32_t Len = int32_t(C.Text.size());
    std::vector<int32_t> First(C.Text.size(), -1);
    for (int32_t G = 0; G < int32_t(N); ++G) {
      int32_t& F = First[Info[G].cluster];
      if (F < 0 || (RTL ? G > F : G < F)) F = G;
    }
    std::vector<uint16_t> Clust(C.Text.size());
    std::vector<uint16_t> Bits(N);
    hb_face_t* Face = hb_font_get_face(Cache.HbFont());
    for (unsigned G = 0; G < N; ++G)
      Bits[G] =
          uint16_t((hb_ot_layout_get_glyph_class(Face, Info[G].codepoint) == HB_OT_LAYOUT_GLYPH_CLASS_MARK ? 0x20 : 0) |
                   (Pos[G].x_advance == 0 ? 0x40 : 0));
    int32_t Cur = 0;
    for (int32_t I = 0; I < Len; ++I) {
      if (First[size_t(I)] >= 0) {
        Cur = First[size_t(I)];
        Bits[size_t(Cur)] |= 0x10;
        if (ScriptIsWhiteSpace(C.Text[size_t(I)]))
          Bits[size_t(Cur)] = uint16_t((Bits[size_t(Cur)] & ~0xF) | SCRIPT_JUSTIFY_BLANK);
      }
      Clust[size_t(I)] = uint16_t(Cur);
    }
    ASSERT_EQ(Got.Glyphs.size(), size_t(N)) << Where;
    for (unsigned G = 0; G < N; ++G) {
      EXPECT_EQ(Got.Glyphs[G], Info[G].codepoint) << Where << " glyph " << G;
      EXPECT_EQ(Got.VisAttrs[G].Bits, Bits[G]) << Where << " glyph " << G;
    }
    EXPECT_EQ(Got.Clust, Clust) << Where;
    hb_buffer_destroy(Buf);
  }
}

TEST(ScriptShape, HebrewAndDevanagariClusters) {
  TTextScriptCache Hebrew(u"DejaVu Sans", false, false, 16);
  TShaped Shalom = Shape(Hebrew, u"\u05E9\u05DC\u05D5\u05DD");
  ASSERT_EQ(Shalom.Result, SCRIPT_S_OK);
  EXPECT_EQ(Shalom.Clust, (std::vector<uint16_t>{3, 2, 1, 0}));

  // क्षि: ka, virama, ssa, vowel sign i form one cluster; the i sign is drawn first (left).
  TTextScriptCache Deva(u"Noto Sans Devanagari", false, false, 20);
  TShaped Kshi = Shape(Deva, u"\u0915\u094D\u0937\u093F");
  ASSERT_EQ(Kshi.Result, SCRIPT_S_OK);
  EXPECT_FALSE(Kshi.Analysis.fRTL());
  EXPECT_EQ(Kshi.Clust, (std::vector<uint16_t>{0, 0, 0, 0}));
  EXPECT_EQ(ClusterStarts(Kshi), 1);
  EXPECT_TRUE(Kshi.VisAttrs[0].fClusterStart());
  EXPECT_LT(Kshi.Glyphs.size(), 4u) << "the conjunct is one glyph";
  for (uint16_t G : Kshi.Glyphs) EXPECT_NE(G, 0);
}

TEST(ScriptShape, MissingGlyphsAndTheUndefinedScript) {
  TTextScriptCache Latin(u"Liberation Sans", false, false, 16);
  // The font has no Arabic: all .notdef is "not in font"...
  TShaped None = Shape(Latin, u"\u0628\u064A\u062A");
  EXPECT_EQ(None.Result, USP_E_SCRIPT_NOT_IN_FONT);
  // ...but with the undefined script it is success, the .notdef glyphs kept.
  TShaped Undefined = Shape(Latin, u"\u0628\u064A\u062A", SCRIPT_UNDEFINED);
  EXPECT_EQ(Undefined.Result, SCRIPT_S_OK);
  ASSERT_EQ(Undefined.Glyphs.size(), 3u);
  for (uint16_t G : Undefined.Glyphs) EXPECT_EQ(G, 0);
  EXPECT_GT(Undefined.Width(), 0) << ".notdef boxes have width";
  // Some glyphs missing is success with the missing ones .notdef.
  TShaped Some = Shape(Latin, u"a\U00100000b");
  EXPECT_EQ(Some.Result, SCRIPT_S_OK);
  ASSERT_EQ(Some.Glyphs.size(), 3u);
  EXPECT_NE(Some.Glyphs[0], 0);
  EXPECT_EQ(Some.Glyphs[1], 0);
  EXPECT_EQ(Some.Clust, (std::vector<uint16_t>{0, 1, 1, 2}));
  // A zero-width space is hidden by HarfBuzz itself: no .notdef, no width.
  TShaped Zwsp = Shape(Latin, u"a\u200B");
  EXPECT_EQ(Zwsp.Result, SCRIPT_S_OK);
  for (uint16_t G : Zwsp.Glyphs) EXPECT_NE(G, 0);
  ASSERT_EQ(Zwsp.Advances.size(), 2u);
  EXPECT_EQ(Zwsp.Advances[1], 0);
}

TEST(ScriptShape, ShortBufferAndBadArguments) {
  TTextScriptCache Cache(u"DejaVu Sans", false, false, 16);
  SCRIPT_ANALYSIS A;
  A.SetScript(uint16_t(USCRIPT_LATIN + 1));
  uint16_t Glyphs[2], Clust[5];
  SCRIPT_VISATTR Vis[2];
  int32_t N = -1;
  EXPECT_EQ(ScriptShape(Cache, u"Hello", 5, 2, &A, Glyphs, Clust, Vis, &N), SCRIPT_E_OUTOFMEMORY);
  EXPECT_EQ(ScriptShape(Cache, u"", 0, 2, &A, Glyphs, Clust, Vis, &N), SCRIPT_E_INVALIDARG);
  ABC Abc{1, 1, 1};
  EXPECT_EQ(ScriptPlace(Cache, nullptr, 0, nullptr, &A, nullptr, nullptr, &Abc), SCRIPT_S_OK);
  EXPECT_EQ(Abc.abcA, 0);
  EXPECT_EQ(Abc.abcB, 0u);
  EXPECT_EQ(Abc.abcC, 0);
}

TEST(ScriptPlace, WholePixelAdvancesAndTheRunAbc) {
  TTextScriptCache Cache(u"DejaVu Sans", false, false, 16);
  TShaped S = Shape(Cache, u"Wave fly");
  ASSERT_EQ(S.Result, SCRIPT_S_OK);
  ABC First, Last;
  ASSERT_EQ(ScriptGetGlyphABCWidth(Cache, S.Glyphs.front(), &First), SCRIPT_S_OK);
  ASSERT_EQ(ScriptGetGlyphABCWidth(Cache, S.Glyphs.back(), &Last), SCRIPT_S_OK);
  EXPECT_EQ(S.Abc.abcA, First.abcA);
  EXPECT_EQ(S.Abc.abcC, Last.abcC);
  EXPECT_EQ(S.Abc.abcA + int32_t(S.Abc.abcB) + S.Abc.abcC, S.Width());
  // A glyph's own A + B + C is its advance (alone: "Wa" is kerned).
  TShaped W = Shape(Cache, u"W");
  ASSERT_EQ(W.Advances.size(), 1u);
  EXPECT_EQ(First.abcA + int32_t(First.abcB) + First.abcC, W.Advances[0]);
  EXPECT_LT(S.Advances[0], W.Advances[0]);
  // The space: no ink, all advance, the blank justification class.
  ABC Space;
  ASSERT_EQ(ScriptGetGlyphABCWidth(Cache, S.Glyphs[4], &Space), SCRIPT_S_OK);
  EXPECT_EQ(Space.abcB, 0u);
  EXPECT_EQ(S.VisAttrs[4].uJustification(), SCRIPT_JUSTIFY_BLANK);
  EXPECT_EQ(S.VisAttrs[0].uJustification(), 0);
}

TEST(ScriptMetrics, HeightSpaceAndOutlineMetricsInPixels) {
  // DejaVu Sans: 2048 units per em, OS/2 Windows ascent 1901 and descent 483, space 651.
  TTextScriptCache Cache(u"DejaVu Sans", false, false, 16);
  int32_t Height = 0, Space = 0;
  ASSERT_EQ(ScriptCacheGetHeight(Cache, &Height), SCRIPT_S_OK);
  EXPECT_EQ(Height, 15 + 4);
  ASSERT_EQ(ScriptGetSpaceWidth(Cache, &Space), SCRIPT_S_OK);
  EXPECT_EQ(Space, 5);
  // Liberation Sans: OS/2 Windows ascent 1854 and descent 434, strike-out 530 (size 102),
  // post underline -67 (thickness 150), in 2048 units per em; at 32 pixels.
  TTextScriptCache Large(u"Liberation Sans", false, false, 32);
  ASSERT_EQ(ScriptCacheGetHeight(Large, &Height), SCRIPT_S_OK);
  EXPECT_EQ(Height, 29 + 7);
  TTextOutlineMetrics M;
  ASSERT_EQ(ScriptGetOutlineMetrics(Large, &M), SCRIPT_S_OK);
  EXPECT_EQ(M.otmDescent, -7);
  EXPECT_EQ(M.otmsUnderscorePosition, -1);
  EXPECT_EQ(M.otmsUnderscoreSize, 2);
  EXPECT_EQ(M.otmsStrikeoutPosition, 8);
  EXPECT_EQ(M.otmsStrikeoutSize, 2u);
  SCRIPT_FONTPROPERTIES P;
  ASSERT_EQ(ScriptGetFontProperties(Cache, &P), SCRIPT_S_OK);
  EXPECT_EQ(P.wgDefault, 0);
  EXPECT_NE(P.wgBlank, 0);
}

TEST(ScriptPlace, SyntheticBoldWidensEveryAdvance) {
  // Noto Sans Gothic has no bold file: its bold is made, 1/24 of the em wider per glyph.
  TTextScriptCache Regular(u"Noto Sans Gothic", false, false, 48);
  TTextScriptCache Bold(u"Noto Sans Gothic", true, false, 48);
  ASSERT_FALSE(Regular.Match().SyntheticBold);
  ASSERT_TRUE(Bold.Match().SyntheticBold);
  EXPECT_EQ(Bold.EmboldenStrength(), 2);
  int32_t SpaceR = 0, SpaceB = 0;
  ScriptGetSpaceWidth(Regular, &SpaceR);
  ScriptGetSpaceWidth(Bold, &SpaceB);
  EXPECT_EQ(SpaceB, SpaceR + 2);
  TShaped R = Shape(Regular, u"\U00010330\U00010331");
  TShaped B = Shape(Bold, u"\U00010330\U00010331");
  ASSERT_EQ(R.Advances.size(), 2u);
  ASSERT_EQ(B.Advances.size(), 2u);
  for (size_t G = 0; G < 2; ++G) EXPECT_EQ(B.Advances[G], R.Advances[G] + 2);
}

// Placing with the glyphs' widths in one pass gives what ScriptPlace and one
// ScriptGetGlyphABCWidth per glyph give, over scripts with marks, clusters, right-to-left
// runs, .notdef glyphs and a made bold, shaped in a cache that shaped something else
// before and compared with a fresh one.
TEST(ScriptPlace, WithGlyphWidthsIsPlacingThenAskingEveryGlyph) {
  struct TCase {
    const char16_t* Family;
    bool Bold;
    String Text;
    int32_t Script;  // -1: ScriptItemize's
  } Cases[] = {
      {u"Liberation Sans", false, u"AVATAR fly, Wave", -1},
      {u"Noto Sans Arabic", false, u"\u0628\u064E\u064A\u0650\u062A \u0633\u0644\u0627\u0645", -1},
      {u"DejaVu Sans", false, u"\u05E9\u05BC\u05DC\u05D5\u05DD", -1},
      {u"Noto Sans Devanagari", false, u"\u0915\u094D\u0937\u093F \u0928\u092E\u0938\u094D\u0924\u0947", -1},
      {u"Noto Sans Thai", false, u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22\u0E19\u0E49\u0E33", -1},
      {u"Liberation Sans", false, u"a\u0628\u064A\u062A\U00100000b", SCRIPT_UNDEFINED},
      {u"Noto Sans Gothic", true, u"\U00010330\U00010331 \U00010332", -1},
  };
  for (const TCase& C : Cases) {
    const std::string Where = UTF16ToUTF8(C.Text);
    TTextScriptCache Used(C.Family, C.Bold, false, 27), Fresh(C.Family, C.Bold, false, 27);
    ASSERT_TRUE(Used.Match().File) << Where;
    Shape(Used, u"something else first");
    TShaped Want = Shape(Fresh, C.Text, C.Script);
    ASSERT_EQ(Want.Result, SCRIPT_S_OK) << Where;
    std::vector<ABC> WantAbcs(Want.Glyphs.size());
    for (size_t G = 0; G < Want.Glyphs.size(); ++G)
      ASSERT_EQ(ScriptGetGlyphABCWidth(Fresh, Want.Glyphs[G], &WantAbcs[G]), SCRIPT_S_OK);

    SCRIPT_ANALYSIS A = Want.Analysis;
    const int32_t Max = int32_t(C.Text.size()) * 2 + 16;
    std::vector<uint16_t> Glyphs(static_cast<size_t>(Max)), Clust(C.Text.size());
    std::vector<SCRIPT_VISATTR> Vis(static_cast<size_t>(Max));
    int32_t N = 0;
    ASSERT_EQ(
        ScriptShape(Used, C.Text.data(), int32_t(C.Text.size()), Max, &A, Glyphs.data(), Clust.data(), Vis.data(), &N),
        SCRIPT_S_OK)
        << Where;
    Glyphs.resize(size_t(N));
    ASSERT_EQ(Glyphs, Want.Glyphs) << Where;
    std::vector<int32_t> Advances(size_t(N), -99);
    std::vector<GOFFSET> Offsets(size_t(N), GOFFSET{-99, -99});
    std::vector<ABC> Abcs(size_t(N), ABC{-99, 99, -99});
    ABC Abc{-99, 99, -99};
    ASSERT_EQ(ScriptPlaceWithGlyphABC(Used, Glyphs.data(), N, Vis.data(), &A, Advances.data(), Offsets.data(), &Abc,
                                      Abcs.data()),
              SCRIPT_S_OK)
        << Where;
    EXPECT_EQ(Advances, Want.Advances) << Where;
    for (int32_t G = 0; G < N; ++G) {
      EXPECT_EQ(Offsets[size_t(G)].du, Want.Offsets[size_t(G)].du) << Where << " glyph " << G;
      EXPECT_EQ(Offsets[size_t(G)].dv, Want.Offsets[size_t(G)].dv) << Where << " glyph " << G;
      EXPECT_EQ(Abcs[size_t(G)].abcA, WantAbcs[size_t(G)].abcA) << Where << " glyph " << G;
      EXPECT_EQ(Abcs[size_t(G)].abcB, WantAbcs[size_t(G)].abcB) << Where << " glyph " << G;
      EXPECT_EQ(Abcs[size_t(G)].abcC, WantAbcs[size_t(G)].abcC) << Where << " glyph " << G;
    }
    EXPECT_EQ(Abc.abcA, Want.Abc.abcA) << Where;
    EXPECT_EQ(Abc.abcB, Want.Abc.abcB) << Where;
    EXPECT_EQ(Abc.abcC, Want.Abc.abcC) << Where;
  }
}

// ScriptPlace takes the positions of the cache's own last shaping, and only for the glyphs
// that shaping gave: glyphs of an earlier shaping, or of a shaping given up for a short
// buffer, get their nominal advances, and another cache's shaping in between changes
// nothing.
TEST(ScriptPlace, PositionsComeFromTheCachesLastShapingOfTheSameGlyphs) {
  TTextScriptCache Cache(u"DejaVu Sans", false, false, 40), Other(u"DejaVu Sans", false, false, 41);
  hb_font_t* Font = Cache.HbFont();
  ASSERT_NE(Font, nullptr);
  auto Nominal = [&](const TShaped& S) {
    std::vector<int32_t> R;
    for (uint16_t G : S.Glyphs) R.push_back(int32_t(std::lround(hb_font_get_glyph_h_advance(Font, G) / 64.0)));
    return R;
  };
  auto PlaceAgain = [&](const TShaped& S) {
    std::vector<int32_t> Advances(S.Glyphs.size());
    std::vector<GOFFSET> Offsets(S.Glyphs.size());
    SCRIPT_ANALYSIS A = S.Analysis;
    ABC Abc;
    EXPECT_EQ(ScriptPlace(Cache, S.Glyphs.data(), int32_t(S.Glyphs.size()), S.VisAttrs.data(), &A, Advances.data(),
                          Offsets.data(), &Abc),
              SCRIPT_S_OK);
    return Advances;
  };
  const TShaped Kerned = Shape(Cache, u"AVAV");
  ASSERT_NE(Kerned.Advances, Nominal(Kerned)) << "the pairs must be kerned for this test";
  Shape(Other, u"AVAV");
  EXPECT_EQ(PlaceAgain(Kerned), Kerned.Advances) << "another cache's shaping in between";
  const TShaped Later = Shape(Cache, u"To");
  EXPECT_EQ(PlaceAgain(Kerned), Nominal(Kerned)) << "glyphs of an earlier shaping";
  EXPECT_EQ(PlaceAgain(Later), Later.Advances);
  Shape(Cache, u"AVAV");
  EXPECT_EQ(PlaceAgain(Kerned), Kerned.Advances) << "shaped again";
  // A shaping given up for a short buffer leaves nothing to take positions from.
  SCRIPT_ANALYSIS A = Kerned.Analysis;
  uint16_t Glyphs[2], Clust[4];
  SCRIPT_VISATTR Vis[2];
  int32_t N = 0;
  ASSERT_EQ(ScriptShape(Cache, u"AVAV", 4, 2, &A, Glyphs, Clust, Vis, &N), SCRIPT_E_OUTOFMEMORY);
  EXPECT_EQ(PlaceAgain(Kerned), Nominal(Kerned)) << "after a shaping given up";
}

// The widths a cache keeps against HarfBuzz asked directly, for every glyph of the face,
// asked in a scattered order twice (the second answers come from what the cache kept), in
// caches of two sizes and with a made bold, which must not share each other's widths.
TEST(ScriptGetGlyphABCWidth, KeptWidthsMatchTheFontForEveryGlyph) {
  struct TCase {
    const char16_t* Family;
    bool Bold;
    int32_t Pixels;
  } Cases[] = {{u"Liberation Sans", false, 16},
               {u"Liberation Sans", false, 53},
               {u"Noto Sans Gothic", false, 48},
               {u"Noto Sans Gothic", true, 48}};
  std::vector<std::unique_ptr<TTextScriptCache>> Caches;
  for (const TCase& C : Cases) Caches.push_back(std::make_unique<TTextScriptCache>(C.Family, C.Bold, false, C.Pixels));
  for (int Pass = 0; Pass < 2; ++Pass)
    for (size_t K = 0; K < Caches.size(); ++K) {
      TTextScriptCache& Cache = *Caches[K];
      hb_font_t* Font = Cache.HbFont();
      ASSERT_NE(Font, nullptr);
      const uint32_t Count = hb_face_get_glyph_count(hb_font_get_face(Font));
      ASSERT_GT(Count, 2u);
      const int32_t Strength = Cache.EmboldenStrength();
      for (uint32_t I = 0; I < Count; ++I) {
        const uint16_t G = uint16_t((I * 7919u) % Count);
        hb_glyph_extents_t E{};
        const bool Ink = hb_font_get_glyph_extents(Font, G, &E) && E.width > 0;
        const int32_t Advance = int32_t(std::lround(hb_font_get_glyph_h_advance(Font, G) / 64.0)) + Strength;
        const int32_t A = Ink ? int32_t(std::lround(E.x_bearing / 64.0)) : 0;
        const int32_t B = Ink ? int32_t(std::lround(E.width / 64.0)) + Strength : 0;
        ABC Abc;
        ASSERT_EQ(ScriptGetGlyphABCWidth(Cache, G, &Abc), SCRIPT_S_OK);
        ASSERT_EQ(Abc.abcA, A) << K << " glyph " << G;
        ASSERT_EQ(Abc.abcB, uint32_t(B)) << K << " glyph " << G;
        ASSERT_EQ(Abc.abcC, Advance - A - B) << K << " glyph " << G;
      }
    }
  // Whole pixels round halves away from zero, also for negative bearings: glyphs of both
  // signs at exact halves must be among those checked.
  int32_t NegativeHalves = 0, PositiveHalves = 0;
  for (const auto& Cache : Caches) {
    hb_font_t* Font = Cache->HbFont();
    const uint32_t Count = hb_face_get_glyph_count(hb_font_get_face(Font));
    for (uint32_t G = 0; G < Count; ++G) {
      hb_glyph_extents_t E{};
      if (!hb_font_get_glyph_extents(Font, G, &E) || E.width <= 0 || E.x_bearing % 64 == 0 || E.x_bearing % 32 != 0)
        continue;
      (E.x_bearing < 0 ? NegativeHalves : PositiveHalves)++;
    }
  }
  EXPECT_GT(PositiveHalves, 0);
  EXPECT_GT(NegativeHalves, 0);
  // A glyph number past the face's last glyph still answers (HarfBuzz's empty glyph).
  ABC Past;
  EXPECT_EQ(ScriptGetGlyphABCWidth(*Caches[0], 0xFFFF, &Past), SCRIPT_S_OK);
}

TEST(ScriptLayout, VisualOrderFromLevels) {
  struct TCase {
    std::vector<uint8_t> Levels;
    std::vector<int32_t> Visual;
  } Cases[] = {
      {{0, 0, 0}, {0, 1, 2}},
      {{0, 1, 1, 0}, {0, 2, 1, 3}},
      {{1, 2, 1}, {2, 1, 0}},        // an RTL line with a number inside
      {{1, 2, 2, 1}, {3, 1, 2, 0}},  // two LTR runs inside RTL keep their order
      {{0, 1, 2, 2, 1, 0}, {0, 4, 2, 3, 1, 5}},
  };
  for (const TCase& C : Cases) {
    const int32_t N = int32_t(C.Levels.size());
    std::vector<int32_t> V2L(C.Levels.size()), L2V(C.Levels.size());
    ASSERT_EQ(ScriptLayout(N, C.Levels.data(), V2L.data(), L2V.data()), SCRIPT_S_OK);
    EXPECT_EQ(V2L, C.Visual);
    for (int32_t v = 0; v < N; ++v) EXPECT_EQ(L2V[size_t(V2L[size_t(v)])], v);
  }
  uint8_t Bad = 200;
  int32_t Out = 0;
  EXPECT_EQ(ScriptLayout(1, &Bad, &Out, nullptr), SCRIPT_E_INVALIDARG);
  EXPECT_EQ(ScriptLayout(0, &Bad, &Out, nullptr), SCRIPT_E_INVALIDARG);
}

// An item built by hand: six characters in five glyphs. Left to right: 'a' (10), the
// ligature "fi" of two characters (12), 'b' (8), 'c' with a zero-width mark (6 + 0).
struct THandItem {
  bool RTL;
  std::vector<uint16_t> Clust;
  std::vector<int32_t> Advances;
  std::vector<SCRIPT_VISATTR> Vis{5};
  SCRIPT_ANALYSIS A;
  explicit THandItem(bool Rtl) : RTL(Rtl) {
    A.SetRTL(Rtl);
    A.s.SetBidiLevel(Rtl ? 1 : 0);
    if (!Rtl) {
      Clust = {0, 1, 1, 2, 3, 3};  // a, f, i, b, c, mark
      Advances = {10, 12, 8, 6, 0};
    } else {  // the same logical text shown mirrored: glyphs in visual order
      Clust = {4, 3, 3, 2, 1, 1};
      Advances = {0, 6, 8, 12, 10};
    }
  }
  std::pair<int32_t, int32_t> XtoCP(int32_t X) const {
    int32_t CP = -9, Tr = -9;
    EXPECT_EQ(ScriptXtoCP(X, 6, 5, Clust.data(), Vis.data(), Advances.data(), &A, &CP, &Tr), SCRIPT_S_OK);
    return {CP, Tr};
  }
  int32_t CPtoX(int32_t CP, bool Trailing) const {
    int32_t X = -9;
    EXPECT_EQ(ScriptCPtoX(CP, Trailing, 6, 5, Clust.data(), Vis.data(), Advances.data(), &A, &X), SCRIPT_S_OK);
    return X;
  }
};

TEST(ScriptXtoCP, SharesClustersHalvesSlotsAndMirrorsRightToLeft) {
  const THandItem Ltr(false), Rtl(true);
  struct TCase {
    int32_t X;
    int32_t CP, Trailing;
  } LtrCases[] = {
      {-1, -1, 1},                                       // left of the item
      {0, 0, 0},   {4, 0, 0},   {5, 0, 1},  {9, 0, 1},   // 'a': trailing from its middle on
      {10, 1, 0},  {12, 1, 0},  {13, 1, 1},              // 'f': the first 6 px of the ligature
      {16, 2, 0},  {19, 2, 1},  {21, 2, 1},              // 'i': the second 6 px
      {30, 4, 0},  {32, 4, 1},  {33, 5, 0}, {35, 5, 1},  // 'c' and its mark share 6 px
      {36, 6, 0},  {500, 6, 0},                          // right of the item
  };
  for (const TCase& C : LtrCases) EXPECT_EQ(Ltr.XtoCP(C.X), std::make_pair(C.CP, C.Trailing)) << "LTR x=" << C.X;
  // Mirrored: the right-to-left item's pixel 35 - x answers what the left-to-right item's
  // pixel x does (right of it is before its start, left of it past its end).
  for (const TCase& C : LtrCases)
    EXPECT_EQ(Rtl.XtoCP(35 - C.X), std::make_pair(C.CP, C.Trailing)) << "RTL x=" << 35 - C.X;
}

TEST(ScriptCPtoX, EdgesOfCharactersBothDirections) {
  const THandItem Ltr(false), Rtl(true);
  struct TCase {
    int32_t CP;
    bool Trailing;
    int32_t X;
  } Cases[] = {
      {-1, true, 0},  {-1, false, 0}, {0, false, 0},
      {0, true, 10},  {1, false, 10}, {1, true, 16},  // the middle of the ligature
      {2, false, 16}, {2, true, 22},  {3, true, 30},
      {4, false, 30}, {4, true, 33},  // 'c' and the mark share the cluster's 6 px
      {5, true, 36},  {6, false, 36},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(Ltr.CPtoX(C.CP, C.Trailing), C.X) << "LTR cp=" << C.CP << " trailing=" << C.Trailing;
    EXPECT_EQ(Rtl.CPtoX(C.CP, C.Trailing), 36 - C.X) << "RTL cp=" << C.CP << " trailing=" << C.Trailing;
  }
  // Each character's leading edge maps back to it.
  for (int32_t CP : {0, 1, 2, 3, 4}) {
    EXPECT_EQ(Ltr.XtoCP(Ltr.CPtoX(CP, false)).first, CP);
    EXPECT_EQ(Rtl.XtoCP(Rtl.CPtoX(CP, false) - 1).first, CP);
  }
  int32_t X = 0, CP = 0, Tr = 0;
  EXPECT_EQ(ScriptCPtoX(0, false, 0, 5, Ltr.Clust.data(), Ltr.Vis.data(), Ltr.Advances.data(), &Ltr.A, &X),
            SCRIPT_E_INVALIDARG);
  EXPECT_EQ(ScriptXtoCP(0, 6, 0, Ltr.Clust.data(), Ltr.Vis.data(), Ltr.Advances.data(), &Ltr.A, &CP, &Tr),
            SCRIPT_E_INVALIDARG);
}

TEST(ScriptXtoCP, ShapedArabicRoundTrips) {
  TTextScriptCache Cache(u"Noto Sans Arabic", false, false, 20);
  const String Text = u"\u0633\u0644\u0627\u0645";  // سلام: lam-alef is one ligature
  TShaped S = Shape(Cache, Text);
  ASSERT_EQ(S.Result, SCRIPT_S_OK);
  ASSERT_TRUE(S.Analysis.fRTL());
  const int32_t N = int32_t(Text.size()), G = int32_t(S.Glyphs.size());
  int32_t X0 = -1, XEnd = -1;
  ScriptCPtoX(-1, true, N, G, S.Clust.data(), S.VisAttrs.data(), S.Advances.data(), &S.Analysis, &X0);
  ScriptCPtoX(N - 1, true, N, G, S.Clust.data(), S.VisAttrs.data(), S.Advances.data(), &S.Analysis, &XEnd);
  EXPECT_EQ(X0, S.Width()) << "the logical start of an RTL item is its right edge";
  EXPECT_EQ(XEnd, 0);
  // Leading edges move left as the characters advance.
  int32_t Prev = X0 + 1;
  for (int32_t CP = 0; CP < N; ++CP) {
    int32_t X = 0, Got = 0, Tr = 0;
    ScriptCPtoX(CP, false, N, G, S.Clust.data(), S.VisAttrs.data(), S.Advances.data(), &S.Analysis, &X);
    EXPECT_LT(X, Prev);
    Prev = X;
    ScriptXtoCP(X - 1, N, G, S.Clust.data(), S.VisAttrs.data(), S.Advances.data(), &S.Analysis, &Got, &Tr);
    EXPECT_EQ(Got, CP);
    EXPECT_EQ(Tr, 0);
  }
}

TEST(ScriptCallFailedMessage, EightUpperCaseHexDigits) {
  EXPECT_EQ(ScriptCallFailedMessage(u"ScriptItemize", 1), u"Call to ScriptItemize failed with result 0x00000001");
  EXPECT_EQ(ScriptCallFailedMessage(u"GetScriptPlace", SCRIPT_E_OUTOFMEMORY),
            u"Call to GetScriptPlace failed with result 0x8007000E");
}

}  // namespace
