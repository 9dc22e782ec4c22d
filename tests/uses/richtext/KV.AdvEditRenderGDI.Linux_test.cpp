#include "KV.AdvEditRenderGDI.Linux.h"

#include <gtest/gtest.h>

#include "FMX.SystemColors.h"
#include "KV.AdvEditRenderAgg_common.h"

using namespace rendertest;

namespace {

struct TGdi {
  std::unique_ptr<TaeTextData> Data;
  TaeTextFormatterWin F;
  TaeRenderGDIBitmap R;
  explicit TGdi(std::unique_ptr<TaeTextData> D) : Data(std::move(D)) { F.Format(*Data, 1000); }
  void Draw(TPicture& P) { R.Render(P.View, F, TSize(P.W, P.H), TPoint(0, 0)); }
  TaeFormatterItemData& Item(size_t I) { return Supports<IaeFormattedItemWin>(F.GetAllFormattedItems()[I])->Data(); }
  // Pixel columns holding a pixel of exactly BGR (blue in the low byte, as read).
  std::pair<int32_t, int32_t> Columns(TPicture& P, uint32_t BGR) {
    int32_t L = P.W, Rt = -1;
    for (int32_t Y = 0; Y < P.H; ++Y)
      for (int32_t X = 0; X < P.W; ++X)
        if ((P.Pixel(X, Y) & 0xFFFFFF) == BGR) {
          L = std::min(L, X);
          Rt = std::max(Rt, X);
        }
    return {L, Rt};
  }
};

TaeRenderColors Colours() {
  TaeRenderColors C;
  C.SelectionFill = 0xFF00FF00;        // green
  C.SelectionForeground = 0xFFFF0000;  // red
  C.MisspelledLine = 0xFF0000FF;       // blue
  C.BackgroundFill = 0xFFFFFFFF;
  return C;
}

}  // namespace

TEST(RenderGDI, SelectionHighlightAndGlyphColours) {
  auto A = Plain(24, 0x000000);
  TGdi X(Doc({{{u"abcdef", A.get()}}}));
  X.R.SetRenderColors(Colours());
  X.F.SetSelectionCharsForRenderer(3, 4);  // "cd"
  TPicture P(140, 40, 0x00FFFFFF);         // transparent white: written back opaque
  TSaveOnFailure S{P, "gdi-selection"};
  X.Draw(P);
  TaeFormatterItemData& D = X.Item(0);
  ASSERT_EQ(D.Text, u"abcdef");
  // The highlight spans the advances of "c" and "d", one more pixel each side.
  int32_t Start = 0;
  for (int G = 0; G < 2; ++G) Start += int32_t(std::lround(D.AdvanceWidths[size_t(G)]));
  const int32_t End = Start + int32_t(std::lround(D.AdvanceWidths[2])) + int32_t(std::lround(D.AdvanceWidths[3]));
  const int32_t Left = int32_t(std::lround(D.Left));
  auto [GL, GR] = X.Columns(P, 0x00FF00);
  EXPECT_EQ(GL, Left + Start - 1);
  EXPECT_EQ(GR, Left + End);  // the last filled column (the fill's right edge is End + 1)
  // Selected glyphs in red (over green), the others black; red only inside the highlight.
  auto [RL, RR] = X.Columns(P, 0xFF0000);  // red
  EXPECT_GE(RL, GL);
  EXPECT_LE(RR, GR);
  EXPECT_LT(RL, RR);
  int Black = 0;
  for (int32_t Y = 0; Y < P.H; ++Y)
    for (int32_t Xp = 0; Xp < Left + Start - 1; ++Xp) Black += (P.Pixel(Xp, Y) & 0xFFFFFF) == 0;
  EXPECT_GT(Black, 5);
  for (int32_t Y = 0; Y < P.H; ++Y)
    for (int32_t Xp = 0; Xp < P.W; ++Xp) ASSERT_EQ(P.At(Xp, Y)[3], 255) << "written back opaque";
}

TEST(RenderGDI, RightToLeftSelectionFollowsTheClusterMap) {
  auto A = Plain(24, 0x000000);
  TGdi X(Doc({{{u"\u05D0\u05D1\u05D2", A.get()}}}));  // alef bet gimel
  X.R.SetRenderColors(Colours());
  TaeFormatterItemData& D = X.Item(0);
  ASSERT_TRUE((D.ScriptAnalysis.Bits & 0x400) != 0);
  X.F.SetSelectionCharsForRenderer(D.OffsetInText, D.OffsetInText);  // the first letter, drawn rightmost
  TPicture P(120, 40);
  TSaveOnFailure S{P, "gdi-rtl"};
  X.Draw(P);
  auto [GL, GR] = X.Columns(P, 0x00FF00);
  const int32_t Left = int32_t(std::lround(D.Left)), Width = int32_t(std::lround(D.Width));
  ASSERT_GE(GL, 0);
  EXPECT_GT(GL, Left + Width / 2) << "the first letter of a right-to-left word is at its right end";
  EXPECT_EQ(GR, Left + Width);
}

