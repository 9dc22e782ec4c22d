// Test support for the main window's tests under the Qt host: the program's start-up
// registrations, a window made from its form text, message boxes recorded instead of shown,
// and messages posted to the window's handle.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPixmap>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../platform/fmx/qt/QtHostFixture.h"
#include "FMX.Canvas.Qt.h"
#include "FMX.Forms.h"
#include "FMX.Graphics.h"
#include "FMX.Menus.h"
#include "KV.Globals.h"
#include "KV.MessageDlg.h"
#include "LM.ConvertMain.h"
#include "LM.ConvertSettingsBase.h"
#include "LM.Database.Check.h"
#include "LM.Devices.DB.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Main.Fronts.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.RebuildKeys.h"
#include "LMform.LumorasceneMain.FMX.h"
#include "LMform.Splash8.FMX.h"
#include "ProgramClasses.h"
#include "ProgramRegistrationsQt.h"
#include "System.Thread.h"
#include "TestRoot.h"

namespace lmrtest {

// Records every message box instead of showing it.
class TRecordingDlg : public TInterfacedObject, public IkvMessageDlg {
 public:
  explicit TRecordingDlg(std::vector<String>& Log) : FLog(Log) {}
  int32_t kvMessageDlgEx(const String&, const String& Msg, uint8_t, const TkvMsgDlgButtonArray&,
                         const TkvMsgDlgButtonArray&, int32_t, int32_t DefaultResult) override {
    FLog.push_back(Msg);
    return DefaultResult;
  }

 private:
  std::vector<String>& FLog;
};

class MainWindowFixture : public QtHostTest {
 protected:
  void SetUp() override {
    QtHostTest::SetUp();
    static bool Once = [] {
      InitProgramRegistrationsQt();
      return true;
    }();
    (void)Once;
    TkvMessageDlg::RegisterDefaultCreateMethod([this] { return Ref<IkvMessageDlg>(new TRecordingDlg(Dialogs)); });
    SetCommandLineParams({});
  }
  // The window, and its splash when the window was never shown.
  void Free() {
    delete Form;
    Form = nullptr;
    delete TForm_Splash8::CurrentSplash();
  }
  void TearDown() override {
    Free();
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
    RegisterUpdateFront(nullptr);
    RegisterCloudFront(nullptr);
    SetCommandLineParams({});
    QtHostTest::TearDown();
  }
  TFormLumorasceneMain* Make() {
    Form = TFormLumorasceneMain::CreateMainForm(nullptr);
    return Form;
  }
  void ShowAndSettle() {
    Shown(Form);
    ASSERT_TRUE(RunUntil([&] { return Form->InitialShownMain(); }));
  }
  void Post(uint32_t Msg, int64_t W = 0, int64_t L = 0) {
    TkvMsgHandler::PostMessage(Form->MsgHandle(), Msg, W, L);
    // The dispatcher delivers on the main loop.
    QCoreApplication::processEvents();
    CheckSynchronize();
    QCoreApplication::processEvents();
  }
  static std::vector<String> ReopenItems(TFmxObject* Menu) {
    std::vector<String> R;
    auto* M = dynamic_cast<TMenuItem*>(Menu);
    for (int32_t I = 0; M && I < M->ItemsCount(); ++I) R.push_back(M->Items(I)->Text());
    return R;
  }
  static std::string NewFile(const std::string& Name) {
    const std::string Path = MakeTempDir("schedules") + "/" + Name;
    std::ofstream(Path) << "x";
    return Path;
  }

  // The shown window as the host painted it, written to test-output/main-window/<Name> in
  // the build folder.
  void WritePicture(const std::string& Name) {
    QWidget* W = Widget(Form);
    ASSERT_NE(W, nullptr);
    Form->Invalidate();
    RunUntil([] { return false; }, 200);
    const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "main-window";
    std::filesystem::create_directories(Dir);
    EXPECT_TRUE(W->grab().save(QString::fromStdString((Dir / Name).string())));
  }

  TFormLumorasceneMain* Form = nullptr;
  std::vector<String> Dialogs;
};

}  // namespace lmrtest
