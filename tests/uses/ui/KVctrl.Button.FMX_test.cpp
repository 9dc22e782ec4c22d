/*
 * Runs kit buttons in a scene on a fake platform and checks how mouse, keyboard, timer, action and
 * style input changes their selection, triggers, colours and events. The fixture loads the style
 * books, places buttons in the scene and sends synthetic input through the scene's controls. Tests
 * that read style parts paint first, because painting applies the style. Time moves by advancing
 * the fake timers, so the swallow window and the repeat rate can be checked to the millisecond.
 * Teardown restores the light scheme, then deletes the buttons and then the styles.
 */
#include "KVctrl.Button.FMX.h"

#include <memory>
#include <vector>

#include "FMX.ActnList.h"
#include "FMX.Objects.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KVctrl.Glyph.FMX.h"
#include "KitTestStyles.h"
#include "System.Thread.h"
#include "TestPixels.h"
#include "TestScene.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::TTestScene;

// Records the triggers that reach the style, in order.
class TRecordingButton : public TkvButton {
 public:
  using TkvButton::TkvButton;
  // The name is stored before the base class runs, so the list also holds a trigger that the base
  // class then drops.
  void StartTriggerAnimation(TFmxObject* AInstance, const String& ATrigger) override {
    Triggers.push_back(ATrigger);
    TkvButton::StartTriggerAnimation(AInstance, ATrigger);
  }
  // Swapping with an empty vector clears the log, so each call returns just the triggers sent
  // since the previous one.
  std::vector<String> Take() {
    std::vector<String> R;
    R.swap(Triggers);
    return R;
  }
  std::vector<String> Triggers;
};

class KvButton : public ::testing::Test {
 protected:
  void SetUp() override {
    lmrtest::LoadKitStyles(Kit, Controls);
    // A fatal failure here makes GoogleTest skip the test body; TearDown still runs.
    ASSERT_NE(Controls->Style(), nullptr) << "the control styles did not load";
  }
  // Some tests end in the dark scheme, so light is put back for the next one. The buttons are
  // deleted before the style books they took their looks from.
  void TearDown() override {
    Scheme.SetActiveColor(icLight);
    Scene.DeleteChildren();
    lmrtest::FreeKitStyles(Kit, Controls);
  }

  // The control gets no owner; it hangs on its parent and goes with Scene.DeleteChildren. X and Y
  // are relative to the parent. A default button at (10, 10) covers x 10 to 85 and y 10 to 34, so
  // the usual test point (20, 20) lies inside it and (200, 200) outside.
  template <typename T = TkvButton>
  T* Place(float X, float Y, float W = 75, float H = 24, TFmxObject* Parent = nullptr) {
    auto* B = new T(nullptr);
    B->SetParent(Parent ? Parent : &Scene);
    B->SetBounds(X, Y, W, H);
    B->SetText(u"Go");
    return B;
  }
  void Paint() { Scene.Controls.PaintRects(nullptr, {}); }
  // Sets the position in the fake mouse service as well as sending the event. Both are needed,
  // because the hot state of a mouse group depends on the pointer position besides the mouse-over
  // flag.
  void Move(float X, float Y) {
    Platform.Mouse->MousePos = TPointF(X, Y);
    Scene.Controls.MouseMove({}, X, Y);
  }
  void Press(float X, float Y) {
    Move(X, Y);
    Scene.Controls.MouseDown(mbLeft, {}, X, Y);
  }
  // Sends no mouse move, so the mouse-over state stays as the last Move left it. A release
  // elsewhere therefore needs a Move there first.
  void Release(float X, float Y) {
    Platform.Mouse->MousePos = TPointF(X, Y);
    Scene.Controls.MouseUp(mbLeft, {}, X, Y);
  }
  void ClickAt(float X, float Y) {
    Press(X, Y);
    Release(X, Y);
    // Past the window in which a press after a release is swallowed.
    Platform.Timers->Advance(300);
  }
  // Gives 0 when the text object is missing or is no TText, so a lost style part shows up as a
  // wrong colour and not as a crash.
  static TAlphaColor TextColour(TkvCustomButton* B) {
    auto* T = dynamic_cast<TText*>(B->TextObject());
    return T ? T->TextSettings()->FontColor() : 0;
  }
  // The rectangle of the background's own look ("kv.buttonbk.style").
  static TAlphaColor FillColour(TkvCustomButton* B) {
    TStyledControl* Background = nullptr;
    // Two steps: the button's style holds a styled control named "background", and the rectangle
    // is the root of the look which that control has applied for itself. Either step can fail, and
    // the result is then 0.
    B->FindStyleResource<TStyledControl>(u"background", Background);
    auto* R = Background ? dynamic_cast<TRectangle*>(Background->ResourceLink()) : nullptr;
    return R ? R->Fill()->Color() : 0;
  }

