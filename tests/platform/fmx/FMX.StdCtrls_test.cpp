/*
 * Checks how the standard controls take their looks from a style and what they then draw. Some
 * tests use the platform style; others load a small style from text, so that the origin of a
 * setting can be told by its value. A paint pass applies the style and must come before a test
 * reads a resource link or text object, and again after the style lookup changes. The drawing
 * tests paint the scene into a bitmap and compare single pixels, whose positions follow from the
 * bounds given to the controls. The style manager's choice is shared by the tests, so the fixture
 * resets it after each one.
 */
#include "FMX.StdCtrls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FMX.Layouts.h"
#include "FMX.ListBox.h"
#include "FMX.Menus.h"
#include "FMX.Styles.h"
#include "FMX.TabControl.h"
#include "FMX.TextLayout.h"
#include "System.TypInfo.h"
#include "TestPixels.h"
#include "TestScene.h"

using lmrtest::PaintScene;
using lmrtest::PixelAt;
using lmrtest::TTestScene;

namespace {

// Applies pending styles without drawing, as there is no canvas and no rectangle to paint.
void PrepareScene(TTestScene& Scene) { Scene.Controls.PaintRects(nullptr, {}); }

// Premultiplied BGRA channels within Tolerance each.
void ExpectPixel(TBitmap& B, int X, int Y, uint32_t Expected, int Tolerance, const std::string& What) {
  const uint32_t P = PixelAt(B, X, Y);
  // Goes byte by byte, because a small difference in one channel would be a huge one in the whole
  // number. With a tolerance of 8, an expected blue of 0xB1 accepts 0xA9 to 0xB9.
  for (int Shift = 0; Shift < 32; Shift += 8)
    EXPECT_NEAR(int((P >> Shift) & 0xFF), int((Expected >> Shift) & 0xFF), Tolerance)
        << What << " at " << X << "," << Y << ": " << std::hex << P << " vs " << Expected;
}

class StdCtrlsTest : public ::testing::Test {
 protected:
  // A style is built from class names, so the classes it mentions must be registered before it is
  // loaded. The controls under test also come from several units.
  void SetUp() override {
    RegisterFmxStdCtrlsClasses();
    RegisterFmxListBoxClasses();
    RegisterFmxTabControlClasses();
    RegisterFmxMenusClasses();
    RegisterFmxLayoutsClasses();
  }
  // Drops a style that a test has set; otherwise it would dress the controls of the tests that run
  // after it.
  void TearDown() override { TStyleManager::SetStyle(nullptr); }
};

TEST_F(StdCtrlsTest, ThePlatformStyleDressesEachControl) {
  TTestScene Scene;
  struct TCase {
    TStyledControl* Control;
    const char16_t* Style;
  };
  const TCase Cases[] = {{new TLabel(nullptr), u"labelstyle"},
                         {new TPanel(nullptr), u"panelstyle"},
                         {new TCalloutPanel(nullptr), u"calloutpanelstyle"},
                         {new TButton(nullptr), u"buttonstyle"},
                         {new TSpeedButton(nullptr), u"speedbuttonstyle"},
                         {new TCheckBox(nullptr), u"checkboxstyle"},
                         {new TTrackBar(nullptr), u"trackbarstyle"},
                         {new TScrollBar(nullptr), u"scrollbarstyle"},
                         {new TProgressBar(nullptr), u"progressbarstyle"},
                         {new TScrollBox(nullptr), u"scrollboxstyle"},
                         {new TMenuBar(nullptr), u"menubarstyle"},
                         {new TListBox(nullptr), u"listboxstyle"},
                         {new TListBoxItem(nullptr), u"listboxitemstyle"},
                         {new TTabControl(nullptr), u"tabcontrolstyle"},
                         {new TTabItem(nullptr), u"tabitemstyle"}};
  // The controls need a place in the scene first, since the paint pass that follows styles what it
  // finds there.
  for (const TCase& C : Cases) C.Control->SetParent(&Scene);
  PrepareScene(Scene);
  for (const TCase& C : Cases) {
    ASSERT_NE(C.Control->ResourceLink(), nullptr) << UTF16ToUTF8(C.Style);
    EXPECT_EQ(C.Control->ResourceLink()->StyleName(), C.Style);
  }
  EXPECT_NE(TStyleManager::PlatformStyle()->FindStyleResource(u"backgroundstyle"), nullptr);
}

TEST_F(StdCtrlsTest, ResultingTextSettingsTakeTheStyledPartsFromTheStyle) {
  // These text settings all differ from the label's own below: serif against sans, 20 against 9,
  // bold against regular, red against blue, centred against trailing. A mixed result therefore
  // shows which side supplied each part.
  TStyleManager::SetStyle(
      TStyleStreaming::LoadFromText(u"object TStyleContainer\n"
                                    u"  object TLayout\n"
                                    u"    StyleName = 'labelstyle'\n"
                                    u"    object TText\n"
                                    u"      StyleName = 'text'\n"
                                    u"      Align = Client\n"
                                    u"      TextSettings.Font.Family = 'DejaVu Serif'\n"
                                    u"      TextSettings.Font.Size = 20\n"
                                    u"      TextSettings.Font.Style = [fsBold]\n"
                                    u"      TextSettings.FontColor = claRed\n"
                                    u"      TextSettings.HorzAlign = Center\n"
                                    u"    end\n"
                                    u"  end\n"
                                    u"  object TLayout\n    StyleName = 'plainstyle'\n  end\n"
                                    u"end\n"));
  TTestScene Scene;
  auto* L = new TLabel(nullptr);
  L->SetParent(&Scene);
  L->TextSettings()->Font()->SetFamily(u"DejaVu Sans");
  L->TextSettings()->Font()->SetSize(9);
  L->TextSettings()->SetFontColor(TAlphaColors::Blue);
  L->TextSettings()->SetHorzAlign(TTextAlign::Trailing);
  // Set while there is no text object yet. The label has to keep the text and hand it over when
  // the style brings one.
  L->SetText(u"Before the style");
  PrepareScene(Scene);
  auto* T = dynamic_cast<TText*>(L->TextObject());
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(T->Text(), u"Before the style");

  struct TCase {
    const char* What;
    TStyledSettings Styled;
    const char16_t* Family;
    float Size;
    bool Bold;
    TAlphaColor Color;
    TTextAlign Align;
  };
  // The default set leaves the alignment to the label, hence Trailing in the first row. Only the
  // last row includes Other, and there the style's Center wins.
  const TCase Cases[] = {
      {"the default", DefaultStyledSettings, u"DejaVu Serif", 20, true, TAlphaColors::Red, TTextAlign::Trailing},
      {"none", {}, u"DejaVu Sans", 9, false, TAlphaColors::Blue, TTextAlign::Trailing},
      {"size only", {TStyledSetting::Size}, u"DejaVu Sans", 20, false, TAlphaColors::Blue, TTextAlign::Trailing},
      {"colour and other",
       {TStyledSetting::FontColor, TStyledSetting::Other},
       u"DejaVu Sans",
       9,
       false,
       TAlphaColors::Red,
       TTextAlign::Center},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    L->SetStyledSettings(C.Styled);
    // The label's merged settings and those of the text object must agree, since the second are
    // what gets drawn.
    for (TTextSettings* S : {L->ResultingTextSettings(), T->TextSettings()}) {
      EXPECT_EQ(S->Font()->Family(), C.Family);
      EXPECT_FLOAT_EQ(S->Font()->Size(), C.Size);
      EXPECT_EQ(S->Font()->Style().Contains(fsBold), C.Bold);
      EXPECT_EQ(S->FontColor(), C.Color);
      EXPECT_EQ(S->HorzAlign(), C.Align);
    }
  }
  // Own settings changed later reach the text object.
  L->TextSettings()->SetFontColor(TAlphaColors::Lime);
  // The last case left FontColor and Other in the styled set, so the label's Lime is stored but
  // does not show until that set is emptied.
  EXPECT_EQ(T->TextSettings()->FontColor(), TAlphaColors::Red) << "the colour is the style's";
  L->SetStyledSettings({});
  EXPECT_EQ(T->TextSettings()->FontColor(), TAlphaColors::Lime);

  // A style without a text object: no text shown, nothing lost.
  L->SetStyleLookup(u"plainstyle");
  PrepareScene(Scene);
  EXPECT_EQ(L->TextObject(), nullptr);
  // With no text object to receive them, the text and the auto size can only be kept in the label.
  // The next style has to pick them up.
  L->SetText(u"Kept");
  L->SetAutoSize(true);
  L->SetStyleLookup(u"");
  PrepareScene(Scene);
  ASSERT_NE(L->TextObject(), nullptr);
  EXPECT_EQ(static_cast<TText*>(L->TextObject())->Text(), u"Kept");
}

// A text part of a class derived from TText, found through its interfaces as any other.
class TTestDerivedText : public TText {
 public:
  using TText::TText;
};

// The text part's settings and text reach it whether it is a plain TText or derives
// from one.
TEST_F(StdCtrlsTest, TextPartsOfDerivedClassesGetTheTextAndSettingsAsTextDoes) {
  // A static local is initialised once per process, so a repeated run of this test does not
  // register the class again.
  static bool Registered = [] {
    Publish<TTestDerivedText, TText>();
    RegisterClass<TTestDerivedText>(u"TTestDerivedText");
    return true;
  }();
  (void)Registered;
  for (const char16_t* PartClass : {u"TText", u"TTestDerivedText"}) {
    SCOPED_TRACE(UTF16ToUTF8(PartClass));
    // The two styles are the same but for the class of the text part, so a difference in outcome
    // can come only from that class.
    TStyleManager::SetStyle(TStyleStreaming::LoadFromText(String(u"object TStyleContainer\n"
                                                                 u"  object TLayout\n"
                                                                 u"    StyleName = 'labelstyle'\n"
                                                                 u"    object ") +
                                                          PartClass +
                                                          u"\n"
                                                          u"      StyleName = 'text'\n"
                                                          u"      TextSettings.Font.Size = 20\n"
                                                          u"      TextSettings.FontColor = claRed\n"
                                                          u"    end\n"
                                                          u"  end\n"
                                                          u"end\n"));
    // Lives inside the loop, so the label of one pass is gone before the next pass replaces the
    // style.
    TTestScene Scene;
    auto* L = new TLabel(nullptr);
    L->SetParent(&Scene);
    L->SetText(u"Psalm 23");
    PrepareScene(Scene);
    auto* T = dynamic_cast<TText*>(L->TextObject());
    ASSERT_NE(T, nullptr);
    // The cast above accepts a plain TText as well, so the class name is what proves that the
    // style created the intended part.
    EXPECT_EQ(T->ClassName(), PartClass);
    EXPECT_EQ(T->Text(), u"Psalm 23");
    EXPECT_EQ(T->TextSettings()->FontColor(), TAlphaColors::Red);
    EXPECT_FLOAT_EQ(L->ResultingTextSettings()->Font()->Size(), 20);
    L->SetText(u"Psalm 24");
    EXPECT_EQ(T->Text(), u"Psalm 24");
    L->SetStyledSettings({});
    EXPECT_EQ(T->TextSettings()->FontColor(), L->TextSettings()->FontColor());
  }
}

TEST_F(StdCtrlsTest, LabelAutoSizeFollowsTheTextInDejaVuSans) {
  TTestScene Scene;
  auto* L = new TLabel(nullptr);
  L->SetParent(&Scene);
  L->SetWordWrap(false);
  L->SetText(u"Hello world");
  PrepareScene(Scene);
  ASSERT_NE(L->TextObject(), nullptr);
  EXPECT_FLOAT_EQ(L->Width(), 120) << "no auto size yet";
  L->SetAutoSize(true);
  EXPECT_EQ(L->ResultingTextSettings()->Font()->Family(), u"DejaVu Sans");
  // These two measurements are the yardstick for the rest of the test, which compares multiples of
  // them rather than fixed pixel counts.
  const float W1 = L->Width(), H1 = L->Height();
  // DejaVu Sans at 12: about 0.56 em a character, lines about 14 high.
  EXPECT_GT(W1, 60);
  // Eleven characters at about 0.56 × 12 = 6.7 pixels give some 74, well inside 60 to 80.
  EXPECT_LT(W1, 80);
  EXPECT_GT(H1, 12);
  EXPECT_LT(H1, 18);

  L->SetText(u"Hello worldHello world");
  EXPECT_NEAR(L->Width(), 2 * W1, 2);
  EXPECT_FLOAT_EQ(L->Height(), H1);

  L->SetText(u"");
  EXPECT_FLOAT_EQ(L->Width(), 0);
  EXPECT_FLOAT_EQ(L->Height(), H1) << "an empty label keeps one line";

  // Wrapping: the width stays, the lines stack.
  L->SetText(u"one two three four five six");
  L->SetWordWrap(true);
  // The 27 characters would take about 180 pixels on one line, so at a width of 60 they need at
  // least three. The 3 pixels taken off the expected height allow for rounding.
  L->SetWidth(60);
  EXPECT_FLOAT_EQ(L->Width(), 60);
  EXPECT_GE(L->Height(), 3 * H1 - 3);

  // A larger font of the control's own.
  L->SetWordWrap(false);
  L->SetText(u"Hello world");
  // Size is left out of the set, so the label's own size counts. At 24, twice the 12 measured
  // before, width and height should both double.
  L->SetStyledSettings({TStyledSetting::Family, TStyledSetting::FontColor});
  L->TextSettings()->Font()->SetSize(24);
  EXPECT_NEAR(L->Width(), 2 * W1, 3);
  EXPECT_NEAR(L->Height(), 2 * H1, 3);
}

TEST_F(StdCtrlsTest, CalloutPanelDrawsItsPointer) {
  TTestScene Scene;
  auto* P = new TCalloutPanel(nullptr);
  P->SetParent(&Scene);
  P->SetBounds(10, 10, 120, 80);
  // These are set before the style exists, so they must reach the callout rectangle when the style
  // is applied.
  P->SetCalloutPosition(TCalloutPosition::Bottom);
  P->SetCalloutWidth(30);
  P->SetCalloutLength(16);
  TBitmap B(160, 120);
  PaintScene(Scene, B, "callout-panel");
  ASSERT_NE(P->CalloutRectangle(), nullptr);
  EXPECT_EQ(P->CalloutRectangle()->CalloutPosition(), TCalloutPosition::Bottom);
  EXPECT_FLOAT_EQ(P->CalloutRectangle()->CalloutLength(), 16);
  const uint32_t Fill = 0xFFF3F3F3, Clear = 0;
  // The panel covers x 10 to 130 and y 10 to 90. A pointer of length 16 at the bottom leaves the
  // body ending at y 74, so 82 is half way down the pointer: filled at the middle, x 70, and clear
  // at x 30.
  ExpectPixel(B, 70, 40, Fill, 2, "body");
  ExpectPixel(B, 70, 20, Fill, 2, "top edge without a pointer");
  ExpectPixel(B, 70, 82, Fill, 2, "pointer near its tip");
  ExpectPixel(B, 30, 82, Clear, 2, "beside the pointer");
  ExpectPixel(B, 70, 100, Clear, 2, "past the tip");

  // Changed after styling, the pointer moves to the top.
  P->SetCalloutPosition(TCalloutPosition::Top);
  // The body now starts at y 26. The point (30, 14) belonged to the body in the first picture and
  // must be clear in this one, so pixels left over from before would fail the check.
  PaintScene(Scene, B, "callout-panel-top");
  ExpectPixel(B, 70, 14, Fill, 2, "pointer at the top");
  ExpectPixel(B, 30, 14, Clear, 2, "beside the top pointer");
  ExpectPixel(B, 70, 85, Fill, 2, "bottom edge without a pointer");
}

TEST_F(StdCtrlsTest, TheControlsDrawTheirStatesWithThePlatformStyle) {
  TTestScene Scene;
  auto* Check = new TCheckBox(nullptr);
  Check->SetParent(&Scene);
  Check->SetBounds(10, 10, 120, 19);
  Check->SetText(u"Loop");
  Check->SetIsChecked(true);
  auto* Bar = new TProgressBar(nullptr);
  Bar->SetParent(&Scene);
  Bar->SetBounds(10, 40, 102, 20);
  Bar->SetValue(25);
  auto* Track = new TTrackBar(nullptr);
  Track->SetParent(&Scene);
  Track->SetBounds(10, 70, 110, 20);
  Track->SetValue(50);
  auto* List = new TListBox(nullptr);
  List->SetParent(&Scene);
  List->SetBounds(150, 10, 100, 100);
  for (const char16_t* T : {u"Welcome", u"Hymn", u"Reading"}) List->Items()->Add(T);
  // Counted from 0, so this selects the second row.
  List->SetItemIndex(1);
  TBitmap B(260, 120);
  PaintScene(Scene, B, "standard-controls");
  const uint32_t Accent = 0xFF0063B1, Green = 0xFF06B025, Track0 = 0xFFE6E6E6, Selection = 0xFFCCE8FF;
  ExpectPixel(B, 17, 19, Accent, 8, "the check mark of a checked box");
  // Inside its frame the bar runs from x 11 to 111, so a quarter ends at 36: x 20 lies in the
  // filled part and x 50 past it.
  ExpectPixel(B, 20, 50, Green, 2, "the progress indicator within a quarter");
  ExpectPixel(B, 50, 50, Track0, 2, "the progress track past it");
  // At half its range the thumb starts 50 into the bar, at x 60, and is 10 wide, which puts its
  // centre at 65.
  ExpectPixel(B, 65, 80, Accent, 8, "the track bar's thumb half way");
  // The list's top is at 10. One pixel of edge, a first row of 19 and 9 more lead to y 39, the
  // middle of the second row. Without the 19 it is y 20, in the first row. The x of 240 is near
  // the right edge, away from the short texts.
  ExpectPixel(B, 240, 1 + 19 + 9 + 10, Selection, 4, "the selected row's highlight");
  ExpectPixel(B, 240, 1 + 9 + 10, 0xFFFFFFFF, 4, "a row that is not selected");
}

}  // namespace
