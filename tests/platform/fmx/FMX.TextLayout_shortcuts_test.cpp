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
#include "FMX.TextLayout.h"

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

}  // namespace
