/*
 * Drives a TSpinBox as a user would, with mouse, wheel and key events, and checks its value, its
 * text and the changes it reports. Events go to the scene and not to the control, so focus and
 * pointer position decide what receives them. The fixture builds the spin box on a fake platform,
 * whose clock moves when a test advances it.
 */
#include "FMX.SpinBox.h"

#include <gtest/gtest.h>

#include <vector>

#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "TestScene.h"

using lmrtest::PaintScene;
using lmrtest::TTestScene;

namespace {

// OnChange appends each reported value to Changes, so a test can check the order and number of
// notifications as well as the final value. SetUp gives Spin the focus last, which Press and Type
// rely on.
class SpinBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFmxSpinBoxClasses();
    Spin = new TSpinBox(nullptr);
    Spin->SetBounds(10, 10, 120, 22);
    Spin->SetParent(&Scene);
    Spin->OnChange = [this](TObject* Sender) {
      EXPECT_EQ(Sender, Spin);
      Changes.push_back(Spin->Value());
    };
    Prepare();
    Spin->SetFocus();
  }
  void TearDown() override { TStyleManager::SetStyle(nullptr); }
  void Prepare() { Scene.Controls.PaintRects(nullptr, {}); }
  TStyledSpinBox* Presentation() { return dynamic_cast<TStyledSpinBox*>(Spin->Presentation()); }
  TPointF CenterOf(TControl* C) { return C->LocalToAbsolute(TPointF(C->Width() / 2, C->Height() / 2)); }
  void Press(uint16_t Key) {
    char16_t None = 0;
    Scene.Controls.KeyDown(Key, None, {});
  }
  void Type(const String& S) {
    for (char16_t C : S) {
      uint16_t NoKey = 0;
      char16_t Ch = C;
      Scene.Controls.KeyDown(NoKey, Ch, {});
    }
  }
  // Selects the old text first, so that the first character typed replaces it instead of adding to
  // it.
  void ClearAndType(const String& S) {
    Spin->Model()->SetSelection(0, int32_t(Spin->Text().size()), int32_t(Spin->Text().size()));
    Type(S);
  }

  // Declared before Scene, so the fake services are built before the scene and destroyed after it.
  TFakePlatform Platform;
  TTestScene Scene;
  TSpinBox* Spin = nullptr;
  std::vector<double> Changes;
};

TEST_F(SpinBoxTest, ButtonsKeysAndWheelStepWithinTheRange) {
  TStyledSpinBox* P = Presentation();
  ASSERT_NE(P, nullptr);
  ASSERT_NE(P->MinusButton(), nullptr);
  ASSERT_NE(P->PlusButton(), nullptr);
  EXPECT_EQ(Spin->Text(), u"0");
  EXPECT_FALSE(P->MinusButton()->Enabled()) << "at Min";
  const TPointF Plus = CenterOf(P->PlusButton()), Minus = CenterOf(P->MinusButton());
  Scene.Controls.MouseDown(mbLeft, {ssLeft}, Plus.X, Plus.Y);
  Scene.Controls.MouseUp(mbLeft, {}, Plus.X, Plus.Y);
  EXPECT_EQ(Spin->Value(), 1);
  EXPECT_EQ(Spin->Text(), u"1");
  EXPECT_TRUE(P->MinusButton()->Enabled());
  Scene.Controls.MouseDown(mbLeft, {ssLeft}, Minus.X, Minus.Y);
  Scene.Controls.MouseUp(mbLeft, {}, Minus.X, Minus.Y);
  EXPECT_EQ(Spin->Value(), 0);
  Press(vkUp);
  Press(vkUp);
  Press(vkDown);
  EXPECT_EQ(Spin->Value(), 1);
  // The wheel over the field: a notch a step.
  const TPointF Mid = CenterOf(Spin);
  // MouseWheel takes no position, so this move puts the pointer over the field first. A notch is
  // 120, so 240 gives two steps, from 1 to 3.
  Scene.Controls.MouseMove({}, Mid.X - 30, Mid.Y);
  bool Handled = false;
  Scene.Controls.MouseWheel({}, 240, Handled);
  EXPECT_TRUE(Handled);
  EXPECT_EQ(Spin->Value(), 3);
  Handled = false;
  Scene.Controls.MouseWheel({}, -120, Handled);
  EXPECT_EQ(Spin->Value(), 2);
  // Two clicks, three keys and three notches: the single wheel event of 240 reports 2 and then 3,
  // not 3 alone.
  EXPECT_EQ(Changes, (std::vector<double>{1, 0, 1, 2, 1, 2, 3, 2}));
  // No step past the ends.
  Spin->SetValue(100);
  Changes.clear();
  Press(vkUp);
  EXPECT_EQ(Spin->Value(), 100);
  EXPECT_TRUE(Changes.empty());
  EXPECT_FALSE(P->PlusButton()->Enabled());
  // The handlers can be replaced.
  int Own = 0;
  P->MinusButton()->OnClick = [&](TObject*) { ++Own; };
  Scene.Controls.MouseDown(mbLeft, {ssLeft}, Minus.X, Minus.Y);
  Scene.Controls.MouseUp(mbLeft, {}, Minus.X, Minus.Y);
  EXPECT_EQ(Own, 1);
  EXPECT_EQ(Spin->Value(), 100);
}