  // Declared first, so the fake platform exists before the scene and the controls are built and is
  // destroyed after them.
  TFakePlatform Platform;
  TTestScene Scene;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  TkvInterfaceColorSelector Scheme{nullptr};
};

TEST_F(KvButton, TheDefaultStyleHasItsLayoutAndGlyphAndTheStatesReachItsColours) {
  auto* B = Place(10, 10);
  Paint();
  EXPECT_EQ(B->StyleLookup(), u"kv.button.style");
  ASSERT_NE(B->LayoutMain(), nullptr);
  ASSERT_NE(B->Glyph(), nullptr);
  EXPECT_FALSE(B->Glyph()->Visible()) << "no picture";
  EXPECT_GT(B->LayoutWidth(), 10);
  EXPECT_EQ(TextColour(B), TkvStyleResource::GetColor(u"kv.button.text.clr", TkvStyleState::Normal));
  EXPECT_EQ(FillColour(B), TkvStyleResource::GetColor(u"kv.button.fill.clr", TkvStyleState::Normal));
  Move(20, 20);
  EXPECT_TRUE(B->IsHot());
  EXPECT_EQ(FillColour(B), TkvStyleResource::GetColor(u"kv.button.fill.clr", TkvStyleState::Hot));
  Press(20, 20);
  EXPECT_TRUE(B->IsHotSelected()) << "a pressed button that does not stay selected counts as selected";
  EXPECT_EQ(TextColour(B), TkvStyleResource::GetColor(u"kv.button.text.clr", TkvStyleState::Selected));
  Release(20, 20);
  EXPECT_TRUE(B->IsHot());
  // The dark scheme restyles the button; its state comes back in the new colours.
  Scheme.SetActiveColor(icDark);
  Paint();
  EXPECT_TRUE(B->IsHot());
  EXPECT_EQ(FillColour(B), TkvStyleResource::GetColor(u"kv.button.fill.clr", TkvStyleState::Hot));
  // FillColour also gives 0 when it finds no rectangle, so this rules out that the check above
  // passed with 0 on both sides.
  EXPECT_NE(FillColour(B), 0u);
}

// The background is a styled layout with a look of its own: it has that look before the
// button's first triggers run, so a button selected before its first paint shows its
// background selected, in both schemes.
TEST_F(KvButton, ABackgroundLookTakesTheStateTheButtonHadBeforeItsFirstPaint) {
  auto* B = Place(10, 10);
  B->SetStaysSelected(true);
  B->SetIsSelected(true);
  Paint();
  ASSERT_TRUE(B->IsSelectedEx());
  EXPECT_EQ(FillColour(B), TkvStyleResource::GetColor(u"kv.button.fill.clr", TkvStyleState::Selected));
  Scheme.SetActiveColor(icDark);
  Paint();
  EXPECT_EQ(FillColour(B), TkvStyleResource::GetColor(u"kv.button.fill.clr", TkvStyleState::Selected));
  // If the two states shared one colour, the check above could not tell a selected background from
  // a normal one.
  EXPECT_NE(FillColour(B), TkvStyleResource::GetColor(u"kv.button.fill.clr", TkvStyleState::Normal));
}

