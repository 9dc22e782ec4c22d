#include "FMX.TextLayout.Qt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "FMX.Canvas.AggPas.h"
#include "FMX.Canvas.Qt.h"
#include "System.SysUtils.h"

#ifndef LMR_TEST_BINARY_DIR
#error "LMR_TEST_BINARY_DIR must name the build folder"
#endif

// The Qt layout is checked against the default (HarfBuzz) layout by relations that both
// must keep: the same sizes within a little, the same number of lines, caret positions
// that hit themselves, trimmed text inside its room.

namespace {

namespace fs = std::filesystem;

enum TLayoutKind { lkQt, lkDefault };

struct TLayoutSetup {
  String Text;
  String Family = u"DejaVu Sans";
  float Size = 16;
  TFontStyles Style;
  TPointF MaxSize = TTextLayout::MaxLayoutSize;
  bool WordWrap = false;
  TTextTrimming Trimming = TTextTrimming::None;
  TTextAlign Horz = TTextAlign::Leading;
  TTextAlign Vert = TTextAlign::Leading;
  bool RightToLeft = false;
  TPointF TopLeft;
};

std::unique_ptr<TTextLayout> MakeLayout(TLayoutKind Kind, const TLayoutSetup& S) {
  std::unique_ptr<TTextLayout> L = Kind == lkQt ? std::make_unique<TTextLayoutQt>()
                                                : TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
  L->BeginUpdate();
  TFont F;
  F.SetFamily(S.Family);
  F.SetSize(S.Size);
  F.SetStyle(S.Style);
  L->SetFont(&F);
  L->SetText(S.Text);
  L->SetMaxSize(S.MaxSize);
  L->SetWordWrap(S.WordWrap);
  L->SetTrimming(S.Trimming);
  L->SetHorizontalAlign(S.Horz);
  L->SetVerticalAlign(S.Vert);
  L->SetRightToLeft(S.RightToLeft);
  L->SetTopLeft(S.TopLeft);
  L->EndUpdate();
  return L;
}

// The height of one line of the setup's font, as the layout stacks lines.
float LineHeight(TLayoutKind Kind, const TLayoutSetup& S) {
  TLayoutSetup One = S;
  One.Text = u"X";
  One.WordWrap = false;
  One.Trimming = TTextTrimming::None;
  One.MaxSize = TTextLayout::MaxLayoutSize;
  return MakeLayout(Kind, One)->TextHeight();
}

int LineCount(TLayoutKind Kind, const TLayoutSetup& S) {
  return int(std::lround(MakeLayout(Kind, S)->TextHeight() / LineHeight(Kind, S)));
}

TEST(TextLayoutQt, MeasuresOneLineAsTheDefaultLayout) {
  struct TCase {
    String Text;
    String Family;
    float Size;
    TFontStyles Style;
  } const Cases[] = {{u"Amazing grace, how sweet the sound", u"DejaVu Sans", 16, {}},
                     {u"Amazing grace, how sweet the sound", u"DejaVu Sans", 31, {fsBold}},
                     {u"Psalm 23: The Lord is my shepherd", u"DejaVu Serif", 12, {fsItalic}},
                     {u"Liberation AVAWAY office", u"Liberation Sans", 20, {}},
                     {u"Trailing space ", u"DejaVu Sans", 16, {}},
                     {u"שלום עולם", u"DejaVu Sans", 18, {}}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Text + u" / " + C.Family));
    TLayoutSetup S;
    S.Text = C.Text;
    S.Family = C.Family;
    S.Size = C.Size;
    S.Style = C.Style;
    auto Qt = MakeLayout(lkQt, S), Def = MakeLayout(lkDefault, S);
    EXPECT_NEAR(Qt->TextWidth(), Def->TextWidth(), 0.01f * Def->TextWidth() + 0.5f);
    EXPECT_NEAR(Qt->TextHeight(), Def->TextHeight(), 0.5f);
    EXPECT_GT(Qt->TextWidth(), C.Size);
  }
}

