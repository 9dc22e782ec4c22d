// The editor's text tools on a slide's selected text elements, on real text resources formatted
// on llvmpipe with the real undo stack: which elements take part, the rich text outside theme
// editing, the template text styles while a theme is edited, and the size and list-level checks.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "KV.UndoStack.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementText.h"
#include "ModelTestSupport.h"
#include "TestShowController.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;
using lmrtest::TTestRenderer;

TkvTextResource* TextOf(TkvSlideElement* E) {
  return dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource());
}

// Paragraphs of (template style, text), every run DejaVu at Size points, set explicitly.
std::unique_ptr<TaeTextData> Doc(const std::vector<std::pair<int32_t, String>>& Paragraphs, float Size) {
  TaeTextAttributes A;
  A.SetFont(u"DejaVu Sans");
  A.SetSize(Size);
  A.SetColor(0xFFFFFF);
  A.SetBoldOff();
  A.SetStrokeOff();
  A.SetShadowOff();
  auto D = std::make_unique<TaeTextData>();
  for (const auto& [Style, Text] : Paragraphs) {
    TaeRawParagraph* Para = D->NewParagraph(-1, paNew);
    Para->ParagraphAttributes().SetListLevel(0);
    Para->AppendText(Text, &A, false);
    TaeTextAttributes* Run = Para->RunAttributeList().GetRunAttributes(0);
    Run->Assign(A);
    Run->SetTemplateStyle(Style);
    Para->SetTemplateStyleNo(Style);
  }
  return D;
}

bool AllBold(TkvTextResource* T) {
  TaeTextData* D = T->SharedData()->TextData();
  for (int32_t P = 0; P < D->ParagraphCount(); ++P)
    for (int32_t R = 0; R < D->Paragraphs(P)->RunCount(); ++R)
      if (!D->Paragraphs(P)->RunAttributeList().GetRunAttributes(R)->IsBold()) return false;
  return true;
}

void Put(TkvSlideElement* E, int32_t Style, const String& Key, TkvFieldType Type, const Variant& V) {
  E->StyleProperties()->Field(TextStyleKey(Style), Key, true, Type)->SetAsVariant(V);
}

double Size(TkvSlideElement* E, int32_t Style) {
  return E->GetTextStylePropertyValue(TextStyleKey(Style), u"Font_Size").AsDouble();
}

// A song presentation on a 1920 x 1080 target at 96 DPI (a point is 4/3 pixel, a pixel of
// height 1/1080 of the output: 27 pt is 1/30) with the real undo stack.
class SlideTextAttributes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Renderer.FContext);
    SC.SetSizes(1920, 1080);
    P = SC.List()->CreatePresentation(ptSong);
    S = AddSlide(P, u"S");
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    P->InitUndoStackInfo(Stack);
    Ref<IkvDPIHelper> DPI = P->DPIHelper();
    ASSERT_TRUE(DPI);
    DPI->SetOutputSize(TRect(0, 0, 1920, 1080));  // as the output does once it knows its size
    ASSERT_EQ(DPI->GetDPI(), 96);
    ASSERT_EQ(P->TargetArea(), 1500);
  }
  void TearDown() override {
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }
  // A text element of Paragraphs at Size points, formatted, selected (internally) when asked.
  TkvSlideElement* AddText(TkvSlide* On, const String& UID, const std::vector<std::pair<int32_t, String>>& Paragraphs,
                           float Size = 30, bool Selected = true) {
    TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(On, UID);
    TkvTextResource* T = TextOf(E);
    T->SetTextFromTextData(*Doc(Paragraphs, Size));
    E->ForegroundPainter()->InitResourceData();
    EXPECT_TRUE(T->ExistingResourceData()->Prepare(false, E, T));
    E->SetInternalSelected(Selected);
    return E;
  }
  // Edited in place with the characters [Start, Start + Length) selected.
  static void EditInPlace(TkvSlideElement* E, int32_t Start, int32_t Length) {
    TkvTextResource* T = TextOf(E);
    T->ExistingResourceData()->FocusChanged(true);
    T->InputManager()->SetSelection(Start, Length);
    ASSERT_TRUE(T->SelectionExists());
  }

  TTestRenderer Renderer;
  TModelController SC{&Renderer};
  TkvPresentation* P = nullptr;
  TkvSlide* S = nullptr;
  Ref<IkvUndoStack> Stack;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Outside theme editing: the rich text
// ---------------------------------------------------------------------------------------------

