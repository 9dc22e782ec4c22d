/*
 * Drives a memo inside a test scene on a fake platform and checks wrapping, caret movement,
 * paragraph edits, scrolling and partial repaints. Keys enter through the scene's KeyDown, and the
 * results are read back from the memo, its model and the editor inside its styled presentation.
 * The fixture runs one pass with no canvas before it sets the focus, and tests run it again before
 * they look at a scroll bar's visibility. Caret positions appear both as a line and column pair
 * and as an index into the whole text.
 */
#include "FMX.Memo.h"

#include <gtest/gtest.h>

#include <vector>

#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "TestPixels.h"
#include "TestScene.h"

using lmrtest::PaintScene;
using lmrtest::PixelAt;
using lmrtest::TTestScene;

namespace {

class MemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFmxMemoClasses();
    Memo = new TMemo(nullptr);
    Memo->SetBounds(0, 0, 200, 100);
    Memo->SetParent(&Scene);
    Prepare();
    Memo->SetFocus();
  }
  void TearDown() override { TStyleManager::SetStyle(nullptr); }
  void Prepare() { Scene.Controls.PaintRects(nullptr, {}); }
  // The cast gives null when the presentation is of another type. The first test asserts on that;
  // the other tests and Editor() dereference the result directly.
  TStyledMemo* Presentation() { return dynamic_cast<TStyledMemo*>(Memo->Presentation()); }
  TTextEditor* Editor() { return Presentation()->Editor(); }
  // Sends a key code with a zero character, the reverse of Type, which sends characters with a
  // zero key code.
  void Press(uint16_t Key, TShiftState Shift = {}) {
    char16_t None = 0;
    Scene.Controls.KeyDown(Key, None, Shift);
  }
  // Sends one KeyDown for each UTF-16 unit, so a string of twelve units makes twelve key events.
  // The layout count in the repaint test depends on this.
  void Type(const String& S) {
    for (char16_t C : S) {
      uint16_t NoKey = 0;
      char16_t Ch = C;
      Scene.Controls.KeyDown(NoKey, Ch, {});
    }
  }

  // Declared before the scene, so the fake platform is constructed first and destroyed last.
  TFakePlatform Platform;
  TTestScene Scene;
  TMemo* Memo = nullptr;
};

TEST_F(MemoTest, WrapsAtTheContentWidth) {
  ASSERT_NE(Presentation(), nullptr);
  ASSERT_NE(Presentation()->Content(), nullptr);
  const String Text = u"one two three four five six seven eight nine ten eleven twelve";
  Memo->SetText(Text);
  EXPECT_EQ(Editor()->LineCount(), 1);
  Memo->SetWordWrap(true);
  const int32_t Wrapped = Editor()->LineCount();
  EXPECT_GE(Wrapped, 3);
  const float Width = Presentation()->Content()->Width();
  // The whole text is selected so that the rectangles cover every visual line. Half a pixel is
  // allowed for rounding.
  for (const TRectF& R : Editor()->SelectionRects(0, int32_t(Text.size()))) EXPECT_LE(R.Right, Width + 0.5f);
  // Lines break between words: every visual line starts at a word.
  for (int32_t P = 1; P < int32_t(Text.size()); ++P)
    if (Editor()->LineOfPosition(P) != Editor()->LineOfPosition(P - 1)) {
      EXPECT_EQ(Text[size_t(P - 1)], u' ') << P;
    }
  // A narrower memo wraps into more lines.
  Memo->SetWidth(120);
  EXPECT_GT(Editor()->LineCount(), Wrapped);
  // End goes to the end of the visual line, before the space it breaks at.
  Memo->Model()->SetSelection(0, 0, 0);
  Press(vkEnd);
  // The caret index names the character after the caret, so finding a space there means that End
  // stopped in front of it. One step further would be the start of the next visual line.
  EXPECT_EQ(Text[size_t(Memo->Model()->CaretPosition())], u' ');
  EXPECT_EQ(Editor()->LineOfPosition(Memo->Model()->CaretPosition()), 0);
}

