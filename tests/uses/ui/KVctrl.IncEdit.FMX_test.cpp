/*
 * Tests an edit that divides its text into cells laid out by a format string, such as book,
 * chapter and verses. Cells count from 1 and separators are cells too, so the chapter is cell 3
 * and the verse cell 5. Keys travel through a scene to the focused edit, which may ask a lookup
 * callback to complete or refuse the typed text, and may move on or fill in a separator. Tests
 * compare the text, the selection and the format map, a string as long as the text that gives the
 * format letter behind each position and a colon for a separator.
 */
#include "KVctrl.IncEdit.FMX.h"

#include <memory>
#include <vector>

#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KitTestStyles.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestScene.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::TTestScene;

// In memory the doubled backslash is a single one. It ends cell 5 and marks what follows, cells 6
// to 8, as optional.
const char16_t* const ScriptureFormat = u"A nn:nn\\-nn)";

// Completes a typed prefix of the first cell to the first book it starts; a prefix of no
// book (a digit, say) is refused. Other cells take what is typed.
bool BookLookup(int32_t Cell, String& Text, int32_t& /*NewSelStart*/) {
  static const char16_t* const Books[] = {u"Genesis", u"John", u"Jude", u"Psalms"};
  if (Cell != 1) return true;
  // The order of the table matters: "j" completes to John because it stands before Jude, and only
  // "ju" reaches Jude.
  for (const char16_t* B : Books) {
    const String Book = B;
    // The length check comes first so that a text longer than the book cannot match it. SameText
    // ignores case, which lets "jo" find John. An empty text matches the first book.
    if (Book.size() >= Text.size() && SameText(Book.substr(0, Text.size()), Text)) {
      Text = Book;
      return true;
    }
  }
  return false;
}

// The edit sits between two plain edits in tab order, so a test can see where Tab and Shift+Tab
// leave to. The scene's children are deleted in TearDown before the style books are freed.
class KvIncEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    lmrtest::LoadKitStyles(Kit, Controls);
    E = new TkvIncEdit(nullptr);
    E->SetParent(&Scene);
    E->SetBounds(10, 10, 200, 24);
    E->TextSettings()->Font()->SetFamily(u"DejaVu Sans");
    E->TextSettings()->Font()->SetSize(14);
    Next = new TkvEdit(nullptr);
    Next->SetParent(&Scene);
    Next->SetBounds(10, 40, 200, 24);
    Previous = new TkvEdit(nullptr);
    Previous->SetParent(&Scene);
    Previous->SetBounds(10, 70, 200, 24);
    // The edits are created in another order than they are tabbed through, so the tab order is set
    // explicitly.
    Previous->SetTabOrder(0);
    E->SetTabOrder(1);
    Next->SetTabOrder(2);
    Paint();
  }
  void TearDown() override {
    Scene.DeleteChildren();
    lmrtest::FreeKitStyles(Kit, Controls);
  }
  void Paint() { Scene.Controls.PaintRects(nullptr, {}); }
  // Keys through the scene, as the host delivers them.
  void Type(const String& S) {
    for (char16_t C : S) Key(0, C);
  }
  void Key(uint16_t K, char16_t C = 0, TShiftState Shift = {}) {
    // Key down and key up get their own copies, since a handler may change the key or character it
    // is passed, and key up must still carry the original.
    uint16_t DownKey = K, UpKey = K;
    char16_t DownChar = C, UpChar = C;
    Scene.Controls.KeyDown(DownKey, DownChar, Shift);
    Scene.Controls.KeyUp(UpKey, UpChar, Shift);
  }
  void Scripture() {
    E->SetFormat(ScriptureFormat);
    E->SetOnLookupValue(BookLookup);
    E->SetFocus();
  }
  // The selection as [start, end).
  std::pair<int32_t, int32_t> Selection() const {
    // The length can be negative when the selection was made backwards: start 7 with length -5 is
    // reported as [2, 7).
    const int32_t A = E->SelStart(), L = E->SelLength();
    return {std::min(A, A + L), std::max(A, A + L)};
  }
  // Builds the expected pair through a call, because a braced pair with a comma inside a test
  // macro would be split into two arguments.
  std::pair<int32_t, int32_t> Range(int32_t A, int32_t B) const { return {A, B}; }

  TFakePlatform Platform;
  TTestScene Scene;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  TkvIncEdit* E = nullptr;
  TkvEdit* Next = nullptr;
  TkvEdit* Previous = nullptr;
};

