#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditTextData.h"

namespace {

// "aaaa bbbb cccc dddd eeee" in a monospaced font at 16 px (10 px a character), 100 px wide:
// three lines "aaaa bbbb " / "cccc dddd " / "eeee¶", then an empty paragraph "¶".
// Items by index: 0 aaaa, 1 ' ', 2 bbbb, 3 ' ', 4 cccc, 5 ' ', 6 dddd, 7 ' ', 8 eeee, 9 ¶, 10 ¶.
class FormatterCaret : public ::testing::Test {
 protected:
  void SetUp() override {
    auto A = std::make_unique<TaeTextAttributes>();
    A->SetFont(u"DejaVu Sans Mono");
    A->SetSize(12);
    for (const String& T : {String(u"aaaa bbbb cccc dddd eeee"), String()}) {
      TaeRawParagraph* P = Doc.NewParagraph(-1, paNew);
      P->AppendText(T, A.get(), false);
      P->RunAttributeList().GetRunAttributes(0)->Assign(*A);
      P->ParagraphAttributes().SetAlignment(aepaLeft);
    }
    F.Format(Doc, 100.0f);
    ASSERT_EQ(F.FormattedEditItems().size(), 11u);
    ASSERT_EQ(F.Lines().size(), 4u);
  }
  TaeSelectionPoint P(int32_t Item, int32_t Pos) {
    TaeSelectionPoint R;
    R.Item = F.FormattedEditItems()[size_t(Item)];
    R.AfterCharPos = Pos;
    return R;
  }
  TaeSelectionInfo Sel(const TaeSelectionPoint& Anchor, const TaeSelectionPoint& Caret) {
    TaeSelectionInfo S;
    S.SelectAnchor = Anchor;
    S.CaretPos = Caret;
    return S;
  }
  TaeSelectionInfo At(int32_t Item, int32_t Pos) { return Sel(P(Item, Pos), P(Item, Pos)); }
  // "item:pos" of a point.
  std::string D(const TaeSelectionPoint& Pt) {
    const auto& Items = F.FormattedEditItems();
    for (size_t I = 0; I < Items.size(); ++I)
      if (Items[I].get() == Pt.Item.get()) return std::to_string(I) + ":" + std::to_string(Pt.AfterCharPos);
    return "none";
  }
  TaeTextData Doc;
  TaeTextFormatterWin F;
};

TEST_F(FormatterCaret, HorizontalSteps) {
  struct TCase {
    const char* What;
    TaeSelectionInfo From;
    bool Right, Word, Selecting;
    std::string To;
  };
  const TCase Cases[] = {
      {"right inside a word", At(0, 1), true, false, false, "0:2"},
      {"right at a wrapped line's end goes to the next line's start", At(2, 4), true, false, false, "4:0"},
      {"right before a paragraph mark goes to the next paragraph", At(9, 0), true, false, false, "10:0"},
      {"right at the last character stays", At(10, 1), true, false, false, "10:1"},
      {"left at a wrapped line's start lands before the trailing space above", At(4, 0), false, false, false,
       "3:0"},
      {"left inside a word", At(4, 2), false, false, false, "4:1"},
      {"left at the text start stays", At(0, 0), false, false, false, "0:0"},
      {"right collapses a selection to its later end", Sel(P(0, 1), P(2, 2)), true, false, false, "2:2"},
      {"right collapses a reversed selection to its later end", Sel(P(2, 2), P(0, 1)), true, false, false, "2:2"},
      {"left collapses to the earlier end", Sel(P(0, 1), P(2, 2)), false, false, false, "0:1"},
      {"shift+right extends by one", Sel(P(0, 1), P(0, 2)), true, false, true, "0:3"},
      {"word right stops at the next word", At(0, 2), true, true, false, "1:1"},
      {"word right onto a new line goes to its start", At(2, 2), true, true, false, "4:0"},
      // The start of a word on the same line is written as the end of the space before it.
      {"word left goes to the word's start", At(2, 2), false, true, false, "1:1"},
      {"word left from a line start goes to the word above", At(4, 0), false, true, false, "1:1"},
  };
  for (const TCase& C : Cases) {
    TaeSelectionPoint R = C.Right ? F.SelectionPointAdvance(C.From, C.Word, true, C.Selecting)
                                  : F.SelectionPointRetire(C.From, C.Word, C.Selecting);
    EXPECT_EQ(D(R), C.To) << C.What;
  }
}

TEST_F(FormatterCaret, VerticalStepsAndTheLineSelectingFix) {
  // Down and up keep the column.
  EXPECT_EQ(D(F.SelectionPointDown(At(2, 2), false, -1)), "6:2");
  EXPECT_EQ(D(F.SelectionPointUp(At(6, 2), false, -1)), "2:2");
  // At the ends: without Shift nothing moves; with it, to the line's start or end.
  EXPECT_EQ(D(F.SelectionPointUp(At(2, 2), false, -1)), "2:2");
  EXPECT_EQ(D(F.SelectionPointUp(Sel(P(2, 2), P(2, 2)), true, -1)), "0:0");
  EXPECT_EQ(D(F.SelectionPointDown(At(10, 0), false, -1)), "10:0");
  // Shift+Down from column 0 selects the whole line: the caret ends at the end of the line
  // above the next line's start; the next Shift+Down (column 0 kept) skips one more row.
  TaeSelectionPoint Anchor = P(0, 0);
  TaeSelectionPoint C1 = F.SelectionPointDown(Sel(Anchor, Anchor), true, -1);
  EXPECT_EQ(D(C1), "3:1");
  TaeSelectionPoint C2 = F.SelectionPointDown(Sel(Anchor, C1), true, 0);
  EXPECT_EQ(D(C2), "7:1");
}

TEST_F(FormatterCaret, PointsAndPositions) {
  const TaeFormattedLineInfo& L1 = F.Lines()[1];
  // Left of a line: its first item; inside a word: the nearer edge; an empty paragraph
  // gives 0 unless paragraph space is asked for.
  EXPECT_EQ(D(F.GetSelectionPointFromXY(-50, L1.Bounds.Top + 2, false)), "4:0");
  EXPECT_EQ(D(F.GetSelectionPointFromXY(L1.Bounds.Left + 14, L1.Bounds.Top + 2, false)), "4:1");
  EXPECT_EQ(D(F.GetSelectionPointFromXY(L1.Bounds.Left + 16, L1.Bounds.Top + 2, false)), "4:2");
  const TaeFormattedLineInfo& L3 = F.Lines()[3];
  EXPECT_EQ(D(F.GetSelectionPointFromXY(L3.Bounds.Left + 9, L3.Bounds.Top + 2, false)), "10:0");
  EXPECT_EQ(D(F.GetSelectionPointFromXY(L3.Bounds.Left + 9, L3.Bounds.Top + 2, true)), "10:1");
  // Below everything: the last line.
  EXPECT_EQ(F.LineAtXY(0, 1e6f), 3);
  EXPECT_EQ(F.LineAtXY(0, -1e6f), 0);
  // A position's point, and back.
  const auto& Cccc = F.FormattedEditItems()[4]->Data();
  TPointF XY = F.GetXYFromItem(F.FormattedEditItems()[4], 3);
  EXPECT_FLOAT_EQ(XY.X, Cccc.Left + 30);
  EXPECT_FLOAT_EQ(XY.Y, Cccc.LineTop);
  EXPECT_EQ(D(F.GetSelectionPointFromXY(XY.X, XY.Y + 1, false)), "4:3");
  TaeSelectionPoint Left, Right;
  F.SelectionPointExpandToWord(P(4, 2), Left, Right);
  EXPECT_EQ(D(Left), "4:0");
  EXPECT_EQ(D(Right), "5:1");
}

TEST(FormatterCaretRTL, HitsInARightToLeftWordCountFromItsRightEdge) {
  TaeTextData Doc;
  auto A = std::make_unique<TaeTextAttributes>();
  A->SetFont(u"Noto Sans Hebrew");
  A->SetSize(12);
  TaeRawParagraph* Para = Doc.NewParagraph(-1, paNew);
  Para->AppendText(u"\u05E9\u05DC\u05D5\u05DD", A.get(), false);  // שלום
  Para->RunAttributeList().GetRunAttributes(0)->Assign(*A);
  TaeTextFormatterWin F;
  F.Format(Doc, 500.0f);
  const Ref<IaeFormattedItemWin>& Word = F.FormattedEditItems()[0];
  const TaeFormatterItemData& W = Word->Data();
  ASSERT_TRUE(W.ScriptAnalysis.fRTL());
  const float Y = W.LineTop + 2;
  EXPECT_EQ(F.GetSelectionPointFromXY(W.Left + W.Width - 1, Y, false).AfterCharPos, 0);
  EXPECT_EQ(F.GetSelectionPointFromXY(W.Left + 1, Y, false).AfterCharPos, 4);
  // The caret after the first letter sits left of the word's right edge.
  EXPECT_LT(F.GetXYFromItem(Word, 1).X, W.Left + W.Width);
  EXPECT_FLOAT_EQ(F.GetXYFromItem(Word, 0).X, W.Left + W.Width);
  EXPECT_FLOAT_EQ(F.GetXYFromItem(Word, 4).X, W.Left);
}

}  // namespace
