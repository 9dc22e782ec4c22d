// Test support for the label and shortcut lists: a form on the Qt host (offscreen) with the
// kit's styles, the global label set emptied before and after each test, a pump for the
// window system's events and the main-thread queue, a hook that acts on a popup once it is
// up, and pictures into the build folder's test-output/options/.
#pragma once

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "../../uses/ui/KitTestStyles.h"
#include "FMX.Platform.Linux.h"
#include "KV.Forms.FMX.h"
#include "KVframe.Popup.Base.FMX.h"
#include "LM.LabelInfos.h"
#include "System.Thread.h"

#include <gtest/gtest.h>

namespace lmrtest {

inline void EmptyGlobalLabelSet() {
  TlmLabelInfos Empty;
  GetLabelInfos().TakeList(Empty);
}

class LabelListsQt : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadKitStyles(Kit, Controls);
    RegisterKVFormsClasses();
    Host = std::make_unique<TPlatformLinux>();
    EmptyGlobalLabelSet();
    Form.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Form->SetBoundsF(20, 20, 520, 360);
  }
  void TearDown() override {
    Form.reset();
    Pump();
    EmptyGlobalLabelSet();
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
  QWidget* PopupWidget(TFrame_BasePopup* P) const {
    return P->Popup_Main && P->Popup_Main->PopupForm()
               ? static_cast<QWidget*>(Host->HostWidget(P->Popup_Main->PopupForm()))
               : nullptr;
  }
  static QPoint At(TControl* Control, float X, float Y) {
    const TPointF P = Control->LocalToAbsolute(TPointF(X, Y));
    return QPoint(int(P.X), int(P.Y));
  }
  // Runs Act on the open popup of class T (owned by Owner, else the form) once it is up.
  template <class T>
  void DuringPopup(std::function<void(T*)> Act, TComponent* Owner = nullptr) {
    QTimer::singleShot(80, [this, Act, Owner] {
      TComponent* O = Owner ? Owner : Form.get();
      for (int32_t I = 0; I < O->ComponentCount(); ++I)
        if (auto* P = dynamic_cast<T*>(O->Components(I))) {
          Act(P);
          return;
        }
      ADD_FAILURE() << "no popup";
    });
  }
  static std::filesystem::path OutputDir() {
    const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "options";
    std::filesystem::create_directories(Dir);
    return Dir;
  }
  QImage Grab() {
    Pump();
    return Widget() ? Widget()->grab().toImage() : QImage();
  }
  void SaveImage(const QImage& Img, const std::string& Name) {
    ASSERT_FALSE(Img.isNull());
    EXPECT_TRUE(Img.save(QString::fromStdString((OutputDir() / Name).string())));
  }

  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  std::unique_ptr<TPlatformLinux> Host;
  std::unique_ptr<TkvForm> Form;
};

}  // namespace lmrtest
