// Test support: a form on the Qt host (offscreen) with the kit's styles, a fresh root, the
// global nursery and running message lists made anew for each test, and a pump for the
// window system's events and the main-thread queue.
#pragma once

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "../../uses/ui/KitTestStyles.h"
#include "FMX.Platform.Linux.h"
#include "KV.Forms.FMX.h"
#include "LM.MessageAlerts.h"
#include "LM.NurseryAlerts.h"
#include "System.Thread.h"

#include <gtest/gtest.h>

namespace lmrtest {

class AlertListsQt : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadKitStyles(Kit, Controls);
    RegisterKVFormsClasses();
    Host = std::make_unique<TPlatformLinux>();
    InitAlerts();
    Form.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Form->SetBoundsF(20, 20, 420, 320);
  }
  void TearDown() override {
    Form.reset();
    Pump();
    DeInitAlerts();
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
  QWidget* Widget() const { return static_cast<QWidget*>(Host->HostWidget(Form.get())); }
  QPoint At(TControl* Control, float X, float Y) const {
    const TPointF P = Control->LocalToAbsolute(TPointF(X, Y));
    return QPoint(int(P.X), int(P.Y));
  }
  void Click(TControl* Control) {
    ASSERT_NE(Widget(), nullptr);
    QTest::mouseClick(Widget(), Qt::LeftButton, {}, At(Control, Control->Width() / 2, Control->Height() / 2));
    Pump();
  }
  // The form's picture into the build folder's test-output/alerts-ui/.
  void SavePicture(const std::string& Name) {
    Pump();
    const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "alerts-ui";
    std::filesystem::create_directories(Dir);
    ASSERT_NE(Widget(), nullptr);
    const QImage Img = Widget()->grab().toImage();
    ASSERT_FALSE(Img.isNull());
    EXPECT_TRUE(Img.save(QString::fromStdString((Dir / Name).string())));
  }

  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  std::unique_ptr<TPlatformLinux> Host;
  std::unique_ptr<TkvForm> Form;
};

}  // namespace lmrtest
