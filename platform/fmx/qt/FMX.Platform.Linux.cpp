#include "FMX.Platform.Linux.h"

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBitmap>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QObject>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "FMX.Controls.h"
#include "FMX.DragDrop.Qt.h"
#include "FMX.Forms.h"
#include "FMX.Graphics.h"
#include "FMX.MimeFormats.Qt.h"
#include "FMX.Platform.WindowStack.h"
#include "FMX.Printer.Qt.h"
#include "FMX.SystemColors.h"
#include "OS.X11.h"
#include "System.Clock.h"
#include "System.Thread.h"

#include <xcb/xcb.h>

namespace fmx_qt_detail {

namespace {

QString QStr(const String& S) { return QString::fromStdU16String(S); }
String LStr(const QString& S) { return S.toStdU16String(); }

QRect OuterQRect(const TRectF& R) {
  const int L = int(std::floor(R.Left)), T = int(std::floor(R.Top));
  return QRect(L, T, int(std::ceil(R.Right)) - L, int(std::ceil(R.Bottom)) - T);
}

TRectF LRect(const QRect& R) {
  return TRectF(float(R.x()), float(R.y()), float(R.x() + R.width()), float(R.y() + R.height()));
}

// Runs a call from Qt's event delivery: an exception must not unwind through Qt, so it goes
// to the application's exception handler.
template <typename F>
void Guarded(F&& Call) {
  try {
    Call();
  } catch (...) {
    Application()->HandleException(nullptr);
  }
}

// The event the wake-up posts; its receiver runs the main-thread call queue.
QEvent::Type WakeEventType() {
  static const QEvent::Type T = QEvent::Type(QEvent::registerEventType());
  return T;
}

}  // namespace

// ---------------------------------------------------------------------------
// Keys and shift states
// ---------------------------------------------------------------------------

uint16_t WindowsKey(int QtKey, Qt::KeyboardModifiers Mods) {
  const bool Pad = Mods.testFlag(Qt::KeypadModifier);
  if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) return uint16_t((Pad ? 0x60 : 0x30) + (QtKey - Qt::Key_0));
  if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z) return uint16_t(0x41 + (QtKey - Qt::Key_A));
  if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24) return uint16_t(0x70 + (QtKey - Qt::Key_F1));
  switch (QtKey) {
    case Qt::Key_Backspace: return vkBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return vkTab;
    case Qt::Key_Clear: return 0x0C;
    case Qt::Key_Return:
    case Qt::Key_Enter: return vkReturn;
    case Qt::Key_Shift: return vkShift;
    case Qt::Key_Control: return vkControl;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return vkMenu;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return vkEscape;
    case Qt::Key_Space: return vkSpace;
    case Qt::Key_PageUp: return vkPrior;
    case Qt::Key_PageDown: return vkNext;
    case Qt::Key_End: return vkEnd;
    case Qt::Key_Home: return vkHome;
    case Qt::Key_Left: return vkLeft;
    case Qt::Key_Up: return vkUp;
    case Qt::Key_Right: return vkRight;
    case Qt::Key_Down: return vkDown;
    case Qt::Key_Print: return 0x2C;
    case Qt::Key_Insert: return vkInsert;
    case Qt::Key_Delete: return vkDelete;
    case Qt::Key_Meta: return 0x5B;
    case Qt::Key_Menu: return 0x5D;
    case Qt::Key_NumLock: return 0x90;
    case Qt::Key_ScrollLock: return 0x91;
    default: break;
  }
  if (Pad) {
    switch (QtKey) {
      case Qt::Key_Asterisk: return 0x6A;
      case Qt::Key_Plus: return 0x6B;
      case Qt::Key_Minus: return 0x6D;
      case Qt::Key_Period:
      case Qt::Key_Comma: return 0x6E;
      case Qt::Key_Slash: return 0x6F;
      default: break;
    }
  }
  // The punctuation keys of a US layout, shifted or not.
  switch (QtKey) {
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 0xBA;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return 0xBB;
    case Qt::Key_Comma:
    case Qt::Key_Less: return 0xBC;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return 0xBD;
    case Qt::Key_Period:
    case Qt::Key_Greater: return 0xBE;
    case Qt::Key_Slash:
    case Qt::Key_Question: return 0xBF;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 0xDE;
    default: return 0;
  }
}

TShiftState ShiftOf(Qt::KeyboardModifiers Mods, Qt::MouseButtons Buttons = Qt::NoButton) {
  TShiftState S;
  if (Mods.testFlag(Qt::ShiftModifier)) S.Include(ssShift);
  if (Mods.testFlag(Qt::AltModifier)) S.Include(ssAlt);
  if (Mods.testFlag(Qt::ControlModifier)) S.Include(ssCtrl);
  if (Buttons.testFlag(Qt::LeftButton)) S.Include(ssLeft);
  if (Buttons.testFlag(Qt::RightButton)) S.Include(ssRight);
  if (Buttons.testFlag(Qt::MiddleButton)) S.Include(ssMiddle);
  return S;
}

bool ButtonOf(Qt::MouseButton B, TMouseButton& Out) {
  switch (B) {
    case Qt::LeftButton: Out = mbLeft; return true;
    case Qt::RightButton: Out = mbRight; return true;
    case Qt::MiddleButton: Out = mbMiddle; return true;
    default: return false;
  }
}

// The characters a key press types: its text less control characters.
String TypedUnits(const QKeyEvent* E) {
  String Out;
  for (char16_t C : E->text().toStdU16String())
    if (C >= 0x20 && C != 0x7F) Out.push_back(C);
  return Out;
}

// ---------------------------------------------------------------------------
// The host window of a form
// ---------------------------------------------------------------------------

class THostWidget;

// What the host widgets share.
struct THostWindows {
  std::map<TCommonCustomForm*, THostWidget*> ByForm;
  int32_t ResizeEndDelay = 300;
  Qt::CursorShape Cursor = Qt::ArrowCursor;
  bool CursorSet = false;
};

class THostWidget : public QWidget {
 public:
  THostWidget(TCommonCustomForm* AForm, THostWindows* AWindows)
      : QWidget(nullptr, FlagsOf(AForm)), Form(AForm), FWindows(AWindows) {
    if (AForm->Transparency())
      setAttribute(Qt::WA_TranslucentBackground);
    else
      setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    if (FWindows->CursorSet) setCursor(FWindows->Cursor);
    FResizeEnd.setSingleShot(true);
    QObject::connect(&FResizeEnd, &QTimer::timeout, this, [this] {
      FResizing = false;
      if (Form) Guarded([&] { Form->EndWindowResize(); });
    });
  }

  static Qt::WindowFlags FlagsOf(TCommonCustomForm* F) {
    Qt::WindowFlags Flags = Qt::Window;
    if (F->FormStyle() == TFmxFormStyle::Popup) return Qt::Tool | Qt::FramelessWindowHint;
    switch (F->BorderStyle()) {
      case TFmxFormBorderStyle::None: Flags |= Qt::FramelessWindowHint; break;
      case TFmxFormBorderStyle::ToolWindow:
      case TFmxFormBorderStyle::SizeToolWin: Flags = Qt::Tool; break;
      default: break;
    }
    if (F->FormStyle() == TFmxFormStyle::StayOnTop) Flags |= Qt::WindowStaysOnTopHint;
    return Flags;
  }

  TWindowBorder Margins() const {
    const QRect Outer = frameGeometry(), Inner = geometry();
    TWindowBorder B;
    B.Left = float(Inner.left() - Outer.left());
    B.Top = float(Inner.top() - Outer.top());
    B.Right = float(Outer.right() - Inner.right());
    B.Bottom = float(Outer.bottom() - Inner.bottom());
    return B;
  }

  TRectF OuterRect() const { return LRect(frameGeometry()); }

  void SetOuterRect(const TRectF& R) {
    const TWindowBorder B = Margins();
    const QRect Q = OuterQRect(R);
    FSettingGeometry = true;
    move(Q.topLeft());
    resize(std::max(0, Q.width() - int(B.Left + B.Right)), std::max(0, Q.height() - int(B.Top + B.Bottom)));
    FSettingGeometry = false;
  }

  TCommonCustomForm* Form;
  int32_t Suppression = 0;
  // The picture of a layered window: while set, it is the window's whole content.
  QImage Layered;
  TRectF Normal;
  bool NormalKnown = false;

