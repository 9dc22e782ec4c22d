#include "KV.AdvEditFormat.Linux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "KV.AdvEditTextData.h"
#include "KV.PolygonWrap.h"
#include "Text.Script.h"

namespace {

// Text attributes: a font at a point size (16 px at the default 96 dpi for 12 pt).
std::unique_ptr<TaeTextAttributes> Font(const String& Family, float Size = 12) {
  auto A = std::make_unique<TaeTextAttributes>();
  A->SetFont(Family);
  A->SetSize(Size);
  return A;
}

// A document of one paragraph per text, all in Attributes.
std::unique_ptr<TaeTextData> Doc(std::initializer_list<String> Texts, const std::unique_ptr<TaeTextAttributes>& A) {
  const TaeTextAttributes& Attributes = *A;
  auto D = std::make_unique<TaeTextData>();
  for (const String& T : Texts) {
    TaeRawParagraph* P = D->NewParagraph(-1, paNew);
    P->AppendText(T, &Attributes, false);
    P->RunAttributeList().GetRunAttributes(0)->Assign(Attributes);
  }
  return D;
}

std::vector<String> ItemTexts(TaeTextFormatterWin& F) {
  std::vector<String> R;
  for (const auto& Item : F.FormattedEditItems()) R.push_back(Item->Data().Text);
  return R;
}

// The texts of each line's items, joined.
std::vector<String> LineTexts(TaeTextFormatterWin& F) {
  std::vector<String> R;
  for (const TaeFormattedLineInfo& L : F.Lines()) {
    String S;
    for (int32_t K = L.FirstItem; K <= L.LastItem; ++K) S += F.FormattedEditItems()[size_t(K)]->Data().Text;
    R.push_back(S);
  }
  return R;
}

TEST(FormatterLinux, ItemsAreCutAtBreaksAndMeasuredInTheFont) {
  TaeTextFormatterWin F;
  auto D = Doc({u"Hello world"}, Font(u"Liberation Sans"));
  F.Format(*D, 1000.0f);
  EXPECT_TRUE(F.Formatted());
  EXPECT_EQ(ItemTexts(F), (std::vector<String>{u"Hello", u" ", u"world", u"\u2029"}));
  ASSERT_EQ(F.Lines().size(), 1u);
  // Liberation Sans at 16 px: Windows ascent 14 and descent 3 (1854 and 434 of 2048).
  for (const auto& Item : F.FormattedEditItems()) EXPECT_EQ(Item->Data().Height, 17.0f);
  EXPECT_EQ(F.GetFormatHeight(), 17.0f);
  const auto& Items = F.FormattedEditItems();
  EXPECT_EQ(Items[0]->Data().OffsetInText, 1);  // document positions start at 1
  EXPECT_EQ(Items[2]->Data().OffsetInText, 7);
  EXPECT_TRUE(Items[0]->Data().FirstInParagraph);
  EXPECT_TRUE(Items[3]->Data().LastInParagraph);
  EXPECT_FALSE(Items[0]->Data().CanBreak);
  EXPECT_TRUE(Items[1]->Data().CanBreak && Items[2]->Data().CanBreak);
  // Items sit next to each other; the width used leaves out the paragraph mark.
  EXPECT_FLOAT_EQ(Items[1]->Data().Left, Items[0]->Data().Left + Items[0]->Data().Width);
  EXPECT_NEAR(F.Lines()[0].HorizontalPixelsUsed,
              Items[0]->Data().Width + Items[1]->Data().Width + Items[2]->Data().Width, 0.01);
  EXPECT_TRUE(Items[3]->Data().NoRenderEndingWhitespace);
  EXPECT_TRUE(F.VisibleLines());
}

TEST(FormatterLinux, LongRunsBecome200CharacterItemsThatBreakBeforeTheFirstTwo) {
  TaeTextFormatterWin F;
  auto D = Doc({String(450, u'x')}, Font(u"DejaVu Sans", 8));
  F.Format(*D, 300.0f);
  const auto& Items = F.FormattedEditItems();
  ASSERT_EQ(Items.size(), 4u);
  EXPECT_EQ(Items[0]->Data().Text.size(), 200u);
  EXPECT_EQ(Items[1]->Data().Text.size(), 200u);
  EXPECT_EQ(Items[2]->Data().Text.size(), 50u);
  EXPECT_TRUE(Items[0]->Data().CanBreak);
  EXPECT_TRUE(Items[1]->Data().CanBreak);
  EXPECT_FALSE(Items[2]->Data().CanBreak);
  // Too wide for any line: a line per breakable item; the last 50 stay with the second.
  ASSERT_EQ(F.Lines().size(), 2u);
  EXPECT_EQ(F.Lines()[1].FirstItem, 1);
  EXPECT_EQ(F.Lines()[1].LastItem, 3);
}

TEST(FormatterLinux, WrappedLinesKeepTheirTrailingSpacesOutsideTheUsedWidth) {
  TaeTextFormatterWin F;
  auto D = Doc({u"alpha beta gamma delta epsilon"}, Font(u"Liberation Sans"));
  F.Format(*D, 100.0f);
  ASSERT_GE(F.Lines().size(), 3u);
  const auto& Items = F.FormattedEditItems();
  for (size_t L = 0; L < F.Lines().size(); ++L) {
    const TaeFormattedLineInfo& Line = F.Lines()[L];
    const auto& First = Items[size_t(Line.FirstItem)]->Data();
    EXPECT_NE(First.Text, u" ") << "line " << L << " starts with a space";
    const auto& Last = Items[size_t(Line.LastItem)]->Data();
    EXPECT_TRUE(Last.Text == u" " || Last.Text == u"\u2029");
    EXPECT_TRUE(Last.NoRenderEndingWhitespace);
    EXPECT_LE(Line.HorizontalPixelsUsed, 100.0f);
    float Sum = 0;
    for (int32_t K = Line.FirstItem; K < Line.LastItem; ++K) Sum += Items[size_t(K)]->Data().Width;
    EXPECT_NEAR(Line.HorizontalPixelsUsed, Sum, 0.01) << "line " << L;
    if (L > 0) {
      EXPECT_GE(Line.Bounds.Top, F.Lines()[L - 1].Bounds.Bottom - 0.01);
    }
  }
  // Only the width changes: the same items, nothing measured again.
  const size_t Cached = F.MeasurementCacheCount();
  const Ref<IaeFormattedItemWin> First = Items[0];
  F.ReformatWidth(1000.0f);
  EXPECT_EQ(F.FormattedEditItems()[0].get(), First.get());
  EXPECT_EQ(F.Lines().size(), 1u);
  EXPECT_EQ(F.MeasurementCacheCount(), Cached);
  // A second format of the same text hits the cache.
  F.Format(*D, 100.0f);
  EXPECT_EQ(F.MeasurementCacheCount(), Cached);
  // A width below 1 lays out as 1: every word on its own line.
  F.Format(*D, 0.3f);
  EXPECT_EQ(F.FormatWidth(), 1.0f);
  EXPECT_EQ(F.Lines().size(), 5u);
}

TEST(FormatterLinux, ArabicFallsBackAndIsShownRightToLeft) {
  TaeTextFormatterWin F;
  // سلام عليكم in Liberation Sans, which has no Arabic.
  auto D = Doc({u"\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645"}, Font(u"Liberation Sans"));
  F.Format(*D, 1000.0f);
  const auto& Items = F.FormattedEditItems();
  ASSERT_GE(Items.size(), 3u);
  const auto& W1 = Items[0]->Data();
  const auto& W2 = Items[2]->Data();
  EXPECT_FALSE(W1.OverrideFont.empty());
  EXPECT_TRUE(W1.ScriptAnalysis.fRTL());
  EXPECT_NE(W1.ScriptAnalysis.eScript(), SCRIPT_UNDEFINED);
  for (uint16_t G : W1.Glyphs) EXPECT_NE(G, 0);
  // The first word is shown right of the second.
  EXPECT_GT(W1.Left, W2.Left);
  // Visual order: the second word leftmost, the paragraph mark (level 0) at the right end.
  ASSERT_EQ(F.FormattedLogicalLines().size(), 1u);
  EXPECT_EQ(F.FormattedLogicalLines()[0].front().get(), Items[2].get());
  EXPECT_EQ(F.FormattedLogicalLines()[0].back()->Data().Text, u"\u2029");
}

TEST(FormatterLinux, CharactersNoFontHasKeepNotdefGlyphsWithTheUndefinedScript) {
  TaeTextFormatterWin F;
  auto D = Doc({u"\u6587 \U00100000"}, Font(u"Liberation Sans"));
  F.Format(*D, 1000.0f);
  const auto& Items = F.FormattedEditItems();
  ASSERT_EQ(Items.size(), 4u);
  for (size_t I : {size_t(0), size_t(2)}) {
    const auto& Data = Items[I]->Data();
    EXPECT_EQ(Data.ScriptAnalysis.eScript(), SCRIPT_UNDEFINED) << I;
    EXPECT_TRUE(Data.OverrideFont.empty());
    ASSERT_EQ(Data.GlyphCount, 1) << I;
    EXPECT_EQ(Data.Glyphs[0], 0);
    EXPECT_GE(Data.Width, 1.0f);
  }
}

TEST(FormatterLinux, HiddenParagraphsGiveNothing) {
  TaeTextFormatterWin F;
  auto D = Doc({u"one", u"two"}, Font(u"DejaVu Sans"));
  for (int32_t P = 0; P < 2; ++P) D->Paragraphs(P)->ParagraphAttributes().SetHiddenWYSIWYG(true);
  F.Format(*D, 300.0f);
  EXPECT_TRUE(F.FormattedEditItems().empty());
  EXPECT_EQ(F.LayoutLines(0), 0);
  EXPECT_EQ(F.GetFormatHeight(), 0.0f);
  EXPECT_FALSE(F.VisibleLines());
}

TEST(FormatterLinux, ParagraphGapsTakeTheLargerMarginAndNegativeTopsInFull) {
  TaeTextFormatterWin F;
  auto D = Doc({u"one", u"two", u"three", u"four"}, Font(u"DejaVu Sans"));
  auto Margins = [&](int32_t P, float Top, float Bottom) {
    D->Paragraphs(P)->ParagraphAttributes().SetMarginTop(Top);
    D->Paragraphs(P)->ParagraphAttributes().SetMarginBottom(Bottom);
  };
  Margins(0, 50, 10);  // the first top margin is not applied
  Margins(1, 20, 30);  // gap max(10, 20)
  Margins(2, 5, -4);   // gap max(30, 5)
  Margins(3, -6, 0);   // gap -4 (the bottom before) - 6
  F.Format(*D, 300.0f);
  const auto& L = F.Lines();
  ASSERT_EQ(L.size(), 4u);
  EXPECT_FLOAT_EQ(L[0].Bounds.Top, 0);
  EXPECT_NEAR(L[1].Bounds.Top - L[0].Bounds.Bottom, 20, 0.01);
  EXPECT_NEAR(L[2].Bounds.Top - L[1].Bounds.Bottom, 30, 0.01);
  EXPECT_NEAR(L[3].Bounds.Top - L[2].Bounds.Bottom, -10, 0.01);
}

TEST(FormatterLinux, SuperscriptIsSmallerAndRaised) {
  TaeTextFormatterWin F;
  auto NormalP = Font(u"DejaVu Sans", 24), SuperP = Font(u"DejaVu Sans", 24), SubP = Font(u"DejaVu Sans", 24);
  TaeTextAttributes &Normal = *NormalP, &Super = *SuperP, &Sub = *SubP;
  Super.SetSuperscriptOn();
  Sub.SetSubscriptOn();
  auto D = std::make_unique<TaeTextData>();
  TaeRawParagraph* P = D->NewParagraph(-1, paNew);
  P->RunAttributeList().GetRunAttributes(0)->Assign(Normal);
  P->AppendText(u"x", &Normal, false);
  P->AppendText(u"2", &Super, false);
  P->AppendText(u"y", &Normal, false);
  P->AppendText(u"3", &Sub, false);
  F.Format(*D, 1000.0f);
  const auto& Items = F.FormattedEditItems();
  ASSERT_EQ(ItemTexts(F), (std::vector<String>{u"x", u"2", u"y", u"3", u"\u2029"}));
  // DejaVu Sans at 32 px: 30 + 8 = 38; at 65 % of 24 pt (16 pt, 21 px): 19 + 5 = 24.
  EXPECT_EQ(Items[0]->Data().Height, 38.0f);
  const float H = Items[1]->Data().Height;
  EXPECT_EQ(H, 24.0f);
  EXPECT_NEAR(Items[1]->Data().SuperSubAdjust, H * 100 / 65 * -0.30, 1e-3);
  EXPECT_NEAR(Items[3]->Data().SuperSubAdjust, H * 100 / 65 * 0.10, 1e-3);
  EXPECT_LT(Items[1]->Data().Top, Items[0]->Data().Top);
}

TEST(FormatterLinux, CentredLinesAreBalancedButNotAcrossASoftLineBreak) {
  auto A = Font(u"DejaVu Sans Mono");
  auto Centred = [&](const String& Text) {
    auto D = Doc({Text}, A);
    D->Paragraphs(0)->ParagraphAttributes().SetAlignment(aepaCenter);
    return D;
  };
  TaeTextFormatterWin F;
  // Monospaced at 16 px: 10 px per character; 200 px hold four words of four and spaces.
  auto D = Centred(u"aaaa bbbb cccc dddd eeee");
  F.Format(*D, 200.0f);
  EXPECT_EQ(LineTexts(F), (std::vector<String>{u"aaaa bbbb cccc ", u"dddd eeee\u2029"}));
  EXPECT_GE(F.Lines()[0].HorizontalPixelsUsed, F.Lines()[1].HorizontalPixelsUsed);
  // Centred: the lines' middles agree.
  const auto& L0 = F.FormattedLogicalLines()[0];
  const auto& L1 = F.FormattedLogicalLines()[1];
  EXPECT_NEAR(L0.front()->Data().Left + F.Lines()[0].HorizontalPixelsUsed / 2,
              L1.front()->Data().Left + F.Lines()[1].HorizontalPixelsUsed / 2, 1.0);
  F.SetOptimalVisualWrapping(false);
  F.Format(*D, 200.0f);
  EXPECT_EQ(LineTexts(F), (std::vector<String>{u"aaaa bbbb cccc dddd ", u"eeee\u2029"}));
  F.SetOptimalVisualWrapping(true);
  auto Soft = Centred(u"aaaa bbbb cccc dddd\u2028eeee");
  F.Format(*Soft, 200.0f);
  ASSERT_EQ(F.Lines().size(), 2u);
  EXPECT_TRUE(F.Lines()[1].SoftLineBreak);
  EXPECT_EQ(LineTexts(F), (std::vector<String>{u"aaaa bbbb cccc dddd\u2028", u"eeee\u2029"}));
}

TEST(FormatterLinux, ScriptCachesAreKeptPerFontAndSize) {
  TaeTextFormatterWin F;
  auto D = Doc({u"one two", u"three"}, Font(u"DejaVu Sans"));
  F.Format(*D, 300.0f);
  const size_t Caches = F.ScriptCacheCount();
  EXPECT_GE(Caches, 1u);
  F.Format(*D, 300.0f);
  EXPECT_EQ(F.ScriptCacheCount(), Caches);
  F.ClearMeasurementCache();
  EXPECT_EQ(F.MeasurementCacheCount(), 0u);
  F.Format(*D, 300.0f);
  EXPECT_EQ(F.ScriptCacheCount(), Caches);
  EXPECT_GT(F.MeasurementCacheCount(), 0u);
}

TEST(FormatterLinux, TextTagsNeverBreakInsideAndArePaddedAtTheirOuterEnds) {
  auto A = Font(u"DejaVu Sans");
  auto D = std::make_unique<TaeTextData>();
  TaeRawParagraph* P = D->NewParagraph(-1, paNew);
  P->RunAttributeList().GetRunAttributes(0)->Assign(*A);
  // Tags are stored between object replacement characters.
  P->AppendText(u"say ", A.get(), false);
  P->AppendText(u"\uFFFCfirst tag\uFFFC", A.get(), itTagText, u"{1}", String());
  P->AppendText(u"\uFFFCsecond\uFFFC", A.get(), itTagText, u"{2}", String());
  P->AppendText(u" end", A.get(), false);
  TaeTextFormatterWin F;
  F.Format(*D, 60.0f);  // narrower than the first tag
  std::vector<Ref<IaeFormattedItemWin>> Tag1, Tag2;
  for (const auto& Item : F.FormattedEditItems()) {
    const TaeFormatterItemData& T = Item->Data();
    if (T.ImmutableGUID == u"{1}") Tag1.push_back(Item);
    if (T.ImmutableGUID == u"{2}") Tag2.push_back(Item);
  }
  // Each tag: its two ends and its text in one piece (no break at its space); the ends are
  // shaped as zero-width spaces.
  ASSERT_EQ(Tag1.size(), 3u);
  ASSERT_EQ(Tag2.size(), 3u);
  EXPECT_EQ(Tag1[1]->Data().Text, u"first tag");
  EXPECT_EQ(Tag2[1]->Data().Text, u"second");
  for (const auto* Tag : {&Tag1, &Tag2}) {
    for (size_t K = 1; K < Tag->size(); ++K) {
      EXPECT_FALSE((*Tag)[K]->Data().CanBreak);
      EXPECT_EQ((*Tag)[K]->Data().LineIndex, (*Tag)[0]->Data().LineIndex);
    }
    // Half the height of padding at the outer ends only.
    const TaeFormatterItemData& Open = Tag->front()->Data();
    const TaeFormatterItemData& Close = Tag->back()->Data();
    EXPECT_FLOAT_EQ(Open.Padding.Left, Open.Height / 2);
    EXPECT_FLOAT_EQ(Close.Padding.Right, Close.Height / 2);
    EXPECT_EQ((*Tag)[1]->Data().Padding.Left, 0);
    EXPECT_EQ((*Tag)[1]->Data().Padding.Right, 0);
  }
  // The second tag may start a line of its own: it does here, the box being narrow.
  EXPECT_TRUE(Tag2[0]->Data().CanBreak);
  EXPECT_NE(Tag1[0]->Data().LineIndex, Tag2[0]->Data().LineIndex);
}

TEST(FormatterLinux, PolygonWrapOverflowsBelowTheBox) {
  auto Rect = [](float L, float T, float R, float B) {
    return Ref<IkvPolygonWrap>(new TkvPolygonWrap({{{L, T}, {R, T}, {R, B}, {L, B}, {L, T}}}));
  };
  TaeTextFormatterWin F;
  auto D = Doc({u"one two three four five six seven eight nine ten"}, Font(u"DejaVu Sans"));
  F.Format(*D, Rect(0, 0, 100, 50));
  EXPECT_EQ(F.FormatWidth(), 100.0f);
  ASSERT_GE(F.Lines().size(), 4u);
  EXPECT_TRUE(F.GetOverflowed());
  EXPECT_GT(F.GetOverflowedAmount(), 0);
  EXPECT_FALSE(F.Lines()[0].Overflow);
  EXPECT_TRUE(F.Lines().back().Overflow);
  const TRectF Fitting = F.GetLinesBounds();
  EXPECT_LE(Fitting.Bottom, 50.0f + 0.01f);
  for (const TaeFormattedLineInfo& L : F.Lines()) {
    if (L.Overflow) {
      EXPECT_GE(L.Bounds.Top, 50.0f);
    }
  }
  // A polygon without area: every line is overflow, nothing fits.
  F.Format(*D, Rect(0, 0, 0, 0));
  ASSERT_FALSE(F.Lines().empty());
  for (const TaeFormattedLineInfo& L : F.Lines()) EXPECT_TRUE(L.Overflow);
  EXPECT_TRUE(F.GetLinesBounds().IsEmpty());
}

TEST(FormatterLinux, NumberedParagraphsGetTheirBulletOnTheFirstLine) {
  auto D = Doc({u"first point here", u"second"}, Font(u"DejaVu Sans"));
  for (int32_t P = 0; P < 2; ++P) {
    TaeParagraphAttributes& PA = D->Paragraphs(P)->ParagraphAttributes();
    PA.SetAlignment(aepaLeft);
    PA.SetListLevel(0);
    PA.SetListBulletType(lbtNumberPeriod);
  }
  TaeTextFormatterWin F;
  F.Format(*D, 120.0f);
  const auto& Bullets = F.FormattedBulletItems();
  ASSERT_FALSE(Bullets.empty());
  EXPECT_EQ(Bullets[0]->Data().Text, u"1.");
  EXPECT_TRUE(Bullets[0]->Data().IsBullet);
  EXPECT_TRUE(Bullets[0]->Data().NonEditItem);
  EXPECT_GT(F.GetMaxBulletWidth(0), 0);
  // Each bullet ends left of its paragraph's first line, on that line's baseline.
  for (int32_t P = 0; P < 2; ++P) {
    const TaeFormatterItemData* Bullet = nullptr;
    for (const auto& B : Bullets)
      if (B->Data().ParagraphIndex == P) {
        Bullet = &B->Data();
        break;
      }
    ASSERT_TRUE(Bullet) << P;
    const TaeFormatterItemData* First = nullptr;
    for (const auto& Item : F.FormattedEditItems())
      if (Item->Data().ParagraphIndex == P && Item->Data().FirstInParagraph) First = &Item->Data();
    ASSERT_TRUE(First);
    EXPECT_LT(Bullet->Left + Bullet->Width, First->Left + 0.01f) << P;
    EXPECT_EQ(Bullet->LineIndex, First->LineIndex);
    EXPECT_FLOAT_EQ(Bullet->LineBaseline, First->LineBaseline);
  }
  // The text's lines leave the bullet column free.
  for (const TaeFormattedItemWinList& Line : F.FormattedLogicalLines()) EXPECT_GT(Line.front()->Data().Left, 0.0f);
  int32_t FirstPos = 0, LastPos = 0;
  F.GetLineTextRange(int32_t(F.Lines().size()) - 1, FirstPos, LastPos);
  EXPECT_EQ(LastPos, FirstPos + 5) << "the paragraph mark is left out";
}

// Everything a layout's item shows, as text, for comparing two layouts item by item.
std::string DescribeItem(const Ref<IaeFormattedItemWin>& Item, bool WithLinks = true) {
  const TaeFormatterItemData& D = Item->Data();
  std::ostringstream O;
  auto Texts = [&](const String& T) { O << '"' << UTF16ToUTF8(T) << "\" "; };
  auto Link = [&](const Ref<IaeFormattedItemWin>& L) { O << (L ? L->Data().OffsetInText : -999) << ' '; };
  auto List = [&](const auto& V, auto F) {
    O << '[';
    for (const auto& E : V) O << F(E) << ',';
    O << "] ";
  };
  Texts(D.Text);
  Texts(D.ImmutableGUID);
  Texts(D.TagGUID);
  Texts(D.OverrideFont);
  O << D.ParagraphIndex << ' ' << int(D.ImmutableType) << ' ' << D.FirstInParagraph << D.LastInParagraph << ' '
    << D.OffsetInText << ' ' << D.EmptyParagraph << ' ' << D.Height << ' ' << D.LineTop << ' ' << D.Padding.Left << ','
    << D.Padding.Top << ',' << D.Padding.Right << ',' << D.Padding.Bottom << ' ' << D.Top << ' ' << D.Left << ' '
    << D.LinePixelHeight << ' ' << D.LineBaseline << ' ' << D.LineIndex << ' ' << D.ItemOrder << ' ' << D.VerticalCenter
    << D.Invisible << D.Overflow << D.NoRenderEndingWhitespace << D.CanBreak << D.StartsDrawLineStyle
    << D.EndsDrawLineStyle << D.VisibleWithoutCaret << D.IsBullet << D.NonEditItem << ' ' << D.Width << ' '
    << D.PixelDescent << ' ' << D.GlyphCount << ' ' << D.ABC.abcA << ',' << D.ABC.abcB << ',' << D.ABC.abcC << ' '
    << D.ScriptAnalysis.Bits << ',' << D.ScriptAnalysis.s.Bits << ' ' << D.LineTopOffset << ' ' << D.SuperSubAdjust
    << ' ' << D.FUseUnderscoreOverrides << D.FUseStrikethroughOverrides << ' ' << D.StrikethroughPositionOverride << ' '
    << D.StrikethroughSizeOverride << ' ' << D.UnderscorePositionOverride << ' ' << D.UnderscoreSizeOverride << ' '
    << bool(D.DPIHelper) << bool(D.OutlineTextMetricPtrNoSuperSub) << ' ';
  if (WithLinks)
    for (const auto* L : {&D.NextVisibleItem, &D.PrevVisibleItem, &D.NextRealItem, &D.PrevRealItem}) Link(*L);
  O << (D.Attributes ? UTF16ToUTF8(D.Attributes->Font()) : "-") << ' '
    << (D.RenderAttributes ? D.RenderAttributes->Size() : -1.0f) << ' '
    << (D.RenderParagraphAttributes ? int(D.RenderParagraphAttributes->Alignment()) : -1) << ' '
    << (D.OutlineTextMetricPtr ? D.OutlineTextMetricPtr->SpaceWidth : -1.0f) << ' ';
  List(D.Glyphs, [](uint16_t G) { return int(G); });
  List(D.Clust, [](uint16_t C) { return int(C); });
  List(D.VisAttrs, [](const SCRIPT_VISATTR& V) { return int(V.Bits); });
  List(D.AdvanceWidths, [](int32_t A) { return A; });
  List(D.GlyphOffsets, [](const GOFFSET& G) { return std::to_string(G.du) + "/" + std::to_string(G.dv); });
  List(D.GlyphABCs, [](const ::ABC& A) {
    return std::to_string(A.abcA) + "/" + std::to_string(A.abcB) + "/" + std::to_string(A.abcC);
  });
  List(D.ScriptLogAttrs, [](const SCRIPT_LOGATTR& L) { return int(L.Bits); });
  List(Item->GetGlyphXAdvances(), [](const TaeGlyphXAdvance& A) {
    return std::to_string(A.X) + "/" + std::to_string(A.Advance) + "/" + std::to_string(A.CharIndex0);
  });
  O << Item->CalcRenderBaseFontHash() << ' ' << Item->RenderHash();
  return O.str();
}

std::vector<std::string> DescribeLayout(TaeTextFormatterWin& F) {
  std::vector<std::string> R;
  for (const auto* L : {&F.FormattedEditItems(), &F.FormattedBulletItems()})
    for (const auto& Item : *L) R.push_back(DescribeItem(Item));
  for (const TaeFormattedLineInfo& L : F.Lines())
    R.push_back("line " + std::to_string(L.FirstItem) + "-" + std::to_string(L.LastItem) + " " +
                std::to_string(L.Bounds.Top) + " " + std::to_string(L.HorizontalPixelsUsed));
  for (const TaeFormattedItemWinList& Line : F.FormattedLogicalLines()) {
    std::string V = "visual";
    for (const auto& Item : Line)
      V += " " + std::to_string(Item->Data().ItemOrder) + ":" + UTF16ToUTF8(Item->Data().Text);
    R.push_back(V);
  }
  R.push_back("height " + std::to_string(F.GetFormatHeight()));
  return R;
}

// A formatter fills the items of its earlier layouts and the measurements of its emptied
// measurement cache again: each layout of a series of different documents (scripts,
// fallback, bullets, superscript, long and short) must show exactly what a new formatter
// lays out, after the earlier layout's items had their glyph positions and font hashes
// worked out; in the second round the measurement cache is emptied before each layout.
TEST(FormatterLinux, ItemsAndMeasurementsKeptFromEarlierLayoutsShowOnlyTheNewLayout) {
  auto Sans = Font(u"Liberation Sans", 20), Serif = Font(u"DejaVu Serif", 9), Super = Font(u"DejaVu Sans", 14);
  Super->SetSuperscriptOn();
  std::vector<std::unique_ptr<TaeTextData>> Docs;
  Docs.push_back(Doc({u"Amazing grace, how sweet the sound", u"That saved a wretch like me"}, Sans));
  Docs.push_back(Doc({u"\u0633\u0644\u0627\u0645 abc \u05D0\u05D1 \u4E2D\U00100000", u"", u"x"}, Serif));
  Docs.push_back(Doc({u"first point here", u"second"}, Serif));
  for (int32_t P = 0; P < 2; ++P) {
    TaeParagraphAttributes& PA = Docs.back()->Paragraphs(P)->ParagraphAttributes();
    PA.SetListLevel(0);
    PA.SetListBulletType(lbtNumberPeriod);
  }
  Docs.push_back(Doc({u"x"}, Sans));
  Docs.back()->Paragraphs(0)->AppendText(u"2", Super.get(), false);
  Docs.back()->Paragraphs(0)->AppendText(u" tail", Sans.get(), false);
  Docs.push_back(Doc({String(450, u'w') + u" end"}, Sans));
  Docs.push_back(Doc({u"a"}, Serif));
  TaeTextFormatterWin Kept;
  for (int Round = 0; Round < 2; ++Round)
    for (size_t K = 0; K < Docs.size(); ++K) {
      const float Width = K % 2 ? 150.0f : 700.0f;
      if (Round == 1) Kept.ClearMeasurementCache();
      Kept.Format(*Docs[K], Width);
      TaeTextFormatterWin Fresh;
      Fresh.Format(*Docs[K], Width);
      const std::vector<std::string> Got = DescribeLayout(Kept), Want = DescribeLayout(Fresh);
      ASSERT_EQ(Got.size(), Want.size()) << "document " << K;
      for (size_t I = 0; I < Got.size(); ++I) EXPECT_EQ(Got[I], Want[I]) << "document " << K << " entry " << I;
    }
}

// Items of the last layout are filled again with their old data still in them: whatever
// the layout, tag padding or a renderer set on them (every plain field given an odd value
// here) must not show in the next layout, which must equal a new formatter's, and the items
// must really have been handed out again.
TEST(FormatterLinux, ItemsFilledAgainShowNothingOfTheirLastLayout) {
  auto Sans = Font(u"Liberation Sans", 20), Super = Font(u"DejaVu Sans", 14);
  Super->SetSuperscriptOn();
  Super->SetUnderlineOn();
  auto Tagged = std::make_unique<TaeTextData>();
  TaeRawParagraph* P = Tagged->NewParagraph(-1, paNew);
  P->RunAttributeList().GetRunAttributes(0)->Assign(*Sans);
  P->AppendText(u"say ", Sans.get(), false);
  P->AppendText(u"\uFFFCa tag\uFFFC", Sans.get(), itTagText, u"{1}", u"{t}");
  P->AppendText(u" x2", Super.get(), false);
  P->AppendText(u" \u0633\u0644\u0627\u0645 \u4E2D", Sans.get(), false);
  auto Plain = Doc({u"one two three four", u"five six"}, Sans);
  TaeTextFormatterWin Kept;
  for (const TaeTextData* Next : {Plain.get(), Tagged.get(), Plain.get()}) {
    Kept.Format(*Tagged, 120.0f);
    std::set<const IaeFormattedItemWin*> Before;
    for (const auto& Item : Kept.FormattedEditItems()) {
      Before.insert(Item.get());
      TaeFormatterItemData& D = Item->Data();
      D.FirstInParagraph = D.LastInParagraph = D.EmptyParagraph = true;
      D.VerticalCenter = D.Invisible = D.Overflow = D.NoRenderEndingWhitespace = D.CanBreak = true;
      D.StartsDrawLineStyle = D.EndsDrawLineStyle = D.VisibleWithoutCaret = D.IsBullet = D.NonEditItem = true;
      D.FUseUnderscoreOverrides = D.FUseStrikethroughOverrides = true;
      D.ParagraphIndex = D.OffsetInText = D.LineIndex = D.ItemOrder = D.GlyphCount = 77;
      D.Height = D.LineTop = D.Top = D.Left = D.LinePixelHeight = D.LineBaseline = D.Width = D.PixelDescent = 7.5f;
      D.LineTopOffset = D.SuperSubAdjust = D.StrikethroughPositionOverride = D.StrikethroughSizeOverride = 7.5f;
      D.UnderscorePositionOverride = D.UnderscoreSizeOverride = 7.5f;
      D.Padding = TRectF(1, 2, 3, 4);
      D.ABC = ::ABC{7, 7, 7};
      D.ScriptAnalysis.Bits = 0x3FF;
      D.ImmutableType = itTagPNG;
      D.ImmutableGUID = D.TagGUID = D.OverrideFont = u"old";
    }
    Kept.Format(*Next, 120.0f);
    TaeTextFormatterWin Fresh;
    Fresh.Format(*Next, 120.0f);
    size_t Reused = 0;
    for (const auto& Item : Kept.FormattedEditItems()) Reused += Before.count(Item.get());
    EXPECT_EQ(Reused, std::min(Before.size(), Kept.FormattedEditItems().size()));
    const std::vector<std::string> Got = DescribeLayout(Kept), Want = DescribeLayout(Fresh);
    ASSERT_EQ(Got.size(), Want.size());
    for (size_t I = 0; I < Got.size(); ++I) EXPECT_EQ(Got[I], Want[I]) << "entry " << I;
  }
}

// Items share the formatter's copy of their paragraph's attributes, which the next format
// keeps while the paragraph's attributes stay equal to it: each change must reach the
// items of the next layout (which then equals a new formatter's), and an item held from
// before keeps the attributes it was laid out with.
TEST(FormatterLinux, AChangedParagraphReachesTheItemsOfTheNextLayout) {
  auto A = Font(u"Liberation Sans", 20);
  struct TChange {
    const char* Name;
    std::function<void(TaeParagraphAttributes&)> Apply;
  };
  const TChange Changes[] = {
      {"alignment", [](TaeParagraphAttributes& PA) { PA.SetAlignment(aepaRight); }},
      {"left margin", [](TaeParagraphAttributes& PA) { PA.SetMarginLeft(40); }},
      {"top margin", [](TaeParagraphAttributes& PA) { PA.SetMarginTop(25); }},
      {"list",
       [](TaeParagraphAttributes& PA) {
         PA.SetListLevel(0);
         PA.SetListBulletType(lbtNumberPeriod);
       }},
      {"scale", [](TaeParagraphAttributes& PA) { PA.SetScaleFactor(2); }},
      {"identity", [](TaeParagraphAttributes& PA) { PA.SetUID(u"p-1"); }},
  };
  for (const TChange& C : Changes) {
    auto D = Doc({u"grace upon grace", u"and light shines"}, A);
    TaeTextFormatterWin F;
    F.Format(*D, 300.0f);
    F.Format(*D, 300.0f);  // the kept copies in use
    const Ref<IaeFormattedItemWin> Held = F.FormattedEditItems()[0];
    auto Old = Held->GetParagraphAttributes()->Clone();
    C.Apply(D->Paragraphs(0)->ParagraphAttributes());
    ASSERT_FALSE(Old->EqualTo(D->Paragraphs(0)->ParagraphAttributes())) << C.Name;
    F.Format(*D, 300.0f);
    for (const auto* L : {&F.FormattedEditItems(), &F.FormattedBulletItems()})
      for (const auto& Item : *L) {
        const int32_t Para = Item->Data().ParagraphIndex;
        EXPECT_TRUE(Item->GetParagraphAttributes()->EqualTo(D->Paragraphs(Para)->ParagraphAttributes()))
            << C.Name << ": " << UTF16ToUTF8(Item->Data().Text);
      }
    EXPECT_TRUE(Held->GetParagraphAttributes()->EqualTo(*Old)) << C.Name;
    TaeTextFormatterWin Fresh;
    Fresh.Format(*D, 300.0f);
    const std::vector<std::string> Got = DescribeLayout(F), Want = DescribeLayout(Fresh);
    ASSERT_EQ(Got.size(), Want.size()) << C.Name;
    for (size_t I = 0; I < Got.size(); ++I) EXPECT_EQ(Got[I], Want[I]) << C.Name << " entry " << I;
  }
}

// Items share the formatter's copy of their run's attributes, which the next format takes
// over while the run's attributes hold exactly its values: a change of the run (one that
// leaves the attributes' hash alone among them), or of the copy through an item, must not
// reach the next layout's items through the kept copy; an item held from before keeps its
// attributes, and the layout equals a new formatter's.
TEST(FormatterLinux, AChangedRunReachesTheItemsOfTheNextLayout) {
  struct TChange {
    const char* Name;
    bool ThroughItem;
    std::function<void(TaeTextAttributes&)> Apply;
  };
  const TChange Changes[] = {
      {"size", false, [](TaeTextAttributes& A) { A.SetSize(31); }},
      {"bold", false, [](TaeTextAttributes& A) { A.SetBoldOn(); }},
      {"colour", false, [](TaeTextAttributes& A) { A.SetColor(0x123456); }},
      {"auto-size flag", false, [](TaeTextAttributes& A) { A.SetAutoSizeInited(!A.AutoSizeInited()); }},
      {"template through an item", true, [](TaeTextAttributes& A) { A.SetTemplateStyle(3); }},
  };
  for (const TChange& C : Changes) {
    auto A = Font(u"Liberation Sans", 20);
    auto D = Doc({u"grace upon grace", u"and light"}, A);
    TaeTextFormatterWin F;
    F.Format(*D, 300.0f);
    F.Format(*D, 300.0f);
    const Ref<IaeFormattedItemWin> Held = F.FormattedEditItems()[0];
    const std::unique_ptr<TaeTextAttributes> Old = Held->GetAttributes()->Clone();
    if (C.ThroughItem)
      C.Apply(*F.FormattedEditItems()[1]->GetAttributes());
    else
      for (int32_t P = 0; P < D->ParagraphCount(); ++P)
        C.Apply(*D->Paragraphs(P)->RunAttributeList().GetRunAttributes(0));
    F.Format(*D, 300.0f);
    for (const auto& Item : F.FormattedEditItems()) {
      const TaeTextAttributes& Run =
          *D->Paragraphs(Item->Data().ParagraphIndex)->RunAttributeList().GetRunAttributes(0);
      EXPECT_TRUE(Item->GetAttributes()->SameValuesAs(Run)) << C.Name << ": " << UTF16ToUTF8(Item->Data().Text);
    }
    if (!C.ThroughItem) {
      EXPECT_TRUE(Held->GetAttributes()->SameValuesAs(*Old)) << C.Name;
    }
    TaeTextFormatterWin Fresh;
    Fresh.Format(*D, 300.0f);
    const std::vector<std::string> Got = DescribeLayout(F), Want = DescribeLayout(Fresh);
    ASSERT_EQ(Got.size(), Want.size()) << C.Name;
    for (size_t I = 0; I < Got.size(); ++I) EXPECT_EQ(Got[I], Want[I]) << C.Name << " entry " << I;
  }
}

// A format's copy of the DPI helper is kept for the next format while the helper reads the
// same: a change of any part of it must reach the items of the next layout (laid out as a
// new formatter on an equal helper does), and an item held from before keeps its copy.
TEST(FormatterLinux, AChangedDPIHelperReachesTheItemsOfTheNextLayout) {
  auto A = Font(u"Liberation Sans", 20);
  struct TChange {
    const char* Name;
    std::function<void(IkvDPIHelper&)> Apply;
  };
  const TChange Changes[] = {
      {"dpi", [](IkvDPIHelper& H) { H.SetDPI(144); }},
      {"output", [](IkvDPIHelper& H) { H.SetOutputSize(TRect(0, 0, 1920, 1080)); }},
      {"size method", [](IkvDPIHelper& H) { H.SetSizeMethod(hsmPercent); }},
      {"hinting", [](IkvDPIHelper& H) { H.SetHinting(!H.GetHinting()); }},
  };
  auto Same = [](IkvDPIHelper& X, IkvDPIHelper& Y) {
    return X.GetDPI() == Y.GetDPI() && X.GetOutputSize() == Y.GetOutputSize() &&
           X.GetSizeMethod() == Y.GetSizeMethod() && X.GetHinting() == Y.GetHinting();
  };
  for (const TChange& C : Changes) {
    auto D = Doc({u"grace upon grace", u"and light"}, A);
    Ref<IkvDPIHelper> Helper(new TkvDPIHelper);
    TaeTextFormatterWin F(Helper);
    F.Format(*D, 300.0f);
    F.Format(*D, 300.0f);
    const Ref<IaeFormattedItemWin> Held = F.FormattedEditItems()[0];
    const Ref<IkvDPIHelper> Old = Held->Data().DPIHelper->Clone();
    C.Apply(*Helper);
    ASSERT_FALSE(Same(*Old, *Helper)) << C.Name;
    F.Format(*D, 300.0f);
    for (const auto& Item : F.FormattedEditItems()) {
      ASSERT_TRUE(Item->Data().DPIHelper) << C.Name;
      EXPECT_TRUE(Same(*Item->Data().DPIHelper, *Helper)) << C.Name;
    }
    EXPECT_TRUE(Same(*Held->Data().DPIHelper, *Old)) << C.Name;
    TaeTextFormatterWin Fresh(Helper->Clone());
    Fresh.Format(*D, 300.0f);
    const std::vector<std::string> Got = DescribeLayout(F), Want = DescribeLayout(Fresh);
    ASSERT_EQ(Got.size(), Want.size()) << C.Name;
    for (size_t I = 0; I < Got.size(); ++I) EXPECT_EQ(Got[I], Want[I]) << C.Name << " entry " << I;
  }
}

// Each line's visual order is the reordering of its visible items' levels (lines of level
// 0 only skip the call): left-to-right, mixed and right-to-left lines, wrapped and not.
TEST(FormatterLinux, EachLineIsInTheOrderItsLevelsGive) {
  auto A = Font(u"Liberation Sans", 20);
  const String Texts[] = {u"one two three four five six seven", u"one \u0633\u0644\u0627\u0645 \u05D0\u05D1 two",
                          u"\u0633\u0644\u0627\u0645 \u05D0\u05D1\u05D2 abc \u0633\u0644\u0627\u0645", u"x"};
  for (const String& T : Texts)
    for (float Width : {2000.0f, 90.0f}) {
      TaeTextFormatterWin F;
      F.Format(*Doc({T}, A), Width);
      ASSERT_EQ(F.FormattedLogicalLines().size(), F.Lines().size());
      for (size_t L = 0; L < F.Lines().size(); ++L) {
        std::vector<int32_t> Visible;
        std::vector<uint8_t> Levels;
        for (int32_t K = F.Lines()[L].FirstItem; K <= F.Lines()[L].LastItem; ++K) {
          const TaeFormatterItemData& D = F.FormattedEditItems()[size_t(K)]->Data();
          if (D.Invisible) continue;
          Visible.push_back(K);
          Levels.push_back(D.ScriptAnalysis.s.uBidiLevel());
        }
        std::vector<int32_t> Order(Visible.size()), Want, Got;
        ASSERT_FALSE(Visible.empty());
        ASSERT_EQ(ScriptLayout(int32_t(Visible.size()), Levels.data(), Order.data(), nullptr), SCRIPT_S_OK);
        for (int32_t V : Order) Want.push_back(Visible[size_t(V)]);
        for (const auto& Item : F.FormattedLogicalLines()[L]) Got.push_back(Item->Data().ItemOrder);
        EXPECT_EQ(Got, Want) << UTF16ToUTF8(T) << " at " << Width << ", line " << L;
      }
    }
}

// A letter of another colour, weight, underline or font inside an Arabic word joins the
// letters around it: each letter takes the glyph the whole word shaped in that letter's
// attributes gives it (the middle form of the kaf, not its isolated one), cold and warm,
// while the same letter standing alone in the same attributes keeps its isolated form.
TEST(FormatterLinux, ALetterOfAnotherStyleInsideAnArabicWordKeepsItsJoining) {
  const String Word = u"\u0645\u0643\u062A\u0628";  // the kaf, second, joins on both sides
  const String Kaf = Word.substr(1, 1);
  const auto Plain = Font(u"DejaVu Sans", 20);
  struct TCase {
    const char* Name;
    std::function<void(TaeTextAttributes&)> Apply;
  };
  const TCase Cases[] = {
      {"colour", [](TaeTextAttributes& A) { A.SetColor(0x2040C0); }},
      {"underline", [](TaeTextAttributes& A) { A.SetUnderlineOn(); }},
      {"bold", [](TaeTextAttributes& A) { A.SetBoldOn(); }},
      {"another font", [](TaeTextAttributes& A) { A.SetFont(u"Noto Sans Arabic"); }},
  };
  // The word alone in A: one glyph per letter, the letter's by the cluster map.
  auto WordGlyphs = [&](const TaeTextAttributes& A) {
    const std::unique_ptr<TaeTextAttributes> Copy = A.Clone();
    TaeTextFormatterWin F;
    F.Format(*Doc({Word}, Copy), 2000);
    const TaeFormatterItemData& D = F.FormattedEditItems()[0]->Data();
    EXPECT_EQ(D.Text, Word);
    EXPECT_EQ(D.GlyphCount, int32_t(Word.size()));
    std::vector<uint16_t> Out;
    for (size_t C = 0; C < Word.size() && C < D.Clust.size(); ++C) Out.push_back(D.Glyphs[D.Clust[C]]);
    return Out;
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::unique_ptr<TaeTextAttributes> Odd = Plain->Clone();
    C.Apply(*Odd);
    const std::vector<uint16_t> PlainGlyphs = WordGlyphs(*Plain), OddGlyphs = WordGlyphs(*Odd);
    ASSERT_EQ(PlainGlyphs.size(), Word.size());
    ASSERT_EQ(OddGlyphs.size(), Word.size());
    auto D = std::make_unique<TaeTextData>();
    TaeRawParagraph* P = D->NewParagraph(-1, paNew);
    P->AppendText(Word.substr(0, 1), Plain.get(), false);
    P->AppendText(Kaf, Odd.get(), false);
    P->AppendText(Word.substr(2), Plain.get(), false);
    D->NewParagraph(-1, paNew)->AppendText(Kaf, Odd.get(), false);
    TaeTextFormatterWin F;
    for (int Warm = 0; Warm < 2; ++Warm) {
      F.Format(*D, 2000);
      std::vector<uint16_t> Got(Word.size(), 0xFFFF);
      int32_t Letters = 0;
      const int32_t First = F.FormattedEditItems()[0]->Data().OffsetInText;
      for (const auto& Item : F.FormattedEditItems()) {
        const TaeFormatterItemData& I = Item->Data();
        if (I.ParagraphIndex != 0 || I.Text == u"\u2029") continue;
        ASSERT_EQ(I.Clust.size(), I.Text.size());
        for (size_t K = 0; K < I.Text.size(); ++K, ++Letters)
          Got.at(size_t(I.OffsetInText - First) + K) = I.Glyphs[I.Clust[K]];
      }
      EXPECT_EQ(Letters, int32_t(Word.size()));
      EXPECT_EQ(Got, (std::vector<uint16_t>{PlainGlyphs[0], OddGlyphs[1], PlainGlyphs[2], PlainGlyphs[3]}))
          << "warm " << Warm;
      // The letter alone, in the same attributes: the isolated form.
      const TaeFormatterItemData& Alone = F.FormattedEditItems()[F.FormattedEditItems().size() - 2]->Data();
      ASSERT_EQ(Alone.Text, Kaf);
      ASSERT_EQ(Alone.GlyphCount, 1);
      EXPECT_NE(Alone.Glyphs[0], OddGlyphs[1]) << "warm " << Warm;
      EXPECT_NE(Alone.Glyphs[0], 0);
    }
  }
}

// The formatter keeps the script cache and the outline metrics it found for a run while it
// measures the run's items: every item of a paragraph of runs in other sizes, families,
// styles and scripts (one run Arabic then Latin, the Arabic taken by a linked font) must
// measure exactly as its text alone in a document of its run's attributes, cold and warm.
TEST(FormatterLinux, EachRunIsMeasuredInItsOwnFontSizeAndScript) {
  auto Small = Font(u"Liberation Sans", 20), Large = Font(u"Liberation Sans", 40), Serif = Font(u"DejaVu Serif", 20),
       Bold = Font(u"Liberation Sans", 20), Mixed = Font(u"Liberation Sans", 30);
  Bold->SetBoldOn();
  struct TRunCase {
    String Text;
    const TaeTextAttributes* Attributes;
  } Runs[] = {{u"aaa ", Small.get()}, {u"aaa ", Large.get()}, {u"aaa ", Serif.get()},
              {u"aaa ", Bold.get()},  {u"aaa ", Small.get()}, {u"\u0633\u0644\u0627\u0645 aaa", Mixed.get()}};
  auto D = std::make_unique<TaeTextData>();
  TaeRawParagraph* P = D->NewParagraph(-1, paNew);
  for (const TRunCase& R : Runs) P->AppendText(R.Text, R.Attributes, false);
  TaeTextFormatterWin F;
  for (int Pass = 0; Pass < 2; ++Pass) {
    if (Pass == 1) F.ClearMeasurementCache();
    for (int Warm = 0; Warm < 2; ++Warm) {
      F.Format(*D, 2000);
      const TaeFormattedItemWinList& Items = F.FormattedEditItems();
      std::set<std::string> Heights;
      for (const auto& Item : Items) {
        const TaeFormatterItemData& Got = Item->Data();
        // Spaces and the paragraph's end take their script and level from what is around them.
        if (std::all_of(Got.Text.begin(), Got.Text.end(), ScriptIsWhiteSpace)) continue;
        const std::unique_ptr<TaeTextAttributes> A = Got.Attributes->Clone();
        TaeTextFormatterWin Alone;
        Alone.Format(*Doc({Got.Text}, A), 2000);
        const TaeFormattedItemWinList& AloneItems = Alone.FormattedEditItems();
        ASSERT_FALSE(AloneItems.empty()) << UTF16ToUTF8(Got.Text);
        const TaeFormatterItemData& Want = AloneItems[0]->Data();
        ASSERT_EQ(Want.Text, Got.Text);
        const std::string Where = UTF16ToUTF8(Got.Text) + " at " + std::to_string(Got.OffsetInText);
        EXPECT_EQ(Got.Glyphs, Want.Glyphs) << Where;
        EXPECT_EQ(Got.AdvanceWidths, Want.AdvanceWidths) << Where;
        EXPECT_EQ(Got.Width, Want.Width) << Where;
        EXPECT_EQ(Got.Height, Want.Height) << Where;
        EXPECT_EQ(Got.OverrideFont, Want.OverrideFont) << Where;
        EXPECT_EQ(Got.ScriptAnalysis.eScript(), Want.ScriptAnalysis.eScript()) << Where;
        // The font's outline metrics (the line's descent, underline and strikeout) too.
        ASSERT_TRUE(Got.OutlineTextMetricPtr && Want.OutlineTextMetricPtr) << Where;
        const TaeOutlineTextmetric &GotMetric = *Got.OutlineTextMetricPtr, &WantMetric = *Want.OutlineTextMetricPtr;
        EXPECT_EQ(GotMetric.ItemMeasurements.otmDescent, WantMetric.ItemMeasurements.otmDescent) << Where;
        EXPECT_EQ(GotMetric.ItemMeasurements.otmsUnderscorePosition, WantMetric.ItemMeasurements.otmsUnderscorePosition)
            << Where;
        EXPECT_EQ(GotMetric.ItemMeasurements.otmsStrikeoutSize, WantMetric.ItemMeasurements.otmsStrikeoutSize) << Where;
        EXPECT_EQ(GotMetric.SpaceWidth, WantMetric.SpaceWidth) << Where;
        EXPECT_EQ(Got.PixelDescent, Want.PixelDescent) << Where;
        Heights.insert(std::to_string(Got.Height) + "/" + std::to_string(Got.Width) + "/" +
                       UTF16ToUTF8(Got.OverrideFont) + "/" + std::to_string(Got.PixelDescent));
      }
      // The runs do measure differently: the comparison above is not between equals only.
      EXPECT_GE(Heights.size(), 5u);
    }
  }
}

// Every item's measurement is what shaping its text alone, placing the glyphs and asking
// each glyph's widths give in a fresh script cache of the item's font (its fallback font
// where it has one) and analysis, over scripts with marks, clusters and right-to-left
// runs, fallback fonts and .notdef glyphs: cold in a formatter whose spare measurements
// hold longer items of an earlier document, then warm.
TEST(FormatterLinux, EveryItemMeasuresAsItsGlyphsShapedPlacedAndAskedDirectly) {
  auto Sans = Font(u"Liberation Sans", 12), Large = Font(u"Liberation Sans", 30), Bold = Font(u"DejaVu Sans", 12),
       Deva = Font(u"Noto Sans Devanagari", 15), Thai = Font(u"Noto Sans Thai", 15);
  Bold->SetBoldOn();
  auto D = std::make_unique<TaeTextData>();
  struct TRunCase {
    String Text;
    const TaeTextAttributes* Attributes;
  } Runs[] = {{u"AVATAR Wave, fly! ", Sans.get()},
              {u"\u0628\u064E\u064A\u0650\u062A \u0633\u0644\u0627\u0645 ", Sans.get()},
              {u"\u05E9\u05BC\u05DC\u05D5\u05DD ", Bold.get()},
              {u"\u0915\u094D\u0937\u093F \u0928\u092E\u0938\u094D\u0924\u0947 ", Deva.get()},
              {u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22\u0E07\u0E48\u0E32\u0E22 ", Thai.get()},
              {u"\u4E2D\U00100000 x ", Large.get()}};
  TaeRawParagraph* P = D->NewParagraph(-1, paNew);
  for (const TRunCase& R : Runs) P->AppendText(R.Text, R.Attributes, false);
  const auto Earlier = Doc({u"Incomprehensibilities notwithstanding, extraordinarily"}, Large);
  TaeTextFormatterWin F;
  F.Format(*Earlier, 2000);
  F.ClearMeasurementCache();
  int32_t Fallbacks = 0, Notdefs = 0, RightToLeft = 0;
  for (int Warm = 0; Warm < 2; ++Warm) {
    F.Format(*D, 2000);
    for (const auto& Item : F.FormattedEditItems()) {
      const TaeFormatterItemData& Got = Item->Data();
      const std::string Where = UTF16ToUTF8(Got.Text) + " at " + std::to_string(Got.OffsetInText);
      const TaeTextAttributes& A = *Got.Attributes;
      TTextScriptCache Ref(Got.OverrideFont.empty() ? A.Font() : Got.OverrideFont, A.IsBold(), A.IsItalic(),
                           TextPixelSize(int32_t(A.Size()), 96));
      SCRIPT_ANALYSIS Analysis = Got.ScriptAnalysis;
      // Line and paragraph separators are shaped as spaces.
      String Shaping = Got.Text;
      std::replace_if(
          Shaping.begin(), Shaping.end(), [](char16_t C) { return C == u'\u2028' || C == u'\u2029'; }, u' ');
      const int32_t Len = int32_t(Shaping.size()), Max = Len * 2 + 16;
      std::vector<uint16_t> Glyphs(static_cast<size_t>(Max)), Clust(Got.Text.size());
      std::vector<SCRIPT_VISATTR> Vis(static_cast<size_t>(Max));
      int32_t N = 0;
      ASSERT_EQ(ScriptShape(Ref, Shaping.data(), Len, Max, &Analysis, Glyphs.data(), Clust.data(), Vis.data(), &N),
                SCRIPT_S_OK)
          << Where;
      Glyphs.resize(size_t(N));
      Vis.resize(size_t(N));
      std::vector<int32_t> Advances(size_t(N) + 1, 0);
      std::vector<GOFFSET> Offsets(static_cast<size_t>(N));
      ABC Abc{};
      ASSERT_EQ(ScriptPlace(Ref, Glyphs.data(), N, Vis.data(), &Analysis, Advances.data(), Offsets.data(), &Abc),
                SCRIPT_S_OK)
          << Where;
      ASSERT_EQ(Got.GlyphCount, N) << Where;
      EXPECT_EQ(Got.Glyphs, Glyphs) << Where;
      EXPECT_EQ(Got.Clust, Clust) << Where;
      EXPECT_EQ(Got.AdvanceWidths, Advances) << Where;
      ASSERT_EQ(Got.VisAttrs.size(), size_t(N)) << Where;
      ASSERT_EQ(Got.GlyphOffsets.size(), size_t(N)) << Where;
      ASSERT_EQ(Got.GlyphABCs.size(), size_t(N)) << Where;
      for (int32_t G = 0; G < N; ++G) {
        const size_t K = size_t(G);
        ABC Want;
        ASSERT_EQ(ScriptGetGlyphABCWidth(Ref, Glyphs[K], &Want), SCRIPT_S_OK);
        EXPECT_EQ(Got.VisAttrs[K].Bits, Vis[K].Bits) << Where << " glyph " << G;
        EXPECT_EQ(Got.GlyphOffsets[K].du, Offsets[K].du) << Where << " glyph " << G;
        EXPECT_EQ(Got.GlyphOffsets[K].dv, Offsets[K].dv) << Where << " glyph " << G;
        EXPECT_EQ(Got.GlyphABCs[K].abcA, Want.abcA) << Where << " glyph " << G;
        EXPECT_EQ(Got.GlyphABCs[K].abcB, Want.abcB) << Where << " glyph " << G;
        EXPECT_EQ(Got.GlyphABCs[K].abcC, Want.abcC) << Where << " glyph " << G;
        Notdefs += Glyphs[K] == 0;
      }
      EXPECT_EQ(Got.ABC.abcA, Abc.abcA) << Where;
      EXPECT_EQ(Got.ABC.abcB, Abc.abcB) << Where;
      EXPECT_EQ(Got.ABC.abcC, Abc.abcC) << Where;
      EXPECT_EQ(Got.Width, std::max(1.0f, float(Abc.abcA + int64_t(Abc.abcB) + Abc.abcC))) << Where;
      Fallbacks += !Got.OverrideFont.empty();
      RightToLeft += Got.ScriptAnalysis.fRTL();
    }
  }
  // The table does reach the fallback fonts, the .notdef glyphs and right-to-left items.
  EXPECT_GT(Fallbacks, 0);
  EXPECT_GT(Notdefs, 0);
  EXPECT_GT(RightToLeft, 0);
}

// Digits take the script of the words around them, so one formatter measures one text
// under two analyses: each paragraph's digits must have the measurement of their own
// analysis, whichever paragraph was measured first, as the paragraph alone gives.
TEST(FormatterLinux, OneTextUnderTwoAnalysesIsMeasuredUnderEach) {
  const String Digits = u"0123456789";
  auto A = Font(u"Liberation Sans", 20);
  const String Contexts[] = {u"\u0633\u0644\u0627\u0645 " + Digits, u"abc " + Digits};
  // Either paragraph first: the second is the one that meets the other's measurement.
  for (int First = 0; First < 2; ++First) {
    auto Both = Doc({Contexts[First], Contexts[1 - First]}, A);
    TaeTextFormatterWin F;
    F.Format(*Both, 2000);
    std::vector<const TaeFormatterItemData*> Got;
    for (const auto& Item : F.FormattedEditItems())
      if (Item->Data().Text == Digits) Got.push_back(&Item->Data());
    ASSERT_EQ(Got.size(), 2u);
    if (First == 1) std::swap(Got[0], Got[1]);
    EXPECT_NE(Got[0]->ScriptAnalysis.eScript(), Got[1]->ScriptAnalysis.eScript());
    for (size_t P = 0; P < 2; ++P) {
      TaeTextFormatterWin Alone;
      Alone.Format(*Doc({Contexts[P]}, A), 2000);
      const TaeFormatterItemData* Want = nullptr;
      for (const auto& Item : Alone.FormattedEditItems())
        if (Item->Data().Text == Digits) Want = &Item->Data();
      ASSERT_TRUE(Want) << P;
      const std::string Where = "context " + std::to_string(P) + ", first " + std::to_string(First);
      EXPECT_EQ(Got[P]->ScriptAnalysis.Bits, Want->ScriptAnalysis.Bits) << Where;
      EXPECT_EQ(Got[P]->Glyphs, Want->Glyphs) << Where;
      EXPECT_EQ(Got[P]->AdvanceWidths, Want->AdvanceWidths) << Where;
      EXPECT_EQ(Got[P]->OverrideFont, Want->OverrideFont) << Where;
    }
  }
}

// An item someone still holds when the formatter lays out again is left as it was and not
// handed out again; items nobody holds are.
TEST(FormatterLinux, AnItemHeldElsewhereSurvivesTheNextLayoutUnchanged) {
  auto A = Font(u"Liberation Sans");
  auto One = Doc({u"alpha beta"}, A), Two = Doc({u"gamma delta epsilon"}, A);
  TaeTextFormatterWin F;
  F.Format(*One, 500.0f);
  const Ref<IaeFormattedItemWin> Held = F.FormattedEditItems()[2];
  const std::string Before = DescribeItem(Held, false);
  const IaeFormattedItemWin* Dropped = F.FormattedEditItems()[0].get();
  F.Format(*Two, 500.0f);
  bool Reused = false;
  for (const auto& Item : F.FormattedEditItems()) {
    EXPECT_NE(Item.get(), Held.get());
    Reused = Reused || Item.get() == Dropped;
  }
  EXPECT_TRUE(Reused);
  // Its links to the old layout are cut; everything else is as it was.
  EXPECT_EQ(Held->Data().Text, u"beta");
  EXPECT_FALSE(Held->Data().PrevVisibleItem || Held->Data().NextVisibleItem);
  EXPECT_EQ(DescribeItem(Held, false), Before);
}

}  // namespace
