/*
 * Checks a kit check box on its own: its checked and grayed states, its change event, its link to
 * an action, its scheme colours, its fitting to the caption and its streaming. The fixture puts
 * the box in a layout, so that disabling the parent can be tested, and applies the style directly
 * instead of painting. Most state checks read the opacity of the mark parts, which shows whether
 * the look followed the state. OnChange is counted from setup on.
 */
#include "KVctrl.CheckBox.FMX.h"

#include <memory>
#include <vector>

#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "FMX.Styles.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "System.Actions.h"
#include "System.Classes.h"
#include "TestSceneRoot.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::TTestScene;

class KvCheckBox : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterKVCheckBoxClasses();
    Kit.reset(CreateKitStyleBook(nullptr));
    Parent = new TLayout(nullptr);
    Parent->SetBounds(0, 0, 400, 300);
    Parent->SetParent(&Scene);
    Box = new TkvCheckBox(nullptr);
    Box->SetParent(Parent);
    Box->OnChange = [this](TObject*) { ++Changes; };
    Box->ApplyStyleLookup();
  }
  // The opacity of a part of the box's look (the trigger animations set it).
  float PartOpacity(const String& Part) {
    // A missing part gives -1, which no real opacity equals, so it cannot pass for a hidden mark.
    TControl* C = nullptr;
    return Box->FindStyleResource<TControl>(Part, C) ? C->Opacity() : -1;
  }

  // Declared before the scene and so destroyed after it: the style book outlives the controls that
  // use it. Parent and Box are plain pointers into the scene's tree.
  std::unique_ptr<TStyleBook> Kit;
  TTestScene Scene;
  TLayout* Parent = nullptr;
  TkvCheckBox* Box = nullptr;
  int Changes = 0;
};

TEST_F(KvCheckBox, UsesTheKitStyle) {
  EXPECT_EQ(Box->StyleLookup(), u"kv.checkbox.style");
  EXPECT_NE(Box->FindStyleResource(u"grayedmark"), nullptr) << "the kit's own look is applied";
  EXPECT_TRUE(Box->AutoSize());
}

TEST_F(KvCheckBox, ADisabledBoxReadsUncheckedAndLooksIt) {
  Box->SetIsChecked(true);
  EXPECT_EQ(PartOpacity(u"checkmark"), 1);
  // Drops the event of the SetIsChecked above, so the count at the end covers just disabling,
  // graying and enabling.
  Changes = 0;
  Parent->SetEnabled(false);  // a parent is enough
  EXPECT_FALSE(Box->IsChecked());
  EXPECT_FALSE(Box->GetIsChecked());
  EXPECT_EQ(Box->State(), cbUnchecked);
  EXPECT_EQ(PartOpacity(u"checkmark"), 0);
  Box->SetIsGrayed(true);
  EXPECT_EQ(Box->State(), cbGrayed);
  // Disabling only hides the checked value. It returns here, and the grayed state set in the
  // meantime gives way to it.
  Parent->SetEnabled(true);
  EXPECT_TRUE(Box->IsChecked());
  EXPECT_EQ(Box->State(), cbChecked);
  EXPECT_EQ(PartOpacity(u"checkmark"), 1);
  EXPECT_EQ(Changes, 0) << "enabling is no change of the state";
}

TEST_F(KvCheckBox, NoChangeSettersFireNothingButMoveTheLookAndTheAction) {
  TCustomAction Action(nullptr);
  Box->SetAction(&Action);
  Box->SetCheckedNoChange(true);
  EXPECT_TRUE(Box->IsChecked());
  EXPECT_EQ(Changes, 0);
  EXPECT_TRUE(Action.Checked());
  EXPECT_EQ(PartOpacity(u"checkmark"), 1);
  Box->SetCheckedNoChange(true);  // the same: nothing
  Box->SetIsChecked(false);
  EXPECT_EQ(Changes, 1);
  Box->SetStateNoChange(cbGrayed);
  EXPECT_EQ(Box->State(), cbGrayed);
  EXPECT_EQ(PartOpacity(u"grayedmark"), 1);
  Box->SetStateNoChange(cbChecked);
  EXPECT_EQ(Box->State(), cbChecked);
  EXPECT_EQ(PartOpacity(u"grayedmark"), 0);
  EXPECT_EQ(Changes, 1);
  // The action is a local and the box outlives the test body, so the box must let go of it first.
  Box->SetAction(nullptr);
}

TEST_F(KvCheckBox, StatesMoveThroughCheckedAndGrayed) {
  // Changes is a running total. The event follows the checked value and not the grayed one: going
  // from checked to grayed counts, because it unchecks, while moving between grayed and unchecked
  // leaves the total at 2.
  struct Step {
    TkvCheckBoxState Set;
    bool Checked, Grayed;
    int Changes;
  } Steps[] = {
      {cbChecked, true, false, 1},    {cbGrayed, false, true, 2},  // grayed unchecks
      {cbGrayed, false, true, 2},                                  // the same state: nothing
      {cbUnchecked, false, false, 2}, {cbGrayed, false, true, 2},
      {cbChecked, true, false, 3},  // checking clears grayed
  };
  for (const Step& S : Steps) {
    Box->SetState(S.Set);
    EXPECT_EQ(Box->IsChecked(), S.Checked) << int(S.Set);
    EXPECT_EQ(Box->IsGrayed(), S.Grayed) << int(S.Set);
    EXPECT_EQ(Box->State(), S.Set);
    EXPECT_EQ(Changes, S.Changes) << int(S.Set);
  }
  // Checking by a click clears the grayed state as well.
  Box->SetState(cbGrayed);
  Box->Click();
  EXPECT_EQ(Box->State(), cbChecked);
}

