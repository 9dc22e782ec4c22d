// Test support for the colour controls: the kit's colours and control styles, a fake
// platform and one or more scenes standing in for forms.
#pragma once

#include <memory>

#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.Bitmap.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "TestSceneRoot.h"

#include <gtest/gtest.h>

namespace lmrtest {

class ColorControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterKitControlClasses();
    Kit.reset(CreateKitStyleBook(nullptr));
    Controls.reset(CreateKitControlStyleBook(nullptr));
    ASSERT_NE(Controls->Style(), nullptr) << "the control styles did not load";
  }
  void TearDown() override {
    Scene.DeleteChildren();
    OtherScene.DeleteChildren();
    Controls.reset();
    Kit.reset();
  }

  template <typename T>
  T* Place(float X, float Y, float W, float H, TTestScene* In = nullptr) {
    auto* C = new T(nullptr);
    C->SetParent(In ? In : &Scene);
    C->SetBounds(X, Y, W, H);
    C->ApplyStyleLookup();
    return C;
  }
  void Move(float X, float Y) {
    Platform.Mouse->MousePos = TPointF(X, Y);
    Scene.Controls.MouseMove({}, X, Y);
  }
  void Press(float X, float Y, TMouseButton Button = mbLeft) {
    Move(X, Y);
    Scene.Controls.MouseDown(Button, {}, X, Y);
  }
  void Release(float X, float Y, TMouseButton Button = mbLeft) {
    Platform.Mouse->MousePos = TPointF(X, Y);
    Scene.Controls.MouseUp(Button, {}, X, Y);
  }
  static TAlphaColor PixelAt(TBitmap& B, int32_t X, int32_t Y) {
    TBitmapData D;
    if (!B.Map(TMapAccess::Read, D)) return 0;
    TAlphaColor C = D.GetPixel(X, Y);
    B.Unmap(D);
    return C;
  }

  TFakePlatform Platform;
  TTestScene Scene;
  TTestScene OtherScene;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
};

// Channels within Tol of each other.
inline ::testing::AssertionResult ColorNear(TAlphaColor A, TAlphaColor B, int Tol) {
  for (int Shift = 0; Shift < 32; Shift += 8) {
    int D = int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF);
    if (D > Tol || D < -Tol)
      return ::testing::AssertionFailure()
             << std::hex << A << " is not within " << std::dec << Tol << " of " << std::hex << B;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace lmrtest
