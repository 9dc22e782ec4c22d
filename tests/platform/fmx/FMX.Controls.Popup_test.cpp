/*
 * Checks how a popup moves into a form of its own when it opens, and how it gets back its parent,
 * position and hidden state when it closes. The tests share a fixture that shows one form on a
 * fake platform. The popup's two events append to a common log, which gives both their number and
 * their order. A closed popup form is freed by a queued call, so its disappearance shows only
 * after the queue has been drained.
 */
#include "FMX.Controls.Popup.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FMX.Layouts.h"
#include "FMX.Platform.Fakes.h"
#include "System.Thread.h"

#include <gtest/gtest.h>

namespace {

// A form at (100, 100) (client area from (104, 124)) with a target control of 80 × 20 at
// (10, 10) in it, and a popup of 100 × 50 with a 2 px border inside the form.
class Popups : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFmxPopupClasses();
    Platform.Displays->AddDisplay(TRectF(0, 0, 1920, 1080), 1, 40);
    Form.reset(TCommonCustomForm::CreateNew<TForm>(nullptr));
    Form->SetBoundsF(100, 100, 640, 480);
    Form->Show();
    Target = new TLayout(Form.get());
    Target->SetBounds(10, 10, 80, 20);
    Target->SetParent(Form.get());
    // The form owns both controls, so freeing it frees them too. The popup's own position (300,
    // 300) differs from the place it gets when open, so a restored position can be told from a
    // kept one.
    Popup = new TPopup(Form.get());
    Popup->SetBounds(300, 300, 100, 50);
    Popup->SetBorderWidth(2);
    Popup->SetPlacementTarget(Target);
    Popup->SetParent(Form.get());
    Popup->OnPopup = [this](TObject*) { Log.push_back("popup"); };
    Popup->OnClosePopup = [this](TObject*) { Log.push_back("close"); };
  }
  void TearDown() override {
    // The form goes first because its destruction may queue more calls; the loop then runs them
    // while the fake platform still exists.
    Form.reset();
    while (CheckSynchronize(0)) {
    }
  }
  // CheckSynchronize(0) does not wait and returns true as long as it ran something, so calls
  // queued by other calls are run as well.
  void Drain() {
    while (CheckSynchronize(0)) {
    }
  }

  // Declared before the form: members are destroyed in reverse order, so the platform outlives it.
  TFakePlatform Platform;
  std::unique_ptr<TForm> Form;
  // Not owned here. A test that deletes one of these two sets its pointer to null.
  TLayout* Target = nullptr;
  TPopup* Popup = nullptr;
  std::vector<std::string> Log;
};

TEST_F(Popups, OpensOnAPlacedPopupFormAndComesBackWhenClosed) {
  EXPECT_FALSE(Popup->Visible());
  EXPECT_EQ(Popup->Popup(), mrNone);
  ASSERT_TRUE(Popup->IsOpen());
  TCustomPopupForm* F = Popup->PopupForm();
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(Popup->Parent(), F);
  EXPECT_TRUE(Popup->Visible());
  // Inside its form the popup sits just past the 2 px border. The form adds that border on both
  // sides: 100 + 2 × 2 = 104 wide and 50 + 2 × 2 = 54 high, so it ends at 114 + 104 = 218 and 154
  // + 54 = 208.
  EXPECT_EQ(Popup->Position()->Point(), TPointF(2, 2));
  // Below the target's screen rectangle (114, 134)-(194, 154), the border around the popup.
  EXPECT_EQ(F->BoundsF(), TRectF(114, 154, 218, 208));
  EXPECT_TRUE(F->Visible());
  EXPECT_EQ(TCustomPopupForm::OpenPopupForms(), std::vector<TCustomPopupForm*>{F});
  EXPECT_EQ(Popup->Popup(), mrNone);  // already open: nothing
  EXPECT_EQ(Log, std::vector<std::string>{"popup"});

  // Counted while the popup form still exists, so that the later drop by one is its freeing.
  const int32_t Forms = Screen()->FormCount();
  Popup->ClosePopup();
  EXPECT_FALSE(Popup->IsOpen());
  EXPECT_EQ(Popup->PopupForm(), nullptr);
  EXPECT_EQ(Popup->Parent(), Form.get());
  EXPECT_EQ(Popup->Position()->Point(), TPointF(300, 300));
  EXPECT_FALSE(Popup->Visible());
  EXPECT_TRUE(TCustomPopupForm::OpenPopupForms().empty());
  EXPECT_EQ(Screen()->FormCount(), Forms);  // freed by a queued call, not inside the close
  Drain();
  EXPECT_EQ(Screen()->FormCount(), Forms - 1);
  EXPECT_EQ(Log, (std::vector<std::string>{"popup", "close"}));
}

TEST_F(Popups, EveryWayOfClosingBringsThePopupBackOnce) {
  struct TCase {
    const char* Name;
    std::function<void(TPopup*)> Close;
  };
  const TCase Cases[] = {
      {"ClosePopup", [](TPopup* P) { P->ClosePopup(); }},
      {"Hide", [](TPopup* P) { P->Hide(); }},
      {"Escape",
       [](TPopup* P) {
         // The key goes in by reference, and a popup that takes it sets it to 0.
         uint16_t Key = vkEscape;
         P->DialogKey(Key, {});
         EXPECT_EQ(Key, 0);
       }},
      {"close all popup forms", [](TPopup*) { TCustomPopupForm::ClosePopupForms(); }},
      {"the form's Close", [](TPopup* P) { P->PopupForm()->Close(); }},
      {"the form freed", [](TPopup* P) { delete P->PopupForm(); }},
  };
  // One popup serves all the cases, so each round also shows that the close before it left the
  // popup fit to open again.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Log.clear();
    Popup->Popup();
    ASSERT_TRUE(Popup->IsOpen());
    C.Close(Popup);
    Drain();
    EXPECT_FALSE(Popup->IsOpen());
    EXPECT_EQ(Popup->Parent(), Form.get());
    EXPECT_EQ(Log, (std::vector<std::string>{"popup", "close"}));
    EXPECT_TRUE(TCustomPopupForm::OpenPopupForms().empty());
  }
  // Escape on a closed popup is not the popup's.
  uint16_t Key = vkEscape;
  Popup->DialogKey(Key, {});
  EXPECT_EQ(Key, vkEscape);
}