TEST_F(MemoTest, CaretAsLineAndPositionAndParagraphKeys) {
  Memo->SetText(u"ab\ncd\nef");
  EXPECT_EQ(Memo->Lines()->Count(), 3);
  Memo->SetCaretPosition({1, 1});
  EXPECT_EQ(Memo->Model()->CaretPosition(), 4);
  int Changes = 0;
  Memo->OnChange = [&](TObject*) { ++Changes; };
  Press(vkReturn);
  EXPECT_EQ(Memo->Text(), u"ab\nc\nd\nef");
  EXPECT_EQ(Memo->CaretPosition(), (TCaretPosition{2, 0}));
  EXPECT_EQ(Changes, 0) << "Enter types a break, it does not commit";
  Press(vkUp);
  EXPECT_EQ(Memo->CaretPosition(), (TCaretPosition{1, 0}));
  // From {1, 0} the caret goes to {1, 1}, {2, 1} and {3, 1}. The two Lefts then give {3, 0} and,
  // across the break, {2, 1}, the end of "d".
  Press(vkRight);
  Press(vkDown);
  Press(vkDown);
  EXPECT_EQ(Memo->CaretPosition(), (TCaretPosition{3, 1}));
  Press(vkLeft);
  Press(vkLeft);  // back over the paragraph break
  EXPECT_EQ(Memo->CaretPosition(), (TCaretPosition{2, 1}));
  Press(vkDelete);  // joins the paragraphs
  EXPECT_EQ(Memo->Text(), u"ab\nc\ndef");
  ASSERT_EQ(Memo->Lines()->Count(), 3);
  EXPECT_EQ(Memo->Lines()->Get(2), u"def");
  // Pasted breaks become LF; the list and the text follow each other.
  Platform.Clipboard->SetClipboard(u"1\r\n2\r3");
  Press('V', {ssCtrl});
  // CR LF counts as one break and a lone CR as one too, so the three pasted pieces land between
  // "d" and "ef" with two breaks.
  EXPECT_EQ(Memo->Text(), u"ab\nc\nd1\n2\n3ef");
  Memo->Lines()->Add(u"last");
  EXPECT_EQ(Memo->Text(), u"ab\nc\nd1\n2\n3ef\nlast");
  Memo->ResetFocus();
  EXPECT_EQ(Changes, 1) << "Lines set the text from code";
  // The last line has index 5 and "last" has four characters, so the end of the text is {5, 4}.
  EXPECT_EQ(Memo->Model()->TextPosToPos(int32_t(Memo->Text().size())), (TCaretPosition{5, 4}));
}

TEST_F(MemoTest, PagesScrollAndKeepTheCaretInView) {
  String Text;
  for (int I = 0; I < 40; ++I) {
    if (I > 0) Text += u'\n';
    Text += u"line " + IntToStr(I);
  }
  Memo->SetText(Text);
  Memo->SetCaretPosition({0, 0});
  TScrollBar* Bar = Presentation()->VScrollBar();
  ASSERT_NE(Bar, nullptr);
  Prepare();
  EXPECT_TRUE(Bar->Visible());
  const float View = Presentation()->Content()->Height();
  // The division drops a partly visible line, which is why the page checks allow one line either
  // way.
  const int32_t Page = int32_t(View / Editor()->LineHeight());
  Press(vkNext);
  const int32_t Line = Memo->CaretPosition().Line;
  EXPECT_GE(Line, Page - 1);
  EXPECT_LE(Line, Page + 1);
  EXPECT_GT(Editor()->ViewportPosition().Y, 0);
  // The bar counts in the same units as the viewport, not in lines, so its value must equal the
  // vertical offset.
  EXPECT_FLOAT_EQ(Bar->Value(), Editor()->ViewportPosition().Y);
  // The caret's rectangle is inside the view.
  const TRectF C = Editor()->CaretRectAt(Memo->Model()->CaretPosition());
  // CaretRectAt is relative to the visible part: 0 is the top of the view, whatever the scroll
  // offset.
  EXPECT_GE(C.Top, -0.5f);
  EXPECT_LE(C.Bottom, View + 0.5f);
  Press(vkEnd, {ssCtrl});
  EXPECT_EQ(Memo->CaretPosition().Line, 39);
  EXPECT_LE(Editor()->CaretRectAt(Memo->Model()->CaretPosition()).Bottom, View + 0.5f);
  Press(vkPrior);
  EXPECT_NEAR(Memo->CaretPosition().Line, 39 - Page, 1);
  Press(vkHome, {ssCtrl});
  EXPECT_EQ(Editor()->ViewportPosition().Y, 0);
  // The scroll bar moves the view.
  Bar->SetValue(Editor()->LineHeight() * 10);
  EXPECT_FLOAT_EQ(Editor()->ViewportPosition().Y, Editor()->LineHeight() * 10);
  TBitmap B(200, 100);
  PaintScene(Scene, B, "memo_scrolled");
}

