// The main window's output windows under the Qt host: an output window made from a global
// theme that sends NDI video stays hidden without a monitor and tells its renderer; the
// three windows the profile's data brings, their switches, alert layers and the close query;
// the window's position is in the window settings once it has closed, and so is the schedule
// list's zoom once the lists' settings are stored.
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "../../platform/fmx/qt/QtHostFixture.h"
#include "FMX.Canvas.Qt.h"
#include "KV.DVDList.Linux.h"
#include "KV.NewTekFormat.h"
#include "KVctrl.SplitterPanel.FMX.h"
#include "LM.Database.Check.h"
#include "LM.FileMgr.h"
#include "LM.MessageAlerts.h"
#include "LM.NurseryAlerts.h"
#include "LM.Options.h"
#include "LM.PresentationsRenderer.h"
#include "LM.PresentationsThemes.h"
#include "LM.Profile.Themes.h"
#include "LM.ShowController.h"
#include "LM.ShowControllerShared.FMX.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "LMframe.LivePreview.FMX.h"
#include "LMframe.PreviewOuput.FMX.h"
#include "ProfileWindowFixture.h"
#include "ProgramClasses.h"
#include "System.Actions.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

using lmrtest::RunUntil;

// The window on a fresh root with its profile active (and so its output windows made).
using MainWindowOutputWindows = lmrtest::ProfileWindowTest;

// The same with the alert lists of a running program.
class MainWindowAlertLayers : public lmrtest::ProfileWindowTest {
 protected:
  void SetUp() override {
    InitAlerts();
    lmrtest::ProfileWindowTest::SetUp();
  }
  void TearDown() override {
    lmrtest::ProfileWindowTest::TearDown();
    DeInitAlerts();
  }
};

TkvPresentationWin* PresWin(TForm_LiveOutput* W) {
  return W && W->Frame_LiveOutput ? W->Frame_LiveOutput->PresentationWin() : nullptr;
}
TkvShowController* Controller(TForm_LiveOutput* W) { return PresWin(W) ? PresWin(W)->ShowController() : nullptr; }
TkvPresentationsRenderer* Renderer(TForm_LiveOutput* W) { return PresWin(W) ? PresWin(W)->Renderer() : nullptr; }

// The output windows the application owns, in the order they were made.
std::vector<TForm_LiveOutput*> ApplicationOutputWindows() {
  std::vector<TForm_LiveOutput*> R;
  for (int32_t I = 0; I < Application()->ComponentCount(); ++I)
    if (auto* W = dynamic_cast<TForm_LiveOutput*>(Application()->Components(I))) R.push_back(W);
  return R;
}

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

