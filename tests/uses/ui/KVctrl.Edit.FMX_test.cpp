/*
 * Runs an edit in a bare test scene and checks its text, events, caret, prompt and painted pixels.
 * SetUp paints once so that the edit has its style and presentation before a test reaches into
 * their parts; the last test leaves that paint out on purpose for a second edit. Most typing goes
 * straight to the edit through InsertKey, while clicks go through the scene. The colour tests
 * paint the scene into a bitmap and count the pixels close to a given colour.
 */
#include "KVctrl.Edit.FMX.h"

#include <memory>

#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.Edit.Style.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KV.Text.TextEditor.FMX.h"
#include "KitTestStyles.h"
#include "System.Thread.h"
#include "TestPixels.h"
#include "TestScene.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::PixelAt;
using lmrtest::TTestScene;

// The largest difference in one colour channel, with alpha left out because the shift stops at 16.
// For 0xFF102030 and 0x00142820 the channels differ by 4, 8 and 16, so the result is 16.
int Distance(uint32_t A, uint32_t B) {
  int D = 0;
  for (int Shift = 0; Shift < 24; Shift += 8)
    D = std::max(D, std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)));
  return D;
}

class KvEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    lmrtest::LoadKitStyles(Kit, Controls);
    // Created without an owner: the scene, as parent, frees it in TearDown.
    E = new TkvEdit(nullptr);
    E->SetParent(&Scene);
    E->SetBounds(10, 10, 160, 24);
    // A fixed family and size keep the glyph shapes, and with them the pixel counts, independent
    // of the default font.
    E->TextSettings()->Font()->SetFamily(u"DejaVu Sans");
    E->TextSettings()->Font()->SetSize(14);
    E->OnChange = [this](TObject*) { ++Changes; };
    E->OnChangeTracking = [this](TObject*) { ++Tracking; };
    Paint();
  }
  void TearDown() override {
    // The controls go before the style books whose styles they wear.
    Scene.DeleteChildren();
    lmrtest::FreeKitStyles(Kit, Controls);
  }
  // No canvas is passed, so this yields no picture; it lets style and layout catch up. Picture is
  // the one that gives pixels.
  void Paint() { Scene.Controls.PaintRects(nullptr, {}); }
  std::unique_ptr<TBitmap> Picture(const std::string& Name) {
    // The edit covers 10..170 by 10..34, so 180 x 44 leaves a margin of 10 on each side.
    auto B = std::make_unique<TBitmap>(180, 44);
    lmrtest::PaintScene(Scene, *B, Name);
    return B;
  }
  void ClickAt(float X, float Y) {
    Scene.Controls.MouseMove({}, X, Y);
    Scene.Controls.MouseDown(mbLeft, {}, X, Y);
    Scene.Controls.MouseUp(mbLeft, {}, X, Y);
  }
  // A character goes in with key code 0, and a command key such as vkBack goes in with character
  // 0.
  void Type(char16_t C) { E->InsertKey(0, C, {}); }
  void Key(uint16_t K) { E->InsertKey(K, 0, {}); }

  TFakePlatform Platform;
  TTestScene Scene;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  TkvEdit* E = nullptr;
  int Changes = 0;
  int Tracking = 0;
};

TEST_F(KvEdit, TheStyleAndPresentationAreTheKits) {
  auto* P = dynamic_cast<TkvStyledEdit*>(E->Presentation());
  ASSERT_NE(P, nullptr) << "presentation " << UTF16ToUTF8(E->DefinePresentationName());
  EXPECT_EQ(E->DefinePresentationName(), u"kvEdit-Style");
  EXPECT_EQ(E->StyleLookup(), u"kv.edit.style");
  EXPECT_TRUE(E->IsEdit());
  for (const char16_t* Part :
       {u"background", u"foreground", u"selection", u"foreground.selection", u"content", u"buttons", u"textprompt"})
    EXPECT_NE(P->FindStyleResource(Part), nullptr) << UTF16ToUTF8(Part);
  EXPECT_NE(P->Content(), nullptr);
  // The selectors gave the style's brushes the scheme's colours.
  TBrushObject* Selection = nullptr;
  ASSERT_TRUE(P->FindStyleResource<TBrushObject>(u"foreground.selection", Selection));
  // Compared with the colour looked up at run time, so the check holds whatever values the scheme
  // has.
  EXPECT_EQ(Selection->Brush()->Color(), TkvStyleResource::GetColor(u"kv.highlight.text.clr", TkvStyleState::Normal));
}

