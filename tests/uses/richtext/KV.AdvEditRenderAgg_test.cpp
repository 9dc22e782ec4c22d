/*
 * Draws short formatted texts into small in-memory pictures and checks the pixels, the masks
 * behind them and the state the renderer is left in. The fixture formats its text once, gives the
 * renderer a cache set of its own and then serves repeated draws; its items supply the layout
 * positions at which the tests sample pixels. Tests of single masks go past the renderer's drawing
 * call: they build a render job and ask an elements object for the mask. Renderer settings stay in
 * force from one draw to the next, so the order of setter and draw calls within a test matters.
 */
#include "KV.AdvEditRenderAgg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "KV.AdvEditMaskOps.h"
#include "KV.AdvEditRenderAggElements.h"
#include "KV.AdvEditRenderAggHelper.FMX.h"
#include "KV.AdvEditRenderAgg_common.h"

using namespace rendertest;

namespace {

// A formatted text and a renderer on a cache set of its own.
struct TFixture {
  // The member order matters on destruction, which runs from last to first: the renderer goes
  // before the cache set whose address it was given, and the text data goes last.
  std::unique_ptr<TaeTextData> Data;
  TaeTextFormatterWin F;
  TaeRenderBitmapCache Cache;
  TaeRenderAgg R;
  // Formatting is done here, so the items and their layout can be read before anything is drawn.
  // Selection fill and foreground get the same opaque blue; tests that need to tell them apart set
  // their own colours.
  explicit TFixture(std::unique_ptr<TaeTextData> D, float Width = 1000) : Data(std::move(D)) {
    F.Format(*Data, Width);
    R.SetNonGlobalCache(&Cache);
    TaeRenderColors C;
    C.SelectionFill = 0xFF0000FF;
    C.SelectionForeground = 0xFF0000FF;
    R.SetRenderColors(C);
  }
  void Draw(TPicture& P, TPointF Origin = {0, 0}, TAlphaColor Clear = 0, bool WantClear = false) {
    R.Render(P.View, F, Origin, false, Clear, WantClear, false, false);
  }
  // One entry per formatted item, in the formatter's order, so tests can pick items by index. The
  // entries refer to the formatter's own items: an attribute changed through one of them shows in
  // the next draw.
  std::vector<Ref<IaeFormattedItemVectorAGG>> Items() {
    std::vector<Ref<IaeFormattedItemVectorAGG>> V;
    for (const auto& I : F.GetAllFormattedItems()) V.push_back(Supports<IaeFormattedItemVectorAGG>(I));
    return V;
  }
};

// Compares the four bytes one by one, alpha included. The casts to int come before the subtraction
// because unsigned values would wrap: 0x10 against 0x12 must give -2, hence a distance of 2, which
// passes at tolerance 2 and fails at 1.
bool Near(uint32_t A, uint32_t B, int Tolerance) {
  for (int c = 0; c < 4; ++c)
    if (std::abs(int((A >> (8 * c)) & 0xFF) - int((B >> (8 * c)) & 0xFF)) > Tolerance) return false;
  return true;
}

}  // namespace

TEST(RenderAggElements, SubPixelsAreQuarterPixelsTruncatedTowardsZero) {
  // The fraction is cut to whole quarters: 10.8 leaves 0.8, which is 3.2 quarters, so 0.75.
  // Negative input keeps its sign in both parts: -10.3 gives -10 and -0.25, where rounding down
  // would give -11 and 0.5. Likewise -0.1 is less than one quarter and becomes 0.
  const struct {
    TPointF In;
    TPoint Pixel;
    TPointF Sub;
  } Cases[] = {
      {{10.3f, 0}, {10, 0}, {0.25f, 0}},
      {{10.8f, 2.5f}, {10, 2}, {0.75f, 0.5f}},
      {{-10.3f, -0.1f}, {-10, 0}, {-0.25f, 0}},
      {{3, 4}, {3, 4}, {0, 0}},
  };
  for (const auto& C : Cases) {
    TPoint P;
    TPointF S;
    TaeRenderAggElements::SubPixelAdjust(C.In, P, S);
    EXPECT_EQ(P, C.Pixel) << C.In.X;
    EXPECT_FLOAT_EQ(S.X, C.Sub.X) << C.In.X;
    EXPECT_FLOAT_EQ(S.Y, C.Sub.Y) << C.In.Y;
  }
}