TEST_F(KvButton, TheDropDownStylesArrowShowsItsPressedPictureWhilePressed) {
  auto* B = Place(10, 10, 90, 24);
  B->SetStyleLookup(u"kv.button.dropdown.style");
  Paint();
  TkvGlyph* G = nullptr;
  ASSERT_TRUE(B->FindStyleResource<TkvGlyph>(u"arrow", G));
  ASSERT_FALSE(G->Bitmap()->IsEmpty()) << "the style's picture animation gave the glyph its picture";
  // A cheap fingerprint of the picture: equal pictures give equal sums, so a changed sum proves
  // that the pixels changed.
  auto Sum = [](TBitmap& Bm) {
    uint64_t S = 0;
    for (int Y = 0; Y < Bm.Height(); ++Y)
      for (int X = 0; X < Bm.Width(); ++X) S += lmrtest::PixelAt(Bm, X, Y);
    return S;
  };
  const uint64_t Normal = Sum(*G->Bitmap());
  Press(20, 20);
  const uint64_t Pressed = Sum(*G->Bitmap());
  EXPECT_NE(Pressed, Normal);
  Release(20, 20);
  EXPECT_EQ(Sum(*G->Bitmap()), Normal);
}

TEST_F(KvButton, TriggersGoInOrderAndOnlyWhenTheirValueChanged) {
  auto* B = Place<TRecordingButton>(10, 10);
  Paint();
  EXPECT_EQ(B->Take(), (std::vector<String>{u"IsNormal"})) << "after the style: each true state once";
  B->ApplyTriggers();
  EXPECT_TRUE(B->Take().empty()) << "nothing changed";
  Move(20, 20);
  // A trigger is sent when its state turns false as well as when it turns true: IsNormal is in the
  // list because the button has just stopped being normal.
  EXPECT_EQ(B->Take(), (std::vector<String>{u"IsMouseOver", u"IsNormal", u"IsHot"}));
  Press(20, 20);
  EXPECT_EQ(B->Take(), (std::vector<String>{u"IsFocused", u"IsFocused", u"IsSelected", u"IsChecked", u"IsHot",
                                            u"IsHotSelected", u"IsPressed"}));
  // The class library's own press trigger never reaches the style.
  B->StartTriggerAnimation(B, u"Pressed");
  // Throws away the "Pressed" that the recorder logged in the call above, so the next list holds
  // the release alone.
  B->Take();
  Release(20, 20);
  // IsMouseOver and IsFocused are missing because the pointer is still over the button and the
  // focus stays on it after the release.
  EXPECT_EQ(B->Take(), (std::vector<String>{u"IsSelected", u"IsChecked", u"IsHot", u"IsHotSelected", u"IsPressed"}));
}

TEST_F(KvButton, ThePressedTriggerOfTheClassLibraryIsDropped) {
  auto Style = std::make_unique<TStyleBook>(nullptr);
  Style->SetUseStyleManager(true);
  // Each animation listens to one trigger and moves a property of its own, so the property that
  // changed tells which trigger got through. With a duration of 0 the stop value is there at once:
  // opacity 0.5 for "Pressed", angle 10 for "IsPressed".
  Style->LoadFromText(
      u"object TStyleContainer\n"
      u"  object TRectangle\n"
      u"    StyleName = 't.pressed.style'\n"
      u"    object TFloatAnimation\n"
      u"      PropertyName = 'Opacity'\n      StartValue = 1\n      StopValue = 0.5\n      Duration = 0\n"
      u"      Trigger = 'Pressed=true'\n"
      u"    end\n"
      u"    object TFloatAnimation\n"
      u"      PropertyName = 'RotationAngle'\n      StartValue = 0\n      StopValue = 10\n      Duration = 0\n"
      u"      Trigger = 'IsPressed=true'\n"
      u"    end\n"
      u"  end\n"
      u"end\n");
  auto* B = Place(10, 10);
  B->SetStyleLookup(u"t.pressed.style");
  Paint();
  auto* Look = dynamic_cast<TRectangle*>(B->ResourceLink());
  ASSERT_NE(Look, nullptr);
  Press(20, 20);
  B->StartTriggerAnimation(B, u"Pressed");
  EXPECT_FLOAT_EQ(Look->Opacity(), 1) << "\"Pressed\" did not pass";
  EXPECT_FLOAT_EQ(Look->RotationAngle(), 10) << "\"IsPressed\" did";
  Release(20, 20);
}

