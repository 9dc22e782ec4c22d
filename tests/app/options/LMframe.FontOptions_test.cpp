// The font option pages over two text elements of a theme on a test show controller (target
// 1920 x 1080), under the Qt host on the offscreen platform: the pages' cases as one table,
// loading that writes nothing, and a drag that forms one change of a real show controller.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <functional>
#include <string>

#include "FontOptionsFixture.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.ColorCombo.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.FontCombo.FMX.h"
#include "KVctrl.Memo.FMX.h"
#include "KVctrl.RadioButton.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "KVctrl.SpinDial.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "LM.ShowController.h"
#include "LMframe.FontOptions.Font.FMX.h"
#include "LMframe.FontOptions.Formatting.FMX.h"
#include "LMframe.FontOptions.Margins.FMX.h"
#include "LMframe.FontOptions.Outline.FMX.h"
#include "LMframe.FontOptions.Shadow.FMX.h"
#include "LMframe.InspectorCard.FMX.h"
#include "LMframe.PopupFontOptions.FMX.h"

namespace {

using lmrtest::FontOptionsQt;

// The page under test is set to text style 0 as well, so a value read under this key is the one
// its controls edit.
const String Style0 = TextStyleKey(0);

// Fixture for pages placed on the form; the tests compare what a page shows with what its elements
// store, and count the changes it reports.
class FontPages : public FontOptionsQt {
 protected:
  // Builds a page on the form over the given elements and loads it. The form is passed as owner,
  // so a caller may delete the page early, as the table loop does, or leave it to the form. The
  // elements and the text style are set before UpdateUI, which needs them to know what to show.
  template <typename T>
  T* Page(const TkvSlideElements& Elements) {
    auto* P = new T(Form.get());
    P->SetParent(Form.get());
    P->SetAlign(TAlignLayout::Top);
    P->InitElements(Elements);
    P->SetTextStyle(0);
    // Attached before UpdateUI, so that a change reported while the page loads is counted too.
    P->SetOnChange([this](TObject*) { ++Changes; });
    P->UpdateUI();
    return P;
  }
  // Shared by every page a test creates, so a check on an exact count holds only if the counter
  // started at zero for that case.
  int32_t Changes = 0;
};

// One row of the table. Name labels a failure through SCOPED_TRACE, and Run receives two fresh
// elements; a case that needs one leaves the second unnamed.
struct TPageCase {
  const char* Name;
  std::function<void(TkvSlideElement*, TkvSlideElement*)> Run;
};

TEST_F(FontPages, ThePagesCases) {
  // The lambdas capture the fixture, which gives them Page, Form and the change counter.
  const TPageCase Cases[] = {
      {"relative 97 snaps to 100 and writes both sizes",
       [this](TkvSlideElement* A, TkvSlideElement*) {
         auto* P = Page<TFrame_FontOptionsFont>({A});
         // The base size that the relative percentage multiplies: 120 percent of 0.08 gives the
         // 0.096 expected below.
         P->FRelSrcFontSize = 0.08;
         P->SetFontSizeOption(fsoDisabled);
         EXPECT_TRUE(P->Layout_FontSize->Visible());
         EXPECT_TRUE(P->SpinBox_FontSize->ReadOnly());
         EXPECT_FALSE(P->TrackBar_FontSize->Enabled()) << "no size written while the option is off";
         EXPECT_FALSE(P->Layout_RelativeSize->Visible());
         P->SetFontSizeOption(fsoRelative);
         EXPECT_FALSE(P->Layout_FontSize->Visible());
         EXPECT_TRUE(P->Layout_RelativeSize->Visible());
         // The snap happens before the write, so the theme gets 1.0 and the unscaled 0.08, not
         // 0.97 and 0.0776.
         P->TrackBar_RelativeSize->SetValue(97);
         EXPECT_EQ(P->TrackBar_RelativeSize->Value(), 100);
         EXPECT_DOUBLE_EQ(Value(A, Style0, u"Font_Relative_Size").AsDouble(), 1.0);
         EXPECT_DOUBLE_EQ(Value(A, Style0, u"Font_Size").AsDouble(), 0.08);
         P->TrackBar_RelativeSize->SetValue(120);
         EXPECT_DOUBLE_EQ(Value(A, Style0, u"Font_Relative_Size").AsDouble(), 1.2);
         // A tolerance is used because 0.08 times 1.2 need not equal the literal 0.096 to the last
         // bit.
         EXPECT_NEAR(Value(A, Style0, u"Font_Size").AsDouble(), 0.096, 1e-12);
         // One report for each of the two values set: neither the snap from 97 to 100 nor the
         // switches of the size option add one.
         EXPECT_EQ(Changes, 2);
         // The buttons step by one, and from 100 out of the range that snaps back.
         P->TrackBar_RelativeSize->SetValue(100);
         // A step of one from 100 would give 101 and snap straight back, so the button jumps to
         // 105. From there the next press is a plain step to 106.
         P->Button_RelativeSizeUp->OnClick(nullptr);
         EXPECT_EQ(P->TrackBar_RelativeSize->Value(), 105);
         P->Button_RelativeSizeUp->OnClick(nullptr);
         EXPECT_EQ(P->TrackBar_RelativeSize->Value(), 106);
         P->TrackBar_RelativeSize->SetValue(100);
         // The same jump downwards: 95 is the first value below 100 that stays put, and it is
         // stored as 0.95.
         P->Button_RelativeSizeDown->OnClick(nullptr);
         EXPECT_EQ(P->TrackBar_RelativeSize->Value(), 95);
         EXPECT_DOUBLE_EQ(Value(A, Style0, u"Font_Relative_Size").AsDouble(), 0.95);
         P->Button_RelativeSizeUp->OnClick(nullptr);
         EXPECT_EQ(P->TrackBar_RelativeSize->Value(), 100) << "96 snaps back to 100";
       }},
      {"Center then None keeps position 1; None shows nothing and shrinks",
       [this](TkvSlideElement* A, TkvSlideElement*) {
         auto* P = Page<TFrame_FontOptionsOutline>({A});
         // Taken before any style is chosen; the heights after None and after Inner are compared
         // with it.
         const float Full = P->Height();
         // The stored position is one less than the list index: index 2 writes 1 and index 3
         // writes 2, while index 0 stands for None.
         P->ComboBox_OutlineStyle->SetItemIndex(2);
         EXPECT_EQ(Value(A, Style0, u"Outline_Position").AsInteger(), 1);
         EXPECT_TRUE(Value(A, Style0, u"Outline_Enabled").AsBoolean());
         // None clears only the enabled flag. The position stays in the theme although the
         // controls below show blanks in place of the stored values.
         P->ComboBox_OutlineStyle->SetItemIndex(0);
         EXPECT_FALSE(Value(A, Style0, u"Outline_Enabled").AsBoolean());
         EXPECT_EQ(Value(A, Style0, u"Outline_Position").AsInteger(), 1) << "kept";
         EXPECT_EQ(P->ComboBox_OutlineStyle->ItemIndex(), 0);
         EXPECT_EQ(P->ComboBox_OutlineJoin->ItemIndex(), -1);
         EXPECT_EQ(P->TrackBar_OutlineSize->Value(), 0);
         EXPECT_EQ(P->TrackBar_OutlineOpacity->Value(), 0);
         EXPECT_TRUE(P->SpinBox_OutlineSize->IsUndefined());
         EXPECT_TRUE(P->SpinBox_OutlineOpacity->IsUndefined());
         EXPECT_FALSE(P->Layout_OutlineContent->Enabled());
         EXPECT_FLOAT_EQ(P->Layout_Page->Height(), P->FSelectorHeight) << "the card keeps its style row";
         EXPECT_LT(P->Height(), Full);
         for (int32_t I = 0; I < Form->ChildrenCount(); ++I)
           if (auto* Other = dynamic_cast<TFrame_FontOptionsBase*>(Form->Children()[I]); Other && Other != P)
             Other->SetVisible(false);
         Form->Show();
         // Saved while None is still selected, so the picture shows the shrunken card.
         SavePicture(Form.get(), "outline-none.png");
         // "Inner" again shows the values: 4 of 1024 of the area (1500) is 6 pixels.
         P->ComboBox_OutlineStyle->SetItemIndex(3);
         EXPECT_EQ(Value(A, Style0, u"Outline_Position").AsInteger(), 2);
         // 4 / 1024 * 1500 is 5.86, which the box rounds to 6. The size survived None, since
         // nothing here wrote it again.
         EXPECT_EQ(P->SpinBox_OutlineSize->Value(), 6);
         EXPECT_FALSE(P->SpinBox_OutlineSize->IsUndefined());
         EXPECT_FLOAT_EQ(P->Height(), Full) << "the card grows again";
       }},
      {"shadow: the dial and the box show one angle; None shows 0 and undefined and shrinks",
       [this](TkvSlideElement* A, TkvSlideElement*) {
         auto* P = Page<TFrame_FontOptionsShadow>({A});
         EXPECT_EQ(P->SpinBox_ShadowAngle->Value(), 315);
         EXPECT_FLOAT_EQ(P->SpinDial_ShadowAngle->Value(), 315);
         // 10 / 1024 * 1500 is 14.65, rounded to 15 for display.
         EXPECT_EQ(P->SpinBox_ShadowOffset->Value(), 15) << "10 of 1024 of the area 1500";
         // Moving the dial must write the angle and bring the spin box along, without the box
         // reporting a change of its own.
         P->SpinDial_ShadowAngle->SetValue(90);
         EXPECT_EQ(Value(A, Style0, u"Shadow_Angle").AsInteger(), 90);
         EXPECT_EQ(P->SpinBox_ShadowAngle->Value(), 90);
         P->SpinBox_ShadowOffset->SetValue(30);
         // The box writes pixels divided by the area, so 30 is stored as 0.02.
         EXPECT_DOUBLE_EQ(Value(A, Style0, u"Shadow_Offset").AsDouble(), 30.0 / 1500);
         P->ComboBox_ShadowStyle->SetItemIndex(0);
         EXPECT_FALSE(Value(A, Style0, u"Shadow_Enabled").AsBoolean());
         EXPECT_EQ(P->TrackBar_ShadowBlur->Value(), 0);
         EXPECT_TRUE(P->SpinBox_ShadowAngle->IsUndefined());
         EXPECT_TRUE(P->SpinBox_ShadowOpacity->IsUndefined());
         EXPECT_FLOAT_EQ(P->Layout_Page->Height(), P->FSelectorHeight);
         // The dial, the offset box and the style list report once each; controls that merely
         // follow add nothing.
         EXPECT_EQ(Changes, 3);
       }},
      {"two elements with different fonts show the first; a choice sets both",
       [this](TkvSlideElement* A, TkvSlideElement* B) {
         // The names are set before the page is built, because the page reads them when it loads.
         Set(A, Style0, u"Font_Name", dtStr, Variant(String(u"DejaVu Sans")));
         Set(B, Style0, u"Font_Name", dtStr, Variant(String(u"Liberation Serif")));
         // The null entry sits between the two elements, so the one after it must still be kept
         // and written.
         auto* P = Page<TFrame_FontOptionsFont>({A, nullptr, B});
         EXPECT_EQ(P->ElementCount(), 2) << "the nil entry is dropped";
         EXPECT_EQ(P->ComboBox_TextFontName->SelectedFontName(), u"DejaVu Sans");
         P->ComboBox_TextFontName->SetSelectedFontName(u"Liberation Sans");
         EXPECT_EQ(Value(A, Style0, u"Font_Name").AsString(), u"Liberation Sans");
         EXPECT_EQ(Value(B, Style0, u"Font_Name").AsString(), u"Liberation Sans");
         // One choice is one report, however many elements it writes.
         EXPECT_EQ(Changes, 1);
       }},
      {"fvaoLimited disables only the middle button",
       [this](TkvSlideElement* A, TkvSlideElement*) {
         auto* P = Page<TFrame_FontOptionsFont>({A});
         P->SetVertAlignOption(fvaoLimited);
         EXPECT_TRUE(P->Button_AlignTop->Enabled());
         EXPECT_FALSE(P->Button_AlignMiddle->Enabled());
         EXPECT_TRUE(P->Button_AlignBottom->Enabled());
         // The vertical limit must not reach the horizontal buttons.
         for (TkvSpeedButton* B : {P->Button_AlignLeft, P->Button_AlignCenter, P->Button_AlignRight})
           EXPECT_TRUE(B->Enabled());
         EXPECT_TRUE(P->Layout_Alignment->Visible());
         // The row is expected to disappear once both the horizontal and the vertical option are
         // none.
         P->SetHorzAlignOption(fhaoNone);
         P->SetVertAlignOption(fvaoNone);
         EXPECT_FALSE(P->Layout_Alignment->Visible());
       }},
      {"left margin 0.05 on 1920 shows 96; 192 writes 0.1 and nothing else",
       [this](TkvSlideElement* A, TkvSlideElement*) {
         Set(A, u"Text_Margins", u"Left", dtNumeric, Variant(0.05));
         auto* P = Page<TFrame_FontOptionsMargins>({A});
         EXPECT_EQ(P->SpinBox_Left->Value(), 96);
         // 10.8 pixels, rounded to 11: vertical margins scale with the target's height, horizontal
         // ones with its width.
         EXPECT_EQ(P->SpinBox_Top->Value(), 11) << "0.01 of 1080";
         // Read before the left margin changes, to show that writing one side leaves the other
         // alone.
         const double Right = Value(A, u"Text_Margins", u"Right").AsDouble();
         P->SpinBox_Left->SetValue(192);
         EXPECT_DOUBLE_EQ(Value(A, u"Text_Margins", u"Left").AsDouble(), 0.1);
         EXPECT_DOUBLE_EQ(Value(A, u"Text_Margins", u"Right").AsDouble(), Right);
       }},
      {"Auto_Size 2 leaves both radio buttons as they were",
       [this](TkvSlideElement* A, TkvSlideElement*) {
         // Both starting states are tried, since a page that reset the buttons to a fixed state on
         // 2 would still pass with one of them.
         for (const int32_t Before : {0, 1}) {
           Set(A, u"Text_Format", u"Auto_Size", dtByte, Variant(uint8_t(Before)));
           auto* P = Page<TFrame_FontOptionsFormatting>({A});
           P->SetAutoSizeEnabled(true);
           EXPECT_TRUE(P->Card_AutoSizing->Visible());
           EXPECT_EQ(P->RadioButton_AutoSize->IsChecked(), Before == 1);
           EXPECT_EQ(P->CheckBox_NormalizeText->Enabled(), Before == 1);
           // The value 2 belongs to neither button, so this reload has to leave the pair as the
           // earlier load set it.
           Set(A, u"Text_Format", u"Auto_Size", dtByte, Variant(uint8_t(2)));
           P->UpdateUI();
           EXPECT_EQ(P->RadioButton_AutoSize->IsChecked(), Before == 1) << Before;
           EXPECT_EQ(P->RadioButton_NoAutoSize->IsChecked(), Before == 0) << Before;
           // Removed here so that the next round builds its own page on a form without this one.
           delete P;
         }
       }},
  };
  // After each case the pages are deleted from the last child down, so a removal does not shift
  // the indexes still to be visited.
  for (const TPageCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case on elements of a fresh slide.
    TkvSlide* S = lmrtest::AddSlide(Theme);
    TkvSlideElement* A = TkvPresentationsLoaderOps::CreateTextElement(S, u"A");
    TkvSlideElement* B = TkvPresentationsLoaderOps::CreateTextElement(S, u"B");
    // Cleared for each case, because the expected counts such as 2, 3 and 1 are per case.
    Changes = 0;
    C.Run(A, B);
    // The case's pages go with it.
    for (int32_t I = Form->ChildrenCount() - 1; I >= 0; --I)
      if (auto* P = dynamic_cast<TFrame_FontOptionsBase*>(Form->Children()[I])) delete P;
    Pump();
  }
}

// Loading every page of the popup writes nothing into the elements and reports no change;
// the pages show the first element's values.
TEST_F(FontPages, LoadingChangesNoThemeValue) {
  Set(E1, Style0, u"Font_Size", dtNumeric, Variant(0.1));
  Set(E1, Style0, u"Font_Opacity", dtInt, Variant(int32_t(55)));
  Set(E1, Style0, u"Shadow_Angle", dtInt, Variant(int32_t(45)));
  Set(E1, u"Text_Format", u"Capitalize_All", dtBoolean, Variant(true));
  // Taken after the setup writes and before the popup exists, so any difference later comes from
  // loading.
  const String Before1 = Snapshot(E1), Before2 = Snapshot(E2);
  RegisterLMframePopupFontOptionsClasses();
  std::unique_ptr<TFrame_PopupFontOptions> F(TFrame::Create<TFrame_PopupFontOptions>(nullptr));
  TFrame_BasePopup::AdoptFrame(F.get(), Form.get());
  F->InitElements({E1, E2});
  F->SetTextStyle(0);
  F->SetAllowAutoSize(true);
  // Attached before both UpdateUI calls, so neither can report a change unnoticed.
  F->SetOnChange([this](TObject*) { ++Changes; });
  F->UpdateUI();
  // The second load runs over controls that are already filled, where setting a value again could
  // also trigger a write.
  F->UpdateUI();
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(Snapshot(E1), Before1);
  EXPECT_EQ(Snapshot(E2), Before2);
  // 0.1 of 1080 at 96 DPI: 81 points.
  EXPECT_EQ(F->FFrame_FontOptions->SpinBox_FontSize->Value(), 81);
  EXPECT_EQ(F->FFrame_FontOptions->SpinBox_Opacity->Value(), 55);
  EXPECT_TRUE(F->FFrame_FontOptions->Button_Bold->IsSelected());
  EXPECT_EQ(F->FFrame_FontOptionsShadow->SpinBox_ShadowAngle->Value(), 45);
  TFrame_FontOptionsFormatting* Fmt = F->FFrame_FontOptionsFormatting;
  EXPECT_TRUE(Fmt->CheckBox_CapitalizeAll->IsChecked());
  EXPECT_FALSE(Fmt->CheckBox_CapitalizeProper->Enabled());
  EXPECT_FALSE(Fmt->CheckBox_CapitalizeProper->IsChecked()) << "shown unchecked while disabled";
  EXPECT_FALSE(Fmt->Memo_ProperWords->Enabled());
  // The words are listed even while the memo is disabled.
  EXPECT_EQ(Fmt->Memo_ProperWords->Lines()->Strings(0), u"CHRIST");
}

// The memo shows the global proper words one a line, exactly as stored (quotes kept), and
// loads without writing back; an edit writes the lines joined with commas to the global theme.
TEST_F(FontPages, ProperWordsAreTheGlobalStyleOneALine) {
  // The element is created in this same presentation, so both the global words and the element's
  // own format are read back from it.
  TkvPresentation* Global = Controller->List()->CreatePresentation(ptSong);
  Global->SetUID(u"GLOBAL");
  TkvSlideElement* A = TkvPresentationsLoaderOps::CreateTextElement(lmrtest::AddSlide(Global), u"A");
  // The text is split at the commas only: the quoted item becomes one line with its quotes, which
  // keeps the joined text identical to the stored one.
  ASSERT_TRUE(Global->SetGlobalStylePropertyValue(u"P", u"Text_Attributes", u"Proper_Words", dtStr,
                                                  Variant(String(u"GOD,\"HOLY GHOST\",LORD"))));
  auto* P = Page<TFrame_FontOptionsFormatting>({A});
  EXPECT_EQ(Changes, 0);
  TkvMemo* M = P->Memo_ProperWords;
  EXPECT_TRUE(M->Enabled());
  ASSERT_EQ(M->Lines()->Count(), 3);
  EXPECT_EQ(M->Lines()->Strings(1), u"\"HOLY GHOST\"");
  M->Lines()->Add(u"JESUS");
  EXPECT_EQ(Global->GetGlobalStylePropertyValue(u"P", u"Text_Attributes", u"Proper_Words").AsString(),
            u"GOD,\"HOLY GHOST\",LORD,JESUS");
  // Only a lower bound, as the test does not fix how many reports one added line makes.
  EXPECT_GE(Changes, 1);
  // Unchecking the last box disables the memo.
  P->CheckBox_CapitalizeProper->SetIsChecked(false);
  EXPECT_FALSE(Value(A, u"Text_Format", u"Capitalize_Proper").AsBoolean());
  EXPECT_FALSE(M->Enabled());
}

// A toggle writes the opposite of what it shows; an alignment button writes its Tag.
TEST_F(FontPages, ButtonsWriteWhatTheyShowTheOppositeOfAndTheirTags) {
  auto* P = Page<TFrame_FontOptionsFont>({E1, E2});
  EXPECT_TRUE(P->Button_Bold->IsSelected());
  P->Button_Bold->Click();
  EXPECT_FALSE(Value(E1, Style0, u"Font_Bold").AsBoolean());
  EXPECT_FALSE(Value(E2, Style0, u"Font_Bold").AsBoolean());
  EXPECT_FALSE(P->Button_Bold->IsSelected());
  // The right button's Tag is 2 and the top button's is 0; those numbers are what the theme
  // stores.
  P->Button_AlignRight->Click();
  EXPECT_EQ(Value(E2, Style0, u"Text_Alignment").AsInteger(), 2);
  EXPECT_TRUE(P->Button_AlignRight->IsSelected());
  EXPECT_FALSE(P->Button_AlignCenter->IsSelected());
  P->Button_AlignTop->Click();
  EXPECT_EQ(Value(E1, u"Text_Layout", u"Vertical_Alignment").AsInteger(), 0);
  P->ApplyFontColor(0xFF102030);
  // The red and blue bytes swap places and the alpha is dropped: red 10, green 20, blue 30 becomes
  // 302010 in hex. The combo shows the colour converted back, opaque again.
  EXPECT_EQ(Value(E1, Style0, u"Font_Color").AsInteger(), 0x302010) << "stored as a GDI colour";
  EXPECT_EQ(P->ColorCombo_TextFontColor->SelectedColor(), TAlphaColor(0xFF102030));
  // Points to a fraction of the target height at 96 DPI: 54 pt are 72 of 1080 pixels.
  P->SpinBox_FontSize->SetValue(54);
  // 54 * 96 / 72 is 72 pixels, divided by the target height of 1080.
  EXPECT_DOUBLE_EQ(Value(E2, Style0, u"Font_Size").AsDouble(), 72.0 / 1080);
  EXPECT_EQ(P->TrackBar_FontSize->Value(), 54);
  // Bold, right, top, colour and size give one report each, although every write goes to two
  // elements and the track bar follows the size box.
  EXPECT_EQ(Changes, 5);
}

// A press on a track bar opens one change bracket of every element's show controller and its
// release closes it; the values written between belong to that one change. The drag is the
// host's mouse input on the form's window.
TEST_F(FontPages, OneDragIsOneChange) {
  // The elements belong to this controller's own list, so the page's change brackets can be
  // observed on it.
  TkvShowController SC;
  TkvPresentation* P = SC.PresentationList()->CreatePresentation(ptSong);
  TkvSlide* S = lmrtest::AddSlide(P);
  TkvSlideElement* A = TkvPresentationsLoaderOps::CreateTextElement(S, u"A");
  // The local variable hides the member template of the same name already in its own initializer,
  // hence the explicit this.
  auto* Page = this->Page<TFrame_FontOptionsFont>({A});
  // The form is shown and events are run first, since the drag needs the form's window and the
  // track bar's final place in it.
  Form->Show();
  Pump();
  TkvTrackBar* T = Page->TrackBar_Opacity;
  QWidget* W = Widget(Form.get());
  ASSERT_NE(W, nullptr);
  // Turns a distance along the track, at half its height, into whole-pixel coordinates on the form
  // for the mouse events.
  auto At = [T](float X) {
    const TPointF P = T->LocalToAbsolute(TPointF(X, T->Height() / 2));
    return QPoint(int(P.X), int(P.Y));
  };
  EXPECT_FALSE(SC.InChange());
  QTest::mousePress(W, Qt::LeftButton, {}, At(4));
  Pump();
  EXPECT_TRUE(SC.InChange());
  for (float X = 10; X < T->Width() - 2; X += 10) {
    // A move with the button held carries no button of its own, only the left one in the pressed
    // state.
    QMouseEvent Move(QEvent::MouseMove, At(X), W->mapToGlobal(At(X)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the bracket can be checked after each single move.
    QCoreApplication::sendEvent(W, &Move);
    EXPECT_TRUE(SC.InChange());
  }
  QTest::mouseRelease(W, Qt::LeftButton, {}, At(T->Width() - 2));
  Pump();
  EXPECT_FALSE(SC.InChange());
  EXPECT_GT(Changes, 1) << "the drag wrote as it went";
  // The release is two pixels from the right end, which leaves the opacity near the top of its
  // range.
  EXPECT_GT(Value(A, Style0, u"Font_Opacity").AsInteger(), 90);
  // The controller is a local and the form a fixture member that would outlive it. The form goes
  // first, so the page is gone before the element and controller it refers to.
  Form.reset();
  Pump();
}

}  // namespace