// Without word wrap a line wider than the view shows the horizontal bar, which moves the
// view sideways; wrapping hides it again.
TEST_F(MemoTest, LongLinesWithoutWrapScrollSideways) {
  Memo->SetWordWrap(false);
  Memo->SetText(u"a line that is much wider than the two hundred pixels of this memo, by far");
  Prepare();
  TScrollBar* Bar = Presentation()->HScrollBar();
  ASSERT_NE(Bar, nullptr);
  EXPECT_TRUE(Bar->Visible());
  // The bar's range covers the text's full width, so it exceeds the content width as soon as the
  // line does not fit.
  EXPECT_GT(Bar->Max(), Presentation()->Content()->Width());
  Bar->SetValue(50);
  EXPECT_FLOAT_EQ(Editor()->ViewportPosition().X, 50);
  Press(vkEnd);
  EXPECT_GT(Editor()->ViewportPosition().X, 50) << "the view follows the caret";
  // The link works both ways: above, the bar moved the view; here the caret moved the view and the
  // bar must follow.
  EXPECT_FLOAT_EQ(Bar->Value(), Editor()->ViewportPosition().X);
  Press(vkHome);
  EXPECT_FLOAT_EQ(Editor()->ViewportPosition().X, 0);
  EXPECT_FLOAT_EQ(Bar->Value(), 0);
  Memo->SetWordWrap(true);
  Prepare();
  EXPECT_FALSE(Bar->Visible());
}

// Typing repaints only what changed: painting just the update rectangles over the last
// picture gives the picture a full paint gives.
TEST_F(MemoTest, PartialRepaintsMatchAFullPaint) {
  String Text;
  for (int I = 0; I < 12; ++I) {
    if (I > 0) Text += u'\n';
    Text += u"Paragraph " + IntToStr(I) + u" is long enough to wrap onto a second line here";
  }
  Memo->SetWordWrap(true);
  Memo->SetText(Text);
  Memo->SetCaretPosition({2, 10});
  // Shown collects the partial paints one over the other. Fresh gets a single full paint at the
  // end, for comparison.
  TBitmap Shown(200, 100), Fresh(200, 100);
  PaintScene(Scene, Shown, "memo_before");
  auto PaintChanges = [&] {
    TCanvas* C = Shown.Canvas();
    Scene.Canvas = C;
    // A failed ASSERT leaves only this lambda, not the test that called it.
    ASSERT_TRUE(C->BeginScene());
    Scene.PaintUpdateRects();
    C->EndScene();
  };
  const uint64_t Passes = Editor()->LayoutPasses();
  Type(u"typed words ");
  PaintChanges();
  // Twelve keys with one paragraph each give 12 passes. Laying out all twelve paragraphs at every
  // key would give 144.
  EXPECT_EQ(Editor()->LayoutPasses() - Passes, 12u) << "one paragraph layout a key";
  Press(vkReturn);
  PaintChanges();
  // The first Back removes the break just typed, the second the space before it.
  Press(vkBack);
  Press(vkBack);
  PaintChanges();
  Press(vkRight, {ssShift});
  Press(vkRight, {ssShift});
  PaintChanges();
  PaintScene(Scene, Fresh, "memo_fresh");
  int Differ = 0;
  for (int Y = 0; Y < 100; ++Y)
    for (int X = 0; X < 200; ++X) {
      const uint32_t A = PixelAt(Shown, X, Y), B = PixelAt(Fresh, X, Y);
      for (int Sh = 0; Sh < 32; Sh += 8)
        if (std::abs(int((A >> Sh) & 0xFF) - int((B >> Sh) & 0xFF)) > 2) {
          // The break leaves the channel loop, so a pixel counts once however many of its channels
          // differ by more than 2.
          ++Differ;
          break;
        }
    }
  EXPECT_EQ(Differ, 0);
}

}  // namespace