TEST_F(Popups, AModalPopupReturnsItsResultAndLeavesTheOtherWindowsEnabled) {
  bool FormEnabledMeanwhile = false;
  TFmxHandle Timer = 0;
  // Set up before the modal call, which returns only when its run ends; the timer fires inside
  // that run and destroys itself to fire once. The flag starts as false, so a timer that never
  // fired fails the test.
  Timer = Platform.Timers->CreateTimer(50, [&] {
    Platform.Timers->DestroyTimer(Timer);
    FormEnabledMeanwhile = Platform.Windows->IsWindowEnabled(Form.get());
    EXPECT_EQ(Popup->PopupForm()->FormStyle(), TFmxFormStyle::Normal);
    Popup->SetModalResult(mrOk);
  });
  EXPECT_EQ(Popup->Popup(true), mrOk);
  EXPECT_TRUE(FormEnabledMeanwhile);
  EXPECT_FALSE(Popup->IsOpen());
  EXPECT_EQ(Log, (std::vector<std::string>{"popup", "close"}));
  // ClosePopup of a modal popup cancels its run.
  Timer = Platform.Timers->CreateTimer(50, [&] {
    Platform.Timers->DestroyTimer(Timer);
    Popup->ClosePopup();
  });
  EXPECT_EQ(Popup->Popup(true), mrCancel);
  EXPECT_FALSE(Popup->IsOpen());
}

TEST_F(Popups, APopupFreedWhileOpenTakesItsFormWithoutEvents) {
  Popup->Popup();
  // Kept because the popup can't be asked for its form once it is deleted. The pointer is good
  // until Drain runs the queued freeing, so visibility is checked before that.
  TCustomPopupForm* F = Popup->PopupForm();
  const int32_t Forms = Screen()->FormCount();
  delete Popup;
  Popup = nullptr;
  EXPECT_FALSE(F->Visible());
  Drain();
  EXPECT_EQ(Screen()->FormCount(), Forms - 1);
  EXPECT_EQ(Log, std::vector<std::string>{"popup"});
}

TEST_F(Popups, AParentFreedWhileOpenIsForgottenAndThePopupOpensAgain) {
  struct TCase {
    const char* Name;
    std::function<void(TPopup*)> Close;
  };
  const TCase Cases[] = {
      {"ClosePopup", [](TPopup* P) { P->ClosePopup(); }},
      {"the form freed", [](TPopup* P) { delete P->PopupForm(); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Log.clear();
    auto* Holder = new TLayout(nullptr);  // not the popup's owner: the form owns the popup
    Holder->SetBounds(200, 200, 300, 200);
    Holder->SetParent(Form.get());
    Popup->SetParent(Holder);
    Popup->Popup();
    ASSERT_TRUE(Popup->IsOpen());
    // The open popup is a child of its popup form, so this does not free it; what is lost is the
    // parent it would have returned to.
    delete Holder;
    C.Close(Popup);
    Drain();
    EXPECT_FALSE(Popup->IsOpen());
    EXPECT_EQ(Popup->Parent(), nullptr);
    EXPECT_FALSE(Popup->Visible());
    EXPECT_EQ(Log, (std::vector<std::string>{"popup", "close"}));
    // Without a parent it still opens (against its target) and closes.
    Popup->Popup();
    ASSERT_TRUE(Popup->IsOpen());
    EXPECT_EQ(Popup->Parent(), Popup->PopupForm());
    EXPECT_EQ(Popup->PopupForm()->BoundsF().TopLeft(), TPointF(114, 154));
    Popup->ClosePopup();
    Drain();
    EXPECT_EQ(Popup->Parent(), nullptr);
    EXPECT_TRUE(TCustomPopupForm::OpenPopupForms().empty());
  }
  // A parent that is the target too is still watched as the target once the popup closed.
  Popup->SetParent(Target);
  Popup->Popup();
  Popup->ClosePopup();
  Drain();
  EXPECT_EQ(Popup->Parent(), Target);
  // The popup leaves the target first, since a parent frees its children with it.
  Popup->SetParent(Form.get());
  delete Target;
  Target = nullptr;
  EXPECT_EQ(Popup->PlacementTarget(), nullptr);
}

TEST_F(Popups, WithoutATargetItIsPlacedAgainstItsParentControl) {
  Popup->SetPlacementTarget(nullptr);
  Popup->SetParent(Target);
  Popup->SetPlacement(TPlacement::Right);
  // The target's right edge is at 104 + 10 + 80 = 194 on the screen and its top at 124 + 10 = 134;
  // the offset of 3 is added to the former.
  Popup->SetHorizontalOffset(3);
  Popup->Popup();
  EXPECT_EQ(Popup->PopupForm()->BoundsF().TopLeft(), TPointF(194 + 3, 134));
  Popup->ClosePopup();
  EXPECT_EQ(Popup->Parent(), Target);
  // A freed target is forgotten.
  auto* Other = new TLayout(Form.get());
  Other->SetParent(Form.get());
  Popup->SetPlacementTarget(Other);
  delete Other;
  EXPECT_EQ(Popup->PlacementTarget(), nullptr);
}

}  // namespace