TEST_F(KvIncEdit, TheScriptureFormatHasEightCellsTheLastThreeOptional) {
  ASSERT_NE(dynamic_cast<TkvStyledIncEdit*>(E->Presentation()), nullptr)
      << "presentation " << UTF16ToUTF8(E->DefinePresentationName());
  EXPECT_EQ(E->DefinePresentationName(), u"kvIncEdit-Style");
  E->SetFormat(ScriptureFormat);
  const std::vector<String> Cells = {u"A", u" ", u"nn", u":", u"nn\\", u"-", u"nn", u")"};
  for (size_t I = 0; I < Cells.size(); ++I)
    EXPECT_EQ(E->GetCellValue(int32_t(I) + 1, ScriptureFormat, ScriptureFormat), Cells[I]) << "cell " << I + 1;
  EXPECT_EQ(E->GetCellValue(9, ScriptureFormat, ScriptureFormat), u"");
  EXPECT_EQ(E->Model()->OptionalCellNumber(), 6);
  // A backslash kept at the very end.
  EXPECT_EQ(E->GetCellValue(2, u"ab\\", u"aa\\"), u"\\");
}

TEST_F(KvIncEdit, ALookupCompletesTheTitleAndLeavesTheRestSelected) {
  E->SetFormat(u"A");
  int32_t Lookups = 0;
  E->SetOnLookupValue([&](int32_t Cell, String& Text, int32_t& Sel) {
    ++Lookups;
    return BookLookup(Cell, Text, Sel);
  });
  E->SetFocus();
  // "G" already completes to Genesis with [1, 7) selected; "e" then replaces that rest, "Ge" is
  // looked up, and the selection shrinks to [2, 7).
  Type(u"Ge");
  EXPECT_EQ(E->Text(), u"Genesis");
  EXPECT_EQ(Selection(), Range(2, 7)) << "the last five letters";
  EXPECT_EQ(E->Model()->FormatMap(), u"AAAAAAA");
  Key(vkBack);
  EXPECT_EQ(E->Text(), u"Genesis");
  EXPECT_EQ(Selection(), Range(1, 7)) << "Backspace grows the selected rest by one";
  // The character replaces the selected rest only for the lookup. When that refuses, the old text
  // stays whole.
  Type(u"x");
  EXPECT_EQ(E->Text(), u"Genesis") << "no book starts \"Gx\": refused, and no cell to move on to";
  Type(u"o");
  EXPECT_EQ(E->Text(), u"Genesis") << "\"Go\" neither";
  Lookups = 0;
  Type(u"j");
  EXPECT_EQ(Lookups, 1);
  EXPECT_EQ(E->Text(), u"Genesis") << "\"Gj\" is looked up once and refused";
  // Selects the whole title, so that "j" starts a new prefix instead of being tried after the "G".
  E->SetCurrentCell(1);
  Type(u"ju");
  EXPECT_EQ(E->Text(), u"Jude");
  EXPECT_EQ(Selection(), Range(2, 4));
}

