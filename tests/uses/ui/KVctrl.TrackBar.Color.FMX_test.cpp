/*
 * Checks the slider bars that each edit one aspect of a colour: hue, saturation, lightness,
 * opacity or an RGB component. Bars and quads sharing a group name pass colours to one another,
 * and a hue bar can also be tied directly to a quad. The tests change a colour by code or by
 * mouse, then compare slider positions, change counts and single pixels of the track picture.
 * Painting comes before the picture is read.
 */
#include "KVctrl.TrackBar.Color.FMX.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.Bitmap.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KVctrl.Color.Quad.FMX.h"
#include "KVctrl.TrackBar.Alpha.FMX.h"
#include "KVctrl.TrackBar.Hue.FMX.h"
#include "KVctrl.TrackBar.Lum.FMX.h"
#include "KVctrl.TrackBar.RGB.FMX.h"
#include "KVctrl.TrackBar.Sat.FMX.h"
#include "KitTestStyles.h"
#include "System.Thread.h"
#include "TestScene.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::TTestScene;

// The largest difference in any one channel, alpha included, so a tolerance of 3 bounds each
// channel and not their sum.
int Distance(TAlphaColor A, TAlphaColor B) {
  int D = 0;
  for (int Shift = 0; Shift < 32; Shift += 8)
    D = std::max(D, std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)));
  return D;
}

// A bitmap that cannot be mapped reads as 0, transparent black, which matches none of the opaque
// colours expected in these tests.
TAlphaColor PixelOf(TBitmap* B, int32_t X, int32_t Y) {
  TBitmapMapping M;
  if (!M.Map(*B)) return 0;
  return M.Data().GetPixel(X, Y);
}

class KvColorTrackBar : public ::testing::Test {
 protected:
  void SetUp() override { lmrtest::LoadKitStyles(Kit, Controls); }
  void TearDown() override {
    Scene.DeleteChildren();
    lmrtest::FreeKitStyles(Kit, Controls);
  }
  // Bars share the group "picker" unless told otherwise, so a test of one bar alone passes an
  // empty name. The bar is painted before it is returned, which lets callers ask for its picture
  // straight away.
  template <class T>
  T* Make(float Y, const String& Group = u"picker") {
    auto* B = new T(nullptr);
    B->SetParent(&Scene);
    B->SetBounds(10, Y, 130, 20);
    B->SetGroupName(Group);
    Paint();
    return B;
  }
  void Paint() { Scene.Controls.PaintRects(nullptr, {}); }

  TFakePlatform Platform;
  TTestScene Scene;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
};

TEST_F(KvColorTrackBar, RangesAndColoursAtCreation) {
  struct Case {
    TkvColorTrackBar* Bar;
    float Max;
    TAlphaColor Color;
    float Slider;
  };
  // All five bars exist in one group before the first check, yet the alpha bar is still white:
  // creation does not spread colours. Pure red explains the positions: hue 0, lightness 0.5,
  // saturation 1, red 255.
  for (const Case& C : std::vector<Case>{{Make<TkvHueTrackBar>(10), 360, 0xFFFF0000, 0},
                                         {Make<TkvAlphaTrackBar>(40), 100, 0xFFFFFFFF, 100},
                                         {Make<TkvLumTrackBar>(70), 1, 0xFFFF0000, 0.5f},
                                         {Make<TkvSatTrackBar>(100), 1, 0xFFFF0000, 1},
                                         {Make<TkvRGBTrackBar>(130), 255, 0xFFFF0000, 255}}) {
    EXPECT_EQ(C.Bar->Max(), C.Max);
    EXPECT_EQ(C.Bar->Min(), 0);
    EXPECT_EQ(C.Bar->Color(), C.Color);
    EXPECT_NEAR(C.Bar->Value(), C.Slider, 1e-4) << "the slider shows the colour";
    EXPECT_EQ(C.Bar->StyleLookup(), u"kv.trackbar.color.style");
    ASSERT_NE(C.Bar->Bitmap(), nullptr) << "the style's track picture";
    EXPECT_EQ(C.Bar->Bitmap()->Width(), 120);
  }
}

