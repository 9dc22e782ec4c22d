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

// Drawing straight into a 32-bit BGRA target of the surface's size gives the bytes the
// 24-bit surface gives, which an RGBA target still goes through (its red and blue then
// swapped back), whichever way the target's rows run; over a background of varying colour
// and alpha, since glyphs and tag boxes blend with what lies below, and over two paints in
// a row, since the canvas keeps its brush between them.
TEST(RenderGDI, DrawingIntoTheTargetEqualsTheSurfacePath) {
  auto A = Plain(15, 0x203040);
  auto U = Plain(15, 0x000080);
  U->SetUnderline(true);
  U->SetStrikeThrough(true);
  auto B = Plain(11, 0x008000);
  B->SetBGColor(0xC0E0F0);
  auto Sup = Plain(15, 0x000000);
  Sup->SetSuperscript(true);
  struct TCase {
    const char* Name;
    std::function<std::unique_ptr<TaeTextData>()> Make;
    std::function<void(TGdi&)> Setup;
    bool Colours;
  };
  auto Mixed = [&] {
    return Doc({{{u"Grace ", A.get()}, {u"upon ", U.get()}, {u"grace", B.get()}, {u"2", Sup.get()}},
                {{u"\u05D0\u05D1\u05D2 and more words that wrap around the edge", A.get()}},
                {{u"wrod tagged here", A.get()}}});
  };
  const TCase Cases[] = {
      {"plain", Mixed, [](TGdi&) {}, true},
      {"partial selection", Mixed, [](TGdi& X) { X.F.SetSelectionCharsForRenderer(4, 30); }, true},
      {"all selected, default colours", Mixed, [](TGdi& X) { X.F.SetSelectionCharsForRenderer(1, 200); }, false},
      {"rtl selection", Mixed, [](TGdi& X) { X.F.SetSelectionCharsForRenderer(22, 23); }, true},
      {"caret-only items, misspelling", Mixed,
       [](TGdi& X) {
         X.Item(0).VisibleWithoutCaret = false;
         X.F.SetActiveParaIndex(X.Item(0).ParagraphIndex);
         for (size_t I = 0; I < X.F.GetAllFormattedItems().size(); ++I)
           if (X.Item(I).Attributes && X.Item(I).Text.rfind(u"wrod", 0) == 0) X.Item(I).Attributes->SetMisspelled(0);
       },
       true},
      {"tag, partly selected",
       [&] {
         auto D = Mixed();
         D->SetSpanImmutable(int32_t(D->TextLength()) - 12, 6, itTagText, u"{11111111-2222-3333-4444-555555555555}");
         return D;
       },
       [](TGdi& X) { X.F.SetSelectionCharsForRenderer(2, 80); }, true},
  };
  constexpr int32_t W = 220, H = 150;
  auto Background = [](int32_t X, int32_t Y) {
    return uint32_t((X * 7 + Y) & 0xFF) | uint32_t((X * 3 + Y * 5) & 0xFF) << 8 | uint32_t((255 - Y * 2) & 0xFF) << 16 |
           uint32_t((X + Y * 11) & 0xFF) << 24;
  };
  auto SwapRB = [](uint32_t P) { return (P & 0xFF00FF00u) | (P >> 16 & 0xFF) | (P & 0xFF) << 16; };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TGdi Top(C.Make()), Bottom(C.Make()), Rgba(C.Make());
    for (TGdi* X : {&Top, &Bottom, &Rgba}) {
      X->F.Format(*X->Data, W);
      C.Setup(*X);
      if (C.Colours) X->R.SetRenderColors(Colours());
    }
    TPicture PTop(W, H), PBottom(W, H), PRgba(W, H);
    for (int32_t Y = 0; Y < H; ++Y)
      for (int32_t X = 0; X < W; ++X) {
        const uint32_t P = Background(X, Y), Q = SwapRB(P);
        std::memcpy(PTop.At(X, Y), &P, 4);
        std::memcpy(PBottom.At(X, H - 1 - Y), &P, 4);
        std::memcpy(PRgba.At(X, Y), &Q, 4);
      }
    // The same memory with its last row first, and as RGBA.
    const TkvBitmapData Up = TkvBitmapData::Create(PBottom.At(0, H - 1), -W * 4, W, H, TPixelFormat::BGRA);
    const TkvBitmapData AsRgba = TkvBitmapData::Create(PRgba.Px.data(), W * 4, W, H, TPixelFormat::RGBA);
    TSaveOnFailure S{PTop, std::string("gdi-direct-") + C.Name};
    for (int Paint = 0; Paint < 2; ++Paint) {
      Top.Draw(PTop);
      Bottom.R.Render(Up, Bottom.F, TSize(W, H), TPoint(0, 0));
      Rgba.R.Render(AsRgba, Rgba.F, TSize(W, H), TPoint(0, 0));
    }
    ASSERT_NE(PTop.Inked(), TRect(W, H, -1, -1));
    for (int32_t Y = 0; Y < H; ++Y)
      for (int32_t X = 0; X < W; ++X) {
        const uint32_t Ref = SwapRB(PRgba.Pixel(X, Y));
        ASSERT_EQ(PTop.Pixel(X, Y), Ref) << X << ", " << Y;
        // Bottom-up: the picture's row Y is memory row H - 1 - Y.
        ASSERT_EQ(PBottom.Pixel(X, H - 1 - Y), Ref) << X << ", " << Y;
      }
  }
}
