/*
 * Checks a number box and a round dial by clicking, typing and dragging in a test scene and
 * comparing the value, the shown text and the number of change events. The spin box tests cover
 * the undefined state, committing typed text, wrapping, holding changes back and following a
 * sibling control. The dial's fixture builds on the spin box's and adds a dial to the same scene.
 * Counting events matters as much as the value, because several setters must change the value
 * silently.
 */
#include "KVctrl.SpinBox.FMX.h"

#include <cmath>
#include <memory>
#include <vector>

#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KV.Text.TextEditor.FMX.h"
#include "KVctrl.SpinDial.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "KitTestStyles.h"
#include "System.Thread.h"
#include "TestScene.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::TTestScene;

class KvSpinBox : public ::testing::Test {
 protected:
  void SetUp() override {
    lmrtest::LoadKitStyles(Kit, Controls);
    S = new TkvSpinBox(nullptr);
    S->SetParent(&Scene);
    S->SetBounds(10, 10, 120, 22);
    S->OnChange = [this](TObject*) { ++Changes; };
    Paint();
    // Read after the paint and style setup. The cast gives null for any other presentation class,
    // which the first test checks before the others rely on its buttons.
    P = dynamic_cast<TkvStyledSpinBox*>(S->Presentation());
  }
  void TearDown() override {
    // Controls are freed before the styles they draw with. The dial of the derived fixture is a
    // child of the same scene and is freed here too.
    Scene.DeleteChildren();
    lmrtest::FreeKitStyles(Kit, Controls);
  }
  void Paint() { Scene.Controls.PaintRects(nullptr, {}); }
  void Click(TControl* C) {
    const TPointF At = C->LocalToAbsolute(TPointF(C->Width() / 2, C->Height() / 2));
    Scene.Controls.MouseMove({}, At.X, At.Y);
    Scene.Controls.MouseDown(mbLeft, {}, At.X, At.Y);
    Scene.Controls.MouseUp(mbLeft, {}, At.X, At.Y);
  }
  // Goes straight to the box, past the scene's focus handling, and sends no release. The copies
  // are needed because KeyDown takes both values by reference.
  void Key(uint16_t K, char16_t C = 0) {
    uint16_t Key = K;
    char16_t Ch = C;
    S->KeyDown(Key, Ch, {});
  }
  void MakeReal() {
    S->SetValueType(TNumValueType::Float);
    S->SetMin(0);
    S->SetMax(1);
    S->SetIncrement(0.01);
  }
  // Empty text is ruled out, since its selection length of 0 would equal its size and pass as
  // fully selected.
  bool AllSelected() { return S->SelLength() == int32_t(S->Text().size()) && !S->Text().empty(); }

  TFakePlatform Platform;
  TTestScene Scene;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  TkvSpinBox* S = nullptr;
  TkvStyledSpinBox* P = nullptr;
  int Changes = 0;
};

TEST_F(KvSpinBox, TheKitPresentationModelAndStyle) {
  ASSERT_NE(P, nullptr) << UTF16ToUTF8(S->DefinePresentationName());
  EXPECT_EQ(S->DefinePresentationName(), u"kvSpinBox-Style");
  EXPECT_NE(dynamic_cast<TkvSpinBoxModel*>(S->Model()), nullptr);
  EXPECT_EQ(S->StyleLookup(), u"kv.spinbox.style");
  EXPECT_FALSE(S->IsStyleLookupStored());
  EXPECT_TRUE(S->RepeatClick());
  EXPECT_EQ(S->TextSettings()->HorzAlign(), TTextAlign::Leading);
  ASSERT_NE(P->MinusButton(), nullptr);
  ASSERT_NE(P->PlusButton(), nullptr);
  EXPECT_TRUE(P->PlusButton()->RepeatClick());
  ASSERT_NE(S->TextEditor(), nullptr);
}