 protected:
  void paintEvent(QPaintEvent* E) override {
    if (!Layered.isNull()) {
      QPainter P(this);
      P.setCompositionMode(QPainter::CompositionMode_Source);
      for (const QRect& R : E->region()) P.fillRect(R, Qt::transparent);
      P.drawImage(QRectF(QPointF(0, 0), QSizeF(Layered.size()) / devicePixelRatioF()), Layered);
      return;
    }
    Guarded([&] {
      std::vector<TRectF> Rects;
      for (const QRect& R : E->region()) Rects.push_back(LRect(R));
      // The rectangles the form collected are painted (and forgotten) with the exposed ones;
      // the exposed ones need no paint of their own when one collected rectangle holds them
      // all (a window shown or invalidated whole).
      bool Covered = false;
      for (int32_t I = 0, N = Form->GetUpdateRectsCount(); I < N && !Covered; ++I) {
        const TRectF U = Form->GetUpdateRect(I);
        Covered = std::all_of(Rects.begin(), Rects.end(), [&U](const TRectF& R) { return U.Contains(R); });
      }
      if (Form->GetUpdateRectsCount() > 0) Form->PaintUpdateRects();
      if (!Covered) Form->PaintRects(Rects);
      TBitmap* B = Form->Buffer();
      if (!B) return;
      TBitmapData D;
      if (!B->Map(TMapAccess::Read, D)) return;
      {
        // An opaque window's backing store is RGB32, whose pixels have the buffer's layout with
        // the alpha ignored: the picture is taken as RGB32 so that drawing it is a plain copy. As
        // premultiplied ARGB, Qt would convert the rectangle first, on threads of its own pool
        // that it waits for through its uninstrumented futexes. A transparent window's picture
        // is therefore handed over in bands small enough that Qt converts each on this thread.
        const QImage::Format Format =
            Form->Transparency() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        QPainter P(this);
        P.setCompositionMode(QPainter::CompositionMode_Source);
        const auto* Bits = static_cast<const uchar*>(D.Data);
        const QRect Whole(0, 0, D.Width(), D.Height());
        for (const QRect& Exposed : E->region()) {
          const QRect R = Exposed & Whole;
          if (R.isEmpty()) continue;
          if (Format == QImage::Format_RGB32) {
            const QImage Img(Bits, D.Width(), D.Height(), D.Pitch, Format);
            P.drawImage(R, Img, R);
            continue;
          }
          // Qt splits a conversion over its pool from 65,536 pixels on.
          const int Rows = std::max(1, 65535 / std::max(1, R.width()));
          for (int Y = R.top(); Y <= R.bottom(); Y += Rows) {
            const int H = std::min(Rows, R.bottom() + 1 - Y);
            const QImage Band(Bits + qsizetype(Y) * D.Pitch + qsizetype(R.left()) * 4, R.width(), H, D.Pitch, Format);
            P.drawImage(QPoint(R.left(), Y), Band);
          }
        }
      }
      B->Unmap(D);
    });
  }

  void mousePressEvent(QMouseEvent* E) override { Press(E, false); }
  void mouseDoubleClickEvent(QMouseEvent* E) override { Press(E, true); }

  void mouseReleaseEvent(QMouseEvent* E) override {
    TMouseButton B;
    if (!ButtonOf(E->button(), B)) return;
    const QPointF P = E->position();
    Guarded([&] { Form->MouseUp(B, ShiftOf(E->modifiers(), E->buttons()), float(P.x()), float(P.y())); });
  }

  void mouseMoveEvent(QMouseEvent* E) override {
    const QPointF P = E->position();
    Guarded([&] { Form->MouseMove(ShiftOf(E->modifiers(), E->buttons()), float(P.x()), float(P.y())); });
  }

  void wheelEvent(QWheelEvent* E) override {
    const int Delta = E->angleDelta().y() != 0 ? E->angleDelta().y() : E->angleDelta().x();
    TShiftState S = ShiftOf(E->modifiers(), E->buttons());
    // A wheel turned sideways (or a touchpad swept sideways) scrolls across.
    if (E->angleDelta().y() == 0 && E->angleDelta().x() != 0) S.Include(ssHorizontal);
    bool Handled = false;
    Guarded([&] { Form->MouseWheel(S, Delta, Handled); });
    E->setAccepted(Handled);
  }

  void enterEvent(QEnterEvent* E) override {
    const QPointF P = E->position();
    Guarded(
        [&] { Form->MouseMove(ShiftOf(E->modifiers(), QGuiApplication::mouseButtons()), float(P.x()), float(P.y())); });
  }

  void leaveEvent(QEvent*) override {
    Guarded([&] { Form->MouseLeave(); });
  }

  void keyPressEvent(QKeyEvent* E) override {
    const TShiftState S = ShiftOf(E->modifiers());
    uint16_t Key = WindowsKey(E->key(), E->modifiers());
    const String Typed = TypedUnits(E);
    Guarded([&] {
      char16_t None = 0;
      if (Key != 0) Form->KeyDown(Key, None, S);
      // The typed character follows its key as a key-down of its own, as on Windows.
      for (char16_t C : Typed) {
        uint16_t NoKey = 0;
        char16_t Ch = C;
        Form->KeyDown(NoKey, Ch, S);
      }
    });
  }

  void keyReleaseEvent(QKeyEvent* E) override {
    uint16_t Key = WindowsKey(E->key(), E->modifiers());
    if (Key == 0) return;
    char16_t None = 0;
    Guarded([&] { Form->KeyUp(Key, None, ShiftOf(E->modifiers())); });
  }

  void inputMethodEvent(QInputMethodEvent* E) override {
    Guarded([&] {
      const String Commit = LStr(E->commitString());
      const String Preedit = LStr(E->preeditString());
      int32_t Cursor = int32_t(Preedit.size());
      for (const QInputMethodEvent::Attribute& A : E->attributes())
        if (A.type == QInputMethodEvent::Cursor) Cursor = std::clamp<int32_t>(A.start, 0, int32_t(Preedit.size()));
      if (!Commit.empty()) Form->TextInputCommit(Commit);
      if (!Preedit.empty() || Commit.empty()) Form->TextInputPreedit(Preedit, Cursor);
    });
    E->accept();
  }

  QVariant inputMethodQuery(Qt::InputMethodQuery Q) const override {
    IControl* Focused = Form->Focused();
    TFmxObject* O = Focused ? Focused->GetObject() : nullptr;
    auto* Input = dynamic_cast<ITextInput*>(O);
    auto* Control = dynamic_cast<TControl*>(O);
    switch (Q) {
      case Qt::ImEnabled: return QVariant(Input != nullptr);
      case Qt::ImCursorRectangle: {
        if (!Input || !Control) return QVariant(QRect());
        const TRectF R = Control->LocalToAbsolute(Input->GetSelectionRect());
        return QVariant(OuterQRect(R));
      }
      case Qt::ImCursorPosition:
      case Qt::ImAnchorPosition: {
        TTextService* S = Input ? Input->GetTextService() : nullptr;
        if (!S) return QVariant(0);
        return QVariant(std::clamp<int32_t>(S->MarkedTextCursor(), 0, int32_t(S->MarkedText().size())));
      }
      case Qt::ImSurroundingText:
      case Qt::ImCurrentSelection: return QVariant(QString());
      case Qt::ImHints: return QVariant(int(Qt::ImhNone));
      default: return QWidget::inputMethodQuery(Q);
    }
  }

  // Drags from the desktop (or from this program through Qt's drag loop) go to the form: the
  // control under the pointer that takes drags gets DragEnter, DragOver, DragLeave, DragDrop
  // and DragEnd (FMX.Controls), with the drag's MIME data as the platform data. The enter is
  // always accepted, so that the moves come whatever the control under the pointer answers;
  // each move and the drop take the operation the control answered there (a drop it refuses
  // is a leave).
  void dragEnterEvent(QDragEnterEvent* E) override {
    DragMove(E);
    E->accept();
  }
  void dragMoveEvent(QDragMoveEvent* E) override { DragMove(E); }
  void dragLeaveEvent(QDragLeaveEvent*) override {
    Guarded([&] { Form->DragLeave(); });
  }
  void dropEvent(QDropEvent* E) override {
    const TDragObject Data = DragObjectOf(E->mimeData(), E->modifiers());
    const TPointF P(float(E->position().x()), float(E->position().y()));
    TDragOperation Op = TDragOperation::None;
    Guarded([&] {
      Form->DragOver(Data, P, Op);
      if (AcceptDrag(E, Op))
        Form->DragDrop(Data, P);
      else
        Form->DragLeave();
    });
  }

  void closeEvent(QCloseEvent* E) override {
    // The form decides: it hides or frees the window, or stays.
    E->ignore();
    Guarded([&] { Form->Close(); });
  }

  void resizeEvent(QResizeEvent* E) override {
    QWidget::resizeEvent(E);
    if (!FSettingGeometry && isVisible()) {
      // Only the resizes the host did not ask for: the user's, or the window manager's.
      if (!FResizing) {
        FResizing = true;
        Guarded([&] { Form->StartWindowResize(); });
      }
      FResizeEnd.start(FWindows->ResizeEndDelay);
    }
    TellBounds();
  }

  void moveEvent(QMoveEvent* E) override {
    QWidget::moveEvent(E);
    TellBounds();
  }

  bool event(QEvent* E) override {
    // A window whose form is gone waits for its deletion and handles nothing else.
    if (!Form) return E->type() == QEvent::DeferredDelete ? QWidget::event(E) : false;
    switch (E->type()) {
      case QEvent::WindowActivate: Guarded([&] { Form->Activate(); }); break;
      case QEvent::WindowDeactivate: Guarded([&] { Form->Deactivate(); }); break;
      case QEvent::ScreenChangeInternal: Guarded([&] { Form->ScaleChanged(); }); break;
      default: break;
    }
    return QWidget::event(E);
  }

