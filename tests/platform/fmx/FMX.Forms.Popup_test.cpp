#include <memory>
#include <vector>

#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.Platform.Fakes.h"
#include "System.Thread.h"

#include <gtest/gtest.h>

namespace {

// Two displays side by side: a full HD one at scale 1 with a 40 px taskbar, and one of
// 1280 × 1024 at scale 1.5 to its right. A form on each holds a target control; the
// form's client area starts 4 px right of and 24 px below its corner (the fake frame).
class PopupForms : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFmxFormsClasses();
    Platform.Displays->AddDisplay(TRectF(0, 0, 1920, 1080), 1, 40);
    Platform.Displays->AddDisplay(TRectF(1920, 0, 3200, 1024), 1.5f);
    Left.reset(TCommonCustomForm::CreateNew<TForm>(nullptr));
    Left->SetBoundsF(0, 0, 1920, 1040);
    Left->HandleNeeded();
    Right.reset(TCommonCustomForm::CreateNew<TForm>(nullptr));
    Right->SetBoundsF(2000, 100, 800, 600);
    Right->HandleNeeded();
  }
  void TearDown() override {
    while (CheckSynchronize(0)) {
    }
  }
  // A control of 80 × 20 at (X, Y) in the form's client area.
  TControl* Target(TForm* Form, float X, float Y) {
    auto* C = new TLayout(Form);
    C->SetBounds(X, Y, 80, 20);
    C->SetParent(Form);
    return C;
  }
  TRectF Place(TControl* ATarget, TPlacement P, TPointF Offset = {}, int32_t Display = -1) {
    std::unique_ptr<TCustomPopupForm> Popup(TCommonCustomForm::CreateNew<TCustomPopupForm>(nullptr));
    Popup->SetPlacementTarget(ATarget);
    Popup->SetPlacement(P);
    Popup->SetOffset(Offset);
    Popup->SetPopupSize(TSizeF(200, 100));
    Popup->SetPreferedDisplayIndex(Display);
    return Popup->CalcPlacementBounds();
  }

  TFakePlatform Platform;
  std::unique_ptr<TForm> Left;
  std::unique_ptr<TForm> Right;
};