// Text through the masks lands where AGG puts the same outlines filled straight into the
// picture (glyphs at the same quarter-pixel places), within 2 per channel.
TEST(RenderAgg, MaskedTextMatchesADirectFill) {
  auto A = Plain(28, 0x2040C0);
  TFixture X(Doc({{{u"Quartz glyph Wave", A.get()}}}));
  TPicture Masked(360, 50), Direct(360, 50);
  TSaveOnFailure S1{Masked, "masked-text"}, S2{Direct, "direct-text"};
  X.Draw(Masked, {4, 2});
  TAgg2D Agg(apfBGRA);
  Direct.View.AttachTo(Agg);
  Agg.NoLine();
  // The text colour 0x2040C0 has blue in its high byte and red in its low one; here the same
  // colour is given as red, green, blue, alpha.
  Agg.FillColor({0xC0, 0x40, 0x20, 255});
  for (const auto& Item : X.Items()) {
    const TAggPathStorageList* Paths = nullptr;
    std::vector<TPointF> T;
    Item->GetGlyphPathsAgg(Paths, T);
    const TPointF O = Item->GetLayoutOrigin();
    TPoint RunPixel;
    TPointF RunSub;
    // Rounding happens twice, first for the run and then for each glyph with the run's remainder
    // added, and one rounding of the sum could land elsewhere. A run at 4.3 gives 4 and 0.25; a
    // glyph 10.2 further on is then at 10.45, cut to 10.25, so it is drawn at 14.25 and not at
    // 14.5.
    TaeRenderAggElements::SubPixelAdjust(TPointF(O.X + 4, O.Y + 2), RunPixel, RunSub);
    // An item that hands back no path list is passed over. T runs parallel to the paths, one
    // offset for each glyph.
    for (size_t i = 0; Paths && i < Paths->size(); ++i) {
      TPoint GP;
      TPointF GS;
      TaeRenderAggElements::SubPixelAdjust(TPointF(T[i].X + RunSub.X, T[i].Y + RunSub.Y), GP, GS);
      // Both resets are needed for each glyph: paths and translations add up in AGG, so without
      // them earlier glyphs would be filled again and each shift would be added to the ones
      // before.
      Agg.ResetPath();
      Agg.ResetTransformations();
      Agg.Translate(RunPixel.X + GP.X + GS.X, RunPixel.Y + GP.Y + GS.Y);
      Agg.AddPath(*(*Paths)[i]);
      Agg.DrawPath(dpfFillOnly);
    }
  }
  int Differ = 0, Ink = 0;
  for (int32_t Y = 0; Y < 50; ++Y)
    for (int32_t X2 = 0; X2 < 360; ++X2) {
      if (!Near(Masked.Pixel(X2, Y), Direct.Pixel(X2, Y), 2)) ++Differ;
      if (Direct.Pixel(X2, Y) != 0xFFFFFFFF) ++Ink;
    }
  // Guards the next check, which two blank pictures would also pass.
  EXPECT_GT(Ink, 1000);
  EXPECT_EQ(Differ, 0);
  // All the ink lies in the items' boxes.
  const TRect Inked = Masked.Inked();
  // The layout bounds do not include the drawing origin, so 4 and 2 are added below. The extra
  // pixel on each side leaves room for antialiased edges.
  const TRectF Bounds = X.F.CalcItemsLayoutBounds();
  EXPECT_GE(Inked.Left, int(Bounds.Left + 4) - 1);
  EXPECT_LE(Inked.Right, int(std::ceil(Bounds.Right + 4)) + 1);
  EXPECT_GE(Inked.Top, int(Bounds.Top + 2) - 1);
}