TEST_F(KvEdit, ChangeEventsFireOnlyForARealChange) {
  // Besides firing nothing, this sets the value that a later commit is compared with, which is why
  // the Change below finds no difference.
  E->SetTextNoChange(u"Psalm 23");
  EXPECT_EQ(E->Text(), u"Psalm 23");
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(Tracking, 0);
  E->Model()->Change();
  EXPECT_EQ(Changes, 0) << "a commit without typing";
  E->SetFocus();
  // With everything selected, the first typed character replaces the old text; without this the
  // eight characters would be added to it.
  E->SelectAll();
  for (char16_t C : String(u"Psalm 23")) Type(C);
  EXPECT_EQ(E->Text(), u"Psalm 23");
  E->Model()->Change();
  EXPECT_EQ(Changes, 0) << "the old text typed back";
  E->SetTextNoChange(u"");
  // The eight characters typed above have raised the counter, so it starts again here.
  Tracking = 0;
  Type(u'a');
  Key(vkBack);
  EXPECT_EQ(E->Text(), u"");
  EXPECT_EQ(Tracking, 2) << "typed and deleted";
  // The text went from empty to "a" and back to empty, so the commit on losing the focus sees the
  // value it started from.
  E->ResetFocus();  // commits
  EXPECT_EQ(Changes, 0);
  E->SetFocus();
  Type(u'b');
  E->ResetFocus();
  EXPECT_EQ(Changes, 1) << "a real change";
  E->SetText(u"Amen");
  EXPECT_EQ(Changes, 2) << "a text set from code is one";
}

TEST_F(KvEdit, TheFocusingClickSelectsAllAndTheNextPlacesTheCaret) {
  E->SetAutoSelectAll(true);
  E->SetTextNoChange(u"Hallelujah");
  // (40, 20) lies 30 units into the edit, over the text, so a click that places the caret puts it
  // after at least one character.
  ClickAt(40, 20);
  ASSERT_TRUE(E->IsFocused());
  EXPECT_EQ(E->SelStart(), 0);
  EXPECT_EQ(E->SelLength(), 10);
  // The edit already has the focus, so the same click now clears the selection of 10 characters
  // and places the caret.
  ClickAt(40, 20);
  EXPECT_EQ(E->SelLength(), 0);
  EXPECT_GT(E->CaretPosition(), 0);
  // Without AutoSelectAll the focusing click places the caret too.
  E->ResetFocus();
  E->SetAutoSelectAll(false);
  ClickAt(40, 20);
  EXPECT_EQ(E->SelLength(), 0);
}

TEST_F(KvEdit, ThePromptShowsUntilTheFirstCharacter) {
  E->SetTextPrompt(u"Search songs");
  Paint();
  TkvTextEditor* Ed = E->TextEditor();
  ASSERT_NE(Ed, nullptr);
  ASSERT_NE(Ed->Prompt(), nullptr);
  EXPECT_TRUE(Ed->Prompt()->Visible());
  // Fetched once and read again after the second SetTextPrompt, so the existing prompt object has
  // to take the new text.
  auto* Caption = dynamic_cast<ICaption*>(Ed->Prompt());
  ASSERT_NE(Caption, nullptr);
  EXPECT_EQ(Caption->GetText(), u"Search songs");
  E->SetFocus();
  Type(u'x');
  EXPECT_FALSE(Ed->Prompt()->Visible());
  Key(vkBack);
  EXPECT_TRUE(Ed->Prompt()->Visible());
  E->SetTextPrompt(u"Find");
  EXPECT_EQ(Caption->GetText(), u"Find");
}

TEST_F(KvEdit, AnUndefinedValueShowsNeitherTextNorCaret) {
  E->SetTextNoChange(u"Mixed");
  E->SetFocus();
  TkvTextEditor* Ed = E->TextEditor();
  ASSERT_NE(Ed, nullptr);
  auto Count = [&](TBitmap& B) {
    // Read on every call, because the scheme change further down can give the text another colour.
    // The scan stays 2 units inside the edit's bounds to keep off its border.
    const uint32_t Ink = Ed->FontColor();
    int N = 0;
    // Inside the edit (whose background is opaque).
    for (int Y = 12; Y < 32; ++Y)
      for (int X = 12; X < 168; ++X)
        if (Distance(PixelAt(B, X, Y), Ink) < 40) ++N;
    return N;
  };
  const int Shown = Count(*Picture("kvedit-defined"));
  EXPECT_GT(Shown, 20);
  EXPECT_TRUE(Ed->Caret()->Displayed());
  Ed->SetIsUndefined(true);
  EXPECT_FALSE(Ed->Caret()->Displayed());
  // Not zero but under 3, which leaves room for a stray pixel of the frame or background that
  // happens to be near the ink.
  EXPECT_LT(Count(*Picture("kvedit-undefined")), 3);
  // A scheme change restyles the edit; the value stays undefined.
  TkvInterfaceColorSelector Scheme(nullptr);
  Scheme.SetActiveColor(icDark);
  // The new scheme alone is not relied on: the lookup is marked as due and the paint applies it,
  // so the undefined state has to survive a real restyling.
  E->NeedStyleLookup();
  Paint();
  EXPECT_LT(Count(*Picture("kvedit-undefined-dark")), 3);
  Scheme.SetActiveColor(icLight);
  Paint();
  Ed->SetIsUndefined(false);
  EXPECT_TRUE(Ed->Caret()->Displayed());
}

