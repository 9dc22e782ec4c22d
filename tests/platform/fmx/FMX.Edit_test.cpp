/*
 * Drives a TEdit as a user would: keys, mouse and focus changes go through the scene's control
 * list, and the tests then read back text, selection, caret, clipboard, events and pixels. The
 * fixture builds a focused edit for each test, and the Start, Press and Type helpers set a known
 * state and feed it input. Larger sets of cases sit in tables that run one after another on the
 * same edit, so a case has to reset what the one before it left. Offsets and lengths count UTF-16
 * units, not visible characters.
 */
#include "FMX.Edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FMX.Edit.Style.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "TestPixels.h"
#include "TestScene.h"

using lmrtest::PaintScene;
using lmrtest::PixelAt;
using lmrtest::TTestScene;

namespace {

// One key press. The helpers fill either Key (a virtual key or shortcut letter) or Char (typed
// text) and leave the other at 0.
struct TKey {
  uint16_t Key = 0;
  char16_t Char = 0;
  TShiftState Shift;
};

TKey K(uint16_t Key, TShiftState Shift = {}) { return {Key, 0, Shift}; }
TKey Ch(char16_t C) { return {0, C, {}}; }
const TShiftState Sh{ssShift};
const TShiftState Ctrl{ssCtrl};
const TShiftState CtrlSh{ssCtrl, ssShift};

class EditTest : public ::testing::Test {
 protected:
  // The order matters: the style classes are registered before the edit exists, the edit joins the
  // scene before Prepare, and focus comes last so that key presses reach it.
  void SetUp() override {
    RegisterFmxEditStyleClasses();
    Edit = new TEdit(nullptr);
    Edit->SetBounds(10, 10, 300, 24);
    Edit->SetParent(&Scene);
    Prepare();
    Edit->SetFocus();
  }
  // The style is set through a static call and would outlive the fixture, so it is reset here for
  // the next test.
  void TearDown() override { TStyleManager::SetStyle(nullptr); }

  void Prepare() { Scene.Controls.PaintRects(nullptr, {}); }
  // Gives null if the edit's presentation is of another class; the tests that use the result do
  // not check it.
  TStyledEdit* Presentation() { return dynamic_cast<TStyledEdit*>(Edit->Presentation()); }
  // Sends the key to the scene's controls rather than to the edit, so focus decides who receives
  // it.
  void Press(const TKey& Key) {
    uint16_t Code = Key.Key;
    char16_t C = Key.Char;
    Scene.Controls.KeyDown(Code, C, Key.Shift);
  }
  // Presses one key per UTF-16 unit, so a surrogate pair in S would arrive as two presses.
  void Type(const String& S) {
    for (char16_t C : S) Press(Ch(C));
  }
  // Sets the text first because Caret is an offset into it, then an empty selection there. SetText
  // also clears the undo history, so what follows starts with nothing to undo.
  void Start(const String& Text, int32_t Caret) {
    Edit->SetText(Text);
    Edit->Model()->SetSelection(Caret, 0, Caret);
  }