// Emoji the run's font lacks come from the outline emoji font of the fallback: glyphs, not
// .notdef boxes, drawn with ink across each emoji's own box. The line is written out for a
// person to look at.
TEST(RenderAgg, EmojiAreDrawnFromTheFallbacksOutlineFont) {
  auto A = Plain(28, 0x000000, u"Liberation Sans");
  const String Emoji[] = {u"\U0001F389", u"\U0001F44D", u"\U0001F680", u"\u2764"};
  String Line = u"Joy";
  for (const String& E : Emoji) Line += u" " + E;
  TFixture X(Doc({{{Line, A.get()}}}));
  TPicture P(300, 50);
  X.Draw(P, {4, 2});
  P.Save("emoji-line");
  int32_t Found = 0;
  for (const auto& Item : X.F.FormattedEditItems()) {
    const TaeFormatterItemData& D = Item->Data();
    // An item counts only if its whole text is one of the emoji, so the final count also proves
    // that each emoji became an item of its own.
    if (std::find(std::begin(Emoji), std::end(Emoji), D.Text) == std::end(Emoji)) continue;
    ++Found;
    const std::string Where = UTF16ToUTF8(D.Text);
    EXPECT_FALSE(D.OverrideFont.empty()) << Where;
    ASSERT_GE(D.GlyphCount, 1) << Where;
    // Glyph index 0 is .notdef, the box a font shows for a character it lacks.
    EXPECT_EQ(std::count(D.Glyphs.begin(), D.Glyphs.end(), 0), 0) << Where;
    // Ink in the emoji's own columns, on most of its width.
    const int32_t L = int32_t(std::floor(D.Left + 4)), R = int32_t(std::ceil(D.Left + 4 + D.Width));
    int32_t InkedColumns = 0;
    for (int32_t Px = std::max(L, 0); Px < std::min(R, P.W); ++Px) {
      bool Ink = false;
      for (int32_t Py = 0; Py < P.H && !Ink; ++Py) Ink = P.Pixel(Px, Py) != 0xFFFFFFFF;
      InkedColumns += Ink;
    }
    // At least half of the columns must hold ink: a box 30 columns wide needs 15.
    EXPECT_GE(InkedColumns * 2, R - L) << Where;
  }
  EXPECT_EQ(Found, int32_t(std::size(Emoji)));
}

TEST(RenderAgg, ShadowAtNinetyDegreesLiesAboveTheText) {
  auto A = Plain(28, 0x000000);
  A->SetShadowOn();
  A->SetShadowColor(0x0000FF);
  A->SetShadowAlpha(255);
  A->SetShadowAngle(90);
  A->SetShadowRadiusFactor(0);
  Ref<IkvDPIHelper> Dpi(new TkvDPIHelper());
  // The offset is a factor of the text height, so dividing by the height makes it 4 pixels
  // whatever the font measures. With the blur radius at 0 the shadow has the exact shape of the
  // text, and the tops can be compared to the pixel.
  A->SetShadowOffsetFactor(float(4.0 / A->GetHeight(*Dpi)));
  TFixture X(Doc({{{u"HI", A.get()}}}));
  TPicture Text(80, 60), Shadow(80, 60);
  TSaveOnFailure S1{Shadow, "shadow-90"};
  // Text and shadow are drawn into separate pictures by switching one layer off at a time, since
  // overlapping ink could not be told apart.
  X.R.SetLayerShadows(false);
  X.Draw(Text, {5, 10});
  X.R.SetLayerShadows(true);
  X.R.SetLayerText(false);
  X.Draw(Shadow, {5, 10});
  EXPECT_EQ(Shadow.Inked().Top, Text.Inked().Top - 4);
  EXPECT_EQ(Shadow.Inked().Left, Text.Inked().Left);
  EXPECT_FALSE(X.R.LayerText());
}

