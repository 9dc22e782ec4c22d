// The message hooks on the real Qt host (offscreen): QTest input on real forms reaches the
// hook's subscribers through the host's event filter. The scaled case runs this executable
// again in a child process at QT_SCALE_FACTOR 2 (Qt reads the scale once per process).
#include "KV.MessageHook.FMX.h"
#include "KV.MessageHook.Linux.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../../platform/fmx/qt/QtHostFixture.h"
#include "FMX.Layouts.h"
#include "KV.Context.DX9.Host.h"
#include "TestXvfb.h"

namespace {

using lmrtest::QtHostTest;
using lmrtest::TLoggingForm;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

std::string Pt(const TPointF& P) {
  return std::to_string(int(std::lround(P.X))) + "," + std::to_string(int(std::lround(P.Y)));
}

std::string ShiftText(TShiftState S) {
  std::string T;
  const char* Names[] = {"shift", "alt", "ctrl", "left", "right", "middle", "double"};
  for (int I = 0; I < 7; ++I)
    if (S.Contains(TShiftStateItem(I))) T += std::string(T.empty() ? "" : "+") + Names[I];
  return T.empty() ? "-" : T;
}

// What a mouse subscriber heard, one line a message.
struct TMouseLog {
  std::vector<std::string> Lines;
  std::vector<TPointF> Screen;
  std::function<void(TkvHookMsgMouse&)> OnMessage;
  int32_t Id = 0;
  bool LogMoves = false;

  void Subscribe() {
    Id = TkvMessageHook::SubscribeMouse([this](TObject* Sender, TMessageBase* M) {
      auto* H = dynamic_cast<TkvHookMsgMouse*>(M);
      ASSERT_NE(H, nullptr);
      EXPECT_EQ(Sender, H->FForm);
      if (H->FMessage.Msg == WM_MOUSEMOVE && !LogMoves) return;
      const char* States[] = {"down", "up", "other", "exit"};
      const char* Buttons[] = {"L", "R", "M", "-"};
      std::string L = std::string(States[H->FMouseState]) + " " + Buttons[uint8_t(H->FButton)] + " " +
                      ShiftText(H->FShiftState) + " form " + Pt(H->FFormPos);
      if (H->Control()) L += " " + lmrtest::U8(H->Control()->Name()) + " " + Pt(H->ControlPos());
      Lines.push_back(L);
      Screen.push_back(H->FScreenPos);
      if (OnMessage) OnMessage(*H);
    });
  }
  void Unsubscribe() {
    if (Id) TkvMessageHook::UnsubscribeMouse(Id);
    Id = 0;
  }
  ~TMouseLog() { Unsubscribe(); }
};

class KvMessageHookQt : public QtHostTest {
 protected:
  // A form with a panel "Panel" at (50, 40), 100 × 60, that takes the mouse.
  TLoggingForm* FormWithPanel(TLayout*& Panel) {
    TLoggingForm* F = NewForm(40, 40);
    Panel = new TLayout(F);
    Panel->SetName(u"Panel");
    Panel->SetBounds(50, 40, 100, 60);
    Panel->SetHitTest(true);
    Panel->SetParent(F);
    return F;
  }
};

// The positions a click reports, checked at the process's scale.
void ClicksReachTheSubscriberWithPositions(QtHostTest& T, TLoggingForm* F, QWidget* W) {
  TMouseLog Log;
  Log.Subscribe();
  QTest::mousePress(W, Qt::LeftButton, Qt::ShiftModifier, QPoint(60, 50));
  QTest::mouseRelease(W, Qt::LeftButton, Qt::ShiftModifier, QPoint(60, 50));
  QTest::mouseClick(W, Qt::RightButton, Qt::ControlModifier, QPoint(10, 15));
  QTest::mouseDClick(W, Qt::MiddleButton, {}, QPoint(149, 99));
  QTest::mouseRelease(W, Qt::MiddleButton, {}, QPoint(149, 99));
  EXPECT_THAT(Log.Lines,
              ElementsAre("down L shift+left form 60,50 Panel 10,10", "up L shift+left form 60,50 Panel 10,10",
                          "down R ctrl+right form 10,15", "up R ctrl+right form 10,15",
                          "other M middle+double form 149,99 Panel 99,59", "up M middle form 149,99 Panel 99,59"));
  ASSERT_FALSE(Log.Screen.empty());
  const QPoint G = W->mapToGlobal(QPoint(60, 50));
  EXPECT_EQ(Pt(Log.Screen[0]), std::to_string(G.x()) + "," + std::to_string(G.y()));
  // The form saw everything.
  EXPECT_EQ(F->Log.size(), 6u);
  (void)T;
}

TEST_F(KvMessageHookQt, WithoutSubscribersNothingIsInstalledAndEverythingPasses) {
  TLoggingForm* F = NewForm();
  EXPECT_FALSE(TkvMessageHookLinux::FilterInstalled());
  for (uint32_t Msg : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSELEAVE, WM_NCACTIVATE, WM_ACTIVATEAPP, WM_KEYDOWN}) {
    TWinMessage M;
    M.Msg = Msg;
    M.WParam = MK_LBUTTON;
    EXPECT_TRUE(TkvMessageHook::ProcessMessage(F, M)) << Msg;
    EXPECT_TRUE(TkvMessageHook::ProcessMessageGlobal(F, M)) << Msg;
    EXPECT_TRUE(TkvMessageHook::ProcessMessageKey(F, M, Msg, 65, 0, {})) << Msg;
  }
}

