// TkvForm's modal run under the Qt host on the offscreen platform: the callback poll before
// the window shows, the other windows disabled during the run (but for a popup's), until a
// timer ends it.
#include "KV.Forms.FMX.h"

#include <QApplication>
#include <QWidget>
#include <memory>

#include "FMX.Platform.Linux.h"
#include "KVctrl.Popup.FMX.h"
#include "System.Thread.h"

#include <gtest/gtest.h>

namespace {

class KvFormQt : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterKVFormsClasses();
    RegisterKVPopupClasses();
    Host = std::make_unique<TPlatformLinux>();
    Main.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Main->SetBoundsF(20, 20, 400, 300);
    Main->Show();
    Timers = TPlatformServices::Current().GetPlatformService<IFMXTimerService>();
  }
  void TearDown() override {
    Main.reset();
    while (CheckSynchronize(0)) {
    }
    Host.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QWidget* Widget(TCommonCustomForm* F) const { return static_cast<QWidget*>(Host->HostWidget(F)); }
  // Calls Action once, After milliseconds from now, on the host's timer.
  void Later(uint32_t After, std::function<void()> Action) {
    auto H = std::make_shared<TFmxHandle>(0);
    *H = Timers->CreateTimer(After, [this, H, Action] {
      Timers->DestroyTimer(*H);
      Action();
    });
  }

  std::unique_ptr<TPlatformLinux> Host;
  std::unique_ptr<TkvForm> Main;
  Ref<IFMXTimerService> Timers;
};

TEST_F(KvFormQt, AModalRunDisablesTheOtherWindowsUntilATimerEndsIt) {
  std::unique_ptr<TkvForm> Dialog(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
  Dialog->SetBoundsF(80, 80, 200, 120);
  int Polls = 0;
  bool ShownWhilePolling = false;
  bool MainEnabledDuring = true, DialogVisibleDuring = false;
  TkvForm* CurrentDuring = nullptr;
  auto EndRun = [&] {
    QWidget* W = Widget(Dialog.get());
    MainEnabledDuring = Widget(Main.get())->isEnabled();
    DialogVisibleDuring = W && W->isVisible();
    CurrentDuring = TkvForm::CurrentModalForm();
    Dialog->SetModalResult(mrOk);
  };
  Dialog->OnModalCallBack = [&](TkvForm* F, bool& Wait) {
    ShownWhilePolling = ShownWhilePolling || (Widget(F) && Widget(F)->isVisible());
    Wait = ++Polls < 3;
    // The timer starts when the waiting ends: it can only fire in the modal loop proper.
    if (!Wait) Later(20, EndRun);
  };
  EXPECT_EQ(Dialog->ShowModal(), mrOk);
  EXPECT_EQ(Polls, 3);
  EXPECT_FALSE(ShownWhilePolling) << "the window shows only after the callback stops waiting";
  EXPECT_FALSE(MainEnabledDuring);
  EXPECT_TRUE(DialogVisibleDuring);
  EXPECT_EQ(CurrentDuring, Dialog.get());
  EXPECT_EQ(TkvForm::CurrentModalForm(), nullptr);
  EXPECT_TRUE(Widget(Main.get())->isEnabled()) << "enabled again after the run";
  EXPECT_FALSE(Widget(Dialog.get())->isVisible());
}

TEST_F(KvFormQt, AModalPopupLeavesTheOtherWindowsEnabled) {
  auto* P = new TkvPopup(Main.get());
  P->SetParent(Main.get());
  P->SetSize(120, 80);
  bool MainEnabledDuring = false;
  bool Frameless = false;
  Later(40, [&] {
    MainEnabledDuring = Widget(Main.get())->isEnabled();
    QWidget* W = Widget(P->PopupForm());
    Frameless = W && (W->windowFlags() & Qt::FramelessWindowHint) && W->windowType() != Qt::Popup;
    P->CloseUp();
  });
  EXPECT_EQ(P->Popup(true), mrCancel);
  EXPECT_TRUE(MainEnabledDuring);
  EXPECT_TRUE(Frameless) << "a frameless window, not a grabbing popup";
}

}  // namespace