TEST(RenderAggElements, StrokesAgainstTheFill) {
  // The fill and stroke masks of one run, for a stroke position and a text alpha.
  auto Masks = [](TaeStrokePosition Pos, uint8_t Alpha) {
    auto A = Plain(40);
    A->SetStrokeOn();
    A->SetStrokePosition(Pos);
    A->SetStrokeWidthFactor(0.08f);
    A->SetAlpha(Alpha);
    auto X = std::make_unique<TFixture>(Doc({{{u"M", A.get()}}}));
    TPicture Dest(8, 8);
    TaeRenderJob Job(X->F, 1, {0, 0}, false, *X->R.DPIHelper(), X->Cache, Dest.View, false, false, {});
    TaeRenderAggElements E(Job);
    auto Item = X->Items()[0];
    const TRect Line(0, -40, 60, 10);
    // The returned references keep the two masks alive after the job, the fixture and its cache
    // set are gone at the end of this lambda.
    return std::make_pair(E.GetElement_Mask_RunTextFill(*Item, {0, 0}, Line),
                          E.GetElement_Mask_RunStroke(*Item, {0, 0}, Line));
  };
  // Stroke coverage at the fill's fully covered pixels, and the stroke's reach outside it.
  struct TStats {
    int UnderFull = 0, StrokeUnderFull = 0, Outside = 0, Exceeds = 0;
  };
  auto Stats = [](const Ref<IaeCachedBitmap>& Fill, const Ref<IaeCachedBitmap>& Stroke) {
    TStats S;
    const TRect FB = Fill->GetPathBounds(), SB = Stroke->GetPathBounds();
    const TkvBitmapData FD = Fill->GetBitmapData(), SD = Stroke->GetBitmapData();
    for (int32_t Y = SB.Top; Y < SB.Bottom; ++Y)
      for (int32_t X = SB.Left; X < SB.Right; ++X) {
        // Bounds are in the run's coordinates while the scan lines start at the mask's own corner.
        // With bounds starting at (3, -30), the pixel (5, -20) is byte 2 of row 10.
        const uint8_t St = SD.GetScanLine(Y - SB.Top)[X - SB.Left];
        const bool InF = X >= FB.Left && X < FB.Right && Y >= FB.Top && Y < FB.Bottom;
        // The two masks have different rectangles; outside the fill's rectangle the fill coverage
        // counts as 0.
        const uint8_t Fi = InF ? FD.GetScanLine(Y - FB.Top)[X - FB.Left] : 0;
        if (Fi == 255) {
          ++S.UnderFull;
          if (St > 0) ++S.StrokeUnderFull;
        }
        if (Fi == 0 && St > 0) ++S.Outside;
        if (St > Fi) ++S.Exceeds;
      }
    return S;
  };
  {
    auto [Fill, Stroke] = Masks(spOutside, 255);
    const TStats S = Stats(Fill, Stroke);
    EXPECT_GT(S.StrokeUnderFull, 0) << "an opaque text's outside stroke is not cut";
    EXPECT_GT(S.Outside, 0);
    EXPECT_GT(Stroke->GetPathBounds().Width(), Fill->GetPathBounds().Width());
  }
  {
    auto [Fill, Stroke] = Masks(spOutside, 128);
    const TStats S = Stats(Fill, Stroke);
    // Without fully covered pixels inside the stroke's rectangle, the zero expected next would
    // prove nothing.
    EXPECT_GT(S.UnderFull, 0);
    EXPECT_EQ(S.StrokeUnderFull, 0) << "the fill is cut out of a see-through text's stroke";
    EXPECT_GT(S.Outside, 0);
  }
  {
    auto [Fill, Stroke] = Masks(spInside, 255);
    const TStats S = Stats(Fill, Stroke);
    EXPECT_EQ(S.Exceeds, 0) << "an inside stroke stays within the fill";
    EXPECT_GT(S.StrokeUnderFull, 0);
  }
}

TEST(RenderAggElements, AnUnderlinedRunOfSpacesIsTheBarOnly) {
  auto A = Plain(30);
  A->SetUnderline(true);
  TFixture X(Doc({{{u" ", A.get()}}}));
  TPicture Dest(8, 8);
  TaeRenderJob Job(X.F, 1, {0, 0}, false, *X.R.DPIHelper(), X.Cache, Dest.View, false, false, {});
  TaeRenderAggElements E(Job);
  auto Item = X.Items()[0];
  ASSERT_EQ(Item->GetText(), u" ");
  // Without a line box there is nothing to draw.
  EXPECT_TRUE(E.GetElement_Mask_RunTextFill(*Item, {0, 0}, TRect())->GetIsEmpty());
  // The line box is what gives the bar its extent, as a space has no outline. It is rounded up to
  // whole pixels to span the full run.
  const TRect Line(0, -30, int32_t(std::ceil(Item->GetWidth())), 10);
  Ref<IaeCachedBitmap> M = E.GetElement_Mask_RunTextFill(*Item, {0, 0}, Line);
  ASSERT_FALSE(M->GetIsEmpty());
  const TkvBitmapData D = M->GetBitmapData();
  const TRect B = M->GetPathBounds();
  // One horizontal band around the underline position, full along the run.
  const double Pos = Item->UnderscorePosition(), Size = Item->UnderscoreSize();
  EXPECT_LE(B.Top, int(std::floor(Pos - Size / 2)));
  EXPECT_GE(B.Bottom, int(std::ceil(Pos + Size / 2)));
  EXPECT_LE(B.Height(), int(std::ceil(Size)) + 3);
  int FullColumns = 0;
  for (int32_t Xp = 0; Xp < D.Width; ++Xp) {
    int Sum = 0;
    for (int32_t Y = 0; Y < D.Height; ++Y) Sum += D.GetScanLine(Y)[Xp];
    // Coverage is summed down the column, so a bar edge that falls between rows still counts in
    // full. A size of 2.4 is cut to 2 and asks for at least 508 of 510, the 2 being left for
    // rounding.
    if (Sum >= 255 * int(Size) - 2) ++FullColumns;
  }
  EXPECT_GE(FullColumns, Line.Width() - 2);
}