// The box's fill and frame and the grayed mark take their colours from the scheme: a
// switch to dark repaints them in the dark colours, and back.
TEST_F(KvCheckBox, TheBoxFrameAndGrayedMarkFollowTheScheme) {
  Box->SetState(cbGrayed);
  TkvInterfaceColorSelector Scheme(nullptr);
  // Reads the parts anew on each call, since a scheme switch may replace them. A missing part
  // gives 0 and fails the comparison instead of crashing.
  auto Colours = [this] {
    TRectangle* Bk = nullptr;
    TRectangle* Mark = nullptr;
    EXPECT_TRUE(Box->FindStyleResource<TRectangle>(u"background", Bk));
    EXPECT_TRUE(Box->FindStyleResource<TRectangle>(u"grayedmark", Mark));
    return std::vector<TAlphaColor>{Bk ? Bk->Fill()->Color() : 0, Bk ? Bk->Stroke()->Color() : 0,
                                    Mark ? Mark->Fill()->Color() : 0};
  };
  const std::vector<TAlphaColor> Light = {0xFFFFFFFF, 0xFF858585, 0xFF858585};
  EXPECT_EQ(Colours(), Light);
  Scheme.SetActiveColor(icDark);
  const std::vector<TAlphaColor> Dark = {TkvStyleResource::GetColor(u"kv.checkbox.fill.clr", TkvStyleState::Normal),
                                         TkvStyleResource::GetColor(u"kv.checkbox.stroke.clr", TkvStyleState::Normal),
                                         TkvStyleResource::GetColor(u"kv.checkbox.stroke.clr", TkvStyleState::Normal)};
  EXPECT_EQ(Colours(), Dark);
  // The dark values are looked up and not written out, so this makes sure that they differ from
  // the light ones.
  EXPECT_NE(Dark, Light);
  EXPECT_EQ(PartOpacity(u"grayedmark"), 1) << "still grayed";
  Scheme.SetActiveColor(icLight);
  EXPECT_EQ(Colours(), Light);
  // The fixture has no TearDown, so the test itself puts the colour state back for the tests after
  // it.
  ResetInterfaceColorState();
}

TEST_F(KvCheckBox, SizesToItsCaption) {
  TControl* Text = Box->TextObject();
  ASSERT_NE(Text, nullptr);
  // The left edge of the text in the box's own coordinates. With an empty caption the box is
  // exactly this wide, so it is the fixed part of every fitted width below.
  const float Offset = Text->ConvertLocalPointTo(Box, TPointF(0, 0)).X;
  EXPECT_GT(Offset, 14) << "the text stands right of the box";
  Box->SetText(u"");
  EXPECT_EQ(Box->Width(), Offset);
  Box->SetText(u"Repeat every week");
  const float Long = Box->Width();
  EXPECT_GT(Long, Offset + 60);
  Box->SetText(u"Once");
  EXPECT_LT(Box->Width(), Long);
  EXPECT_GT(Box->Height(), 10);
  // A larger font grows it.
  const float Small = Box->Width();
  // Clears the settings taken from the style; otherwise the style's font size would win over the
  // 30 set next.
  Box->SetStyledSettings({});
  Box->TextSettings()->Font()->SetSize(30);
  EXPECT_GT(Box->Width(), Small);
  EXPECT_GT(Box->Height(), 30);

  // Left-aligned: the height stays; Client-aligned: nothing changes.
  Box->SetAlign(TAlignLayout::Left);
  const float H = Box->Height();
  Box->SetText(u"Once more");
  EXPECT_EQ(Box->Height(), H);
  Box->SetAlign(TAlignLayout::Client);
  // Taken after the alignment is set, because that alone can resize the box to its parent. The
  // comparison then shows the effect of the new caption only.
  const TSizeF Client(Box->Width(), Box->Height());
  Box->SetText(u"Once more and again");
  EXPECT_EQ(TSizeF(Box->Width(), Box->Height()), Client);
}

TEST_F(KvCheckBox, WaitsForAStyleBeforeFitting) {
  auto* B = new TkvCheckBox(nullptr);
  B->SetParent(Parent);
  // Much wider than the caption needs, so it is plain when the fitting takes place: the width
  // stays 300 until the style is applied, then drops below 120.
  B->SetSize(300, 40);
  B->SetText(u"Later");
  EXPECT_EQ(B->Width(), 300) << "no style, no measuring";
  B->ApplyStyleLookup();
  EXPECT_LT(B->Width(), 120);
}

TEST_F(KvCheckBox, TheDefaultStyleIsNotStored) {
  Box->SetName(u"Box");
  String Text = ComponentToText(Box);
  EXPECT_EQ(Text.find(u"StyleLookup"), String::npos) << UTF16ToUTF8(Text);
  Box->SetIsChecked(true);
  Box->SetStyleLookup(u"kv.other.style");
  Text = ComponentToText(Box);
  EXPECT_NE(Text.find(u"StyleLookup = 'kv.other.style'"), String::npos) << UTF16ToUTF8(Text);
  // Once only, though the base class publishes the name too.
  EXPECT_EQ(Text.find(u"StyleLookup"), Text.rfind(u"StyleLookup"));
  // First and last position agree when the name occurs once, but also when it is absent. The check
  // of IsChecked on the component read back shows that it was written.
  EXPECT_EQ(Text.find(u"IsChecked"), Text.rfind(u"IsChecked"));
  // Read without an owner, so the unique_ptr is what frees it.
  std::unique_ptr<TComponent> Back(ReadComponentFromText(Text, nullptr));
  auto* B = dynamic_cast<TkvCheckBox*>(Back.get());
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(B->StyleLookup(), u"kv.other.style");
  EXPECT_TRUE(B->IsChecked());
}

}  // namespace
