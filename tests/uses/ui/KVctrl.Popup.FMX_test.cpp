// The kit's popups on the class library's fake platform: the stack of open popups, its
// closing rules on presses elsewhere, close locks, first-paint hooks and overlay bounds.
#include "KVctrl.Popup.FMX.h"

#include <memory>
#include <vector>

#include "FMX.Platform.Fakes.h"
#include "KV.ForegroundWindowLock.h"
#include "KV.Forms.FMX.h"
#include "KV.MessageHook.FMX.h"
#include "System.Thread.h"
#include "System.UITypes.h"

#include <gtest/gtest.h>

namespace {

// Runs queued calls until a round finds none. The limit of 10 rounds keeps a call that queues
// itself again from hanging the test.
void Pump() {
  for (int I = 0; I < 10 && CheckSynchronize(0); ++I) {
  }
}

class KvPopup : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterKVPopupClasses();
    RegisterKVFormsClasses();
    Main.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Main->SetBoundsF(100, 100, 600, 400);
    Main->Show();
  }
  // The popups are closed first and the queue is run, so that calls left by the closing still find
  // the main window. The second Pump takes what destroying that window queued.
  void TearDown() override {
    TkvPopupForm::CloseActivePopups(nullptr, false, false);
    Pump();
    Main.reset();
    Pump();
  }
  // A popup inside Parent, opened at once (not modally).
  TkvPopup* Open(TFmxObject* Parent) {
    // Only a popup placed directly in the main window is owned by it; a nested one has no owner
    // and hangs on its parent popup alone.
    auto* P = new TkvPopup(Parent == Main.get() ? static_cast<TComponent*>(Main.get()) : nullptr);
    P->SetSize(120, 80);
    P->SetParent(Parent);
    P->Popup(false);
    return P;
  }
  // Hands a mouse press to the event filters as the platform would. The result tells whether a
  // filter took the press; a taken press must also be marked to be sent again, which is how it
  // reaches the window below.
  bool Press(TCommonCustomForm* Form) {
    THostEvent E;
    E.Kind = THostEventKind::MouseDown;
    E.Form = Form;
    const bool Handled = Platform.EventFilter->Filters.Dispatch(E);
    EXPECT_EQ(E.Redispatch, Handled);
    return Handled;
  }
  std::vector<TkvPopupForm*> Stack() { return TkvPopupForm::ActivePopupForms(); }

  // Declared before Main, so the platform is still there when the window is destroyed.
  TFakePlatform Platform;
  std::unique_ptr<TkvForm> Main;
};

TEST_F(KvPopup, APressClosesThePopupsAboveTheOnePressedAndComesAgainBelow) {
  TkvPopup* P1 = Open(Main.get());
  TkvPopup* P2 = Open(P1);
  TkvPopup* P3 = Open(P2);
  ASSERT_EQ(Stack().size(), 3u);
  EXPECT_EQ(TkvPopupForm::GetActivePopupForm(), P3->PopupForm());
  EXPECT_GT(Platform.EventFilter->Filters.Count(), 0) << "handlers while popups are open";
  EXPECT_EQ(TkvMessageHook::SubscriberCount(etActivateApp), 1);
  EXPECT_TRUE(TkvForegroundWindowLock::IsDeactivateLock());

  // Inside the active popup: nothing happens and the press goes on to it.
  EXPECT_FALSE(Press(P3->PopupForm()));
  EXPECT_EQ(Stack().size(), 3u);
  // Inside the second: only the third closes, and the press comes again.
  EXPECT_TRUE(Press(P2->PopupForm()));
  EXPECT_EQ(Stack(), (std::vector<TkvPopupForm*>{static_cast<TkvPopupForm*>(P1->PopupForm()),
                                                 static_cast<TkvPopupForm*>(P2->PopupForm())}));
  // The stack is already shorter when Press returns, but IsOpen is read only after the queued
  // calls have run.
  Pump();
  EXPECT_FALSE(P3->IsOpen());
  // On the main window: all close, the handler goes, and the press comes again.
  EXPECT_TRUE(Press(Main.get()));
  EXPECT_TRUE(Stack().empty());
  EXPECT_EQ(Platform.EventFilter->Filters.Count(), 0) << "no handler after the last popup closed";
  EXPECT_EQ(TkvMessageHook::SubscriberCount(etActivateApp), 0);
  Pump();
  EXPECT_FALSE(P1->IsOpen());
  EXPECT_FALSE(P2->IsOpen());
  EXPECT_FALSE(Press(Main.get())) << "presses are no longer looked at";
}