 private:
  void Press(QMouseEvent* E, bool Double) {
    TMouseButton B;
    if (!ButtonOf(E->button(), B)) return;
    TShiftState S = ShiftOf(E->modifiers(), E->buttons());
    if (Double) S.Include(ssDouble);
    const QPointF P = E->position();
    Guarded([&] { Form->MouseDown(B, S, float(P.x()), float(P.y())); });
  }

  static TDragObject DragObjectOf(const QMimeData* M, Qt::KeyboardModifiers Mods) {
    TDragObject D;
    D.Shift = ShiftOf(Mods);
    // A drag the program runs itself names its source; one from elsewhere has none.
    D.Source = ActiveDragSource();
    D.PlatformData = MimeDragData(M);
    if (M && M->hasUrls())
      for (const QUrl& U : M->urls())
        if (U.isLocalFile()) D.Files.push_back(LStr(U.toLocalFile()));
    return D;
  }

  // Accepts E with Op's action when the drag offers it; false (E ignored) otherwise.
  static bool AcceptDrag(QDropEvent* E, TDragOperation Op) {
    Qt::DropAction A = Qt::IgnoreAction;
    switch (Op) {
      case TDragOperation::Move: A = Qt::MoveAction; break;
      case TDragOperation::Copy: A = Qt::CopyAction; break;
      case TDragOperation::Link: A = Qt::LinkAction; break;
      case TDragOperation::None: break;
    }
    if (A == Qt::IgnoreAction || !E->possibleActions().testFlag(A)) {
      E->setDropAction(Qt::IgnoreAction);
      E->ignore();
      return false;
    }
    E->setDropAction(A);
    E->accept();
    return true;
  }

  void DragMove(QDragMoveEvent* E) {
    const TDragObject Data = DragObjectOf(E->mimeData(), E->modifiers());
    TDragOperation Op = TDragOperation::None;
    Guarded([&] { Form->DragOver(Data, TPointF(float(E->position().x()), float(E->position().y())), Op); });
    AcceptDrag(E, Op);
  }

  // The form's bounds follow the window's when the host did not set them itself.
  void TellBounds() {
    if (FSettingGeometry) return;
    const TRectF R = OuterRect();
    if (R == Form->BoundsF()) return;
    FSettingGeometry = true;
    Guarded([&] { Form->SetBoundsF(R); });
    FSettingGeometry = false;
  }

  THostWindows* FWindows;
  QTimer FResizeEnd;
  bool FResizing = false;
  bool FSettingGeometry = false;
};

// ---------------------------------------------------------------------------
// Wake-up
// ---------------------------------------------------------------------------

class TWakeReceiver : public QObject {
 public:
  bool event(QEvent* E) override {
    if (E->type() != WakeEventType()) return QObject::event(E);
    // The queue's reset hook clears the posted flag before the calls are taken, so a call
    // queued while they run posts a new event.
    Guarded([] { CheckSynchronize(0); });
    return true;
  }
};

// The wake-up's side that workers reach: they may still hold the hook (and so this) after
// the host is gone, so the receiver is dropped under FLock before it is deleted.
struct TWakeTarget {
  std::mutex FLock;
  // FLock guards FReceiver.
  QObject* FReceiver = nullptr;
  std::atomic<bool> FPosted{false};
  std::atomic<int64_t> FPostedCount{0};

  void Wake() {
    if (FPosted.exchange(true, std::memory_order_acq_rel)) return;
    std::lock_guard<std::mutex> G(FLock);
    if (!FReceiver) return;
    FPostedCount.fetch_add(1, std::memory_order_relaxed);
    QCoreApplication::postEvent(FReceiver, new QEvent(WakeEventType()));
  }
};

// ---------------------------------------------------------------------------
// Services
// ---------------------------------------------------------------------------

class TApplicationServiceQt : public TInterfacedObject, public IFMXApplicationService {
 public:
  // A loop of Qt's own (exec), so that what Qt deletes later is deleted in it.
  void Run() override {
    if (FTerminated) return;
    QEventLoop Loop;
    FLoop = &Loop;
    Loop.exec();
    FLoop = nullptr;
  }
  void Terminate() override {
    FTerminated = true;
    if (FLoop) FLoop->quit();
    // A modal loop waiting for events asks again whether it is done.
    if (QAbstractEventDispatcher* D = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()))
      D->wakeUp();
  }
  bool Terminated() override { return FTerminated; }
  bool HandleMessage() override {
    const bool Ran = CheckSynchronize(0);
    QAbstractEventDispatcher* D = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
    const bool Handled = D && D->processEvents(QEventLoop::AllEvents);
    return Ran || Handled;
  }
  void WaitMessage() override {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  String GetTitle() override { return FTitle; }
  void SetTitle(const String& Value) override { FTitle = Value; }

 private:
  bool FTerminated = false;
  QEventLoop* FLoop = nullptr;
  String FTitle;
};

class TWindowServiceQt : public TInterfacedObject, public IFMXWindowService {
 public:
  explicit TWindowServiceQt(THostWindows* AWindows) : FWindows(AWindows) {}

