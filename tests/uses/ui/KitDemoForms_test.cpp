// The demo's forms section: its popup frame opened from the button and drawn into
// kit-demo-popup.png, with the look read back.
#include "KitDemo.h"

#include "FMX.Platform.Fakes.h"

#include <gtest/gtest.h>

namespace {

TEST(KvKitDemoForms, ThePopupFrameOpensBelowItsButtonAndDraws) {
  TFakePlatform Platform;
  Platform.Windows->FrameMargins = TWindowBorder();
  ResetInterfaceColorState();
  std::vector<String> Colors(std::begin(lmrtest::KitColorNames), std::end(lmrtest::KitColorNames));
  std::vector<String> Pictures(std::begin(lmrtest::KitPictureNames), std::end(lmrtest::KitPictureNames));
  std::unique_ptr<lmrtest::TKitDemoForm> Form(lmrtest::TKitDemoForm::Make(Colors, Pictures));
  Form->Show();
  Form->Render(u"kit-demo-forms.png");
  lmrtest::TKitDemoForms& S = Form->Forms;
  EXPECT_FALSE(S.CheckBoxes[3]->IsChecked()) << "disabled reads unchecked";
  // And looks it: no check mark on the disabled box, one on the enabled.
  auto MarkOpacity = [](TkvCheckBox* B, const String& Part) {
    TControl* C = nullptr;
    return B->FindStyleResource<TControl>(Part, C) ? C->Opacity() : -1.f;
  };
  EXPECT_EQ(MarkOpacity(S.CheckBoxes[1], u"checkmark"), 1);
  EXPECT_EQ(MarkOpacity(S.CheckBoxes[3], u"checkmark"), 0);
  EXPECT_EQ(MarkOpacity(S.CheckBoxes[2], u"grayedmark"), 1);
  EXPECT_EQ(S.CheckBoxes[2]->State(), cbGrayed);
  EXPECT_EQ(S.List->Count(), 20);
  EXPECT_EQ(S.List->ItemIndex(), 2);
  // The backgrounds wear their window colours.
  const uint32_t Bk[4] = {0xFFF9F9F9, 0xFFF9F9F9, 0xFFF0F0F0, 0xFFD0D0D0};
  for (int I = 0; I < 4; ++I) {
    TPointF P = S.Backgrounds[I]->LocalToAbsolute(TPointF(30, 18));
    EXPECT_EQ(lmrtest::PixelAt(*Form->Buffer(), int32_t(P.X), int32_t(P.Y)), Bk[I]) << I;
  }

  S.OpenPopup->Click();
  ASSERT_TRUE(S.Popup && S.Popup->Popup_Main->IsOpen());
  TCustomPopupForm* Window = S.Popup->Popup_Main->PopupForm();
  const TPointF Below = S.OpenPopup->LocalToScreen(TPointF(0, S.OpenPopup->Height()));
  EXPECT_EQ(Window->Top(), int32_t(Below.Y)) << "below the button";
  Window->Invalidate();
  Window->PaintUpdateRects();
  TBitmap& B = *Window->Buffer();
  B.SaveToFile(u"kit-demo-popup.png");
  EXPECT_EQ(B.Width(), 260 + 12);
  // The popup's background inside, the shadow's room at the right edge left mostly clear.
  EXPECT_EQ(lmrtest::PixelAt(B, B.Width() / 2, B.Height() / 2), 0xFFF9F9F9u);
  const uint32_t Edge = lmrtest::PixelAt(B, B.Width() - 1, 2);
  EXPECT_LT(Edge >> 24, 0x80u) << "no popup background in the shadow's room";
  S.Popup->SetPopupResult(mrOk);
  S.Popup.reset();
  while (CheckSynchronize(0)) {
  }
  ResetInterfaceColorState();
}

}  // namespace
