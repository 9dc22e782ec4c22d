/*
 * Checks the geometry and input of track bars, scroll bars and progress bars. The tests set
 * values, ranges and orientations, or send mouse and key input, and then compare the resulting
 * values, thumb rectangles and sizes of styled parts. The parts come from the style, so a test
 * must run a paint pass before it asks for them, while the thumb rectangle can be had from the
 * control alone. Several tables are sequences: a row starts from the value that the row before it
 * left.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FMX.ActnList.h"
#include "FMX.StdCtrls.h"
#include "TestScene.h"

using lmrtest::TTestScene;

namespace {

class Tracks : public ::testing::Test {
 protected:
  void SetUp() override { RegisterFmxStdCtrlsClasses(); }
  template <typename T>
  T* Place(float X, float Y, float W, float H) {
    auto* C = new T(nullptr);
    C->SetParent(&Scene);
    C->SetBounds(X, Y, W, H);
    return C;
  }
  // Applies the style without drawing anything: there is no canvas and no rectangle to paint.
  void Style() { Scene.Controls.PaintRects(nullptr, {}); }
  TTestScene Scene;
};

void ExpectRect(const TRectF& A, const TRectF& B, const char* What) {
  EXPECT_NEAR(A.Left, B.Left, 0.01) << What;
  EXPECT_NEAR(A.Top, B.Top, 0.01) << What;
  EXPECT_NEAR(A.Right, B.Right, 0.01) << What;
  EXPECT_NEAR(A.Bottom, B.Bottom, 0.01) << What;
}

// A track bar 110 long with a thumb of 10 has 100 to travel, so over the default range value 50
// puts the thumb at 50. The scroll bar's thumb travels 114 - 28.5 = 85.5 while the value goes from
// 0 to 75, which is the maximum less the viewport. Value 75 therefore starts it at 18 + 85.5 =
// 103.5, and 100 gets no further.
TEST_F(Tracks, ThumbRectanglesFollowValueViewportAndOrientation) {
  auto* T = Place<TTrackBar>(0, 0, 110, 20);
  auto* S = Place<TScrollBar>(0, 30, 150, 18);
  S->SetMax(100);
  S->SetViewportSize(25);
  struct TCase {
    TCustomTrack* Track;
    TOrientation Orientation;
    float Value;
    TRectF Thumb;
    const char* What;
  };
  // The scroll bar's track runs between its 18-pixel buttons: 114 long, a thumb of 28.5.
  const TCase Cases[] = {
      {T, TOrientation::Horizontal, 0, TRectF(0, 0, 10, 20), "track bar at the start"},
      {T, TOrientation::Horizontal, 50, TRectF(50, 0, 60, 20), "track bar half way"},
      {T, TOrientation::Horizontal, 100, TRectF(100, 0, 110, 20), "track bar at the end"},
      {T, TOrientation::Vertical, 50, TRectF(0, 50, 20, 60), "turned upright"},
      {S, TOrientation::Horizontal, 0, TRectF(18, 0, 46.5f, 18), "scroll bar at the start"},
      {S, TOrientation::Horizontal, 75, TRectF(103.5f, 0, 132, 18), "the last page"},
      {S, TOrientation::Horizontal, 100, TRectF(103.5f, 0, 132, 18), "past the last page"},
      {S, TOrientation::Vertical, 75, TRectF(0, 103.5f, 18, 132), "upright scroll bar"},
  };
  for (const TCase& C : Cases) {
    // Turning a bar swaps its width and height, 110 by 20 becoming 20 by 110, so an upright thumb
    // is the level one with x and y exchanged.
    if (C.Track->Orientation() != C.Orientation) C.Track->SetOrientation(C.Orientation);
    C.Track->SetValue(C.Value);
    ExpectRect(C.Track->GetThumbRect(), C.Thumb, C.What);
  }
  S->SetOrientation(TOrientation::Horizontal);
  S->SetMax(1000);
  S->SetViewportSize(1);
  // In proportion the thumb would be 114 × 1 / 1000, about 0.11 pixels, too small to grab, so the
  // minimum takes over.
  EXPECT_FLOAT_EQ(S->GetThumbSize(), 5) << "never below the minimum thumb size";
  S->SetMinThumbSize(12);
  EXPECT_FLOAT_EQ(S->GetThumbSize(), 12);
}

// Turning a bar across turns its size; a bar read or copied keeps the upright size it has.
TEST_F(Tracks, TurningABarTurnsItsSizeButACopyKeepsItsOwn) {
  RegisterFmxStdCtrlsClasses();
  auto* S = Place<TScrollBar>(0, 0, 200, 10);
  S->SetOrientation(TOrientation::Vertical);
  EXPECT_EQ(S->Size()->Size(), TSizeF(10, 200));
  // The copy receives both an upright orientation and a size of 10 by 200. If taking the
  // orientation turned the size again, it would end up 200 by 10. The copy has neither owner nor
  // parent, so the pointer here frees it.
  std::unique_ptr<TFmxObject> Copy(S->Clone(nullptr));
  auto* C = dynamic_cast<TScrollBar*>(Copy.get());
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->Orientation(), TOrientation::Vertical);
  EXPECT_EQ(C->Size()->Size(), TSizeF(10, 200));
}

TEST_F(Tracks, TheStylesPartsArePlacedFromTheValue) {
  auto* T = Place<TTrackBar>(0, 0, 110, 20);
  // Set before there is a style, so the parts have to take their places from the current value
  // when they arrive. The later change to 0 checks that they also move afterwards.
  T->SetValue(50);
  Style();
  ASSERT_NE(T->Thumb(), nullptr);
  ASSERT_NE(T->Highlight(), nullptr);
  ExpectRect(T->Thumb()->BoundsRect(), TRectF(50, 0, 60, 20), "thumb");
  ExpectRect(T->Highlight()->BoundsRect(), TRectF(0, 0, 55, 20), "highlight to the thumb's centre");
  T->SetValue(0);
  ExpectRect(T->Thumb()->BoundsRect(), TRectF(0, 0, 10, 20), "thumb moved");
}

TEST_F(Tracks, DraggingTheThumbTracksAndWithoutTrackingChangesOnceAtTheRelease) {
  auto* T = Place<TTrackBar>(0, 0, 110, 20);
  T->SetFrequency(10);
  int Changes = 0, Trackings = 0;
  T->OnChange = [&](TObject*) { ++Changes; };
  T->OnTracking = [&](TObject*) { ++Trackings; };
  for (bool Tracking : {true, false}) {
    // On the second pass this goes from 100 back to 0 and can fire events itself, so the counters
    // are cleared only after it.
    T->SetValue(0);
    T->SetTracking(Tracking);
    Changes = Trackings = 0;
    Scene.Controls.MouseMove({}, 4, 10);
    // The press lands 4 pixels into the thumb, and that offset is kept during the drag: the mouse
    // at 27 means a thumb start of 23, which the frequency of 10 rounds to 20.
    Scene.Controls.MouseDown(mbLeft, {}, 4, 10);
    EXPECT_TRUE(T->IsTracking());
    Scene.Controls.MouseMove({}, 27, 10);  // the thumb's start to 23: 20 on the step
    EXPECT_FLOAT_EQ(T->Value(), 20);
    Scene.Controls.MouseMove({}, 500, 10);  // off the end
    EXPECT_FLOAT_EQ(T->Value(), 100);
    Scene.Controls.MouseUp(mbLeft, {}, 500, 10);
    EXPECT_FALSE(T->IsTracking());
    EXPECT_EQ(Trackings, 2) << Tracking;
    EXPECT_EQ(Changes, Tracking ? 2 : 1) << Tracking;
  }
  // A press on the track beside the thumb of a track bar moves the value there.
  Scene.Controls.MouseDown(mbLeft, {}, 35, 10);
  // Taken as the thumb's centre, 35 puts its start at 30. Tracking is still off from the loop's
  // last pass, so the value is read after the release.
  Scene.Controls.MouseUp(mbLeft, {}, 35, 10);
  EXPECT_FLOAT_EQ(T->Value(), 30);
}

TEST_F(Tracks, KeysStepByFrequencyAndPage) {
  auto* T = Place<TTrackBar>(0, 0, 110, 20);
  auto* S = Place<TScrollBar>(0, 30, 150, 18);
  T->SetFrequency(5);
  S->SetMax(100);
  S->SetViewportSize(20);
  struct TCase {
    TCustomTrack* Track;
    uint16_t Key;
    float Value;
  };
  // Right and Down raise the value, Left and Up lower it, and the ends clamp it. The scroll bar
  // pages by its viewport of 20, and End stops at 100 - 20 = 80, the start of the last page.
  const TCase Cases[] = {{T, vkRight, 5}, {T, vkRight, 10}, {T, vkUp, 5},    {T, vkEnd, 100}, {T, vkDown, 100},
                         {T, vkHome, 0},  {T, vkLeft, 0},   {T, vkNext, 10}, {S, vkDown, 1},  {S, vkNext, 21},
                         {S, vkNext, 41}, {S, vkEnd, 80},   {S, vkPrior, 60}};
  for (const TCase& C : Cases) {
    uint16_t K = C.Key;
    char16_t Ch = 0;
    C.Track->KeyDown(K, Ch, {});
    EXPECT_EQ(K, 0);
    EXPECT_FLOAT_EQ(C.Track->Value(), C.Value) << C.Key;
  }
}

TEST_F(Tracks, TheScrollBarsButtonsStepAndItsTrackPages) {
  auto* S = Place<TScrollBar>(0, 0, 150, 18);
  S->SetMax(100);
  S->SetViewportSize(20);
  S->SetSmallChange(3);
  struct TCase {
    float X;
    float Value;
    const char* What;
  };
  // The buttons take 18 pixels at either end, so 140 and 5 hit them. At value 43 the thumb starts
  // near 67, so a press at 19 lies before it and goes back one page of 20, to 23.
  const TCase Cases[] = {{140, 3, "the max button"},   {140, 6, "again"},      {5, 3, "the min button"},
                         {120, 23, "after the thumb"}, {120, 43, "a page on"}, {19, 23, "before the thumb"}};
  for (const TCase& C : Cases) {
    Scene.Controls.MouseDown(mbLeft, {}, C.X, 9);
    Scene.Controls.MouseUp(mbLeft, {}, C.X, 9);
    EXPECT_FLOAT_EQ(S->Value(), C.Value) << C.What;
  }
}

TEST_F(Tracks, AValueRangeActionOwnsTheValues) {
  TValueRangeAction A(nullptr);
  A.ValueRange()->SetMax(50);
  A.ValueRange()->SetValue(10);
  auto* T1 = Place<TTrackBar>(0, 0, 110, 20);
  auto* T2 = Place<TTrackBar>(0, 30, 110, 20);
  T1->SetAction(&A);
  T2->SetAction(&A);
  EXPECT_FLOAT_EQ(T1->Max(), 50);
  EXPECT_FLOAT_EQ(T1->Value(), 10);
  // The bar hands the new value to the action, and the action passes it on to the other bar. The
  // values then belong to the action, so the bar does not store them itself until it is unlinked.
  T1->SetValue(30);
  EXPECT_FLOAT_EQ(A.ValueRange()->Value(), 30);
  EXPECT_FLOAT_EQ(T2->Value(), 30) << "through the action";
  EXPECT_FALSE(T1->ValuesStored());
  T1->SetAction(nullptr);
  EXPECT_TRUE(T1->ValuesStored());
}

TEST_F(Tracks, TheProgressIndicatorIsSizedByTheValue) {
  auto* P = Place<TProgressBar>(0, 0, 102, 20);
  P->SetValue(25);
  Style();
  TControl* H = P->Indicator();
  ASSERT_NE(H, nullptr);
  // The style's frame pads the indicator by 1 on every side.
  EXPECT_FLOAT_EQ(H->Width(), 25);
  // Clamped to the maximum of 100, the bar is full. Raising the maximum to 200 keeps the value,
  // which is now half the range: 50 of the 100 pixels inside the frame.
  P->SetValue(250);
  EXPECT_FLOAT_EQ(P->Value(), 100);
  EXPECT_FLOAT_EQ(H->Width(), 100);
  P->SetMax(200);
  EXPECT_FLOAT_EQ(H->Width(), 50);
  P->SetSize(202, 20);
  EXPECT_FLOAT_EQ(H->Width(), 100) << "a new size sizes it anew";
  // The bar becomes 20 by 202, which leaves 200 inside the frame, and half of that is 100. Each
  // orientation has an indicator of its own, so the level one has to be hidden.
  P->SetOrientation(TOrientation::Vertical);
  TControl* V = P->Indicator();
  ASSERT_NE(V, nullptr);
  EXPECT_NE(V, H);
  EXPECT_FALSE(H->Visible());
  EXPECT_TRUE(V->Visible());
  EXPECT_FLOAT_EQ(V->Height(), 100);
}

}  // namespace