TEST_F(MainWindowOutputWindows, TheProfilesDataMakesTheThreeOutputWindowsOnceInOrder) {
  TForm_LiveOutput* Live = Form->FormLiveOutput();
  TForm_LiveOutput* Alt = Form->FormAltOutput();
  TForm_LiveOutput* FoldBack = Form->FormFoldBackOutput();
  ASSERT_NE(Live, nullptr);
  ASSERT_NE(Alt, nullptr);
  ASSERT_NE(FoldBack, nullptr);
  EXPECT_EQ(ApplicationOutputWindows(), (std::vector<TForm_LiveOutput*>{Live, Alt, FoldBack}));
  EXPECT_FALSE(Form->BlockZOrderCheck());

  const struct {
    TForm_LiveOutput* W;
    const char16_t* Caption;
    TkvPresentationDisplayMode Mode;
    NativeInt Tag;
    TForm* MainForm;
  } Rows[] = {{Live, u"Live Output", dmLive, 1, Form},
              {Alt, u"Live Output", dmLive, 2, nullptr},
              {FoldBack, u"Foldback Output", dmFoldBack, 3, Form}};
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Tag);
    EXPECT_EQ(R.W->Caption(), R.Caption);
    EXPECT_EQ(R.W->DisplayMode(), R.Mode);
    EXPECT_EQ(R.W->Tag(), R.Tag);
    EXPECT_EQ(R.W->MainForm(), R.MainForm);
    EXPECT_FALSE(R.W->IsVisible());
    ASSERT_NE(Controller(R.W), nullptr);
  }
  // The alternate and fold-back outputs follow the live one, and their own previews mirror it.
  for (TForm_LiveOutput* W : {Alt, FoldBack}) {
    EXPECT_EQ(Controller(W)->MasterShowController(), Controller(Live));
    TFrame_PreviewOuput* Preview = W->Frame_LiveOutput->Frame_PreviewOuput;
    ASSERT_NE(Preview, nullptr);
    EXPECT_TRUE(Preview->FoldBackMode());
    EXPECT_EQ(Preview->FrameLiveOutput(), Live->Frame_LiveOutput);
    EXPECT_EQ(Preview->OutputSize(), Live->OutputSize());
  }
  EXPECT_TRUE(Controller(Alt)->Mute());
  EXPECT_FALSE(Controller(Live)->Mute());
  // The window's own show controllers take the live output's size; the shared one keeps its
  // thumbnails' size.
  EXPECT_EQ(Form->ShowController()->OutputSize(), Live->OutputSize());
  EXPECT_EQ(Form->ShowControllerShared()->OutputSize(), TRect(0, 0, 192, 192));

  // Both outputs off: the output choice hides, the label shows and the preview mirrors live.
  EXPECT_FALSE(Form->AltEnabled());
  EXPECT_FALSE(Form->FoldBackEnabled());
  EXPECT_FALSE(Form->ToolButton_LiveFoldBackOuputSelect->Visible());
  EXPECT_TRUE(Form->Label_LiveOutput->Visible());
  EXPECT_EQ(Form->Frame_LivePreview->FrameLiveOutput(), Live->Frame_LiveOutput);
  EXPECT_TRUE(Form->Frame_LivePreview->PreviewVisible());
  // Nothing held as bookmark: no going back.
  EXPECT_FALSE(Form->Action_GoBack->Enabled());
  EXPECT_FALSE(Form->ToolBar_GoBackLeft->Visible());
  Form->SetFoldBackEnabled(true);
  EXPECT_TRUE(Form->ToolButton_LiveFoldBackOuputSelect->Visible());
  EXPECT_EQ(Form->ToolButton_LiveFoldBackOuputSelect->Text(), u"Live Output");
  EXPECT_FALSE(Form->Label_LiveOutput->Visible());
  Form->SetFoldBackEnabled(false);
  EXPECT_FALSE(Form->ToolButton_LiveFoldBackOuputSelect->Visible());

  // Once: the next application of the settings makes nothing new.
  Form->ApplyOutputSettings();
  EXPECT_EQ(Form->FormLiveOutput(), Live);
  EXPECT_EQ(ApplicationOutputWindows(), (std::vector<TForm_LiveOutput*>{Live, Alt, FoldBack}));

  // Closing frees the default themes (the fixture's slot among them).
  Slot = nullptr;
  Form->Close();
  EXPECT_EQ(Form->FormLiveOutput(), nullptr);
  EXPECT_EQ(Form->FormAltOutput(), nullptr);
  EXPECT_EQ(Form->FormFoldBackOutput(), nullptr);
  EXPECT_TRUE(ApplicationOutputWindows().empty());
}

