// The kit's progress bar and radio button with the kit's styles: the marquee variant and
// the stretched animator of the bar, the width fitting and the groups of the button.
#include "KVctrl.ProgressBar.FMX.h"

#include <memory>

#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "FMX.TextLayout.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KVctrl.RadioButton.FMX.h"
#include "KitTestStyles.h"
#include "System.Thread.h"
#include "TestScene.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::TTestScene;

// Holds a scene and the kit's two style books for the bar and the radio button; the controls live
// in the scene and take their looks from the books.
class KvSmallControls : public ::testing::Test {
 protected:
  void SetUp() override { lmrtest::LoadKitStyles(Kit, Controls); }
  void TearDown() override {
    // The controls go before the style books, so none of them outlives the styles it was built
    // from.
    Scene.DeleteChildren();
    lmrtest::FreeKitStyles(Kit, Controls);
  }
  // Makes a control without an owner and puts it into the scene, whose children TearDown deletes.
  // The parent is set before the bounds, so the size given here is the last word until a style or
  // a text changes it.
  template <typename T>
  T* Place(float W, float H) {
    auto* C = new T(nullptr);
    C->SetParent(&Scene);
    C->SetBounds(10, 10, W, H);
    return C;
  }

  TFakePlatform Platform;
  TTestScene Scene;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
};

TEST_F(KvSmallControls, MarqueeHidesTheIndicatorsFillAndNormalGivesBackTheStyledKind) {
  auto* B = Place<TkvProgressBar>(200, 8);
  B->ApplyStyleLookup();
  TRectangle* I = B->IndicatorRect();
  ASSERT_NE(I, nullptr) << "the style's hindicator";
  // Remembered from the style and not written as a fixed kind, so the test holds for whatever
  // visible fill the style uses.
  const TBrushKind Styled = I->Fill()->Kind();
  ASSERT_NE(Styled, TBrushKind::None);
  B->SetStyle(pbstMarquee);
  EXPECT_EQ(I->Fill()->Kind(), TBrushKind::None);
  B->SetStyle(pbstNormal);
  EXPECT_EQ(I->Fill()->Kind(), Styled);
  // Something else changes the fill while normal: the second marquee keeps the kind of the
  // first save.
  I->Fill()->SetKind(TBrushKind::Gradient);
  B->SetStyle(pbstMarquee);
  EXPECT_EQ(I->Fill()->Kind(), TBrushKind::None);
  B->SetStyle(pbstNormal);
  EXPECT_EQ(I->Fill()->Kind(), Styled);
}

TEST_F(KvSmallControls, TheComboStreamHoldsEveryStyleOfItsControls) {
  // Looked up in the Controls book itself, so a style of the same name in the other book cannot
  // make the check pass.
  for (const char16_t* Name :
       {u"kv.combobox.style", u"kv.listbox.popup.style", u"kv.progressbar.style", u"kv.progressbar.yellow.style",
        u"kv.progressbar.green.style", u"kv.progressbar.red.style", u"kv.radiobutton.style",
        u"kv.radiobutton.menu.style", u"kv.button.style"})
    EXPECT_NE(Controls->Style()->FindStyleResource(Name), nullptr) << UTF16ToUTF8(Name);
}

TEST_F(KvSmallControls, TheAnimatorRunsAcrossTheWholeBarAtTheStyledSpeedInMarqueeOnly) {
  // The style: a 30 wide animator from -30 to 130 in 1.6 s, 0.01 s per unit.
  for (float Width : {100.0f, 400.0f}) {
    auto* B = Place<TkvProgressBar>(Width, 8);
    B->ApplyStyleLookup();
    TFloatAnimation* A = nullptr;
    ASSERT_TRUE(B->FindFloatAnimation(u"hanimation", A));
    EXPECT_FLOAT_EQ(A->StartValue(), -30);
    // The animator travels from 30 before the bar to 30 past its end. At width 400 that is -30 to
    // 430, or 460 units, which at 0.01 s each take 4.6 s; the longer time keeps the speed equal on
    // every width.
    EXPECT_FLOAT_EQ(A->StopValue(), Width + 30);
    EXPECT_NEAR(A->Duration(), (Width + 60) * 0.01f, 1e-4);
    EXPECT_FALSE(A->Enabled());
    B->SetStyle(pbstMarquee);
    EXPECT_TRUE(A->Enabled());
    B->SetStyle(pbstNormal);
    EXPECT_FALSE(A->Enabled());
    TFloatAnimation* None = nullptr;
    // The name does exist in the style, so this checks the type: the search must fail and not hand
    // back an object of another class.
    EXPECT_FALSE(B->FindFloatAnimation(u"hindicator", None)) << "a rectangle is no animation";
  }
}

TEST_F(KvSmallControls, ARadioButtonFitsItsWidthToItsText) {
  auto* R = Place<TkvRadioButton>(300, 20);
  R->SetText(u"Option");
  R->ApplyStyleLookup();
  auto* T = dynamic_cast<TText*>(R->TextObject());
  ASSERT_NE(T, nullptr);
  // The text object's left edge in the button's own coordinates, taken by way of absolute ones
  // because the text may sit deeper than one level inside the style.
  const float Left = R->AbsoluteToLocal(T->LocalToAbsolute(TPointF(0, 0))).X;
  EXPECT_GT(Left, 0) << "the check mark's room";
  // The 300 given by Place is replaced: the width becomes this offset plus the measured text.
  EXPECT_NEAR(R->Width(), Left + T->Layout()->TextWidth(), 0.01) << "made in code: fits once styled";
  const float WithText = R->Width();
  R->SetText(u"");
  EXPECT_NEAR(R->Width(), Left, 0.01) << "an empty text shrinks to the text object's offset";
  R->SetText(u"A longer option");
  EXPECT_GT(R->Width(), WithText);
  // Client-aligned: the size stays whatever the text.
  auto* Panel = Place<TLayout>(250, 40);
  auto* C = new TkvRadioButton(nullptr);
  C->SetParent(Panel);
  C->SetAlign(TAlignLayout::Client);
  // Fitting would make the button narrower than its panel here, so Client alignment has to win and
  // keep it at 250 x 40.
  C->SetText(u"x");
  C->ApplyStyleLookup();
  EXPECT_FLOAT_EQ(C->Width(), 250);
  EXPECT_FLOAT_EQ(C->Height(), 40);
}

TEST_F(KvSmallControls, CheckingOneRadioButtonOfAGroupUnchecksTheOthers) {
  TkvRadioButton* R[3];
  for (int I = 0; I < 3; ++I) {
    R[I] = Place<TkvRadioButton>(80, 20);
    R[I]->SetGroupName(u"speed");
    R[I]->SetText(u"r");
  }
  auto* Other = Place<TkvRadioButton>(80, 20);
  Other->SetGroupName(u"size");
  // Checked first, so that the later changes in the other group have something to disturb.
  Other->SetIsChecked(true);
  R[0]->SetIsChecked(true);
  // R[0] is checked at this point and must lose its mark without being touched directly.
  R[2]->SetIsChecked(true);
  EXPECT_FALSE(R[0]->IsChecked());
  EXPECT_FALSE(R[1]->IsChecked());
  EXPECT_TRUE(R[2]->IsChecked());
  EXPECT_TRUE(Other->IsChecked()) << "another group is left alone";
  // Unchecking by hand is ignored, so a group with a choice cannot end up with none; the mark
  // moves only when another member is checked.
  R[2]->SetIsChecked(false);
  EXPECT_TRUE(R[2]->IsChecked()) << "a checked member of a group stays checked";
}

}  // namespace