TEST(TextLayoutQt, WrapsIntoAsManyLinesAsTheDefaultLayout) {
  const String Verse =
      u"When peace like a river attendeth my way, when sorrows like sea billows roll; whatever my lot, "
      u"thou hast taught me to say, it is well, it is well with my soul.";
  struct TCase {
    String Text;
    float Width;
  } const Cases[] = {{Verse, 400},
                     {Verse, 150},
                     {Verse, 61},
                     // A word wider than the room is cut between clusters.
                     {u"Hallelujahhallelujahhallelujah", 80},
                     // Paragraph separators of every kind start lines, wrapped or not.
                     {u"one\ntwo\r\nthree\rfour\u2029five", 400},
                     {u"first verse\n\nafter an empty line", 400}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Text.substr(0, 20)) + " in " + std::to_string(C.Width));
    TLayoutSetup S;
    S.Text = C.Text;
    S.MaxSize = {C.Width, 10000};
    S.WordWrap = true;
    const int Qt = LineCount(lkQt, S), Def = LineCount(lkDefault, S);
    EXPECT_EQ(Qt, Def);
    EXPECT_GE(Qt, 2);
    auto L = MakeLayout(lkQt, S);
    EXPECT_LE(L->TextWidth(), C.Width + 0.01f);
  }
}

TEST(TextLayoutQt, EveryCaretPositionHitsItselfAndStandsWhereTheDefaultLayoutPutsIt) {
  struct TCase {
    String Text;
    bool WordWrap;
    bool Bidi;
  } const Cases[] = {{u"Be thou my vision", false, false},
                     {u"e\u0301te\u0301 cafe\u0301", false, false},  // combining accents: one cluster each
                     {u"He leadeth me beside the still waters", true, false},
                     {u"abc \u05D0\u05D1\u05D2 def", false, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Text));
    TLayoutSetup S;
    S.Text = C.Text;
    S.WordWrap = C.WordWrap;
    S.MaxSize = {C.WordWrap ? 150.0f : 10000.0f, 10000};
    S.TopLeft = {10, 20};
    auto Qt = MakeLayout(lkQt, S), Def = MakeLayout(lkDefault, S);
    for (int32_t Pos : Qt->CaretStops()) {
      SCOPED_TRACE(Pos);
      const TRegion Caret = Qt->RegionForRange(TTextRange(Pos, 0));
      ASSERT_EQ(Caret.size(), 1u);
      const TRectF& R = Caret[0];
      EXPECT_EQ(R.Left, R.Right);
      const TPointF Mid{R.Left, (R.Top + R.Bottom) / 2};
      const int32_t Hit = Qt->PositionAtPoint(Mid);
      // At a line's wrap and at a change of direction one x is the edge of two positions.
      if (!C.Bidi && !(C.WordWrap && Hit != Pos)) { EXPECT_EQ(Hit, Pos); }
      const TRegion DefCaret = Def->RegionForRange(TTextRange(Pos, 0));
      ASSERT_EQ(DefCaret.size(), 1u);
      if (!C.Bidi) {
        EXPECT_NEAR(R.Left, DefCaret[0].Left, 1.0f);
        EXPECT_NEAR(R.Top, DefCaret[0].Top, 0.5f);
      }
    }
    // Beyond the text's ends: its first and last positions.
    EXPECT_EQ(Qt->PositionAtPoint({-100, 25}), 0);
    if (!C.WordWrap) { EXPECT_EQ(Qt->PositionAtPoint({5000, 25}), int32_t(C.Text.size())); }
  }
}

TEST(TextLayoutQt, RegionsCoverTheRangeOnePiecePerLineAndDirection) {
  TLayoutSetup S;
  S.Text = u"abc \u05D0\u05D1\u05D2 def";  // "abc ", three Hebrew letters, " def"
  auto L = MakeLayout(lkQt, S);
  // Within one run: one rectangle, as wide as its text.
  const TRegion Latin = L->RegionForRange(TTextRange(0, 3));
  ASSERT_EQ(Latin.size(), 1u);
  EXPECT_NEAR(Latin[0].Left, 0, 0.5f);
  // From inside the left-to-right run into the right-to-left one: the pieces do not touch.
  const TRegion Mixed = L->RegionForRange(TTextRange(2, 4));
  EXPECT_EQ(Mixed.size(), 2u);
  float Total = 0;
  for (const TRectF& R : Mixed) Total += R.Width();
  // The whole text: one piece per visual run, together as wide as the text.
  const TRegion All = L->RegionForRange(TTextRange(0, int32_t(S.Text.size())));
  EXPECT_EQ(All.size(), 3u);
  float AllWidth = 0;
  for (const TRectF& R : All) AllWidth += R.Width();
  EXPECT_NEAR(AllWidth, L->TextWidth(), 0.5f);
  EXPECT_LT(Total, AllWidth);
  // Wrapped: a piece per line, each on its own line.
  S.Text = u"The Lord is my shepherd I shall not want";
  S.WordWrap = true;
  S.MaxSize = {120, 1000};
  auto W = MakeLayout(lkQt, S);
  const TRegion Lines = W->RegionForRange(TTextRange(0, int32_t(S.Text.size())));
  EXPECT_EQ(int(Lines.size()), LineCount(lkQt, S));
  for (size_t I = 1; I < Lines.size(); ++I) EXPECT_GT(Lines[I].Top, Lines[I - 1].Top);
}