TEST_F(KvIncEdit, TheScriptureEditMovesOnFillsSeparatorsAndDropsAnEmptiedTail) {
  Scripture();
  Type(u"jo");
  EXPECT_EQ(E->Text(), u"John");
  Type(u"3");
  EXPECT_EQ(E->Text(), u"John 3") << "a refused digit moves on through the space into the chapter";
  EXPECT_EQ(E->CurrentCell(), 3);
  // The space appears as a colon in the map, like the other separators, so the map tells the kind
  // of a position but not which separator it holds.
  EXPECT_EQ(E->Model()->FormatMap(), u"AAAA:n");
  Type(u":");
  EXPECT_EQ(E->Text(), u"John 3:") << "a colon in the chapter fills in the colon";
  EXPECT_EQ(E->CurrentCell(), 5);
  // The dash is no digit, so it ends the verse, fills in the optional separator and opens cell 7
  // for "18".
  Type(u"16-18");
  EXPECT_EQ(E->Text(), u"John 3:16-18");
  EXPECT_EQ(E->CurrentCell(), 7);
  EXPECT_EQ(E->Model()->FormatMap(), u"AAAA:n:nn:nn");
  // Emptying the optional cell drops the whole tail and selects the verse.
  E->SetCurrentCell(7);
  EXPECT_EQ(Selection(), Range(10, 12));
  // The dash at position 9 goes together with the number, as a separator with no number after it
  // would otherwise be left at the end.
  Key(vkDelete);
  EXPECT_EQ(E->Text(), u"John 3:16");
  EXPECT_EQ(E->CurrentCell(), 5);
  EXPECT_EQ(Selection(), Range(7, 9));
  EXPECT_EQ(E->Model()->FormatMap(), u"AAAA:n:nn");
  // A mandatory number cannot be emptied.
  Key(vkDelete);
  EXPECT_EQ(E->Text(), u"John 3:16");
  // Typing over the selected verse.
  Type(u"2");
  EXPECT_EQ(E->Text(), u"John 3:2");
  // A selection over a separator takes no character.
  E->SetSelStart(5);
  // [5, 8) covers "3:2", the chapter, the colon and the verse, so no single cell could take the
  // typed digit.
  E->SetSelLength(3);
  Type(u"4");
  EXPECT_EQ(E->Text(), u"John 3:2");
}

TEST_F(KvIncEdit, CharactersThatFitNoCellAreRefusedOrMoveOn) {
  struct TCase {
    const char16_t* Format;
    bool LettersOnly;  // the lookup refuses all but letters in the first cell
    const char16_t* Keys;
    const char16_t* Text;
    const char16_t* Map;
    const char* Why;
  };
  // The case of a format letter decides what happens to a refused character: "n" and "a" drop it,
  // "N" and "A" try it in the next cell. If that refuses it as well, not even the separator is
  // added, as the third row shows.
  const TCase Cases[] = {
      {u"n-A", false, u"1x", u"1", u"n", "a letter into \"n\" is refused"},
      {u"N-A", false, u"1x", u"1-x", u"N:A", "a letter into \"N\" moves on and is tried there"},
      {u"N-n", false, u"1x", u"1", u"N", "moved on, refused by the next cell too: nothing changes"},
      {u"a nn", true, u"ab1", u"ab", u"aa", "\"a\" refuses and does not move on"},
      {u"A nn", true, u"ab1", u"ab 1", u"AA:n", "\"A\" moves on"},
      {u"A nn", false, u"ab 1", u"ab 1", u"AAAA", "a separator the letter cell accepts is a letter"},
      {u"A nn", true, u"ab 1", u"ab 1", u"AA:n", "a separator the letter cell refuses fills in the separator"},
      {u"nn:nn", false, u"3.4", u"3:4", u"n:n", "any separator key fills in the format's own"},
      {u"nn", false, u"3.", u"3", u"n", "no separator next: refused"},
  };
  for (const TCase& C : Cases) {
    // Rows expect to begin with an empty edit, and neighbouring rows can share a format; going
    // through the empty format makes the next call a real change.
    E->SetFormat(u"");
    E->SetFormat(C.Format);
    if (C.LettersOnly)
      E->SetOnLookupValue([](int32_t Cell, String& Text, int32_t&) {
        if (Cell != 1) return true;
        for (char16_t Ch : Text)
          if (!((Ch >= u'a' && Ch <= u'z') || (Ch >= u'A' && Ch <= u'Z'))) return false;
        return true;
      });
    else
      E->SetOnLookupValue(nullptr);
    E->SetFocus();
    Type(C.Keys);
    EXPECT_EQ(E->Text(), C.Text) << UTF16ToUTF8(C.Format) << " + " << UTF16ToUTF8(C.Keys) << ": " << C.Why;
    EXPECT_EQ(E->Model()->FormatMap(), C.Map) << UTF16ToUTF8(C.Format) << " + " << UTF16ToUTF8(C.Keys);
  }
}

