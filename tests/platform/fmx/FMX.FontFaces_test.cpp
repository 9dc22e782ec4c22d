// Shaping Latin text word by word from a face's store of shaped words must give exactly
// the glyphs HarfBuzz gives the whole run: checked over a table of texts and seeded ones,
// for faces that take that way and faces that do not, on one thread and on many. The
// glyph outlines a face keeps are figures a layout can copy as they are.
#include "FMX.FontFaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include "System.SysUtils.h"

namespace {

const std::string kFonts = "/usr/share/fonts/truetype/";

TFontFaceRef Open(const std::string& File, float Size) {
  TFontFaceRef F = TFontFaces::OpenFirst({{kFonts + File, 0}}, Size);
  EXPECT_TRUE(F) << File;
  return F;
}

std::vector<TShapedGlyph> Shaped(const TFontFace& F, std::u16string_view Text, int32_t Start, int32_t Length,
                                 std::string_view Script, bool Whole) {
  std::vector<TShapedGlyph> Out{{7, -1, 1, 2, 3}};  // what was there stays
  if (Whole)
    F.ShapeWhole(Text, Start, Length, false, Script, Out);
  else
    F.Shape(Text, Start, Length, false, Script, Out);
  return Out;
}

// Empty when A and B are the same glyphs, else where they differ first.
std::string Difference(const std::vector<TShapedGlyph>& A, const std::vector<TShapedGlyph>& B) {
  for (size_t I = 0; I < std::max(A.size(), B.size()); ++I) {
    if (I >= A.size() || I >= B.size())
      return "lengths " + std::to_string(A.size()) + " and " + std::to_string(B.size());
    const TShapedGlyph &X = A[I], &Y = B[I];
    if (X.GlyphIndex != Y.GlyphIndex || X.Cluster != Y.Cluster || X.XAdvance != Y.XAdvance || X.XOffset != Y.XOffset ||
        X.YOffset != Y.YOffset)
      return "glyph " + std::to_string(I) + ": " + std::to_string(X.GlyphIndex) + "@" + std::to_string(X.Cluster) +
             " +" + std::to_string(X.XAdvance) + " against " + std::to_string(Y.GlyphIndex) + "@" +
             std::to_string(Y.Cluster) + " +" + std::to_string(Y.XAdvance);
  }
  return "";
}

struct TFontCase {
  const char* File;
  float Size;
  bool ByWords;  // the face's rules never take the space
};
// Liberation Sans kerns the space, so its text is always shaped whole.
const TFontCase kFontCases[] = {
    {"dejavu/DejaVuSans.ttf", 12, true},
    {"dejavu/DejaVuSans.ttf", 20.5f, true},
    {"dejavu/DejaVuSans-Bold.ttf", 16, true},
    {"dejavu/DejaVuSerif-Italic.ttf", 14, true},
    {"noto/NotoSans-Regular.ttf", 13, true},
    {"liberation2/LiberationSans-Regular.ttf", 12, false},
    {"liberation2/LiberationSerif-Regular.ttf", 15, false},
};

TEST(FontFaceWords, ShapingByWordsGivesTheGlyphsOfTheWholeRun) {
  // Kerned pairs (AV, To, Ty), ligature candidates, accented Latin, runs of spaces and
  // text that is not simple (a combining accent, Hebrew, a tab, a soft hyphen, a dash),
  // each shaped from the start and from inside its text.
  const char16_t* Texts[] = {
      u"Hymn 1234: Amazing grace",
      u"AVATAR To Ty Yo LT P. F, W.",
      u"office affluent fi fl ffi",
      u"\u00c7a a \u00e9t\u00e9 tr\u00e8s bien, na\u00efve \u0152uvre",
      u"  lead and trail  ",
      u"x    y",
      u"1/2 \u00bd 3\u00b2 10\u00b0C \u00a7 \u00aa \u00ba",
      u"\u01c4 \u01c5emal \u0237 \u0180 \u024f",
      u"e\u0301 combining",
      u"Shalom \u05e9\u05dc\u05d5\u05dd",
      u"tab\there",
      u"soft\u00adhyphen",
      u"dash \u2014 and \u201cquotes\u201d",
      u"nbsp\u00a0here",
      u"12345 67890 !?#%&*()[]{}",
      u"a",
      u" ",
  };
  for (const TFontCase& FC : kFontCases) {
    TFontFaceRef F = Open(FC.File, FC.Size);
    ASSERT_TRUE(F);
    EXPECT_EQ(F->ShapesLatinByWords(), FC.ByWords) << FC.File;
    for (const char16_t* T : Texts) {
      const std::u16string_view Text(T);
      const int32_t N = int32_t(Text.size());
      for (auto [Start, Length] : {std::pair{0, N}, std::pair{std::min(2, N), std::max(0, N - 4)}})
        for (std::string_view Script : {"", "Latn"})
          for (int Round = 0; Round < 2; ++Round)  // the second finds its words stored
            EXPECT_EQ(Difference(Shaped(*F, Text, Start, Length, Script, false),
                                 Shaped(*F, Text, Start, Length, Script, true)),
                      "")
                << FC.File << " " << FC.Size << " \"" << UTF16ToUTF8(String(Text)) << "\" from " << Start << " script '"
                << Script << "'";
      // Printable ASCII, shaped as such (Latin when it has a letter), in the whole text.
      const std::u16string_view Run = Text.substr(2 < N ? 2 : 0);
      if (!Run.empty() && std::all_of(Run.begin(), Run.end(), [](char16_t C) { return C >= 0x20 && C < 0x7F; })) {
        const bool Latin =
            std::any_of(Run.begin(), Run.end(), [](char16_t C) { return (C | 0x20) >= u'a' && (C | 0x20) <= u'z'; });
        std::vector<TShapedGlyph> Ascii{{7, -1, 1, 2, 3}};
        F->ShapePrintableAscii(Text, N - int32_t(Run.size()), int32_t(Run.size()), Latin, Ascii);
        EXPECT_EQ(Difference(Ascii,
                             Shaped(*F, Text, N - int32_t(Run.size()), int32_t(Run.size()), Latin ? "Latn" : "", true)),
                  "")
            << FC.File << " " << FC.Size << " \"" << UTF16ToUTF8(String(Text)) << "\" as printable ASCII";
      }
    }
  }
}

// Random texts of words drawn from a list with repeats and of random letters, digits,
// punctuation and spaces, a few with characters that are not simple.
String SeededText(std::mt19937& R, const std::vector<String>& Words) {
  static const char16_t Units[] =
      u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789     .,;:!?'\"-()/&"
      u"\u00e0\u00e9\u00ef\u00f4\u00fc\u00c5\u00c6\u00df\u00f1\u0153\u0142\u017e\u01a1\u00a0\u00bf";
  static const char16_t Rare[] = {u'\u0301', u'\u05d0', u'\t', u'\u00ad', u'\u2019', u'\u0410', u'\u200d'};
  String S;
  const int Parts = int(R() % 7);
  for (int P = 0; P <= Parts; ++P) {
    if (R() % 2)
      S += Words[R() % Words.size()];
    else
      for (int K = int(R() % 9); K >= 0; --K) S += Units[R() % (std::size(Units) - 1)];
    if (R() % 25 == 0) S += Rare[R() % std::size(Rare)];
    S += R() % 4 ? u" " : R() % 2 ? u"  " : u"";
  }
  return S;
}

std::vector<String> WordList(std::mt19937& R, size_t Count) {
  std::vector<String> W = {u"Amazing", u"grace", u"Hymn", u"Psalm", u"Holy", u"AVE", u"Tyrol", u"caf\u00e9"};
  while (W.size() < Count) {
    String S;
    for (int K = int(R() % 8) + 1; K > 0; --K) S += char16_t(u'a' + R() % 26);
    if (R() % 3 == 0) S[0] = char16_t(S[0] - 32);
    W.push_back(S);
  }
  return W;
}

TEST(FontFaceWords, SeededTextsByWordsEqualTheWholeRun) {
  std::mt19937 R(29);
  // More words than a face keeps, so that stored words are dropped and shaped again.
  const std::vector<String> Words = WordList(R, 3000);
  for (const TFontCase& FC : kFontCases) {
    TFontFaceRef F = Open(FC.File, FC.Size);
    ASSERT_TRUE(F);
    for (int K = 0; K < 1500; ++K) {
      const String T = SeededText(R, Words);
      const int32_t N = int32_t(T.size());
      const int32_t Start = N > 3 && R() % 3 == 0 ? int32_t(R() % 3) : 0;
      const int32_t Length = N - Start - (N - Start > 2 && R() % 3 == 0 ? int32_t(R() % 2) : 0);
      const std::string_view Script = R() % 2 ? "Latn" : "";
      ASSERT_EQ(Difference(Shaped(*F, T, Start, Length, Script, false), Shaped(*F, T, Start, Length, Script, true)), "")
          << FC.File << " case " << K << " \"" << UTF16ToUTF8(T) << "\" from " << Start << " for " << Length;
    }
  }
}

// Words made only of characters that the face kerns in pairs and no other rule takes are
// put together from how each character and each pair of them shape alone: every pair of
// them, and seeded runs of them, mostly of digits and number punctuation, alone and
// between words, must give the glyphs of the whole run. DejaVu Sans kerns ':' and most
// lower-case letters so.
TEST(FontFaceWords, WordsPutTogetherFromPairsEqualTheWholeRun) {
  std::mt19937 R(2029);
  int Faces = 0;
  for (const TFontCase& FC : kFontCases) {
    TFontFaceRef F = Open(FC.File, FC.Size);
    ASSERT_TRUE(F);
    std::u16string Paired;
    for (char16_t C = 0x20; C < 0x250; ++C)
      if (F->PlacesLatinByPairs(C)) Paired += C;
    if (std::string(FC.File) == "dejavu/DejaVuSans.ttf") {
      for (char16_t C : std::u16string_view(u":.-acemnorsuvwxy")) EXPECT_NE(Paired.find(C), Paired.npos) << char(C);
    }
    if (Paired.empty()) continue;
    ++Faces;
    std::vector<String> Texts;
    for (char16_t A : Paired)
      for (char16_t B : Paired) Texts.push_back(String{A, B});
    // Numbers mostly, and now and then any of them.
    std::u16string Digits;
    for (char16_t C : std::u16string_view(u"0123456789:.,"))
      if (Paired.find(C) != Paired.npos) Digits += C;
    if (Digits.empty()) Digits = Paired;
    for (int K = 0; K < 600; ++K) {
      String Word;
      for (int N = 1 + int(R() % 12); N > 0; --N)
        Word += R() % 4 ? Digits[R() % Digits.size()] : Paired[R() % Paired.size()];
      Texts.push_back(K % 3 == 0   ? Word
                      : K % 3 == 1 ? u"Hymn " + Word + u": Amazing grace"
                                   : Word + u" " + Word + u"x");
    }
    for (const String& T : Texts)
      for (std::string_view Script : {"", "Latn"}) {
        const int32_t N = int32_t(T.size());
        ASSERT_EQ(Difference(Shaped(*F, T, 0, N, Script, false), Shaped(*F, T, 0, N, Script, true)), "")
            << FC.File << " " << FC.Size << " \"" << UTF16ToUTF8(T) << "\" script '" << Script << "'";
      }
  }
  EXPECT_GE(Faces, 1);
}

TEST(FontFaceWords, StoredWordsBelongToTheirFaceAndSize) {
  // The same words through faces of other sizes, weights and families, in turns: each
  // face shapes them as its own whole run does, and sizes and weights do differ.
  const String T = u"Amazing grace Hymn Amazing";
  const int32_t N = int32_t(T.size());
  struct TFace {
    const char* File;
    float Size;
  } Faces[] = {{"dejavu/DejaVuSans.ttf", 12},
               {"dejavu/DejaVuSans.ttf", 24},
               {"dejavu/DejaVuSans-Bold.ttf", 12},
               {"noto/NotoSans-Regular.ttf", 12},
               {"dejavu/DejaVuSans.ttf", 12.25f}};
  std::vector<std::vector<TShapedGlyph>> First;
  for (int Round = 0; Round < 2; ++Round)
    for (const TFace& Fc : Faces) {
      TFontFaceRef F = Open(Fc.File, Fc.Size);
      ASSERT_TRUE(F);
      ASSERT_TRUE(F->ShapesLatinByWords()) << Fc.File;
      std::vector<TShapedGlyph> G = Shaped(*F, T, 0, N, "", false);
      EXPECT_EQ(Difference(G, Shaped(*F, T, 0, N, "", true)), "") << Fc.File << " " << Fc.Size;
      if (Round == 0) First.push_back(G);
    }
  for (size_t I = 1; I < First.size(); ++I) EXPECT_NE(Difference(First[0], First[I]), "") << "face " << I;
}

TEST(FontFaceWords, ManyThreadsShapeThroughSharedStoresAsOneThreadDoes) {
  // Sixteen threads shape seeded texts through the same faces at once, with more words than
  // a face keeps, so that words are found, added and dropped under load. Every result must
  // be the one the whole run gave on this thread beforehand.
  std::mt19937 R(4729);
  const std::vector<String> Words = WordList(R, 5000);
  std::vector<TFontFaceRef> Faces = {Open("dejavu/DejaVuSans.ttf", 11), Open("noto/NotoSans-Regular.ttf", 11),
                                     Open("liberation2/LiberationSans-Regular.ttf", 11)};
  struct TCase {
    size_t Face;
    String Text;
    std::vector<TShapedGlyph> Glyphs;
  };
  std::vector<TCase> Cases;
  for (int K = 0; K < 3000; ++K) {
    TCase C{size_t(K) % Faces.size(), SeededText(R, Words), {}};
    C.Glyphs = Shaped(*Faces[C.Face], C.Text, 0, int32_t(C.Text.size()), "", true);
    Cases.push_back(std::move(C));
  }
  constexpr int kThreads = 16;
  std::atomic<int> Wrong{0}, Ready{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < kThreads; ++T)
    Threads.emplace_back([&, T] {
      Ready.fetch_add(1);
      while (Ready.load() < kThreads) std::this_thread::yield();
      for (size_t Pass = 0; Pass < 3; ++Pass)
        for (size_t I = 0; I < Cases.size(); ++I) {
          const TCase& C = Cases[(I * 7 + size_t(T) * 389 + Pass * 1013) % Cases.size()];
          if (!Difference(Shaped(*Faces[C.Face], C.Text, 0, int32_t(C.Text.size()), "", false), C.Glyphs).empty())
            Wrong.fetch_add(1);
        }
    });
  for (auto& Th : Threads) Th.join();
  EXPECT_EQ(Wrong.load(), 0);
}

TEST(FontFaceOutlines, EveryFigureStartsWithAMoveAndClosesAtItsStart) {
  // The first 1,500 glyphs of three files, hinted and not, at two sizes: the layout copies
  // these points into a row's path as they are. Each size keeps its own outlines.
  struct TCase {
    const char* File;
  } Cases[] = {{"dejavu/DejaVuSans.ttf"}, {"noto/NotoSans-Regular.ttf"}, {"liberation2/LiberationMono-Regular.ttf"}};
  for (const TCase& C : Cases)
    for (float Size : {9.5f, 31.0f})
      for (bool Hinted : {false, true}) {
        TFontFaceRef F = Open(C.File, Size);
        ASSERT_TRUE(F);
        TFontFaceRef Other = Open(C.File, Size * 2);
        int Figures = 0, Same = 0;
        for (uint32_t G = 0; G < 1500; ++G) {
          const TGlyphPath& P = F->GlyphPath(G, Hinted);
          size_t Start = SIZE_MAX;
          for (size_t I = 0; I < P.size(); ++I) {
            const TGlyphPathPoint& Pt = P[I];
            if (Pt.Verb == gpvMoveTo) {
              ASSERT_EQ(Start, SIZE_MAX) << C.File << " glyph " << G << ": a move inside a figure at " << I;
              Start = I;
              continue;
            }
            ASSERT_NE(Start, SIZE_MAX) << C.File << " glyph " << G << ": no move before point " << I;
            if (Pt.Verb == gpvCurveTo) {
              ASSERT_TRUE(I + 2 < P.size() && P[I + 1].Verb == gpvCurveTo && P[I + 2].Verb == gpvCurveTo)
                  << C.File << " glyph " << G << ": a curve cut short at " << I;
              I += 2;
            } else if (Pt.Verb == gpvClose) {
              ASSERT_EQ(Pt.Point, P[Start].Point) << C.File << " glyph " << G << " point " << I;
              Start = SIZE_MAX;
              ++Figures;
            }
          }
          ASSERT_EQ(Start, SIZE_MAX) << C.File << " glyph " << G << ": a figure left open";
          const TGlyphPath& Q = Other->GlyphPath(G, Hinted);
          Same += !P.empty() && Q.size() == P.size() &&
                  std::equal(P.begin(), P.end(), Q.begin(), [](auto& A, auto& B) { return A.Point == B.Point; });
        }
        EXPECT_GT(Figures, 1000) << C.File;
        EXPECT_EQ(Same, 0) << C.File << ": outlines of another size";
      }
}

TEST(FontFaceOutlines, ManyThreadsFetchingAFreshFaceGetOneOutlinePerGlyph) {
  // Sixteen threads ask a face no one has asked yet for glyphs in orders of their own, so
  // that outlines are made while others read: each glyph must come back as one kept
  // outline, the same object to every thread and the same points it has afterwards.
  TFontFaceRef F = Open("dejavu/DejaVuSans.ttf", 23.625f);
  ASSERT_TRUE(F);
  constexpr int kThreads = 16;
  constexpr uint32_t kGlyphs = 1200;
  struct TSeen {
    const TGlyphPath* Path;
    size_t Size;
    TPointF Last;
  };
  std::vector<std::vector<TSeen>> Seen(kThreads, std::vector<TSeen>(2 * kGlyphs));
  std::atomic<int> Ready{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < kThreads; ++T)
    Threads.emplace_back([&, T] {
      Ready.fetch_add(1);
      while (Ready.load() < kThreads) std::this_thread::yield();
      for (uint32_t K = 0; K < 2 * kGlyphs; ++K) {
        const uint32_t I = (K * 7919 + uint32_t(T) * 613) % (2 * kGlyphs);
        const TGlyphPath& P = F->GlyphPath(I / 2, I % 2 != 0);
        Seen[size_t(T)][I] = {&P, P.size(), P.empty() ? TPointF() : P.back().Point};
      }
    });
  for (auto& Th : Threads) Th.join();
  int Wrong = 0, Drawn = 0;
  for (uint32_t I = 0; I < 2 * kGlyphs; ++I) {
    const TGlyphPath& P = F->GlyphPath(I / 2, I % 2 != 0);
    Drawn += !P.empty();
    for (int T = 0; T < kThreads; ++T) {
      const TSeen& S = Seen[size_t(T)][I];
      Wrong += S.Path != &P || S.Size != P.size() || (!P.empty() && !(S.Last == P.back().Point));
    }
  }
  EXPECT_EQ(Wrong, 0);
  EXPECT_GT(Drawn, 2000);
  // A glyph the file does not have is an empty outline.
  EXPECT_TRUE(F->GlyphPath(1000000, false).empty());
}

// A face that has every printable ASCII character lets plain text skip asking it char by
// char: the answer must be HasChar's over them all, for faces that have them all and faces
// (of other scripts) that lack some.
TEST(FontFaceChars, HavingEveryPrintableAsciiCharacterIsHasCharOfEachOfThem) {
  int Lacking = 0;
  for (const char* File :
       {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf",
        "/usr/share/fonts/truetype/noto/NotoMusic-Regular.ttf",
        "/usr/share/fonts/truetype/noto/NotoSansAdlam-Regular.ttf",
        "/usr/share/fonts/truetype/noto/NotoKufiArabic-Regular.ttf",
        "/usr/share/fonts/truetype/noto/NotoRashiHebrew-Regular.ttf"}) {
    TFontFaceRef F = TFontFaces::OpenFirst({{File, 0}}, 15);
    ASSERT_TRUE(F) << File;
    bool All = true;
    for (char32_t C = U'!'; C <= U'~'; ++C) All = All && F->HasChar(C);
    Lacking += !All;
    for (int Round = 0; Round < 2; ++Round) EXPECT_EQ(F->HasPrintableAscii(), All) << File;
  }
  EXPECT_GT(Lacking, 0);
}

}  // namespace
