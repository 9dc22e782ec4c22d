// The main window's output windows under the Qt host: an output window made from a global
// theme that sends NDI video stays hidden without a monitor and tells its renderer; the
// window's position is in the window settings once it has closed, and so is the schedule
// list's zoom once the lists' settings are stored.
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../platform/fmx/qt/QtHostFixture.h"
#include "FMX.Canvas.Qt.h"
#include "KV.DVDList.Linux.h"
#include "KV.NewTekFormat.h"
#include "KVctrl.SplitterPanel.FMX.h"
#include "LM.Database.Check.h"
#include "LM.FileMgr.h"
#include "LM.Options.h"
#include "LM.PresentationsRenderer.h"
#include "LM.PresentationsThemes.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "ProgramClasses.h"
#include "System.Actions.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

using lmrtest::RunUntil;

class MainWindowOutputs : public lmrtest::QtHostTest {
 protected:
  void SetUp() override {
    lmrtest::QtHostTest::SetUp();
    static bool Once = [] {
      RegisterProgramClasses();
      RegisterCanvasQt();
      InitDatabaseCheck();
      return true;
    }();
    (void)Once;
  }
  // The window, shown and painted once.
  void Start() {
    Form = TFormLumorasceneMain::CreateMainForm(nullptr);
    Form->Show();
    ASSERT_TRUE(RunUntil([&] { return Form->InitialShownMain(); }));
  }
  void TearDown() override {
    delete Form;
    Form = nullptr;
    lmrtest::QtHostTest::TearDown();
  }
  TFormLumorasceneMain* Form = nullptr;
};

TEST_F(MainWindowOutputs, AnNDIOutputWindowStaysHiddenWithoutAMonitor) {
  Start();
  TlmLiveGlobalTheme Theme(nullptr);
  ASSERT_TRUE(Theme.SetGlobalStylePropertyValue(u"C", u"Live_Output_Monitor", u"NewTek_Enabled", dtBoolean, true));
  Theme.SetGlobalStylePropertyValue(u"C", u"Live_Output_Monitor", u"NewTek_Format", dtInt, int32_t(ntfNTSC1280x720_60));
  Theme.SetGlobalStylePropertyValue(u"C", u"Live_Output_Monitor", u"Alpha_Monitor_Number", dtInt, 1);
  Theme.SetGlobalStylePropertyValue(u"C", u"Live_Screen_Margins", u"Left", dtNumeric, 0.1);

  std::unique_ptr<TForm_LiveOutput> W(
      Form->CreateOutputWindow(&Theme, u"Live Output", u"Live", dmLive, dtMain, nullptr, 1));
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(W->Caption(), u"Live Output");
  EXPECT_EQ(W->Tag(), 1);
  EXPECT_EQ(W->Owner(), Application());
  EXPECT_EQ(W->DisplayMode(), dmLive);
  EXPECT_EQ(W->OutputMonitor(), -1);
  EXPECT_EQ(W->AlphaMonitor(), 0);
  EXPECT_EQ(W->ScreenMargins(), TRect(0, 0, 0, 0));
  EXPECT_EQ(W->CustomOutputRect().Width(), 1280);
  EXPECT_EQ(W->CustomOutputRect().Height(), 720);
  EXPECT_FALSE(W->IsVisible());
  ASSERT_NE(W->Frame_LiveOutput, nullptr);
  ASSERT_NE(W->Frame_LiveOutput->PresentationWin(), nullptr);
  TkvPresentationsRenderer* R = W->Frame_LiveOutput->PresentationWin()->Renderer();
  ASSERT_NE(R, nullptr);
  EXPECT_TRUE(R->EnableAirSend());
  EXPECT_EQ(R->AirSendFormat(), int32_t(ntfNTSC1280x720_60));
  EXPECT_FALSE(R->EnableRemoteStream());
  W->Frame_LiveOutput->DeInit();
}

TEST_F(MainWindowOutputs, DrivesAreKeptSpinningOnlyWhileLiveOutputShows) {
  Start();
  ASSERT_FALSE(Form->GetLiveShowing());
  Form->SetPreventDVDSpinDown(true);
  EXPECT_TRUE(Form->PreventDVDSpinDown());
  EXPECT_FALSE(GetDVDList()->AntiSpinDown());
  Form->SetPreventDVDSpinDown(false);
  EXPECT_FALSE(Form->PreventDVDSpinDown());
  EXPECT_FALSE(GetDVDList()->AntiSpinDown());
}

TEST_F(MainWindowOutputs, ClosingStoresTheWindowsPosition) {
  Start();
  // Without an options window the Options command is off.
  EXPECT_EQ(Form->Action_Options->Caption(), u"&Options...");
  EXPECT_FALSE(Form->Action_Options->Enabled());
  const String File = GetFileMgr()->WindowSettingsFile();
  Form->SetBounds(40, 30, 1100, 700);
  Form->Close();
  const std::string Text = lmrtest::ReadFileBytes(UTF16ToUTF8(File));
  ASSERT_NE(Text.find("[Main_Window]"), std::string::npos) << Text;
  EXPECT_NE(Text.find("Width=1100"), std::string::npos) << Text;
  EXPECT_NE(Text.find("Height=700"), std::string::npos) << Text;
}

TEST_F(MainWindowOutputs, TheListSettingsKeepTheScheduleListsZoom) {
  Start();
  const String File = GetFileMgr()->WindowSettingsFile();
  const String Section = Form->ScheduleSelector->Name();
  Form->ScheduleSelector->SetUserZoom(37);
  Form->SaveListSettings();
  const std::string Text = lmrtest::ReadFileBytes(UTF16ToUTF8(File));
  const size_t At = Text.find("[" + UTF16ToUTF8(Section) + "]");
  ASSERT_NE(At, std::string::npos) << Text;
  EXPECT_NE(Text.find("UserZoom=37", At), std::string::npos) << Text;

  // The next window starts with it.
  Form->ScheduleSelector->SetUserZoom(80);
  GetOptions()->LoadScheduleSelectorSettings(*Form->ScheduleSelector);
  EXPECT_EQ(Form->ScheduleSelector->UserZoom(), 37);
}

TEST_F(MainWindowOutputs, TheFirstPaintRestoresTheSplittersAndTheScheduleListsZoom) {
  // Stored sizes for the songs pane's splitter in both layouts and the schedule list's zoom.
  TkvPropertySet* W = GetOptions()->WindowSettings();
  for (int32_t Layout : {0, 1})
    TlmOptions::ChildOf(*W, u"SplitterPanel_Songs_" + IntToStr(Layout))->SetPropertyValue(u"Percent", dtNumeric, 0.3);
  TlmOptions::ChildOf(*W, u"ScheduleSelector")->SetPropertyValue(u"UserZoom", dtInt, 41);
  Start();
  EXPECT_NEAR(Form->SplitterPanel_Songs->Percent(), 0.3, 1e-6);
  EXPECT_EQ(Form->ScheduleSelector->UserZoom(), 41);
  W->Remove(u"SplitterPanel_Songs_0");
  W->Remove(u"SplitterPanel_Songs_1");
  W->Remove(u"ScheduleSelector");
}

}  // namespace