TEST_F(KvButton, APressSoonAfterAReleaseIsSwallowed) {
  auto* B = Place(10, 10);
  B->SetStaysSelected(true);
  int Selects = 0;
  B->OnSelect = [&](TObject*) { ++Selects; };
  Paint();
  Press(20, 20);
  Release(20, 20);
  EXPECT_EQ(Selects, 1);
  EXPECT_TRUE(B->IsSelected());
  Platform.Timers->Advance(100);
  Press(20, 20);
  EXPECT_FALSE(B->IsPressed()) << "100 ms after the release: swallowed";
  Release(20, 20);
  EXPECT_EQ(Selects, 1);
  EXPECT_TRUE(B->IsSelected());
  // The clock now stands 400 ms after the first release and 300 ms after the release of the
  // swallowed press, so the window is over counted from either.
  Platform.Timers->Advance(300);
  Press(20, 20);
  EXPECT_TRUE(B->IsPressed()) << "300 ms after: taken";
  Release(20, 20);
  // OnSelect follows each accepted click, also the one that turns the selection off.
  EXPECT_EQ(Selects, 2);
  EXPECT_FALSE(B->IsSelected());
}

TEST_F(KvButton, RadioGroupsKeepOneSelectedAndBlankNamesAreNoGroup) {
  // Spaces around a name do not stop it from being a group, while "0", "-1" and a name of spaces
  // alone leave the buttons independent.
  struct TCase {
    const char16_t* Group;
    bool IsGroup;
  } Cases[] = {{u"colours", true}, {u" colours ", true}, {u"0", false}, {u"-1", false}, {u"   ", false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Group));
    // Each case puts its buttons in the same places, so those of the previous case must go first
    // or they would share the clicks.
    Scene.DeleteChildren();
    TkvButton* Buttons[3];
    int Changes[3] = {};
    for (int I = 0; I < 3; ++I) {
      // The buttons start at x 10, 110 and 210 and are 75 wide, so the clicks at x 20 and x 120
      // below hit the first and the second.
      Buttons[I] = Place(10 + 100.f * I, 10);
      Buttons[I]->SetStaysSelected(true);
      Buttons[I]->SetGroupName(C.Group);
      Buttons[I]->OnChange = [&Changes, I](TObject*) { ++Changes[I]; };
    }
    Paint();
    ClickAt(20, 20);
    EXPECT_TRUE(Buttons[0]->IsSelected());
    ClickAt(120, 20);
    EXPECT_TRUE(Buttons[1]->IsSelected());
    EXPECT_EQ(Buttons[0]->IsSelected(), !C.IsGroup) << "another member unselects the first only in a group";
    // The one change is the button's own click. Being unselected by the other member adds none,
    // and without a group nothing else happens to it.
    EXPECT_EQ(Changes[0], 1) << "and without its OnChange";
    ClickAt(120, 20);
    EXPECT_EQ(Buttons[1]->IsSelected(), C.IsGroup) << "the selected member of a group stays selected";
    // Lets the group end up with nothing selected, which the click above could not do. In the
    // cases without a group that click has already unselected the button, and the next call
    // changes nothing.
    Buttons[1]->SetAllowAllUnSelected(true);
    Buttons[1]->SetIsSelected(false);
    EXPECT_FALSE(Buttons[1]->IsSelected());
    EXPECT_FALSE(Buttons[2]->IsSelected());
  }
}

