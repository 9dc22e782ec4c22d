// Test support for the Qt host's tests: the host over the tests' QApplication, forms that
// log what the host hands them, and waits that run Qt's event loop.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.Platform.Linux.h"
#include "System.SysUtils.h"

namespace lmrtest {

inline std::string U8(const String& S) { return UTF16ToUTF8(S); }

// A form that logs the host's entry points ("down L 10,20 [ssDouble]", "key 116 0", ...).
class TLoggingForm : public TForm {
 public:
  using TForm::TForm;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override {
    Log.push_back("down " + Btn(Button) + " " + Pt(X, Y) + (Shift.Contains(ssDouble) ? " double" : ""));
    TForm::MouseDown(Button, Shift, X, Y);
  }
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override {
    Log.push_back("up " + Btn(Button) + " " + Pt(X, Y));
    TForm::MouseUp(Button, Shift, X, Y);
  }
  void MouseMove(TShiftState Shift, float X, float Y) override {
    if (LogMoves) Log.push_back("move " + Pt(X, Y));
    TForm::MouseMove(Shift, X, Y);
  }
  void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override {
    Log.push_back("wheel " + std::to_string(WheelDelta) + (Shift.Contains(ssCtrl) ? " ctrl" : ""));
    TForm::MouseWheel(Shift, WheelDelta, Handled);
  }
  void MouseLeave() override {
    Log.push_back("leave");
    TForm::MouseLeave();
  }
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override {
    Log.push_back("key " + std::to_string(Key) + " " + (KeyChar ? U8(String(1, KeyChar)) : std::string("0")));
    TForm::KeyDown(Key, KeyChar, Shift);
  }
  void KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override {
    Log.push_back("keyup " + std::to_string(Key));
    TForm::KeyUp(Key, KeyChar, Shift);
  }
  void StartWindowResize() override { Log.push_back("resize start"); }
  void EndWindowResize() override { Log.push_back("resize end"); }
  void PaintRects(const std::vector<TRectF>& Rects) override {
    ++Paints;
    TForm::PaintRects(Rects);
  }

  std::vector<std::string> Log;
  bool LogMoves = false;
  int32_t Paints = 0;

 private:
  static std::string Btn(TMouseButton B) { return B == mbLeft ? "L" : B == mbRight ? "R" : "M"; }
  static std::string Pt(float X, float Y) { return std::to_string(int(X)) + "," + std::to_string(int(Y)); }
};

// A focusable control that takes the input method's text.
class TTextProbe : public TLayout, public ITextInput {
 public:
  explicit TTextProbe(TComponent* AOwner) : TLayout(AOwner), Service(this) { SetCanFocus(true); }
  TTextService* GetTextService() override { return &Service; }
  void IMEStateUpdated() override { Marked.push_back(Service.MarkedText() + u"|" + IntToStr(Service.MarkedTextCursor())); }
  void CommitText(const String& AText) override { Text += AText; }
  TRectF GetSelectionRect() override { return TRectF(5, 2, 6, 18); }
  TTextService Service;
  std::vector<String> Marked;
  String Text;
};

// Runs Qt's event loop until Done answers true or TimeoutMs passes; the answer is Done's.
inline bool RunUntil(const std::function<bool()>& Done, int TimeoutMs = 5000) {
  QElapsedTimer T;
  T.start();
  while (!Done()) {
    if (T.elapsed() > TimeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

// The host for one test, with a form of 300 × 200 that it frees at the end.
class QtHostTest : public ::testing::Test {
 protected:
  void SetUp() override { Host = std::make_unique<TPlatformLinux>(); }
  void TearDown() override {
    for (TCommonCustomForm* F : Forms) delete F;
    Forms.clear();
    Host.reset();
    // The windows' deferred deletions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  TLoggingForm* NewForm(float Left = 40, float Top = 40) {
    auto* F = TCommonCustomForm::CreateNew<TLoggingForm>(nullptr);
    F->SetBoundsF(Left, Top, 300, 200);
    Forms.push_back(F);
    return F;
  }
  QWidget* Widget(TCommonCustomForm* F) const { return static_cast<QWidget*>(Host->HostWidget(F)); }
  // Shows F and waits until its window is exposed.
  QWidget* Shown(TCommonCustomForm* F) {
    F->Show();
    QWidget* W = Widget(F);
    EXPECT_TRUE(RunUntil([&] { return W->isVisible() && W->windowHandle() && W->windowHandle()->isExposed(); }));
    return W;
  }

  std::unique_ptr<TPlatformLinux> Host;
  std::vector<TCommonCustomForm*> Forms;
};

}  // namespace lmrtest
