#include "KV.AdvEditFormatBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditFormatBase_common.h"
#include "KV.PolygonWrap.h"
#include "System.SysUtils.h"

namespace {

// The test formatter with a line layout on the wrap cells, as the platform formatter lays
// lines out: a paragraph starts a line (ParagraphGap above it after the first), a word that
// does not fit the cell's width starts one, a taller word grows the row or starts a line.
class TWrapFormatter : public TTestFormatter {
 public:
  using TaeTextFormatterBase::ClearWrapRows;
  using TaeTextFormatterBase::GrowLastRow;
  using TaeTextFormatterBase::NextCell;
  using TaeTextFormatterBase::PreparePolygonWrap;
  using TaeTextFormatterBase::PrepareWidth;

  struct TLine {
    int32_t First = 0, Last = 0;
    TRectF Bounds;
    bool Fits = true;
    float Used = 0;
    int32_t Row = 0, Column = 0;
  };
  std::vector<TLine> Lines;
  std::vector<float> LaidOffsets;  // every LayoutLines offset, in order
  float ParagraphGap = 0;

  void Format(const TaeTextData& TextData, float Width) override {
    Measure(TextData);
    PrepareWidth(Width);
    LayoutLines(0);
    SetFormatted();
  }
  void Format(const TaeTextData& TextData, const Ref<IkvPolygonWrap>& PolygonWrap) override {
    Measure(TextData);
    PreparePolygonWrap(PolygonWrap);
    LayoutLinesAligned();
    SetFormatted();
  }
  void RelayoutWidth(float Width) override {
    PrepareWidth(Width);
    LayoutLines(0);
  }
  void RelayoutPolygonWrap(const Ref<IkvPolygonWrap>& PolygonWrap) override {
    PreparePolygonWrap(PolygonWrap);
    LayoutLinesAligned();
  }

  int32_t LayoutLines(float OffsetY) override {
    LaidOffsets.push_back(OffsetY);
    Lines.clear();
    FOverflowedFlag = false;
    FAmount = 0;
    ClearWrapRows();
    FFormatOffsetY = OffsetY;
    TaeFormatWrapCell Cell;
    bool Fits = true;
    float X = 0, LineWidth = 0, LineHeight = 0;
    for (size_t I = 0; I < Items.size(); ++I) {
      TaeFormatterItemData& D = Items[I]->Data();
      bool ParaStart = I == 0 || D.ParagraphIndex != Items[I - 1]->Data().ParagraphIndex;
      bool NewLine = ParaStart, NewPara = ParaStart;
      if (!NewLine && WordWrap() && X + D.Width > LineWidth) NewLine = true;
      if (!NewLine && D.Height > LineHeight + 0.1f) {
        TRectF Grown;
        if (GrowLastRow(D.Height, Grown, X + D.Width)) {
          LineHeight = D.Height;
          LineWidth = std::floor(Grown.Width());
        } else {
          NewLine = NewPara = true;
        }
      }
      if (NewLine) {
        float Gap = ParaStart && D.ParagraphIndex > 0 ? ParagraphGap : 0;
        Fits = NextCell(D.Height, D.Width, NewPara, Gap, Cell);
        if (!Cell.RealFits) FOverflowedFlag = true;
        LineWidth = std::floor(Cell.Bounds.Width());
        LineHeight = Cell.Bounds.Height();
        X = 0;
        Lines.push_back({int32_t(I), int32_t(I), Cell.Bounds, Fits, 0, Cell.Row, Cell.Column});
      }
      if (FOverflowedFlag) ++FAmount;
      D.LineIndex = int32_t(Lines.size()) - 1;
      D.LineTop = D.Top = Cell.Bounds.Top;
      D.Left = Cell.Bounds.Left + X;
      D.Overflow = !Fits;
      X += D.Width;
      Lines.back().Last = int32_t(I);
      Lines.back().Used = X;
    }
    for (TLine& L : Lines) L.Bounds = GetCellBounds(L.Row, L.Column);
    return int32_t(Lines.size());
  }
  float GetFormatHeight() override {
    if (Lines.empty()) return 0;
    float Top = Lines[0].Bounds.Top, Bottom = Lines[0].Bounds.Bottom;
    for (const TLine& L : Lines) {
      Top = std::min(Top, L.Bounds.Top);
      Bottom = std::max(Bottom, L.Bounds.Bottom);
    }
    return Bottom - Top;
  }
  bool GetOverflowed() override { return FOverflowedFlag; }
  int32_t GetOverflowedAmount() override { return FAmount; }
  TRectF GetLinesBounds() override {
    TRectF R;
    bool Any = false;
    for (const TLine& L : Lines)
      if (L.Fits) {
        R = Any ? TRectF::Union(R, L.Bounds) : L.Bounds;  // not with the empty rectangle
        Any = true;
      }
    return R;
  }
  float GetMaxLineWidth() override {
    float W = 0;
    for (const TLine& L : Lines) W = std::max(W, L.Used);
    return W;
  }
  void GetLineTextRange(int32_t LineIndex, int32_t& FirstPos, int32_t& LastPos) override {
    const TLine& L = Lines.at(size_t(LineIndex));
    FirstPos = Items[size_t(L.First)]->GetOffsetInText();
    const auto& Last = Items[size_t(L.Last)];
    LastPos = Last->GetOffsetInText() + int32_t(Last->GetText().size()) - 1;
  }