TEST(RenderGDI, CaretOnlyItemsLinesZigzagAndDefaults) {
  auto A = Plain(24, 0x000000);
  auto U = Plain(24, 0x000000);
  U->SetUnderline(true);
  TGdi X(Doc({{{u"mm", A.get()}}, {{u"nn", A.get()}}, {{u"__", U.get()}}}));
  // Items visible only with the caret: faint in the caret's paragraph, absent elsewhere.
  X.Item(0).VisibleWithoutCaret = false;
  size_t Second = 0;
  for (size_t I = 0; I < X.F.GetAllFormattedItems().size(); ++I)
    if (X.Item(I).Text == u"nn") Second = I;
  X.Item(Second).VisibleWithoutCaret = false;
  X.F.SetActiveParaIndex(X.Item(0).ParagraphIndex);
  X.R.SetRenderColors(Colours());
  TPicture P(100, 110);
  TSaveOnFailure S{P, "gdi-caret-lines"};
  X.Draw(P);
  auto Darkest = [&](const TaeFormatterItemData& D) {
    int Min = 255;
    for (int32_t Y = int32_t(D.Top); Y < int32_t(D.Top + D.Height); ++Y)
      for (int32_t Xp = int32_t(D.Left); Xp < int32_t(D.Left + D.Width); ++Xp) Min = std::min<int>(Min, P.At(Xp, Y)[1]);
    return Min;
  };
  const int Faint = Darkest(X.Item(0));
  EXPECT_GE(Faint, 255 - 63 - 2);  // black at 63 / 255 over white
  EXPECT_LE(Faint, 255 - 63 + 2);
  EXPECT_EQ(Darkest(X.Item(Second)), 255);
  // The underline is a solid bar under the third paragraph.
  size_t Third = 0;
  for (size_t I = 0; I < X.F.GetAllFormattedItems().size(); ++I)
    if (X.Item(I).Text == u"__") Third = I;
  auto ThirdRef = Supports<IaeFormattedItemWin>(X.F.GetAllFormattedItems()[Third]);
  const int32_t BarY = int32_t(std::lround(ThirdRef->GetLayoutOrigin().Y + ThirdRef->UnderscorePosition()));
  const int32_t Mid = int32_t(X.Item(Third).Left + X.Item(Third).Width / 2);
  EXPECT_EQ(P.Pixel(Mid, BarY) & 0xFFFFFF, 0u);

  // A misspelt word: the zigzag alternates one row down on odd columns.
  TGdi Z(Doc({{{u"wrod", A.get()}}}));
  Z.Item(0).Attributes->SetMisspelled(0);
  Z.R.SetRenderColors(Colours());
  TPicture Q(100, 40);
  Z.Draw(Q);
  const TaeFormatterItemData& W = Z.Item(0);
  const int32_t Y0 = int32_t(std::lround(W.LineTop + W.LineBaseline));
  const int32_t X0 = int32_t(std::lround(W.Left));
  for (int32_t Xp = X0 + 2; Xp < X0 + 10; ++Xp) {
    EXPECT_EQ(Q.Pixel(Xp, Y0 + (Xp & 1)) & 0xFFFFFF, 0x0000FFu) << Xp;  // blue (B first)
  }

  // Without colours set the system highlight fills the selection.
  ResetSysColors();
  SetSysColor(COLOR_HIGHLIGHT, 0x00336699);
  TGdi D(Doc({{{u"xyz", A.get()}}}));
  D.F.SetSelectionCharsForRenderer(1, 3);
  TPicture R(80, 40);
  D.Draw(R);
  EXPECT_GE(D.Columns(R, 0x996633).first, 0);
  ResetSysColors();
}

TEST(RenderGDI, SuperscriptIsSmaller) {
  auto A = Plain(30, 0x000000);
  auto Sup = Plain(30, 0x000000);
  Sup->SetSuperscript(true);
  TGdi N(Doc({{{u"H", A.get()}}})), S(Doc({{{u"H", Sup.get()}}}));
  TPicture P1(80, 60), P2(80, 60);
  N.Draw(P1);
  S.Draw(P2);
  const double Ratio = double(P2.Inked().Height()) / P1.Inked().Height();
  EXPECT_NEAR(Ratio, 0.65, 0.08);
}