TEST_F(KvSpinBox, AnUndefinedBoxShowsEmptyAndPlusStepsFromTheHeldValue) {
  // The box keeps 7 while it is undefined, and the click steps from it: 7 + 1 = 8, with one change
  // event for both the new value and the end of the undefined state.
  S->SetValueNoChange(7);
  S->SetIsUndefined(true);
  EXPECT_TRUE(S->IsUndefined());
  EXPECT_TRUE(S->TextEditor()->IsUndefined()) << "the field shows empty";
  Click(P->PlusButton());
  EXPECT_FALSE(S->IsUndefined());
  EXPECT_FALSE(S->TextEditor()->IsUndefined());
  EXPECT_EQ(S->Value(), 8);
  EXPECT_EQ(Changes, 1);
  EXPECT_TRUE(AllSelected());

  // A disabled box reads undefined and shows empty, and comes back as it was.
  S->SetEnabled(false);
  // Being disabled only overlays the undefined state. The value is still held, so enabling the box
  // brings it back without a click or an entry.
  EXPECT_TRUE(S->IsUndefined());
  EXPECT_TRUE(S->TextEditor()->IsUndefined());
  S->SetEnabled(true);
  EXPECT_FALSE(S->IsUndefined());
  EXPECT_FALSE(S->TextEditor()->IsUndefined());
}

TEST_F(KvSpinBox, EnterOnAnUndefinedBoxTakesTheShownValueAsEntered) {
  S->SetValueNoChange(3);
  S->SetIsUndefined(true);
  S->SetFocus();
  Key(vkReturn);
  EXPECT_FALSE(S->IsUndefined());
  // The number stays 3, yet one change is raised: going from undefined to defined counts as a
  // change.
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(S->Value(), 3);

  // Typed and committed with Enter.
  S->SelectAll();
  S->Model()->TypeText(u"42");
  Key(vkReturn);
  EXPECT_EQ(S->Value(), 42);
  EXPECT_EQ(Changes, 2);
  EXPECT_TRUE(AllSelected());
}

TEST_F(KvSpinBox, AClearedFieldLeftShowsTheLastCommittedValueOrTurnsUndefinedAgain) {
  MakeReal();
  S->SetValue(0.5);
  // SetValue raises the event itself, so the count is cleared to measure only what leaving the
  // field does.
  Changes = 0;
  S->SetFocus();
  S->SelectAll();
  S->Model()->TypeText(u"");
  // Losing the focus commits the field. Empty text is no number, so the last committed 0.5 is
  // shown again and no change is reported.
  S->ResetFocus();
  EXPECT_EQ(S->Text(), u"0.50");
  EXPECT_EQ(S->Value(), 0.5);
  EXPECT_FALSE(S->IsUndefined());
  EXPECT_EQ(Changes, 0);

  S->SetValueType(TNumValueType::Integer);
  // MakeReal left the upper end at 1, so the range must grow before 12 can be held.
  S->SetMax(100);
  S->SetValue(12);
  S->SetFocus();
  S->SelectAll();
  // Blanks count as empty, the same as no text.
  S->Model()->TypeText(u"  ");
  S->ResetFocus();
  EXPECT_EQ(S->Text(), u"12");

  // Undefined when it got the focus and left empty: undefined again.
  S->SetIsUndefined(true);
  S->SetFocus();
  S->SelectAll();
  S->Model()->TypeText(u"");
  S->ResetFocus();
  EXPECT_TRUE(S->IsUndefined());
  EXPECT_TRUE(S->TextEditor()->IsUndefined());

  // A value typed into an undefined box defines it, even the value it held.
  Changes = 0;
  S->SetFocus();
  S->SelectAll();
  // The same 12 that the box held before. A comparison of numbers alone would see no change and
  // leave the box undefined.
  S->Model()->TypeText(u"12");
  S->ResetFocus();
  EXPECT_FALSE(S->IsUndefined());
  EXPECT_EQ(Changes, 1);
}

TEST_F(KvSpinBox, WrapJumpsToTheOtherEndAndOnlyWithWrap) {
  struct Case {
    bool Wrap;
    double Start;
    bool Plus;
    double Expected;
    int Changes;
  };
  // The box has its default range of 0 to 100 and step of 1. With wrap, minus at 0 gives 100 and
  // plus at 100 gives 0; without it the value stays at the end and raises no change. The last case
  // shows that wrap does not affect a step inside the range.
  for (const Case& C : std::vector<Case>{{true, 0, false, 100, 1},
                                         {true, 100, true, 0, 1},
                                         {false, 0, false, 0, 0},
                                         {false, 100, true, 100, 0},
                                         {true, 50, true, 51, 1}}) {
    S->SetWrap(C.Wrap);
    S->SetValueNoChange(C.Start);
    Changes = 0;
    Paint();
    Click(C.Plus ? P->PlusButton() : P->MinusButton());
    EXPECT_EQ(S->Value(), C.Expected) << C.Wrap << " " << C.Start << " " << C.Plus;
    EXPECT_EQ(Changes, C.Changes) << C.Wrap << " " << C.Start << " " << C.Plus;
  }
}

