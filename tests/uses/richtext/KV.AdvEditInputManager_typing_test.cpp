// Typing, insertion and the selection commands of the input manager, on real formatted
// documents with the real undo stack.
#include <gtest/gtest.h>

#include "KV.AdvEditInputManager_editing.h"
#include "KV.AdvEditRTF.h"

using namespace imedit;

namespace {

// Positions count from 1 and each paragraph's separator takes one, shown as "|". "Hello" fills 1
// to 5, so 6 lies just before its separator. A run of typing stays one undo step until something
// else, here a caret move, comes between.
TEST(AdvEditInputManagerTyping, KeystrokesMergeIntoOneStepUntilTheCaretMoves) {
  Editor E({u"Hello", u"world"});
  E.CaretAt(6);  // after "Hello"
  E.Type(u"abc");
  EXPECT_EQ(E.Text(), u"Helloabc|world|");
  EXPECT_EQ(E.Host.Stack->UndoCaption(), u"Typing");
  const size_t Sequences = E.Host.SequenceCount();
  // Takes the caret from 9 to 8, so "d" lands between "b" and "c". The move counts as a sequence
  // of its own.
  E.Manager.MoveLeft();
  E.Type(u"d");
  EXPECT_EQ(E.Text(), u"Helloabdc|world|");
  EXPECT_EQ(E.Host.SequenceCount(), Sequences + 2) << "a caret move, then a second typing step";

  ASSERT_TRUE(E.Undo());  // "d"
  EXPECT_EQ(E.Text(), u"Helloabc|world|");
  // Needed between the two typing undos, because the move lies between them on the stack.
  ASSERT_TRUE(E.Undo());  // the caret move
  ASSERT_TRUE(E.Undo());  // "abc", at once
  EXPECT_EQ(E.Text(), u"Hello|world|");
  EXPECT_EQ(E.Selection(), std::make_pair(6, 0));
  ASSERT_TRUE(E.Redo());
  EXPECT_EQ(E.Text(), u"Helloabc|world|");
  EXPECT_EQ(E.Selection(), std::make_pair(9, 0)) << "redo types again at the restored caret";
}

// Enter does not join the typing before it, but the typing after it joins Enter. Three inputs
// therefore make two steps, and two undos lead back to "x".
TEST(AdvEditInputManagerTyping, EnterOpensAStepThatTheFollowingWordJoins) {
  Editor E({u"x"});
  E.CaretAt(2);
  E.Type(u"one");
  E.Manager.InsertNewline();
  E.Type(u"two");
  EXPECT_EQ(E.Text(), u"xone|two|");
  // "xone" fills 1 to 4, the new separator 5 and "two" 6 to 8, which leaves the caret at 9.
  EXPECT_EQ(E.Selection(), std::make_pair(9, 0));
  ASSERT_TRUE(E.Undo());
  EXPECT_EQ(E.Text(), u"xone|") << "the split and \"two\" go together";
  ASSERT_TRUE(E.Undo());
  EXPECT_EQ(E.Text(), u"x|");
  ASSERT_TRUE(E.Redo());
  ASSERT_TRUE(E.Redo());
  EXPECT_EQ(E.Text(), u"xone|two|");

  // Shift+Enter marks the new paragraph as a new line of the same one, also on redo.
  E.CaretAt(2);
  // Splits "x" from "one", giving "x|one|two|". The new paragraph has index 1 and carries the
  // mark, and redo has to set the mark again as well as split.
  E.Manager.TypeLinefeed(true);
  ASSERT_EQ(E.Doc.ParagraphCount(), 3);
  EXPECT_TRUE(E.Doc.Paragraphs(1)->AsNewline());
  ASSERT_TRUE(E.Undo());
  EXPECT_EQ(E.Text(), u"xone|two|");
  ASSERT_TRUE(E.Redo());
  EXPECT_TRUE(E.Doc.Paragraphs(1)->AsNewline());
}

// Overwrite mode stays on to the end of the test, so the later inserts show the cases where it
// does not replace anything.
TEST(AdvEditInputManagerTyping, OverwriteReplacesOneCharacterButNeverASeparatorOrWithAMark) {
  Editor E({u"xyz", u"next"});
  E.Manager.SetOverwriteMode(true);
  E.CaretAt(1);
  E.Type(u"Q");
  EXPECT_EQ(E.Text(), u"Qyz|next|");
  // A combining acute accent joins the text instead of replacing "y".
  E.Type(u"\u0301");
  EXPECT_EQ(E.Text(), u"Q\u0301yz|next|");
  // At the end of the paragraph typing inserts; the separator stays.
  E.CaretAt(5);
  // The accent has made the paragraph one longer: "y" is at 3, "z" at 4 and the separator at 5.
  // Overwriting here would join the two paragraphs.
  E.Type(u"AB");
  EXPECT_EQ(E.Text(), u"Q\u0301yzAB|next|");
  // Text that is not typed never overwrites.
  E.CaretAt(1);
  // The first argument says whether the user typed the text. With false, "P" goes in before "Q"
  // although the mode is still on.
  E.Manager.InsertText(false, u"P", false);
  EXPECT_EQ(E.Text(), u"PQ\u0301yzAB|next|");
}

// The selection covers "one" and its separator, four characters. Typed "T" replaces the three
// letters and leaves the break. The text holding U+2029 replaces all four and brings its own
// break, so its tail "b" runs into "two".
TEST(AdvEditInputManagerTyping, ReplacingAWholeParagraphKeepsItsSeparatorUnlessTheTextHasOne) {
  struct Case {
    const char16_t* Inserted;
    bool UserTyped;
    const char16_t* Expected;
  } Cases[] = {
      {u"T", true, u"T|two|"},
      {u"a\u2029b", false, u"a|btwo|"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(String(C.Inserted).size());
    Editor E({u"one", u"two"});
    const uint32_t Original = DocHash(E.Doc);
    // Naming the same paragraph twice selects that one paragraph.
    E.Manager.SelectParagraphs(0, 0);
    EXPECT_EQ(E.Selection(), std::make_pair(1, 4)) << "\"one\" and its separator";
    E.Manager.InsertText(C.UserTyped, C.Inserted, false);
    EXPECT_EQ(E.Text(), C.Expected);
    const uint32_t Edited = DocHash(E.Doc);
    ASSERT_TRUE(E.Undo());
    EXPECT_EQ(DocHash(E.Doc), Original);
    // Undo gives back the selection that was replaced, not just a caret.
    EXPECT_EQ(E.Selection(), std::make_pair(1, 4));
    ASSERT_TRUE(E.Redo());
    EXPECT_EQ(DocHash(E.Doc), Edited);
  }
}

TEST(AdvEditInputManagerTyping, UndoAndTheCaretCoverWhatTheDocumentGained) {
  // CR LF becomes one separator and a NUL ends the text: "a\r\nb\0c" puts in "a", a
  // paragraph break and "b" (three characters, not six).
  const char16_t Raw[] = {u'a', u'\r', u'\n', u'b', 0, u'c'};
  // The length is passed because a construction from the bare pointer would stop at the NUL, and
  // the case would lose its last character before the call.
  const String Pasted(Raw, 6);
  // The caret must advance by what the document gained, not by the length of the input. Pasted has
  // six code units but adds three characters, so the caret goes from 2 to 5. In the second case a
  // lone CR and a lone LF are one separator each: five characters, caret 7.
  struct Case {
    String Text;
    const char16_t* Expected;
    std::pair<int32_t, int32_t> Caret;
  } Cases[] = {
      {Pasted, u"Ha|bello|", {5, 0}},
      {u"x\ry\nz", u"Hx|y|zello|", {7, 0}},
      {u"\r\n", u"H|ello|", {3, 0}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(String(C.Expected)));
    Editor E({u"Hello"});
    const uint32_t Original = DocHash(E.Doc);
    E.CaretAt(2);
    E.Manager.InsertText(false, C.Text, false);
    EXPECT_EQ(E.Text(), C.Expected);
    EXPECT_EQ(E.Selection(), C.Caret);
    const uint32_t Edited = DocHash(E.Doc);
    ASSERT_TRUE(E.Undo());
    EXPECT_EQ(E.Text(), u"Hello|");
    EXPECT_EQ(DocHash(E.Doc), Original);
    EXPECT_EQ(E.Selection(), std::make_pair(2, 0));
    ASSERT_TRUE(E.Redo());
    EXPECT_EQ(DocHash(E.Doc), Edited);
    EXPECT_EQ(E.Selection(), C.Caret);
  }
}

// "big" fills 1 to 3, so caret 4 is the border between the two runs. "X" lands at 4 and must have
// size 30, not 10.
TEST(AdvEditInputManagerTyping, TypedTextTakesTheAttributesOfTheTextOnItsLeft) {
  TaeTextData Doc;
  AddParagraph(Doc, {{u"big", 30}, {u"small", 10}});
  AddParagraph(Doc, {{u"first", 20}, {u"rest", 14}});
  TaeTextFormatterWin F;
  F.Format(Doc, 1000.0f);
  TaeInputManager M;
  M.Attach(&Doc, &F, false);
  // Offset 0 of "small" is the end of "big": typing continues the big run.
  M.SetSelection(4, 0);
  M.InsertText(true, u"X", false);
  EXPECT_FLOAT_EQ(Doc.GetAttributesAtPos(4)->Size(), 30);
  // The start of a paragraph takes its first run.
  M.SetSelection(Doc.GetCharIndexForParagraph(1), 0);
  M.InsertText(true, u"Y", false);
  // The index is asked for again because "X" has pushed the second paragraph from 10 to 11. "Y" is
  // now its first character and has size 20 from "first", since no text of that paragraph is on
  // its left.
  EXPECT_FLOAT_EQ(Doc.GetAttributesAtPos(Doc.GetCharIndexForParagraph(1))->Size(), 20);
}

// A document of runs of template styles; text from outside or of another style is restyled.
TEST(AdvEditInputManagerTyping, InsertedDocumentsAreScrubbedAsTheirSourceAsks) {
  // Builds a one-paragraph document whose font, size and style all differ from the text at the
  // caret, so whatever survives the insertion can be told apart.
  auto Source = [](bool Outside, int32_t Style) {
    auto D = std::make_unique<TaeTextData>();
    AddParagraph(*D, {{u"pasted", 40}});
    TaeTextAttributes* A = D->Paragraphs(0)->RunAttributeList().GetRunAttributes(0);
    A->SetFont(u"DejaVu Serif");
    A->SetColor(0x0000FF);
    A->SetTemplateStyle(Style);
    D->SetExternalFormattedTextSource(Outside);
    return D;
  };
  struct Case {
    bool Outside, Scrub, MixValid;
    bool KeepsFont;
    int32_t ExpectedStyle;
  } Cases[] = {
      {true, true, true, false, 5},    // outside text, scrubbed: caret font and style
      {true, false, true, true, 5},    // outside text kept: only the style changes
      {false, true, false, false, 5},  // our own text of a refused style mix
      {false, true, true, true, 3},    // our own text of an accepted mix stays
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Outside << C.Scrub << C.MixValid);
    Editor E({u"Hello"});
    E.CaretAt(2);
    E.Manager.CaretTextAttributes().SetTemplateStyle(5);
    E.Manager.SetScrubExternalFonts(C.Scrub);
    int Asked = 0;
    // Asked just for text that is not marked as external, once per insertion here. The answer
    // decides whether the source style 3 may stay beside the caret's style 5. A refusal turns the
    // text to style 5.
    E.Manager.OnIsValidTemplateStyleMix = [&](TObject*, uint32_t Target, uint32_t SourceStyle, bool& Valid) {
      ++Asked;
      EXPECT_EQ(Target, 5u);
      EXPECT_EQ(SourceStyle, 3u);
      Valid = C.MixValid;
    };
    E.Manager.InsertTextData(*Source(C.Outside, 3), false);
    // The inserted paragraph brings its separator, which splits "Hello" after "H". Position 3 is
    // therefore the "a" of "pasted".
    EXPECT_EQ(E.Text(), u"Hpasted|ello|");
    const TaeTextAttributes* A = E.Doc.GetAttributesAtPos(3);
    EXPECT_EQ(A->TemplateStyle(), C.ExpectedStyle);
    EXPECT_EQ(A->Font() == u"DejaVu Serif", C.KeepsFont);
    // Font and size are kept or dropped together, hence the one flag for both.
    EXPECT_EQ(A->Size() == 40, C.KeepsFont);
    EXPECT_EQ(Asked, C.Outside ? 0 : 1);
    ASSERT_TRUE(E.Undo());
    EXPECT_EQ(E.Text(), u"Hello|");
  }
}

TEST(AdvEditInputManagerTyping, RichTextIsInsertedThroughTheReaderAndBadInputInsertsNothing) {
  Editor E({u"Hello"});
  TaeTextData Rich;
  AddParagraph(Rich, {{u"bold", 12}});
  Rich.Paragraphs(0)->RunAttributeList().GetRunAttributes(0)->SetBold(true);
  E.CaretAt(6);
  // The second argument asks for the inserted text to be selected. No paragraph break is added at
  // the end, so "bold" joins the line of "Hello" at 6 to 9.
  E.Manager.InsertRTF(Rich.RTF(), true);
  EXPECT_EQ(E.Text(), u"Hellobold|");
  EXPECT_TRUE(E.Doc.GetAttributesAtPos(7)->IsBold());
  EXPECT_EQ(E.Selection(), std::make_pair(6, 4)) << "the inserted text is selected";
  EXPECT_EQ(E.Host.Stack->UndoCaption(), u"Insert Text Data (low)");
  ASSERT_TRUE(E.Undo());
  EXPECT_EQ(E.Text(), u"Hello|");

  // Nothing readable: no change, no step; the caret stays.
  const size_t Sequences = E.Host.SequenceCount();
  // An empty string, a group that is never closed, and closing braces without an opening one. None
  // of them may leave an empty step on the stack.
  for (const String& Bad : {String(u""), String(u"{\\rtf1"), String(u"}}}{\\*\\x")}) {
    E.Manager.InsertRTF(Bad, false);
    EXPECT_EQ(E.Text(), u"Hello|");
  }
  EXPECT_EQ(E.Host.SequenceCount(), Sequences);

  // The paste events take over when assigned.
  String Seen;
  // With a handler assigned, PasteRTF passes on the text and the flag and inserts nothing itself,
  // so the document stays as it was.
  E.Manager.OnPasteRTF = [&](TObject*, const String& RTF, TaePasteFlag Flag, bool) {
    Seen = RTF;
    EXPECT_EQ(Flag, pfSource);
  };
  E.Manager.PasteRTF(u"{\\rtf1 x}", pfSource, false);
  EXPECT_EQ(Seen, u"{\\rtf1 x}");
  EXPECT_EQ(E.Text(), u"Hello|");
}

// "Hello" and its separator make a length of 6. The tag starts at 6, so 7 is inside it and closed
// to editing, while 1 is still plain text.
TEST(AdvEditInputManagerTyping, TagsAreInsertedAsOneUndoableSpan) {
  Editor E({u"Hello"});
  E.CaretAt(6);
  E.Manager.InsertTag(u"Name", u"{tag}");
  EXPECT_EQ(E.Host.Stack->UndoCaption(), u"Insert Tag");
  const int32_t Length = E.Doc.TextLength();
  EXPECT_GT(Length, 6);
  EXPECT_FALSE(E.Manager.PositionIsEditable(7)) << "the tag's characters";
  EXPECT_TRUE(E.Manager.PositionIsEditable(1));
  ASSERT_TRUE(E.Undo());
  EXPECT_EQ(E.Text(), u"Hello|");
  ASSERT_TRUE(E.Redo());
  // Redo must bring back the whole tag, so the length is compared with the one noted after the
  // first insertion.
  EXPECT_EQ(E.Doc.TextLength(), Length);
}

// The four paragraphs start at 1, 6, 10 and 14, and the last separator is at 19.
TEST(AdvEditInputManagerTyping, SelectionCommandsAndTexts) {
  Editor E({u"zero", u"one", u"two", u"three"});
  // The anchor on the first paragraph named, the caret on the second.
  E.Manager.SelectParagraphs(3, 1);
  const int32_t P1 = E.Doc.GetCharIndexForParagraph(1);
  // From 6 up to 14 + 5 = 19, a length of 13. The final separator is left out, unlike the break of
  // an inner paragraph.
  EXPECT_EQ(E.Selection(), std::make_pair(P1, E.Doc.GetCharIndexForParagraph(3) + 5 - P1));
  EXPECT_EQ(E.Manager.CaretTextPos().TextDataCharIndex(), P1) << "the caret at the start of paragraph 1";
  EXPECT_EQ(E.Manager.SelectedTextPlain(false).substr(0, 3), u"one");

  EXPECT_FALSE(E.Manager.IsAllSelected());
  E.Manager.SelectAll();
  EXPECT_TRUE(E.Manager.IsAllSelected());
  E.Manager.MoveLeftAndModifySelection();
  EXPECT_FALSE(E.Manager.IsAllSelected());

  E.Manager.SetSelection(6, 3);
  EXPECT_EQ(E.Manager.SelectedText(false), u"one");
  TaeTextData Back;
  // Sends the selection through RTF and back, to check that the written text can be read again.
  TaeRTFParser().RTFToTextData(E.Manager.SelectedRTF(false), &Back, nullptr, nullptr);
  EXPECT_EQ(Back.Paragraphs(0)->TextNoObjs().substr(0, 3), u"one");
  E.CaretAt(2);
  EXPECT_EQ(E.Manager.SelectedText(false), u"");
}

TEST(AdvEditInputManagerTyping, PositionQueries) {
  TaeTextData Doc;
  AddParagraph(Doc, {{u"v3 text", 12}});
  AddParagraph(Doc, {{u"hidden", 12}});
  // The two splits cut out a run for the digit alone. Without them the superscript would apply to
  // the whole paragraph and position 1 would be raised too.
  Doc.Paragraphs(0)->RunAttributeList().Split(2);
  Doc.Paragraphs(0)->RunAttributeList().Split(3);
  Doc.GetAttributesAtPos(2)->SetSuperscript(true);  // "3"
  Doc.Paragraphs(1)->SetWYSIWYGHidden(true);
  TaeTextFormatterWin F;
  F.Format(Doc, 1000.0f);
  TaeInputManager M;
  M.Attach(&Doc, &F, false);
  EXPECT_TRUE(M.PositionIsSuperSubNumber(2));
  EXPECT_FALSE(M.PositionIsSuperSubNumber(1)) << "not raised";
  const int32_t Hidden = Doc.GetCharIndexForParagraph(1);
  // Holds for whichever mode the formatter starts in. The explicit modes below then test both
  // answers: a hidden paragraph is closed to editing in fmWYSIWYG and open in fmOutline.
  EXPECT_EQ(M.PositionIsEditable(Hidden), F.FormatMode() != fmWYSIWYG);
  F.SetFormatMode(fmWYSIWYG);
  EXPECT_FALSE(M.PositionIsEditable(Hidden));
  F.SetFormatMode(fmOutline);
  EXPECT_TRUE(M.PositionIsEditable(Hidden));
}

}  // namespace