// Only selected, visible, non-static text elements take the command, each as a text edit of
// its own: undo reverts them one element at a time, the last first. The summary merges the
// visible ones and marks what differs.
TEST_F(SlideTextAttributes, RichTextTakesTheCommandAsOneTextEditPerTakingPartElement) {
  TkvSlideElement* A = AddText(S, u"A", {{0, u"Amazing grace"}});
  TkvSlideElement* B = AddText(S, u"B", {{0, u"How sweet"}});
  TkvSlideElement* Unselected = AddText(S, u"C", {{0, u"the sound"}}, 30, false);
  TkvSlideElement* Hidden = AddText(S, u"D", {{0, u"That saved"}});
  Hidden->SetHidden(true);
  TkvSlideElement* Static = AddText(S, u"E", {{0, u"a wretch"}});
  Static->SetStaticElement(true);
  S->Elements(0)->SetInternalSelected(true);  // "BACKGROUND": selected, but without text
  P->InitUndoStackInfo(Stack);
  Stack->Clear();

  S->SetSelectedTextAttribute(0, avBold, Variant(true));
  const struct {
    const char* Name;
    TkvSlideElement* E;
    bool Bold;
  } Cases[] = {{"A", A, true},
               {"B", B, true},
               {"unselected", Unselected, false},
               {"hidden", Hidden, false},
               {"static", Static, false}};
  for (const auto& C : Cases) EXPECT_EQ(AllBold(TextOf(C.E)), C.Bold) << C.Name;

  ASSERT_TRUE(Stack->Undo());
  EXPECT_TRUE(AllBold(TextOf(A)));
  EXPECT_FALSE(AllBold(TextOf(B))) << "the last element's edit goes first";
  ASSERT_TRUE(Stack->Undo());
  EXPECT_FALSE(AllBold(TextOf(A)));
  EXPECT_FALSE(Stack->CanUndo()) << "two edits, one per taking-part element";

  // A bold and B not: the summary marks bold as differing; the hidden bold one is not read.
  TextOf(A)->SetAttribute(avBold, Variant(true));
  TaeTextAttributes Sel;
  TaeParagraphAttributes Para;
  S->GetSelectedTextAttributes(Sel, Para);
  EXPECT_TRUE(Sel.IndeterminateAttributes().Contains(iaBold));
  EXPECT_FALSE(Sel.IndeterminateAttributes().Contains(iaSize));
  B->SetHidden(true);
  TaeTextAttributes Sel2;
  TaeParagraphAttributes Para2;
  S->GetSelectedTextAttributes(Sel2, Para2);
  EXPECT_FALSE(Sel2.IndeterminateAttributes().Contains(iaBold));
  EXPECT_TRUE(Sel2.IsBold());
}

// The size and list-level checks: every taking-part element must allow the step (hidden ones
// too, though the command skips them); no text element answers true, no controller false.
TEST_F(SlideTextAttributes, SizeAndListLevelStepsAskEveryTakingPartElement) {
  S->Elements(0)->SetInternalSelected(true);
  EXPECT_TRUE(S->CanFontSizeInc()) << "selected elements without text";
  EXPECT_TRUE(S->CanListLevelDec());

  TkvSlideElement* Big = AddText(S, u"A", {{0, u"Amazing grace"}}, 30);
  TkvSlideElement* Tiny = AddText(S, u"B", {{0, u"How sweet"}}, 1);
  EXPECT_TRUE(S->CanFontSizeInc());
  EXPECT_FALSE(S->CanFontSizeDec()) << "a 1 pt text cannot shrink";
  EXPECT_FALSE(S->CanListLevelDec()) << "the paragraphs are at the top level";
  EXPECT_TRUE(S->CanListLevelInc());
  Tiny->SetHidden(true);
  EXPECT_FALSE(S->CanFontSizeDec()) << "a hidden element still counts";
  // ... so the command is dropped for the visible element too.
  S->SetSelectedTextAttribute(0, avFontSizeAdjust, Variant(-1));
  EXPECT_FLOAT_EQ(TextOf(Big)->SharedData()->TextData()->Paragraphs(0)->RunAttributeList().GetRunAttributes(0)->Size(),
                  30);
  Tiny->SetInternalSelected(false);
  EXPECT_TRUE(S->CanFontSizeDec());
  S->SetSelectedTextAttribute(0, avFontSizeAdjust, Variant(-1));
  EXPECT_FLOAT_EQ(TextOf(Big)->SharedData()->TextData()->Paragraphs(0)->RunAttributeList().GetRunAttributes(0)->Size(),
                  29);
  S->SetSelectedTextAttribute(0, avParaListLevelAdjust, Variant(1));
  EXPECT_EQ(TextOf(Big)->SharedData()->TextData()->Paragraphs(0)->ParagraphAttributes().ListLevel(), 1);

  // Without a show controller nothing steps and nothing is changed.
  TkvPresentationList Lone(nullptr);
  TkvPresentation* LP = Lone.CreatePresentation(ptSong);
  TkvSlide* LS = AddSlide(LP, u"L");
  LS->Elements(0)->SetInternalSelected(true);
  EXPECT_FALSE(LS->CanFontSizeInc());
  EXPECT_FALSE(LS->CanListLevelInc());
}

