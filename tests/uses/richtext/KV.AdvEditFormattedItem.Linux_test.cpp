/*
 * Checks formatted text items, the pieces a layout is made of, and the selection points that refer
 * to them. Items are built by hand and filled through Data(), with no formatter involved, so each
 * test sets just the fields its calls need. Tests about neighbours link the items into a chain
 * first, since line breaks and the equivalence of points depend on the next visible item. The
 * outline test loads glyphs of a real font and compares the paths handed out through two
 * interfaces.
 */
#include "KV.AdvEditFormattedItem.Linux.h"

#include <gtest/gtest.h>

#include "KV.AdvEditGlyphPaths_common.h"
#include "KV.AdvEditSelectionTypes.h"

namespace {

using TItem = Ref<IaeFormattedItemWin>;

// Geometry, attributes and glyphs stay at their defaults; a test that needs them sets them
// afterwards through Data().
TItem Item(const String& Text, int32_t Offset, int32_t Line) {
  TItem I = NewFormattedItemWin();
  I->Data().Text = Text;
  I->Data().OffsetInText = Offset;
  I->Data().LineIndex = Line;
  return I;
}

// Items linked as visible neighbours in order; the links are cleared when it goes.
struct TChain {
  std::vector<TItem> Items;
  explicit TChain(std::vector<TItem> AItems) : Items(std::move(AItems)) {
    // The bound is written as I + 1 because Items.size() - 1 would wrap round to a huge unsigned
    // value for an empty list.
    for (size_t I = 0; I + 1 < Items.size(); ++I) {
      Items[I]->Data().NextVisibleItem = Items[I + 1];
      Items[I + 1]->Data().PrevVisibleItem = Items[I];
    }
  }
  ~TChain() {
    for (auto& I : Items) I->Data().NextVisibleItem = I->Data().PrevVisibleItem = nullptr;
  }
  // Selection points refer to items by the base interface, so the reference is converted here once
  // for all callers.
  Ref<IaeFormattedItem> operator[](size_t I) const { return Ref<IaeFormattedItem>(Items[I].get()); }
};

TEST(FormattedItem, LineBreaksAreASeparatorOrSpaceEndingItsLine) {
  struct {
    String Text;
    bool NextOnSameLine;  // else the item is the last visible one
    bool Want;
  } Cases[] = {
      {u"\u2029", false, true}, {u"\u2028", false, true}, {u" ", false, true},
      {u" ", true, false},      {u"x", false, false},     {u"\u2029 ", false, false},
  };
  // A space is a break only when no visible item follows it on its line. A separator with another
  // character behind it in the same item is none, so the whole text has to match.
  for (const auto& C : Cases) {
    TItem A = Item(C.Text, 0, 0);
    std::vector<TItem> Items{A};
    if (C.NextOnSameLine) Items.push_back(Item(u"y", 1, 0));
    TChain Chain(Items);
    EXPECT_EQ(A->GetIsLineBreak(), C.Want) << UTF16ToUTF8(C.Text);
  }
  TChain NextLine({Item(u" ", 0, 0), Item(u"y", 1, 1)});
  EXPECT_TRUE(NextLine[0]->GetIsLineBreak());
}

TEST(FormattedItem, GeometryPaddingCaretAndLineMetrics) {
  TItem I = NewFormattedItemWin();
  auto& D = I->Data();
  D.Left = 10, D.Top = 20, D.Width = 30, D.Height = 12, D.PixelDescent = 3, D.SuperSubAdjust = -2;
  D.Padding = TRectF(1, 2, 3, 4);
  // Padding widens the bounds outwards on each side: left 10 - 1, top 20 - 2, right 40 + 3, bottom
  // 32 + 4.
  EXPECT_EQ(I->GetLayoutBounds(), TRectF(10, 20, 40, 32));
  EXPECT_EQ(I->GetLayoutBoundsPadded(), TRectF(9, 18, 43, 36));
  // The origin lies on the baseline, 20 + 12 - 3 = 29; the superscript adjustment of -2 does not
  // enter into it.
  EXPECT_EQ(I->GetLayoutOrigin(), TPointF(10, 29));
  EXPECT_EQ(I->GetBottomLeftMenuPos(), TPointF(10, 34));
  float Offset, Height;
  I->GetCaretDims(Offset, Height);
  EXPECT_FLOAT_EQ(Offset, 1);
  EXPECT_FLOAT_EQ(Height, 12);
  EXPECT_FLOAT_EQ(I->PaddedWidth(), 34);
  EXPECT_FLOAT_EQ(I->PaddedHeight(), 18);
  D.RenderAttributes = std::make_shared<TaeTextAttributes>();
  // The adjustment is already -2 at this point but has no effect until the attributes say
  // superscript; then the height grows from 18 to 20.
  EXPECT_FLOAT_EQ(I->PaddedHeightWithSuperAdjust(), 18);
  D.RenderAttributes->SetSuperscript(true);
  EXPECT_FLOAT_EQ(I->PaddedHeightWithSuperAdjust(), 20);

  auto M = std::make_shared<TaeOutlineTextmetric>();
  // Font metrics count upwards from the baseline and the layout counts downwards, so both
  // positions come back with the opposite sign. A thickness of 0 is raised to 1, which keeps the
  // line visible.
  M->ItemMeasurements.otmsUnderscorePosition = -2;
  M->ItemMeasurements.otmsUnderscoreSize = 0;
  M->ItemMeasurements.otmsStrikeoutPosition = 5;
  M->ItemMeasurements.otmsStrikeoutSize = 1;
  D.OutlineTextMetricPtr = M;
  EXPECT_FLOAT_EQ(I->UnderscorePosition(), 2);
  EXPECT_FLOAT_EQ(I->UnderscoreSize(), 1.0f);  // the font reports 0
  EXPECT_FLOAT_EQ(I->StrikethroughPosition(), -5);
  EXPECT_FLOAT_EQ(I->StrikethroughSize(), 1);

  // Joined line styles: equal styles and equal positions relative to the page.
  TItem J = NewFormattedItemWin();
  J->Data().RenderAttributes = std::make_shared<TaeTextAttributes>();
  J->Data().RenderAttributes->SetSuperscript(true);
  J->Data().OutlineTextMetricPtr = M;
  J->Data().Top = 20;
  EXPECT_TRUE(I->DrawLinePropertiesEqualTo(J));
  J->Data().Top = 21;
  EXPECT_FALSE(I->DrawLinePropertiesEqualTo(J));
  J->Data().Top = 20;
  J->Data().RenderAttributes->SetUnderline(true);
  EXPECT_FALSE(I->DrawLinePropertiesEqualTo(J));
}

TEST(FormattedItem, TextRangeOverlap) {
  TItem I = Item(u"abcde", 10, 0);  // positions 10 … 14
  int32_t First, Last;
  // Both ends are inclusive: the last position is 10 + 5 - 1 = 14, so a range starting at 14
  // overlaps the item and one starting at 15 does not.
  I->GetTextDataPosition1(First, Last);
  EXPECT_EQ(First, 10);
  EXPECT_EQ(Last, 14);
  struct {
    int32_t L, R;
    bool Want;
  } Cases[] = {{10, 10, true}, {14, 20, true},  {0, 10, true}, {0, 30, true},
               {12, 13, true}, {15, 20, false}, {0, 9, false}};
  for (const auto& C : Cases) EXPECT_EQ(I->IsPartOfTextRange1(C.L, C.R), C.Want) << C.L << ".." << C.R;
}

TEST(FormattedItem, GlyphsTakeTheirCharactersAndInheritOneWhenTheyHaveNone) {
  struct {
    bool RTL;
    std::vector<uint16_t> Clust;
    std::vector<int32_t> Want;
  } Cases[] = {
      // "abc": three glyphs, one per character.
      {false, {0, 1, 2}, {0, 1, 2}},
      // A ligature of the first two characters, then a glyph without character.
      {false, {0, 0, 1}, {1, 2, 2}},
      // Right to left: the walk starts at the last glyph, which has no character.
      {true, {2, 1, 0}, {2, 1, 0}},
      {true, {1, 1, 0}, {2, 1, 0}},
  };
  // Clust holds the glyph index for each character. With {0, 0, 1} characters 0 and 1 share glyph
  // 0, which takes the later one, 1; glyph 1 takes 2, and glyph 2, which no character names,
  // inherits 2 from the glyph before it. Right to left the inheritance runs from the last glyph
  // down, so with {1, 1, 0} glyph 2 has nothing to inherit and gets 0.
  for (const auto& C : Cases) {
    TItem I = Item(u"abc", 0, 0);
    auto& D = I->Data();
    D.Glyphs = {1, 2, 3};
    D.GlyphCount = 3;
    D.AdvanceWidths = {5, 6, 7};
    D.Clust = C.Clust;
    D.ScriptAnalysis.SetRTL(C.RTL);
    const auto& X = I->GetGlyphXAdvances();
    ASSERT_EQ(X.size(), 3u);
    std::vector<int32_t> Got;
    for (const auto& G : X) Got.push_back(G.CharIndex0);
    EXPECT_EQ(Got, C.Want) << C.RTL;
    // A glyph starts where the advances before it end: 5 + 6 = 11.
    EXPECT_FLOAT_EQ(X[2].X, 11);
    EXPECT_FLOAT_EQ(X[2].Advance, 7);
  }
  // A right-to-left item whose last glyph (in the buffer) has no character gets 0.
  TItem R = Item(u"ab", 0, 0);
  R->Data().Glyphs = {1, 2};
  R->Data().AdvanceWidths = {-4, -4};
  R->Data().Clust = {0, 0};
  R->Data().ScriptAnalysis.SetRTL(true);
  EXPECT_EQ(R->GetGlyphXAdvances()[1].CharIndex0, 0);
  // No glyphs: empty lists.
  TItem Empty = Item(u"", 0, 0);
  EXPECT_TRUE(Empty->GetGlyphXAdvances().empty());
}

TEST(FormattedItem, OutlinesComeFromTheCacheMovedToTheirPlaceInTheRun) {
  TItem I = Item(u"ab", 0, 0);
  auto& D = I->Data();
  D.RenderAttributes = std::make_shared<TaeTextAttributes>();
  D.RenderAttributes->SetFont(u"DejaVu Sans");
  D.RenderAttributes->SetSize(12);
  D.RenderAttributes->SetBold(false);
  D.DPIHelper = Ref<IkvDPIHelper>(new TkvDPIHelper);
  D.Glyphs = {uint16_t(glyphtest::GlyphOf(u"DejaVu Sans", U'a')), uint16_t(glyphtest::GlyphOf(u"DejaVu Sans", U'b'))};
  D.AdvanceWidths = {9, 10};
  D.GlyphOffsets = {{0, 0}, {1, -2}};
  D.Clust = {0, 1};
  D.Left = 100, D.Top = 50, D.Height = 20, D.PixelDescent = 4;
  auto* Agg = dynamic_cast<IaeFormattedItemVectorAGG*>(I.get());
  ASSERT_TRUE(Agg);
  // The call points this at an existing list, so the test neither fills nor frees it.
  const TAggPathStorageList* Own = nullptr;
  std::vector<TPointF> Translations;
  Agg->GetGlyphPathsAgg(Own, Translations);
  ASSERT_EQ(Own->size(), 2u);
  // The paths themselves are not moved; each comes with a translation made of the advances before
  // it plus its own offset. For the second glyph that is 9 + 1 = 10 across and 0 - 2 = -2 down.
  EXPECT_EQ(Translations, (std::vector<TPointF>{{0, 0}, {10, -2}}));
  TAggPathStorageList Copies, AtOrigin;
  Agg->CopyRunGlyphPathsAgg(Copies, false);
  Agg->CopyRunGlyphPathsAgg(AtOrigin, true);
  ASSERT_EQ(Copies.size(), 2u);
  auto Own1 = glyphtest::Vertices(*(*Own)[1]);
  auto Copy1 = glyphtest::Vertices(*Copies[1]);
  auto Origin1 = glyphtest::Vertices(*AtOrigin[1]);
  ASSERT_EQ(Own1.size(), Copy1.size());
  ASSERT_FALSE(Own1.empty());
  // A plain copy has the translation applied. A copy at the origin is also moved by the layout
  // origin, 100 across and 50 + 20 - 4 = 66 down, so its x shifts by 110 in total.
  EXPECT_NEAR(Copy1[0].X, Own1[0].X + 10, 1e-9);
  EXPECT_NEAR(Copy1[0].Y, Own1[0].Y - 2, 1e-9);
  EXPECT_NEAR(Origin1[0].X, Own1[0].X + 110, 1e-9);
  EXPECT_NEAR(Origin1[0].Y, Own1[0].Y - 2 + 66, 1e-9);
  TPathDataList Fmx;
  dynamic_cast<IaeFormattedItemVectorFMX*>(I.get())->CopyRunGlyphPathsFMX(Fmx, true);
  ASSERT_EQ(Fmx.size(), 2u);
  // The tolerance is wider than above because these points are held in single precision.
  EXPECT_NEAR(Fmx[1]->Points(0).Point.X, Origin1[0].X, 1e-3);
  EXPECT_NEAR(Fmx[1]->Points(0).Point.Y, Origin1[0].Y, 1e-3);
}

TEST(FormattedItem, BaseFontAndRenderHashesFollowTheFontInUse) {
  // Each call builds a fresh item, because a base font hash is kept after its first use and a
  // changed item would go on returning the old one.
  auto Make = [](const String& Override, bool Super, int32_t Dpi) {
    TItem I = NewFormattedItemWin();
    I->Data().RenderAttributes = std::make_shared<TaeTextAttributes>();
    I->Data().RenderAttributes->SetFont(u"DejaVu Sans");
    I->Data().RenderAttributes->SetSuperscript(Super);
    I->Data().OverrideFont = Override;
    I->Data().DPIHelper = Ref<IkvDPIHelper>(new TkvDPIHelper);
    I->Data().DPIHelper->SetDPI(Dpi);
    return I;
  };
  TItem Base = Make(u"", false, 96);
  int32_t H = Base->CalcRenderBaseFontHash();
  EXPECT_NE(H, 0);
  EXPECT_EQ(Make(u"", false, 96)->CalcRenderBaseFontHash(), H);
  EXPECT_EQ(Make(u"DejaVu Sans", false, 96)->CalcRenderBaseFontHash(), H);  // the same font in use
  EXPECT_NE(Make(u"Noto Sans", false, 96)->CalcRenderBaseFontHash(), H);
  EXPECT_NE(Make(u"", true, 96)->CalcRenderBaseFontHash(), H);
  EXPECT_NE(Make(u"", false, 144)->CalcRenderBaseFontHash(), H);
  // Kept once computed.
  Base->Data().OverrideFont = u"Noto Sans";
  EXPECT_EQ(Base->CalcRenderBaseFontHash(), H);
  EXPECT_EQ(Base->UseFont(), u"Noto Sans");

  TItem A = Make(u"", false, 96), B = Make(u"Noto Sans", false, 96);
  EXPECT_EQ(A->RenderHash(), Make(u"", false, 96)->RenderHash());
  EXPECT_NE(A->RenderHash(), B->RenderHash());
  EXPECT_NE(A->RenderStrokeHash(), B->RenderStrokeHash());
  EXPECT_NE(A->RenderShadowHash(), B->RenderShadowHash());
}

TEST(SelectionPoint, EqualityEquivalenceAndPlaces) {
  TItem P = Item(u"Hello", 0, 0), Q = Item(u"World", 5, 0), R = Item(u"\u2029", 10, 0);
  P->Data().FirstInParagraph = true;
  TChain Chain({P, Q, R});
  using SP = TaeSelectionPoint;
  // Without an item the position is ignored. The extra parentheses keep the macro from splitting
  // its argument at the comma inside the braces.
  EXPECT_TRUE((SP{nullptr, 1} == SP{nullptr, 7}));
  EXPECT_TRUE((SP{Chain[0], 2} == SP{Chain[0], 2}));
  EXPECT_FALSE((SP{Chain[0], 2} == SP{Chain[0], 3}));
  EXPECT_FALSE((SP{Chain[0], 0} == SP{nullptr, 0}));
  // The end of an item and the start of the next visible one are the same place, whichever of the
  // two points is asked.
  EXPECT_TRUE((SP{Chain[0], 5}.Equivalent(SP{Chain[1], 0})));
  EXPECT_TRUE((SP{Chain[1], 0}.Equivalent(SP{Chain[0], 5})));
  EXPECT_FALSE((SP{Chain[0], 4}.Equivalent(SP{Chain[1], 0})));
  EXPECT_FALSE((SP{Chain[0], 5}.Equivalent(SP{Chain[2], 0})));  // not the next item
  EXPECT_FALSE((SP{nullptr, 0}.Equivalent(SP{Chain[0], 0})));
  EXPECT_EQ((SP{Chain[1], 3}.TextOffset()), 8);
  EXPECT_TRUE((SP{Chain[0], 0}.IsParagraphStart()));
  EXPECT_FALSE((SP{Chain[0], 1}.IsParagraphStart()));
  EXPECT_FALSE((SP{Chain[1], 0}.IsParagraphStart()));
  // In an empty paragraph any position counts as the start, even 3. The flag stays set on Q for
  // the rest of the test.
  Q->Data().EmptyParagraph = true;
  EXPECT_TRUE((SP{Chain[1], 3}.IsParagraphStart()));
  EXPECT_TRUE((SP{Chain[2], 0}.IsAtLineBreak()));
  EXPECT_TRUE((SP{Chain[1], 5}.IsAtLineBreak()));  // at the end, before the separator
  EXPECT_FALSE((SP{Chain[1], 4}.IsAtLineBreak()));
  EXPECT_FALSE((SP{Chain[0], 5}.IsAtLineBreak()));

  // A backward selection: the anchor is at text offset 5 + 2 = 7 and the caret at 1, so the first
  // point is the caret.
  TaeSelectionInfo S{SP{Chain[1], 2}, SP{Chain[0], 1}};
  EXPECT_TRUE(S.Selecting());
  EXPECT_EQ(S.FirstPoint(), S.CaretPos);
  EXPECT_EQ(S.LastPoint(), S.SelectAnchor);
  // The two points differ as values but mark the same place, so nothing is selected.
  TaeSelectionInfo Same{SP{Chain[0], 5}, SP{Chain[1], 0}};
  EXPECT_FALSE(Same.Selecting());
  EXPECT_FALSE(S == Same);
  S.Deselect();
  EXPECT_EQ(S.SelectAnchor, S.CaretPos);
  EXPECT_FALSE(S.Selecting());

  struct {
    int32_t Pos;
    bool After;
    int32_t Want;
  } Positions[] = {{-1, true, 0}, {-1, false, 0}, {5, true, 6}, {5, false, 5}, {0, false, 0}};
  // After moves the index one past the character, so 5 becomes 6, and a position of -1 gives 0
  // either way.
  for (const auto& C : Positions) EXPECT_EQ((TaeSelectionPos{C.Pos, C.After}.TextDataCharIndex()), C.Want);
}

}  // namespace