TEST_F(KvMessageHookQt, ClicksReachMouseSubscribersWithStateButtonShiftAndPositions) {
  TLayout* Panel = nullptr;
  TLoggingForm* F = FormWithPanel(Panel);
  QWidget* W = Shown(F);
  ClicksReachTheSubscriberWithPositions(*this, F, W);
}

// The same at scale 2: this executable again, in a child of its own.
TEST_F(KvMessageHookQt, ScaledClicksReachMouseSubscribers) {
  if (std::getenv("LMR_TEST_QT_SCALE_FACTOR")) {
    TLayout* Panel = nullptr;
    TLoggingForm* F = FormWithPanel(Panel);
    QWidget* W = Shown(F);
    ASSERT_DOUBLE_EQ(W->devicePixelRatioF(), 2.0);
    ClicksReachTheSubscriberWithPositions(*this, F, W);
    return;
  }
  EXPECT_EQ(lmrtest::RunTestInChild(lmrtest::CurrentTestName(), {{"LMR_TEST_QT_SCALE_FACTOR", "2"}}), 0)
      << "the scaled child failed (its output is above)";
}

TEST_F(KvMessageHookQt, AHandledPressNeverReachesTheForm) {
  TLayout* Panel = nullptr;
  TLoggingForm* F = FormWithPanel(Panel);
  QWidget* W = Shown(F);
  TMouseLog Log;
  Log.OnMessage = [](TkvHookMsgMouse& M) {
    if (M.FMouseState == msDown) M.SetHandled(true);
  };
  Log.Subscribe();
  QTest::mouseClick(W, Qt::LeftButton, {}, QPoint(60, 50));
  EXPECT_THAT(F->Log, ElementsAre("up L 60,50"));
  Log.Unsubscribe();
  QTest::mouseClick(W, Qt::LeftButton, {}, QPoint(60, 50));
  EXPECT_THAT(F->Log, ElementsAre("up L 60,50", "down L 60,50", "up L 60,50"));
}

TEST_F(KvMessageHookQt, ALeaveIsAnExitAtMinusOneAndMovesComeByTheHook) {
  TLayout* Panel = nullptr;
  TLoggingForm* F = FormWithPanel(Panel);
  QWidget* W = Shown(F);
  TMouseLog Log;
  Log.LogMoves = true;
  Log.Subscribe();
  QMouseEvent Move(QEvent::MouseMove, QPointF(20, 30), QPointF(W->mapToGlobal(QPoint(20, 30))), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(W, &Move);
  QEvent Leave(QEvent::Leave);
  QApplication::sendEvent(W, &Leave);
  EXPECT_THAT(Log.Lines, ElementsAre("other - - form 20,30", "exit - - form -1,-1"));
  EXPECT_EQ(F->Log.back(), "leave");
}

TEST_F(KvMessageHookQt, ASecondButtonDuringACaptureIsSwallowedWithItsRelease) {
  TLayout* Panel = nullptr;
  TLoggingForm* F = FormWithPanel(Panel);
  Panel->SetAutoCapture(true);
  QWidget* W = Shown(F);
  TMouseLog Log;
  Log.Subscribe();
  QTest::mousePress(W, Qt::LeftButton, {}, QPoint(60, 50));
  ASSERT_NE(F->Captured(), nullptr);
  QTest::mousePress(W, Qt::RightButton, {}, QPoint(70, 50));
  EXPECT_EQ(TkvMessageHook::SwallowedPresses(), 1u << uint8_t(TkvMouseButton::mbRight));
  QTest::mouseRelease(W, Qt::RightButton, {}, QPoint(70, 50));
  QTest::mouseRelease(W, Qt::LeftButton, {}, QPoint(60, 50));
  QTest::mouseClick(W, Qt::RightButton, {}, QPoint(80, 50));
  EXPECT_THAT(F->Log, ElementsAre("down L 60,50", "up L 60,50", "down R 80,50", "up R 80,50"));
  // Nobody was told of the swallowed pair either.
  EXPECT_EQ(Log.Lines.size(), 4u);
  EXPECT_EQ(TkvMessageHook::SwallowedPresses(), 0u);
}

TEST_F(KvMessageHookQt, DeactivationsArriveWithActiveFalse) {
  TLoggingForm* A = NewForm(10, 10);
  TLoggingForm* B = NewForm(400, 10);
  std::vector<std::string> Seen;
  const int32_t Id = TkvMessageHook::SubscribeOther(
      [&](TObject*, TMessageBase* M) {
        auto* H = dynamic_cast<TkvHookMsgActNC*>(M);
        ASSERT_NE(H, nullptr);
        Seen.push_back(std::string(H->FForm == A ? "A" : "B") + (H->Active() ? " active" : " inactive"));
        // Marking it handled leaves the form's own activation alone.
        H->SetHandled(true);
      },
      etActivateNC);
  QWidget* WA = Shown(A);
  ASSERT_TRUE(QTest::qWaitForWindowActive(WA));
  QWidget* WB = Shown(B);
  ASSERT_TRUE(QTest::qWaitForWindowActive(WB));
  Seen.clear();
  WA->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(WA));
  TkvMessageHook::UnsubscribeOther(Id, etActivateNC);
  EXPECT_THAT(Seen, UnorderedElementsAre("B inactive", "A active"));
  EXPECT_TRUE(A->Active());
  EXPECT_FALSE(B->Active());
}

