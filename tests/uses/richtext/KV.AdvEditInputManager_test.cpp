/*
 * Checks caret, selection and navigation of the input manager against real documents laid out by
 * the real formatter, without an undo host. The tests build a document, format it, attach a
 * manager and only then move or select, because the manager works on the formatter's items.
 * Results are read back as a start and a length in text positions, which count from 1 and give
 * each paragraph separator a place of its own. Event counters show how often the host is told, and
 * several tests change the layout under a selection to show that it is kept as text positions.
 */
#include "KV.AdvEditInputManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditTextData.h"

namespace {

std::unique_ptr<TaeTextAttributes> Font(float Size = 12, const String& Family = u"Liberation Sans") {
  auto A = std::make_unique<TaeTextAttributes>();
  A->SetFont(Family);
  A->SetSize(Size);
  return A;
}

// One run per (text, size) pair, all in one paragraph.
void AddParagraph(TaeTextData& D, std::initializer_list<std::pair<String, float>> Runs) {
  // The paragraph is added behind the existing ones, so the order of the calls is the order of the
  // text.
  TaeRawParagraph* P = D.NewParagraph(-1, paNew);
  bool FirstRun = true;
  for (const auto& [Text, Size] : Runs) {
    auto A = Font(Size);
    P->AppendText(Text, A.get(), false);
    // The first run's attributes are also written straight into run 0, while later runs rely on
    // AppendText alone.
    if (FirstRun) P->RunAttributeList().GetRunAttributes(0)->Assign(*A);
    FirstRun = false;
  }
}

// A formatted document with an attached manager that counts its events.
struct Editor {
  // The manager is attached to the document and the formatter by pointer. Declared last, it is
  // destroyed first, while both still exist.
  TaeTextData Doc;
  TaeTextFormatterWin Formatter;
  TaeInputManager Manager;
  int CaretMoves = 0, SelChanges = 0;