TEST_F(KvColorTrackBar, TheLightnessPictureRunsFromBlackThroughTheColourToWhite) {
  auto* L = Make<TkvLumTrackBar>(10, u"");
  // Hue 2/3 is blue. The lightness of 0.3 must not show in the picture, whose middle column stands
  // for 0.5.
  L->SetColorHSLANoChange(TkvColorHSLA::Create(2.f / 3, 0.5f, 0.3f, 1));
  TkvBitmap* B = L->Bitmap();
  ASSERT_NE(B, nullptr);
  const int32_t W = B->Width();
  EXPECT_EQ(PixelOf(B, 0, 2), 0xFF000000u);
  EXPECT_EQ(PixelOf(B, W - 1, 2), 0xFFFFFFFFu);
  EXPECT_LE(Distance(PixelOf(B, W / 2, 2), HSLToAlphaColor(2.f / 3, 0.5f, 0.5f)), 3) << "its own saturation";
  L->SetReactive(false);
  EXPECT_LE(Distance(PixelOf(L->Bitmap(), W / 2, 2), HSLToAlphaColor(2.f / 3, 0.9f, 0.5f)), 3)
      << "0.9 when not reactive";
  // A change of lightness alone keeps the picture; one of hue makes it again.
  L->SetLum(0.8f);
  EXPECT_FLOAT_EQ(L->Value(), 0.8f);
  L->SetHue(0);
  EXPECT_LE(Distance(PixelOf(L->Bitmap(), W / 2, 2), HSLToAlphaColor(0, 0.9f, 0.5f)), 3);
}

TEST_F(KvColorTrackBar, TheBlueBarToZeroGivesBlackAndTheOtherBarsStayWhereTheyAre) {
  auto* Hue = Make<TkvHueTrackBar>(10);
  auto* Sat = Make<TkvSatTrackBar>(40);
  auto* Blue = Make<TkvRGBTrackBar>(70);
  Blue->SetColorComponent(TkvRGBComponent::Blue);
  Hue->SetColor(0xFF0000FF);  // the group follows
  EXPECT_FLOAT_EQ(Hue->Value(), 240);
  EXPECT_FLOAT_EQ(Sat->Value(), 1);
  EXPECT_FLOAT_EQ(Blue->Value(), 255);
  // Counted only from here, after the whole group has followed the change to blue.
  int HueChanges = 0, SatChanges = 0;
  Hue->OnChange = [&](TObject*) { ++HueChanges; };
  Sat->OnChange = [&](TObject*) { ++SatChanges; };

  // The user drags the blue bar to its start.
  Scene.Controls.MouseDown(mbLeft, {}, 10 + 5, 80);
  Scene.Controls.MouseUp(mbLeft, {}, 10 + 5, 80);
  EXPECT_EQ(Blue->Value(), 0);
  // Black has no hue or saturation of its own, so deriving them from the RGB value would send the
  // other two bars to 0. The earlier 2/3 and 1 have to be carried along with the new lightness of
  // 0.
  EXPECT_EQ(Blue->Color(), 0xFF000000u);
  EXPECT_FLOAT_EQ(Blue->ColorHSLA().H, 2.f / 3);
  EXPECT_FLOAT_EQ(Blue->ColorHSLA().S, 1);
  EXPECT_FLOAT_EQ(Hue->Value(), 240) << "hue kept";
  EXPECT_FLOAT_EQ(Sat->Value(), 1) << "saturation kept";
  // Shows that the hue bar did receive the new colour, so its unmoved slider and silent OnChange
  // are not due to a lost update.
  EXPECT_EQ(Hue->ColorHSLA().L, 0);
  EXPECT_EQ(HueChanges, 0);
  EXPECT_EQ(SatChanges, 0);
}

