/*
 * Checks the family list that TaeFontEnumerator fills and the version number that Reset raises.
 */
#include "KV.AdvEditFont.h"

#include <gtest/gtest.h>

#include "System.SysUtils.h"

namespace {

TEST(FontEnumerator, ListsEachPinnedFamilyOnceSortedWithoutVerticalNames) {
  TStringList Fonts;
  // A stale entry: GetValidFonts must replace the list's contents, not append to them.
  Fonts.Add(u"left over");
  TaeFontEnumerator::GetValidFonts(Fonts);
  ASSERT_GT(Fonts.Count(), 3);
  for (const char16_t* F : {u"DejaVu Sans", u"DejaVu Serif", u"Liberation Sans", u"Noto Sans Coptic"})
    EXPECT_GE(Fonts.IndexOf(F), 0) << UTF16ToUTF8(F);
  EXPECT_LT(Fonts.IndexOf(u"left over"), 0);
  for (int32_t I = 0; I < Fonts.Count(); ++I) {
    EXPECT_FALSE(Fonts.Get(I).empty());
    EXPECT_NE(Fonts.Get(I)[0], u'@');
    // Strictly less, so equal neighbours fail too: one comparison covers both the order and
    // duplicates.
    if (I > 0) {
      EXPECT_LT(AnsiCompareText(Fonts.Get(I - 1), Fonts.Get(I)), 0) << UTF16ToUTF8(Fonts.Get(I));
    }
  }
}

TEST(FontEnumerator, ResetRaisesTheVersionAndEnumeratesAgain) {
  TStringList Before, After;
  TaeFontEnumerator::GetValidFonts(Before);
  int32_t V = TaeFontEnumerator::GetVersion();
  TaeFontEnumerator::Reset();
  EXPECT_EQ(TaeFontEnumerator::GetVersion(), V + 1);
  TaeFontEnumerator::GetValidFonts(After);
  EXPECT_EQ(After.Text(), Before.Text());
  // Enumerating after the reset must not raise the version a second time.
  EXPECT_EQ(TaeFontEnumerator::GetVersion(), V + 1);
}

}  // namespace