TEST_F(KvSpinBox, UpStepsOnceWithOneChangeAndTheWheelIsLeftAlone) {
  S->SetValueNoChange(10);
  S->SetFocus();
  Key(vkUp);
  EXPECT_EQ(S->Value(), 11);
  EXPECT_EQ(Changes, 1);
  EXPECT_TRUE(AllSelected());
  // Typed text counts first, then the step, still one change.
  S->Model()->TypeText(u"20");
  // The typed 20 is taken first and the step then gives 19. The count goes from 1 to 2, so the 20
  // in between is not reported on its own.
  Key(vkDown);
  EXPECT_EQ(S->Value(), 19);
  EXPECT_EQ(Changes, 2);

  bool Handled = false;
  S->MouseWheel({}, 120, Handled);
  // Left unhandled, the wheel event stays free for a control around the box, and turning the wheel
  // does not alter the number.
  EXPECT_FALSE(Handled);
  EXPECT_EQ(S->Value(), 19);
}

TEST_F(KvSpinBox, ValueNoChangeAndTheLockHoldChangesBack) {
  S->SetValueNoChange(40);
  EXPECT_EQ(S->Value(), 40);
  EXPECT_EQ(Changes, 0);
  S->Model()->LockChange();
  S->SetValue(41);  // held back
  S->SetValueNoChange(42);
  EXPECT_EQ(Changes, 0);
  // The lock remembers that a change is due, not its value. SetValue(41) made it due,
  // SetValueNoChange(42) does not cancel it, and the release raises one event with 42 in place.
  S->Model()->UnLockChange();
  EXPECT_EQ(Changes, 1) << "the change held back before ValueNoChange";
  EXPECT_EQ(S->Model()->LastValue(), 42);
}

TEST_F(KvSpinBox, SiblingsFollowEachOtherSilentlyInTheirOwnRanges) {
  int BarChanges = 0;
  auto* Hue = new TkvTrackBar(nullptr);
  Hue->SetParent(&Scene);
  Hue->SetMax(360);
  Hue->OnChange = [&](TObject*) { ++BarChanges; };
  S->SetMax(360);
  S->SetSibling(Hue);
  // The link is set in both directions. Each side must update the other silently, or the two would
  // keep answering each other.
  Hue->SetSibling(S);
  S->SetValue(120);
  EXPECT_EQ(Hue->Value(), 120) << "the same number in the same range";
  EXPECT_EQ(BarChanges, 0);
  // The bar raises its own event once. The spin box takes 200 without one, so its count stays at
  // the 1 from SetValue(120).
  Hue->SetValue(200);
  EXPECT_EQ(S->Value(), 200);
  EXPECT_EQ(Changes, 1) << "nothing came back";
  EXPECT_EQ(BarChanges, 1);

  // A 0…1 spin box beside a 0…100 bar gets the fraction.
  MakeReal();
  Hue->SetMax(100);
  // Ranges differ, so the position within the range is passed on: 50 of 0 to 100 is half, which is
  // 0.5 of 0 to 1. The other way, 0.25 becomes 25.
  Hue->SetValue(50);
  EXPECT_DOUBLE_EQ(S->Value(), 0.5);
  EXPECT_EQ(S->Text(), u"0.50");
  S->SetValue(0.25);
  EXPECT_FLOAT_EQ(Hue->Value(), 25);
  // Converts a value from a range that starts at 0 and ends at the second argument: 5 of 10 is
  // half of this box's 0 to 1. An end of 0 would mean a division by zero, so Min is returned.
  EXPECT_DOUBLE_EQ(S->GetValueInRange(5, 10), 0.5);
  EXPECT_DOUBLE_EQ(S->GetValueInRange(5, 0), 0) << "an empty range maps to Min";

  delete Hue;
  EXPECT_EQ(S->Sibling(), nullptr);
  // Runs with the sibling already freed. The link must have been cleared by the delete, or this
  // would write to a dead control.
  S->SetValue(0.3);
}

