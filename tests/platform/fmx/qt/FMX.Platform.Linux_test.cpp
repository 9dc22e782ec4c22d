/*
 * Feeds Qt events, clipboard contents, timers and service calls to a host that shows forms as
 * QWidgets, and checks what arrives on the class library's side. A test typically takes a
 * TLoggingForm from NewForm, gets its widget from Shown, sends events to that widget and compares
 * the form's Log; services are looked up by interface in TPlatformServices::Current(). Effects
 * delivered on the spot are checked straight after the call, while queued, painted or timed ones
 * are awaited with RunUntil. A form that a test deletes itself is first erased from the fixture's
 * Forms.
 */
#include "FMX.Platform.Linux.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QClipboard>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "FMX.Forms.h"
#include "FMX.Objects.h"
#include "FMX.SystemColors.h"
#include "QtHostFixture.h"
#include "TestRoot.h"

using namespace lmrtest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The input of a user at the window arrives as the class library's events.
TEST_F(QtHostTest, MouseInputReachesTheFormInClientCoordinates) {
  TLoggingForm* F = NewForm();
  QWidget* W = Shown(F);
  QTest::mouseClick(W, Qt::LeftButton, {}, QPoint(10, 20));
  QTest::mouseClick(W, Qt::RightButton, {}, QPoint(30, 40));
  // Sent as a single event because QTest::mouseDClick would add presses and releases around it.
  // The log therefore gains one line, "down L 5,6 double", with no "up" after it.
  QMouseEvent Double(QEvent::MouseButtonDblClick, QPointF(5, 6), W->mapToGlobal(QPointF(5, 6)), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(W, &Double);
  // The pixel delta is left null and the angle delta is one notch towards the user. It reaches the
  // form unscaled as "wheel -120", and the Control modifier becomes the trailing "ctrl".
  QWheelEvent Wheel(QPointF(7, 8), W->mapToGlobal(QPointF(7, 8)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(W, &Wheel);
  EXPECT_THAT(F->Log, ElementsAre("down L 10,20", "up L 10,20", "down R 30,40", "up R 30,40", "down L 5,6 double",
                                  "wheel -120 ctrl"));
}

TEST_F(QtHostTest, EnterMovesAndLeaveLeaves) {
  TLoggingForm* F = NewForm();
  QWidget* W = Shown(F);
  F->LogMoves = true;
  // An enter event carries a position, and the form is to see it as a move to 3,4, so hovering
  // starts at the point of entry without waiting for the first real move.
  QEnterEvent Enter(QPointF(3, 4), W->mapToGlobal(QPointF(3, 4)), W->mapToGlobal(QPointF(3, 4)));
  QApplication::sendEvent(W, &Enter);
  QMouseEvent Move(QEvent::MouseMove, QPointF(12, 13), W->mapToGlobal(QPointF(12, 13)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(W, &Move);
  QEvent Leave(QEvent::Leave);
  QApplication::sendEvent(W, &Leave);
  EXPECT_THAT(F->Log, ElementsAre("move 3,4", "move 12,13", "leave"));
}

// Windows key numbers; a typed character comes as a key-down of its own after its key.
TEST_F(QtHostTest, KeysArriveWithWindowsNumbersAndTypedCharactersAsASecondKeyDown) {
  // Text is what Qt reports as typed by the key; Expected is the whole log of one press and one
  // release.
  struct TCase {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    const char* Text;
    std::vector<std::string> Expected;
  };
  // Keypad digits are told apart by KeypadModifier and become 96 plus the digit, so 5 gives 101.
  // Text that is a control character (\x1b, \r, \x01) makes no character call: Ctrl+A logs only
  // "key 65 0" and "keyup 65". In a log line the first value is the key number and the second the
  // character, with 0 for none, so "key 0 0" in the keypad 0 row is the typed character "0".
  const std::vector<TCase> Cases = {
      {Qt::Key_F5, Qt::NoModifier, "", {"key 116 0", "keyup 116"}},
      {Qt::Key_Escape, Qt::NoModifier, "\x1b", {"key 27 0", "keyup 27"}},
      {Qt::Key_Return, Qt::NoModifier, "\r", {"key 13 0", "keyup 13"}},
      {Qt::Key_A, Qt::ShiftModifier, "A", {"key 65 0", "key 0 A", "keyup 65"}},
      {Qt::Key_A, Qt::ControlModifier, "\x01", {"key 65 0", "keyup 65"}},
      {Qt::Key_5, Qt::KeypadModifier, "5", {"key 101 0", "key 0 5", "keyup 101"}},
      {Qt::Key_0, Qt::KeypadModifier, "0", {"key 96 0", "key 0 0", "keyup 96"}},
      {Qt::Key_Semicolon, Qt::NoModifier, ";", {"key 186 0", "key 0 ;", "keyup 186"}},
      {Qt::Key_Left, Qt::NoModifier, "", {"key 37 0", "keyup 37"}},
  };
  TLoggingForm* F = NewForm();
  QWidget* W = Shown(F);
  for (const TCase& C : Cases) {
    F->Log.clear();
    QKeyEvent Press(QEvent::KeyPress, C.Key, C.Mods, QString::fromLatin1(C.Text));
    // The release carries the same text as the press, yet the character may be logged once only,
    // before the "keyup" line.
    QKeyEvent Release(QEvent::KeyRelease, C.Key, C.Mods, QString::fromLatin1(C.Text));
    QApplication::sendEvent(W, &Press);
    QApplication::sendEvent(W, &Release);
    EXPECT_THAT(F->Log, ElementsAreArray(C.Expected)) << "Qt key " << C.Key;
  }
  // QTest's typing goes the same way: "é" is one character after its key.
  F->Log.clear();
  QTest::keyClick(W, Qt::Key_F5);
  QTest::keyClicks(W, QStringLiteral("b"));
  EXPECT_THAT(F->Log, ElementsAre("key 116 0", "keyup 116", "key 66 0", "key 0 b", "keyup 66"));
}

// Input from the window system waits in the host's queue until the event loop hands it on:
// a burst of keys is all taken before the first reaches the form, which can tell that more
// key presses wait; a click in the middle of the burst keeps its place; a key sent to the
// widget itself passes at once.
TEST_F(QtHostTest, KeysFromTheWindowSystemWaitInTheHostsQueueInTheirOrder) {
  Ref<IFMXInputQueueService> Queue = TPlatformServices::Current().GetPlatformService<IFMXInputQueueService>();
  ASSERT_TRUE(Queue);
  TLoggingForm* F = NewForm();
  QWidget* W = Shown(F);
  QWindow* Window = W->windowHandle();
  ASSERT_NE(Window, nullptr);
  std::vector<int32_t> PendingAtKey;
  // The handler runs twice for a typed letter, once with the key and once with Key 0 for the
  // character. Skipping the second call leaves one count for each key pressed, three in all.
  F->OnKeyDown = [&](TObject*, uint16_t& Key, char16_t&, TShiftState) {
    if (Key != 0) PendingAtKey.push_back(Queue->PendingKeyDowns());
  };
  // The window system's entry points, as its events arrive (QTest's clicks on a window would
  // run the event loop after each).
  auto Key = [&](int K, const char* Text) {
    qt_handleKeyEvent(Window, QEvent::KeyPress, K, Qt::NoModifier, QString::fromLatin1(Text));
    qt_handleKeyEvent(Window, QEvent::KeyRelease, K, Qt::NoModifier, QString::fromLatin1(Text));
  };
  // Each event gets the button state as it is after the event: left held for the press, none for
  // the release. The time stamp is passed in because Qt decides by it whether two presses make a
  // double click.
  auto Click = [&](QPointF At, int Time) {
    const QPointF Global = Window->mapToGlobal(At);
    qt_handleMouseEvent(Window, At, Global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, Qt::NoModifier,
                        Time);
    qt_handleMouseEvent(Window, At, Global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, Qt::NoModifier,
                        Time + 1);
  };
  F->Log.clear();
  Key(Qt::Key_A, "a");
  Key(Qt::Key_B, "b");
  Click(QPointF(10, 20), 1000);
  Key(Qt::Key_C, "c");
  EXPECT_TRUE(F->Log.empty()) << "nothing handed on before the event loop runs";
  // Only presses count: three keys are waiting, although the burst also holds three releases and a
  // click.
  EXPECT_EQ(Queue->PendingKeyDowns(), 3);
  // Three keys of three lines each and a click of two lines make 11. Waiting for the full number
  // matters because one turn of the event loop need not deliver the whole burst.
  ASSERT_TRUE(RunUntil([&] { return F->Log.size() >= 11; }));
  EXPECT_THAT(F->Log, ElementsAre("key 65 0", "key 0 a", "keyup 65", "key 66 0", "key 0 b", "keyup 66", "down L 10,20",
                                  "up L 10,20", "key 67 0", "key 0 c", "keyup 67"));
  // The key being handled is already off the queue: at "a" the other two still wait, at "b" one,
  // at "c" none.
  EXPECT_THAT(PendingAtKey, ElementsAre(2, 1, 0));
  EXPECT_EQ(Queue->PendingKeyDowns(), 0);
  // Without keys waiting, the mouse is not queued; keys sent to the widget pass at once.
  F->Log.clear();
  // The stamp 5000 lies four seconds after the first click, far beyond Qt's double-click interval,
  // so the press arrives as a plain "down" and not as a "double".
  Click(QPointF(30, 40), 5000);
  QTest::keyClick(W, Qt::Key_F5);
  EXPECT_THAT(F->Log, ElementsAre("down L 30,40", "up L 30,40", "key 116 0", "keyup 116"));
}

TEST_F(QtHostTest, ActivationFocusAndTheEventFilter) {
  TLoggingForm* A = NewForm(10, 10);
  TLoggingForm* B = NewForm(400, 10);
  std::vector<std::string> Seen;
  int32_t Activations = 0, Deactivations = 0;
  A->OnActivate = [&](TObject*) { ++Activations; };
  A->OnDeactivate = [&](TObject*) { ++Deactivations; };
  Ref<IFMXEventFilterService> Filters = TPlatformServices::Current().GetPlatformService<IFMXEventFilterService>();
  ASSERT_TRUE(Filters);
  // The filter captures this by reference, so one registration lets the first press through and
  // stops the second.
  bool Swallow = false;
  // The filter sees events of both forms and notes which form they belong to. It marks presses
  // only, so activations and releases pass whatever Swallow says.
  const int32_t Id = Filters->AddEventFilter([&](THostEvent& E) {
    if (E.Kind == THostEventKind::Activate) Seen.push_back(E.Form == A ? "activate A" : "activate B");
    if (E.Kind == THostEventKind::MouseDown) {
      Seen.push_back("down " + std::to_string(int(E.ScreenPos.X)));
      E.Handled = Swallow;
    }
  });
  QWidget* WA = Shown(A);
  QWidget* WB = Shown(B);
  // Showing two windows brings activations of its own. The test waits until B, shown last, is
  // active and only then resets the records, so that the counts below cover just the switch to A
  // and back.
  ASSERT_TRUE(QTest::qWaitForWindowActive(WB));
  Seen.clear();
  Activations = Deactivations = 0;
  WA->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(WA));
  EXPECT_TRUE(A->Active());
  EXPECT_EQ(Screen()->ActiveForm(), A);
  EXPECT_TRUE(WA->hasFocus());
  WB->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(WB));
  EXPECT_FALSE(A->Active());
  EXPECT_TRUE(B->Active());
  // The counters belong to A alone: one activation when it gains the window focus and one
  // deactivation when B takes it back. A repeated notification would show here as 2.
  EXPECT_EQ(Activations, 1);
  EXPECT_EQ(Deactivations, 1);

  // A filter that marks a press handled keeps it from the form.
  QTest::mouseClick(WB, Qt::LeftButton, {}, QPoint(10, 10));
  Swallow = true;
  QTest::mousePress(WB, Qt::LeftButton, {}, QPoint(20, 10));
  // The swallowed press does not take its release with it: the form still gets "up L 20,10"
  // without a "down" before it.
  QTest::mouseRelease(WB, Qt::LeftButton, {}, QPoint(20, 10));
  // The filter holds references to locals of this test, so it has to be gone before they are.
  Filters->RemoveEventFilter(Id);
  // The filter reported screen positions, so the expected numbers are mapped from client
  // coordinates instead of being written out; they depend on where the window stands.
  const std::string X1 = std::to_string(int(WB->mapToGlobal(QPoint(10, 10)).x()));
  const std::string X2 = std::to_string(int(WB->mapToGlobal(QPoint(20, 10)).x()));
  EXPECT_THAT(Seen, ElementsAre("activate A", "activate B", "down " + X1, "down " + X2));
  EXPECT_THAT(B->Log, ElementsAre("down L 10,10", "up L 10,10", "up L 20,10"));
}

// A press that closes a popup comes again, queued, to the window beneath it.
TEST_F(QtHostTest, AFilterHasAPressRedispatchedToTheWindowUnderTheMouse) {
  TLoggingForm* Below = NewForm(40, 40);
  // Not made by NewForm, so it is entered in Forms by hand. Its area, 100 to 180 across and 100 to
  // 160 down, lies within the window of Below, which starts at 40,40; a press on the popup
  // therefore has Below beneath it.
  auto* Popup = TCommonCustomForm::CreateNew<TLoggingForm>(nullptr);
  Popup->SetFormStyle(TFmxFormStyle::Popup);
  Popup->SetBoundsF(100, 100, 80, 60);
  Forms.push_back(Popup);
  QWidget* WBelow = Shown(Below);
  QWidget* WPopup = Shown(Popup);
  Ref<IFMXEventFilterService> Filters = TPlatformServices::Current().GetPlatformService<IFMXEventFilterService>();
  std::vector<std::string> Seen;
  const int32_t Id = Filters->AddEventFilter([&](THostEvent& E) {
    if (E.Kind != THostEventKind::MouseDown) return;
    Seen.push_back(E.Form == Popup ? "popup" : "below");
    // The popup is hidden before the event is given back, so the window found under the mouse the
    // second time is Below. Handled keeps the press from the popup and Redispatch asks for it to
    // come again. On its second round the event belongs to Below and is left unmarked, which ends
    // the cycle.
    if (E.Form == Popup) {
      Popup->Hide();
      E.Handled = true;
      E.Redispatch = true;
    }
  });
  const QPoint Global = WPopup->mapToGlobal(QPoint(10, 10));
  QTest::mousePress(WPopup, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 10));
  EXPECT_TRUE(Popup->Log.empty());
  EXPECT_TRUE(Below->Log.empty()) << "the press comes again only after the current event";
  const QPoint Local = WBelow->mapFromGlobal(Global);
  // The second delivery is queued, so the event loop has to turn before it can be seen; the filter
  // stays registered until then in order to record "below" as well.
  EXPECT_TRUE(RunUntil([&] { return !Below->Log.empty(); }));
  Filters->RemoveEventFilter(Id);
  EXPECT_THAT(Below->Log, ElementsAre("down L " + std::to_string(Local.x()) + "," + std::to_string(Local.y())));
  EXPECT_THAT(Seen, ElementsAre("popup", "below"));
  // Pairs the press with a release, so that no button counts as held in the tests that follow.
  QTest::mouseRelease(WBelow, Qt::LeftButton, {}, Local);
}

TEST_F(QtHostTest, InputMethodPreeditAndCommitReachTheFocusedControl) {
  TLoggingForm* F = NewForm();
  auto* Edit = new TTextProbe(F);
  Edit->SetBounds(20, 30, 100, 20);
  Edit->SetParent(F);
  QWidget* W = Shown(F);
  Edit->SetFocus();
  // Focused() answers an interface, so the control is cast to the same interface before the
  // pointers are compared.
  ASSERT_EQ(F->Focused(), static_cast<IControl*>(Edit));
  EXPECT_TRUE(W->inputMethodQuery(Qt::ImEnabled).toBool());
  // The candidate window goes by the control's selection, in window coordinates.
  EXPECT_EQ(W->inputMethodQuery(Qt::ImCursorRectangle).toRect(), QRect(25, 32, 1, 16));

  const QString Preedit = QString::fromUtf16(u"にほ");
  // Expected is the marked text, a bar and the cursor after clamping. The preedit has two UTF-16
  // units, so 1 stays 1, 9 becomes 2 and -4 becomes 0.
  struct TCase {
    int Cursor;
    const char16_t* Expected;
  };
  // A cursor out of the preedit is clamped into it.
  for (const TCase& C : {TCase{1, u"にほ|1"}, TCase{9, u"にほ|2"}, TCase{-4, u"にほ|0"}}) {
    QInputMethodEvent E(Preedit, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, C.Cursor, 1)});
    QApplication::sendEvent(W, &E);
    ASSERT_FALSE(Edit->Marked.empty());
    EXPECT_EQ(Edit->Marked.back(), String(C.Expected));
    // The input method reads the cursor back through this query, so the answer has to stay within
    // the preedit's 0 to 2 as well, even when the event asked for 9 or -4.
    EXPECT_GE(W->inputMethodQuery(Qt::ImCursorPosition).toInt(), 0);
    EXPECT_LE(W->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
  }
  // The commit event has no preedit of its own, so it also ends the composition: the committed
  // text replaces the marked text instead of following it.
  QInputMethodEvent Commit;
  Commit.setCommitString(QString::fromUtf16(u"日本"));
  QApplication::sendEvent(W, &Commit);
  EXPECT_EQ(Edit->Text, u"日本");
  EXPECT_FALSE(Edit->Service.HasMarkedText());

  // Without a text control in focus the input method is off.
  F->SetFocused(nullptr);
  EXPECT_FALSE(W->inputMethodQuery(Qt::ImEnabled).toBool());
}

TEST_F(QtHostTest, ClipboardTextAndNamedFormats) {
  Ref<IFMXClipboardService> C = TPlatformServices::Current().GetPlatformService<IFMXClipboardService>();
  ASSERT_TRUE(C);
  // The note sign lies outside Latin-1, so a conversion through a narrow character set would lose
  // it.
  C->SetClipboard(u"Amazing grace ♪");
  EXPECT_EQ(C->GetClipboard(), u"Amazing grace ♪");
  const std::string Rtf = "{\\rtf1 grace}";
  C->SetFormat(u"Rich Text Format", TBytes(Rtf.begin(), Rtf.end()));
  TBytes Got;
  ASSERT_TRUE(C->GetFormat(u"Rich Text Format", Got));
  EXPECT_EQ(std::string(Got.begin(), Got.end()), Rtf);
  // Setting a format keeps the text set before, and other programs see the MIME types.
  EXPECT_EQ(C->GetClipboard(), u"Amazing grace ♪");
  // Reads the clipboard through Qt, as another program would find it: the Windows name "Rich Text
  // Format" has to be published there as "text/rtf".
  const QMimeData* M = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(M, nullptr);
  EXPECT_EQ(M->data(QStringLiteral("text/rtf")).toStdString(), Rtf);
  EXPECT_TRUE(C->HasFormat(u"CF_UNICODETEXT"));

  // Rich text put there by another program under one of its other names.
  struct TCase {
    const char* Mime;
    const char* Format;
    bool Found;
  };
  for (const TCase& T :
       {TCase{"application/rtf", "Rich Text Format", true}, TCase{"text/richtext", "Rich Text Format", true},
        TCase{"text/plain;charset=utf-8", "CF_TEXT", true}, TCase{"image/png", "image/png", true},
        TCase{"image/png", "Rich Text Format", false}, TCase{"text/rtf", "Lumorascene Slides", false}}) {
    // The clipboard takes ownership of the object, so it is not deleted here. Setting it replaces
    // the whole contents, so nothing of the case before can answer for this one.
    auto* D = new QMimeData();
    D->setData(QString::fromLatin1(T.Mime), QByteArray("data"));
    QGuiApplication::clipboard()->setMimeData(D);
    const String Format = UTF8ToUTF16(T.Format);
    // Filled beforehand so that a failing GetFormat is seen to empty the buffer; left untouched,
    // the three bytes would fail the comparison with "".
    TBytes Data{1, 2, 3};
    EXPECT_EQ(C->HasFormat(Format), T.Found) << T.Mime << " as " << T.Format;
    EXPECT_EQ(C->GetFormat(Format, Data), T.Found) << T.Mime << " as " << T.Format;
    EXPECT_EQ(std::string(Data.begin(), Data.end()), T.Found ? "data" : "") << T.Mime << " as " << T.Format;
    // Text of another format reads empty.
    EXPECT_EQ(C->GetClipboard(), T.Found && std::string(T.Mime).starts_with("text/plain") ? u"data" : u"");
  }
}

// A modal run ended by a timer, with the other windows disabled while it runs.
TEST_F(QtHostTest, ModalLoopDisablesTheOthersUntilATimerEndsIt) {
  TLoggingForm* Main = NewForm(10, 10);
  TLoggingForm* Dialog = NewForm(100, 100);
  QWidget* WMain = Shown(Main);
  // Starts as true, so the later check for false passes only if the timer's call really ran and
  // looked at the window.
  bool MainEnabledDuring = true;
  bool QueuedRan = false;
  Ref<IFMXTimerService> Timers = TPlatformServices::Current().GetPlatformService<IFMXTimerService>();
  // Declared ahead of the call because the timer's function captures it by reference and needs the
  // handle to destroy its own timer.
  TFmxHandle H = 0;
  // The timer has to exist before ShowModal, which does not return until the dialog has a modal
  // result. It fires inside the modal loop, so it can look at the main window while that is
  // disabled.
  H = Timers->CreateTimer(30, [&] {
    MainEnabledDuring = WMain->isEnabled();
    // The queued call writes to a local by reference, so the test has to see it run before it
    // returns; the RunUntil at the end does that.
    TThread::ForceQueue(nullptr, [&] { QueuedRan = true; });
    Dialog->SetModalResult(mrOk);
    // Without this the timer would go on firing every 30 ms after the dialog has closed.
    Timers->DestroyTimer(H);
  });
  EXPECT_EQ(Dialog->ShowModal(), mrOk);
  EXPECT_FALSE(MainEnabledDuring);
  EXPECT_TRUE(WMain->isEnabled());
  EXPECT_FALSE(Dialog->Visible());
  EXPECT_FALSE(Widget(Dialog)->isVisible());
  // The call queued from the timer ran in the modal loop, or runs in the next turn.
  EXPECT_TRUE(RunUntil([&] { return QueuedRan; }));
}

TEST_F(QtHostTest, TimersRepeatUntilDestroyedEvenFromTheirOwnCall) {
  Ref<IFMXTimerService> Timers = TPlatformServices::Current().GetPlatformService<IFMXTimerService>();
  int32_t A = 0, B = 0;
  TFmxHandle HA = 0;
  HA = Timers->CreateTimer(5, [&] {
    // The timer destroys itself within its third call, which has to succeed even though its
    // function is still running.
    if (++A == 3) {
      EXPECT_TRUE(Timers->DestroyTimer(HA));
    }
  });
  const TFmxHandle HB = Timers->CreateTimer(5, [&] { ++B; });
  EXPECT_NE(HA, HB);
  // B runs at the same interval of 5 and serves as the clock: by its eighth call a timer A that
  // had survived would have passed 3.
  ASSERT_TRUE(RunUntil([&] { return B >= 8; }));
  EXPECT_EQ(A, 3);
  EXPECT_TRUE(Timers->DestroyTimer(HB));
  // A handle is good for one DestroyTimer: the second call answers false, as does the one for the
  // timer that removed itself.
  EXPECT_FALSE(Timers->DestroyTimer(HB));
  EXPECT_FALSE(Timers->DestroyTimer(HA));
  const double T0 = Timers->GetTick();
  QTest::qWait(20);
  EXPECT_GT(Timers->GetTick(), T0);
}

TEST_F(QtHostTest, GeometryStateAndDisplays) {
  TLoggingForm* F = NewForm(50, 60);
  QWidget* W = Shown(F);
  Ref<IFMXWindowService> WS = TPlatformServices::Current().GetPlatformService<IFMXWindowService>();
  const TWindowBorder B = WS->GetFrameMargins(F);
  // The form's 300 by 200 are outer measures; the client area is what remains once the frame
  // margins are taken off on both sides.
  EXPECT_EQ(F->ClientSize(), TSizeF(300 - B.Left - B.Right, 200 - B.Top - B.Bottom));
  EXPECT_EQ(F->ClientToScreen(TPointF(1, 2)),
            TPointF(float(W->mapToGlobal(QPoint(1, 2)).x()), float(W->mapToGlobal(QPoint(1, 2)).y())));
  F->SetBoundsF(70, 80, 320, 240);
  // The rectangle holds edges and not sizes: 70 + 320 gives 390 and 80 + 240 gives 320.
  EXPECT_EQ(WS->GetWindowRect(F), TRectF(70, 80, 390, 320));
  // A resize the host did not ask for reaches the form, with the start and end of a drag.
  Host->SetResizeEndDelay(40);
  // QWidget::resize sets the size without the frame, so the form's Width has to come out as 350
  // plus the left and right margins.
  W->resize(350, 260);
  EXPECT_EQ(F->Width(), int32_t(350 + B.Left + B.Right));
  // The end of the resize is reported only after the delay set above, so the test waits for it to
  // be the last entry before comparing the whole log.
  ASSERT_TRUE(RunUntil([&] { return !F->Log.empty() && F->Log.back() == "resize end"; }));
  EXPECT_THAT(F->Log, ElementsAre("resize start", "resize end"));

  WS->SetWindowState(F, wsMaximized);
  // While maximized, the normal bounds still answer the place and size from before, including the
  // last resize to 350 by 260 and not the earlier 320 by 240.
  EXPECT_EQ(WS->GetNormalBounds(F), TRectF(70, 80, 70 + 350 + B.Left + B.Right, 80 + 260 + B.Top + B.Bottom));

  Ref<IFMXMultiDisplayService> D = TPlatformServices::Current().GetPlatformService<IFMXMultiDisplayService>();
  ASSERT_EQ(D->GetDisplayCount(), int32_t(QGuiApplication::screens().size()));
  const TDisplay P = D->GetDisplay(0);
  EXPECT_TRUE(P.Primary);
  EXPECT_EQ(P.Bounds, TRectF(0, 0, float(QGuiApplication::primaryScreen()->geometry().width()),
                             float(QGuiApplication::primaryScreen()->geometry().height())));
  EXPECT_GT(P.RefreshRate, 0);
  EXPECT_EQ(P.Scale, 1);
  // Displays are numbered from 0 to the count less one, so the count itself is the first index out
  // of range.
  EXPECT_THROW(D->GetDisplay(D->GetDisplayCount()), Exception);
  EXPECT_EQ(Screen()->DisplayCount(), D->GetDisplayCount());
}

// The window shows the form's buffer; paint suppression holds it back until the last end.
TEST_F(QtHostTest, PaintsTheFormAndHoldsBackWhileSuppressed) {
  TLoggingForm* F = NewForm();
  F->Fill()->SetKind(TBrushKind::Solid);
  F->Fill()->SetColor(0xFF2040C0);
  QWidget* W = Shown(F);
  ASSERT_TRUE(RunUntil([&] { return F->Paints > 0; }));
  const QImage Shot = W->grab().toImage();
  EXPECT_EQ(Shot.pixel(10, 10), 0xFF2040C0u);
  Ref<IFMXWindowService> WS = TPlatformServices::Current().GetPlatformService<IFMXWindowService>();
  WS->BeginPaintSuppression(F);
  // Suppression is counted. Two begins need two ends, so after the first end the count is still 1
  // and the invalidation made meanwhile stays held back.
  WS->BeginPaintSuppression(F);
  const int32_t Before = F->Paints;
  F->Invalidate();
  QCoreApplication::processEvents();
  WS->EndPaintSuppression(F);
  QCoreApplication::processEvents();
  EXPECT_EQ(F->Paints, Before);
  EXPECT_EQ(WS->PaintSuppressionCount(F), 1);
  // No second Invalidate is made: the last end has to bring out the paint that was asked for
  // during suppression.
  WS->EndPaintSuppression(F);
  EXPECT_TRUE(RunUntil([&] { return F->Paints > Before; }));
}

// What the form asks for is painted once in the paint event that follows, with the part
// the window exposes when that lies inside it.
TEST_F(QtHostTest, AnInvalidatedFormPaintsOncePerPaintEvent) {
  TLoggingForm* F = NewForm();
  F->Fill()->SetKind(TBrushKind::Solid);
  F->Fill()->SetColor(0xFF2040C0);
  QWidget* W = Shown(F);
  ASSERT_TRUE(RunUntil([&] { return F->Paints > 0; }));
  // Lets paints left over from showing the window run out, so that the counts in the loop come
  // from AddUpdateRect alone.
  QCoreApplication::processEvents();
  const TRectF Asked[] = {TRectF(0, 0, float(F->ClientWidth()), float(F->ClientHeight())), TRectF(10, 10, 30, 20)};
  for (const TRectF& R : Asked) {
    const int32_t Before = F->Paints;
    F->AddUpdateRect(R);
    ASSERT_TRUE(RunUntil([&] { return F->Paints > Before; }));
    // RunUntil stops at the first paint; another turn of the event loop gives a surplus second
    // paint the chance to show up in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(F->Paints, Before + 1) << R.Right;
    EXPECT_EQ(F->GetUpdateRectsCount(), 0);
  }
  // The point 15,15 lies inside the small part painted last, 10 to 30 by 10 to 20, so a partial
  // paint that left a wrong picture would be seen.
  EXPECT_EQ(W->grab().toImage().pixel(15, 15), 0xFF2040C0u);
}

// A transparent form's picture is handed to Qt in bands (so that Qt converts each on the GUI
// thread): the window shows the form's buffer pixel for pixel, across the bands' seams, in
// whole paints and in paints of a part away from the top left corner.
TEST_F(QtHostTest, ATransparentFormShowsItsBufferExactlyAcrossTheBands) {
  TLoggingForm* F = NewForm();
  F->SetTransparency(true);
  F->SetBoundsF(40, 40, 700, 400);
  F->Fill()->SetKind(TBrushKind::Solid);
  // Half transparent on purpose: a row blended twice or left out where two bands meet changes
  // colour, which an opaque fill would hide.
  F->Fill()->SetColor(0x80204080);
  auto* Bar = new TRectangle(F);
  Bar->SetParent(F);
  Bar->SetBounds(50, 80, 600, 30);  // across the seam at row 93
  Bar->Fill()->SetColor(0xFFC04020);
  Bar->Stroke()->SetKind(TBrushKind::None);
  auto* Spot = new TRectangle(F);
  Spot->SetParent(F);
  // Columns 300 to 319 and rows 150 to 349: a tall shape, so that bands further down have an edge
  // to show as well.
  Spot->SetBounds(300, 150, 20, 200);
  Spot->Fill()->SetColor(0xFF20C040);
  Spot->Stroke()->SetKind(TBrushKind::None);
  QWidget* W = Shown(F);
  ASSERT_TRUE(RunUntil([&] { return F->Paints > 0; }));
  QCoreApplication::processEvents();
  // The window's picture of Part (its paint event gets that part only) against the buffer's.
  auto Same = [&](const QRect& Part) {
    TBitmap* B = F->Buffer();
    TBitmapData D;
    if (!B || !B->Map(TMapAccess::Read, D)) return false;
    // This QImage only wraps the mapped memory; copy() takes the pixels out, which has to happen
    // before Unmap ends the mapping.
    const QImage Buffer = QImage(static_cast<const uchar*>(D.Data), D.Width(), D.Height(), D.Pitch,
                                 QImage::Format_ARGB32_Premultiplied)
                              .copy(Part);
    B->Unmap(D);
    // Both pictures now start at Part's top left corner, so they are compared from 0,0 and the
    // part's offset is added back only in the message.
    const QImage Shot = W->grab(Part).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (Shot.size() != Buffer.size()) {
      ADD_FAILURE() << "sizes differ";
      return false;
    }
    for (int Y = 0; Y < Shot.height(); ++Y)
      for (int X = 0; X < Shot.width(); ++X)
        if (Shot.pixel(X, Y) != Buffer.pixel(X, Y)) {
          ADD_FAILURE() << "differs at " << X + Part.left() << "," << Y + Part.top();
          return false;
        }
    return true;
  };
  const QRect Whole(0, 0, W->width(), W->height());
  EXPECT_TRUE(Same(Whole));
  // Columns 290 to 489 and rows 60 to 359 cut through the bar, hold the whole of the tall spot and
  // start away from the corner, so an offset taken from the wrong origin shows as a difference.
  EXPECT_TRUE(Same(QRect(290, 60, 200, 300)));
  // Same proves only that window and buffer agree. This checks a known colour in the bar, which
  // covers rows 80 to 109, just below the seam.
  EXPECT_EQ(W->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(200, 95), 0xFFC04020u);
}

TEST_F(QtHostTest, ClosingAsksTheFormAndFreedFormsLoseTheirWindow) {
  TLoggingForm* F = NewForm();
  QWidget* W = Shown(F);
  bool Refuse = true;
  F->OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = !Refuse; };
  // Closing the widget puts the question to the form: as long as OnCloseQuery refuses, both the
  // widget and the form have to stay visible.
  W->close();
  EXPECT_TRUE(W->isVisible());
  EXPECT_TRUE(F->Visible());
  Refuse = false;
  W->close();
  EXPECT_FALSE(F->Visible());
  EXPECT_FALSE(W->isVisible());
  // Becomes null by itself when the widget is destroyed, so it can be asked after the deletion
  // without touching freed memory.
  QPointer<QWidget> Gone(W);
  std::erase(Forms, F);
  delete F;
  // Deferred deletions are not run by an ordinary processEvents at this level, so they are asked
  // for by type.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Gone.isNull());
}