TEST(RenderAgg, SelectionWashSplitAndTemplateHighlight) {
  auto Red = Plain(28, 0x0000FF);
  TFixture X(Doc({{{u"ab cd", Red.get()}}}));
  // "ab cd" is at 1..5; select "b c" (2..4).
  X.F.SetSelectionCharsForRenderer(2, 4);
  // The pattern wash over opaque white is 191 grey; the space (no ink) shows it bare.
  {
    TPicture P(200, 50);
    TSaveOnFailure S{P, "selection-wash"};
    X.Draw(P);
    auto Items = X.Items();
    ASSERT_GE(Items.size(), 3u);
    ASSERT_EQ(Items[1]->GetText(), u" ");
    const TRectF Sp = Items[1]->GetLayoutBounds();
    const uint8_t* Px = P.At(int32_t(Sp.Left + Sp.Width() / 2), int32_t(Sp.Top + Sp.Height() / 2));
    EXPECT_EQ(Px[0], 191);
    EXPECT_EQ(Px[1], 191);
    EXPECT_EQ(Px[2], 191);
    EXPECT_EQ(Px[3], 255);
  }
  // With the selection styling the text too: "a" and "d" red, "b" and "c" in the highlight
  // text colour (blue).
  {
    X.R.SetSelectionStyleBackgroundOnly(false);
    X.R.SetUsePatternSelection(false);
    TaeRenderColors C = X.R.RenderColors();
    C.SelectionFill = 0x00000000;        // no background, to see the glyph colours alone
    C.SelectionForeground = 0xFF0000FF;  // blue
    X.R.SetRenderColors(C);
    TPicture P(200, 50);
    TSaveOnFailure S{P, "selection-split"};
    X.Draw(P);
    auto Items = X.Items();
    auto Colours = [&](float From, float To) {
      int Reds = 0, Blues = 0;
      for (int32_t Y = 0; Y < 50; ++Y)
        for (int32_t Xp = int32_t(From); Xp < int32_t(To); ++Xp) {
          const uint8_t* Px = P.At(Xp, Y);
          // Only nearly pure colours count. An edge pixel half covered by red over white keeps
          // about 127 of blue and falls in neither group.
          if (Px[2] > 200 && Px[0] < 60) ++Reds;
          if (Px[0] > 200 && Px[2] < 60) ++Blues;
        }
      return std::make_pair(Reds, Blues);
    };
    const TRectF Ab = Items[0]->GetLayoutBounds(), Cd = Items[2]->GetLayoutBounds();
    // The border between two letters is taken as the middle of the item; the pixel on either side
    // of it is left out because the real border may be slightly off.
    const float MidAb = Ab.Left + Ab.Width() / 2, MidCd = Cd.Left + Cd.Width() / 2;
    auto [RedA, BlueA] = Colours(Ab.Left, MidAb - 1);
    auto [RedB, BlueB] = Colours(MidAb + 1, Ab.Right);
    auto [RedC, BlueC] = Colours(Cd.Left, MidCd - 1);
    auto [RedD, BlueD] = Colours(MidCd + 1, Cd.Right);
    EXPECT_GT(RedA, 10);
    EXPECT_EQ(BlueA, 0);
    EXPECT_GT(BlueB, 10);
    EXPECT_EQ(RedB, 0);
    EXPECT_GT(BlueC, 10);
    EXPECT_GT(RedD, 10);
    EXPECT_EQ(BlueD, 0);
  }
  // No selection: a template style marks its items as selected.
  {
    TFixture Y(Doc({{{u"x", Red.get()}}}));
    // With no selection left, the template style is the only thing that can change the second
    // picture.
    Y.F.ClearSelectionInfoForRenderer();
    TPicture Before(60, 50), After(60, 50);
    Y.Draw(Before);
    Y.Items()[0]->GetAttributes()->SetTemplateStyle(3);
    Y.R.SetHighlightTemplateStyle(3);
    Y.Draw(After);
    const TRectF B = Y.Items()[0]->GetLayoutBounds();
    // A spot near the lower left corner of the item, which the first picture must show as bare
    // white, so that a change there comes from the highlight and not from the glyph.
    const int32_t Cx = int32_t(B.Left + 1), Cy = int32_t(B.Bottom - 2);
    EXPECT_EQ(Before.Pixel(Cx, Cy), 0xFFFFFFFFu);
    EXPECT_NE(After.Pixel(Cx, Cy), 0xFFFFFFFFu);
  }
}