// ---------------------------------------------------------------------------

class KvSpinDial : public KvSpinBox {
 protected:
  void SetUp() override {
    // The base setup comes first, as it loads the styles that the dial's first paint below needs.
    KvSpinBox::SetUp();
    D = new TkvSpinDial(nullptr);
    D->SetParent(&Scene);
    D->SetBounds(200, 10, 50, 50);
    D->OnChange = [this](TObject*) { ++DialChanges; };
    Paint();
  }
  // A point at Degrees from the dial's centre (counter-clockwise, 0 to the right), in
  // the scene's coordinates.
  static TPointF At(double Degrees) {
    const double R = Degrees * M_PI / 180;
    // The dial covers 200 to 250 across and 10 to 60 down, so its centre is (225, 35), and the
    // point lies 20 from it. The sine is subtracted because Y grows downwards: 90 degrees gives
    // (225, 15), above the centre.
    return TPointF(float(225 + 20 * std::cos(R)), float(35 - 20 * std::sin(R)));
  }
  TkvSpinDial* D = nullptr;
  int DialChanges = 0;
};

TEST_F(KvSpinDial, ReadsZeroToThreeSixtyOverTheDialsOwnAngle) {
  EXPECT_EQ(D->StyleLookup(), u"kv.spindial.style");
  EXPECT_NE(D->Indicator(), nullptr);
  D->SetValue(270);
  EXPECT_EQ(D->Value(), 270);
  // The inherited dial keeps angles past the half turn as negative numbers, so 270 is held as 270
  // - 360 = -90 and converted on reading.
  EXPECT_EQ(D->TArcDial::Value(), -90);
  EXPECT_EQ(DialChanges, 1);
  D->SetValueNoChange(90);
  EXPECT_EQ(D->Value(), 90);
  EXPECT_EQ(DialChanges, 1);
  // The sign is turned because the dial counts counter-clockwise while a control's rotation runs
  // clockwise.
  EXPECT_FLOAT_EQ(D->Indicator()->RotationAngle(), -90) << "the look follows";
  D->SetVariantNoChange(Variant(180.0));
  EXPECT_EQ(D->Value(), 180);
  EXPECT_EQ(D->GetVariantNoChange().AsDouble(), 180);
  EXPECT_EQ(DialChanges, 1);
}

TEST_F(KvSpinDial, DraggingSnapsToZeroAndTheEighthsUnlessCtrlIsHeld) {
  struct Case {
    double Degrees;
    bool Ctrl;
    float Expected;
  };
  // A value close to 0 or to a multiple of 45 jumps to it: 41 is 4 away from 45 and snaps, while
  // 39 is 6 away and stays. 358 snaps across the end of the circle to 0, not 360. With Ctrl, 316
  // stays although 315 is only 1 away.
  for (const Case& C : std::vector<Case>{{358, false, 0},
                                         {358, true, 358},
                                         {3, false, 0},
                                         {41, false, 45},
                                         {226, false, 225},
                                         {100, false, 100},
                                         {39, false, 39},
                                         {316, true, 316}}) {
    // Each drag starts from the value that lies under the press point, so the result depends on
    // the move alone and not on the case before.
    D->SetValueNoChange(150);
    const TPointF Down = At(150), P = At(C.Degrees);
    const TShiftState Shift = C.Ctrl ? TShiftState{ssCtrl} : TShiftState{};
    Scene.Controls.MouseMove({}, Down.X, Down.Y);
    Scene.Controls.MouseDown(mbLeft, {}, Down.X, Down.Y);
    EXPECT_TRUE(D->IsPressed());
    Scene.Controls.MouseMove(Shift, P.X, P.Y);
    // A small tolerance is needed because the angle is worked out again from float coordinates.
    EXPECT_NEAR(D->Value(), C.Expected, 0.01) << C.Degrees << (C.Ctrl ? " with Ctrl" : "");
    Scene.Controls.MouseUp(mbLeft, Shift, P.X, P.Y);
    EXPECT_FALSE(D->IsPressed());
  }
}

}  // namespace