 private:
  bool FOverflowedFlag = false;
  int32_t FAmount = 0;
};

Ref<IkvPolygonWrap> Polygon(const TPolygon& Points) { return Ref<IkvPolygonWrap>(new TkvPolygonWrap({Points})); }

Ref<IkvPolygonWrap> Rect(float Left, float Top, float Right, float Bottom) {
  return Polygon({{Left, Top}, {Right, Top}, {Right, Bottom}, {Left, Bottom}, {Left, Top}});
}

// Five points, one up, centred on (150, 150): two legs below the centre.
Ref<IkvPolygonWrap> Star() {
  TPolygon P;
  for (int32_t I = 0; I <= 10; ++I) {
    double A = -M_PI / 2 + M_PI * (I % 10) / 5;
    double R = I % 2 == 0 ? 150 : 60;
    P.push_back(TPointF(float(150 + R * std::cos(A)), float(150 + R * std::sin(A))));
  }
  return Polygon(P);
}

// A document of one paragraph per text, every run at Size.
std::unique_ptr<TaeTextData> SizedDoc(std::initializer_list<String> Texts, float Size) {
  auto Doc = MakeDoc(Texts);
  for (int32_t P = 0; P < Doc->ParagraphCount(); ++P)
    for (int32_t R = 0; R < Doc->Paragraphs(P)->RunCount(); ++R) Doc->Paragraphs(P)->GetRunAttributes(R)->SetSize(Size);
  return Doc;
}

String TextOf(const TaeTextData& Doc) {
  String S;
  for (int32_t P = 0; P < Doc.ParagraphCount(); ++P) S += Doc.Paragraphs(P)->Text();
  return S;
}

// Fit rectangles reach the shape's edges; the fill test is asked a hair inside.
TRectF Inside(TRectF R) {
  R.Inflate(-0.01f, -0.01f);
  return R;
}

void ExpectRect(const TRectF& R, float L, float T, float Rt, float B, const char* What) {
  EXPECT_FLOAT_EQ(R.Left, L) << What;
  EXPECT_FLOAT_EQ(R.Top, T) << What;
  EXPECT_FLOAT_EQ(R.Right, Rt) << What;
  EXPECT_FLOAT_EQ(R.Bottom, B) << What;
}

TEST(FormatBaseWrap, WidthRowsHaveOneCellEachWithTheGapBeforeParagraphsOnly) {
  // "ab cd ef" at width 60 wraps after "ab cd "; the second paragraph is 7 below.
  auto Doc = MakeDoc({u"ab cd ef", u"gh"});
  TWrapFormatter F;
  F.ParagraphGap = 7;
  EXPECT_THROW(
      {
        try {
          F.LastCell();
        } catch (const Exception& E) {
          EXPECT_EQ(E.Message(), u"No wrap rows.");
          throw;
        }
      },
      Exception);
  F.Format(*Doc, 60.0f);
  ASSERT_EQ(F.VisibleLineCount(), 3);
  EXPECT_EQ(F.VisualLineCount(), 3);
  std::vector<TRectF> Cells = F.GetFormatCellsBounds();
  ASSERT_EQ(Cells.size(), 3u);
  ExpectRect(Cells[0], 0, 0, 60, 20, "first line");
  ExpectRect(Cells[1], 0, 20, 60, 40, "wrapped line: no gap");
  ExpectRect(Cells[2], 0, 47, 60, 67, "next paragraph: the gap");
  for (int32_t R = 0; R < 3; ++R) {
    const TaeFormatWrapRow& Row = F.FormatWrapRows()[size_t(R)];
    ASSERT_EQ(Row.Cells.size(), 1u);
    EXPECT_EQ(Row.Row, R);
    EXPECT_EQ(Row.Cells[0].CellIndex, R);
    EXPECT_EQ(Row.Cells[0].Z, 0);
    EXPECT_TRUE(Row.Cells[0].RealFits);
    EXPECT_EQ(F.RowOfLine(R), R);
  }
  EXPECT_EQ(F.RowOfLine(3), 0);  // past the last row
  EXPECT_EQ(F.RowOfLine(-1), 0);
  ExpectRect(F.GetCellBounds(1, 0), 0, 20, 60, 40, "cell");
  ExpectRect(F.GetCellBounds(1, 1), 0, 0, 0, 0, "column out of range");
  ExpectRect(F.GetCellBounds(3, 0), 0, 0, 0, 0, "row out of range");
  EXPECT_THROW(F.GetRowBounds(3), EListError);
  EXPECT_FALSE(F.WrapOverflowed());

  // Target dimensions taken over without a format keep the rows; a new width clears them.
  TkvFormatElementTargetDims Dims;
  Dims.Size = TSizeF(90, 10);
  F.ReplaceTargetDimsLow(Dims);
  EXPECT_EQ(F.VisibleLineCount(), 3);
  F.PrepareWidth(90);
  EXPECT_EQ(F.VisibleLineCount(), 0);
}

TEST(FormatBaseWrap, AWidthLayoutHasNoBottom) {
  // Fifty lines at width 100: every one fits, whatever the height of the last layout.
  TWrapFormatter F;
  auto Doc = MakeDoc({u"ab"});
  F.Format(*Doc, 100.0f);
  auto Long = MakeDoc({u"a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g h i j k l m n o p q r s t "
                       u"u v w x"});
  F.Format(*Long, 20.0f);
  EXPECT_EQ(F.VisibleLineCount(), 50);
  EXPECT_FALSE(F.Overflowed());
  EXPECT_FALSE(F.WrapOverflowed());
  for (const auto& L : F.Lines) EXPECT_TRUE(L.Fits);
  EXPECT_FLOAT_EQ(F.FormatHeight(), 1000);
}

TEST(FormatBaseWrap, LinesBelowTheBoxOverflowOneUnderTheOther) {
  // A 100 x 50 box with margins 5, 10, 15, 0: two lines of 20 fit, the next ones go below.
  Ref<IkvPolygonWrap> Box = Rect(0, 0, 100, 50);
  Box->SetMargins(5, 10, 15, 0);
  TWrapFormatter F;
  F.PreparePolygonWrap(Box);
  struct {
    float Height;
    bool NewParagraph;
    float Gap;
    bool Want;
    float Left, Top, Right, Bottom;
    bool RealFits;
  } Steps[] = {
      {20, true, 9, true, 5, 10, 85, 30, true},    // the first line: no gap
      {20, false, 9, true, 5, 30, 85, 50, true},   // ends on the bottom
      {20, true, 3, false, 5, 54, 85, 74, false},  // 4.0 below the box, the inner width
      {10, true, 3, false, 5, 77, 85, 87, false},  // below the previous, with the gap
      {15, false, 3, false, 5, 87, 85, 102, false},
  };
  for (const auto& S : Steps) {
    TaeFormatWrapCell Cell;
    EXPECT_EQ(F.NextCell(S.Height, 50, S.NewParagraph, S.Gap, Cell), S.Want) << S.Top;
    ExpectRect(Cell.Bounds, S.Left, S.Top, S.Right, S.Bottom, "cell");
    ExpectRect(F.LastCell().Bounds, S.Left, S.Top, S.Right, S.Bottom, "last cell");
    EXPECT_EQ(Cell.RealFits, S.RealFits) << S.Top;
  }
  EXPECT_TRUE(F.WrapOverflowed());
  EXPECT_EQ(F.VisibleLineCount(), 5);
  EXPECT_EQ(F.LastCell().CellIndex, 4);
  EXPECT_EQ(F.RowOfLine(4), 4);
  // The caller's polygon is not the formatter's copy and keeps its margins.
  EXPECT_NE(F.FormatPolygonWrap().get(), Box.get());
  EXPECT_TRUE(F.FormatPolygonWrap()->IsEqual(Box));
  EXPECT_FLOAT_EQ(F.FormatWidth(), 100);
  F.ClearWrapRows();
  EXPECT_FALSE(F.WrapOverflowed());
  EXPECT_EQ(F.VisibleLineCount(), 0);

  // The first line is placed even when it is too tall for a rectangle; a narrow one is not a
  // real fit.
  TaeFormatWrapCell Cell;
  EXPECT_TRUE(F.NextCell(60, 10, true, 0, Cell));
  EXPECT_FALSE(Cell.RealFits);
  F.ClearWrapRows();
  EXPECT_TRUE(F.NextCell(20, 200, true, 0, Cell));
  EXPECT_FALSE(Cell.RealFits);
}

TEST(FormatBaseWrap, ADegeneratePolygonSendsEveryLineToOverflow) {
  // Overflow lines take the box's width: 100 for the flat one, 0 (a word each) for the point.
  auto Doc = MakeDoc({u"ab cd", u"ef"});
  struct {
    TPolygon P;
    size_t Lines;
  } Cases[] = {{{{0, 0}, {100, 0}, {0, 0}}, 2}, {{{10, 10}, {10, 10}, {10, 10}, {10, 10}}, 3}};
  for (const auto& C : Cases) {
    TWrapFormatter F;
    F.Format(*Doc, Polygon(C.P));
    ASSERT_EQ(F.Lines.size(), C.Lines);
    for (const auto& L : F.Lines) EXPECT_FALSE(L.Fits) << C.Lines;
    EXPECT_TRUE(F.Overflowed());
    EXPECT_EQ(F.GetOverflowedAmount(), 3);
    EXPECT_GT(F.GetCellBounds(1, 0).Top, F.GetCellBounds(0, 0).Top);
  }
}

TEST(FormatBaseWrap, AStarSharesRowsBetweenItsLegs) {
  // Short words in lines of 20: above the legs one span per row, between them two.
  String Text;
  for (int32_t I = 0; I < 120; ++I) Text += u"ab ";
  auto Doc = MakeDoc({Text});
  TWrapFormatter F;
  Ref<IkvPolygonWrap> S = Star();
  F.Format(*Doc, S);
  ASSERT_GT(F.VisibleLineCount(), 3);
  int32_t Shared = 0, Line = 0;
  for (const TaeFormatWrapRow& Row : F.FormatWrapRows()) {
    TRectF Union = Row.Cells.front().Bounds;
    for (size_t C = 0; C < Row.Cells.size(); ++C) {
      const TaeFormatWrapCell& Cell = Row.Cells[C];
      EXPECT_EQ(Cell.Column, int32_t(C));
      EXPECT_EQ(Cell.CellIndex, Line);
      EXPECT_EQ(F.RowOfLine(Line), Row.Row);
      if (!F.WrapOverflowed() || Cell.RealFits) {
        EXPECT_TRUE(S->RectFitsInFill(Inside(Cell.Bounds), Cell.Z)) << Row.Row;
        EXPECT_FLOAT_EQ(Cell.Bounds.Top, Row.Bounds.Top);
      }
      if (C > 0) {
        EXPECT_GE(Cell.Bounds.Left, Row.Cells[C - 1].Bounds.Right);
      }
      Union.Union(Cell.Bounds);
      ++Line;
    }
    ExpectRect(Row.Bounds, Union.Left, Union.Top, Union.Right, Union.Bottom, "row bounds");
    if (Row.Cells.size() > 1) {
      ++Shared;
      EXPECT_GT(Row.Bounds.Top, 150);  // below the centre
    }
  }
  EXPECT_GT(Shared, 0);
  EXPECT_EQ(Line, int32_t(F.Lines.size()));
  EXPECT_FALSE(F.IsRectangularWrap());

  // Visual line moves span the cells of a row; in a rectangle they keep to the line.
  const TaeFormatWrapRow* Two = nullptr;
  for (const TaeFormatWrapRow& Row : F.FormatWrapRows())
    if (Row.Cells.size() > 1 && Row.Cells[0].RealFits) {
      Two = &Row;
      break;
    }
  ASSERT_TRUE(Two);
  const auto& Left = F.Lines[size_t(Two->Cells.front().CellIndex)];
  const auto& Right = F.Lines[size_t(Two->Cells.back().CellIndex)];
  TaeSelectionPoint Mid{F.Items[size_t(Right.First)], 1};
  TaeSelectionPoint Start = F.SelectionPointVisualLineStart(Mid);
  TaeSelectionPoint End = F.SelectionPointVisualLineEnd({F.Items[size_t(Left.First)], 0});
  EXPECT_EQ(Start.Item, F.Items[size_t(Left.First)]);
  EXPECT_EQ(Start.AfterCharPos, 0);
  EXPECT_EQ(End.Item, F.Items[size_t(Right.Last)]);
  EXPECT_EQ(End.AfterCharPos, int32_t(F.Items[size_t(Right.Last)]->GetText().size()));
  EXPECT_FALSE(F.SelectionPointVisualLineStart({}).Item);

  F.Format(*Doc, 90.0f);
  const auto& Second = F.Lines[1];
  TaeSelectionPoint InSecond{F.Items[size_t(Second.Last)], 1};
  EXPECT_EQ(F.SelectionPointVisualLineStart(InSecond).Item, F.Items[size_t(Second.First)]);
  EXPECT_EQ(F.SelectionPointVisualLineEnd({F.Items[size_t(Second.First)], 0}).Item, F.Items[size_t(Second.Last)]);
}

TEST(FormatBaseWrap, GrowLastRow) {
  // No taller: at once, nothing changes.
  TWrapFormatter F;
  F.PreparePolygonWrap(Rect(0, 0, 100, 50));
  TaeFormatWrapCell Cell;
  F.NextCell(20, 10, true, 0, Cell);
  TRectF Bounds;
  EXPECT_TRUE(F.GrowLastRow(15, Bounds, 0));
  ExpectRect(Bounds, 0, 0, 100, 20, "no taller");
  ExpectRect(F.GetRowBounds(0), 0, 0, 100, 20, "row unchanged");
  // Taller within the box: the row and its cell grow, tops kept.
  EXPECT_TRUE(F.GrowLastRow(30, Bounds, 0));
  ExpectRect(Bounds, 0, 0, 100, 30, "grown");
  ExpectRect(F.GetRowBounds(0), 0, 0, 100, 30, "row grown");
  // Past the bottom of the box: refused, unchanged.
  F.NextCell(15, 10, false, 0, Cell);
  EXPECT_FALSE(F.GrowLastRow(25, Bounds, 0));
  ExpectRect(F.GetRowBounds(1), 0, 30, 100, 45, "refused");
  // An overflow row starts below the box and may grow.
  F.NextCell(15, 10, false, 0, Cell);
  ASSERT_TRUE(F.WrapOverflowed());
  EXPECT_TRUE(F.GrowLastRow(40, Bounds, 0));
  ExpectRect(Bounds, 0, 54, 100, 94, "overflow grown");

  // A width grows without limit.
  F.PrepareWidth(80);
  F.NextCell(20, 10, true, 0, Cell);
  EXPECT_TRUE(F.GrowLastRow(500, Bounds, 0));
  ExpectRect(Bounds, 0, 0, 80, 500, "width");

  // In a triangle a cell whose taller rectangle leaves the fill is refused.
  F.PreparePolygonWrap(Polygon({{0, 0}, {200, 0}, {0, 200}, {0, 0}}));
  EXPECT_TRUE(F.NextCell(20, 10, true, 0, Cell));
  ASSERT_TRUE(Cell.RealFits);
  TRectF Before = Cell.Bounds;
  EXPECT_FALSE(F.GrowLastRow(60, Bounds, 0));
  ExpectRect(F.LastCell().Bounds, Before.Left, Before.Top, Before.Right, Before.Bottom, "triangle unchanged");
  // With a minimum width the last cell is found again at the new height.
  EXPECT_TRUE(F.GrowLastRow(30, Bounds, 50));
  EXPECT_FLOAT_EQ(Bounds.Top, Before.Top);
  EXPECT_FLOAT_EQ(Bounds.Height(), 30);
  EXPECT_LT(Bounds.Right, Before.Right);  // the triangle narrows lower down
  EXPECT_TRUE(F.FormatPolygonWrap()->RectFitsInFill(Inside(Bounds), F.LastCell().Z));
}

TEST(FormatBaseWrap, VerticalAlignmentInsideAPolygon) {
  // One line 30.6 high in a box 100 high.
  auto Doc = SizedDoc({u"ab"}, 30.6f);
  struct {
    TaeVerticalAlign Align;
    bool Ignore;
    float Top;
  } Cases[] = {
      {fvaTop, false, 0},
      {fvaBottom, false, 69},  // the floor of 69.4
      {fvaCenter, false, 34.7f},
      {fvaBottom, true, 0},
  };
  for (const auto& C : Cases) {
    TWrapFormatter F;
    F.SetPolygonWrapVAlign(C.Align);
    F.SetIgnoreAlignment(C.Ignore);
    F.Format(*Doc, Rect(0, 0, 200, 100));
    EXPECT_NEAR(F.GetCellBounds(0, 0).Top, C.Top, 1e-4) << int(C.Align) << C.Ignore;
  }

  // A diamond: the lines move until their centre or bottom is near the box's, and no line
  // overflows that did not at the top.
  auto Three = MakeDoc({u"ab", u"cd", u"ef"});
  for (TaeVerticalAlign Align : {fvaCenter, fvaBottom}) {
    TWrapFormatter F;
    F.SetPolygonWrapVAlign(Align);
    F.Format(*Three, Polygon({{100, 0}, {200, 100}, {100, 200}, {0, 100}, {100, 0}}));
    ASSERT_GT(F.LaidOffsets.size(), 2u) << int(Align);
    EXPECT_EQ(F.GetOverflowedAmount(), 0);
    TRectF L = F.GetLinesBounds();
    if (Align == fvaCenter) {
      EXPECT_NEAR((L.Top + L.Bottom) / 2, 100, 2);
    } else {
      EXPECT_GT(L.Bottom, 170);
      EXPECT_LE(L.Bottom, 200);
    }
    EXPECT_GT(L.Top, 20);
  }
}

TkvFormatElementTargetDims BoxDims(float Width, float Height) {
  TkvFormatElementTargetDims D;
  D.Size = TSizeF(Width, Height);
  return D;
}

TEST(FormatBaseWrap, FillScaleFindsTheLargestSizeThatFits) {
  // Lines are as high as the font; a word of n characters (with the paragraph mark) is
  // (n + 1) / 2 font sizes wide.
  auto One = SizedDoc({u"aaaa"}, 20);
  auto Two = SizedDoc({u"ab", u"cd"}, 20);
  auto Wide = SizedDoc({u"aaaaaaaaaa"}, 20);
  struct {
    const char* What;
    const TaeTextData* Text;
    float MaxPoint, MinPoint;
    TkvFormatElementTargetDims Dims;
    float Want;
  } Cases[] = {
      {"height bound", One.get(), 200, 10, BoxDims(1000, 100), 5.0f},
      {"two lines", Two.get(), 200, 10, BoxDims(1000, 100), 2.5f},
      {"width bound", Wide.get(), 200, 10, BoxDims(330, 1000), 3.0f},
      {"already fits at the maximum", One.get(), 40, 10, BoxDims(1000, 100), 2.0f},
      {"cannot fit at the minimum: the maximum", Wide.get(), 200, 10, BoxDims(20, 1000), 10.0f},
  };
  for (const auto& C : Cases) {
    TWrapFormatter F;
    float Scale = F.CalcOptimalFillFontScale(*C.Text, C.MaxPoint, C.MinPoint, C.Dims, false);
    EXPECT_FLOAT_EQ(Scale, C.Want) << C.What;
    EXPECT_EQ(F.ActualTextScrolling(), tstNone) << C.What;
  }

  // Margins scale with the font: (100 - 2 x 10 x scale) / lines.
  TkvFormatElementTargetDims Margins = BoxDims(1000, 100);
  Margins.Margin = TRectF(0, 10, 0, 10);
  TWrapFormatter F;
  float Scale = F.CalcOptimalFillFontScale(*One, 200, 10, Margins, false);
  EXPECT_FLOAT_EQ(Scale, 2.5f);

  // A header adds its height: 100 shared by three lines.
  auto Header = SizedDoc({u"hh"}, 20);
  TWrapFormatter H;
  Scale = H.CalcOptimalFillFontScaleWithHeader(*Two, *Header, 200, 10, BoxDims(1000, 100), false);
  EXPECT_FLOAT_EQ(Scale, 33.0f / 20);

  // In a polygon the text must not overflow: two lines of 50 in a box 100 high.
  TkvFormatElementTargetDims Poly;
  Poly.PolygonWrap = Rect(0, 0, 200, 100);
  TWrapFormatter P;
  EXPECT_FLOAT_EQ(P.CalcOptimalFillFontScale(*Two, 200, 10, Poly, false), 2.5f);
}

TEST(FormatBaseWrap, FillScaleWithoutSizesAndWithScrolling) {
  TWrapFormatter F;
  TaeTextData Empty;
  EXPECT_FLOAT_EQ(F.CalcOptimalFillFontScale(Empty, 200, 10, BoxDims(100, 100), false), 1.0f);
  auto Hidden = MakeDoc({u"ab"});
  Hidden->Paragraphs(0)->SetWYSIWYGHidden(true);
  EXPECT_FLOAT_EQ(F.CalcOptimalFillFontScale(*Hidden, 200, 10, BoxDims(100, 100), false), 1.0f);

  // Too wide at the maximum: scrolling, at the maximum; not too wide: static, at the maximum.
  auto Wide = SizedDoc({u"aaaaaaaaaa"}, 20);
  struct {
    float Width;
    TaeTextScrollType Want;
  } Cases[] = {{100, tstScrolling}, {10000, tstStatic}};
  for (const auto& C : Cases) {
    TWrapFormatter S;
    S.SetTextScrolling(tstScrollIfNeeded);
    EXPECT_FLOAT_EQ(S.CalcOptimalFillFontScale(*Wide, 60, 10, BoxDims(C.Width, 10), false), 3.0f);
    EXPECT_EQ(S.ActualTextScrolling(), C.Want);
    EXPECT_EQ(S.WordWrap(), C.Want != tstScrolling);
    EXPECT_FLOAT_EQ(S.FontScale(), 3.0f);
  }
}

TEST(FormatBaseWrap, FillScaleOfSeveralTexts) {
  TWrapFormatter F;
  EXPECT_EQ(F.CalcOptimalFillFontMultiple(200, 10, BoxDims(1000, 100), true, {}),
            std::numeric_limits<float>::max());
  EXPECT_FLOAT_EQ(std::numeric_limits<float>::max(), 3.4028235e38f);

  auto One = SizedDoc({u"aaaa"}, 20);
  auto Two = SizedDoc({u"ab", u"cd"}, 20);
  EXPECT_FLOAT_EQ(F.CalcOptimalFillFontMultiple(200, 10, BoxDims(1000, 100), false, {One.get(), Two.get()}), 2.5f);
  EXPECT_FLOAT_EQ(One->GetConsistentScaleFactor(), 1.0f);
  EXPECT_FLOAT_EQ(F.CalcOptimalFillFontMultiple(200, 10, BoxDims(1000, 100), true, {One.get(), Two.get()}), 2.5f);
  EXPECT_FLOAT_EQ(One->GetConsistentScaleFactor(), 2.5f);
  EXPECT_FLOAT_EQ(Two->GetConsistentScaleFactor(), 2.5f);

  auto A = SizedDoc({u"ab", u"cd"}, 20);
  auto Header = SizedDoc({u"hh"}, 20);
  EXPECT_FLOAT_EQ(F.CalcOptimalFillFontMultipleWithHeader(200, 10, BoxDims(1000, 100), true, {A.get()}, *Header),
                  33.0f / 20);
  EXPECT_FLOAT_EQ(A->GetConsistentScaleFactor(), 33.0f / 20);
  EXPECT_FLOAT_EQ(Header->GetConsistentScaleFactor(), 33.0f / 20);
}

TEST(FormatBaseWrap, DivideTextDataIntoPages) {
  auto Doc = MakeDoc({u"l0", u"l1", u"l2", u"l3", u"l4", u"l5"});
  TWrapFormatter F;
  F.Format(*Doc, 100.0f);
  ASSERT_FLOAT_EQ(F.FormatHeight(), 120);

  // Taller than the text: one copy.
  TaeTextDataArray Pages = F.DivideTextData(*Doc, 500);
  ASSERT_EQ(Pages.size(), 1u);
  EXPECT_EQ(TextOf(*Pages[0]), TextOf(*Doc));
  EXPECT_NE(Pages[0].get(), Doc.get());

  // 120 high in pages of 50: round(120 / (50 - 10 - 1) + 1) = 4 pages of 2 lines, 3 made.
  Pages = F.DivideTextData(*Doc, 50);
  ASSERT_EQ(Pages.size(), 3u);
  EXPECT_EQ(TextOf(*Pages[0]), u"l0\u2029l1\u2029");
  EXPECT_EQ(TextOf(*Pages[2]), u"l4\u2029l5\u2029");

  // No room for a line in the target: a page per line.
  for (float Target : {0.0f, 0.5f, -30.0f}) {
    Pages = F.DivideTextData(*Doc, Target);
    ASSERT_EQ(Pages.size(), 6u) << Target;
    EXPECT_EQ(TextOf(*Pages[3]), u"l3\u2029") << Target;
  }

  // Lines whose height rounds to 0: a page per line, not a division by zero.
  auto Tiny = SizedDoc({u"a", u"b", u"c"}, 0.3f);
  F.Format(*Tiny, 100.0f);
  ASSERT_LT(F.FormatHeight(), 1.0f);
  Pages = F.DivideTextData(*Tiny, 0.5f);
  ASSERT_EQ(Pages.size(), 3u);
  EXPECT_EQ(TextOf(*Pages[1]), u"b\u2029");

  // Nothing laid out: one copy.
  TWrapFormatter Fresh;
  EXPECT_EQ(Fresh.DivideTextData(*Doc, 10).size(), 1u);
}

// The same search over the shaping formatter and real fonts: a song slide gets the largest
// whole size at which it fits, and one point more does not fit.
TEST(FormatBaseWrap, FillScaleOfASongWithTheShapingFormatter) {
  auto Song = SizedDoc({u"Amazing grace, how sweet the sound", u"That saved a wretch like me", u"I once was lost,",
                        u"but now am found", u"Was blind, but now I see", u""},
                       40);
  for (int32_t P = 0; P < Song->ParagraphCount(); ++P)
    for (int32_t R = 0; R < Song->Paragraphs(P)->RunCount(); ++R)
      Song->Paragraphs(P)->GetRunAttributes(R)->SetFont(u"Liberation Sans");
  TaeTextFormatterWin F;
  TkvFormatElementTargetDims Dims = BoxDims(1920, 1080);
  float Scale = F.CalcOptimalFillFontScale(*Song, 200, 10, Dims, true);
  EXPECT_GT(Scale, 1.0f);
  EXPECT_LT(Scale, 5.0f);
  auto FitsAt = [&](float S) {
    F.SetFontScale(S);
    F.Format(*Song, Dims);
    return F.FormatHeight() <= 1080 && F.GetMaxLineWidth() <= 1920;
  };
  EXPECT_TRUE(FitsAt(Scale));
  EXPECT_FALSE(FitsAt((std::round(Scale * 40) + 1) / 40));

  // A width layout has no bottom: however many lines, none overflows (every word is
  // narrower than the width).
  F.SetFontScale(1);
  F.Format(*Song, 600.0f);
  EXPECT_GT(F.VisibleLineCount(), 6);
  EXPECT_FALSE(F.Overflowed());
}

}  // namespace