// The press itself does not step. The first repeat comes at 500 ms, three more follow in the next
// 300, and the release adds the fifth step and ends the repeating.
TEST_F(SpinBoxTest, AHeldButtonRepeatsOnTheClock) {
  Spin->SetRepeatClick(true);
  const TPointF Plus = CenterOf(Presentation()->PlusButton());
  Scene.Controls.MouseDown(mbLeft, {ssLeft}, Plus.X, Plus.Y);
  Platform.Timers->Advance(499);
  EXPECT_EQ(Spin->Value(), 0);
  Platform.Timers->Advance(1);
  EXPECT_EQ(Spin->Value(), 1);
  Platform.Timers->Advance(300);
  EXPECT_EQ(Spin->Value(), 4);
  Scene.Controls.MouseUp(mbLeft, {}, Plus.X, Plus.Y);
  EXPECT_EQ(Spin->Value(), 5) << "the release is a click";
  Platform.Timers->Advance(1000);
  EXPECT_EQ(Spin->Value(), 5);
}

TEST_F(SpinBoxTest, TextsOfIntegerAndFloatValues) {
  struct TCase {
    TNumValueType Type;
    int32_t Digits;
    double Value;
    const char16_t* Text;
    double Stored;
  };
  // Rounding applies to the stored value, not to the text alone: 0.26 with one digit is kept as
  // 0.3. Integer ignores the digits, and 2.5 goes up to 3.
  const TCase Cases[] = {
      {TNumValueType::Integer, 2, 3.6, u"4", 4},         {TNumValueType::Integer, 2, 2.5, u"3", 3},
      {TNumValueType::Float, 2, 1.5, u"1.50", 1.5},      {TNumValueType::Float, 0, 2.4, u"2", 2},
      {TNumValueType::Float, 3, 0.125, u"0.125", 0.125}, {TNumValueType::Float, 1, 0.26, u"0.3", 0.3},
  };
  for (const TCase& C : Cases) {
    Spin->SetValue(50);
    Spin->SetValueType(C.Type);
    Spin->SetDecimalDigits(C.Digits);
    Spin->SetValue(C.Value);
    EXPECT_EQ(Spin->Text(), C.Text) << C.Value;
    EXPECT_DOUBLE_EQ(Spin->Value(), C.Stored) << C.Value;
  }
  // Steps of a fraction keep the decimals.
  Spin->SetValueType(TNumValueType::Float);
  // The last case left one digit, at which 0.51 would round back to 0.5 and the step would be
  // lost.
  Spin->SetDecimalDigits(2);
  Spin->SetMax(1);
  Spin->SetIncrement(0.01);
  Spin->SetValue(0.5);
  Press(vkUp);
  EXPECT_EQ(Spin->Text(), u"0.51");
}

TEST_F(SpinBoxTest, CommittedTextIsClampedOrReverts) {
  Spin->SetMin(-10);
  Spin->SetValue(5);
  Changes.clear();
  struct TCase {
    const char16_t* Typed;
    const char16_t* Text;
    double Value;
  };
  // The cases run on one spin box in this order: the rows that revert expect -10 because the -50
  // row left it there.
  const TCase Cases[] = {
      {u"42", u"42", 42},    {u"500", u"100", 100},  // above Max
      {u"-50", u"-10", -10},                         // below Min
      {u"", u"-10", -10},                            // empty reverts
      {u"-", u"-10", -10},                           // no number reverts
      {u"1-2", u"-10", -10},                         // no number reverts
      {u"ab7", u"7", 7},                             // letters are refused while typing
      {u"007", u"7", 7},                             // the value's own format
  };
  for (const TCase& C : Cases) {
    ClearAndType(C.Typed);
    // Typing nothing leaves the old text selected, so Backspace is what empties the field.
    if (String(C.Typed).empty()) Press(vkBack);
    Press(vkReturn);
    EXPECT_EQ(Spin->Text(), C.Text) << UTF16ToUTF8(C.Typed);
    EXPECT_EQ(Spin->Value(), C.Value) << UTF16ToUTF8(C.Typed);
  }
  // Reverts report nothing, nor does 007, as the value is 7 already, nor do half-typed numbers
  // such as the 4 of 42.
  EXPECT_EQ(Changes, (std::vector<double>{42, 100, -10, 7}));
  // Losing the focus commits too; Min and Max pull the value in.
  ClearAndType(u"9");
  Spin->ResetFocus();
  EXPECT_EQ(Spin->Value(), 9);
  Spin->SetMax(5);
  EXPECT_EQ(Spin->Value(), 5);
  // A Min above Max drags Max up with it, from 5 to 8, and the value follows.
  Spin->SetMin(8);
  EXPECT_EQ(Spin->Min(), 8);
  EXPECT_EQ(Spin->Max(), 8);
  EXPECT_EQ(Spin->Value(), 8);
  TBitmap B(140, 40);
  PaintScene(Scene, B, "spinbox");
}

}  // namespace
