// The input manager's undo steps on the real undo stack, with editors of real formatted
// documents.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "AdvEditUndoHost.h"
#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditInputManager.h"
#include "KV.AdvEditTextData.h"
#include "KV.UndoStack.h"

namespace {

using THost = aetest::TUndoHost;

// One document with its formatter and input manager, plus counters for the events fired. The
// manager is given pointers to the other two, so it is declared last and destroyed first. The
// handlers capture this, so a copied or moved Editor would still count into the old object.
struct Editor {
  TaeTextData Doc;
  TaeTextFormatterWin Formatter;
  TaeInputManager Manager;
  int CaretMoves = 0, SelChanges = 0, TextChanges = 0, Completions = 0;

  // An empty list leaves the document without paragraphs, while leaving out the argument gives the
  // two default ones. Their text fills 1 to 24: eleven letters and a separator each.
  explicit Editor(std::initializer_list<String> Paragraphs = {u"Hello world", u"Second line"}) {
    TaeTextAttributes A;
    A.SetFont(u"Liberation Sans");
    A.SetSize(12);
    for (const String& T : Paragraphs) {
      TaeRawParagraph* P = Doc.NewParagraph(-1, paNew);
      P->AppendText(T, &A, false);
      P->RunAttributeList().GetRunAttributes(0)->Assign(A);
    }
    // Formats before attaching, so the manager starts with a laid-out document. The handlers come
    // after Attach, so nothing fired by it is counted.
    Formatter.Format(Doc, 1000.0f);
    Manager.Attach(&Doc, &Formatter, false);
    Manager.OnCaretMove = [this](TObject*) { ++CaretMoves; };
    Manager.OnSelChange = [this](TObject*) { ++SelChanges; };
    Manager.OnTextChange = [this](TObject*) { ++TextChanges; };
    Manager.OnAfterUndoSeqComplete = [this](TObject*) { ++Completions; };
  }
  // The start counts from 1. A length of 0 means a bare caret before that position.
  std::pair<int32_t, int32_t> Selection() const {
    int32_t Start = 0, Length = 0;
    Manager.GetSelection(Start, Length);
    return {Start, Length};
  }
  // Called right before the action under test, so that the setup's own events do not count.
  void ResetCounts() { CaretMoves = SelChanges = TextChanges = Completions = 0; }
};

TEST(AdvEditInputManagerUndo, NothingIsLoggedWithoutAnIdOrWhileDisabled) {
  THost Host;
  Editor E;
  // The stack is real but the id is empty. The caret still moves, yet no action is logged and the
  // change flag stays off.
  E.Manager.SetUndoStack(Host.Stack, TGUID());
  E.Manager.CaretMoveToStart();
  E.Manager.SetSelection(3, 4);
  EXPECT_EQ(E.Selection(), std::make_pair(3, 4)) << "the moves themselves happen";
  EXPECT_EQ(Host.Stack->ActionCount(), 0);
  EXPECT_FALSE(E.Manager.TextDataInputChangeUndoFlag());

  Host.Add(E.Manager);
  // Disabling nests: two calls need two EnableUndoLog calls. After the first one the count is
  // still 1, so the move to the end goes unlogged.
  E.Manager.DisableUndoLog();
  E.Manager.DisableUndoLog();
  E.Manager.EnableUndoLog();
  E.Manager.CaretMoveToEnd();
  EXPECT_EQ(Host.Stack->ActionCount(), 0);
  E.Manager.EnableUndoLog();
  E.Manager.EnableUndoLog();  // the count stops at 0
  E.Manager.CaretMoveToStart();
  EXPECT_GT(Host.Stack->ActionCount(), 0);
  EXPECT_TRUE(E.Manager.TextDataInputChangeUndoFlag());
}

// Both editors write to one stack. Plain caret moves share a sequence even across editors, whereas
// a change between moving and extending the selection starts a new one.
TEST(AdvEditInputManagerUndo, CaretMovesOfOneKindMergeAndTheClosingSignalMovesToTheEnd) {
  THost Host;
  Editor A, B;
  Host.Add(A.Manager);
  Host.Add(B.Manager);

  // Header, the flag step, the opening signal, the caret before and after, the closing signal.
  A.Manager.CaretMoveToStart();
  EXPECT_EQ(Host.Stack->ActionCount(), 6);
  EXPECT_EQ(Host.Stack->UndoCaption(), u"Move Cursor");
  // Two caret steps are added and the closing signal is shifted behind them, so the count goes
  // from 6 to 8, not 9.
  A.Manager.CaretMoveToEnd();  // two caret steps more; the closing signal moves to the end
  EXPECT_EQ(Host.Stack->ActionCount(), 8);
  // The other editor's plain moves join the same sequence, with its own signals and flag step.
  B.Manager.CaretMoveToStart();
  EXPECT_EQ(Host.SequenceCount(), 1u);
  A.Manager.CaretMoveToStart();
  EXPECT_EQ(Host.SequenceCount(), 1u);

  // Extending the selection opens a "Selection" sequence, and further extensions join it.
  A.Manager.SetSelection(2, 0);
  // Taken after the plain move, which still belonged to the first sequence.
  const int32_t Before = Host.Stack->ActionCount();
  A.Manager.NavTextEnd(true);
  EXPECT_EQ(Host.SequenceCount(), 2u);
  EXPECT_EQ(Host.Stack->UndoCaption(), u"Selection");
  // No flag step this time, because A's first move has already set its change flag. That makes
  // five actions where the first sequence had six.
  EXPECT_EQ(Host.Stack->ActionCount(), Before + 5);  // header, opening signal, two caret steps, closing signal
  A.Manager.NavTextStart(true);
  EXPECT_EQ(Host.SequenceCount(), 2u);
  // A plain move after it is a new sequence again.
  A.Manager.SetSelection(4, 0);
  EXPECT_EQ(Host.SequenceCount(), 3u);
  EXPECT_EQ(Host.Stack->UndoCaption(), u"Move Cursor");
}

// Undo and redo of a sequence restore the selection in the manager and in the formatter, and fire
// each event once, however many steps the sequence holds.
TEST(AdvEditInputManagerUndo, UndoAndRedoGiveBackTheSelectionAndFireOnce) {
  THost Host;
  Editor E;
  Host.Add(E.Manager);
  E.Manager.SetSelection(3, 0);
  E.Manager.NavTextEnd(true);  // "Selection": from 3 to the end, the last separator included
  const auto Selected = E.Selection();
  // From 3 through 24, both ends included, is 22 characters.
  ASSERT_EQ(Selected, std::make_pair(3, 22));

  E.ResetCounts();
  ASSERT_TRUE(Host.Stack->Undo());
  EXPECT_EQ(E.Selection(), std::make_pair(3, 0));
  EXPECT_FALSE(E.Manager.SelectionExists());
  EXPECT_EQ(E.Completions, 1);
  EXPECT_EQ(E.TextChanges, 1);
  EXPECT_EQ(E.CaretMoves, 1);
  EXPECT_EQ(E.SelChanges, 1);
  int32_t First = 0, Last = 0;
  E.Formatter.GetSelectionCharsForRenderer(First, Last);
  // -1 is what the formatter reports when nothing is selected.
  EXPECT_EQ(First, -1) << "the renderer selection goes too";

  E.ResetCounts();
  ASSERT_TRUE(Host.Stack->Redo());
  EXPECT_EQ(E.Selection(), Selected);
  EXPECT_EQ(E.Completions, 1);
  E.Formatter.GetSelectionCharsForRenderer(First, Last);
  // The formatter's range names its first and last character, so start 3 with length 22 comes back
  // as 3 and 24.
  EXPECT_EQ(std::make_pair(First, Last), std::make_pair(3, 24));

  // Undo of the first sequence: there was no caret before it, which saves as the start.
  ASSERT_TRUE(Host.Stack->Undo());
  // The first of the two undos takes back the "Selection" sequence, this one the initial
  // SetSelection, which is also where the flag step was logged.
  ASSERT_TRUE(Host.Stack->Undo());
  EXPECT_EQ(E.Selection(), std::make_pair(1, 0));
  EXPECT_FALSE(E.Manager.TextDataInputChangeUndoFlag()) << "the first step set the flag; undoing it clears it";
  ASSERT_TRUE(Host.Stack->Redo());
  EXPECT_TRUE(E.Manager.TextDataInputChangeUndoFlag());
  EXPECT_EQ(E.Selection(), std::make_pair(3, 0));
}

// Setting and resetting the flag are logged steps, so undo gives back the value from before the
// step, whichever way it went.
TEST(AdvEditInputManagerUndo, TheChangeFlagFollowsUndoAndRedoOfItsReset) {
  THost Host;
  Editor E;
  Host.Add(E.Manager);
  E.Manager.CaretMoveToStart();
  ASSERT_TRUE(E.Manager.TextDataInputChangeUndoFlag());
  // A host resets the flag inside a sequence of its own.
  Host.Stack->BeginEventSequence(Host.FID, u"Store", u"host");
  // Done while the host's sequence is open, which makes the reset a step of that sequence. Undoing
  // "Store" therefore turns the flag on again.
  E.Manager.ResetTextDataInputChangeUndoFlag();
  Host.Stack->EndEventSequence();
  EXPECT_FALSE(E.Manager.TextDataInputChangeUndoFlag());
  ASSERT_TRUE(Host.Stack->Undo());
  EXPECT_TRUE(E.Manager.TextDataInputChangeUndoFlag());
  ASSERT_TRUE(Host.Stack->Redo());
  EXPECT_FALSE(E.Manager.TextDataInputChangeUndoFlag());
  // The next logged step sets it again.
  E.Manager.CaretMoveToEnd();
  EXPECT_TRUE(E.Manager.TextDataInputChangeUndoFlag());
}

TEST(AdvEditInputManagerUndo, TheAddedEndParagraphMovesBetweenDocumentAndStep) {
  THost Host;
  // The list is spelled out because a plain Editor E would start with the two default paragraphs.
  Editor E(std::initializer_list<String>{});
  Host.Add(E.Manager);
  ASSERT_TRUE(E.Manager.BeginUndoSeq(false, u"test-edit", u"Edit"));
  // Adds the paragraph that the empty document lacks. The surrounding BeginUndoSeq and EndUndoSeq
  // make it a step that can be undone.
  E.Manager.CheckParagraph(true);
  E.Manager.EndUndoSeq();
  ASSERT_EQ(E.Doc.ParagraphCount(), 1);
  {
    // Writes into the paragraph behind the undo log's back. A redo that built a new paragraph
    // would come back without "kept", so the text proves that the step holds on to the removed
    // paragraph itself.
    TaeTextAttributes A;
    E.Doc.Paragraphs(0)->AppendText(u"kept", &A, false);
  }

  ASSERT_TRUE(Host.Stack->Undo());
  EXPECT_EQ(E.Doc.ParagraphCount(), 0);
  ASSERT_TRUE(Host.Stack->Redo());
  ASSERT_EQ(E.Doc.ParagraphCount(), 1);
  EXPECT_EQ(E.Doc.Paragraphs(0)->Text(), u"kept\u2029") << "the same paragraph comes back";
  EXPECT_TRUE(E.Formatter.Formatted());
}

TEST(AdvEditInputManagerUndo, WrongStepsAndBadNestingRaise) {
  THost Host;
  Editor E;
  Host.Add(E.Manager);
  // Runs a call and gives back the exception's text, or "(none)" when nothing was raised, so that
  // a missing exception shows up as an ordinary mismatch.
  auto Message = [](const std::function<void()>& F) {
    try {
      F();
    } catch (const Exception& X) {
      return X.Message();
    }
    return String(u"(none)");
  };
  // A step of another object, and a step of this editor that is not the input manager's.
  Ref<IkvUndoAction> Foreign = TaeInputManager::CreateInputManagerUndoAction(TGUID::NewGuid(), u"x");
  EXPECT_EQ(Message([&] { E.Manager.Undo(Foreign); }), u"Incorrect undo object");
  // Carries the right id but is a property step, so the id alone is not enough to be accepted.
  Ref<IkvUndoAction> Plain = CreateUndoActionPropSet(E.Manager.UndoObjectID(), u"x");
  EXPECT_EQ(Message([&] { E.Manager.Redo(Plain); }), u"Incorrect undo object");
  EXPECT_FALSE(TaeInputManager::IsInputManagerUndoAction(Plain));

  // Undo while this editor logs a sequence.
  Ref<IkvUndoAction> Own = TaeInputManager::CreateInputManagerUndoAction(E.Manager.UndoObjectID(), u"x");
  E.Manager.BeginUndoSeq(false, u"test-edit", u"Edit");
  // The same step is refused here and merely answered with false once the sequence is closed, so
  // it is the open sequence that raises.
  EXPECT_EQ(Message([&] { E.Manager.Undo(Own); }), u"Can't process an undo action while we are logging a sequence");
  E.Manager.EndUndoSeq();
  EXPECT_FALSE(E.Manager.Undo(Own)) << "an unknown kind answers false";
  // An end without a begin must raise and still leave the nesting count usable. The caret move
  // below would not be logged if this call or one of the refused undos had unbalanced it.
  EXPECT_EQ(Message([&] { E.Manager.EndProcessUndoAction(); }), u"Unbalanced Begin/EndProcessUndoAction");
  // The count is whole again: logging works.
  E.Manager.CaretMoveToStart();
  EXPECT_GT(Host.Stack->ActionCount(), 0);
}

}  // namespace