// Switched on, the alternate or fold-back output shows a copy of what is live, on the live
// slide; switched off, black. Each switch gives the renderer lock back.
TEST_F(MainWindowOutputWindows, AnOutputSwitchedOnShowsTheLiveSlideAndOffShowsBlack) {
  TkvShowController* LiveController = Controller(Form->FormLiveOutput());
  ASSERT_NE(LiveController, nullptr);
  TkvPresentation* Item = CreateEmptyBlackPresentation(LiveController, nullptr);
  Item->SetUID(u"LIVE-ITEM");
  Item->CreateSlide();
  Item->SetCurrentSlideNum(1);
  LiveController->SetCurrentSlide(Item->Slides(1));
  ASSERT_EQ(LiveController->CurrentPresentation(), Item);

  const struct {
    const char* Name;
    TForm_LiveOutput* W;
    std::function<void(bool)> Switch;
  } Rows[] = {{"alternate", Form->FormAltOutput(), [this](bool V) { Form->SetAltEnabled(V); }},
              {"fold-back", Form->FormFoldBackOutput(), [this](bool V) { Form->SetFoldBackEnabled(V); }}};
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Name);
    TkvShowController* SC = Controller(R.W);
    ASSERT_NE(SC, nullptr);
    R.Switch(true);
    TkvPresentation* Shown = SC->CurrentPresentation();
    ASSERT_NE(Shown, nullptr);
    EXPECT_NE(Shown, Item);
    EXPECT_EQ(Shown->UID(), u"LIVE-ITEM");
    EXPECT_EQ(Shown->CurrentSlideNum(), Item->CurrentSlideNum());
    EXPECT_EQ(SC->CurrentSlide(), Shown->Slides(1));
    EXPECT_TRUE(Renderer(R.W)->Enabled());
    // Live output is not showing: the window stays hidden.
    EXPECT_FALSE(R.W->IsVisible());

    R.Switch(false);
    ASSERT_NE(SC->CurrentPresentation(), nullptr);
    EXPECT_EQ(SC->CurrentPresentation(), SC->BlackPresentation());
    EXPECT_EQ(SC->CurrentPresentation()->UID(), u"EMPTYBLACK");
    EXPECT_FALSE(Renderer(R.W)->Enabled());

    // The renderers share one re-entrant lock: taken now, it is taken once.
    for (TForm_LiveOutput* W : {Form->FormLiveOutput(), Form->FormFoldBackOutput(), Form->FormAltOutput()}) {
      EXPECT_EQ(Renderer(W)->Lock(), 1);
      Renderer(W)->UnLock();
    }
  }
}

// While live output shows, an alternate output sent as NDI video stays hidden when it is
// switched on; one on a monitor shows.
TEST_F(MainWindowOutputWindows, AnNDIAlternateOutputStaysHiddenWhileLiveOutputShows) {
  TForm_LiveOutput* Alt = Form->FormAltOutput();
  TkvPresentationsRenderer* AltRenderer = Renderer(Alt);
  ASSERT_NE(AltRenderer, nullptr);
  Form->SetLiveShowing(true);
  ASSERT_TRUE(Form->GetLiveShowing());
  for (bool NDI : {false, true}) {
    SCOPED_TRACE(NDI);
    AltRenderer->Lock();
    AltRenderer->SetEnableAirSend(NDI);
    AltRenderer->UnLock();
    Form->SetAltEnabled(true);
    EXPECT_EQ(Alt->IsVisible(), !NDI);
    Form->SetAltEnabled(false);
    EXPECT_FALSE(Alt->IsVisible());
  }
  Form->SetLiveShowing(false);
}