  void CreateWindow(TCommonCustomForm* AForm) override {
    if (FWindows->ByForm.count(AForm)) return;
    auto* W = new THostWidget(AForm, FWindows);
    FWindows->ByForm[AForm] = W;
  }
  void DestroyWindow(TCommonCustomForm* AForm) override {
    auto It = FWindows->ByForm.find(AForm);
    if (It == FWindows->ByForm.end()) return;
    THostWidget* W = It->second;
    FWindows->ByForm.erase(It);
    W->hide();
    // Its own event may be running (a close that frees the form): deleted once Qt is back.
    W->Form = nullptr;
    W->deleteLater();
  }
  bool HasWindow(TCommonCustomForm* AForm) const override { return FWindows->ByForm.count(AForm) > 0; }
  uint64_t GetX11WindowId(TCommonCustomForm* AForm) const override {
    auto It = FWindows->ByForm.find(AForm);
    if (It == FWindows->ByForm.end() || QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
    return uint64_t(It->second->winId());
  }
  void ShowWindow(TCommonCustomForm* AForm) override {
    THostWidget* W = Host(AForm);
    // The frame margins are known once the platform window exists: the form's outer
    // rectangle is placed again with them.
    W->winId();
    if (!(W->OuterRect() == AForm->BoundsF())) W->SetOuterRect(AForm->BoundsF());
    if (AForm->WindowState() == wsMaximized)
      W->showMaximized();
    else if (AForm->WindowState() == wsMinimized)
      W->showMinimized();
    else
      W->show();
    // The map request goes out now: a change made next through another connection to the X
    // server (an output window cloaked right after its first show) must come after it.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
      if (auto* X = qApp->nativeInterface<QNativeInterface::QX11Application>(); X && X->connection())
        xcb_flush(X->connection());
  }
  void HideWindow(TCommonCustomForm* AForm) override { Host(AForm)->hide(); }
  bool IsWindowVisible(TCommonCustomForm* AForm) const override {
    auto It = FWindows->ByForm.find(AForm);
    return It != FWindows->ByForm.end() && It->second->isVisible();
  }
  void SetWindowCaption(TCommonCustomForm* AForm, const String& ACaption) override {
    Host(AForm)->setWindowTitle(QStr(ACaption));
  }
  TRectF GetWindowRect(TCommonCustomForm* AForm) const override { return Host(AForm)->OuterRect(); }
  void SetWindowRect(TCommonCustomForm* AForm, const TRectF& ARect) override {
    THostWidget* W = Host(AForm);
    if (W->OuterRect() == ARect) return;
    W->SetOuterRect(ARect);
  }
  TSizeF GetClientSize(TCommonCustomForm* AForm) const override {
    const QSize S = Host(AForm)->size();
    return TSizeF(float(S.width()), float(S.height()));
  }
  TPointF ClientToScreen(TCommonCustomForm* AForm, const TPointF& P) const override {
    const QPointF Q = Host(AForm)->mapToGlobal(QPointF(P.X, P.Y));
    return TPointF(float(Q.x()), float(Q.y()));
  }
  TPointF ScreenToClient(TCommonCustomForm* AForm, const TPointF& P) const override {
    const QPointF Q = Host(AForm)->mapFromGlobal(QPointF(P.X, P.Y));
    return TPointF(float(Q.x()), float(Q.y()));
  }
  float GetWindowScale(TCommonCustomForm* AForm) const override { return float(Host(AForm)->devicePixelRatioF()); }
  bool FindWindowScale(TCommonCustomForm* AForm, float& Scale) const override {
    auto It = FWindows->ByForm.find(AForm);
    if (It == FWindows->ByForm.end()) return false;
    Scale = float(It->second->devicePixelRatioF());
    return true;
  }
  TWindowBorder GetFrameMargins(TCommonCustomForm* AForm) const override { return Host(AForm)->Margins(); }
  void SetWindowState(TCommonCustomForm* AForm, TWindowState AState) override {
    THostWidget* W = Host(AForm);
    if (W->windowState() == Qt::WindowNoState && AState != wsNormal) {
      W->Normal = W->OuterRect();
      W->NormalKnown = true;
    }
    Qt::WindowStates S = Qt::WindowNoState;
    if (AState == wsMaximized) S = Qt::WindowMaximized;
    if (AState == wsMinimized) S = Qt::WindowMinimized;
    W->setWindowState(S);
    if (AState == wsNormal && W->NormalKnown) W->SetOuterRect(W->Normal);
  }
  TRectF GetNormalBounds(TCommonCustomForm* AForm) const override {
    THostWidget* W = Host(AForm);
    if (W->windowState() == Qt::WindowNoState || !W->NormalKnown) return W->OuterRect();
    return W->Normal;
  }
  void SetNormalBounds(TCommonCustomForm* AForm, const TRectF& ARect) override {
    THostWidget* W = Host(AForm);
    W->Normal = ARect;
    W->NormalKnown = true;
    if (W->windowState() == Qt::WindowNoState) W->SetOuterRect(ARect);
  }
  void BeginPaintSuppression(TCommonCustomForm* AForm) override {
    THostWidget* W = Host(AForm);
    if (W->Suppression++ == 0) W->setUpdatesEnabled(false);
  }
  void EndPaintSuppression(TCommonCustomForm* AForm) override {
    THostWidget* W = Host(AForm);
    assert(W->Suppression > 0 && "EndPaintSuppression without BeginPaintSuppression");
    if (W->Suppression > 0 && --W->Suppression == 0) {
      W->setUpdatesEnabled(true);
      W->update();
    }
  }
  int32_t PaintSuppressionCount(TCommonCustomForm* AForm) const override { return Host(AForm)->Suppression; }
  void InvalidateWindowRect(TCommonCustomForm* AForm, const TRectF& R) override { Host(AForm)->update(OuterQRect(R)); }
  void SetCapture(TCommonCustomForm* AForm) override {
    THostWidget* W = Host(AForm);
    if (W->isVisible()) W->grabMouse();
  }
  void ReleaseCapture(TCommonCustomForm* AForm) override {
    THostWidget* W = Host(AForm);
    if (QWidget::mouseGrabber() == W) W->releaseMouse();
  }
  void ActivateWindow(TCommonCustomForm* AForm) override {
    THostWidget* W = Host(AForm);
    W->raise();
    W->activateWindow();
  }
  void SetWindowEnabled(TCommonCustomForm* AForm, bool AEnabled) override { Host(AForm)->setEnabled(AEnabled); }
  bool IsWindowEnabled(TCommonCustomForm* AForm) const override { return Host(AForm)->isEnabled(); }

  void RunModalLoop(TCommonCustomForm* AForm, const std::function<bool()>& Done,
                    const std::function<bool()>& KeepOthersEnabled) override {
    THostWidget* Self = Host(AForm);
    std::vector<QPointer<THostWidget>> Disabled;
    if (!KeepOthersEnabled || !KeepOthersEnabled()) {
      for (auto& [F, W] : FWindows->ByForm)
        if (W != Self && W->isEnabled()) {
          W->setEnabled(false);
          Disabled.emplace_back(W);
        }
    }
    try {
      QEventLoop Loop;
      // Done is asked before each wait; whatever can make it true (input, a timer, a queued
      // call) arrives as an event, after which it is asked again.
      while (!Done()) Loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    } catch (...) {
      for (auto& W : Disabled)
        if (W) W->setEnabled(true);
      throw;
    }
    for (auto& W : Disabled)
      if (W) W->setEnabled(true);
  }

  THostWidget* Host(TCommonCustomForm* AForm) const {
    auto It = FWindows->ByForm.find(AForm);
    if (It == FWindows->ByForm.end()) throw Exception(u"No window for the form");
    return It->second;
  }

 private:
  THostWindows* FWindows;
};

class TTimerServiceQt : public TInterfacedObject, public IFMXTimerService {
 public:
  ~TTimerServiceQt() override {
    for (auto& [H, T] : FTimers) delete T;
  }
  TFmxHandle CreateTimer(int32_t Interval, TTimerProc TimerFunc) override {
    const TFmxHandle H = FNext++;
    auto* T = new QTimer();
    T->setTimerType(Qt::PreciseTimer);
    auto Proc = std::make_shared<TTimerProc>(std::move(TimerFunc));
    QObject::connect(T, &QTimer::timeout, T, [Proc] { Guarded([&] { (*Proc)(); }); });
    FTimers[H] = T;
    T->start(std::max(0, Interval));
    return H;
  }
  bool DestroyTimer(TFmxHandle Timer) override {
    auto It = FTimers.find(Timer);
    if (It == FTimers.end()) return false;
    QTimer* T = It->second;
    FTimers.erase(It);
    T->stop();
    // It may be destroyed from its own callback: deleted once that has returned.
    T->deleteLater();
    return true;
  }
  double GetTick() override { return double(ClockTicks64()) / 1000.0; }

 private:
  TFmxHandle FNext = 1;
  std::map<TFmxHandle, QTimer*> FTimers;
};

class TMouseServiceQt : public TInterfacedObject, public IFMXMouseService {
 public:
  TPointF GetMousePos() override {
    const QPoint P = QCursor::pos();
    return TPointF(float(P.x()), float(P.y()));
  }
};

TDisplay DisplayOf(QScreen* S, int32_t Index) {
  TDisplay D;
  D.Index = Index;
  D.Primary = S == QGuiApplication::primaryScreen();
  D.Bounds = LRect(S->geometry());
  D.WorkArea = LRect(S->availableGeometry());
  D.Scale = float(S->devicePixelRatio());
  D.RefreshRate = S->refreshRate() > 0 ? float(S->refreshRate()) : 60.0f;
  D.Name = LStr(S->name());
  D.Manufacturer = LStr(S->manufacturer());
  D.SerialNumber = LStr(S->serialNumber());
  return D;
}

class TMultiDisplayServiceQt : public TInterfacedObject, public IFMXMultiDisplayService {
 public:
  int32_t GetDisplayCount() override { return int32_t(QGuiApplication::screens().size()); }
  TDisplay GetDisplay(int32_t Index) override {
    const QList<QScreen*> L = QGuiApplication::screens();
    if (Index < 0 || Index >= int32_t(L.size())) throw Exception(u"No display of that index");
    return DisplayOf(L[Index], Index);
  }
};

// The clipboard's formats go out and come in by the MIME mapping of FMX.MimeFormats.Qt.
class TClipboardServiceQt : public TInterfacedObject, public IFMXClipboardService {
 public:
  String GetClipboard() override {
    const QMimeData* M = QGuiApplication::clipboard()->mimeData();
    if (!M) return String();
    if (M->hasText()) return LStr(M->text());
    const QString Utf8 = QStringLiteral("text/plain;charset=utf-8");
    if (M->hasFormat(Utf8)) return LStr(QString::fromUtf8(M->data(Utf8)));
    return String();
  }
  void SetClipboard(const String& Value) override {
    QMimeData* M = OwnCopy();
    M->setText(QStr(Value));
    Put(M);
  }
  bool HasFormat(const String& AFormat) override {
    return HasMimeFormat(QGuiApplication::clipboard()->mimeData(), AFormat);
  }
  bool GetFormat(const String& AFormat, TBytes& Data) override {
    return GetMimeFormat(QGuiApplication::clipboard()->mimeData(), AFormat, Data);
  }
  void SetFormat(const String& AFormat, const TBytes& Data) override {
    QMimeData* M = OwnCopy();
    SetMimeFormat(M, AFormat, Data);
    Put(M);
  }
  void SetFormats(const std::vector<std::pair<String, TBytes>>& Formats) override {
    auto* M = new QMimeData();
    for (const auto& [Name, Data] : Formats) SetMimeFormat(M, Name, Data);
    Put(M);
  }

