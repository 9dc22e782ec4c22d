// The input manager's attribute commands on real formatted documents with the real undo
// stack.
#include <gtest/gtest.h>

#include "KV.AdvEditInputManager_editing.h"

using namespace imedit;

namespace {

// Two paragraphs, the first of two runs: "Hello " 12, "big" 20 | "world" 12.
struct ThreeRuns : Editor {
  // The base gets an empty list so that it adds no paragraphs of its own; this constructor then
  // builds the runs with their sizes. The order matters: the document is filled first, then
  // formatted, and only then attached, so that the manager starts with a layout that fits the
  // text.
  ThreeRuns() : Editor(std::initializer_list<String>{}) {
    AddParagraph(Doc, {{u"Hello ", 12}, {u"big", 20}});
    AddParagraph(Doc, {{u"world", 12}});
    Formatter.Format(Doc, 1000.0f);
    Manager.Attach(&Doc, &Formatter, false);
  }
};

TEST(AdvEditInputManagerAttributes, OneCommandOverRunsAndParagraphsIsOneUndoStep) {
  ThreeRuns E;
  // "Hello " is 1 to 6, "big" 7 to 9, the separator 10 and "world" 11 to 15. Ten characters from 3
  // therefore end with 12, in the second paragraph.
  E.Manager.SetSelection(3, 10);  // "llo big|wo"
  const uint32_t Before = DocHash(E.Doc);
  const auto Selection = E.Selection();
  const size_t Sequences = E.Host.SequenceCount();
  E.Manager.SetAttributeHi(sasSelected, avColor, Variant(int32_t(0x00FF00)), false);
  // A paragraph attribute applies to each paragraph the selection touches, so "world" is centered
  // as a whole although only "wo" is selected.
  E.Manager.SetAttributeHi(sasSelected, avParaAlignment, Variant(int32_t(aepaCenter)), false);
  // One sequence per command, however many runs and paragraphs it changes. A sequence per run
  // would make the user undo a single command several times.
  EXPECT_EQ(E.Host.SequenceCount(), Sequences + 2);
  EXPECT_EQ(E.Host.Stack->UndoCaption(), u"Paragraph Alignment");
  // One position from each of the three runs; 12 is the last selected character, and 2 and 13
  // below are its neighbours just outside.
  for (int32_t Pos : {3, 7, 12}) EXPECT_EQ(E.Doc.GetAttributesAtPos(Pos)->Color(), 0x00FF00u) << Pos;
  EXPECT_NE(E.Doc.GetAttributesAtPos(2)->Color(), 0x00FF00u) << "before the selection";
  EXPECT_NE(E.Doc.GetAttributesAtPos(13)->Color(), 0x00FF00u) << "after it";
  EXPECT_FLOAT_EQ(E.Doc.GetAttributesAtPos(8)->Size(), 20) << "the other attributes of a run stay";
  for (int32_t K : {0, 1}) EXPECT_EQ(E.Doc.Paragraphs(K)->ParagraphAttributes().Alignment(), aepaCenter);
  EXPECT_EQ(E.Selection(), Selection);

  const uint32_t After = DocHash(E.Doc);
  ASSERT_TRUE(E.Undo());
  ASSERT_TRUE(E.Undo());
  // The entry left on top comes from SetSelection, which is logged too.
  EXPECT_EQ(E.Host.Stack->UndoCaption(), u"Selection") << "both commands undone, nothing more";
  EXPECT_EQ(DocHash(E.Doc), Before);
  EXPECT_EQ(E.Selection(), Selection);
  ASSERT_TRUE(E.Redo());
  ASSERT_TRUE(E.Redo());
  // Redo must give the same document as the commands did, not merely the same colors and
  // alignment.
  EXPECT_EQ(DocHash(E.Doc), After);
}

TEST(AdvEditInputManagerAttributes, WithoutASelectionOnlyTheTypingAttributesAndTheSeparatorAfterTheCaret) {
  Editor E({u"Hello", u"world"});
  const uint32_t Before = DocHash(E.Doc);
  E.CaretAt(3);  // inside "Hello"
  // With no selection there is nothing to restyle, so the style is kept at the caret for the next
  // text typed.
  E.Manager.SetAttributeHi(sasSelected, avItalic, Variant(true), false);
  EXPECT_TRUE(E.Manager.CaretTextAttributes().IsItalic());
  EXPECT_EQ(DocHash(E.Doc), Before) << "the text is untouched";
  E.Type(u"X");
  // The X goes in at 3 and pushes the old third character to 4, which must keep its plain style.
  EXPECT_TRUE(E.Doc.GetAttributesAtPos(3)->IsItalic()) << "typed text takes the style";
  EXPECT_FALSE(E.Doc.GetAttributesAtPos(4)->IsItalic());

  // At the end of a paragraph the separator takes it too, so the empty end shows it.
  E.CaretAt(7);
  E.Manager.SetAttributeHi(sasSelected, avSize, Variant(30.0), false);
  EXPECT_FLOAT_EQ(E.Doc.GetAttributesAtPos(7)->Size(), 30) << "the separator";
  EXPECT_FLOAT_EQ(E.Doc.GetAttributesAtPos(6)->Size(), 12);
}

TEST(AdvEditInputManagerAttributes, ValuesEqualToTheDefaultSelectTheDefault) {
  ThreeRuns E;
  E.Manager.SelectAll();
  const String DefaultFont = E.Doc.GetAttributesAtPos(1)->DefaultFont();
  // An explicit font equal to the default is stored as "use the default". Such runs go on
  // following the default if it changes later, which a stored name would not.
  E.Manager.SetAttributeHi(sasSelected, avFont, Variant(DefaultFont), false);
  for (int32_t Pos : {1, 8, 12}) EXPECT_TRUE(E.Doc.GetAttributesAtPos(Pos)->UsingDefFont()) << Pos;
  E.Manager.SetAttributeHi(sasSelected, avFont, Variant(String(u"DejaVu Sans")), false);
  EXPECT_FALSE(E.Doc.GetAttributesAtPos(1)->UsingDefFont());
  EXPECT_EQ(E.Doc.GetAttributesAtPos(1)->Font(), u"DejaVu Sans");

  // The setter family stores plain values: tssOff turns bold off where the default is bold.
  ASSERT_TRUE(E.Doc.GetAttributesAtPos(1)->DefaultIsBold());
  // Unlike the command above, this stores the value itself, so bold becomes an explicit setting.
  // Only SetBoldDefault makes the run follow the default again.
  E.Manager.SetBold(tssOff);
  EXPECT_FALSE(E.Doc.GetAttributesAtPos(1)->IsBold());
  EXPECT_FALSE(E.Doc.GetAttributesAtPos(1)->UsingDefBold());
  E.Manager.SetBoldDefault();
  EXPECT_TRUE(E.Doc.GetAttributesAtPos(1)->UsingDefBold());
}

TEST(AdvEditInputManagerAttributes, ResetsOfEverythingHardAndSoft) {
  struct Case {
    // 2 asks for the hard reset and 1 for the soft one. The two flags say whether the text size
    // and the paragraph attributes are expected to be back at their defaults.
    int32_t Value;
    bool TextReset, ParagraphReset;
  } Cases[] = {{2, true, true}, {1, false, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Value);
    ThreeRuns E;
    TaeTextAttributes* Run = E.Doc.GetAttributesAtPos(8);
    // Makes the size an auto-sized one, which is what the soft reset spares; font and italic are
    // reset either way.
    Run->SetAutoSizeFactor(2);
    Run->SetItalic(true);
    E.Doc.Paragraphs(0)->ParagraphAttributes().SetListLevel(2);
    E.Doc.Paragraphs(0)->ParagraphAttributes().SetAlignment(aepaRight);
    E.Manager.SetAttributeHi(sasAll, avEverything, Variant(C.Value), false);
    // Fetched again after the command, so that the checks do not depend on the run keeping the
    // same attributes object.
    const TaeTextAttributes* A = E.Doc.GetAttributesAtPos(8);
    EXPECT_TRUE(A->UsingDefFont());
    EXPECT_EQ(A->UsingDefSize(), C.TextReset) << "the soft reset keeps an auto-sized size";
    EXPECT_TRUE(A->UsingDefItalic());
    const TaeParagraphAttributes& P = E.Doc.Paragraphs(0)->ParagraphAttributes();
    EXPECT_EQ(P.UsingDefaultListLevel(), C.ParagraphReset);
    EXPECT_EQ(P.UsingDefaultAlignment(), C.ParagraphReset);
  }
}

TEST(AdvEditInputManagerAttributes, SizeStepsAndListLevelSteps) {
  Editor E({u"Hello"});
  E.Manager.SelectAll();
  TaeTextAttributes* A = E.Doc.GetAttributesAtPos(1);
  A->SetAutoSizeFactor(2);  // shown at 24
  // The hosts' step moves the offset: the size stays auto-sized.
  const float Offset = A->SizeOffset();
  // The step of 2 is added to the offset, and the size is still derived from the default and the
  // factor. Storing a plain size instead would end the auto-sizing.
  E.Manager.SetAttributeHi(sasSelected, avFontSizeAdjust, Variant(2), false);
  A = E.Doc.GetAttributesAtPos(1);
  EXPECT_TRUE(A->AutoSizeInited());
  EXPECT_FLOAT_EQ(A->SizeOffset(), Offset + 2);
  // The setter family's step changes the size itself.
  const float Shown = A->Size();
  E.Manager.FontSizeInc();
  EXPECT_FLOAT_EQ(E.Doc.GetAttributesAtPos(1)->Size(), Shown + 1);

  // A list level never goes below -1.
  for (int32_t Step : {-1, -2}) {
    // Both passes start from level 0: a step of -1 reaches -1 exactly, while -2 would give -2 and
    // is held at -1.
    E.Doc.Paragraphs(0)->ParagraphAttributes().SetListLevel(0);
    E.Manager.SetAttributeHi(sasSelected, avParaListLevelAdjust, Variant(Step), false);
    EXPECT_EQ(E.Doc.Paragraphs(0)->ParagraphAttributes().ListLevel(), -1) << Step;
  }
  // The list index override resets alone.
  TaeParagraphAttributes& P = E.Doc.Paragraphs(0)->ParagraphAttributes();
  P.SetListLevel(3);
  P.SetListIndexOverride(7);
  // The level is set as well, to show that resetting the override leaves the rest of the list
  // settings alone.
  E.Manager.SetParaListIndexOverrideDefault();
  EXPECT_EQ(E.Doc.Paragraphs(0)->ParagraphAttributes().ListIndexOverride(), 0);
  EXPECT_EQ(E.Doc.Paragraphs(0)->ParagraphAttributes().ListLevel(), 3);
}

TEST(AdvEditInputManagerAttributes, SummariesAndTheStylesOfTheSelection) {
  Editor E({u"one", u"two", u"three"});
  const int32_t Styles[] = {3, 1, 3};
  for (int32_t K = 0; K < 3; ++K)
    E.Doc.Paragraphs(K)->RunAttributeList().GetRunAttributes(0)->SetTemplateStyle(Styles[K]);
  // The styles were written straight into the document, past the manager, so it has to reformat
  // before it is asked about them.
  E.Manager.ReformatKeepCaret(true);
  auto All = E.Manager.CreateSelectedTextStyleList(sasAll);
  // The three paragraphs use the styles 3, 1 and 3. The list holds each style once and in
  // ascending order, so it reads 1, 3.
  ASSERT_EQ(All->Count(), 2);
  EXPECT_EQ(All->Items()[0], 1u);
  EXPECT_EQ(All->Items()[1], 3u);
  // Without a selection the list describes the caret's place: 2 is in "one", whose style is 3.
  E.CaretAt(2);
  auto AtCaret = E.Manager.CreateSelectedTextStyleList(sasSelected);
  ASSERT_EQ(AtCaret->Count(), 1);
  EXPECT_EQ(AtCaret->Items()[0], 3u);

  // Summaries: sizes that differ are indeterminate, equal ones are not.
  E.Doc.GetAttributesAtPos(5)->SetSize(30);
  E.Manager.ReformatKeepCaret(true);
  TaeTextAttributes T;
  TaeParagraphAttributes P;
  E.Manager.UpdateSelectionAttributes(sasAll, T, P);
  EXPECT_TRUE(T.IndeterminateAttributes().Contains(iaSize));
  EXPECT_FALSE(T.IndeterminateAttributes().Contains(iaFont));
}

TEST(AdvEditInputManagerAttributes, ParagraphResetsAndDocumentDefaults) {
  Editor E({u"one", u"two"});
  for (int32_t K : {0, 1}) E.Doc.Paragraphs(K)->ParagraphAttributes().SetAlignment(aepaRight);
  const uint32_t Before = DocHash(E.Doc);
  E.Manager.SetAllParagraphAttributesToDefaults(false);
  EXPECT_EQ(E.Host.Stack->UndoCaption(), u"Paragraph Properties");
  for (int32_t K : {0, 1}) EXPECT_TRUE(E.Doc.Paragraphs(K)->ParagraphAttributes().UsingDefaultAlignment());
  ASSERT_TRUE(E.Undo());
  // One undo has to bring back the alignment of both paragraphs.
  EXPECT_EQ(DocHash(E.Doc), Before);

  // New defaults reach every run that uses them; nothing is logged.
  const size_t Sequences = E.Host.SequenceCount();
  TaeTextAttributes Defaults;
  // Changes the default size, not a size of its own. Runs that follow the default report the new
  // value at once, and since no sequence is added, undo cannot take the new default back.
  Defaults.SetDefaultSize(40);
  TaeParagraphAttributes ParaDefaults;
  E.Manager.SetDefaultAttributes(Defaults, ParaDefaults, -1);
  EXPECT_FLOAT_EQ(E.Doc.GetAttributesAtPos(1)->DefaultSize(), 40);
  EXPECT_EQ(E.Host.SequenceCount(), Sequences);
}

}  // namespace