namespace {

// The paragraph texts, each with its separator.
String Raw(const TaeTextData& D) {
  String R;
  for (int32_t K = 0; K < D.ParagraphCount(); ++K) R += D.Paragraphs(K)->Text();
  return R;
}

// Starts from the same value on each call, so hashes taken at different times can be compared. The
// tests use it to see changes that the plain text would not show, such as a lost list level.
uint32_t Hash(const TaeTextData& D) {
  uint32_t H = 2166136261u;
  D.UpdateFNVHash(H);
  return H;
}

// "First" fills 1 to 5, its separator is 6 and "Second" starts at 7. Backspace from 7 removes the
// separator, and the caret ends at 6.
TEST(AdvEditInputManagerDelete, BackspaceJoinsParagraphsAndUndoRestoresBothWithAttributes) {
  THost Host;
  Editor E({u"First", u"Second"});
  Host.Add(E.Manager);
  // Gives the second paragraph an attribute of its own, which undo has to restore along with the
  // break.
  E.Doc.Paragraphs(1)->ParagraphAttributes().SetListLevel(2);
  E.Manager.DoReformatExt(false);
  const uint32_t Before = Hash(E.Doc);
  E.Manager.CaretMoveToParagraph(1);
  // Leaves the caret move out of the counts, so the single text change below is the Backspace's.
  E.ResetCounts();
  E.Manager.BackspaceByDecomposing();
  ASSERT_EQ(E.Doc.ParagraphCount(), 1);
  EXPECT_EQ(Raw(E.Doc), u"FirstSecond\u2029");
  EXPECT_EQ(E.Selection(), std::make_pair(6, 0)) << "the caret stays at the join";
  EXPECT_EQ(E.TextChanges, 1);
  const uint32_t Joined = Hash(E.Doc);
  EXPECT_EQ(Host.Stack->UndoCaption(), u"Delete Text");

  ASSERT_TRUE(Host.Stack->Undo());
  ASSERT_EQ(E.Doc.ParagraphCount(), 2);
  EXPECT_EQ(Hash(E.Doc), Before);
  EXPECT_EQ(E.Doc.Paragraphs(1)->ParagraphAttributes().ListLevel(), 2);
  EXPECT_EQ(E.Selection(), std::make_pair(7, 0));
  ASSERT_TRUE(Host.Stack->Redo());
  EXPECT_EQ(Hash(E.Doc), Joined);
  EXPECT_EQ(E.Selection(), std::make_pair(6, 0));

  // Backspace at the very start and Delete at the end of the last paragraph do nothing.
  E.Manager.CaretMoveToStart();
  E.Manager.BackspaceByDecomposing();
  E.Manager.CaretMoveToEnd();
  E.Manager.Delete();
  EXPECT_EQ(Hash(E.Doc), Joined);
}

TEST(AdvEditInputManagerDelete, CodeUnitsClustersAndSurrogatePairs) {
  struct Case {
    const char* Name;
    String Text;
    int32_t Caret;  // caret before this position
    void (TaeInputManager::*Command)();
    String Expected;
    int32_t ExpectedCaret;
  };
  // From caret 4, BackspaceByDecomposing takes the accent alone and stops at 3, while
  // BackspaceWholeCharacter takes "e" and accent and stops at 2. Delete also takes the full
  // cluster. A surrogate pair goes as a whole with all three commands, since half of one would not
  // be valid text.
  const Case Cases[] = {
      {"backspace leaves the base letter", u"ae\u0301x", 4, &TaeInputManager::BackspaceByDecomposing, u"aex", 3},
      {"whole-character backspace", u"ae\u0301x", 4, &TaeInputManager::BackspaceWholeCharacter, u"ax", 2},
      {"delete takes the cluster", u"ae\u0301x", 2, &TaeInputManager::Delete, u"ax", 2},
      {"backspace takes the pair", u"a\U0001F600b", 4, &TaeInputManager::BackspaceByDecomposing, u"ab", 2},
      {"whole-character pair", u"a\U0001F600b", 4, &TaeInputManager::BackspaceWholeCharacter, u"ab", 2},
      {"delete takes the pair", u"a\U0001F600b", 2, &TaeInputManager::Delete, u"ab", 2},
      {"plain backspace", u"abc", 3, &TaeInputManager::BackspaceByDecomposing, u"ac", 2},
      {"plain delete", u"abc", 1, &TaeInputManager::Delete, u"bc", 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    THost Host;
    Editor E({C.Text});
    Host.Add(E.Manager);
    const uint32_t Before = Hash(E.Doc);
    E.Manager.SetSelection(C.Caret, 0);
    (E.Manager.*C.Command)();
    EXPECT_EQ(Raw(E.Doc), C.Expected + u"\u2029");
    EXPECT_EQ(E.Selection(), std::make_pair(C.ExpectedCaret, 0));
    ASSERT_TRUE(Host.Stack->Undo());
    EXPECT_EQ(Hash(E.Doc), Before);
    EXPECT_EQ(E.Selection(), std::make_pair(C.Caret, 0));
  }
}

// The runs lie at 1-2 "ab", 3-5 "TAG", 6-7 "cd", 8-11 "LOCK" and 12-13 "ef". The carets below are
// the borders of the tag and of the locked span.
TEST(AdvEditInputManagerDelete, TagsGoWholeAndLockedTextRefuses) {
  THost Host;
  Editor E(std::initializer_list<String>{});
  TaeTextAttributes A;
  A.SetFont(u"Liberation Sans");
  TaeRawParagraph* P = E.Doc.NewParagraph(-1, paNew);
  P->AppendText(u"ab", &A, false);
  P->RunAttributeList().GetRunAttributes(0)->Assign(A);
  P->AppendText(u"TAG", &A, itTagText, u"{tag-1}", u"{tag-1}");
  P->AppendText(u"cd", &A, false);
  P->AppendText(u"LOCK", &A, itGenericText, u"{lock-1}", u"");
  P->AppendText(u"ef", &A, false);
  E.Manager.DoReformatExt(false);
  Host.Add(E.Manager);
  const uint32_t Before = Hash(E.Doc);

  E.Manager.SetSelection(6, 0);  // right after the tag
  // One key press removes all three characters of the tag, so the caret goes from 6 to 3.
  E.Manager.BackspaceByDecomposing();
  EXPECT_EQ(Raw(E.Doc), u"abcdLOCKef\u2029");
  EXPECT_EQ(E.Selection(), std::make_pair(3, 0));
  ASSERT_TRUE(Host.Stack->Undo());
  EXPECT_EQ(Hash(E.Doc), Before);
  E.Manager.SetSelection(3, 0);  // right before it
  E.Manager.Delete();
  EXPECT_EQ(Raw(E.Doc), u"abcdLOCKef\u2029");
  ASSERT_TRUE(Host.Stack->Undo());

  // Next to the locked span: nothing happens and the caret stays.
  E.Manager.SetSelection(12, 0);
  // 12 is right behind "LOCK" and 8 right before it. Both keys must leave the text alone and must
  // not leave a selection behind.
  E.Manager.BackspaceByDecomposing();
  E.Manager.SetSelection(8, 0);
  E.Manager.Delete();
  EXPECT_EQ(Hash(E.Doc), Before);
  EXPECT_EQ(E.Selection(), std::make_pair(8, 0));
  EXPECT_FALSE(E.Manager.SelectionExists());
}

// The text is 11 + 1 + 6 + 1 = 19 characters long, separators included.
TEST(AdvEditInputManagerDelete, SelectionsRepeatsAndTheFinalLineBreak) {
  THost Host;
  Editor E({u"Hello world", u"Second"});
  Host.Add(E.Manager);
  const uint32_t Before = Hash(E.Doc);

  // Everything selected: Backspace keeps the final line break.
  E.Manager.CaretMoveToStart();
  E.Manager.NavTextEnd(true);
  // The selection includes the last separator, but the document must keep one paragraph for the
  // caret to stand in, so that separator survives.
  E.Manager.BackspaceByDecomposing();
  EXPECT_EQ(Raw(E.Doc), u"\u2029");
  EXPECT_TRUE(E.Manager.CaretValid());
  EXPECT_EQ(Host.Stack->UndoCaption(), u"Delete Text");
  ASSERT_TRUE(Host.Stack->Undo());
  EXPECT_EQ(Hash(E.Doc), Before);
  EXPECT_EQ(E.Selection(), std::make_pair(1, 19)) << "the selection comes back";

  // Three Backspaces are one step to undo.
  E.Manager.SetSelection(6, 0);
  const size_t Sequences = Host.SequenceCount();
  // Removes positions 5, 4 and 3, turning "Hello" into "He". The repeats join one sequence, so a
  // single undo restores all three letters.
  for (int K = 0; K < 3; ++K) E.Manager.BackspaceByDecomposing();
  EXPECT_EQ(Raw(E.Doc), u"He world\u2029Second\u2029");
  EXPECT_EQ(Host.SequenceCount(), Sequences + 1);
  ASSERT_TRUE(Host.Stack->Undo());
  EXPECT_EQ(Hash(E.Doc), Before);

  // Read-only for the keys.
  E.Manager.SetDisallowUserEdit(true);
  E.Manager.BackspaceByDecomposing();
  E.Manager.Delete();
  EXPECT_EQ(Hash(E.Doc), Before);
}

}  // namespace

namespace {

// The words start at 1, 5, 9 and 15, and the paragraph's separator is at 19. The line start is
// also the paragraph start here, because the text fits on one line.
TEST(AdvEditInputManagerDelete, WordsLinesAndParagraphEndsEachUndoInOneStep) {
  struct Case {
    const char* Name;
    int32_t SelStart, SelLength;  // the caret ends up at the selection's end
    void (TaeInputManager::*Command)();
    String Expected;
    String Caption;
  };
  // Word back from 10 takes just the "t" at 9. With 1 to 11 selected the caret is at 12, and "thr"
  // goes while the rest of the selection stays. Word forward from 5 takes "two" and the space
  // after it.
  const Case Cases[] = {
      {"word back from inside a word", 10, 0, &TaeInputManager::DeleteWordBackward, u"one two hree four",
       u"Delete Word"},
      {"word back ignores the selection", 1, 11, &TaeInputManager::DeleteWordBackward, u"one two ee four",
       u"Delete Word"},
      {"word forward", 5, 0, &TaeInputManager::DeleteWordForward, u"one three four", u"Delete Word"},
      {"to the start of the line", 9, 0, &TaeInputManager::DeleteToBeginningOfLine, u"three four",
       u"Delete to Beginning of Line"},
      {"to the end of the paragraph", 9, 0, &TaeInputManager::DeleteToEndOfParagraph, u"one two ",
       u"Delete to End of Paragraph"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    THost Host;
    Editor E({u"one two three four", u"next"});
    Host.Add(E.Manager);
    const uint32_t Before = Hash(E.Doc);
    E.Manager.SetSelection(C.SelStart, C.SelLength);
    // Counted after the selection is set, so the one extra sequence is the command's own.
    const size_t Sequences = Host.SequenceCount();
    (E.Manager.*C.Command)();
    EXPECT_EQ(Raw(E.Doc), C.Expected + u"\u2029next\u2029");
    EXPECT_EQ(Host.Stack->UndoCaption(), C.Caption);
    EXPECT_EQ(Host.SequenceCount(), Sequences + 1);
    ASSERT_TRUE(Host.Stack->Undo());
    EXPECT_EQ(Hash(E.Doc), Before);
  }

  // At the end of a paragraph there is nothing to delete: its break stays.
  THost Host;
  Editor E({u"one", u"two"});
  Host.Add(E.Manager);
  // 4 is directly before the separator of "one". Deleting the break here would join the
  // paragraphs, which this command does not do.
  E.Manager.SetSelection(4, 0);
  E.Manager.DeleteToEndOfParagraph();
  EXPECT_EQ(Raw(E.Doc), u"one\u2029two\u2029");
}

}  // namespace