 private:
  // A copy of what this service put on the clipboard (nothing of another's), to add to.
  QMimeData* OwnCopy() const {
    auto* Out = new QMimeData();
    const QMimeData* M = QGuiApplication::clipboard()->mimeData();
    if (M && M == FLast)
      for (const QString& T : M->formats()) Out->setData(T, M->data(T));
    return Out;
  }
  void Put(QMimeData* M) {
    QGuiApplication::clipboard()->setMimeData(M);
    FLast = M;
  }
  // What this service put there last; compared, never used (the clipboard owns it).
  const QMimeData* FLast = nullptr;
};

Qt::CursorShape ShapeOf(TCursor C) {
  switch (C) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait: return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag: return Qt::DragMoveCursor;
    case crNoDrop:
    case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

class TCursorServiceQt : public TInterfacedObject, public IFMXCursorService {
 public:
  explicit TCursorServiceQt(THostWindows* AWindows) : FWindows(AWindows) {}
  void SetCursor(TCursor ACursor) override {
    FCursor = ACursor;
    FWindows->Cursor = ShapeOf(ACursor);
    FWindows->CursorSet = true;
    for (auto& [F, W] : FWindows->ByForm) W->setCursor(FWindows->Cursor);
  }
  TCursor GetCursor() override { return FCursor; }

 private:
  THostWindows* FWindows;
  TCursor FCursor = crDefault;
};

// The application's font, as the desktop's settings (or fontconfig's default family) gave
// it to Qt: the family actually used, which an alias such as "Sans Serif" names.
class TSystemFontServiceQt : public TInterfacedObject, public IFMXSystemFontService {
 public:
  String GetDefaultFontFamilyName() override { return LStr(QFontInfo(QApplication::font()).family()); }
  float GetDefaultFontSize() override { return float(QFontInfo(QApplication::font()).pointSizeF()); }
};

// The sizes of the desktop controls.
class TDefaultMetricsServiceQt : public TInterfacedObject, public IFMXDefaultMetricsService {
 public:
  bool SupportsDefaultSize(TComponentKind) const override { return true; }
  TSize GetDefaultSize(TComponentKind AComponent) const override {
    switch (AComponent) {
      case TComponentKind::Button: return TSize(80, 22);
      case TComponentKind::Label: return TSize(120, 17);
      case TComponentKind::Edit: return TSize(100, 22);
      case TComponentKind::ScrollBar: return TSize(18, 18);
      case TComponentKind::ListBoxItem: return TSize(19, 19);
      case TComponentKind::RadioButton:
      case TComponentKind::CheckBox: return TSize(120, 19);
      case TComponentKind::Calendar: return TSize(180, 160);
    }
    return TSize(0, 0);
  }
};

class TDeviceBehaviorQt : public TInterfacedObject, public IDeviceBehavior {
 public:
  TDeviceClass GetDeviceClass(TFmxObject*) override { return TDeviceClass::Desktop; }
  TOSPlatform GetOSPlatform(TFmxObject*) override { return TOSPlatform::Linux; }
  TDeviceDisplayMetrics GetDisplayMetrics(TFmxObject*) override {
    TDeviceDisplayMetrics M;
    QScreen* S = QGuiApplication::primaryScreen();
    if (!S) {
      M.PhysicalScreenSize = M.LogicalScreenSize = TSize(1920, 1080);
      M.AspectRatio = 1920.0f / 1080.0f;
      return M;
    }
    const QRect G = S->geometry();
    const qreal R = S->devicePixelRatio();
    M.LogicalScreenSize = TSize(G.width(), G.height());
    M.PhysicalScreenSize = TSize(int32_t(std::lround(G.width() * R)), int32_t(std::lround(G.height() * R)));
    M.AspectRatio = G.height() > 0 ? float(G.width()) / float(G.height()) : 1;
    M.PixelsPerInch = int32_t(std::lround(S->logicalDotsPerInch() * R));
    M.ScreenScale = float(R);
    return M;
  }
};

// "Text|*.txt|All|*" as Qt's "Text (*.txt);;All (*)"; patterns in one entry may be split by
// ";" as on Windows.
QString QtFilter(const String& AFilter) {
  const QStringList Parts = QStr(AFilter).split(QLatin1Char('|'));
  QStringList Out;
  for (qsizetype I = 0; I + 1 < Parts.size(); I += 2) {
    QString Patterns = Parts[I + 1];
    Patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    Out << Parts[I] + QStringLiteral(" (") + Patterns.simplified() + QLatin1Char(')');
  }
  return Out.join(QStringLiteral(";;"));
}

class TDialogServiceQt : public TInterfacedObject, public IFMXDialogService {
 public:
  bool DialogOpenFiles(const String& ATitle, const String& AInitialDir, const String& AFilter, bool AMultiSelect,
                       std::vector<String>& AFiles) override {
    QFileDialog D(QApplication::activeWindow(), QStr(ATitle), QStr(AInitialDir), QtFilter(AFilter));
    D.setOption(QFileDialog::DontUseNativeDialog);
    D.setAcceptMode(QFileDialog::AcceptOpen);
    D.setFileMode(AMultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (D.exec() != QDialog::Accepted) return false;
    AFiles.clear();
    for (const QString& F : D.selectedFiles()) AFiles.push_back(LStr(F));
    return !AFiles.empty();
  }
  bool DialogSaveFile(const String& ATitle, const String& AInitialDir, const String& AFilter,
                      const String& ADefaultName, String& AFileName) override {
    QFileDialog D(QApplication::activeWindow(), QStr(ATitle), QStr(AInitialDir), QtFilter(AFilter));
    D.setOption(QFileDialog::DontUseNativeDialog);
    D.setAcceptMode(QFileDialog::AcceptSave);
    D.setFileMode(QFileDialog::AnyFile);
    if (!ADefaultName.empty()) D.selectFile(QStr(ADefaultName));
    if (D.exec() != QDialog::Accepted || D.selectedFiles().isEmpty()) return false;
    AFileName = LStr(D.selectedFiles().front());
    return true;
  }
  bool SelectDirectory(const String& ACaption, const String& ARoot, String& ADirectory) override {
    QFileDialog D(QApplication::activeWindow(), QStr(ACaption), QStr(ADirectory.empty() ? ARoot : ADirectory));
    D.setOption(QFileDialog::DontUseNativeDialog);
    D.setOption(QFileDialog::ShowDirsOnly);
    D.setFileMode(QFileDialog::Directory);
    if (D.exec() != QDialog::Accepted || D.selectedFiles().isEmpty()) return false;
    ADirectory = LStr(D.selectedFiles().front());
    return true;
  }
};

// The property of a native surface's window that names the form it lies over.
const char* const SurfaceFormProperty = "lmrSurfaceForm";

class TNativeSurfaceQt : public TInterfacedObject, public INativeSurface {
 public:
  // Over a host window (AHost, client coordinates) or on its own (screen coordinates).
  TNativeSurfaceQt(QWidget* AHost, const TRectF& ABounds, TCommonCustomForm* AForm = nullptr) {
    FWindow = new QWindow();
    // The host's event filter hands the window's input on with the form that owns it.
    if (AForm) FWindow->setProperty(SurfaceFormProperty, QVariant::fromValue(static_cast<void*>(AForm)));
    if (AHost) {
      FContainer = QWidget::createWindowContainer(FWindow, AHost);
      FContained = true;
      FContainer->setAttribute(Qt::WA_TransparentForMouseEvents);
      FContainer->setFocusPolicy(Qt::NoFocus);
    } else {
      FWindow->setFlags(Qt::Window | Qt::FramelessWindowHint);
    }
    SetBounds(ABounds);
  }
  ~TNativeSurfaceQt() override {
    // A container (and the window in it) went with its host window when that went first.
    if (FContained)
      delete FContainer.data();
    else
      delete FWindow.data();
  }
  void SetBounds(const TRectF& ARect) override {
    FBounds = ARect;
    const QRect Q = OuterQRect(ARect);
    if (FContainer) {
      FContainer->setGeometry(Q);
      // The container passes its size on to the window only at its next resize event (once
      // shown): a swap chain made before that would take Qt's default size of the window.
      if (FWindow) FWindow->resize(Q.size());
    } else if (FWindow)
      FWindow->setGeometry(Q);
  }
  TRectF GetBounds() override { return FBounds; }
  void SetVisible(bool AVisible) override {
    FVisible = AVisible;
    if (FContainer)
      FContainer->setVisible(AVisible);
    else if (FWindow)
      FWindow->setVisible(AVisible);
  }
  bool GetVisible() override { return FVisible; }
  float GetScale() override { return FWindow ? float(FWindow->devicePixelRatio()) : 1.0f; }
  uint64_t GetX11WindowId() override {
    if (!FWindow || QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
    return uint64_t(FWindow->winId());
  }
  // Qt restacks and masks a window in a container only in its own books (the X windows keep
  // their order and shape), so these go to the server directly.
  void BringToFront() override {
    if (FContainer) FContainer->raise();
    if (FWindow) {
      FWindow->raise();
      osx11::RaiseWindow(GetX11WindowId());
    }
  }
  void SetMask(const TRect& ARect) override {
    if (!FWindow) return;
    const qreal S = FWindow->devicePixelRatio();
    osx11::SetBoundingShape(GetX11WindowId(), int32_t(std::lround(ARect.Left * S)), int32_t(std::lround(ARect.Top * S)),
                            int32_t(std::lround((ARect.Right - ARect.Left) * S)),
                            int32_t(std::lround((ARect.Bottom - ARect.Top) * S)));
  }
  void ClearMask() override { osx11::ClearBoundingShape(GetX11WindowId()); }
  void SetTitle(const String& ATitle) override {
    if (FWindow) FWindow->setTitle(QStr(ATitle));
  }
  String GetTitle() override { return FWindow ? LStr(FWindow->title()) : String(); }
  void SetInputTransparent(bool AValue) override {
    if (FWindow) FWindow->setFlag(Qt::WindowTransparentForInput, AValue);
  }
  bool GetInputTransparent() override { return FWindow && FWindow->flags().testFlag(Qt::WindowTransparentForInput); }

 private:
  QPointer<QWindow> FWindow;
  QPointer<QWidget> FContainer;
  bool FContained = false;
  TRectF FBounds;
  bool FVisible = false;
};

// Restacking: Qt raises a top-level window with a configure request of stack mode Above, which
// neither moves nor activates it, so raising the list from its last window to its first leaves
// the first on top and each directly below the one before it. The window to activate then gets
// the input focus only: activating through the window service would raise it again, out of the
// order just made (above its own layered companion).
class TWindowStackServiceQt : public TInterfacedObject, public IFMXWindowStackService {
 public:
  explicit TWindowStackServiceQt(THostWindows* AWindows) : FWindows(AWindows) {}
  void RestackForms(const std::vector<TCommonCustomForm*>& TopFirst, TCommonCustomForm* Activate) override {
    // Only X11 lets a client stack and activate its windows (the offscreen platform has no
    // stacking, Wayland leaves both to the compositor).
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    for (auto It = TopFirst.rbegin(); It != TopFirst.rend(); ++It) {
      auto W = FWindows->ByForm.find(*It);
      if (W == FWindows->ByForm.end()) continue;
      W->second->winId();
      W->second->raise();
    }
    if (auto* X = qApp->nativeInterface<QNativeInterface::QX11Application>(); X && X->connection())
      xcb_flush(X->connection());
    if (!Activate) return;
    // The active window is not asked again: each activation the window system reports makes
    // the program restack.
    auto W = FWindows->ByForm.find(Activate);
    if (W != FWindows->ByForm.end() && QApplication::activeWindow() != W->second) W->second->activateWindow();
  }

 private:
  THostWindows* FWindows;
};

// Layered windows: the picture becomes the whole content of the form's window, painted with
// its alpha. A compositing manager blends it with what lies below; without one the window is
// shaped to the pixels of alpha 128 and more (hard edges), which is logged once.
class TLayeredWindowServiceQt : public TInterfacedObject, public IFMXLayeredWindowService {
 public:
  explicit TLayeredWindowServiceQt(THostWindows* AWindows) : FWindows(AWindows) {}
  void UpdateLayeredWindow(uint64_t Window, int32_t Width, int32_t Height, const void* Bits, int32_t Pitch) override {
    if (Width <= 0 || Height <= 0 || !Bits || Pitch < Width * 4) return;
    QImage Img =
        QImage(static_cast<const uchar*>(Bits), Width, Height, Pitch, QImage::Format_ARGB32_Premultiplied).copy();
    if (IsMainThread()) {
      Apply(Window, Img);
      return;
    }
    Ref<TLayeredWindowServiceQt> Self(this);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [Self, Window, Img] { Self->Apply(Window, Img); }, Qt::QueuedConnection);
  }
  // The host is going: pictures still queued find no windows.
  void Detach() { FWindows = nullptr; }

  // The one-bit shape of a picture: its pixels of alpha 128 and more.
  static QRegion ShapeOf(const QImage& Img) {
    QImage Mask(Img.size(), QImage::Format_MonoLSB);
    // Index 1 is colour 1 (black): the pixels the region holds.
    Mask.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    Mask.fill(0);
    for (int Y = 0; Y < Img.height(); ++Y) {
      const QRgb* Row = reinterpret_cast<const QRgb*>(Img.constScanLine(Y));
      for (int X = 0; X < Img.width(); ++X)
        if (qAlpha(Row[X]) >= 128) Mask.setPixel(X, Y, 1);
    }
    return QRegion(QBitmap::fromImage(Mask));
  }

 private:
  void Apply(uint64_t Window, const QImage& Img) {
    if (!FWindows) return;
    for (auto& [F, W] : FWindows->ByForm) {
      if (uint64_t(W->internalWinId()) != Window) continue;
      W->Layered = Img;
      const qreal S = W->devicePixelRatioF();
      const QSize Logical(int(std::lround(Img.width() / S)), int(std::lround(Img.height() / S)));
      if (W->size() != Logical) W->resize(Logical);
      if (!osx11::CompositorRunning()) {
        if (!FLogged) {
          FLogged = true;
          std::fputs("No compositing manager: layered windows are shaped to their opaque pixels\n", stderr);
        }
        W->setMask(S == 1 ? ShapeOf(Img) : ShapeOf(Img.scaled(Logical)));
      } else {
        W->clearMask();
      }
      W->update();
      return;
    }
  }

  THostWindows* FWindows;
  bool FLogged = false;
};

class TNativeSurfaceServiceQt : public TInterfacedObject, public IFMXNativeSurfaceService {
 public:
  explicit TNativeSurfaceServiceQt(THostWindows* AWindows) : FWindows(AWindows) {}
  Ref<INativeSurface> CreateSurfaceOver(TControl* AControl) override {
    auto* Form = dynamic_cast<TCommonCustomForm*>(AControl ? AControl->Root() : nullptr);
    if (!Form) throw Exception(u"The control is on no form");
    Form->HandleNeeded();
    auto It = FWindows->ByForm.find(Form);
    if (It == FWindows->ByForm.end()) throw Exception(u"No window for the form");
    return Ref<INativeSurface>(new TNativeSurfaceQt(It->second, AControl->AbsoluteRect(), Form));
  }
  Ref<INativeSurface> CreateOutputSurface(const TRectF& AScreenRect) override {
    return Ref<INativeSurface>(new TNativeSurfaceQt(nullptr, AScreenRect));
  }

 private:
  THostWindows* FWindows;
};

class TEventFilterServiceQt : public TInterfacedObject, public IFMXEventFilterService {
 public:
  int32_t AddEventFilter(THostEventFilter AFilter) override { return Filters.Add(std::move(AFilter)); }
  void RemoveEventFilter(int32_t Id) override { Filters.Remove(Id); }
  TEventFilterList Filters;
};

// The mouse part of a host event from Qt's (presses, double clicks, releases, moves, wheels,
// leaving); false for other events.
bool MouseEventOf(QEvent* E, THostEvent& H) {
  switch (E->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
      auto* M = static_cast<QMouseEvent*>(E);
      H.Kind = E->type() == QEvent::MouseButtonRelease ? THostEventKind::MouseUp
               : E->type() == QEvent::MouseMove        ? THostEventKind::MouseMove
                                                       : THostEventKind::MouseDown;
      if (!ButtonOf(M->button(), H.Button)) {
        if (M->button() == Qt::BackButton) H.XButton = 1;
        if (M->button() == Qt::ForwardButton) H.XButton = 2;
      }
      H.Shift = ShiftOf(M->modifiers(), M->buttons());
      if (E->type() == QEvent::MouseButtonDblClick) H.Shift.Include(ssDouble);
      H.ScreenPos = TPointF(float(M->globalPosition().x()), float(M->globalPosition().y()));
      break;
    }
    case QEvent::Wheel: {
      auto* M = static_cast<QWheelEvent*>(E);
      H.Kind = THostEventKind::MouseWheel;
      H.Horizontal = M->angleDelta().y() == 0 && M->angleDelta().x() != 0;
      H.WheelDelta = M->angleDelta().y() != 0 ? M->angleDelta().y() : M->angleDelta().x();
      H.Shift = ShiftOf(M->modifiers(), M->buttons());
      if (H.Horizontal) H.Shift.Include(ssHorizontal);
      H.ScreenPos = TPointF(float(M->globalPosition().x()), float(M->globalPosition().y()));
      break;
    }
    case QEvent::Leave: H.Kind = THostEventKind::MouseLeave; break;
    default: return false;
  }
  return true;
}

// Runs the host windows' input through the event filter service before the windows see it.
class TApplicationEventFilter : public QObject {
 public:
  TApplicationEventFilter(TEventFilterServiceQt* AService, THostWindows* AWindows)
      : FService(AService), FWindows(AWindows) {}

 protected:
  bool eventFilter(QObject* Watched, QEvent* E) override {
    if (FService->Filters.Count() == 0) return false;
    if (E->type() == QEvent::ApplicationStateChange && Watched == QCoreApplication::instance()) {
      TellApplicationState(static_cast<QApplicationStateChangeEvent*>(E)->applicationState());
      return false;
    }
    if (auto* Surface = qobject_cast<QWindow*>(Watched)) return SurfaceEvent(Surface, E);
    auto* W = dynamic_cast<THostWidget*>(Watched);
    if (!W || !W->Form) return false;
    THostEvent H;
    H.Form = W->Form;
    switch (E->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::Leave: MouseEventOf(E, H); break;
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* K = static_cast<QKeyEvent*>(E);
        H.Kind = E->type() == QEvent::KeyPress ? THostEventKind::KeyDown : THostEventKind::KeyUp;
        H.Key = WindowsKey(K->key(), K->modifiers());
        // A release types nothing.
        const String Typed = E->type() == QEvent::KeyPress ? TypedUnits(K) : String();
        H.KeyChar = Typed.empty() ? 0 : Typed.front();
        H.Shift = ShiftOf(K->modifiers());
        break;
      }
      case QEvent::WindowActivate: H.Kind = THostEventKind::Activate; break;
      case QEvent::WindowDeactivate: H.Kind = THostEventKind::Deactivate; break;
      default: return false;
    }
    WriteHostMessage(H, float(W->devicePixelRatioF()));
    bool Handled = false;
    Guarded([&] { Handled = FService->Filters.Dispatch(H); });
    if (Handled && H.Redispatch && H.Kind == THostEventKind::MouseDown) Redispatch(static_cast<QMouseEvent*>(E));
    // Activation is told, never stopped: the form keeps its own state of activation.
    if (H.Kind == THostEventKind::Activate || H.Kind == THostEventKind::Deactivate) return false;
    return Handled;
  }

  // The mouse input of a native surface's window over a form, as the form's own (the
  // surface's window is the GPU output's; nothing else handles its input).
  bool SurfaceEvent(QWindow* Surface, QEvent* E) {
    const QVariant V = Surface->property(SurfaceFormProperty);
    if (!V.isValid()) return false;
    auto* Form = static_cast<TCommonCustomForm*>(V.value<void*>());
    // A surface outliving its form's window (deleted later) hands nothing on.
    if (!FWindows->ByForm.count(Form)) return false;
    THostEvent H;
    H.Form = Form;
    if (!MouseEventOf(E, H)) return false;
    WriteHostMessage(H, float(Surface->devicePixelRatio()));
    bool Handled = false;
    Guarded([&] { Handled = FService->Filters.Dispatch(H); });
    return Handled;
  }

  // The application gained or lost the focus: each visible host window is told, as Windows
  // sends WM_ACTIVATEAPP to each top-level window.
  void TellApplicationState(Qt::ApplicationState State) {
    const bool Active = State == Qt::ApplicationActive;
    std::vector<QPointer<QWidget>> Windows;
    for (QWidget* T : QApplication::topLevelWidgets())
      if (dynamic_cast<THostWidget*>(T) && T->isVisible()) Windows.emplace_back(T);
    for (const QPointer<QWidget>& T : Windows) {
      auto* W = dynamic_cast<THostWidget*>(T.data());
      if (!W || !W->Form) continue;
      THostEvent H;
      H.Form = W->Form;
      H.Kind = Active ? THostEventKind::AppActivate : THostEventKind::AppDeactivate;
      WriteHostMessage(H, float(W->devicePixelRatioF()));
      Guarded([&] { FService->Filters.Dispatch(H); });
    }
  }

  // The press again, queued, to the host window under the mouse when it runs.
  void Redispatch(const QMouseEvent* E) {
    const QEvent::Type Type = E->type();
    const QPointF Global = E->globalPosition();
    const Qt::MouseButton Button = E->button();
    const Qt::MouseButtons Buttons = E->buttons();
    const Qt::KeyboardModifiers Mods = E->modifiers();
    QMetaObject::invokeMethod(
        this,
        [=] {
          QWidget* Under = QApplication::widgetAt(Global.toPoint());
          auto* Target = Under ? dynamic_cast<THostWidget*>(Under->window()) : nullptr;
          if (!Target || !Target->Form) return;
          QMouseEvent Again(Type, Target->mapFromGlobal(Global), Global, Button, Buttons, Mods);
          QApplication::sendEvent(Target, &Again);
        },
        Qt::QueuedConnection);
  }

 private:
  TEventFilterServiceQt* FService;
  THostWindows* FWindows;
};

// The input of the host windows on its way from the window system to the forms. Qt hands a
// window its key events one by one, each to the end before it looks at the next, so nothing
// would tell a form that more keys are already waiting (a burst of typing) while it handles
// one. So the key presses and releases the window system sends to a host window are taken out
// here and handed on, in their order, from an event posted per item: every key of a burst is
// taken before the first is handed on, and PendingKeyDowns counts the presses still waiting.
// While anything waits, the mouse, the wheel and the input method's text of the host windows
// queue behind it, so that the order of the input stays as it was. Events sent to a host
// widget itself (not through its window) pass at once, as before.
class THostInputQueue : public QObject {
 public:
  explicit THostInputQueue(THostWindows* AWindows) : FWindows(AWindows), FDeliverType(QEvent::registerEventType()) {}
  ~THostInputQueue() override {
    for (TItem& I : FItems) delete I.Event;
  }
  // Read by the input queue service, from any thread.
  const std::shared_ptr<std::atomic<int32_t>>& PendingKeyDowns() const { return FPendingKeyDowns; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* E) override {
    if (E == FDelivering) return false;
    const QEvent::Type T = E->type();
    const bool Key = T == QEvent::KeyPress || T == QEvent::KeyRelease;
    if (!Key && FItems.empty()) return false;
    QObject* Target = nullptr;
    if (auto* W = qobject_cast<QWindow*>(Watched)) {
      const bool Pointer = T == QEvent::MouseButtonPress || T == QEvent::MouseButtonRelease ||
                           T == QEvent::MouseButtonDblClick || T == QEvent::MouseMove || T == QEvent::Wheel;
      if ((Key || Pointer) && IsHostWindow(W)) Target = W;
    } else if (T == QEvent::InputMethod && !FItems.empty() && IsHostWidget(Watched)) {
      Target = Watched;
    }
    if (Target == nullptr) return false;
    const bool Press = T == QEvent::KeyPress;
    FItems.push_back(TItem{QPointer<QObject>(Target), E->clone(), Press});
    if (Press) FPendingKeyDowns->fetch_add(1, std::memory_order_acq_rel);
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(FDeliverType)));
    return true;
  }
  bool event(QEvent* E) override {
    if (E->type() != FDeliverType) return QObject::event(E);
    if (FItems.empty()) return true;
    TItem I = FItems.front();
    FItems.pop_front();
    if (I.Press) FPendingKeyDowns->fetch_sub(1, std::memory_order_acq_rel);
    std::unique_ptr<QEvent> Owned(I.Event);
    if (I.Target) {
      QEvent* Outer = FDelivering;
      FDelivering = I.Event;
      QCoreApplication::sendEvent(I.Target, I.Event);
      FDelivering = Outer;
    }
    return true;
  }

 private:
  struct TItem {
    QPointer<QObject> Target;
    QEvent* Event;
    bool Press;
  };
  bool IsHostWindow(QWindow* W) const {
    for (const auto& [F, Widget] : FWindows->ByForm)
      if (Widget->windowHandle() == W) return true;
    return false;
  }
  bool IsHostWidget(QObject* O) const {
    for (const auto& [F, Widget] : FWindows->ByForm)
      if (Widget == O) return true;
    return false;
  }

  THostWindows* FWindows;
  const int FDeliverType;
  std::deque<TItem> FItems;
  std::shared_ptr<std::atomic<int32_t>> FPendingKeyDowns = std::make_shared<std::atomic<int32_t>>(0);
  QEvent* FDelivering = nullptr;
};

