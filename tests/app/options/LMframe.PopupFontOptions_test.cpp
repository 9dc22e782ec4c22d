// The font options popup shown modally at a button of a form under the Qt host (offscreen),
// over two text elements of a theme on a test show controller: the tab bar with and without
// the margins and format tabs, "Reset" of two elements with one change, and a popup closed
// without an edit. Its picture goes to test-output/options/font-popup.png.
#include <gtest/gtest.h>

#include <QTimer>
#include <functional>

#include "FontOptionsFixture.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Popup.FMX.h"
#include "LMframe.FontOptions.Formatting.FMX.h"
#include "LMframe.InspectorCard.FMX.h"
#include "LMframe.PopupFontOptions.FMX.h"

namespace {

const String Style0 = TextStyleKey(0);

class FontPopup : public lmrtest::FontOptionsQt {
 protected:
  void SetUp() override {
    FontOptionsQt::SetUp();
    Target = new TkvSpeedButton(Form.get());
    Target->SetParent(Form.get());
    Target->SetBounds(10, 10, 120, 24);
    Form->Show();
    Pump();
  }
  // Shows the popup with the given permissions; Act runs once it is up, then it is closed.
  void Show(bool AllowMargins, bool AllowFormatting, const std::function<void(TFrame_PopupFontOptions*)>& Act) {
    bool Ran = false;
    QTimer::singleShot(150, [&] {
      TFrame_PopupFontOptions* P = nullptr;
      for (int32_t I = 0; I < Target->ComponentCount() && !P; ++I)
        P = dynamic_cast<TFrame_PopupFontOptions*>(Target->Components(I));
      if (!P) {
        ADD_FAILURE() << "no popup";
        return;
      }
      Ran = true;
      Act(P);
      P->SetPopupResult(mrCancel);
    });
    TFrame_PopupFontOptions::PopupFontOptions(Target, Target, {E1, nullptr, E2}, fsoNormal, 0.08, fhaoNormal,
                                              fvaoNormal, 0, AllowMargins, AllowFormatting, true, true,
                                              [this](TObject* Sender) {
                                                ++Changes;
                                                LastSender = Sender;
                                              });
    EXPECT_TRUE(Ran);
    Pump();
  }

  TkvSpeedButton* Target = nullptr;
  int32_t Changes = 0;
  TObject* LastSender = nullptr;
};

// At its first paint the popup is on the "Font" tab; each button selects the tab of its Tag;
// without margins and formatting their buttons are hidden and the other three stay.
TEST_F(FontPopup, TabsFollowTheButtonsAndThePermissions) {
  Show(true, true, [this](TFrame_PopupFontOptions* P) {
    EXPECT_TRUE(P->Button_Font->IsSelected());
    EXPECT_EQ(P->TabControl_Main->TabIndex(), 0);
    for (TkvSpeedButton* B : {P->Button_Font, P->Button_Outline, P->Button_Shadow, P->Button_Margins, P->Button_Format})
      EXPECT_TRUE(B->Visible());
    EXPECT_EQ(P->GetElements(1), E2) << "the nil entry dropped";
    EXPECT_TRUE(P->FFrame_FontOptionsFormatting->Card_AutoSizing->Visible());
    EXPECT_TRUE(P->Layout_Reset->Visible());
    ASSERT_NE(P->Popup_Main->PopupForm(), nullptr);
    SavePicture(P->Popup_Main->PopupForm(), "font-popup.png");
    P->Button_Shadow->Click();
    EXPECT_EQ(P->TabControl_Main->TabIndex(), 2);
    EXPECT_TRUE(P->Button_Shadow->IsSelected());
    EXPECT_FALSE(P->Button_Font->IsSelected()) << "one radio group";
  });
  EXPECT_EQ(Changes, 0);
  Show(false, false, [](TFrame_PopupFontOptions* P) {
    EXPECT_FALSE(P->Button_Margins->Visible());
    EXPECT_FALSE(P->Button_Format->Visible());
    for (TkvSpeedButton* B : {P->Button_Font, P->Button_Outline, P->Button_Shadow}) EXPECT_TRUE(B->Visible());
    EXPECT_EQ(P->Button_Outline->Tag(), 1);
    P->Button_Outline->Click();
    EXPECT_EQ(P->TabControl_Main->TabIndex(), 1);
  });
}

// "Reset" on two elements resets both and fires OnChange once, with the popup as sender.
TEST_F(FontPopup, ResetOnTwoElementsResetsBothWithOneChange) {
  for (TkvSlideElement* E : {E1, E2}) {
    Set(E, Style0, u"Font_Bold", dtBoolean, Variant(false));
    Set(E, u"Text_Margins", u"Left", dtNumeric, Variant(0.2));
    Set(E, u"Text_Format", u"Word_Wrapping", dtBoolean, Variant(false));
  }
  TObject* Popup = nullptr;
  Show(true, true, [&](TFrame_PopupFontOptions* P) {
    Popup = P;
    EXPECT_FALSE(P->FFrame_FontOptions->Button_Bold->IsSelected());
    P->Button_Reset->Click();
    EXPECT_TRUE(P->FFrame_FontOptions->Button_Bold->IsSelected()) << "the pages are refreshed";
  });
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(LastSender, Popup);
  for (TkvSlideElement* E : {E1, E2}) {
    EXPECT_TRUE(Value(E, Style0, u"Font_Bold").AsBoolean());
    EXPECT_DOUBLE_EQ(Value(E, u"Text_Margins", u"Left").AsDouble(), 0.01);
    EXPECT_TRUE(Value(E, u"Text_Format", u"Word_Wrapping").AsBoolean());
  }
}

// Closing the popup without an edit leaves the elements as they were and reports nothing.
TEST_F(FontPopup, ClosingWithoutAnEditChangesNothing) {
  Set(E1, Style0, u"Outline_Enabled", dtBoolean, Variant(false));
  const String Before1 = Snapshot(E1), Before2 = Snapshot(E2);
  Show(true, true, [](TFrame_PopupFontOptions* P) {
    P->Button_Outline->Click();
    P->Button_Format->Click();
  });
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(Snapshot(E1), Before1);
  EXPECT_EQ(Snapshot(E2), Before2);
}

}  // namespace