TEST(RenderAgg, BackgroundsMisspellingsAndBounds) {
  // Two runs with one background on one line: no seam where they meet.
  auto A = Plain(26, 0x000000);
  A->SetBGColor(0x00FF00);
  auto B = Plain(26, 0x000000);
  B->SetBGColor(0x00FF00);
  B->SetItalicOn();
  TFixture X(Doc({{{u"il", A.get()}, {u"li", B.get()}}}));
  auto Items = X.Items();
  ASSERT_GE(Items.size(), 2u);
  TPicture P(100, 50);
  TSaveOnFailure S{P, "backgrounds"};
  X.Draw(P, {0.5f, 0});
  const TRectF L0 = Items[0]->GetLayoutBounds();
  // The pixel column that both backgrounds share. If the first ended at 20.8 and each were blended
  // by its own coverage, 0.2 times 0.8 of the white, or 16 percent, would show through, and the
  // exact green expected below would fail.
  const int32_t Join = int32_t(std::floor(L0.Right + 0.5f));
  const int32_t Y = int32_t(L0.Top + 2);
  EXPECT_EQ(P.Pixel(Join, Y), 0xFF00FF00u) << "the join at x " << L0.Right + 0.5f;

  // A misspelt word: the white-then-red zigzag below the baseline.
  auto M = Plain(26, 0x000000);
  TFixture Z(Doc({{{u"wrod", M.get()}}}));
  Z.Items()[0]->GetAttributes()->SetMisspelled(0);
  TPicture Q(100, 50, 0xFF808080);  // grey, so both colours show
  TSaveOnFailure S2{Q, "misspelt"};
  Z.Draw(Q);
  const int32_t Base = int32_t(std::lround(Z.Items()[0]->GetLayoutOrigin().Y));
  int RedRows = 0, WhiteRows = 0;
  for (int32_t Yp = Base - 1; Yp < Base + 5 && Yp < 50; ++Yp)
    for (int32_t Xp = 2; Xp < 40; ++Xp) {
      const uint8_t* Px = Q.At(Xp, Yp);
      // Each row counts once, for the first matching colour from the left, because both branches
      // leave the inner loop.
      if (Px[2] > 190 && Px[1] < 110) {
        ++RedRows;
        break;
      }
      if (Px[0] > 200 && Px[1] > 200 && Px[2] > 200) {
        ++WhiteRows;
        break;
      }
    }
  EXPECT_GT(RedRows, 0);
  EXPECT_GT(WhiteRows, 0);

  // The fast bounds of a very wide text stop at 8100 pixels.
  X.R.SetScale(200);
  const TaeRenderBoundsInfo I = X.R.GetRasterBoundsFast(X.F, {0, 0}, TRectF());
  EXPECT_EQ(I.BitmapBounds.Width(), 8100);
  EXPECT_EQ(I.BitmapSize.cx, 8100);
  // Stopping at the pixel limit does not count as clipping; the flag is set in the next call,
  // where a clip rectangle cuts the content.
  EXPECT_FALSE(I.ContentClipped);
  const TaeRenderBoundsInfo Cut = X.R.GetRasterBoundsFast(X.F, {0, 0}, TRectF(0, 0, 100, 100));
  EXPECT_TRUE(Cut.ContentClipped);
  EXPECT_LE(Cut.BitmapBounds.Right, 101);
}

TEST(RenderAgg, OversizedItemsAreDrawnWithoutMasks) {
  auto A = Plain(400, 0x000000);
  TFixture X(Doc({{{u"\u2588", A.get()}}}));
  X.R.SetScale(300);
  const TRectF B = X.Items()[0]->GetLayoutBounds();
  // Makes sure the item is really oversized. 65610000 is 8100 squared; the scale is applied only
  // once here, which understates the drawn area, as that grows with the square of the scale.
  ASSERT_GT(B.Width() * B.Height() * 300, 65610000);
  TPicture P(32, 32);
  // The middle of the block lands on the picture.
  const TPointF Mid(-(B.Left + B.Width() / 2) * 300, -(B.Top + B.Height() / 2) * 300);
  X.R.Render(P.View, X.F, Mid, true, 0, false, false, false);
  EXPECT_EQ(P.Pixel(16, 16), 0xFF000000u);
  EXPECT_EQ(X.Cache.CacheCount_Total(), 0);
}