TEST_F(KvButton, AReleaseOutsideNeitherTogglesNorActivates) {
  auto* B = Place(10, 10);
  B->SetStaysSelected(true);
  int Selects = 0, Clicks = 0;
  B->OnSelect = [&](TObject*) { ++Selects; };
  B->OnClick = [&](TObject*) { ++Clicks; };
  Paint();
  Press(20, 20);
  Move(200, 200);
  EXPECT_FALSE(B->IsPressed()) << "the press shows only while the mouse is over the button";
  Release(200, 200);
  EXPECT_FALSE(B->IsSelected());
  EXPECT_EQ(Selects, 0);
  EXPECT_EQ(Clicks, 0);
  // Without this wait the second press would fall into the window after the release and be
  // swallowed.
  Platform.Timers->Advance(300);
  Press(20, 20);
  Move(200, 200);
  // Coming back over the button before the release shows the press again, and the release then
  // counts as a full click.
  Move(30, 20);
  EXPECT_TRUE(B->IsPressed());
  Release(30, 20);
  EXPECT_TRUE(B->IsSelected());
  EXPECT_EQ(Selects, 1);
  EXPECT_EQ(Clicks, 1);
}

TEST_F(KvButton, SelectOnMouseDownTogglesAndActivatesOnThePress) {
  auto* B = Place(10, 10);
  B->SetStaysSelected(true);
  B->SetSelectOnMouseDown(true);
  int Selects = 0, Changes = 0;
  B->OnSelect = [&](TObject*) { ++Selects; };
  B->OnChange = [&](TObject*) { ++Changes; };
  Paint();
  Press(20, 20);
  EXPECT_TRUE(B->IsSelected());
  EXPECT_EQ(Selects, 1);
  Release(20, 20);
  EXPECT_TRUE(B->IsSelected()) << "the release adds nothing";
  EXPECT_EQ(Selects, 1);
  EXPECT_EQ(Changes, 1);
}

TEST_F(KvButton, CheckedNoChangeIsRememberedAndAStreamAppliesItAtLoaded) {
  auto* B = Place(10, 10);
  int Changes = 0;
  B->OnChange = [&](TObject*) { ++Changes; };
  B->SetCheckedNoChange(true);
  EXPECT_FALSE(B->IsSelected()) << "a button that does not stay selected only remembers it";
  // Turning StaysSelected on does not by itself apply the remembered value; outside a stream the
  // setter has to be called again.
  B->SetStaysSelected(true);
  EXPECT_FALSE(B->IsSelected());
  B->SetCheckedNoChange(true);
  EXPECT_TRUE(B->IsSelected());
  EXPECT_EQ(Changes, 0);

  // A stream writes IsSelected before StaysSelected.
  auto Book = std::make_unique<TStyleBook>(nullptr);
  Book->LoadFromText(
      u"object TStyleContainer\n"
      u"  object TkvButton\n"
      u"    StyleName = 'streamed'\n"
      u"    IsSelected = True\n"
      u"    StaysSelected = True\n"
      u"  end\n"
      u"end\n");
  ASSERT_NE(Book->Style(), nullptr);
  auto* S = dynamic_cast<TkvButton*>(Book->Style()->FindStyleResource(u"streamed"));
  ASSERT_NE(S, nullptr);
  EXPECT_TRUE(S->StaysSelected());
  EXPECT_TRUE(S->IsSelected()) << "Loaded applied the selection read before StaysSelected";
}