TEST_F(KvPopup, ACloseLockedPopupStopsTheClosing) {
  TkvPopup* P1 = Open(Main.get());
  TkvPopup* P2 = Open(P1);
  Open(P2);
  auto* Middle = static_cast<TkvPopupForm*>(P2->PopupForm());
  Middle->LockClose();
  EXPECT_TRUE(Middle->IsCloseLocked());
  // Closing works from the top down and ends at the first locked popup: the third goes, Middle
  // stays, and P1 stays too although it is not locked itself.
  TkvPopupForm::CloseActivePopups(nullptr, false, true);
  EXPECT_EQ(Stack().size(), 2u);
  EXPECT_EQ(TkvPopupForm::GetActivePopupForm(), Middle);
  // The active popup locked: a press elsewhere leaves everything open and goes on.
  TkvPopupForm::LockActivePopup();
  EXPECT_FALSE(Press(Main.get()));
  EXPECT_EQ(Stack().size(), 2u);
  TkvPopupForm::UnLockActivePopup();
  Middle->UnLockClose();
  EXPECT_FALSE(Middle->IsCloseLocked());
  // Moving the main window closes what is not locked: now everything.
  Main->SetBoundsF(120, 100, 600, 400);
  EXPECT_TRUE(Stack().empty());
  Pump();
  EXPECT_FALSE(P1->IsOpen());
}

TEST_F(KvPopup, DeactivatingTheApplicationClosesThemAll) {
  TkvPopup* P1 = Open(Main.get());
  TkvPopup* P2 = Open(P1);
  ASSERT_EQ(Stack().size(), 2u);
  THostEvent E;
  E.Kind = THostEventKind::AppActivate;  // coming back changes nothing
  E.Form = Main.get();
  // The message is written into the event before it is dispatched, so the filters see a complete
  // activation.
  WriteHostMessage(E, 1);
  Platform.EventFilter->Filters.Dispatch(E);
  EXPECT_EQ(Stack().size(), 2u);
  // A fresh event, so that nothing set for the activation carries over into the deactivation.
  E = THostEvent();
  E.Kind = THostEventKind::AppDeactivate;
  E.Form = Main.get();
  WriteHostMessage(E, 1);
  Platform.EventFilter->Filters.Dispatch(E);
  EXPECT_TRUE(Stack().empty());
  Pump();
  EXPECT_FALSE(P1->IsOpen());
  EXPECT_FALSE(P2->IsOpen());
  // Two windows had entered the lock, so it is free only if both have left it.
  EXPECT_FALSE(TkvForegroundWindowLock::IsDeactivateLock()) << "each window left the lock it entered";
}

TEST_F(KvPopup, FirstPaintHooksRunOnceInThePopupsLife) {
  auto* P = new TkvPopup(Main.get());
  P->SetParent(Main.get());
  P->SetSize(100, 60);
  std::vector<const char*> Log;
  P->OnSetInitialState = [&](TObject*) { Log.push_back("SetInitialState"); };
  P->OnStartLoading = [&](TObject*) { Log.push_back("StartLoading"); };
  // Two openings with two paints each make four paints, yet each hook may log only once,
  // SetInitialState before StartLoading.
  for (int Round = 0; Round < 2; ++Round) {
    P->Popup(false);
    ASSERT_TRUE(P->IsOpen());
    P->PopupForm()->PaintRects({TRectF(0, 0, 10, 10)});
    P->PopupForm()->PaintRects({TRectF(0, 0, 10, 10)});
    // Runs before the popup is closed, so a call queued by the paint gets its turn while the
    // window is open.
    Pump();
    P->CloseUp();
    Pump();
    EXPECT_FALSE(P->IsOpen());
  }
  EXPECT_EQ(Log, (std::vector<const char*>{"SetInitialState", "StartLoading"}));
}

TEST_F(KvPopup, WindowTakesTheConstraintsAndTheBorder) {
  auto* P = new TkvPopup(Main.get());
  P->SetParent(Main.get());
  P->SetSize(200, 100);
  P->SetBorderWidth(6);
  P->Constraints()->SetMinHeight(50);
  P->Constraints()->SetMaxHeight(300);
  P->Popup(false);
  TCustomPopupForm* F = P->PopupForm();
  ASSERT_NE(F, nullptr);
  // The border counts on both sides: 200 + 2 * 6 = 212 and 100 + 2 * 6 = 112. The height limits
  // grow by the same 12, from 50 to 62 and from 300 to 312.
  EXPECT_EQ(F->Width(), 212);
  EXPECT_EQ(F->Height(), 112);
  EXPECT_EQ(F->Constraints()->MinHeight(), 62);
  EXPECT_EQ(F->Constraints()->MaxHeight(), 312);
  EXPECT_EQ(F->Constraints()->MinWidth(), 0) << "no limit stays no limit";
  // AdjustHeight with LimitHeight stops at the owning form's bottom.
  F->Constraints()->SetMaxHeight(0);
  P->SetLimitHeight(true);
  P->AdjustHeight(2000);
  EXPECT_EQ(F->Top() + F->Height(), Main->Top() + Main->Height());
  P->SetLimitHeight(false);
  P->AdjustHeight(290);
  // AdjustHeight sets the height of the window itself; the border's 12 is not added to the 290.
  EXPECT_EQ(F->Height(), 290);
}

