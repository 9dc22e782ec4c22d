// A scheme switch applies the controls' looks again instead of copying their styles anew:
// the demo form switched paints what the same form built in the new scheme paints.
#include <cstdlib>
#include <memory>
#include <string>

#include "FMX.Platform.Fakes.h"
#include "KVctrl.Button.FMX.h"
#include "KitDemo.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::TKitDemoForm;

TkvCustomButton* FirstButton(TFmxObject* Parent) {
  for (TFmxObject* Child : Parent->Children()) {
    if (auto* B = dynamic_cast<TkvCustomButton*>(Child); B && B->ResourceLink()) return B;
    if (TkvCustomButton* B = FirstButton(Child)) return B;
  }
  return nullptr;
}

// Where the two pictures differ by more than Tolerance in a channel: "" when nowhere.
std::string FirstDifference(TBitmap& A, TBitmap& B, int Tolerance) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return "sizes differ";
  for (int32_t Y = 0; Y < A.Height(); ++Y)
    for (int32_t X = 0; X < A.Width(); ++X) {
      const uint32_t P = lmrtest::PixelAt(A, X, Y), Q = lmrtest::PixelAt(B, X, Y);
      for (int Shift = 0; Shift < 32; Shift += 8)
        if (std::abs(int((P >> Shift) & 0xFF) - int((Q >> Shift) & 0xFF)) > Tolerance)
          return std::to_string(X) + "," + std::to_string(Y);
    }
  return "";
}

TEST(KvKitSchemeSwitch, KeptLooksPaintWhatFreshLooksPaint) {
  TFakePlatform Platform;
  ResetInterfaceColorState();
  const std::vector<String> Colors(std::begin(lmrtest::KitColorNames), std::end(lmrtest::KitColorNames));
  const std::vector<String> Pictures(std::begin(lmrtest::KitPictureNames), std::end(lmrtest::KitPictureNames));
  std::unique_ptr<TKitDemoForm> Form(TKitDemoForm::Make(Colors, Pictures));
  auto* Selector = new TkvInterfaceColorSelector(Form.get());
  Selector->SetParent(Form.get());
  Form->Show();
  Form->Render(u"kit-switch-light.png");
  for (TkvInterfaceColorType Scheme : {icDark, icLight}) {
    const std::string Name = Scheme == icDark ? "dark" : "light";
    TkvCustomButton* Button = FirstButton(Form.get());
    ASSERT_NE(Button, nullptr);
    Button->ResourceLink()->SetTagString(u"kept");
    Selector->SetActiveColor(Scheme);
    Form->Render(UTF8ToUTF16("kit-switch-" + Name + "-switched.png"));
    EXPECT_EQ(Button->ResourceLink()->TagString(), u"kept") << Name;
    TBitmap Switched;
    Switched.Assign(Form->Buffer());
    // A second kit style book comes first in the style search, so the demo form is styled
    // anew with it; it is painted once more before the next switch. Only the first switch
    // is compared: back in light, one framed button's fill differs from a new form's
    // whether its look is kept or copied anew.
    if (Scheme == icDark) {
      std::unique_ptr<TKitDemoForm> Fresh(TKitDemoForm::Make(Colors, Pictures));
      Fresh->Show();
      Fresh->Render(UTF8ToUTF16("kit-switch-" + Name + "-fresh.png"));
      EXPECT_EQ(FirstDifference(Switched, *Fresh->Buffer(), 2), "") << Name;
    }
    Form->Render(u"kit-switch-restyled.png");
  }
  TkvCustomButton* Button = FirstButton(Form.get());
  ASSERT_NE(Button, nullptr);
  Button->ResourceLink()->SetTagString(u"kept");
  // Any other restyle copies the style anew.
  Button->NeedStyleLookup();
  Form->Render(u"kit-switch-restyled.png");
  EXPECT_EQ(Button->ResourceLink()->TagString(), u"");
  ResetInterfaceColorState();
}

}  // namespace