TEST(RenderAgg, FailuresLeaveTheRendererUsable) {
  auto A = Plain(20);
  TFixture X(Doc({{{u"Text", A.get()}}}));
  TaeTextFormatterWin Unformatted;
  TPicture P(60, 30);
  try {
    X.R.Render(P.View, Unformatted, {0, 0}, false, 0, false, false, false);
    // Reached only when the call above returns normally, so a missing exception fails the test
    // too.
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"Formatter is not valid.");
  }
  std::vector<uint8_t> Bgr(60 * 30 * 3, 0);
  // Three bytes per pixel make a row of 180 bytes for 60 pixels.
  const TkvBitmapData BgrView = TkvBitmapData::Create(Bgr.data(), 180, 60, 30, TPixelFormat::BGR);
  try {
    X.R.Render(BgrView, X.F, {0, 0}, false, 0, false, true, false);
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"Unsupported destination composition pixel format.");
  }
  // The drag-and-drop stages were put back, and the next render draws.
  EXPECT_TRUE(X.R.LayerShadows());
  EXPECT_TRUE(X.R.LayerMisspelledUnderline());
  // A picture without pixels is no error: an exception here would fail the test.
  TPicture Empty(0, 0);
  X.R.Render(Empty.View, X.F, {0, 0}, false, 0, false, false, false);
  X.Draw(P);
  EXPECT_FALSE(P.Inked().IsEmpty());
  // The cache set's use was ended every time: a clean pass is not put off.
  X.Cache.SetAutoCleanCache(false);
  EXPECT_EQ(X.Cache.CleanCaches(), 0);
}

TEST(RenderAgg, DragImageHoldsOnlyTheSelection) {
  auto A = Plain(28, 0x000000);
  A->SetShadowOn();
  A->SetShadowColor(0x0000FF);
  TFixture X(Doc({{{u"left right", A.get()}}}));
  X.F.SetSelectionCharsForRenderer(6, 10);  // " right"
  const TaeRenderStageSet Before = X.R.SkipRenderStages();
  TRectF Bounds;
  std::unique_ptr<TBitmap> Image = RenderSelectionToBitmap(X.R, X.F, false, false, Bounds);
  ASSERT_TRUE(Image);
  EXPECT_EQ(X.R.SkipRenderStages(), Before);
  EXPECT_FALSE(X.R.HideSelection());
  TBitmapData D;
  ASSERT_TRUE(Image->Map(TMapAccess::Read, D));
  TPicture P(Image->Width(), Image->Height(), 0);
  // Copied row by row because the bitmap's pitch may be larger than the width times 4. The 64-bit
  // product keeps the row offset from overflowing.
  for (int32_t Y = 0; Y < P.H; ++Y)
    std::memcpy(P.At(0, Y), static_cast<uint8_t*>(D.Data) + int64_t(Y) * D.Pitch, size_t(P.W) * 4);
  Image->Unmap(D);
  TSaveOnFailure S{P, "drag-image"};
  // Only "right": the ink starts right of where "left" would be; no red shadow anywhere.
  const TRect Ink = P.Inked(0);
  ASSERT_FALSE(Ink.IsEmpty());
  EXPECT_LE(Image->Width(), int32_t(X.F.GetSelectedItemsBoundsForRenderer().Width()) + 22);
  // The text is black and its shadow pure red, so a clearly red pixel can only come from the
  // shadow.
  int Red = 0;
  for (int32_t Y = 0; Y < P.H; ++Y)
    for (int32_t Xp = 0; Xp < P.W; ++Xp)
      if (P.At(Xp, Y)[2] > 100 && P.At(Xp, Y)[0] < 50) ++Red;
  EXPECT_EQ(Red, 0);
  // Nothing selected: no image.
  X.F.ClearSelectionInfoForRenderer();
  EXPECT_EQ(RenderSelectionToBitmap(X.R, X.F, false, false, Bounds), nullptr);
}