TEST_F(KvMessageHookQt, KeysArriveAsNormalOrSystemDownsAndUps) {
  TLoggingForm* F = NewForm();
  QWidget* W = Shown(F);
  ASSERT_TRUE(QTest::qWaitForWindowActive(W));
  std::vector<std::string> Seen;
  bool Swallow = false;
  const int32_t Id = TkvMessageHook::SubscribeKey([&](TObject*, TMessageBase* M) {
    auto* K = dynamic_cast<TkvHookMsgKey*>(M);
    ASSERT_NE(K, nullptr);
    Seen.push_back(std::string(K->FKeyType == ktSys ? "sys " : "norm ") + (K->FKeyState == ksUp ? "up " : "down ") +
                   std::to_string(K->FKey) + " " + std::to_string(int(K->FCh)) + " " + ShiftText(K->FShiftState));
    K->SetHandled(Swallow);
  });
  QTest::keyClick(W, Qt::Key_F5);
  QTest::keyClick(W, Qt::Key_X, Qt::AltModifier);
  Swallow = true;
  QTest::keyClick(W, Qt::Key_B);
  TkvMessageHook::UnsubscribeKey(Id);
  // Alt held: its own press, then the key as a system key; the release of alt is a plain one.
  EXPECT_THAT(Seen, ElementsAre("norm down 116 0 -", "norm up 116 0 -", "sys down 18 0 alt", "sys down 88 120 alt",
                                "sys up 88 0 alt", "norm up 18 0 -", "norm down 66 98 -", "norm up 66 0 -"));
  // The swallowed key never reached the form.
  EXPECT_THAT(F->Log, ElementsAre("key 116 0", "keyup 116", "key 18 0", "key 88 0", "key 0 x", "keyup 88", "keyup 18"));
}

}  // namespace

namespace {

// The rendering context's host window over a control: its own window's input reaches the
// mouse subscribers as the input of the form it lies over.
TEST_F(KvMessageHookQt, TheInputOfAGLHostWindowReachesTheHookWithItsForm) {
  TLayout* Panel = nullptr;
  TLoggingForm* F = FormWithPanel(Panel);
  QWidget* W = Shown(F);
  Ref<IkvContextHandle> Host = TkvDirectXHandle::CreateFromParent(F, Panel, false, false);
  Host->SetVisible(true);
  QWindow* Surface = nullptr;
  for (QWindow* Q : QGuiApplication::allWindows())
    if (Q->property("lmrSurfaceForm").isValid()) Surface = Q;
  ASSERT_NE(Surface, nullptr);
  ASSERT_TRUE(lmrtest::RunUntil([&] { return Surface->isVisible(); }));
  TMouseLog Log;
  Log.Subscribe();
  QTest::mouseClick(Surface, Qt::LeftButton, {}, QPoint(5, 6));
  EXPECT_THAT(Log.Lines, ElementsAre("down L left form 55,46 Panel 5,6", "up L left form 55,46 Panel 5,6"));
  (void)W;
}

}  // namespace

namespace {

// At QT_SCALE_FACTOR 1.5 (in a child of its own) a GL host over a control reports that
// scale and 144 DPI, and its size in logical pixels.
TEST_F(KvMessageHookQt, AGLHostWindowReportsItsScreensScale) {
  if (!std::getenv("LMR_TEST_QT_SCALE_FACTOR")) {
    EXPECT_EQ(lmrtest::RunTestInChild(lmrtest::CurrentTestName(), {{"LMR_TEST_QT_SCALE_FACTOR", "1.5"}}), 0)
        << "the scaled child failed (its output is above)";
    return;
  }
  TLayout* Panel = nullptr;
  TLoggingForm* F = FormWithPanel(Panel);
  Shown(F);
  Ref<IkvContextHandle> Host = TkvDirectXHandle::CreateFromParent(F, Panel, false, false);
  EXPECT_FLOAT_EQ(Host->GetScale(), 1.5f);
  EXPECT_FLOAT_EQ(Host->GetWidth(), 100);
  EXPECT_FLOAT_EQ(Host->GetHeight(), 60);
}

}  // namespace