// ---------------------------------------------------------------------------------------------
// While a theme is edited: the template text styles
// ---------------------------------------------------------------------------------------------

namespace {

// A theme of the song presentation with a "SONG" slide and its hidden backup "$SONG".
class ThemeTextAttributes : public SlideTextAttributes {
 protected:
  void SetUp() override {
    SlideTextAttributes::SetUp();
    Theme = new TkvPresentation(P->Themes(), ptTheme);
    Theme->SetUID(u"THEME");
    TS = AddSlide(Theme, u"SONG");
    Backup = AddSlide(Theme, u"$SONG");
    ASSERT_TRUE(Theme->IsThemeEdit());
    ASSERT_EQ(TS->ShowController(), &SC);
  }
  TkvPresentation* Theme = nullptr;
  TkvSlide* TS = nullptr;
  TkvSlide* Backup = nullptr;
};

}  // namespace

// Each attribute writes its style key with its field type; alphas become whole percentages
// (halves to even), pixel values fractions of the target area, points fractions of the output
// height. The rich text itself stays as it is.
TEST_F(ThemeTextAttributes, EachAttributeWritesItsStyleKeyConverted) {
  TkvSlideElement* E = AddText(TS, u"CONTENT_SONG", {{101, u"Amazing grace"}});
  const struct {
    TaeAttributeVar Attrib;
    Variant Value;
    const char16_t* Key;
    TkvFieldType Type;
    Variant Expected;
  } Cases[] = {
      {avFont, u"DejaVu Serif", u"Font_Name", dtStr, u"DejaVu Serif"},
      {avSize, 27.0, u"Font_Size", dtNumeric, 1.0 / 30},
      {avColor, 0x123456, u"Font_Color", dtInt, 0x123456},
      {avAlpha, 128, u"Font_Opacity", dtByte, uint8_t(50)},
      {avAlpha, 51, u"Font_Opacity", dtByte, uint8_t(20)},
      {avBold, true, u"Font_Bold", dtBoolean, true},
      {avItalic, true, u"Font_Italic", dtBoolean, true},
      {avStrikeThrough, true, u"Font_StrikeThrough", dtBoolean, true},
      {avUnderline, true, u"Font_Underline", dtBoolean, true},
      {avSuperscript, true, u"Font_Superscript", dtBoolean, true},
      {avSubscript, true, u"Font_Subscript", dtBoolean, true},
      {avParaAlignment, 2, u"Text_Alignment", dtByte, uint8_t(2)},
      {avParaListLevel, 3, u"Indent_Level", dtInt, 3},
      {avParaBulletType, 1, u"Bullet_Type", dtByte, uint8_t(1)},
      {avParaBulletText, u"*", u"Bullet_Text", dtStr, u"*"},
      {avStroke, true, u"Outline_Enabled", dtBoolean, true},
      {avStrokeColor, 0xFF00, u"Outline_Color", dtInt, 0xFF00},
      {avStrokeAlpha, 191, u"Outline_Opacity", dtByte, uint8_t(75)},
      {avStrokeWidth, 3.0, u"Outline_Size", dtNumeric, 3.0 / 1500},
      {avStrokeJoin, 2, u"Outline_Join", dtByte, uint8_t(2)},
      {avStrokePosition, 1, u"Outline_Position", dtByte, uint8_t(1)},
      {avShadow, true, u"Shadow_Enabled", dtBoolean, true},
      {avShadowColor, 0x0000FF, u"Shadow_Color", dtInt, 0x0000FF},
      {avShadowAlpha, 64, u"Shadow_Opacity", dtByte, uint8_t(25)},
      {avShadowRadius, 15.0, u"Shadow_Blur", dtNumeric, 15.0 / 1500},
      {avShadowAngle, 45, u"Shadow_Angle", dtInt, 45},
      {avShadowOffset, 10.0, u"Shadow_Offset", dtNumeric, 10.0 / 1500},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Key));
    // A value equal to the inherited one is not stored: flags flip what the style inherits.
    Variant Value = C.Value, Expected = C.Expected;
    if (C.Type == dtBoolean) Value = Expected = !AsBool(E->GetTextStylePropertyValue(TextStyleKey(101), C.Key));
    TS->SetSelectedTextAttribute(99, C.Attrib, Value);
    TkvPropertyValue* F = E->StyleProperties()->Field(TextStyleKey(101), C.Key);
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(F->FieldType(), C.Type);
    if (C.Type == dtNumeric)
      EXPECT_NEAR(F->AsVariant().AsDouble(), Expected.AsDouble(), 1e-12);
    else
      EXPECT_TRUE(F->AsVariant() == Expected) << UTF16ToUTF8(VarToStr(F->AsVariant()));
  }
  EXPECT_FALSE(AllBold(TextOf(E))) << "the rich text is not edited";
  EXPECT_EQ(E->StyleProperties()->Field(TextStyleKey(102), u"Font_Bold"), nullptr) << "a style the text does not use";

  // Commands without a style value, and the list-level step, write nothing.
  const int64_t Before = E->StyleProperties()->GetPropertyValue(TextStyleKey(101), u"$revision$", Variant(0)).AsInt64();
  EXPECT_FALSE(TS->CanListLevelInc()) << "no list-level steps in a theme";
  for (TaeAttributeVar A : {avBGColor, avTemplateStyle, avParaMarginLeft, avParaListLevelAdjust, avFontSizeReset})
    TS->SetSelectedTextAttribute(0, A, Variant(1));
  EXPECT_EQ(E->StyleProperties()->GetPropertyValue(TextStyleKey(101), u"$revision$", Variant(0)).AsInt64(), Before);
  EXPECT_EQ(TextOf(E)->SharedData()->TextData()->Paragraphs(0)->ParagraphAttributes().ListLevel(), 0);
}