TEST_F(KvButton, EnterOnAFocusedDefaultButtonClicksOnce) {
  auto* Ok = Place(10, 10);
  auto* Other = Place(100, 10);
  Ok->SetDefault(true);
  int Clicks = 0, Selects = 0;
  Ok->OnClick = [&](TObject*) { ++Clicks; };
  Ok->OnSelect = [&](TObject*) { ++Selects; };
  int OtherSelects = 0;
  Other->OnSelect = [&](TObject*) { ++OtherSelects; };
  Paint();
  Ok->SetFocus();
  uint16_t Key = vkReturn;
  char16_t Ch = 0;
  Scene.Controls.KeyDown(Key, Ch, {});
  EXPECT_EQ(Clicks, 1);
  EXPECT_EQ(Selects, 0) << "a dialog key, not a simulated press";
  Other->SetFocus();
  // KeyDown takes the key by reference and a control that uses it may clear it, so it is set again
  // before the second call.
  Key = vkReturn;
  Scene.Controls.KeyDown(Key, Ch, {});
  EXPECT_EQ(OtherSelects, 1) << "on a plain button Enter presses it";
  EXPECT_EQ(Clicks, 1) << "the key the focused button used is no dialog key for the Default one";
}

TEST_F(KvButton, AMouseGroupIsHotTogetherInsideItsGrownUnion) {
  auto* A = Place(10, 10, 50, 24);
  auto* B = Place(62, 10, 50, 24);  // 2 pixels apart
  A->SetMouseGroup(u"transport");
  // The spaces around the name are ignored: both buttons join one group.
  B->SetMouseGroup(u" transport ");
  Paint();
  Move(30, 20);
  EXPECT_TRUE(A->IsHot());
  EXPECT_TRUE(B->IsHot()) << "entering one member enters the group";
  // The buttons span x 10 to 60 and 62 to 112, and y 10 to 34. Their union is (10, 10, 112, 34),
  // and one more pixel at the right and bottom gives (10, 10, 113, 35).
  EXPECT_EQ(A->MouseGroupRect(), TRectF(10, 10, 113, 35)) << "the union grown by 1 at the right and bottom";
  EXPECT_EQ(B->MouseGroupRect(), TRectF(10, 10, 113, 35));
  Move(61, 20);
  EXPECT_FALSE(A->IsHot()) << "the gap belongs to neither";
  EXPECT_FALSE(B->IsHot());
  Move(80, 20);
  EXPECT_TRUE(A->IsHot());
  EXPECT_TRUE(B->IsHot());
  // The mouse-over flag alone is not enough: the pointer must lie in the rectangle.
  Platform.Mouse->MousePos = TPointF(113, 20);
  EXPECT_FALSE(B->IsHot());
  Platform.Mouse->MousePos = TPointF(112.5f, 34.5f);
  EXPECT_TRUE(B->IsHot());
}

TEST_F(KvButton, ANestedButtonFollowsItsParentsHotState) {
  auto* Outer = Place<TkvButton>(10, 10, 200, 40);
  // Its bounds are relative to Outer, so in the scene it covers x 160 to 190. The move to (20, 20)
  // below thus enters Outer without touching Inner.
  auto* Inner = Place<TRecordingButton>(150, 5, 30, 30, Outer);
  Paint();
  Inner->Take();
  EXPECT_FALSE(Inner->IsParentHot());
  Move(20, 20);
  EXPECT_TRUE(Outer->IsHot());
  EXPECT_TRUE(Inner->IsParentHot());
  const auto Sent = Inner->Take();
  EXPECT_NE(std::find(Sent.begin(), Sent.end(), u"IsParentHot"), Sent.end()) << "the parent's triggers reach it";
  Outer->SetStaysSelected(true);
  Outer->SetIsSelected(true);
  Move(400, 400);
  EXPECT_TRUE(Inner->IsParentHot()) << "a parent that stays selected counts while selected";
}