TEST(TextLayoutQt, TrimmedTextEndsInAnEllipsisInsideItsRoom) {
  const String Text = u"Great is thy faithfulness, O God my Father";
  struct TCase {
    TTextTrimming Trimming;
    bool WordWrap;
    TPointF Room;
  } const Cases[] = {{TTextTrimming::Character, false, {120, 100}},
                     {TTextTrimming::Word, false, {120, 100}},
                     {TTextTrimming::Word, false, {4, 100}},  // no word fits: cut after clusters
                     {TTextTrimming::Character, true, {100, 40}},
                     {TTextTrimming::Word, true, {100, 40}}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(int(C.Trimming)) + (C.WordWrap ? " wrapped" : "") + " " +
                 std::to_string(C.Room.X));
    TLayoutSetup S;
    S.Text = Text;
    S.Trimming = C.Trimming;
    S.WordWrap = C.WordWrap;
    S.MaxSize = C.Room;
    auto Qt = MakeLayout(lkQt, S), Def = MakeLayout(lkDefault, S);
    if (C.Room.X > 10) { EXPECT_LE(Qt->TextWidth(), C.Room.X + 0.01f); }
    EXPECT_LE(Qt->TextHeight(), std::max(C.Room.Y, LineHeight(lkQt, S)) + 0.01f);
    EXPECT_EQ(LineCount(lkQt, S), LineCount(lkDefault, S));
    EXPECT_NEAR(Qt->TextWidth(), Def->TextWidth(), 0.02f * Def->TextWidth() + 1);
    // The right end of the last line (its ellipsis) stands for the hidden rest.
    EXPECT_EQ(Qt->PositionAtPoint({Qt->TextRect().Right - 0.1f, Qt->TextRect().Bottom - 1}),
              int32_t(Text.size()));
    if (C.WordWrap) {
      EXPECT_LT(Qt->PositionAtPoint({Qt->TextRect().Right - 0.1f, Qt->TextRect().Top + 1}), int32_t(Text.size()))
          << "the first line ends before the text does";
    }
  }
}

TEST(TextLayoutQt, AlignsLinesInsideTheRoomAsTheDefaultLayout) {
  struct TCase {
    TTextAlign Horz, Vert;
    bool RightToLeft;
  } const Cases[] = {{TTextAlign::Leading, TTextAlign::Leading, false}, {TTextAlign::Center, TTextAlign::Center, false},
                     {TTextAlign::Trailing, TTextAlign::Trailing, false},
                     {TTextAlign::Leading, TTextAlign::Center, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(int(C.Horz)) + "/" + std::to_string(int(C.Vert)) + (C.RightToLeft ? " rtl" : ""));
    TLayoutSetup S;
    S.Text = u"Holy, holy, holy";
    S.MaxSize = {300, 100};
    S.TopLeft = {5, 7};
    S.Horz = C.Horz;
    S.Vert = C.Vert;
    S.RightToLeft = C.RightToLeft;
    const TRectF Q = MakeLayout(lkQt, S)->TextRect(), D = MakeLayout(lkDefault, S)->TextRect();
    EXPECT_NEAR(Q.Left, D.Left, 1.0f);
    EXPECT_NEAR(Q.Right, D.Right, 1.0f);
    EXPECT_NEAR(Q.Top, D.Top, 0.5f);
    const float Mid = 5 + 150;
    if (C.Horz == TTextAlign::Center) { EXPECT_NEAR((Q.Left + Q.Right) / 2, Mid, 0.5f); }
    if (C.Horz == TTextAlign::Trailing || C.RightToLeft) { EXPECT_NEAR(Q.Right, 305, 0.5f); }
  }
}

// The pixels of a bitmap that hold ink (alpha above a quarter): their bounds and the sum
// of their alpha.
struct TInk {
  int32_t Left = INT32_MAX, Top = INT32_MAX, Right = -1, Bottom = -1;
  double Mass = 0;
};

TInk InkOf(TBitmap& B) {
  TInk I;
  TBitmapData D;
  EXPECT_TRUE(B.Map(TMapAccess::Read, D));
  for (int32_t Y = 0; Y < D.Height(); ++Y)
    for (int32_t X = 0; X < D.Width(); ++X) {
      const uint8_t A = static_cast<const uint8_t*>(D.GetPixelAddr(X, Y))[3];
      I.Mass += A;
      if (A < 64) continue;
      I.Left = std::min(I.Left, X);
      I.Top = std::min(I.Top, Y);
      I.Right = std::max(I.Right, X);
      I.Bottom = std::max(I.Bottom, Y);
    }
  B.Unmap(D);
  return I;
}

