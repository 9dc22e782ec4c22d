#include "KV.FormGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.Platform.Fakes.h"

namespace {

// Two displays side by side, the second at scale 1.5; the fake windows' client areas start
// 4 px right of and 24 px below their outer corner.
class KvFormGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform.Displays->AddDisplay(TRectF(0, 0, 1920, 1080), 1);
    Platform.Displays->AddDisplay(TRectF(1920, 0, 3840, 1080), 1.5f);
  }
  void TearDown() override {
    for (TForm* F : Forms) delete F;
  }
  TForm* NewForm(float Left, float Top) {
    auto* F = TCommonCustomForm::CreateNew<TForm>(nullptr);
    F->HandleNeeded();
    F->SetBoundsF(Left, Top, 400, 300);
    Forms.push_back(F);
    return F;
  }
  TLayout* NewControl(TForm* F, TFmxObject* Parent, float X, float Y, float W, float H) {
    auto* C = new TLayout(F);
    C->SetBounds(X, Y, W, H);
    C->SetParent(Parent);
    return C;
  }
  TFakePlatform Platform;
  std::vector<TForm*> Forms;
};

TEST_F(KvFormGeometry, AControlOnItsOwnFormAtScaleOne) {
  TForm* F = NewForm(100, 50);
  TLayout* C = NewControl(F, F, 10, 20, 100, 50);
  TRect R;
  ControlRectToFormRect(C, F, R);
  EXPECT_EQ(R, TRect(10, 20, 110, 70));
  // A nested control: its absolute corner counts, once.
  TLayout* Inner = NewControl(F, C, 5, 7, 30, 11);
  ControlRectToFormRect(Inner, F, R);
  EXPECT_EQ(R, TRect(15, 27, 45, 38));
}

TEST_F(KvFormGeometry, AControlOfAScaledFormInAnotherFormsClientArea) {
  TForm* Source = NewForm(2000, 100);  // on the display at scale 1.5
  TForm* Target = NewForm(100, 50);    // at scale 1
  ASSERT_FLOAT_EQ(Source->WindowScale(), 1.5f);
  TLayout* C = NewControl(Source, Source, 10.3f, 20, 100, 50);
  TRect R;
  ControlRectToFormRect(C, Target, R);
  // Source's client origin (2004, 124) is device pixel (3006, 186); the corner rounds to
  // (15, 30) device pixels more; Target's origin (104, 74) is at scale 1; the size is 150 × 75.
  EXPECT_EQ(R, TRect(3006 + 15 - 104, 186 + 30 - 74, 3006 + 15 - 104 + 150, 186 + 30 - 74 + 75));
  // The other way round: device pixels over 1.5, halves to even.
  TLayout* D = NewControl(Target, Target, 10, 20, 100, 51);
  ControlRectToFormRect(D, Source, R);
  const double X = ((104 + 10) - 2004 * 1.5) / 1.5, Y = ((74 + 20) - 124 * 1.5) / 1.5;
  EXPECT_EQ(R.Left, int32_t(std::nearbyint(X)));
  EXPECT_EQ(R.Top, int32_t(std::nearbyint(Y)));
  EXPECT_EQ(R.Width(), 67);   // 100 / 1.5 = 66.67
  EXPECT_EQ(R.Height(), 34);  // 51 / 1.5 = 34
}

TEST_F(KvFormGeometry, WithoutAControlTheScreenRectangleGoesToTheClientArea) {
  TForm* F = NewForm(100, 50);
  TRect R(110, 80, 200, 175);
  ControlRectToFormRect(nullptr, F, R);
  EXPECT_EQ(R, TRect(6, 6, 96, 101));
}

TEST_F(KvFormGeometry, ClientBoundsAreTheFormsBoundsInWholePixels) {
  TForm* F = NewForm(100, 50);
  EXPECT_EQ(GetFormClientBounds(F), TRect(100, 50, 500, 350));
  F->SetBoundsF(10.5f, 11.5f, 100, 100);
  EXPECT_EQ(GetFormClientBounds(F), TRect(10, 12, 110, 112));
}

TEST(KvWheelScrollLines, ThreeUnlessTheDesktopSaysOtherwise) {
  EXPECT_EQ(WheelScrollLines(), 3);
  SetWheelScrollLines(5);
  EXPECT_EQ(WheelScrollLines(), 5);
  SetWheelScrollLines(0);
  EXPECT_EQ(WheelScrollLines(), 3);
}

}  // namespace