TEST_F(KvColorTrackBar, ASaturationBarFollowsAChangeOfSaturationAloneFromItsGroup) {
  auto* Sat = Make<TkvSatTrackBar>(10);
  auto* Quad = new TkvColorQuad(nullptr);
  Quad->SetParent(&Scene);
  Quad->SetBounds(10, 40, 100, 100);
  Quad->SetGroupName(u"PICKER");  // group names match ignoring case
  Quad->SetColorHSLA(TkvColorHSLA::Create(0, 0.25f, 0.5f, 1));
  EXPECT_FLOAT_EQ(Sat->Value(), 0.25f);
  Quad->SetSat(0.75f);
  EXPECT_FLOAT_EQ(Sat->Value(), 0.75f);

  // A bar of another group does not follow.
  auto* Other = Make<TkvSatTrackBar>(150, u"other");
  Quad->SetSat(0.5f);
  EXPECT_FLOAT_EQ(Other->Value(), 1);
}

TEST_F(KvColorTrackBar, AHueBarHandsItsColourToItsQuadWithoutTheQuadsChange) {
  auto* Hue = Make<TkvHueTrackBar>(10, u"");
  auto* Quad = new TkvColorQuad(nullptr);
  Quad->SetParent(&Scene);
  Quad->SetBounds(10, 40, 100, 100);
  int QuadChanges = 0;
  Quad->OnChange = [&](TObject*) { ++QuadChanges; };
  Hue->SetColorQuad(Quad);
  Hue->SetColor(0xFF00FF00);
  EXPECT_FLOAT_EQ(Hue->Value(), 120);
  EXPECT_EQ(Quad->Color(), 0xFF00FF00u);
  EXPECT_EQ(QuadChanges, 0);
  // The hue strip starts at red.
  EXPECT_LE(Distance(PixelOf(Hue->Bitmap(), 0, 2), 0xFFFF0000), 3);
  // The bar has to drop its link when the quad is destroyed, or the SetHue that follows would pass
  // a colour to a freed control.
  delete Quad;
  EXPECT_EQ(Hue->ColorQuad(), nullptr);
  Hue->SetHue(0.5f);
  EXPECT_FLOAT_EQ(Hue->Value(), 180);
}

TEST_F(KvColorTrackBar, TheAlphaPictureLiesOnACheckerboardOfThreePixelSquares) {
  auto* A = Make<TkvAlphaTrackBar>(10, u"");
  A->SetColorNoChange(0xFF0000FF);
  TkvBitmap* B = A->Bitmap();
  ASSERT_NE(B, nullptr);
  // At the transparent end the checkerboard shows as it is.
  struct Case {
    int32_t X, Y;
    TAlphaColor Color;
  };
  // A square is dark when X / 3 + Y / 3, in whole numbers, is even: (2, 2) gives 0, (3, 0) gives 1
  // and (3, 3) gives 2. The tolerance allows for the blue already mixed in: at column 3 of 120 it
  // is about 2.5% opaque, lifting a blue of 20 to about 26.
  for (const Case& C : std::vector<Case>{{0, 0, 0xFF141414},
                                         {2, 2, 0xFF141414},
                                         {3, 0, 0xFF7F7F7F},
                                         {0, 3, 0xFF7F7F7F},
                                         {3, 3, 0xFF141414},
                                         {0, 6, 0xFF141414}})
    EXPECT_LE(Distance(PixelOf(B, C.X, C.Y), C.Color), 8) << C.X << "," << C.Y;
  EXPECT_EQ(PixelOf(B, B->Width() - 1, 0), 0xFF0000FFu) << "opaque at the end";
  A->SetCheckColor1(0xFFFFFFFF);
  EXPECT_EQ(PixelOf(A->Bitmap(), 0, 0), 0xFFFFFFFFu) << "a new checkerboard";

  // The user's move sets the opacity.
  Scene.Controls.MouseDown(mbLeft, {}, 10 + 65, 20);
  Scene.Controls.MouseUp(mbLeft, {}, 10 + 65, 20);
  // The track begins 5 pixels inside the bar and is 120 long, so a press 65 from the bar's left
  // edge lies at (65 - 5) / 120 = 0.5.
  EXPECT_NEAR(A->Alpha(), 0.5f, 0.01f);
}

}  // namespace