// The alert layers show the matching global themes, the nursery lists show through the live
// and alternate nursery layers and the running message lists update the three message layers;
// once the window has closed none of the lists points at a layer.
TEST_F(MainWindowAlertLayers, TheAlertLayersShowTheirThemesAndTheAlertLists) {
  TkvPresentationWin* Live = PresWin(Form->FormLiveOutput());
  TkvPresentationWin* Alt = PresWin(Form->FormAltOutput());
  TkvPresentationWin* FoldBack = PresWin(Form->FormFoldBackOutput());
  ASSERT_NE(Live, nullptr);
  ASSERT_NE(Alt, nullptr);
  ASSERT_NE(FoldBack, nullptr);
  EXPECT_EQ(FoldBack->ShowControllerNursery(), nullptr);

  const struct {
    const char* Name;
    TkvShowController* Layer;
    TkvPresentation* Global;
  } Layers[] = {
      {"live nursery", Live->ShowControllerNursery(), TlmProfileThemes::GetTheme(ptcLive, pttNursery)},
      {"alternate nursery", Alt->ShowControllerNursery(), TlmProfileThemes::GetTheme(ptcAlternate, pttNursery)},
      {"live message", Live->ShowControllerMessage(), TlmProfileThemes::GetTheme(ptcLive, pttMessage)},
      {"fold-back message", FoldBack->ShowControllerMessage(), TlmProfileThemes::GetTheme(ptcFoldBack, pttMessage)},
      {"alternate message", Alt->ShowControllerMessage(), TlmProfileThemes::GetTheme(ptcAlternate, pttMessage)},
  };
  for (const auto& L : Layers) {
    SCOPED_TRACE(L.Name);
    ASSERT_NE(L.Layer, nullptr);
    ASSERT_NE(L.Global, nullptr);
    TkvPresentation* P = L.Layer->GetPresentation(0);
    ASSERT_NE(P, nullptr);
    ASSERT_GT(P->Themes()->Count(), 0);
    TkvPresentation* Theme = P->Themes()->Items(P->Themes()->Count() - 1);
    EXPECT_NE(Theme, L.Global);
    EXPECT_EQ(Theme->UID(), L.Global->UID());
    EXPECT_EQ(Theme->PresentationType(), L.Global->PresentationType());
    EXPECT_EQ(L.Layer->CurrentSlide(), P->Slides(0));
  }
  EXPECT_EQ(GetNurseryAlerts(atLive)->ShowController(), Live->ShowControllerNursery());
  EXPECT_EQ(GetNurseryAlerts(atAlt)->ShowController(), Alt->ShowControllerNursery());
  for (TkvAlertType T : {atLive, atFoldBack, atAlt}) {
    SCOPED_TRACE(int(T));
    EXPECT_TRUE(bool(GetMessageAlerts(T)->PresentationOnChanged()));
  }

  // Closing frees the default themes (the fixture's slot among them).
  Slot = nullptr;
  Form->Close();
  EXPECT_EQ(GetNurseryAlerts(atLive)->ShowController(), nullptr);
  EXPECT_EQ(GetNurseryAlerts(atAlt)->ShowController(), nullptr);
  for (TkvAlertType T : {atLive, atFoldBack, atAlt}) EXPECT_FALSE(bool(GetMessageAlerts(T)->PresentationOnChanged()));
}

// A modified schedule whose save the user cancels keeps the window open and the live output
// rendering; once the schedule closes, the live preview hides and the live output stops.
TEST_F(MainWindowOutputWindows, ACancelledScheduleSaveKeepsTheWindowAndTheLiveOutput) {
  ASSERT_TRUE(Form->ScheduleSelector->CreateNewSchedule());
  Form->ScheduleSelector->SetModified(true);
  bool Keep = true;
  Form->ScheduleSelector->SetOnCloseSchedule([&](TObject*, bool& CanClose) { CanClose = !Keep; });
  TkvPresentationWin* Live = PresWin(Form->FormLiveOutput());
  ASSERT_NE(Live, nullptr);
  TkvPresentationsRenderer* R = Live->Renderer();
  ASSERT_NE(R, nullptr);

  Form->Close();
  EXPECT_FALSE(Form->Closed());
  EXPECT_TRUE(Form->ScheduleSelector->Modified());
  EXPECT_EQ(Live->Renderer(), R);
  EXPECT_TRUE(Form->Frame_LivePreview->PreviewVisible());

  Keep = false;
  bool CanClose = false;
  Form->FormCloseQuery(Form, CanClose);
  EXPECT_TRUE(CanClose);
  EXPECT_FALSE(Form->ScheduleSelector->Active());
  EXPECT_EQ(Live->Renderer(), nullptr);
  EXPECT_FALSE(Form->Frame_LivePreview->PreviewVisible());
  // Closing frees the default themes (the fixture's slot among them).
  Slot = nullptr;
  Form->Close();
  EXPECT_TRUE(Form->Closed());
}

// The window's first activation (not before) marks it activated, and later ones keep it so.
TEST_F(MainWindowOutputWindows, TheFirstActivationMarksTheWindowActivated) {
  EXPECT_FALSE(Form->InitialActivated());
  Form->Activate();
  EXPECT_TRUE(Form->InitialActivated());
  Form->Deactivate();
  Form->Activate();
  EXPECT_TRUE(Form->InitialActivated());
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