TEST_F(PopupForms, TwelvePlacementsAroundATargetOnTheSecondDisplay) {
  // The target's screen rectangle is (2404, 324)-(2484, 344); the mouse is at (2600, 500).
  TControl* T = Target(Right.get(), 400, 200);
  Platform.Mouse->MousePos = TPointF(2600, 500);
  struct TCase {
    TPlacement Placement;
    TPointF TopLeft;
  };
  const TCase Cases[] = {
      {TPlacement::Bottom, {2404, 344}},      {TPlacement::Top, {2404, 224}},
      {TPlacement::Left, {2204, 324}},        {TPlacement::Right, {2484, 324}},
      {TPlacement::Center, {2344, 284}},      {TPlacement::BottomCenter, {2344, 344}},
      {TPlacement::TopCenter, {2344, 224}},   {TPlacement::LeftCenter, {2204, 284}},
      {TPlacement::RightCenter, {2484, 284}}, {TPlacement::Absolute, {2404, 324}},
      {TPlacement::Mouse, {2600, 500}},       {TPlacement::MouseCenter, {2500, 500}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(int(C.Placement));
    EXPECT_EQ(Place(T, C.Placement), TRectF(C.TopLeft, 200, 100));
  }
  // Placements keep their stored numbers.
  EXPECT_EQ(int(TPlacement::Absolute), 9);
  EXPECT_EQ(int(TPlacement::MouseCenter), 11);
}

TEST_F(PopupForms, FlipsAtTheWorkAreasEdgesAndStaysInside) {
  Platform.Mouse->MousePos = TPointF(1900, 1030);
  struct TCase {
    TPointF TargetAt;  // in the left form's client area (screen = +4, +24)
    TPlacement Placement;
    TPointF TopLeft;
  };
  const TCase Cases[] = {
      {{100, 980}, TPlacement::Bottom, {104, 904}},  // above: no room below the taskbar's edge
      {{100, 980}, TPlacement::BottomCenter, {44, 904}},
      {{100, 10}, TPlacement::Top, {104, 54}},  // below: no room above
      {{100, 10}, TPlacement::TopCenter, {44, 54}},
      {{1800, 300}, TPlacement::Right, {1604, 324}},  // to the left
      {{1800, 300}, TPlacement::RightCenter, {1604, 284}},
      {{10, 300}, TPlacement::Left, {94, 324}},  // to the right
      {{10, 300}, TPlacement::LeftCenter, {94, 284}},
      {{100, 300}, TPlacement::Mouse, {1700, 930}},        // above and left of the mouse
      {{100, 300}, TPlacement::MouseCenter, {1720, 930}},  // centred, then pushed inside
      {{1850, 300}, TPlacement::Bottom, {1720, 344}},      // no flip, pushed inside
      {{1000, 1000}, TPlacement::Center, {944, 940}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(int(C.Placement));
    TControl* T = Target(Left.get(), C.TargetAt.X, C.TargetAt.Y);
    EXPECT_EQ(Place(T, C.Placement), TRectF(C.TopLeft, 200, 100));
    delete T;
  }
}

TEST_F(PopupForms, PreferredDisplayAndDevicePixelRounding) {
  TControl* OnLeft = Target(Left.get(), 100, 300);  // screen (104, 324)-(184, 344)
  EXPECT_EQ(Place(OnLeft, TPlacement::Bottom), TRectF(TPointF(104, 344), 200, 100));
  EXPECT_EQ(Place(OnLeft, TPlacement::Bottom, {}, 1), TRectF(TPointF(1920, 344), 200, 100));
  EXPECT_EQ(Place(OnLeft, TPlacement::Bottom, {}, 7), TRectF(TPointF(104, 344), 200, 100));  // no such display
  // Half a pixel of offset: a whole pixel at scale 1, two thirds at scale 1.5.
  EXPECT_EQ(Place(OnLeft, TPlacement::Bottom, {0.5f, 0}).Left, 105);
  TControl* OnRight = Target(Right.get(), 400, 200);
  EXPECT_FLOAT_EQ(Place(OnRight, TPlacement::Bottom, {0.5f, 0}).Left, 3607 / 1.5f);
  // The offset points away from the target on the side it was placed at, also flipped.
  EXPECT_EQ(Place(OnLeft, TPlacement::Bottom, {0, 5}).Top, 349);
  EXPECT_EQ(Place(OnLeft, TPlacement::Top, {0, 5}).Top, 324 - 100 - 5);
}

TEST_F(PopupForms, OpenListClosesTheMostRecentFirstAndClosedPopupsFreeThemselvesAfterwards) {
  std::vector<int> Closed;
  std::vector<int> Freed;
  std::vector<TCustomPopupForm*> Popups;
  for (int I = 0; I < 3; ++I) {
    auto* P = TCommonCustomForm::CreateNew<TCustomPopupForm>(nullptr);
    EXPECT_EQ(P->FormStyle(), TFmxFormStyle::Popup);
    P->OnClose = [&Closed, I](TObject*, TCloseAction& A) {
      Closed.push_back(I);
      if (I == 1) A = caHide;  // this one only hides
    };
    P->OnDestroy = [&Freed, I](TObject*) { Freed.push_back(I); };
    P->Show();
    Popups.push_back(P);
  }
  EXPECT_EQ(TCustomPopupForm::OpenPopupForms(), Popups);
  TCustomPopupForm::ClosePopupForms();
  EXPECT_EQ(Closed, (std::vector<int>{2, 1, 0}));
  EXPECT_TRUE(TCustomPopupForm::OpenPopupForms().empty());
  EXPECT_TRUE(Freed.empty());  // released by queued calls, never inside the close
  while (CheckSynchronize(0)) {
  }
  EXPECT_EQ(Freed, (std::vector<int>{2, 0}));
  delete Popups[1];
}

TEST_F(PopupForms, AFreedTargetIsForgotten) {
  std::unique_ptr<TCustomPopupForm> Popup(TCommonCustomForm::CreateNew<TCustomPopupForm>(nullptr));
  TControl* T = Target(Left.get(), 10, 10);
  Popup->SetPlacementTarget(T);
  delete T;
  EXPECT_EQ(Popup->PlacementTarget(), nullptr);
  Popup->SetPlacementRectangle(TRectF(50, 60, 50, 60));
  EXPECT_EQ(Popup->CalcPlacementBounds().TopLeft(), TPointF(50, 60));
}

}  // namespace
