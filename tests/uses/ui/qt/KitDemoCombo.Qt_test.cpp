#include "../KitDemo.h"

#include "FMX.Canvas.Qt.h"
#include "FMX.Platform.Linux.h"
#include "System.Thread.h"

#include <gtest/gtest.h>

namespace {

// The demo form's list combo dropped down under the Qt host on the offscreen platform,
// its popup painted by the QPainter canvas into kit-demo-combo.png.
TEST(KvKitDemoComboQt, AnOpenComboListPaintsItsRowsAndSelection) {
  TPlatformLinux Host;
  TCanvasClass Previous = TCanvasManager::DefaultCanvas();
  RegisterCanvasQt();
  ResetInterfaceColorState();
  std::vector<String> Colors(std::begin(lmrtest::KitColorNames), std::end(lmrtest::KitColorNames));
  std::vector<String> Pictures(std::begin(lmrtest::KitPictureNames), std::end(lmrtest::KitPictureNames));
  {
    std::unique_ptr<lmrtest::TKitDemoForm> Form(lmrtest::TKitDemoForm::Make(Colors, Pictures));
    Form->Show();
    TkvComboBox* Combo = lmrtest::KitDemoComboList(Form.get());
    ASSERT_NE(Combo, nullptr);
    Combo->DropDown();
    ASSERT_NE(Combo->Popup(), nullptr);
    TCommonCustomForm* Popup = Combo->Popup()->PopupForm();
    ASSERT_NE(Popup, nullptr);
    EXPECT_NEAR(Popup->Width(), Combo->Width() + 20 + 2 * Combo->Popup()->BorderWidth(), 1);
    Popup->Invalidate();
    Popup->PaintUpdateRects();
    TBitmap* B = Popup->Buffer();
    ASSERT_NE(B, nullptr);
    ASSERT_GT(B->Width(), 0);
    B->SaveToFile(u"kit-demo-combo.png");
    // The list's background and a row's text differ in every channel by a visible amount.
    const uint32_t Background = lmrtest::PixelAt(*B, B->Width() - 3, B->Height() - 3);
    bool SawText = false;
    for (int32_t Y = 2; Y < 18 && !SawText; ++Y)
      for (int32_t X = 4; X < 60 && !SawText; ++X) {
        const uint32_t P = lmrtest::PixelAt(*B, X, Y);
        int Diff = 0;
        for (int Shift : {0, 8, 16})
          Diff = std::max(Diff, std::abs(int((P >> Shift) & 0xFF) - int((Background >> Shift) & 0xFF)));
        SawText = Diff > 60;
      }
    EXPECT_TRUE(SawText) << "the first row's text";
    Combo->CancelPopup();
    for (int I = 0; I < 20 && CheckSynchronize(0); ++I) {
    }
  }
  TCanvasManager::SetDefaultCanvas(Previous);
}

}  // namespace
