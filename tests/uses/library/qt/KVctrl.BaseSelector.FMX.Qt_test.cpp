// The list control on the Qt host, offscreen: its timers on the host's timer service run by the
// real event loop (the five are created stopped, and the quick-locate word ends on its own), and
// the keys and wheel turns of the window system reaching it with the numbers and flags it reads.
#include "KVctrl.BaseSelector.FMX.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <vector>

#include "../../../platform/fmx/qt/QtHostFixture.h"
#include "FMX.Menus.h"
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

// A popup menu that notes where it was asked to open.
class TRecordingMenu : public TPopupMenu {
 public:
  using TPopupMenu::TPopupMenu;
  void Popup(float X, float Y) override { At.emplace_back(X, Y); }
  std::vector<TPointF> At;
};

// A list of 30 rows of 20 px in a shown window, focused on its fourth row.
class SelectorKeysQt : public lmrtest::QtHostTest {
 protected:
  void SetUp() override {
    lmrtest::QtHostTest::SetUp();
    F = NewForm();
    S = new TkvBaseSelector(F);
    S->SetParent(F);
    S->SetBounds(0, 0, 300, 200);
    auto* Source = new TkvDataSourceSelector(false);
    for (int32_t I = 1; I <= 30; ++I) Source->Data()->VisibleIDs->Add(I);
    S->SetDataSource(Source);
    S->BeginUpdate();
    auto* L = new TkvSelectorLayout(S, u"Rows", sltList);
    (new TkvSelectorView(L, u"Row"))->SetMinHeight(20);
    S->EndUpdate();
    S->UpdateLayoutFull();
    Menu = new TRecordingMenu(S);
    S->SetPopupMenu(Menu);
    W = Shown(F);
    S->SetFocus();
    S->SetSelectedIndex(4);
  }

  lmrtest::TLoggingForm* F = nullptr;
  TkvBaseSelector* S = nullptr;
  TRecordingMenu* Menu = nullptr;
  QWidget* W = nullptr;
};

TEST_F(SelectorKeysQt, KeysArriveWithTheWindowsNumbersAndMoveTheSelection) {
  struct TKey {
    Qt::Key QtKey;
    Qt::KeyboardModifiers Mods;
    uint16_t Windows;
    bool Shift;
  };
  const TKey Keys[] = {{Qt::Key_Backspace, Qt::NoModifier, 8, false}, {Qt::Key_PageUp, Qt::NoModifier, 33, false},
                       {Qt::Key_PageDown, Qt::NoModifier, 34, false}, {Qt::Key_End, Qt::NoModifier, 35, false},
                       {Qt::Key_Home, Qt::NoModifier, 36, false},     {Qt::Key_Left, Qt::NoModifier, 37, false},
                       {Qt::Key_Up, Qt::ShiftModifier, 38, true},     {Qt::Key_Right, Qt::NoModifier, 39, false},
                       {Qt::Key_Down, Qt::ShiftModifier, 40, true},   {Qt::Key_Delete, Qt::NoModifier, 46, false},
                       {Qt::Key_Menu, Qt::NoModifier, 93, false},     {Qt::Key_F10, Qt::ShiftModifier, 121, true}};
  std::vector<std::pair<uint16_t, bool>> Seen;
  S->OnKeyDown = [&](TObject*, uint16_t& Key, char16_t&, TShiftState Shift) {
    // The Shift key's own press is not one of the keys looked at.
    if (Key != 0 && Key != vkShift) Seen.emplace_back(Key, Shift.Contains(ssShift));
  };
  for (const TKey& K : Keys) {
    SCOPED_TRACE(K.Windows);
    Seen.clear();
    QTest::keyClick(W, K.QtKey, K.Mods);
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].first, K.Windows);
    EXPECT_EQ(Seen[0].second, K.Shift);
  }
  // The keys move the selection as on the fake host.
  S->OnKeyDown = nullptr;
  S->SetSelectedIndex(4);
  QTest::keyClick(W, Qt::Key_Down);
  EXPECT_EQ(S->SelectedIndex(), 5);
  QTest::keyClick(W, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(W, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(S->SelectedIndex(), 7);
  EXPECT_EQ(S->SelectedCount(), 3);
  QTest::keyClick(W, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(S->SelectedCount(), 30) << "Ctrl+A";
  QTest::keyClick(W, Qt::Key_End);
  EXPECT_EQ(S->SelectedIndex(), 30);
  EXPECT_EQ(S->SelectedCount(), 1);
}

TEST_F(SelectorKeysQt, ShiftF10AndTheMenuKeyOpenTheMenuAtTheFocusedRowsCorner) {
  QTest::keyClick(W, Qt::Key_F10, Qt::ShiftModifier);
  QTest::keyClick(W, Qt::Key_Menu);
  ASSERT_EQ(Menu->At.size(), 2u);
  const QPoint Corner = W->mapToGlobal(QPoint(0, 60));
  for (const TPointF& P : Menu->At) {
    EXPECT_FLOAT_EQ(P.X, float(Corner.x()));
    EXPECT_FLOAT_EQ(P.Y, float(Corner.y()));
  }
  QTest::keyClick(W, Qt::Key_F10);
  EXPECT_EQ(Menu->At.size(), 2u) << "F10 alone opens nothing";
}

TEST_F(SelectorKeysQt, AWheelTurnedSidewaysSaysSo) {
  std::vector<std::pair<int32_t, bool>> Seen;
  S->OnMouseWheel = [&](TObject*, TShiftState Shift, int32_t Delta, bool&) {
    Seen.emplace_back(Delta, Shift.Contains(ssHorizontal));
  };
  const QPointF At(50, 50);
  // The wheel goes to the control under the pointer.
  QTest::mouseMove(W, At.toPoint());
  QCoreApplication::processEvents();
  for (const QPoint& Angle : {QPoint(0, -120), QPoint(-120, 0)}) {
    QWheelEvent E(At, W->mapToGlobal(At), QPoint(), Angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(W, &E);
  }
  EXPECT_EQ(Seen, (std::vector<std::pair<int32_t, bool>>{{-120, false}, {-120, true}}));
}

}  // namespace
