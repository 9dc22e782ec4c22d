/*
 * Drives push buttons, speed buttons and check boxes through the scene's mouse and key entry
 * points, and compares the clicks, pressed states and change events that come out. Helpers place a
 * control at scene coordinates and press or release there, so hit testing and mouse capture take
 * part in the result. Handlers count into locals of the test, which are compared step by step.
 * Tests that look at a styled part run a paint pass first, because that pass applies the style.
 * Time comes from the fake platform's timers, so a held button repeats when the test moves the
 * clock.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "FMX.ActnList.h"
#include "FMX.Forms.h"
#include "FMX.Objects.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.StdCtrls.h"
#include "FMX.Styles.h"
#include "System.Thread.h"
#include "TestScene.h"

using lmrtest::TTestScene;

namespace {

class Buttons : public ::testing::Test {
 protected:
  void SetUp() override { RegisterFmxStdCtrlsClasses(); }
  // Runs queued main-thread calls until none is left, without waiting, so that a call queued by
  // one test cannot run in the next with dead pointers.
  void TearDown() override {
    while (CheckSynchronize(0)) {
    }
  }

  // The control gets no owner, so the parent is what ties it to the scene. Bounds are relative to
  // that parent. With the default size, a control placed at (10, 10) covers x 10 to 90 and y 10 to
  // 32, which is why the tests press at (20, 20).
  template <typename T>
  T* Place(TFmxObject* Parent, float X, float Y, float W = 80, float H = 22) {
    auto* C = new T(nullptr);
    C->SetParent(Parent);
    C->SetBounds(X, Y, W, H);
    return C;
  }
  // The move comes first, as with a real mouse, so the control under the pointer is known before
  // the button goes down.
  void Press(float X, float Y) {
    Scene.Controls.MouseMove({}, X, Y);
    Scene.Controls.MouseDown(mbLeft, {}, X, Y);
  }
  void Release(float X, float Y) { Scene.Controls.MouseUp(mbLeft, {}, X, Y); }
  void ClickAt(float X, float Y) {
    Press(X, Y);
    Release(X, Y);
  }

  // Declared before the scene, so it is built first and destroyed last: controls that die with the
  // scene still have their platform.
  TFakePlatform Platform;
  TTestScene Scene;
};

TEST_F(Buttons, APressInsideReleasedInsideClicksAndIsPressedFollowsTheMouse) {
  auto* B = Place<TButton>(&Scene, 10, 10);
  int Clicks = 0;
  B->OnClick = [&](TObject*) { ++Clicks; };
  Scene.Controls.PaintRects(nullptr, {});  // styles it
  // The root object of the applied style. It is read as a rectangle so that its fill colour can
  // show whether the pressed state reached the drawing.
  auto* Look = dynamic_cast<TRectangle*>(B->ResourceLink());
  ASSERT_NE(Look, nullptr);
  Press(20, 20);
  EXPECT_TRUE(B->IsPressed());
  EXPECT_EQ(Look->Fill()->Color(), 0xFFB0CFE8u) << "the IsPressed trigger reached the look";
  Scene.Controls.MouseMove({}, 200, 200);
  EXPECT_FALSE(B->IsPressed()) << "dragged out, the captured button lets go of the look";
  Scene.Controls.MouseMove({}, 30, 20);
  EXPECT_TRUE(B->IsPressed()) << "and back in";
  Release(30, 20);
  EXPECT_FALSE(B->IsPressed());
  EXPECT_NE(Look->Fill()->Color(), 0xFFB0CFE8u);
  EXPECT_EQ(Clicks, 1);
  Press(20, 20);
  // The press captured the mouse, so the button still gets this release at (200, 200), far outside
  // its bounds, and must tell it from a click.
  Release(200, 200);
  EXPECT_EQ(Clicks, 1) << "a release outside is no click";
}

TEST_F(Buttons, TheActionSuppliesTheTextAndRunsWithoutAnOnClick) {
  TActionList List(nullptr);
  TCustomAction A(nullptr);
  A.SetActionList(&List);
  A.SetCaption(u"Go live");
  int Executed = 0;
  A.OnExecute = [&](TObject*) { ++Executed; };
  auto* B = Place<TButton>(&Scene, 10, 10);
  B->SetAction(&A);
  EXPECT_EQ(B->Text(), u"Go live");
  // The caption changes after the link was made, so the button has to follow the action and not
  // just copy its text once.
  A.SetCaption(u"Stop");
  EXPECT_EQ(B->Text(), u"Stop");
  ClickAt(20, 20);
  EXPECT_EQ(Executed, 1);
  int Clicks = 0;
  // From here on the click has two possible receivers. The handler wins and the action's count
  // stays at 1.
  B->OnClick = [&](TObject*) { ++Clicks; };
  ClickAt(20, 20);
  EXPECT_EQ(Executed, 1) << "OnClick takes the click";
  EXPECT_EQ(Clicks, 1);
  A.SetEnabled(false);
  EXPECT_FALSE(B->Enabled());
}

// The action dies while the button still refers to it. The button must have dropped its pointer by
// then, or the click that follows would run a destroyed object.
TEST_F(Buttons, AFreedActionLeavesTheButton) {
  auto A = std::make_unique<TCustomAction>(nullptr);
  auto* B = Place<TButton>(&Scene, 10, 10);
  B->SetAction(A.get());
  A.reset();
  EXPECT_EQ(B->Action(), nullptr);
  ClickAt(20, 20);  // nothing to run, nothing breaks
}

TEST_F(Buttons, ModalResultEndsTheModalRunOfItsForm) {
  std::unique_ptr<TForm> Form(TCommonCustomForm::CreateNew<TForm>(nullptr));
  auto* Ok = new TButton(Form.get());
  Ok->SetParent(Form.get());
  Ok->SetModalResult(mrOk);
  int Clicks = 0;
  Ok->OnClick = [&](TObject*) { ++Clicks; };
  // ShowModal does not return until a modal result is set, so the click has to be queued
  // beforehand and run by the modal loop. Called directly, it would come before the loop started;
  // left out, the test would hang.
  TThread::ForceQueue(nullptr, [Ok] { Ok->Click(); });
  EXPECT_EQ(Form->ShowModal(), mrOk);
  EXPECT_EQ(Clicks, 1);
}

TEST_F(Buttons, DefaultAndCancelAreDialogKeysHandledOnce) {
  auto* Ok = Place<TButton>(&Scene, 10, 10);
  auto* Cancel = Place<TButton>(&Scene, 100, 10);
  auto* Plain = Place<TButton>(&Scene, 190, 10);
  Ok->SetDefault(true);
  Cancel->SetCancel(true);
  int OkClicks = 0, CancelClicks = 0, PlainClicks = 0;
  Ok->OnClick = [&](TObject*) { ++OkClicks; };
  Cancel->OnClick = [&](TObject*) { ++CancelClicks; };
  Plain->OnClick = [&](TObject*) { ++PlainClicks; };
  struct TCase {
    TButton* Focus;
    uint16_t Key;
    int Ok, Cancel, Plain;
  };
  // The last three numbers of a row are the expected clicks on Ok, Cancel and Plain. In the third
  // row Enter goes to Plain and the default button must stay at 0, although it would take the key
  // if nothing had the focus.
  const TCase Cases[] = {
      {nullptr, vkReturn, 1, 0, 0},  // no focus: the default button
      {Ok, vkReturn, 1, 0, 0},       // focused default button: once, not also as a press
      {Plain, vkReturn, 0, 0, 1},    // the focused button takes Enter itself
      {Plain, vkEscape, 0, 1, 0},   {Cancel, vkSpace, 0, 1, 0}, {Ok, vkEscape, 0, 1, 0},
  };
  for (const TCase& C : Cases) {
    OkClicks = CancelClicks = PlainClicks = 0;
    if (C.Focus)
      C.Focus->SetFocus();
    else
      Scene.SetFocused(nullptr);
    // KeyDown takes the key and character by reference and sets the key to 0 once it is handled,
    // so each case passes copies. A key still set afterwards would mean that no control took it.
    uint16_t K = C.Key;
    char16_t Ch = C.Key == vkSpace ? u' ' : 0;
    Scene.Controls.KeyDown(K, Ch, {});
    EXPECT_EQ(K, 0) << C.Key;
    EXPECT_EQ(OkClicks, C.Ok) << C.Key;
    EXPECT_EQ(CancelClicks, C.Cancel) << C.Key;
    EXPECT_EQ(PlainClicks, C.Plain) << C.Key;
  }
  Ok->SetEnabled(false);
  uint16_t K = vkReturn;
  char16_t Ch = 0;
  Scene.SetFocused(nullptr);
  OkClicks = 0;
  Scene.Controls.KeyDown(K, Ch, {});
  EXPECT_EQ(OkClicks, 0) << "a disabled default button takes no Enter";
}

// Space reaches the focused control as the Qt host delivers it (its key, then the typed
// character as a key-down of its own), as one key-down with both, or as the character
// alone: each press clicks a button once and toggles a check box once.
TEST_F(Buttons, EverySpacePressesOnceHoweverItIsDelivered) {
  auto* B = Place<TButton>(&Scene, 10, 10);
  auto* Check = Place<TCheckBox>(&Scene, 10, 40, 120, 19);
  int Clicks = 0, Changes = 0;
  B->OnClick = [&](TObject*) { ++Clicks; };
  Check->OnChange = [&](TObject*) { ++Changes; };
  struct TCase {
    const char* Name;
    std::vector<std::pair<uint16_t, char16_t>> KeyDowns;
  };
  const TCase Cases[] = {
      {"key, then character", {{vkSpace, 0}, {0, u' '}}},
      {"key with character", {{vkSpace, u' '}}},
      {"character alone", {{0, u' '}}},
  };
  for (const TCase& C : Cases) {
    // Hides the fixture's Press within the loop. The binding copies each pair, so KeyDown can
    // clear its arguments without touching the table.
    auto Press = [&] {
      for (auto [K, Ch] : C.KeyDowns) Scene.Controls.KeyDown(K, Ch, {});
    };
    Clicks = Changes = 0;
    B->SetFocus();
    Press();
    EXPECT_EQ(Clicks, 1) << C.Name;
    Check->SetFocus();
    // The box keeps its state from case to case, so the check is against the state just before the
    // press and not against a fixed value.
    const bool Was = Check->IsChecked();
    Press();
    EXPECT_NE(Check->IsChecked(), Was) << C.Name;
    EXPECT_EQ(Changes, 1) << C.Name;
  }
}

TEST_F(Buttons, AGroupMessageUnpressesTheOtherMembersOfTheRoot) {
  TTestScene Other;
  std::vector<TSpeedButton*> G;
  // The members start at x 10, 40 and 70 and are 23 wide, so a click at x 15 hits the first and
  // one at 45 the second.
  for (int K = 0; K < 3; ++K) G.push_back(Place<TSpeedButton>(&Scene, 10 + 30.f * float(K), 10, 23, 22));
  auto* Elsewhere = Place<TSpeedButton>(&Other, 0, 0, 23, 22);
  auto* Loose = Place<TSpeedButton>(&Scene, 200, 10, 23, 22);
  for (TSpeedButton* B : {G[0], G[1], G[2], Elsewhere}) {
    B->SetStaysPressed(true);
    // The blanks around the name are dropped when it is stored, as the read below shows, so names
    // that differ only in outer blanks mean the same group.
    B->SetGroupName(u" tools ");
  }
  Loose->SetStaysPressed(true);
  Elsewhere->SetIsPressed(true);
  Loose->SetIsPressed(true);
  EXPECT_EQ(G[0]->GetGroupName(), u"tools");

  ClickAt(15, 15);
  EXPECT_TRUE(G[0]->IsPressed());
  ClickAt(45, 15);
  EXPECT_FALSE(G[0]->IsPressed());
  EXPECT_TRUE(G[1]->IsPressed());
  EXPECT_TRUE(Elsewhere->IsPressed()) << "another root's group of the same name";
  EXPECT_TRUE(Loose->IsPressed()) << "no group";
  ClickAt(45, 15);
  EXPECT_TRUE(G[1]->IsPressed()) << "a pressed member stays pressed";
  ClickAt(205, 15);
  EXPECT_FALSE(Loose->IsPressed()) << "a lone toggle toggles";
  // Pressing a member from code has to release the others just as a click does.
  G[2]->SetIsChecked(true);
  EXPECT_FALSE(G[1]->IsPressed());
}

// The first repeat comes after 500 ms and the later ones 100 ms apart: nothing at 499, one click
// at 500, and 300 ms more bring three, which makes 4.
TEST_F(Buttons, RepeatClicksFollowTheClockWhileHeld) {
  auto* B = Place<TButton>(&Scene, 10, 10);
  B->SetRepeatClick(true);
  int Clicks = 0;
  B->OnClick = [&](TObject*) { ++Clicks; };
  Press(20, 20);
  Platform.Timers->Advance(499);
  EXPECT_EQ(Clicks, 0);
  Platform.Timers->Advance(1);
  EXPECT_EQ(Clicks, 1);
  Platform.Timers->Advance(300);
  EXPECT_EQ(Clicks, 4);
  Scene.Controls.MouseMove({}, 300, 300);
  Platform.Timers->Advance(200);
  EXPECT_EQ(Clicks, 4) << "no clicks while the mouse is off the button";
  Scene.Controls.MouseMove({}, 20, 20);
  Platform.Timers->Advance(100);
  EXPECT_EQ(Clicks, 5);
  Release(20, 20);
  EXPECT_EQ(Clicks, 6) << "the release is the last click";
  Platform.Timers->Advance(1000);
  EXPECT_EQ(Clicks, 6);
}

// Reuses the button fixture under a suite name of its own.
class CheckBoxes : public Buttons {};

// Opens the silent setter of TCheckBox.
class TProbeCheckBox : public TCheckBox {
 public:
  using TCheckBox::SetIsCheckedSilently;
  using TCheckBox::TCheckBox;
};

TEST_F(CheckBoxes, AClickTogglesFiresOnChangeAndMovesTheCheckMark) {
  auto* C = Place<TCheckBox>(&Scene, 10, 10, 120, 19);
  int Changes = 0;
  C->OnChange = [&](TObject*) { ++Changes; };
  Scene.Controls.PaintRects(nullptr, {});
  // The style's check mark is there whether the box is checked or not; its opacity, 0 or 1, tells
  // the state.
  auto* Mark = static_cast<TControl*>(C->FindStyleResource(u"checkmark"));
  ASSERT_NE(Mark, nullptr);
  EXPECT_FLOAT_EQ(Mark->Opacity(), 0);
  ClickAt(20, 15);
  EXPECT_TRUE(C->IsChecked());
  EXPECT_EQ(Changes, 1);
  EXPECT_FLOAT_EQ(Mark->Opacity(), 1);
  uint16_t K = vkSpace;
  char16_t Ch = u' ';
  C->SetFocus();
  Scene.Controls.KeyDown(K, Ch, {});
  EXPECT_FALSE(C->IsChecked());
  EXPECT_EQ(Changes, 2);
  C->SetIsChecked(false);
  EXPECT_EQ(Changes, 2) << "no change, no event";
}

TEST_F(CheckBoxes, TheSilentSetterFiresNothingAndLeavesTheActionAlone) {
  TActionList List(nullptr);
  TCustomAction A(nullptr);
  A.SetActionList(&List);
  auto* C = Place<TProbeCheckBox>(&Scene, 10, 10, 120, 19);
  C->SetAction(&A);
  int Changes = 0;
  C->OnChange = [&](TObject*) { ++Changes; };
  Scene.Controls.PaintRects(nullptr, {});
  auto* Mark = static_cast<TControl*>(C->FindStyleResource(u"checkmark"));
  ASSERT_NE(Mark, nullptr);
  C->SetIsCheckedSilently(true);
  EXPECT_TRUE(C->IsChecked());
  EXPECT_EQ(Changes, 0);
  EXPECT_FALSE(A.Checked());
  EXPECT_FLOAT_EQ(Mark->Opacity(), 0) << "no trigger either";

  A.SetChecked(false);  // no change for the action: nothing reaches the box
  EXPECT_TRUE(C->IsChecked());
  // The box is already checked, so this brings the two in step without an OnChange: the count is
  // still 0, and the next call makes it 1.
  A.SetChecked(true);
  C->SetIsChecked(false);
  EXPECT_FALSE(A.Checked()) << "the firing setter passes the state to the action";
  EXPECT_EQ(Changes, 1);
  A.SetChecked(true);
  EXPECT_TRUE(C->IsChecked());
  EXPECT_EQ(Changes, 2);
  EXPECT_FALSE(C->IsCheckedStored()) << "the action's Checked supplies it";
}

// Both the box and an auto-checking action could flip the state on a click. Two flips would cancel
// out and leave the box unchecked, so one click must give exactly one.
TEST_F(CheckBoxes, AnAutoCheckActionTogglesOnce) {
  TActionList List(nullptr);
  TCustomAction A(nullptr);
  A.SetActionList(&List);
  A.SetAutoCheck(true);
  auto* C = Place<TCheckBox>(&Scene, 10, 10, 120, 19);
  C->SetAction(&A);
  ClickAt(20, 15);
  EXPECT_TRUE(C->IsChecked());
  EXPECT_TRUE(A.Checked());
  ClickAt(20, 15);
  EXPECT_FALSE(C->IsChecked());
  EXPECT_FALSE(A.Checked());
}

}  // namespace