TEST_F(KvButton, RepeatClicksAfterHalfASecondThenEveryTwentyFiveMilliseconds) {
  auto* B = Place(10, 10);
  B->SetRepeatClick(true);
  int Clicks = 0;
  B->OnClick = [&](TObject*) { ++Clicks; };
  Paint();
  Press(20, 20);
  Platform.Timers->Advance(499);
  EXPECT_EQ(Clicks, 0);
  // 525 ms after the press there is exactly one click. The next 100 ms hold four intervals of 25
  // ms, which makes 1 + 4 = 5.
  Platform.Timers->Advance(26);
  EXPECT_EQ(Clicks, 1);
  Platform.Timers->Advance(100);
  EXPECT_EQ(Clicks, 5);
  Release(20, 20);
  // Read after the release, so the check holds whether or not the release itself adds a click.
  const int AtRelease = Clicks;
  Platform.Timers->Advance(200);
  EXPECT_EQ(Clicks, AtRelease) << "the release stops it";
}

TEST_F(KvButton, ATextGroupOnAnActionBoundButtonIsAnInvalidPropertyValue) {
  TActionList List(nullptr);
  TCustomAction Action(nullptr);
  Action.SetActionList(&List);
  auto* B = Place(10, 10);
  B->SetAction(&Action);
  B->SetGroupName(u"3");
  EXPECT_EQ(Action.GroupIndex(), 3);
  try {
    // With an action bound, the name also has to serve as the action's integer GroupIndex, as "3"
    // did above. Text that is no number is refused before the name is stored.
    B->SetGroupName(u"colours");
    ADD_FAILURE() << "no exception";
  } catch (const EComponentError& E) {
    EXPECT_EQ(E.Message(), u"Invalid property value");
  }
  EXPECT_EQ(B->GroupName(), u"3") << "the stored name is unchanged";
  auto* Free = Place(100, 10);
  Free->SetGroupName(u" colours ");
  EXPECT_EQ(Free->GroupName(), u" colours ") << "without an action any text is a group";
  // The selection of an action-bound button is the action's Checked.
  B->SetStaysSelected(true);
  B->SetIsSelected(true);
  EXPECT_TRUE(Action.Checked());
}

// A button bound to an action takes the action's caption without the menus' accelerator
// marks; "&&" stays one "&". The action keeps its caption for the menus.
TEST_F(KvButton, AnActionBoundButtonShowsItsCaptionWithoutAcceleratorMarks) {
  TActionList List(nullptr);
  struct TCase {
    const char16_t* Caption;
    const char16_t* Shown;
  };
  for (const TCase& C :
       {TCase{u"&Save", u"Save"}, TCase{u"Songs && &Hymns", u"Songs & Hymns"}, TCase{u"Go Back", u"Go Back"}}) {
    TCustomAction Action(nullptr);
    Action.SetActionList(&List);
    Action.SetCaption(C.Caption);
    auto* B = Place(10, 10);
    B->SetAction(&Action);
    EXPECT_EQ(B->Text(), C.Shown);
    EXPECT_EQ(Action.Caption(), C.Caption);
    // The action is local to this pass of the loop while the button stays in the scene, so the two
    // are parted before the action is destroyed.
    B->SetAction(nullptr);
  }
}

TEST_F(KvButton, AStreamedCaptionIsShownWithoutAcceleratorMarksAndKeptWithThem) {
  struct TCase {
    const char16_t* Caption;
    const char16_t* Shown;
  };
  for (const TCase& C : {TCase{u"&Cancel", u"Cancel"}, TCase{u"Songs && &Hymns", u"Songs & Hymns"},
                         TCase{u"Skip", u"Skip"}}) {
    auto* B = Place(10, 10);
    B->SetText(C.Caption);
    Paint();
    auto* T = dynamic_cast<TText*>(B->TextObject());
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(T->Text(), C.Shown);
    // Here the marks are removed just in the style's text object and Text() keeps them, whereas a
    // caption taken from an action has already lost them in Text().
    EXPECT_EQ(B->Text(), C.Caption);
  }
}

}  // namespace
