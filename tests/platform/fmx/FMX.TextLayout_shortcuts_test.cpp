// The answers text layout gives without asking ICU, and the face a thread remembers, must
// be the ones asked for: ICU's bidi levels and scripts are checked over every unit the
// shortcuts take, the remembered face against changes of family, style and size.
#include <gtest/gtest.h>
#include <unicode/ubidi.h>
#include <unicode/uscript.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "FMX.FontFaces.h"
#include "FMX.Graphics.h"
#include "FMX.TextLayout.h"
#include "System.SysUtils.h"

namespace {

// Left to right, a paragraph of units below U+0590 is laid out without bidi resolution:
// every level 0. Each such unit alone, between letters, after and before digits, and
// around a tab and a control, must resolve so.
TEST(TextLayoutShortcuts, UnitsBeforeHebrewResolveToLevelZeroLeftToRight) {
  UErrorCode E = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, decltype(&ubidi_close)> Bidi(ubidi_openSized(16, 0, &E), &ubidi_close);
  UBiDi* B = Bidi.get();
  ASSERT_TRUE(U_SUCCESS(E));
  int Wrong = 0;
  for (char16_t C = 0; C < 0x0590; ++C) {
    const std::u16string Contexts[] = {
        std::u16string(1, C),           u"1" + std::u16string(1, C) + u"2", u"a" + std::u16string(1, C) + u"b",
        std::u16string(1, C) + u"\t12", u"12" + std::u16string(1, C),       u"\x1c" + std::u16string(1, C) + u"."};
    for (const std::u16string& S : Contexts) {
      E = U_ZERO_ERROR;
      ubidi_setPara(B, reinterpret_cast<const UChar*>(S.data()), int32_t(S.size()), UBIDI_DEFAULT_LTR, nullptr, &E);
      ASSERT_TRUE(U_SUCCESS(E));
      const UBiDiLevel* Levels = ubidi_getLevels(B, &E);
      bool Zero = ubidi_getParaLevel(B) == 0 && ubidi_getDirection(B) == UBIDI_LTR;
      for (size_t I = 0; Zero && I < S.size(); ++I) Zero = Levels[I] == 0;
      Wrong += !Zero;
      if (!Zero) ADD_FAILURE() << "U+" << std::hex << int(C);
      if (Wrong > 5) return;
    }
  }
}

TEST(TextLayoutShortcuts, AsciiLettersAreLatinAndTheRestCommon) {
  for (char32_t C = 0; C < 0x80; ++C) {
    UErrorCode E = U_ZERO_ERROR;
    const UScriptCode Sc = uscript_getScript(UChar32(C), &E);
    const bool Letter = (C | 0x20) >= U'a' && (C | 0x20) <= U'z';
    EXPECT_EQ(Sc, Letter ? USCRIPT_LATIN : USCRIPT_COMMON) << "U+" << std::hex << int(C);
  }
}

// Each thread remembers the face it found last: a change of family, style or size alone
// must still find the face asked for, on many threads at once.
TEST(TextLayoutShortcuts, TheRememberedFaceFollowsEveryChangeOfFamilyStyleAndSize) {
  struct TAsk {
    const char16_t* Family;
    TFontStyles Style;
    float Size;
    const char* File;
  };
  const TAsk Asks[] = {
      {u"DejaVu Sans", {}, 12, "DejaVuSans.ttf"},
      {u"DejaVu Sans", {}, 12.5f, "DejaVuSans.ttf"},
      {u"DejaVu Sans", {fsBold}, 12.5f, "DejaVuSans-Bold.ttf"},
      {u"DejaVu Sans", {fsItalic}, 12.5f, "DejaVuSans-Oblique.ttf"},
      {u"DejaVu Sans", {fsBold, fsItalic, fsUnderline}, 12.5f, "DejaVuSans-BoldOblique.ttf"},
      {u"DejaVu Serif", {}, 12.5f, "DejaVuSerif.ttf"},
      {u"Liberation Sans", {}, 12.5f, "LiberationSans-Regular.ttf"},
      {u"Liberation Sans", {fsUnderline}, 12.5f, "LiberationSans-Regular.ttf"},
      {u"Liberation Sans", {}, 30, "LiberationSans-Regular.ttf"},
  };
  auto Check = [&](const TAsk& A) {
    TFontFaceRef F = TFontFaces::Find(A.Family, A.Style, A.Size);
    return F && F->Size() == A.Size && std::filesystem::path(F->FileName()).filename() == A.File;
  };
  for (int Round = 0; Round < 2; ++Round)
    for (const TAsk& A : Asks) EXPECT_TRUE(Check(A)) << A.File << " at " << A.Size;
  EXPECT_EQ(TFontFaces::Find(u"DejaVu Sans", {}, 12), TFontFaces::Find(u"DejaVu Sans", {fsUnderline}, 12));
  std::atomic<int> Wrong{0};
  std::vector<std::thread> Threads;
  for (unsigned T = 0; T < 8; ++T)
    Threads.emplace_back([&, T] {
      std::mt19937 R(T);
      for (int K = 0; K < 3000; ++K)
        if (!Check(Asks[R() % std::size(Asks)])) Wrong.fetch_add(1);
    });
  for (auto& Th : Threads) Th.join();
  EXPECT_EQ(Wrong.load(), 0);
}

// What a layout shows and answers: its bounds, its outlines point for point, the caret box
// at every caret stop, the boxes of every range from the start, and the position under a
// row of points across each line.
struct TLayoutAnswers {
  TRectF Bounds;
  std::vector<TPathPoint> Outlines;
  std::vector<TRegion> Regions;
  std::vector<int32_t> Positions;
  bool operator==(const TLayoutAnswers&) const = default;
};

TLayoutAnswers AnswersOf(TTextLayout& L) {
  TLayoutAnswers A;
  A.Bounds = L.TextRect();
  TPathData Path;
  L.ConvertToPath(Path);
  A.Outlines = Path.PointList();
  const int32_t N = int32_t(L.Text().size());
  for (int32_t I = 0; I <= N; ++I) {
    A.Regions.push_back(L.RegionForRange(TTextRange(I, 0)));
    A.Regions.push_back(L.RegionForRange(TTextRange(0, I)));
    A.Regions.push_back(L.RegionForRange(TTextRange(I, N - I)));
  }
  for (float Y = A.Bounds.Top + 2; Y < A.Bounds.Bottom; Y += 7)
    for (float X = A.Bounds.Left - 3; X <= A.Bounds.Right + 3; X += 1.5f)
      A.Positions.push_back(L.PositionAtPoint({X, Y}));
  return A;
}

// Plain text takes shortcuts through shaping and line building: over texts that take them
// and texts at their edges (tabs, marks, ligatures, right to left, several paragraphs),
// under wrapping, trimming, alignment, direction, faces (some lacking ASCII characters) and
// sizes, every answer must be the general route's.
TEST(TextLayoutShortcuts, PlainTextIsLaidOutAsTheGeneralRouteLaysItOut) {
  const char16_t* Texts[] = {
      u"Hymn 1234: Amazing grace",
      u"Item 1234",
      u"a",
      u" ",
      u"   lead",
      u"trail   ",
      u"0123456789",
      u"AV To. WA",
      u"office fluffy ffi",
      u"~!@#$%^&*()_+{}|:\"<>?`-=[]\\;',./",
      u"x\ty",
      u"e\u0301t\u00e9",
      u"abc \u05d0\u05d1 12",
      u"one\ntwo\r\nthree\u2028four",
      u"\rlead",
      u"A very long line of plain words that wraps",
      u"\x7f del",
      // One run whose glyphs do not rise: right to left, and a mark the face keeps apart.
      u"\u05e9\u05dc\u05d5\u05dd",
      u"q\u0301 x\u0323\u0301",
  };
  struct TSetting {
    const char16_t* Family;
    TFontStyles Style;
    float Size;
    bool Wrap, Rtl;
    TTextTrimming Trim;
    TTextAlign Horz;
    float Width;
  };
  const TSetting Settings[] = {
      {u"DejaVu Sans", {}, 13, false, false, TTextTrimming::None, TTextAlign::Leading, 300},
      {u"DejaVu Sans", {}, 20, true, false, TTextTrimming::None, TTextAlign::Center, 90},
      {u"DejaVu Sans", {fsBold, fsUnderline}, 16.5f, false, false, TTextTrimming::Character, TTextAlign::Trailing, 70},
      {u"DejaVu Serif", {fsItalic}, 13, true, false, TTextTrimming::Word, TTextAlign::Leading, 60},
      {u"DejaVu Sans Mono", {}, 11, false, true, TTextTrimming::None, TTextAlign::Leading, 200},
      {u"Liberation Sans", {fsStrikeOut}, 14, true, false, TTextTrimming::None, TTextAlign::Trailing, 120},
      // Faces of other scripts, which lack some ASCII characters: those come from another face.
      {u"Noto Music", {}, 14, false, false, TTextTrimming::None, TTextAlign::Leading, 300},
      {u"Noto Sans Adlam", {}, 14, true, false, TTextTrimming::None, TTextAlign::Leading, 100},
  };
  auto Lay = [](const String& Text, const TSetting& S, bool Shortcuts) {
    SetTextLayoutShortcuts(Shortcuts);
    auto L = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
    L->BeginUpdate();
    L->Font()->SetFamily(S.Family);
    L->Font()->SetSize(S.Size);
    L->Font()->SetStyle(S.Style);
    L->SetTopLeft({3.25f, 5});
    L->SetMaxSize({S.Width, 3 * S.Size * 1.2f});
    L->SetWordWrap(S.Wrap);
    L->SetRightToLeft(S.Rtl);
    L->SetTrimming(S.Trim);
    L->SetHorizontalAlign(S.Horz);
    L->SetText(Text);
    L->EndUpdate();
    TLayoutAnswers A = AnswersOf(*L);
    SetTextLayoutShortcuts(true);
    return A;
  };
  for (const TSetting& S : Settings)
    for (const char16_t* T : Texts) {
      const TLayoutAnswers General = Lay(T, S, false), Short = Lay(T, S, true);
      EXPECT_TRUE(!General.Outlines.empty() || String(T) == u" ");
      EXPECT_TRUE(Short == General) << UTF16ToUTF8(T) << " in " << UTF16ToUTF8(S.Family) << " at " << S.Size;
    }
}

// A kept layout takes its face again only when its font changed, and makes its lines in
// place of the lines before: through changes of text, font (set whole or a setting at a
// time) and wrapping, with more lines and fewer, it must answer as a fresh layout does.
TEST(TextLayoutShortcuts, AKeptLayoutAnswersAsAFreshLayoutThroughChangesOfTextAndFont) {
  struct TStep {
    const char16_t* Text;
    const char16_t* Family;
    TFontStyles Style;
    float Size;
    bool Wrap;
    bool WholeFont;  // SetFont with a font of these settings, else the layout's font one by one
  };
  const TStep Steps[] = {
      {u"Hymn 1234: Amazing grace", u"DejaVu Sans", {}, 12, false, true},
      {u"Hymn 1235: Amazing grace", u"DejaVu Sans", {}, 12, false, false},
      {u"Hymn 1236: Amazing grace", u"DejaVu Sans", {}, 15, false, false},
      {u"Hymn 1236: Amazing grace", u"DejaVu Sans", {fsBold}, 15, false, true},
      {u"Hymn 1237: Amazing grace", u"DejaVu Serif", {fsBold}, 15, false, false},
      {u"A very long line of plain words that wraps", u"Liberation Sans", {}, 13, true, true},
      {u"Psalm 23", u"Liberation Sans", {}, 13, true, false},
      {u"one\ntwo\nthree", u"DejaVu Sans", {fsItalic}, 11, true, true},
      {u"Hymn 9: Amazing grace", u"DejaVu Sans", {}, 12, false, false},
  };
  auto Apply = [](TTextLayout& L, const TStep& S) {
    L.BeginUpdate();
    if (S.WholeFont) {
      TFont F;
      F.SetFamily(S.Family);
      F.SetStyle(S.Style);
      F.SetSize(S.Size);
      L.SetFont(&F);
    } else {
      L.Font()->SetFamily(S.Family);
      L.Font()->SetStyle(S.Style);
      L.Font()->SetSize(S.Size);
    }
    L.SetTopLeft({2, 3});
    L.SetMaxSize({120, 200});
    L.SetWordWrap(S.Wrap);
    L.SetText(S.Text);
    L.EndUpdate();
  };
  auto Kept = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
  for (const TStep& S : Steps) {
    Apply(*Kept, S);
    auto Fresh = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
    Apply(*Fresh, S);
    EXPECT_TRUE(AnswersOf(*Kept) == AnswersOf(*Fresh)) << UTF16ToUTF8(S.Text) << " in " << UTF16ToUTF8(S.Family);
  }
}

}  // namespace
