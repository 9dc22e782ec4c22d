// Test support for the font option pages and popup: the Qt host on the offscreen platform
// with the kit's styles, a form, and a theme presentation of a test show controller (target
// 1920 x 1080, its renderer on llvmpipe) whose one slide holds two text elements.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "../../uses/ui/KitTestStyles.h"
#include "FMX.Platform.Linux.h"
#include "KV.Forms.FMX.h"
#include "LM.Presentations.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsLoaderOps.h"
#include "ModelTestSupport.h"
#include "System.Thread.h"
#include "TestShowController.h"

namespace lmrtest {

// A recording controller with a presentation list painting through Renderer at 1920 x 1080.
class TFontOptionsController : public TTestShowController {
 public:
  explicit TFontOptionsController(TTestRenderer* Renderer) : TTestShowController(Renderer) {
    FPresentationList = new TkvPresentationList(this);
    FTargetSize = FActualTargetSize = TRect(0, 0, 1920, 1080);
    if (RendererContext()) RendererContext()->Resize(1920, 1080, 1);
    SetOutputSize(FTargetSize);
  }
  ~TFontOptionsController() override { delete FPresentationList; }
  TkvPresentationList* List() const { return FPresentationList; }
};

class FontOptionsQt : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadKitStyles(Kit, Controls);
    RegisterKVFormsClasses();
    Host = std::make_unique<TPlatformLinux>();
    Form.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Form->SetBoundsF(20, 20, 420, 560);
    Controller = std::make_unique<TFontOptionsController>(&Renderer);
    Theme = Controller->List()->CreatePresentation(ptSong);
    Slide = AddSlide(Theme);
    E1 = TkvPresentationsLoaderOps::CreateTextElement(Slide, u"LYRICS");
    E2 = TkvPresentationsLoaderOps::CreateTextElement(Slide, u"LYRICS2");
  }
  void TearDown() override {
    Form.reset();
    Pump();
    Controller.reset();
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
  static Variant Value(TkvSlideElement* E, const String& Section, const String& Key) {
    return E->GetStylePropertyValue(Section, Key);
  }
  static void Set(TkvSlideElement* E, const String& Section, const String& Key, TkvFieldType Type, const Variant& V) {
    E->SetStylePropertyValue(Section, Key, Type, V);
  }
  // The element's own style values as the object inspector lists them.
  static String Snapshot(TkvSlideElement* E) {
    TStringList L;
    E->StyleProperties()->WriteToStringList(L, 0);
    return L.Text();
  }
  static std::filesystem::path OutputDir() {
    const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "options";
    std::filesystem::create_directories(Dir);
    return Dir;
  }
  QWidget* Widget(TCommonCustomForm* F) const { return static_cast<QWidget*>(Host->HostWidget(F)); }
  void SavePicture(TCommonCustomForm* F, const std::string& Name) {
    Pump();
    QWidget* W = Widget(F);
    ASSERT_NE(W, nullptr);
    const QImage Img = W->grab().toImage();
    ASSERT_FALSE(Img.isNull());
    EXPECT_TRUE(Img.save(QString::fromStdString((OutputDir() / Name).string())));
  }

  std::unique_ptr<TStyleBook> Kit, Controls;
  std::unique_ptr<TPlatformLinux> Host;
  std::unique_ptr<TkvForm> Form;
  TTestRenderer Renderer;
  std::unique_ptr<TFontOptionsController> Controller;
  TkvPresentation* Theme = nullptr;
  TkvSlide* Slide = nullptr;
  TkvSlideElement* E1 = nullptr;
  TkvSlideElement* E2 = nullptr;
};

}  // namespace lmrtest
