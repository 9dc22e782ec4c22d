/*
 * Checks text measuring through TaeQuickMeasure by comparing sizes with each other rather than
 * with fixed pixel values, which would depend on the font. Each test sets font and size first,
 * takes a reference measure, changes a setting on the same object and measures again.
 */
#include "KV.AdvEditQuickMeasure.h"

#include <gtest/gtest.h>

namespace {

const String Long = u"The Lord is my shepherd; I shall not want. He makes me lie down in green pastures.";

TEST(QuickMeasure, DefaultsMeasureOneLine) {
  TaeQuickMeasure Q;
  EXPECT_FALSE(Q.WordWrap());
  // The default maximum width is tiny, yet it must have no effect while word wrap is off, as the
  // long line below shows.
  EXPECT_FLOAT_EQ(Q.MaxWidth(), 1.0f);
  Q.SetFontName(u"DejaVu Sans");
  Q.SetFontSize(20);
  EXPECT_EQ(Q.FontName(), u"DejaVu Sans");
  EXPECT_FLOAT_EQ(Q.FontSize(), 20);
  TSizeF Word = Q.Measurements(u"Lord");
  TSizeF Line = Q.Measurements(Long);
  EXPECT_GT(Word.cx, 1);
  EXPECT_GT(Word.cy, 10);
  EXPECT_GT(Line.cx, 10 * Word.cx);  // far wider than the maximum width, still one line
  EXPECT_NEAR(Line.cy, Word.cy, 1);
  EXPECT_FLOAT_EQ(Q.MeasureWidth(Long), Line.cx);
}

TEST(QuickMeasure, WrapAtTheMaximumWidthGrowsTheHeight) {
  TaeQuickMeasure Q;
  Q.SetFontName(u"DejaVu Sans");
  Q.SetFontSize(20);
  // Measured before wrapping is switched on, so its height stands for a single line.
  TSizeF One = Q.Measurements(Long);
  Q.SetWordWrap(true);
  Q.SetMaxWidth(200);  // wider than any word
  TSizeF Wrapped = Q.Measurements(Long);
  EXPECT_LE(Wrapped.cx, 200 + 1);
  EXPECT_GT(Wrapped.cy, 4 * One.cy);
  Q.SetMaxWidth(400);
  TSizeF Wider = Q.Measurements(Long);
  EXPECT_LT(Wider.cy, Wrapped.cy);
  EXPECT_GT(Wider.cy, One.cy);
}

TEST(QuickMeasure, StylesAndSizeChangeTheMeasure) {
  TaeQuickMeasure Q;
  Q.SetFontName(u"DejaVu Sans");
  Q.SetFontSize(20);
  Q.SetBold(false);
  EXPECT_FALSE(Q.Bold());
  TSizeF Regular = Q.Measurements(u"Amazing grace");
  Q.SetBold(true);
  EXPECT_TRUE(Q.Bold());
  EXPECT_GT(Q.MeasureWidth(u"Amazing grace"), Regular.cx);
  Q.SetBold(false);
  Q.SetItalic(true);
  Q.SetUnderline(true);
  EXPECT_TRUE(Q.Italic());
  EXPECT_TRUE(Q.Underline());
  Q.SetItalic(false);
  Q.SetUnderline(false);
  EXPECT_FALSE(Q.Italic());
  EXPECT_FALSE(Q.Underline());
  // Back to the regular width exactly: switching the styles off must leave nothing behind.
  EXPECT_FLOAT_EQ(Q.MeasureWidth(u"Amazing grace"), Regular.cx);
  Q.SetFontSize(40);
  TSizeF Big = Q.Measurements(u"Amazing grace");
  EXPECT_NEAR(Big.cx / Regular.cx, 2, 0.1);
  EXPECT_GT(Big.cy, 1.5f * Regular.cy);
}

TEST(QuickMeasure, EmptyTextMeasuresNothing) {
  TaeQuickMeasure Q;
  TSizeF S = Q.Measurements(u"");
  EXPECT_EQ(S.cx, 0);
  EXPECT_EQ(S.cy, 0);
  Q.SetWordWrap(true);
  Q.SetMaxWidth(100);
  // Measures real text first, so that a size left over from it would show in the empty result.
  Q.Measurements(u"some words");
  S = Q.Measurements(u"");
  EXPECT_EQ(S.cx, 0);
  EXPECT_EQ(S.cy, 0);
}

}  // namespace
