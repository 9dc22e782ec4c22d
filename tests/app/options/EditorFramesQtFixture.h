// Test support for the editor frames the option pages use: a form on the Qt host
// (offscreen) with the kit's styles, the window settings of the test root, a pump for the
// window system's events and the main-thread queue, mouse clicks through the host and
// pictures into the build folder's test-output/options/.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "../../uses/ui/KitTestStyles.h"
#include "FMX.Platform.Linux.h"
#include "KV.Forms.FMX.h"
#include "System.Thread.h"

namespace lmrtest {

class EditorFramesQt : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadKitStyles(Kit, Controls);
    RegisterKVFormsClasses();
    Host = std::make_unique<TPlatformLinux>();
    Form.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Form->SetBoundsF(20, 20, 420, 480);
  }
  void TearDown() override {
    Form.reset();
    Pump();
    Host.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FreeKitStyles(Kit, Controls);
  }
  void Pump() {
    for (int I = 0; I < 5; ++I) {
      QCoreApplication::processEvents();
      while (CheckSynchronize(0)) {
      }
    }
  }
  void ShowForm() {
    Form->Show();
    Pump();
  }
  QWidget* Widget(TCommonCustomForm* F = nullptr) const {
    return static_cast<QWidget*>(Host->HostWidget(F ? F : Form.get()));
  }
  static QPoint At(TControl* Control, float X, float Y) {
    const TPointF P = Control->LocalToAbsolute(TPointF(X, Y));
    return QPoint(int(P.X), int(P.Y));
  }
  // A left click in the middle of Control, on the window that shows it.
  void Click(TControl* Control, TCommonCustomForm* On = nullptr) {
    ASSERT_NE(Widget(On), nullptr);
    QTest::mouseClick(Widget(On), Qt::LeftButton, {}, At(Control, Control->Width() / 2, Control->Height() / 2));
    Pump();
  }
  // The form's picture into the build folder's test-output/options/.
  void SavePicture(const std::string& Name, TCommonCustomForm* Of = nullptr) {
    Pump();
    const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "options";
    std::filesystem::create_directories(Dir);
    ASSERT_NE(Widget(Of), nullptr);
    const QImage Img = Widget(Of)->grab().toImage();
    ASSERT_FALSE(Img.isNull());
    EXPECT_TRUE(Img.save(QString::fromStdString((Dir / Name).string())));
  }

  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  std::unique_ptr<TPlatformLinux> Host;
  std::unique_ptr<TkvForm> Form;
};

}  // namespace lmrtest
