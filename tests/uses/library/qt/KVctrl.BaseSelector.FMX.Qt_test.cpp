// The list control's timers on the Qt host's timer service, run by the real event loop on the
// offscreen platform: the five are created stopped, and the quick-locate word ends on its own.
#include "KVctrl.BaseSelector.FMX.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <memory>

#include "FMX.Platform.Linux.h"
#include "System.Thread.h"

#include <gtest/gtest.h>

namespace {

class SelectorTimersQt : public ::testing::Test {
 protected:
  void SetUp() override { Host = std::make_unique<TPlatformLinux>(); }
  void TearDown() override {
    while (CheckSynchronize(0)) {
    }
    Host.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Runs the event loop until Done holds (looked at every 20 ms) or Ms milliseconds have
  // passed; the time it ran.
  static int64_t RunUntil(const std::function<bool()>& Done, int64_t Ms) {
    QElapsedTimer Clock;
    Clock.start();
    QEventLoop Loop;
    QTimer Check;
    QObject::connect(&Check, &QTimer::timeout, [&] {
      if (Done() || Clock.elapsed() >= Ms) Loop.quit();
    });
    Check.start(20);
    Loop.exec();
    return Clock.elapsed();
  }

  std::unique_ptr<TPlatformLinux> Host;
};

TEST_F(SelectorTimersQt, TheQuickLocateWordEndsOnItsOwnAfter1250ms) {
  TkvBaseSelector S(nullptr);
  struct TCase {
    TTimer* Timer;
    uint32_t Interval;
  };
  const TCase Timers[] = {{S.QuickPaintTimer(), 30},
                          {S.TimerEdit(), 480},
                          {S.DragOverTimer(), 500},
                          {S.DragScrollTimer(), 10},
                          {S.QuickLocateTimer(), 1250}};
  for (const TCase& T : Timers) {
    ASSERT_NE(T.Timer, nullptr);
    EXPECT_EQ(T.Timer->Interval(), T.Interval);
    EXPECT_FALSE(T.Timer->Enabled()) << T.Interval << " ms: created disabled";
  }
  TTimer* Locate = S.QuickLocateTimer();
  Locate->SetEnabled(true);
  const int64_t Ran = RunUntil([&] { return !Locate->Enabled(); }, 20000);
  EXPECT_FALSE(Locate->Enabled()) << "it fired once and stopped";
  // Qt's coarse timers may fire up to 5 % early.
  EXPECT_GE(Ran, 1250 * 95 / 100);
  EXPECT_TRUE(S.QuickLocateString().empty());
}

}  // namespace