class TInputQueueServiceQt : public TInterfacedObject, public IFMXInputQueueService {
 public:
  explicit TInputQueueServiceQt(std::shared_ptr<std::atomic<int32_t>> ACount) : FCount(std::move(ACount)) {}
  int32_t PendingKeyDowns() override { return FCount->load(std::memory_order_acquire); }

 private:
  std::shared_ptr<std::atomic<int32_t>> FCount;
};

struct THostState {
  THostWindows Windows;
  std::unique_ptr<TPrinterServiceQt> Printer;
  std::shared_ptr<TWakeTarget> Wake = std::make_shared<TWakeTarget>();
  std::unique_ptr<TWakeReceiver> WakeReceiver;
  TWakeMainThreadProc PreviousWake;
  TWakeMainThreadProc PreviousReset;
  Ref<TApplicationServiceQt> App;
  Ref<TWindowServiceQt> WindowService;
  Ref<TTimerServiceQt> Timers;
  Ref<TMouseServiceQt> Mouse;
  Ref<TMultiDisplayServiceQt> Displays;
  Ref<TClipboardServiceQt> Clipboard;
  Ref<TCursorServiceQt> Cursor;
  Ref<TDefaultMetricsServiceQt> Metrics;
  Ref<TSystemFontServiceQt> Fonts;
  Ref<TDeviceBehaviorQt> Device;
  Ref<TDialogServiceQt> Dialogs;
  Ref<TNativeSurfaceServiceQt> Surfaces;
  Ref<TEventFilterServiceQt> EventFilter;
  Ref<TDragDropServiceQt> DragDrop;
  Ref<TLayeredWindowServiceQt> Layered;
  Ref<TWindowStackServiceQt> Stack;
  std::unique_ptr<TApplicationEventFilter> AppFilter;
  std::unique_ptr<THostInputQueue> InputQueue;
  Ref<TInputQueueServiceQt> InputQueueService;
  int32_t FocusChangingId = 0;  // the subscription to TFormChangingFocusControl
};

}  // namespace fmx_qt_detail

