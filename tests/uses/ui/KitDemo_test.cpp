#include "KitDemo.h"

#include <memory>

#include "FMX.Platform.Fakes.h"
#include "KitNames.h"
#include "TestPixels.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::TKitDemoForm;

// Renders the demo in both schemes to kit-demo-light.png and kit-demo-dark.png in the
// working folder (the build folder under CTest) and reads a few swatches back.
TEST(KvKitDemo, RendersBothSchemes) {
  TFakePlatform Platform;
  ResetInterfaceColorState();
  std::vector<String> Colors(std::begin(lmrtest::KitColorNames), std::end(lmrtest::KitColorNames));
  std::vector<String> Pictures(std::begin(lmrtest::KitPictureNames), std::end(lmrtest::KitPictureNames));
  std::unique_ptr<TKitDemoForm> Form(TKitDemoForm::Make(Colors, Pictures));
  auto* Selector = new TkvInterfaceColorSelector(Form.get());
  Selector->SetParent(Form.get());
  Form->Show();
  struct Case {
    TkvInterfaceColorType Scheme;
    const char16_t* File;
    uint32_t Bk2;
    uint32_t Bk0;
  };
  for (const Case& C : {Case{icLight, u"kit-demo-light.png", 0xFFF0F0F0, 0xFFF9F9F9},
                        Case{icDark, u"kit-demo-dark.png", 0xFF363636, 0xFF202020}}) {
    Selector->SetActiveColor(C.Scheme);
    Form->Render(C.File);
    TBitmap& B = *Form->Buffer();
    lmrtest::TKitDemoSwatch* S = Form->Swatch(u"kv.window.bk2.clr");
    ASSERT_NE(S, nullptr);
    TPointF P = S->LocalToAbsolute(S->BoxRect().CenterPoint());
    EXPECT_EQ(lmrtest::PixelAt(B, int32_t(P.X), int32_t(P.Y)), C.Bk2) << UTF16ToUTF8(C.File);
    EXPECT_EQ(lmrtest::PixelAt(B, B.Width() - 2, B.Height() - 2), C.Bk0) << UTF16ToUTF8(C.File);
    // The file is there and reads back at the form's size.
    TBitmap Saved(C.File);
    EXPECT_EQ(Saved.Width(), B.Width());
    EXPECT_EQ(Saved.Height(), B.Height());
  }
  Selector->SetActiveColor(icLight);
  ResetInterfaceColorState();
}

}  // namespace