TEST_F(KvPopup, EscapeAndEnterEndInThePopupWindow) {
  TkvPopup* P = Open(Main.get());
  // The order matters: Enter must leave the popup open, or the second round would find no window
  // to send Escape to.
  for (uint16_t K : {vkReturn, vkEscape}) {  // Escape closes it
    ASSERT_NE(P->PopupForm(), nullptr);
    uint16_t Key = K;
    char16_t Ch = 0;
    P->PopupForm()->KeyDown(Key, Ch, {});
    // KeyDown takes the key by reference, and 0 means it was consumed and goes no further.
    EXPECT_EQ(Key, 0) << K;
  }
  Pump();
  EXPECT_FALSE(P->IsOpen());
  EXPECT_FALSE(P->EscapeKeyPressed()) << "a popup not shown modally is not marked";
}

TEST_F(KvPopup, EscapeMarksAModalPopup) {
  auto* P = new TkvPopup(Main.get());
  P->SetParent(Main.get());
  P->SetSize(100, 60);
  int Keys = 0;
  P->OnDialogKey = [&](TObject*, uint16_t&, TShiftState) { ++Keys; };
  // The modal run: once the window shows, Escape arrives.
  Platform.Windows->OnModalStart = [&](TCommonCustomForm* F, const std::vector<TCommonCustomForm*>&) {
    // Queued and not sent directly, so that the key arrives while the modal loop is running and
    // not while it is still starting.
    TThread::ForceQueue(nullptr, [F] {
      uint16_t Key = vkEscape;
      char16_t Ch = 0;
      F->KeyDown(Key, Ch, {});
    });
  };
  EXPECT_EQ(P->Popup(true), mrCancel);
  EXPECT_TRUE(P->EscapeKeyPressed());
  EXPECT_EQ(Keys, 0) << "the consumed Escape goes no further";
  Platform.Windows->OnModalStart = nullptr;
  Pump();
  // The next popup starts unmarked.
  P->Popup(false);
  EXPECT_FALSE(P->EscapeKeyPressed());
}

TEST_F(KvPopup, ModalCallBackCanCancelAModalPopupBeforeItShows) {
  auto* P = new TkvPopup(Main.get());
  P->SetParent(Main.get());
  P->SetSize(100, 60);
  int Polls = 0, Starts = 0;
  Platform.Windows->OnModalStart = [&](TCommonCustomForm*, const std::vector<TCommonCustomForm*>&) { ++Starts; };
  P->OnModalCallBack = [&](TkvPopup* Popup, bool& Wait) {
    EXPECT_EQ(Popup, P);
    // The first poll leaves Wait as it is and so is followed by another; the second sets the
    // result and ends the waiting, hence two polls in all.
    if (++Polls < 2) return;
    Popup->SetModalResult(mrAbort);
    Wait = false;
  };
  EXPECT_EQ(P->Popup(true), mrAbort);
  EXPECT_EQ(Polls, 2);
  EXPECT_EQ(Starts, 0) << "no modal loop ran: the window never showed";
  // The handler refers to the local Starts, while the platform lives on into TearDown, so it must
  // be removed here.
  Platform.Windows->OnModalStart = nullptr;
  Pump();
}

TEST_F(KvPopup, AnAbsoluteOverlayCoversItsRectangleWhateverIsAsked) {
  auto* P = new TkvPopup(Main.get());
  P->SetParent(Main.get());
  P->SetSize(100, 60);
  P->SetPlacement(TPlacement::Absolute);
  P->PlacementRectangle()->SetRect(TRectF(10, 20, 210, 120));
  P->Overlay(false);
  auto* F = dynamic_cast<TkvOverlayForm*>(P->PopupForm());
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(dynamic_cast<TkvPopupForm*>(F), nullptr) << "an overlay is not on the stack";
  EXPECT_TRUE(Stack().empty());
  F->Padding()->SetRect(TRectF(2, 3, 4, 5));
  F->SetBoundsF(0, 0, 50, 50);
  // Without a parent control there is nothing to convert from, and the rectangle's corner is taken
  // as screen coordinates.
  const TPointF Corner = P->ParentControl() ? P->ParentControl()->LocalToScreen(TPointF(10, 20)) : TPointF(10, 20);
  // The 200 x 100 rectangle is reduced by the padding 2, 3, 4, 5 to 194 x 92; the 50 x 50 asked
  // for just before has no effect.
  EXPECT_EQ(F->BoundsF(), TRectF(Corner.X + 2, Corner.Y + 3, Corner.X + 200 - 4, Corner.Y + 100 - 5));
  P->CloseUp();
}

}  // namespace