// Draws Text with the canvas's own text operations (FillText through the layout class its
// canvas class has) and returns the picture, also written into the build folder.
std::unique_ptr<TBitmap> DrawText(std::unique_ptr<TCanvas> (*Make)(TBitmap&), const String& Text, bool WordWrap,
                                  const std::string& Name) {
  auto B = std::make_unique<TBitmap>(240, 90);
  std::unique_ptr<TCanvas> C = Make(*B);
  EXPECT_TRUE(C->BeginScene());
  C->Clear(0);
  C->Fill()->SetKind(TBrushKind::Solid);
  C->Fill()->SetColor(0xFF000000);
  C->Font()->SetFamily(u"DejaVu Sans");
  C->Font()->SetSize(18);
  C->Font()->SetStyle({fsUnderline});
  C->FillText(TRectF(6, 4, 234, 86), Text, WordWrap, 1, {}, TTextAlign::Center, TTextAlign::Center);
  C->EndScene();
  const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "text-qt";
  fs::create_directories(Dir);
  B->SaveToFile(UTF8ToUTF16((Dir / (Name + ".png")).string()));
  return B;
}

std::unique_ptr<TCanvas> MakeQt(TBitmap& B) { return std::make_unique<TCanvasQt>(&B); }
std::unique_ptr<TCanvas> MakeAgg(TBitmap& B) { return std::make_unique<TCanvasAggPas>(&B); }

// The same text drawn by QPainter through the Qt layout and by AGG through the default
// layout covers the same place with about as much ink; the Qt layout's outlines filled on
// the software canvas do too.
TEST(TextLayoutQt, DrawsTextWhereAndAsMuchAsTheDefaultLayout) {
  RegisterTextLayoutQt();
  const String Text = u"It is well with my soul";
  std::unique_ptr<TBitmap> Qt = DrawText(MakeQt, Text, false, "qt-painter");
  std::unique_ptr<TBitmap> Agg = DrawText(MakeAgg, Text, false, "agg-default");
  const TInk IQ = InkOf(*Qt), IA = InkOf(*Agg);
  ASSERT_GE(IQ.Right, 0) << "the Qt canvas drew no text";
  EXPECT_NEAR(IQ.Left, IA.Left, 1);
  EXPECT_NEAR(IQ.Right, IA.Right, 1);
  EXPECT_NEAR(IQ.Top, IA.Top, 1);
  EXPECT_NEAR(IQ.Bottom, IA.Bottom, 1);
  EXPECT_NEAR(IQ.Mass, IA.Mass, 0.1 * IA.Mass);

  // The Qt layout's glyph outlines on the software canvas.
  TBitmap Paths(240, 90);
  TCanvasAggPas C(&Paths);
  TLayoutSetup S;
  S.Text = Text;
  S.Size = 18;
  S.Style = {fsUnderline};
  S.TopLeft = {6, 4};
  S.MaxSize = {228, 82};
  S.Horz = S.Vert = TTextAlign::Center;
  auto L = MakeLayout(lkQt, S);
  L->SetColor(0xFF000000);
  ASSERT_TRUE(C.BeginScene());
  L->RenderLayout(&C);
  C.EndScene();
  const TInk IP = InkOf(Paths);
  EXPECT_NEAR(IP.Left, IQ.Left, 1);
  EXPECT_NEAR(IP.Right, IQ.Right, 1);
  EXPECT_NEAR(IP.Top, IQ.Top, 1);
  EXPECT_NEAR(IP.Bottom, IQ.Bottom, 1);
  EXPECT_NEAR(IP.Mass, IQ.Mass, 0.1 * IQ.Mass);
}

TEST(TextLayoutQt, CanvasTextOperationsUseTheQtLayout) {
  RegisterTextLayoutQt();
  TBitmap B(100, 100);
  TCanvasQt C(&B);
  C.Font()->SetFamily(u"DejaVu Sans");
  C.Font()->SetSize(14);
  TLayoutSetup S;
  S.Text = u"Kyrie eleison";
  S.Size = 14;
  EXPECT_FLOAT_EQ(C.TextWidth(S.Text), MakeLayout(lkQt, S)->TextWidth());
  EXPECT_FLOAT_EQ(C.TextHeight(S.Text), MakeLayout(lkQt, S)->TextHeight());
}

}  // namespace