using namespace fmx_qt_detail;

namespace {

// The desktop palette's roles over the fixed defaults of the system colours (the editors'
// selection colours, the GDI colours that name a system colour).
void FillSystemColorsFromPalette() {
  const QPalette P = QApplication::palette();
  auto Set = [](int Index, const QColor& C) {
    SetSysColor(Index, TColor(C.red()) | TColor(C.green()) << 8 | TColor(C.blue()) << 16);
  };
  Set(COLOR_HIGHLIGHT, P.color(QPalette::Active, QPalette::Highlight));
  Set(COLOR_HIGHLIGHTTEXT, P.color(QPalette::Active, QPalette::HighlightedText));
  Set(COLOR_WINDOW, P.color(QPalette::Active, QPalette::Base));
  Set(COLOR_WINDOWTEXT, P.color(QPalette::Active, QPalette::Text));
  Set(COLOR_BTNFACE, P.color(QPalette::Active, QPalette::Button));
  Set(COLOR_MENU, P.color(QPalette::Active, QPalette::Window));
  Set(COLOR_BTNTEXT, P.color(QPalette::Active, QPalette::ButtonText));
  Set(COLOR_MENUTEXT, P.color(QPalette::Active, QPalette::WindowText));
  Set(COLOR_GRAYTEXT, P.color(QPalette::Disabled, QPalette::Text));
  Set(COLOR_INFOBK, P.color(QPalette::Active, QPalette::ToolTipBase));
  Set(COLOR_INFOTEXT, P.color(QPalette::Active, QPalette::ToolTipText));
}

}  // namespace