  // With the default text "Hello world" fills 1 to 11 and its separator 12, "Second line" fills 13
  // to 23 and its separator 24. The expected numbers in the tests rest on this.
  explicit Editor(std::initializer_list<String> Paragraphs = {u"Hello world", u"Second line"}) {
    for (const String& T : Paragraphs) AddParagraph(Doc, {{T, 12}});
    Init();
  }
  void Init() {
    // Formatting comes before Attach so that there are items to place a caret in. The width is
    // ample for these short texts, so a paragraph stays on one line.
    Formatter.Format(Doc, 1000.0f);
    Manager.Attach(&Doc, &Formatter, false);
    // The handlers are set after Attach, so the counts start with what the test itself does.
    Manager.OnCaretMove = [this](TObject*) { ++CaretMoves; };
    Manager.OnSelChange = [this](TObject*) { ++SelChanges; };
  }
  std::pair<int32_t, int32_t> Selection() const {
    int32_t Start = 0, Length = 0;
    Manager.GetSelection(Start, Length);
    return {Start, Length};
  }
  // Sets caret and anchor separately, which SetSelection with its start and length cannot do. Both
  // flags are needed to describe a selection and not just a caret.
  void Load(TaeSelectionPos Caret, TaeSelectionPos Anchor) {
    TaeSavedSelectionPos S;
    S.Caret = Caret;
    S.Anchor = Anchor;
    S.Valid = S.Selecting = true;
    Manager.LoadSelectionPos(S);
  }
};

TEST(AdvEditInputManager, AttachedManagerHasNoCaretUntilOneIsPlaced) {
  Editor E;
  EXPECT_FALSE(E.Manager.CaretValid());
  EXPECT_FALSE(E.Manager.SelectionExists());
  // Without a caret there is no item to measure, and the manager answers with a fixed height. Once
  // a caret is placed the height is that of its item.
  EXPECT_EQ(E.Manager.CaretScreenHeight(), 10.0f);
  EXPECT_EQ(E.Selection(), std::make_pair(1, 0));
  EXPECT_EQ(E.Manager.CaretTextPos().TextPos, -1);
  TaeSavedSelectionPos Saved;
  E.Manager.SaveSelectionPos(Saved);
  // The saved state is marked invalid but still carries text position 1, so code that restores it
  // must look at the flags and not at the position.
  EXPECT_FALSE(Saved.Valid || Saved.Selecting);
  EXPECT_EQ(Saved.Caret.TextPos, 1);

  // Reformatting without a caret formats and fires nothing.
  E.Manager.DoReformatExt(false);
  EXPECT_TRUE(E.Formatter.Formatted());
  EXPECT_FALSE(E.Manager.CaretValid());
  EXPECT_EQ(E.CaretMoves + E.SelChanges, 0);

  E.Manager.CaretMoveToStart();
  ASSERT_TRUE(E.Manager.CaretValid());
  EXPECT_EQ(E.Selection(), std::make_pair(1, 0));
  EXPECT_TRUE(E.Manager.CaretAtBeginningOfParagraph());
  EXPECT_EQ(E.Manager.CaretParagraphIndex(), 0);
  EXPECT_EQ(E.Manager.CaretScreenHeight(), E.Manager.SelectionInfo().CaretPos.Item->GetHeight());
  EXPECT_EQ(E.CaretMoves, 1);

  E.Manager.CaretMoveToEnd();
  EXPECT_EQ(E.Manager.CaretParagraphIndex(), 1);
  EXPECT_EQ(E.Selection(), std::make_pair(24, 0));  // before the last paragraph's separator
  E.Manager.CaretMoveToParagraph(1);
  EXPECT_TRUE(E.Manager.CaretAtBeginningOfParagraph());
  EXPECT_EQ(E.Selection(), std::make_pair(13, 0));  // "Hello world" and its separator come first
  E.Manager.SetCaretParagraphIndex(99);             // past the last: the end of the text
  EXPECT_EQ(E.Selection(), std::make_pair(24, 0));

  // An empty document gets its paragraph before the caret is placed.
  Editor Empty(std::initializer_list<String>{});
  Empty.Manager.CaretMoveToStart();
  EXPECT_EQ(Empty.Doc.ParagraphCount(), 1);
  EXPECT_TRUE(Empty.Manager.CaretValid());
}

TEST(AdvEditInputManager, SelectionRunsFromTheSmallerEndWhicheverWayItWasMade) {
  struct Case {
    // The flag in a position says whether the place is before the character (false) or after it
    // (true). So {4, true} is place 5, and with {16, false} the selection starts at 5 and is 16 -
    // 5 = 11 long.
    TaeSelectionPos Caret, Anchor;
    std::pair<int32_t, int32_t> Expected;
  };
  const Case Cases[] = {
      {{8, false}, {2, false}, {2, 6}},   // anchor before the caret
      {{2, false}, {8, false}, {2, 6}},   // anchor after it
      {{4, true}, {16, false}, {5, 11}},  // across the paragraph separator
  };
  for (const Case& C : Cases) {
    Editor E;
    E.Load(C.Caret, C.Anchor);
    EXPECT_TRUE(E.Manager.SelectionExists());
    EXPECT_EQ(E.Selection(), C.Expected);
    EXPECT_EQ(E.CaretMoves + E.SelChanges, 0) << "loading a selection fires nothing";
  }

  Editor E;
  E.Manager.SetSelection(3, 5);
  EXPECT_EQ(E.Selection(), std::make_pair(3, 5));
  EXPECT_TRUE(E.Manager.SelectionExists());
  // A lower bound only: the test requires that caret and anchor changes are reported but does not
  // fix how often.
  EXPECT_GE(E.SelChanges, 2);
  EXPECT_GE(E.CaretMoves, 2);
  int32_t First = 0, Last = 0;
  E.Formatter.GetSelectionCharsForRenderer(First, Last);
  // The renderer receives the first and last character, both included: start 3 and length 5 become
  // 3 and 3 + 5 - 1 = 7. Without a selection the first is -1.
  EXPECT_EQ(std::make_pair(First, Last), std::make_pair(3, 7)) << "the renderer gets the selection";
  E.Manager.DeSelect();
  EXPECT_FALSE(E.Manager.SelectionExists());
  E.Formatter.GetSelectionCharsForRenderer(First, Last);
  EXPECT_EQ(First, -1);
  E.Manager.SetSelection(4, 0);
  EXPECT_EQ(E.Selection(), std::make_pair(4, 0));
}

TEST(AdvEditInputManager, TwoItemsMeetingAtOnePlaceSelectNothing) {
  Editor E({u"Hello world"});
  // After "Hello" through the first item, before " " through the second.
  E.Load({6, false}, {5, true});
  const TaeSelectionInfo& S = E.Manager.SelectionInfo();
  ASSERT_TRUE(S.CaretPos.Item && S.SelectAnchor.Item);
  // If both ends led to one item, the checks below would pass without testing the case.
  ASSERT_NE(S.CaretPos.Item, S.SelectAnchor.Item) << "the fixture must reach the place through two items";
  EXPECT_FALSE(E.Manager.SelectionExists());
  EXPECT_EQ(E.Selection(), std::make_pair(6, 0));
}

TEST(AdvEditInputManager, ReattachAndReformatsKeepTextPositions) {
  Editor E;
  E.Manager.SetSelection(3, 9);  // "llo world"
  const auto Before = E.Selection();

  // A new formatter of the same document.
  TaeTextFormatterWin Other;
  // A second, narrower layout of the same document, with items of its own.
  Other.Format(E.Doc, 300.0f);
  E.CaretMoves = E.SelChanges = 0;
  // Here the last argument is true and the selection is carried over, with one event of each kind.
  E.Manager.Attach(&E.Doc, &Other, true);
  EXPECT_EQ(E.Selection(), Before);
  // Equal text positions do not prove that the caret moved to the new layout. It must hold one of
  // the new formatter's items, since one from the old formatter would no longer belong to what is
  // shown.
  bool CaretInNewLayout = false;
  for (const auto& Item : Other.FormattedEditItems())
    CaretInNewLayout |= Ref<IaeFormattedItem>(Item) == E.Manager.SelectionInfo().CaretPos.Item;
  EXPECT_TRUE(CaretInNewLayout);
  EXPECT_EQ(E.CaretMoves, 1);
  EXPECT_EQ(E.SelChanges, 1);
  EXPECT_FALSE(bool(E.Formatter.OnInvalidateSelectionPoints)) << "the old formatter loses the handlers";
  EXPECT_TRUE(bool(Other.OnInvalidateSelectionPoints));

  // A width-only reformat, a full one keeping the selection, and one keeping only the caret.
  Other.ReformatWidth(60.0f);
  EXPECT_EQ(E.Selection(), Before);
  E.Manager.DoReformatKeepSelectionExt();
  EXPECT_EQ(E.Selection(), Before);
  E.Manager.DoReformatExt(false);
  // The selection began at 3 and was 9 long with the caret at its end, so the caret remains at 12.
  EXPECT_EQ(E.Selection(), std::make_pair(Before.first + Before.second, 0)) << "the caret end stays";

  E.Manager.Detach();
  EXPECT_FALSE(bool(Other.OnInvalidateSelectionPoints));
  EXPECT_FALSE(E.Manager.CaretValid());
}

// A formatter whose items are taken not to survive a width-only reformat: the manager then
// keeps the selection as text positions across it.
class TNonSurvivingFormatter : public TaeTextFormatterWin {
 public:
  bool GetItemsSurviveReformatWidth() override { return false; }
};

TEST(AdvEditInputManager, WidthReformatRestoresTheSelectionWhenItemsDoNotSurvive) {
  TaeTextData Doc;
  AddParagraph(Doc, {{u"one two three four five six", 12}});
  TNonSurvivingFormatter F;
  F.Format(Doc, 1000.0f);
  TaeInputManager M;
  M.Attach(&Doc, &F, false);
  // Characters 5 to 13, "two three".
  M.SetSelection(5, 9);
  int CaretMoves = 0, SelChanges = 0;
  bool CaretEmptyDuringRelayout = false;
  M.OnCaretMove = [&](TObject*) { ++CaretMoves; };
  M.OnSelChange = [&](TObject*) { ++SelChanges; };
  // The manager's own handler runs first; look at the state it leaves for the relayout.
  auto Before = F.OnBeforeReformatWidth;
  F.OnBeforeReformatWidth = [&](TObject* S) {
    Before(S);
    CaretEmptyDuringRelayout = !M.SelectionInfo().CaretPos.Item;
  };
  // Narrow enough to break the line, so the selection has to be found again in different items.
  F.ReformatWidth(40.0f);
  EXPECT_TRUE(CaretEmptyDuringRelayout);
  int32_t Start = 0, Length = 0;
  M.GetSelection(Start, Length);
  EXPECT_EQ(std::make_pair(Start, Length), std::make_pair(5, 9));
  // One event of each kind for the whole reformat, although the caret was emptied and then set
  // again.
  EXPECT_EQ(CaretMoves, 1);
  EXPECT_EQ(SelChanges, 1);

  // Without a caret there is nothing to restore: the caret stays empty.
  TaeInputManager Fresh;
  Fresh.Attach(&Doc, &F, false);
  F.ReformatWidth(80.0f);
  EXPECT_FALSE(Fresh.CaretValid());
}

// The runs are "Hello" at 1 to 5 in size 20, a space at 6 in size 12 and "world" at 7 to 11 in
// size 30. A selection from after 5 to before 7 touches all three but holds only the space, so the
// summary must say 12.
TEST(AdvEditInputManager, SummariesLeaveOutItemsTouchedOnlyAtTheirEdges) {
  TaeTextData Doc;
  AddParagraph(Doc, {{u"Hello", 20}, {u" ", 12}, {u"world", 30}});
  TaeTextFormatterWin F;
  F.Format(Doc, 1000.0f);
  TaeInputManager M;
  M.Attach(&Doc, &F, false);
  struct Case {
    TaeSelectionPos Caret, Anchor;
    float Size;
    bool Indeterminate;
  };
  const Case Cases[] = {
      {{7, false}, {5, true}, 12, false},   // from the end of "Hello" to the start of "world"
      {{5, true}, {7, false}, 12, false},   // the same made backwards
      {{7, true}, {5, false}, 20, true},    // the last "o" of "Hello" to the "w"
      {{3, false}, {2, false}, 20, false},  // inside one run
  };
  for (const Case& C : Cases) {
    // The fields are filled in order: caret, anchor, then the two flags.
    TaeSavedSelectionPos S{C.Caret, C.Anchor, true, true};
    M.LoadSelectionPos(S);
    ASSERT_TRUE(M.SelectionExists());
    TaeTextAttributes Summary;
    M.GetSelectionTextAttributes(Summary);
    EXPECT_EQ(Summary.IndeterminateAttributes().Contains(iaSize), C.Indeterminate)
        << C.Anchor.TextPos << ".." << C.Caret.TextPos;
    // A size is compared only where the selected characters agree on one. In the third case they
    // have 20, 12 and 30, so there is none to expect.
    if (!C.Indeterminate) {
      EXPECT_EQ(Summary.Size(), C.Size) << C.Anchor.TextPos << ".." << C.Caret.TextPos;
    }
  }

  // Without a selection the summary is the typing attributes at the caret.
  M.SetSelection(9, 0);
  TaeTextAttributes Summary;
  M.GetSelectionTextAttributes(Summary);
  EXPECT_EQ(Summary.Size(), M.CaretTextAttributes().Size());
  EXPECT_TRUE(Summary.IndeterminateAttributes().Empty());
}

TEST(AdvEditInputManager, FontSizeStepsStopAtZero) {
  TaeTextData Doc;
  AddParagraph(Doc, {{u"aa", 1}, {u"bb", 12}});
  TaeTextFormatterWin F;
  F.Format(Doc, 1000.0f);
  TaeInputManager M;
  M.Attach(&Doc, &F, false);
  EXPECT_FALSE(M.CanFontSizeInc(sasSelected)) << "no caret";
  // One run that cannot shrink is enough to refuse the step for the whole document: the "aa" at
  // size 1 blocks it although "bb" has room. Growing is possible for both.
  EXPECT_FALSE(M.CanFontSizeDec(sasAll));
  EXPECT_TRUE(M.CanFontSizeInc(sasAll));
  M.SetSelection(1, 2);  // inside the run of size 1
  EXPECT_FALSE(M.CanFontSizeDec(sasSelected));
  EXPECT_TRUE(M.CanFontSizeInc(sasSelected));
  M.SetSelection(4, 1);  // inside the run of size 12
  EXPECT_TRUE(M.CanFontSizeDec(sasSelected));
  M.SetSelection(4, 0);  // the caret's typing attributes: size 12
  EXPECT_TRUE(M.CanFontSizeDec(sasSelected));
  // Changes only the typing attributes and not the text, so the answer that follows shows that a
  // bare caret is judged by them.
  M.CaretTextAttributes().SetSize(1);
  EXPECT_FALSE(M.CanFontSizeDec(sasSelected));
}

// In normal mode the levels run from 0 to 7, and -1, a paragraph outside a list, moves neither
// way. In outline mode -1 is the lowest level and can be raised.
TEST(AdvEditInputManager, ListLevelsStayBetweenTheirBounds) {
  struct Case {
    int32_t Level;
    bool Outline;
    bool CanInc, CanDec;
  };
  const Case Cases[] = {
      {7, false, false, true}, {6, false, true, true}, {0, false, true, false}, {-1, false, false, false},
      {-1, true, true, false}, {0, true, true, true},  {7, true, false, true},
  };
  for (const Case& C : Cases) {
    TaeTextData Doc;
    AddParagraph(Doc, {{u"Item", 12}});
    AddParagraph(Doc, {{u"Other", 12}});
    Doc.Paragraphs(0)->ParagraphAttributes().SetListLevel(C.Level);
    // In normal mode level 3 can go both ways, so the first paragraph alone decides. In outline
    // mode -1 can be raised but not lowered, which makes lowering the whole document impossible.
    Doc.Paragraphs(1)->ParagraphAttributes().SetListLevel(C.Outline ? -1 : 3);
    TaeTextFormatterWin F;
    // The mode is set before formatting, and the manager's answers depend on it.
    if (C.Outline) F.SetFormatMode(fmOutline);
    F.Format(Doc, 1000.0f);
    TaeInputManager M;
    M.Attach(&Doc, &F, false);
    M.CaretMoveToStart();  // the caret's paragraph attributes: the first paragraph's
    SCOPED_TRACE(::testing::Message() << "level " << C.Level << (C.Outline ? " outline" : ""));
    EXPECT_EQ(M.CanListLevelInc(sasSelected), C.CanInc);
    EXPECT_EQ(M.CanListLevelDec(sasSelected), C.CanDec);
    // "Item" and its separator take 1 to 5, so characters 2 to 7 reach into "Other". If either
    // paragraph cannot be raised, the step is refused for the selection.
    M.SetSelection(2, 6);  // into the second paragraph
    // The second paragraph is at 3, or at -1 in outline mode, where it cannot go lower.
    EXPECT_EQ(M.CanListLevelInc(sasSelected), C.CanInc);
    EXPECT_EQ(M.CanListLevelDec(sasAll), C.CanDec && !C.Outline);
  }
}

}  // namespace