// A size step starts from the style's size in points and stops at 1 point; it is dropped when
// the text's own runs cannot take it.
TEST_F(ThemeTextAttributes, FontSizeStepsFromTheStylesPointsAndStopsAtOnePoint) {
  TkvSlideElement* E = AddText(TS, u"CONTENT_SONG", {{101, u"Amazing grace"}}, 30);
  const double ThreePoints = 3.0 * 4 / 3 / 1080;
  Put(E, 101, u"Font_Size", dtNumeric, ThreePoints);
  TS->SetSelectedTextAttribute(0, avFontSizeAdjust, Variant(2));
  EXPECT_NEAR(Size(E, 101), 5.0 * 4 / 3 / 1080, 1e-12);
  TS->SetSelectedTextAttribute(0, avFontSizeAdjust, Variant(-2));
  EXPECT_NEAR(Size(E, 101), ThreePoints, 1e-12);
  TS->SetSelectedTextAttribute(0, avFontSizeAdjust, Variant(-5));
  EXPECT_NEAR(Size(E, 101), 1.0 * 4 / 3 / 1080, 1e-12) << "raised to 1 pt";

  TkvSlideElement* Small = AddText(TS, u"CONTENT_SONG:2", {{101, u"How sweet"}}, 4);
  Put(Small, 101, u"Font_Size", dtNumeric, 0.05);
  TS->SetSelectedTextAttribute(0, avFontSizeAdjust, Variant(-5));
  EXPECT_NEAR(Size(Small, 101), 0.05, 1e-12) << "a 4 pt run cannot lose 5 pt";
  EXPECT_NEAR(Size(E, 101), 1.0 * 4 / 3 / 1080, 1e-12);
}