  // Declared before Scene, so the fake platform is built first and destroyed after the scene.
  TFakePlatform Platform;
  TTestScene Scene;
  TEdit* Edit = nullptr;
};

// Combining marks, a surrogate pair, an unpaired surrogate and Hebrew through the keys.
TEST_F(EditTest, EditingKeysMoveAndDeleteByClusterAndWord) {
  // SelStart is the end where the selection began and SelLength is signed: from 3, two Shift+Left
  // give start 3, length -2 and caret 1. In these cases the caret equals SelStart + SelLength.
  struct TCase {
    const char* Name;
    String Text;
    int32_t Caret;
    std::vector<TKey> Keys;
    String Result;
    int32_t SelStart, SelLength, CaretAfter;
  };
  // The caret may stop at 0, 2 and 3; offset 1 lies between the letter and its mark.
  const String Acute = u"e\u0301x";                            // e + combining acute, x
  // The pair takes offsets 1 and 2, so the stops are 0, 1, 3 and 4.
  const String Pair = u"a\U0001F600b";                         // a, a surrogate pair, b
  const String Lone = String(u"a") + char16_t(0xD83D) + u"b";  // an unpaired high surrogate
  // Two words of four letters and a space: 9 units, with the second word at offset 5.
  const String Hebrew = u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD";
  // The word cases rest on where words start: in "one two  three" that is 0, 4 and 9. Ctrl+Right
  // therefore goes 0, 4, 9, passing both spaces at once, and Ctrl+Left from the end at 14 goes 9,
  // 4.
  const TCase Cases[] = {
      {"right skips the mark", Acute, 0, {K(vkRight)}, Acute, 2, 0, 2},
      {"left skips the mark", Acute, 3, {K(vkLeft), K(vkLeft)}, Acute, 0, 0, 0},
      {"delete takes the whole cluster", Acute, 0, {K(vkDelete)}, u"x", 0, 0, 0},
      {"backspace takes the whole cluster", Acute, 2, {K(vkBack)}, u"x", 0, 0, 0},
      {"right over a pair", Pair, 1, {K(vkRight)}, Pair, 3, 0, 3},
      {"backspace removes the pair", Pair, 3, {K(vkBack)}, u"ab", 1, 0, 1},
      {"delete removes the pair", Pair, 1, {K(vkDelete)}, u"ab", 1, 0, 1},
      {"a lone surrogate is one stop", Lone, 0, {K(vkRight), K(vkRight)}, Lone, 2, 0, 2},
      {"backspace removes only the lone unit", Lone, 2, {K(vkBack)}, u"ab", 1, 0, 1},
      {"ctrl+right to word starts",
       u"one two  three",
       0,
       {K(vkRight, Ctrl), K(vkRight, Ctrl)},
       u"one two  three",
       9,
       0,
       9},
      {"ctrl+right at the last word ends", u"one two", 4, {K(vkRight, Ctrl)}, u"one two", 7, 0, 7},
      {"ctrl+left to word starts",
       u"one two  three",
       14,
       {K(vkLeft, Ctrl), K(vkLeft, Ctrl)},
       u"one two  three",
       4,
       0,
       4},
      {"ctrl+backspace deletes the word", u"one two", 7, {K(vkBack, Ctrl)}, u"one ", 4, 0, 4},
      {"ctrl+delete deletes up to the next word", u"one two", 0, {K(vkDelete, Ctrl)}, u"two", 0, 0, 0},
      {"shift extends by clusters", Acute + u"y", 0, {K(vkRight, Sh), K(vkRight, Sh)}, Acute + u"y", 0, 3, 3},
      {"shift+left extends backwards", u"abcd", 3, {K(vkLeft, Sh), K(vkLeft, Sh)}, u"abcd", 3, -2, 1},
      {"shift+ctrl extends by words", u"one two", 0, {K(vkRight, CtrlSh)}, u"one two", 0, 4, 4},
      {"right collapses a selection to its end",
       u"abcd",
       3,
       {K(vkLeft, Sh), K(vkLeft, Sh), K(vkRight)},
       u"abcd",
       3,
       0,
       3},
      {"left collapses a selection to its start",
       u"abcd",
       1,
       {K(vkRight, Sh), K(vkRight, Sh), K(vkLeft)},
       u"abcd",
       1,
       0,
       1},
      {"shift+home selects to the start", u"abcd", 3, {K(vkHome, Sh)}, u"abcd", 3, -3, 0},
      {"end", u"abcd", 1, {K(vkEnd)}, u"abcd", 4, 0, 4},
      {"backspace deletes the selection", u"abcd", 1, {K(vkRight, Sh), K(vkRight, Sh), K(vkBack)}, u"ad", 1, 0, 1},
      {"typing replaces the selection", u"abcd", 0, {K(vkEnd, Sh), Ch(u'z')}, u"z", 1, 0, 1},
      {"hebrew moves in logical order", Hebrew, 0, {K(vkRight)}, Hebrew, 1, 0, 1},
      {"hebrew words", Hebrew, 0, {K(vkRight, Ctrl)}, Hebrew, 5, 0, 5},
      {"hebrew backspace", Hebrew, 9, {K(vkBack)}, Hebrew.substr(0, 8), 8, 0, 8},
      {"backspace at the start does nothing", u"ab", 0, {K(vkBack)}, u"ab", 0, 0, 0},
      {"delete at the end does nothing", u"ab", 2, {K(vkDelete)}, u"ab", 2, 0, 2},
  };
  for (const TCase& C : Cases) {
    Start(C.Text, C.Caret);
    for (const TKey& Key : C.Keys) Press(Key);
    EXPECT_EQ(Edit->Text(), C.Result) << C.Name;
    EXPECT_EQ(Edit->SelStart(), C.SelStart) << C.Name;
    EXPECT_EQ(Edit->SelLength(), C.SelLength) << C.Name;
    EXPECT_EQ(Edit->CaretPosition(), C.CaretAfter) << C.Name;
  }
}

TEST_F(EditTest, ClipboardFollowsTheInsertRules) {
  Start(u"hello world", 0);
  // Start 0, length 5, caret 5: "hello" is selected.
  Edit->Model()->SetSelection(0, 5, 5);
  Press(K('C', Ctrl));
  EXPECT_EQ(Platform.Clipboard->GetClipboard(), u"hello");
  Press(K('X', Ctrl));
  EXPECT_EQ(Edit->Text(), u" world");
  EXPECT_EQ(Platform.Clipboard->GetClipboard(), u"hello");
  // The cut left the caret at the front, so End is needed for the paste to land after " world".
  Press(K(vkEnd));
  Press(K('V', Ctrl));
  EXPECT_EQ(Edit->Text(), u" worldhello");

  struct TCase {
    const char* Name;
    String Clip;
    String Filter;
    TEditCharCase Case;
    int32_t MaxLength;
    String Result;
  };
  // The clip is pasted between the brackets, which count towards the length: with a limit of 5
  // there is room for three units, so "abcdef" gives "[abc]". With a limit of 4, "a" leaves one
  // unit free and the pair needs two, so it is dropped whole. A limit of 0 means none. Case comes
  // before the filter: "abcxyz" becomes "ABCXYZ", of which "ABC[]" keeps "ABC"; the other order
  // would keep nothing.
  const TCase Cases[] = {
      {"a single line pastes up to the first break", u"one\r\ntwo", u"", ecNormal, 0, u"[one]"},
      {"a lone LF cuts too", u"a\nb", u"", ecNormal, 0, u"[a]"},
      {"the filter drops what it lacks", u"12ab34", u"0123456789[]", ecNormal, 0, u"[1234]"},
      {"upper case", u"abc", u"", ecUpperCase, 0, u"[ABC]"},
      {"lower case", u"ABC", u"", ecLowerCase, 0, u"[abc]"},
      {"case before the filter", u"abcxyz", u"ABC[]", ecUpperCase, 0, u"[ABC]"},
      {"the length keeps what fits", u"abcdef", u"", ecNormal, 5, u"[abc]"},
      {"never half a pair", u"a\U0001F600", u"", ecNormal, 4, u"[a]"},
      {"a whole pair fits", u"a\U0001F600", u"", ecNormal, 5, u"[a\U0001F600]"},
      {"a filter keeps a listed pair", u"x\U0001F600y", u"\U0001F600[]", ecNormal, 0, u"[\U0001F600]"},
  };
  for (const TCase& C : Cases) {
    // The rules of the previous case are lifted before Start, so they cannot act on the brackets,
    // and the new ones are set only once the text is in place.
    Edit->SetFilterChar(String());
    Edit->SetCharCase(ecNormal);
    Edit->SetMaxLength(0);
    Start(u"[]", 1);
    Edit->SetFilterChar(C.Filter);
    Edit->SetCharCase(C.Case);
    Edit->SetMaxLength(C.MaxLength);
    Platform.Clipboard->SetClipboard(C.Clip);
    Press(K('V', Ctrl));
    EXPECT_EQ(Edit->Text(), C.Result) << C.Name;
  }
  // Typing passes the same rules.
  Edit->SetMaxLength(0);
  Edit->SetFilterChar(u"0123456789");
  Edit->SetCharCase(ecNormal);
  Start(u"", 0);
  Type(u"1a2");
  EXPECT_EQ(Edit->Text(), u"12");
  // A refused character leaves a selection it would have replaced.
  Press(K(vkHome, Sh));
  Type(u"x");
  EXPECT_EQ(Edit->Text(), u"12");
  // Shift+Home ran from caret 2 back to 0, hence the negative length.
  EXPECT_EQ(Edit->SelLength(), -2);
  // An accepted character does replace the selection, so both digits go.
  Type(u"7");
  EXPECT_EQ(Edit->Text(), u"7");
}

// The edits go "abc", "abXc", "abXcPQ", "abXcP", "abXc". The five undos below take back two
// backspaces one by one, the paste as a whole, the "X", and then "abc" as a single run.
TEST_F(EditTest, UndoTakesTypingByRunAndPastesAndDeletionsByStep) {
  Start(u"", 0);
  Type(u"abc");
  Press(K(vkLeft));
  Type(u"X");  // a new run: the caret moved
  Platform.Clipboard->SetClipboard(u"PQ");
  Press(K(vkEnd));
  Press(K('V', Ctrl));
  Press(K(vkBack));
  Press(K(vkBack));
  EXPECT_EQ(Edit->Text(), u"abXc");
  const String Steps[] = {u"abXcP", u"abXcPQ", u"abXc", u"abc", u""};
  for (const String& S : Steps) {
    Press(K('Z', Ctrl));
    EXPECT_EQ(Edit->Text(), S);
  }
  EXPECT_FALSE(Edit->Undo());
  Press(K('Y', Ctrl));
  EXPECT_EQ(Edit->Text(), u"abc");
  // Ctrl+Shift+Z redoes, just as Ctrl+Y does.
  Press(K('Z', CtrlSh));
  EXPECT_EQ(Edit->Text(), u"abXc");
  // A new edit drops what could be redone; setting Text from code clears the history.
  Press(K('Z', Ctrl));
  // The undo just before left "X" to be redone; this edit discards it.
  Type(u"!");
  EXPECT_FALSE(Edit->Redo());
  Edit->SetText(u"code");
  EXPECT_FALSE(Edit->Undo());
  EXPECT_EQ(Edit->Text(), u"code");
}

TEST_F(EditTest, ChangeTrackingOnEveryEditAndChangeOncePerCommit) {
  std::vector<String> Tracking;
  int Changes = 0;
  Edit->OnChangeTracking = [&](TObject* Sender) {
    EXPECT_EQ(Sender, Edit);
    Tracking.push_back(Edit->Text());
  };
  Edit->OnChange = [&](TObject* Sender) {
    EXPECT_EQ(Sender, Edit);
    ++Changes;
  };
  Type(u"ab");
  Press(K(vkBack));
  // The handler reads the text after the edit, and the backspace is reported like the typed
  // characters.
  EXPECT_EQ(Tracking, (std::vector<String>{u"a", u"ab", u"a"}));
  EXPECT_EQ(Changes, 0);
  Press(K(vkReturn));
  // Three edits since the start make one change, reported at the commit.
  EXPECT_EQ(Changes, 1);
  Press(K(vkReturn));  // nothing new
  EXPECT_EQ(Changes, 1);
  Type(u"c");
  Edit->ResetFocus();  // losing the focus commits
  EXPECT_EQ(Changes, 2);
  EXPECT_EQ(Edit->Text(), u"ac");
  // A key the edit does not take reaches nothing, and refused characters track nothing.
  Tracking.clear();
  // The edit lost the focus above and would not receive the next key without this.
  Edit->SetFocus();
  Edit->SetFilterChar(u"abc");
  Type(u"9");
  EXPECT_TRUE(Tracking.empty());
}

// OnValidating reshapes the text as it is edited, OnValidate has its say at the commit; both do it
// by assigning to Text.
TEST_F(EditTest, ValidatingRewritesWhileTypingAndValidateOnCommit) {
  Edit->OnValidating = [](TObject*, String& Text) {
    // Digits only, grouped in threes from the left.
    String D;
    for (char16_t C : Text)
      if (C >= u'0' && C <= u'9') D += C;
    String G;
    for (size_t I = 0; I < D.size(); ++I) {
      // The space is added only when another digit follows, so "1234" becomes "123 4" while "123"
      // gets no trailing space.
      if (I > 0 && I % 3 == 0) G += u' ';
      G += D[I];
    }
    Text = G;
  };
  int Committed = 0;
  Edit->OnValidate = [&](TObject*, String& Text) {
    ++Committed;
    // "123 4" has 5 units and passes; "123" has 3 and is replaced.
    if (Text.size() < 5) Text = u"000";
  };
  Type(u"1234");
  EXPECT_EQ(Edit->Text(), u"123 4");
  // The fourth digit would leave the caret at 4; it moves on by one for the inserted space and
  // stays at the end.
  EXPECT_EQ(Edit->CaretPosition(), 5);
  // No filter is set here: the "x" is removed by the handler, which leaves the text as it was.
  Type(u"x");
  EXPECT_EQ(Edit->Text(), u"123 4");
  Press(K(vkReturn));
  EXPECT_EQ(Committed, 1);
  EXPECT_EQ(Edit->Text(), u"123 4");
  Press(K(vkBack));  // "123 " groups back to "123"
  EXPECT_EQ(Edit->Text(), u"123");
  Press(K(vkReturn));
  EXPECT_EQ(Edit->Text(), u"000");
}

TEST_F(EditTest, ReadOnlyRefusesEditsButCopies) {
  Start(u"fixed", 0);
  Edit->SetReadOnly(true);
  int Tracking = 0;
  Edit->OnChangeTracking = [&](TObject*) { ++Tracking; };
  // Differs from the edit's text, so either a paste or a cut that still copied would show.
  Platform.Clipboard->SetClipboard(u"new");
  Press(K(vkEnd, Sh));
  Type(u"x");
  Press(K(vkBack));
  Press(K(vkDelete));
  Press(K('V', Ctrl));
  Press(K('X', Ctrl));
  EXPECT_EQ(Edit->Text(), u"fixed");
  EXPECT_EQ(Tracking, 0);
  EXPECT_EQ(Platform.Clipboard->GetClipboard(), u"new");
  Press(K('C', Ctrl));
  EXPECT_EQ(Platform.Clipboard->GetClipboard(), u"fixed");
  // Neither the refused edits nor the copy disturbed the selection made by Shift+End.
  EXPECT_EQ(Edit->SelLength(), 5);
}

TEST_F(EditTest, SelectAllKeepsTheCaretAndNeedsInputSupport) {
  Start(u"abc", 1);
  Press(K('A', Ctrl));
  EXPECT_EQ(Edit->SelStart(), 0);
  EXPECT_EQ(Edit->SelLength(), 3);
  // Here the caret is not at either end of the selection, unlike after selecting with Shift.
  EXPECT_EQ(Edit->CaretPosition(), 1);
  // Clears the selection first, or the old length of 3 would remain whatever SelectAll did.
  Start(u"abc", 1);
  Edit->Model()->SetInputSupport(false);
  Edit->SelectAll();
  EXPECT_EQ(Edit->SelLength(), 0);
}

TEST_F(EditTest, TheMouseSetsTheCaretSelectsByDragAndWordsByDoubleClick) {
  Start(u"alpha beta gamma", 0);
  TTextEditor* Ed = Presentation()->Editor();
  // In "alpha beta gamma", offset 6 is where "beta" starts and 11 where "gamma" starts.
  const TRectF AtB = Ed->CaretRectAt(6);  // content coordinates
  // Caret rectangles are relative to the content, while the scene's mouse calls are given absolute
  // points, so the point is converted to the edit's coordinates and then to absolute ones. The
  // small shift puts it just inside the character at that offset.
  const TPointF P0 = Edit->ConvertLocalPointFrom(Presentation()->Content(), TPointF(AtB.Left + 1, AtB.Top + 2));
  const TRectF AtG = Ed->CaretRectAt(11);
  const TPointF P1 = Edit->ConvertLocalPointFrom(Presentation()->Content(), TPointF(AtG.Left + 1, AtG.Top + 2));
  const TPointF A0 = Edit->LocalToAbsolute(P0), A1 = Edit->LocalToAbsolute(P1);
  Scene.Controls.MouseDown(mbLeft, {ssLeft}, A0.X, A0.Y);
  EXPECT_EQ(Edit->CaretPosition(), 6);
  Scene.Controls.MouseMove({ssLeft}, A1.X, A1.Y);
  Scene.Controls.MouseUp(mbLeft, {}, A1.X, A1.Y);
  EXPECT_EQ(Edit->SelStart(), 6);
  EXPECT_EQ(Edit->SelLength(), 5);
  EXPECT_EQ(Edit->SelText(), u"beta ");
  Scene.Controls.MouseDown(mbLeft, {ssLeft, ssDouble}, A0.X + 4, A0.Y);
  Scene.Controls.MouseUp(mbLeft, {}, A0.X + 4, A0.Y);
  // The double click takes the word without the space that the drag included.
  EXPECT_EQ(Edit->SelText(), u"beta");
}

TEST_F(EditTest, TheInputMethodShowsItsPreeditAndCommits) {
  Start(u"ab", 1);
  TStyledEdit* P = Presentation();
  TTextService* S = Edit->GetTextService();
  ASSERT_NE(S, nullptr);
  const TRectF Before = Edit->GetSelectionRect();
  // Two units of preedit with the caret after both.
  S->SetMarkedText(u"\u3042\u3044", 2);
  // The model does not change while composing; the caret rectangle follows the preedit.
  EXPECT_EQ(Edit->Text(), u"ab");
  const TRectF During = Edit->GetSelectionRect();
  EXPECT_GT(During.Left, Before.Left + 5);
  EXPECT_FALSE(P->Editor()->MarkedTextRects().empty());
  // The preedit starts where the model's caret stands, at offset 1.
  EXPECT_FLOAT_EQ(P->Editor()->MarkedTextRects().front().Left, P->Editor()->CaretRectAt(1).Left);
  S->Commit(u"\u3042\u3044");
  EXPECT_EQ(Edit->Text(), u"a\u3042\u3044b");
  EXPECT_EQ(Edit->CaretPosition(), 3);
  EXPECT_TRUE(P->Editor()->MarkedText().empty());
  // The committed text is typed: the rules hold, and each commit undoes as a step.
  Edit->SetMaxLength(5);
  S->Commit(u"xyz");
  EXPECT_EQ(Edit->Text(), u"a\u3042\u3044xb");
  // Takes back the "x" alone; the earlier commit stays.
  Press(K('Z', Ctrl));
  EXPECT_EQ(Edit->Text(), u"a\u3042\u3044b");
}

// The prompt while empty, the text in the style's colour, the selection fill.
TEST_F(EditTest, PaintsPromptTextSelectionAndCaret) {
  TBitmap B(320, 44);
  Edit->SetTextPrompt(u"Search");
  Edit->ResetFocus();
  PaintScene(Scene, B, "edit_prompt");
  // Counts mostly opaque pixels whose red is below the limit, inside the edit and clear of its
  // frame. It reads B by reference, so it judges the latest painting.
  auto DarkPixels = [&](uint32_t MaxChannel) {
    int N = 0;
    for (int Y = 12; Y < 32; ++Y)
      for (int X = 14; X < 300; ++X) {
        const uint32_t P = PixelAt(B, X, Y);
        if (((P >> 16) & 0xFF) < MaxChannel && (P >> 24) > 0x80) ++N;
      }
    return N;
  };
  EXPECT_GT(DarkPixels(0xC0), 20) << "the prompt";
  // Together with the line above this brackets the prompt's colour: darker than 0xC0, but nowhere
  // below 0x40.
  EXPECT_EQ(DarkPixels(0x40), 0) << "the prompt is grey";
  Edit->SetFocus();
  Type(u"Hello");
  PaintScene(Scene, B, "edit_text");
  EXPECT_GT(DarkPixels(0x40), 20) << "the text in the style's near-black";
  Press(K(vkHome, Sh));
  PaintScene(Scene, B, "edit_selection");
  bool Blue = false;
  // Row 22 is the middle of the edit (10 + 24 / 2). Grey, black and white have equal channels, so
  // only a tinted pixel can have blue more than 0x30 above red, and one is enough.
  for (int X = 14; X < 60 && !Blue; ++X) {
    const uint32_t P = PixelAt(B, X, 22);
    Blue = (P & 0xFF) > ((P >> 16) & 0xFF) + 0x30;
  }
  EXPECT_TRUE(Blue) << "the selection fill";
}

}  // namespace
