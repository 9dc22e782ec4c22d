#include <gtest/gtest.h>

#include <vector>

#include "FMX.Graphics.h"
#include "FMX.StdCtrls.h"
#include "TestPixels.h"
#include "TestScene.h"

using lmrtest::PaintScene;
using lmrtest::PixelAt;
using lmrtest::TTestScene;

namespace {

// A 100 × 100 dial at the scene's origin: its centre is (50, 50).
class ArcDials : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFmxStdCtrlsClasses();
    Dial = new TArcDial(nullptr);
    Dial->SetParent(&Scene);
    Dial->SetBounds(0, 0, 100, 100);
    Dial->OnChange = [this](TObject*) { Changes.push_back(Dial->Value()); };
  }
  void Drag(const std::vector<TPointF>& Points) {
    Scene.Controls.MouseMove({}, Points.front().X, Points.front().Y);
    Scene.Controls.MouseDown(mbLeft, {}, Points.front().X, Points.front().Y);
    for (size_t I = 1; I < Points.size(); ++I) Scene.Controls.MouseMove({}, Points[I].X, Points[I].Y);
    Scene.Controls.MouseUp(mbLeft, {}, Points.back().X, Points.back().Y);
  }
  TTestScene Scene;
  TArcDial* Dial = nullptr;
  std::vector<float> Changes;
};

TEST_F(ArcDials, APressTakesTheAngleFromTheCentreToTheMouse) {
  struct TCase {
    TPointF P;
    float Frequency;
    float Angle;
  };
  const TCase Cases[] = {
      // Straight to the left is the end of the range below.
      {{90, 50}, 0, 0},
      {{50, 10}, 0, 90},
      {{10, 50}, 0, -180},
      {{50, 90}, 0, -90},
      {{10, 49}, 0, 178.568f},
      {{80, 20}, 0, 45},
      {{20, 80}, 0, -135},
      {{10, 51}, 0, -178.568f},
      // Snapped to the nearest multiple of the frequency.
      {{90, 30}, 45, 45},
      {{90, 40}, 45, 0},
      {{10, 52}, 45, -180},
      {{50, 10}, 45, 90},
      {{90, 30}, 10, 30},
      {{20, 80}, 30, -150},
  };
  for (const TCase& C : Cases) {
    Dial->SetFrequency(C.Frequency);
    Scene.Controls.MouseDown(mbLeft, {}, C.P.X, C.P.Y);
    EXPECT_TRUE(Dial->IsPressed());
    EXPECT_NEAR(Dial->Value(), C.Angle, 0.01) << C.P.X << "," << C.P.Y << " at " << C.Frequency;
    Scene.Controls.MouseUp(mbLeft, {}, C.P.X, C.P.Y);
    EXPECT_FALSE(Dial->IsPressed());
  }
  // The centre itself has no angle: the value stays.
  Dial->SetFrequency(0);
  Dial->SetValue(30);
  Scene.Controls.MouseDown(mbLeft, {}, 50, 50);
  EXPECT_FLOAT_EQ(Dial->Value(), 30);
  Scene.Controls.MouseUp(mbLeft, {}, 50, 50);
  // The right button does not turn the dial.
  Scene.Controls.MouseDown(mbRight, {}, 50, 10);
  EXPECT_FLOAT_EQ(Dial->Value(), 30);
  EXPECT_FALSE(Dial->IsPressed());
}

TEST_F(ArcDials, TheDialFollowsTheMouseOutsideItWhileItHoldsThePress) {
  Scene.Controls.MouseDown(mbLeft, {}, 90, 50);
  Scene.Controls.MouseMove({}, 50, -400);  // far above, outside the dial
  EXPECT_NEAR(Dial->Value(), 90, 0.01);
  Scene.Controls.MouseMove({}, -300, 40);
  EXPECT_NEAR(Dial->Value(), 178.36, 0.01);
  Scene.Controls.MouseUp(mbLeft, {}, -300, 40);
  Scene.Controls.MouseMove({}, 50, 90);  // released: moving does nothing
  EXPECT_NEAR(Dial->Value(), 178.36, 0.01);
}

TEST_F(ArcDials, WithTrackingEveryChangeIsReportedWithoutItOnlyTheReleaseIs) {
  const std::vector<TPointF> Path{{90, 50}, {50, 10}, {50, 10}, {10, 49}};
  Dial->SetValue(-90);
  Changes.clear();
  Drag(Path);
  ASSERT_EQ(Changes.size(), 3u) << "once per real change";
  EXPECT_FLOAT_EQ(Changes[0], 0);
  EXPECT_FLOAT_EQ(Changes[1], 90);
  EXPECT_NEAR(Changes[2], 178.57, 0.01);

  Dial->SetTracking(false);
  Dial->SetValue(-90);
  Changes.clear();
  Drag(Path);
  ASSERT_EQ(Changes.size(), 1u) << "once, at the release";
  EXPECT_NEAR(Changes[0], 178.57, 0.01);
  Changes.clear();
  Drag({{50, 90}, {10, 49}});  // back where it was before the press
  EXPECT_TRUE(Changes.empty());
  // Set in code, a change is reported at once either way.
  Dial->SetValue(45);
  Dial->SetValue(45);
  EXPECT_EQ(Changes, std::vector<float>{45});
}

TEST_F(ArcDials, ValuesOutsideTheRangeAreClampedAndDetachingTheRangeEventSilencesAChange) {
  Dial->SetValue(270);
  EXPECT_FLOAT_EQ(Dial->Value(), 180);
  Dial->SetValue(-720);
  EXPECT_FLOAT_EQ(Dial->Value(), -180);
  Changes.clear();
  TNotifyEvent Saved = Dial->ValueRange()->OnChanged;
  Dial->ValueRange()->OnChanged = nullptr;
  Dial->SetValue(60);
  Dial->ValueRange()->OnChanged = Saved;
  EXPECT_FLOAT_EQ(Dial->Value(), 60);
  EXPECT_TRUE(Changes.empty());
  Scene.Controls.PaintRects(nullptr, {});  // applies the style
  ASSERT_NE(Dial->Indicator(), nullptr);
  EXPECT_FLOAT_EQ(Dial->Indicator()->RotationAngle(), -60) << "the indicator turns all the same";
}

// The style's indicator is a dot near the right edge turned about the centre: at 90 it
// sits at the top, at −90 at the bottom, and the old place is the background again.
TEST_F(ArcDials, TheIndicatorIsDrawnAtTheValuesAngle) {
  struct TCase {
    float Value;
    TPointF Dot;
    TPointF Empty;
    const char* Name;
  };
  // The dot's centre lies 43 from the dial's.
  const TCase Cases[] = {{0, {93, 50}, {50, 7}, "arcdial-0"},
                         {90, {50, 7}, {93, 50}, "arcdial-90"},
                         {-90, {50, 93}, {50, 7}, "arcdial-minus90"},
                         {-180, {7, 50}, {93, 50}, "arcdial-180"}};
  for (const TCase& C : Cases) {
    Dial->SetValue(C.Value);
    TBitmap B(100, 100);
    PaintScene(Scene, B, C.Name);
    EXPECT_EQ(PixelAt(B, int(C.Dot.X), int(C.Dot.Y)), 0xFF0063B1u) << C.Name;
    EXPECT_EQ(PixelAt(B, int(C.Empty.X), int(C.Empty.Y)), 0xFFF3F3F3u) << C.Name;
  }
}

}  // namespace