// A new size of style 101 or 201 carries into its hidden dependents at their relative sizes; a
// dependent that is shown keeps its own size.
TEST_F(ThemeTextAttributes, HiddenDependentStylesFollowTheirParentsSize) {
  TkvSlideElement* Hidden = AddText(TS, u"CONTENT_SCRIPTURE", {{201, u"For God so loved"}});
  Put(Hidden, 202, u"Hidden", dtBoolean, true);
  Put(Hidden, 202, u"Font_Relative_Size", dtNumeric, 0.5);
  Put(Hidden, 203, u"Hidden", dtBoolean, true);
  Put(Hidden, 203, u"Font_Relative_Size", dtNumeric, 0.25);
  TkvSlideElement* Shown = AddText(TS, u"CONTENT_SCRIPTURE:2", {{201, u"the world"}});
  Put(Shown, 202, u"Hidden", dtBoolean, false);
  Put(Shown, 202, u"Font_Size", dtNumeric, 0.09);
  Put(Shown, 203, u"Hidden", dtBoolean, true);
  Put(Shown, 203, u"Font_Relative_Size", dtNumeric, 2.0);
  TkvSlideElement* Song = AddText(TS, u"CONTENT_SONG", {{101, u"Amazing grace"}});
  Put(Song, 102, u"Hidden", dtBoolean, true);
  Put(Song, 102, u"Font_Relative_Size", dtNumeric, 0.5);
  Put(Song, 202, u"Hidden", dtBoolean, true);
  Put(Song, 202, u"Font_Size", dtNumeric, 0.07);

  TS->SetSelectedTextAttribute(0, avSize, Variant(27.0));
  const struct {
    const char* Name;
    TkvSlideElement* E;
    int32_t Style;
    double Expected;
  } Cases[] = {
      {"201", Hidden, 201, 1.0 / 30},
      {"hidden 202", Hidden, 202, 1.0 / 60},
      {"hidden 203", Hidden, 203, 1.0 / 120},
      {"shown 202", Shown, 202, 0.09},
      {"hidden 203 of 201", Shown, 203, 2.0 / 30},
      {"hidden 102", Song, 102, 1.0 / 60},
      {"202 of a song text", Song, 202, 0.07},
  };
  for (const auto& C : Cases) EXPECT_NEAR(Size(C.E, C.Style), C.Expected, 1e-12) << C.Name;
}

// Resetting everything drops every text style of an element that follows the theme, unless it
// is edited in place: then only the styles of its selection. An element that neither has a
// master nor comes from the theme keeps its styles.
TEST_F(ThemeTextAttributes, EverythingResetsAllStylesUnlessEditedInPlace) {
  TkvSlideElement* Whole = AddText(TS, u"CONTENT_SONG", {{101, u"Amazing grace"}, {102, u"Verse"}});
  TkvSlideElement* Edited = AddText(TS, u"CONTENT_SONG:2", {{101, u"How sweet"}, {102, u"Chorus"}});
  for (const char16_t* UID : {u"CONTENT_SONG", u"CONTENT_SONG:2"})
    TkvPresentationsLoaderOps::CreateTextElement(Backup, UID);  // the theme's saved elements
  for (TkvSlideElement* E : {Whole, Edited}) {
    ASSERT_TRUE(E->IsFromTheme());
    Put(E, 101, u"Font_Bold", dtBoolean, true);
    Put(E, 102, u"Font_Bold", dtBoolean, true);
    Put(E, 300, u"Font_Bold", dtBoolean, true);  // a style no paragraph uses
  }
  EditInPlace(Edited, 0, 3);  // "How": style 101 only

  TS->SetSelectedTextAttribute(0, avEverything, Variant());
  auto Own = [](TkvSlideElement* E, int32_t Style) {
    return E->StyleProperties()->Field(TextStyleKey(Style), u"Font_Bold") != nullptr;
  };
  EXPECT_FALSE(Own(Whole, 101));
  EXPECT_FALSE(Own(Whole, 102));
  EXPECT_FALSE(Own(Whole, 300)) << "every text style, used or not";
  EXPECT_FALSE(Own(Edited, 101));
  EXPECT_TRUE(Own(Edited, 102)) << "outside the in-place selection";
  EXPECT_TRUE(Own(Edited, 300));

  // In a presentation edited in the theme editor, an element with neither master nor saved
  // counterpart is the user's own: nothing is reset.
  SC.SetThemeEditor(true);
  TkvSlideElement* Own2 = AddText(S, u"FREE", {{101, u"I once was lost"}});
  Put(Own2, 101, u"Font_Bold", dtBoolean, true);
  ASSERT_FALSE(Own2->IsFromTheme());
  ASSERT_FALSE(Own2->HasMasterSource(2, false));
  S->SetSelectedTextAttribute(0, avEverythingExceptListStyles, Variant());
  EXPECT_TRUE(Own(Own2, 101));
  SC.SetThemeEditor(false);
}