TEST_F(QtHostTest, CursorsAndPopupHosts) {
  Ref<IFMXCursorService> C = TPlatformServices::Current().GetPlatformService<IFMXCursorService>();
  TLoggingForm* F = NewForm();
  QWidget* W = Shown(F);
  C->SetCursor(crIBeam);
  EXPECT_EQ(C->GetCursor(), crIBeam);
  EXPECT_EQ(W->cursor().shape(), Qt::IBeamCursor);
  auto* P = TCommonCustomForm::CreateNew<TCustomPopupForm>(nullptr);
  Forms.push_back(P);
  // Creates the window without showing it, which is enough to read its flags and cursor.
  P->HandleNeeded();
  const Qt::WindowFlags Flags = Widget(P)->windowFlags();
  // Qt's window types are values that share bits, Tool containing those of Popup, so the type is
  // masked out and compared whole instead of being tested as a flag.
  EXPECT_EQ(Flags & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(Flags.testFlag(Qt::FramelessWindowHint));
  // The cursor was set before this window existed, so a new window has to take over the current
  // one.
  EXPECT_EQ(Widget(P)->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(QtHostTest, NativeSurfacesOverAControlAndForOutputs) {
  TLoggingForm* F = NewForm();
  auto* Probe = new TTextProbe(F);
  Probe->SetBounds(10, 20, 120, 80);
  Probe->SetParent(F);
  QWidget* W = Shown(F);
  Ref<IFMXNativeSurfaceService> S = TPlatformServices::Current().GetPlatformService<IFMXNativeSurfaceService>();
  Ref<INativeSurface> Over = S->CreateSurfaceOver(Probe);
  EXPECT_EQ(Over->GetBounds(), TRectF(10, 20, 130, 100));
  Over->SetVisible(true);
  // The surface is a child widget of the form's window. Exactly one child is expected, as the
  // control beneath it has no widget of its own.
  const QList<QWidget*> Children = W->findChildren<QWidget*>();
  ASSERT_EQ(Children.size(), 1);
  EXPECT_EQ(Children.front()->geometry(), QRect(10, 20, 120, 80));
  EXPECT_TRUE(Children.front()->isVisible());
  // No X11 ids on the offscreen platform.
  EXPECT_EQ(Over->GetX11WindowId(), 0u);
  Ref<INativeSurface> Out = S->CreateOutputSurface(TRectF(0, 0, 64, 48));
  Out->SetVisible(true);
  EXPECT_TRUE(Out->GetVisible());
  Out = nullptr;
  // A surface that outlives its form's window is harmless.
  std::erase(Forms, F);
  delete F;
  // Carries out the widget's deletion now, and with it that of its children, so the SetBounds
  // below meets a surface whose window is already gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Over->SetBounds(TRectF(0, 0, 5, 5));
  Over = nullptr;
}

TEST_F(QtHostTest, FileDialogIsQtsOwnAndCancelAnswersFalse) {
  Ref<IFMXDialogService> D = TPlatformServices::Current().GetPlatformService<IFMXDialogService>();
  // Set up before the call because DialogOpenFiles blocks in the dialog's own event loop; the
  // timer fires inside it and closing the dialog counts as cancelling.
  QTimer::singleShot(50, [] {
    QWidget* Dialog = QApplication::activeModalWidget();
    ASSERT_NE(Dialog, nullptr);
    EXPECT_TRUE(Dialog->inherits("QFileDialog"));
    EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("Open a song"));
    Dialog->close();
  });
  std::vector<String> Files{u"x"};
  EXPECT_FALSE(D->DialogOpenFiles(u"Open a song", UTF8ToUTF16(TestRoot()), u"Songs|*.txt;*.sng|All|*", true, Files));
}

// Windows matches a dialog's patterns without regard to case: "*.mp4" lists "CLIP.MP4" too,
// and nothing of another extension.
TEST_F(QtHostTest, FileDialogFiltersIgnoreCase) {
  const std::string Dir = MakeTempDir("dialog-case");
  for (const char* Name : {"CLIP.MP4", "clip.mp4", "Mixed.Mp4", "notes.txt"}) WriteFileBytes(Dir + "/" + Name, "x");
  Ref<IFMXDialogService> D = TPlatformServices::Current().GetPlatformService<IFMXDialogService>();
  QStringList Listed;
  QTimer Poll;
  int Ticks = 0;
  // The dialog's file list fills while its event loop runs, so it is polled every 20 ms until
  // three names are listed. After about a hundred polls with fewer, roughly two seconds, it takes
  // what is there, so that the comparison fails and the test does not hang.
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!Dialog) return;
    auto* View = Dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (View && View->model()) {
      QStringList Names;
      // The view shows the children of its root index, the folder, so rows are counted and read
      // under that index and not at the top of the model.
      const QModelIndex Root = View->rootIndex();
      for (int R = 0; R < View->model()->rowCount(Root); ++R)
        Names << View->model()->index(R, 0, Root).data().toString();
      if (Names.size() >= 3 || ++Ticks > 100) {
        Listed = Names;
        Dialog->close();
      }
    }
  });
  Poll.start(20);
  std::vector<String> Files;
  EXPECT_FALSE(D->DialogOpenFiles(u"Videos", UTF8ToUTF16(Dir), u"Video Files|*.mp4|All Files|*.*", true, Files));
  // The order of the listing is left open. Sorting goes by character code, which puts capitals
  // first: "CLIP.MP4", "Mixed.Mp4", "clip.mp4".
  Listed.sort();
  EXPECT_EQ(Listed, (QStringList{QStringLiteral("CLIP.MP4"), QStringLiteral("Mixed.Mp4"), QStringLiteral("clip.mp4")}));
}

}  // namespace

// The host puts the desktop palette's selection and window colours into the system colours
// the editors and GDI colours read.
TEST_F(QtHostTest, SystemColoursComeFromThePalette) {
  const QColor H = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
  const QColor T = QApplication::palette().color(QPalette::Active, QPalette::HighlightedText);
  // A system colour holds red in the low byte and blue in the third: red 0x30, green 0x60 and blue
  // 0xC0 give 0xC06030.
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), TColor(H.red()) | TColor(H.green()) << 8 | TColor(H.blue()) << 16);
  // clHighlightText names a system colour and is no colour value itself, so ColorToRGB has to
  // resolve it before the comparison.
  EXPECT_EQ(ColorToRGB(clHighlightText), TColor(T.red()) | TColor(T.green()) << 8 | TColor(T.blue()) << 16);
}