TEST_F(KvIncEdit, KeysMoveByCellsAndTabLeavesAtEitherEnd) {
  Scripture();
  Type(u"jo3:16");
  ASSERT_EQ(E->Text(), u"John 3:16");
  // Left and Right skip separators and wrap.
  E->SetCurrentCell(1);
  Key(vkRight);
  EXPECT_EQ(Selection(), Range(5, 6));
  Key(vkRight);
  EXPECT_EQ(Selection(), Range(7, 9));
  Key(vkRight);
  EXPECT_EQ(Selection(), Range(0, 4)) << "after the last cell: the first";
  Key(vkLeft);
  EXPECT_EQ(Selection(), Range(7, 9)) << "before the first: the last";
  // Up and Down are checked as a pair: together they leave the selection where it was.
  Key(vkUp);
  Key(vkDown);
  EXPECT_EQ(Selection(), Range(7, 9));
  Key(vkHome);
  EXPECT_TRUE(E->AtStart());
  Key(vkEnd);
  EXPECT_EQ(Selection(), Range(7, 9));
  // Return on the last cell goes round to the first and keeps the focus, where Tab would leave the
  // edit.
  Key(vkReturn);
  EXPECT_TRUE(E->AtStart());
  EXPECT_TRUE(E->IsFocused());
  // Tab moves through the cells and leaves from the last.
  Key(vkTab);
  EXPECT_EQ(E->CurrentCell(), 3);
  Key(vkTab);
  EXPECT_EQ(E->CurrentCell(), 5);
  EXPECT_TRUE(E->IsFocused());
  Key(vkTab);
  EXPECT_TRUE(Next->IsFocused()) << "Tab on the last cell leaves";
  E->SetFocus();
  EXPECT_EQ(E->CurrentCell(), 1) << "entering selects the first cell";
  // Entering has just selected cell 1, so the walk backwards needs the last cell set first; it
  // then goes 5, 3, 1 and out.
  E->SetCurrentCell(5);
  Key(vkTab, 0, {ssShift});
  EXPECT_EQ(E->CurrentCell(), 3);
  Key(vkTab, 0, {ssShift});
  EXPECT_EQ(E->CurrentCell(), 1);
  EXPECT_TRUE(E->IsFocused());
  Key(vkTab, 0, {ssShift});
  EXPECT_TRUE(Previous->IsFocused()) << "Shift+Tab on the first cell leaves";
}

TEST_F(KvIncEdit, CurrentCellWrapsAndPasteAndCutDoNothing) {
  Scripture();
  Type(u"jo3:16");
  E->SetCurrentCell(0);
  EXPECT_EQ(Selection(), Range(7, 9)) << "0 selects the last cell";
  E->SetCurrentCell(99);
  EXPECT_EQ(Selection(), Range(0, 4)) << "beyond the last: cell 1";
  EXPECT_EQ(E->CurrentCell(), 1);
  // -1 selects the whole text, with the caret at its start.
  E->SetCurrentCell(-1);
  EXPECT_EQ(Selection(), Range(0, 9));
  EXPECT_EQ(E->CaretPosition(), 0);
  // The clipboard is filled beforehand so that a paste would show in the text and a cut would show
  // as changed clipboard contents.
  Platform.Clipboard->SetClipboard(u"Psalm 23");
  E->SetCurrentCell(5);
  Key(u'V', 0, {ssCtrl});
  Key(u'X', 0, {ssCtrl});
  E->PasteFromClipboard();
  E->CutToClipboard();
  EXPECT_EQ(E->Text(), u"John 3:16");
  EXPECT_EQ(Platform.Clipboard->GetClipboard(), u"Psalm 23");
  // Text the input method commits goes through the cells as typed keys do.
  E->CommitText(u"2x");
  EXPECT_EQ(E->Text(), u"John 3:2");
  E->SetCellValue(5, u"16");
  E->SetCurrentCell(5);
  // A read-only edit takes no key.
  E->SetReadOnly(true);
  Key(vkBack);
  Type(u"4");
  EXPECT_EQ(E->Text(), u"John 3:16");
  EXPECT_EQ(Selection(), Range(7, 9));
}

