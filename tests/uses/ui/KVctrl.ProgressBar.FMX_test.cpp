// The kit's progress bar and radio button with the kit's styles: the marquee variant and
// the stretched animator of the bar, the width fitting and the groups of the button.
#include "KVctrl.ProgressBar.FMX.h"

#include <memory>

#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "FMX.TextLayout.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KVctrl.RadioButton.FMX.h"
#include "System.Thread.h"
#include "TestScene.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::TTestScene;

class KvSmallControls : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetInterfaceColorState();
    RegisterKitControlClasses();
    Kit.reset(CreateKitStyleBook(nullptr));
    Controls.reset(CreateKitControlStyleBook(nullptr));
  }
  void TearDown() override {
    Scene.DeleteChildren();
    while (CheckSynchronize(0)) {
    }
    Controls.reset();
    Kit.reset();
    ResetInterfaceColorState();
  }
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

TEST_F(KvSmallControls, CheckingOneRadioButtonOfAGroupUnchecksTheOthers) {
  TkvRadioButton* R[3];
  for (int I = 0; I < 3; ++I) {
    R[I] = Place<TkvRadioButton>(80, 20);
    R[I]->SetGroupName(u"speed");
    R[I]->SetText(u"r");
  }
  auto* Other = Place<TkvRadioButton>(80, 20);
  Other->SetGroupName(u"size");
  Other->SetIsChecked(true);
  R[0]->SetIsChecked(true);
  R[2]->SetIsChecked(true);
  EXPECT_FALSE(R[0]->IsChecked());
  EXPECT_FALSE(R[1]->IsChecked());
  EXPECT_TRUE(R[2]->IsChecked());
  EXPECT_TRUE(Other->IsChecked()) << "another group is left alone";
  R[2]->SetIsChecked(false);
  EXPECT_TRUE(R[2]->IsChecked()) << "a checked member of a group stays checked";
}

}  // namespace