namespace {

TEST(AdvEditInputManagerNavigation, VerticalRunsKeepTheirColumnAcrossShortLines) {
  Editor E({u"A long first line of text", u"ab", u"Another long line of text", u"cd"});
  E.Manager.SetSelection(15, 0);
  // The column is the caret's horizontal position on screen and not a character count, so it can
  // be found again on lines with other widths.
  const float Column = E.Manager.CaretScreenPos().X;
  E.Manager.MoveDown();
  // The first line has 25 characters and a separator, so "ab" is at 27 and 28 and its end is place
  // 29.
  EXPECT_EQ(E.Selection(), std::make_pair(29, 0)) << "the end of the short line";
  E.Manager.MoveDown();
  EXPECT_EQ(E.Manager.NavigatingX(), Column);
  // The caret can only stand between characters, so it comes near the column, while the remembered
  // column itself stays exact.
  EXPECT_NEAR(E.Manager.CaretScreenPos().X, Column, 8.0f) << "back in the column on the long line";
  E.Manager.MoveUp();
  E.Manager.MoveUp();
  EXPECT_EQ(E.Selection(), std::make_pair(15, 0));
  // Any other move ends the run.
  E.Manager.MoveForward();
  // -1 stands for no remembered column, so the next vertical move starts from wherever the caret
  // is then.
  EXPECT_EQ(E.Manager.NavigatingX(), -1.0f);
  EXPECT_EQ(E.Selection(), std::make_pair(16, 0));

  // Selecting downwards and back.
  E.Manager.MoveDownAndModifySelection();  // a selection takes the short line's separator
  EXPECT_EQ(E.Selection(), std::make_pair(16, 14));
  E.Manager.MoveUpAndModifySelection();
  EXPECT_FALSE(E.Manager.SelectionExists());
}

TEST(AdvEditInputManagerNavigation, CharacterWordLineAndParagraphMoves) {
  Editor E({u"one two three", u"four five"});
  E.Manager.CaretMoveToStart();
  struct Step {
    void (TaeInputManager::*Move)();
    std::pair<int32_t, int32_t> Selection;
  };
  // The steps share one editor and each starts where the one before ended, so their order matters.
  // The first paragraph is 1 to 13 with its separator at 14, the second 15 to 23 with its
  // separator at 24.
  const Step Steps[] = {
      {&TaeInputManager::MoveRight, {2, 0}},
      {&TaeInputManager::MoveWordForward, {5, 0}},
      {&TaeInputManager::MoveToEndOfLine, {14, 0}},
      {&TaeInputManager::MoveParagraphForward, {15, 0}},
      {&TaeInputManager::MoveToEndOfParagraphAndModifySelection, {15, 10}},  // with the separator
      {&TaeInputManager::MoveToBeginningOfLineAndModifySelection, {15, 0}},
      {&TaeInputManager::MoveParagraphBackward, {1, 0}},
      {&TaeInputManager::MoveToEndOfDocumentAndModifySelection, {1, 24}},
      {&TaeInputManager::MoveWordBackward, {1, 0}},  // collapses at the selection's start, then a word back
      {&TaeInputManager::MoveLeft, {1, 0}},          // nothing before the start
  };
  for (const Step& S : Steps) {
    (E.Manager.*S.Move)();
    EXPECT_EQ(E.Selection(), S.Selection);
  }
}

TEST(AdvEditInputManagerNavigation, RightOverASelectionCollapsesItAtItsEndAndTellsTwice) {
  Editor E;
  E.Manager.SetSelection(3, 4);
  E.CaretMoves = 0;
  E.Manager.MoveRight();
  EXPECT_FALSE(E.Manager.SelectionExists());
  // The selection covers 3 to 6, so its end is place 7. The move stops there and does not go one
  // character further to 8.
  EXPECT_EQ(E.Selection(), std::make_pair(7, 0));
  EXPECT_EQ(E.CaretMoves, 2);
}

TEST(AdvEditInputManagerNavigation, TagsAreSteppedOverWhole) {
  TaeTextData Doc;
  auto A = Font();
  TaeRawParagraph* P = Doc.NewParagraph(-1, paNew);
  P->AppendText(u"ab", A.get(), false);
  P->RunAttributeList().GetRunAttributes(0)->Assign(*A);
  // "ab" is 1 and 2, the tag 3 to 5 and "cd" 6 and 7, so the places around the tag are 3 and 6.
  P->AppendText(u"TAG", A.get(), itTagText, u"{tag-1}", u"{tag-1}");
  P->AppendText(u"cd", A.get(), false);
  TaeTextFormatterWin F;
  F.Format(Doc, 1000.0f);
  TaeInputManager M;
  M.Attach(&Doc, &F, false);
  auto Sel = [&M] {
    int32_t S = 0, L = 0;
    M.GetSelection(S, L);
    return std::make_pair(S, L);
  };
  M.SetSelection(3, 0);  // after "ab"
  M.MoveRight();
  EXPECT_EQ(Sel(), std::make_pair(6, 0)) << "after the whole tag";
  M.MoveLeft();
  EXPECT_EQ(Sel(), std::make_pair(3, 0)) << "before it";
  M.MoveRightAndModifySelection();
  EXPECT_EQ(Sel(), std::make_pair(3, 3));

  // Vertical moves land on the nearer edge of a tag, never inside it: from every column of
  // the line above a long tag.
  TaeTextData Doc2;
  TaeRawParagraph* Above = Doc2.NewParagraph(-1, paNew);
  Above->AppendText(u"abcdefghijklmnopqrstuvwxyz", A.get(), false);
  Above->RunAttributeList().GetRunAttributes(0)->Assign(*A);
  TaeRawParagraph* Below = Doc2.NewParagraph(-1, paNew);
  Below->AppendText(u"x", A.get(), false);
  Below->RunAttributeList().GetRunAttributes(0)->Assign(*A);
  Below->AppendText(u"LONGTAGTEXT", A.get(), itTagText, u"{tag-2}", u"{tag-2}");
  Below->AppendText(u"y", A.get(), false);
  TaeTextFormatterWin F2;
  F2.Format(Doc2, 1000.0f);
  TaeInputManager M2;
  M2.Attach(&Doc2, &F2, false);
  // The line above takes 26 letters and a separator, so "x" is 28. The 11 characters of the tag
  // are 29 to 39, and the place after it is 40.
  const int32_t TagStart = 29, TagEnd = 40;  // "x" is 28
  std::set<int32_t> Landed;
  // Goes through the 27 places of the upper line, before each of its 26 letters and at its end.
  for (int32_t Column = 1; Column <= 27; ++Column) {
    M2.SetSelection(Column, 0);
    M2.MoveDown();
    int32_t S = 0, L = 0;
    M2.GetSelection(S, L);
    EXPECT_TRUE(S <= TagStart || S >= TagEnd) << "column " << Column << " landed at " << S;
    Landed.insert(S);
  }
  // Guards the loop: if no move came near the tag, the check inside would pass without testing
  // anything.
  EXPECT_TRUE(Landed.count(TagStart) && Landed.count(TagEnd)) << "both edges are reached";
}

TEST(AdvEditInputManagerNavigation, LinesAndPagesByNumberAndHeight) {
  Editor E({u"first", u"second", u"third"});
  E.Manager.CaretMoveToStart();
  // Lines are centred: two characters into the item "second".
  const float Left = E.Formatter.FormattedEditItems()[2]->GetLeft();
  EXPECT_TRUE(E.Manager.CaretMoveToLine(1, Left + 2.2f));
  // "second" starts at 7, and two characters further is 9.
  EXPECT_EQ(E.Selection(), std::make_pair(9, 0));
  EXPECT_FALSE(E.Manager.CaretMoveToLine(1, Left - 50.0f)) << "nothing at or left of it";
  EXPECT_TRUE(E.Manager.CaretMoveToLine(99, 0));
  EXPECT_EQ(E.Selection(), std::make_pair(19, 0)) << "past the last line: the end";
  // A negative line is refused and the caret stays, whereas a line past the last goes to the end
  // of the text.
  EXPECT_FALSE(E.Manager.CaretMoveToLine(-1, 0));
  EXPECT_EQ(E.Selection(), std::make_pair(19, 0));

  // No page height: page moves do nothing.
  E.Manager.CaretMoveToStart();
  E.Manager.PageDown();
  EXPECT_EQ(E.Selection(), std::make_pair(1, 0));
  float Page = 1000;
  // Captures Page by reference, so the test changes the height later without setting the handler
  // again.
  E.Manager.OnGetPageHeight = [&Page](TObject*, float& H) { H = Page; };
  // Moves off the left edge first, so that the remembered column differs from that of the line's
  // start.
  E.Manager.MoveRight();
  const float Column = E.Manager.CaretScreenPos().X;
  E.Manager.PageDown();
  EXPECT_EQ(E.Selection(), std::make_pair(19, 0)) << "beyond the text: its end";
  EXPECT_EQ(E.Manager.NavigatingX(), Column) << "the column is kept for the next page move";
  Page = 0;
  E.Manager.PageUp();
  // A page height of 0 counts as none, so the caret does not move.
  EXPECT_EQ(E.Selection(), std::make_pair(19, 0));
  Page = 1000;
  E.Manager.PageUpAndModifySelection();
  // The move goes beyond the top and ends at place 1 although the kept column lies further right.
  // The anchor stays at 19, which makes the selection 18 long.
  EXPECT_EQ(E.Selection(), std::make_pair(1, 18));
  EXPECT_EQ(E.Manager.NavigatingX(), Column);
}

}  // namespace