TEST_F(KvEdit, SelectedTextIsRepaintedInTheSelectionTextColour) {
  E->SetTextNoChange(u"WWWW WWWW");
  E->SetFocus();
  E->SetSelStart(0);
  E->SetSelLength(4);
  auto B = Picture("kvedit-selection");
  const TAlphaColor Fill = TkvStyleResource::GetColor(u"kv.highlight.clr", TkvStyleState::Normal);
  const TAlphaColor SelText = TkvStyleResource::GetColor(u"kv.highlight.text.clr", TkvStyleState::Normal);
  const TAlphaColor Text = E->TextEditor()->FontColor();
  // More than 60 apart, while a match below means less than 40, so a pixel of plain selection fill
  // can never count as selected text.
  ASSERT_GT(Distance(SelText, Fill), 60) << "the scheme's colours must be told apart";
  TkvTextEditor* Ed = E->TextEditor();
  const std::vector<TRectF> Rects = Ed->VisibleSelectionRects();
  // One line of text with one unbroken selection gives one rectangle.
  ASSERT_EQ(Rects.size(), 1u);
  // The selection in the scene's coordinates: the content's local rectangle is offset.
  const TPointF Origin = Ed->Content()->LocalToAbsolute(Rects[0].TopLeft());
  const TPointF End = Ed->Content()->LocalToAbsolute(Rects[0].BottomRight());
  int SelInk = 0, PlainInk = 0, Outside = 0;
  // The scan stays a pixel inside the selection, where edge pixels could mix two colours. The
  // outside scan starts 2 past its right edge and stops at 160, short of the edit's own edge at
  // 170.
  for (int Y = int(Origin.Y) + 1; Y < int(End.Y) - 1; ++Y) {
    for (int X = int(Origin.X) + 1; X < int(End.X) - 1; ++X) {
      const uint32_t P = PixelAt(*B, X, Y);
      if (Distance(P, SelText) < 40) ++SelInk;
      if (Distance(P, Text) < 40) ++PlainInk;
    }
    for (int X = int(End.X) + 2; X < 160; ++X)
      if (Distance(PixelAt(*B, X, Y), Text) < 40) ++Outside;
  }
  EXPECT_GT(SelInk, 20) << "the selected glyphs in the selection text colour";
  EXPECT_EQ(PlainInk, 0) << "none in the normal text colour inside the selection";
  EXPECT_GT(Outside, 20) << "the rest of the text keeps its colour";
}

}  // namespace

// An edit that was never painted (on a page not shown yet) takes keys once it has the
// focus, as one that was painted does; the scene's keys go to the focused control.
TEST_F(KvEdit, AFocusedEditTakesKeysBeforeItWasEverPainted) {
  // Placed below the fixture's edit, which ends at 34. No paint is called between here and the key
  // presses.
  auto* Fresh = new TkvEdit(nullptr);
  Fresh->SetParent(&Scene);
  Fresh->SetBounds(10, 40, 160, 24);
  Fresh->SetTextNoChange(u"Psalm");
  Fresh->SetFocus();
  ASSERT_TRUE(Fresh->IsFocused());
  // Sent to the scene and not to the edit's InsertKey, so finding the focused control is part of
  // what is tested.
  auto Press = [&](uint16_t K, char16_t C) {
    Scene.Controls.KeyDown(K, C, {});
    Scene.Controls.KeyUp(K, C, {});
  };
  // Moves the caret behind "Psalm" first, so the three characters are appended. The Backspace then
  // takes the 3 away and leaves 7 characters with the caret at 7.
  Press(vkEnd, 0);
  for (char16_t C : String(u" 23")) Press(0, C);
  EXPECT_EQ(Fresh->Text(), u"Psalm 23");
  Press(vkBack, 0);
  EXPECT_EQ(Fresh->Text(), u"Psalm 2");
  EXPECT_EQ(Fresh->CaretPosition(), 7);
  // Styled as a paint would have left it: the editor works in the style's content.
  auto* P = dynamic_cast<TkvStyledEdit*>(Fresh->Presentation());
  ASSERT_NE(P, nullptr);
  ASSERT_NE(P->Content(), nullptr);
  EXPECT_EQ(Fresh->TextEditor()->Content(), P->Content());
}