TPlatformLinux::TPlatformLinux() {
  if (!QApplication::instance()) throw Exception(u"The Qt host needs a QApplication");
  FillSystemColorsFromPalette();
  FState = std::make_shared<THostState>();
  THostState& S = *FState;
  S.App = new TApplicationServiceQt();
  S.WindowService = new TWindowServiceQt(&S.Windows);
  S.Timers = new TTimerServiceQt();
  S.Mouse = new TMouseServiceQt();
  S.Displays = new TMultiDisplayServiceQt();
  S.Clipboard = new TClipboardServiceQt();
  S.Cursor = new TCursorServiceQt(&S.Windows);
  S.Metrics = new TDefaultMetricsServiceQt();
  S.Fonts = new TSystemFontServiceQt();
  S.Device = new TDeviceBehaviorQt();
  S.Dialogs = new TDialogServiceQt();
  S.Surfaces = new TNativeSurfaceServiceQt(&S.Windows);
  S.EventFilter = new TEventFilterServiceQt();
  S.DragDrop = new TDragDropServiceQt();
  TPlatformServices& P = TPlatformServices::Current();
  P.AddPlatformService<IFMXApplicationService>(S.App);
  P.AddPlatformService<IFMXWindowService>(S.WindowService);
  P.AddPlatformService<IFMXTimerService>(S.Timers);
  P.AddPlatformService<IFMXMouseService>(S.Mouse);
  P.AddPlatformService<IFMXMultiDisplayService>(S.Displays);
  P.AddPlatformService<IFMXClipboardService>(S.Clipboard);
  P.AddPlatformService<IFMXCursorService>(S.Cursor);
  P.AddPlatformService<IFMXDefaultMetricsService>(S.Metrics);
  P.AddPlatformService<IFMXSystemFontService>(S.Fonts);
  P.AddPlatformService<IDeviceBehavior>(S.Device);
  P.AddPlatformService<IFMXDialogService>(S.Dialogs);
  P.AddPlatformService<IFMXNativeSurfaceService>(S.Surfaces);
  P.AddPlatformService<IFMXEventFilterService>(S.EventFilter);
  P.AddPlatformService<IFMXDragDropService>(S.DragDrop);
  S.Layered = new TLayeredWindowServiceQt(&S.Windows);
  P.AddPlatformService<IFMXLayeredWindowService>(S.Layered);
  S.Stack = new TWindowStackServiceQt(&S.Windows);
  P.AddPlatformService<IFMXWindowStackService>(S.Stack);
  S.Printer = std::make_unique<TPrinterServiceQt>();
  S.AppFilter = std::make_unique<TApplicationEventFilter>(S.EventFilter.get(), &S.Windows);
  QCoreApplication::instance()->installEventFilter(S.AppFilter.get());
  // Installed after the filter service's, so it sees the windows' input first: what it takes
  // passes the event filters when it is handed on.
  S.InputQueue = std::make_unique<THostInputQueue>(&S.Windows);
  QCoreApplication::instance()->installEventFilter(S.InputQueue.get());
  S.InputQueueService = new TInputQueueServiceQt(S.InputQueue->PendingKeyDowns());
  P.AddPlatformService<IFMXInputQueueService>(S.InputQueueService);
  // Before the focus moves inside a form whose window has the keyboard, a composition still
  // open in the input method is committed to the control that has it, as Qt does when the
  // focus moves between its own widgets; the input method sends the text at once, while
  // that control still has the focus (and the control commits on leaving whatever the input
  // method left it).
  S.FocusChangingId = TMessageManager::DefaultManager().SubscribeToMessage<TFormChangingFocusControl>(
      [Windows = &S.Windows](TObject* Sender, TMessageBase* M) {
        auto* F = dynamic_cast<TCommonCustomForm*>(Sender);
        auto It = F ? Windows->ByForm.find(F) : Windows->ByForm.end();
        if (It == Windows->ByForm.end() || QApplication::focusWidget() != It->second) return;
        IControl* Previous = static_cast<TFormChangingFocusControl*>(M)->PreviousFocusedControl();
        auto* Input = Previous ? dynamic_cast<ITextInput*>(Previous->GetObject()) : nullptr;
        TTextService* Service = Input ? Input->GetTextService() : nullptr;
        if (Service && Service->HasMarkedText()) QGuiApplication::inputMethod()->commit();
      });

  S.WakeReceiver = std::make_unique<TWakeReceiver>();
  S.Wake->FReceiver = S.WakeReceiver.get();
  // Chains the hooks set before: taken out, then put back behind ours. A call queued in
  // between is served by the wake-up below.
  std::shared_ptr<TWakeTarget> Target = S.Wake;
  S.PreviousReset = SetSyncResetHook(nullptr);
  SetSyncResetHook([Target, Prev = S.PreviousReset]() {
    Target->FPosted.store(false, std::memory_order_release);
    if (Prev) Prev();
  });
  S.PreviousWake = SetWakeMainThread(nullptr);
  SetWakeMainThread([Target, Prev = S.PreviousWake]() {
    Target->Wake();
    if (Prev) Prev();
  });
  if (S.PreviousWake) S.PreviousWake();
  // Calls queued before the hook was there are served by the first turn of the loop.
  Target->Wake();
}

TPlatformLinux::~TPlatformLinux() {
  THostState& S = *FState;
  SetWakeMainThread(S.PreviousWake);
  SetSyncResetHook(S.PreviousReset);
  {
    std::lock_guard<std::mutex> G(S.Wake->FLock);
    S.Wake->FReceiver = nullptr;
  }
  S.WakeReceiver.reset();
  QCoreApplication::instance()->removeEventFilter(S.InputQueue.get());
  S.InputQueue.reset();
  QCoreApplication::instance()->removeEventFilter(S.AppFilter.get());
  S.AppFilter.reset();
  TMessageManager::DefaultManager().Unsubscribe<TFormChangingFocusControl>(S.FocusChangingId);
  S.Printer.reset();
  TPlatformServices& P = TPlatformServices::Current();
  P.RemovePlatformService<IFMXLayeredWindowService>();
  S.Layered->Detach();
  P.RemovePlatformService<IFMXWindowStackService>();
  P.RemovePlatformService<IFMXApplicationService>();
  P.RemovePlatformService<IFMXWindowService>();
  P.RemovePlatformService<IFMXTimerService>();
  P.RemovePlatformService<IFMXMouseService>();
  P.RemovePlatformService<IFMXMultiDisplayService>();
  P.RemovePlatformService<IFMXClipboardService>();
  P.RemovePlatformService<IFMXCursorService>();
  P.RemovePlatformService<IFMXDefaultMetricsService>();
  P.RemovePlatformService<IFMXSystemFontService>();
  P.RemovePlatformService<IDeviceBehavior>();
  P.RemovePlatformService<IFMXDialogService>();
  P.RemovePlatformService<IFMXNativeSurfaceService>();
  P.RemovePlatformService<IFMXEventFilterService>();
  P.RemovePlatformService<IFMXDragDropService>();
  P.RemovePlatformService<IFMXInputQueueService>();
  for (auto& [F, W] : S.Windows.ByForm) delete W;
  S.Windows.ByForm.clear();
}

int64_t TPlatformLinux::WakeEventsPosted() const { return FState->Wake->FPostedCount.load(); }

void* TPlatformLinux::HostWidget(TCommonCustomForm* AForm) const {
  auto It = FState->Windows.ByForm.find(AForm);
  return It == FState->Windows.ByForm.end() ? nullptr : static_cast<QWidget*>(It->second);
}

void TPlatformLinux::SetResizeEndDelay(int32_t Ms) { FState->Windows.ResizeEndDelay = Ms; }