TEST_F(KvIncEdit, BackspaceOnAWholeCellGoesToTheEndOfThePreviousOne) {
  Scripture();
  Type(u"jo3:16");
  E->SetCurrentCell(5);
  // With the whole verse selected, Backspace deletes nothing: the caret skips the colon and lands
  // at 6, behind the chapter. The next Backspace selects the chapter from there, ready to be typed
  // over.
  Key(vkBack);
  EXPECT_EQ(E->CaretPosition(), 6);
  EXPECT_EQ(E->SelLength(), 0);
  EXPECT_EQ(E->CurrentCell(), 3);
  Key(vkBack);
  EXPECT_EQ(Selection(), Range(5, 6)) << "the chapter, grown from its end";
  Type(u"4");
  EXPECT_EQ(E->Text(), u"John 4:16");
  E->SetCurrentCell(1);
  Key(vkBack);
  EXPECT_TRUE(E->AtStart()) << "nothing before the first cell";
}

TEST_F(KvIncEdit, CellValuesFillInTheSeparatorsBeforeThem) {
  E->SetFormat(ScriptureFormat);
  int32_t Changes = 0;
  E->OnChange = [&](TObject*) { ++Changes; };
  E->SetCellValue(1, u"John");
  E->SetCellValue(3, u"3");
  EXPECT_EQ(E->Text(), u"John 3");
  E->SetCellValue(5, u"16");
  E->SetCurrentCell(5);
  EXPECT_EQ(E->Text(), u"John 3:16");
  EXPECT_EQ(E->Model()->FormatMap(), u"AAAA:n:nn");
  E->SetCellValue(3, u"10");
  EXPECT_EQ(E->Text(), u"John 10:16");
  // How many events a set raises is left open; the count so far is only the baseline for the
  // no-change setter below.
  const int32_t Fired = Changes;
  EXPECT_GT(Fired, 0);
  E->SetCellValueNoChange(7, u"18");
  EXPECT_EQ(E->Text(), u"John 10:16-18");
  EXPECT_EQ(Changes, Fired);
  EXPECT_EQ(E->GetCellValue(7, E->Text(), E->Model()->FormatMap()), u"18");
  // Drops everything from the optional cell on, the dash included, and leaves the mandatory cells
  // alone.
  E->ClearOptional();
  EXPECT_EQ(E->Text(), u"John 10:16");
  // A text set from code is taken as the first cell.
  E->SetText(u"Psalms");
  EXPECT_EQ(E->Model()->FormatMap(), u"AAAAAA");
  // Locate calls from a list type one key at a time.
  E->SetOnLookupValue(BookLookup);
  EXPECT_TRUE(E->LocateValue(u'g', u""));
  EXPECT_EQ(E->Text(), u"Genesis");
  // "q" begins no book, alone or after "g", so the call reports failure.
  EXPECT_FALSE(E->LocateValue(u'q', u"g"));
}

TEST_F(KvIncEdit, AClickSelectsTheCellUnderIt) {
  Scripture();
  Type(u"jo3:16");
  // Moves the focus away, so the first click also has to enter the edit. Entering normally selects
  // cell 1, yet the clicked cell must win.
  Next->SetFocus();
  TkvTextEditor* Ed = E->TextEditor();
  ASSERT_NE(Ed, nullptr);
  auto ClickAtPosition = [&](int32_t Pos) {
    // A quarter into the character at Pos (the caret goes before it), in the scene's
    // coordinates.
    const TRectF A = Ed->CaretRectAt(Pos), B = Ed->CaretRectAt(Pos + 1);
    const TPointF P = Ed->Content()->LocalToAbsolute(TPointF(A.Left + (B.Left - A.Left) / 4, (A.Top + A.Bottom) / 2));
    Scene.Controls.MouseMove({}, P.X, P.Y);
    Scene.Controls.MouseDown(mbLeft, {}, P.X, P.Y);
    Scene.Controls.MouseUp(mbLeft, {}, P.X, P.Y);
  };
  ClickAtPosition(5);
  EXPECT_TRUE(E->IsFocused());
  EXPECT_EQ(Selection(), Range(5, 6));
  EXPECT_EQ(E->CurrentCell(), 3);
  ClickAtPosition(6);
  EXPECT_EQ(Selection(), Range(7, 9)) << "a click on a separator selects the next cell";
  // Position 1 is inside the title; the click selects the whole cell instead of placing a caret
  // between the letters.
  ClickAtPosition(1);
  EXPECT_EQ(Selection(), Range(0, 4));
}

}  // namespace
