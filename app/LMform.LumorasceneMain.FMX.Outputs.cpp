// The main window's output windows: their settings from the global themes, their creation
// and the live output's layers.
#include "LMform.LumorasceneMain.FMX.h"

#include <cmath>

#include "FMX.Forms.h"
#include "KV.DVDList.Linux.h"
#include "KV.NewTekNDISend.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "LM.Form.Options.Intf.h"
#include "LM.Options.h"
#include "LM.Presentations.h"
#include "LM.PresentationsRenderer.h"
#include "LM.ShowController.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "System.Actions.h"

TFormLumorasceneMain::TOutputWindowSettings TFormLumorasceneMain::ReadOutputWindowSettings(TkvPresentation* GlobalTheme,
                                                                                           const String& Name,
                                                                                           float WindowWidth,
                                                                                           float WindowHeight) {
  TOutputWindowSettings R;
  TkvPropertySet Empty;
  const TkvPropertySet* Monitor = GlobalTheme->GetGlobalStylePropertySet(u"C", Name + u"_Output_Monitor");
  if (!Monitor) Monitor = &Empty;
  R.NDI = ReadSettingBool(*Monitor, u"NewTek_Enabled", false);
  R.Format = ReadSettingInt(*Monitor, u"NewTek_Format", 0);
  if (R.NDI) {
    // Sent as video: the format's size from the desktop's corner, no monitor, no margins,
    // no alpha window.
    const TkvNewTekSettings S = TkvNewTekNDISend::FormatToSettings(R.Format);
    const TRectF Desktop = Screen()->DesktopRect();
    const int32_t Left = int32_t(std::lround(Desktop.Left));
    const int32_t Top = int32_t(std::lround(Desktop.Top));
    R.CustomOutputRect = TRect(Left, Top, Left + S.xres, Top + S.yres);
    R.OutputMonitor = -1;
    R.ScreenMargins = TRect(0, 0, 0, 0);
    R.AlphaMonitor = 0;
    return R;
  }
  const int32_t Left = ReadSettingInt(*Monitor, u"Left", 0);
  const int32_t Top = ReadSettingInt(*Monitor, u"Top", 0);
  R.CustomOutputRect =
      TRect(Left, Top, Left + ReadSettingInt(*Monitor, u"Width", 0), Top + ReadSettingInt(*Monitor, u"Height", 0));
  R.OutputMonitor = ReadOutputMonitorSettings(*Monitor, String(), u"Monitor_Number", 0).OutputMonitor;
  const TkvPropertySet* Margins = GlobalTheme->GetGlobalStylePropertySet(u"C", Name + u"_Screen_Margins");
  if (!Margins) Margins = &Empty;
  auto Margin = [Margins](const Char* Key, float Size) {
    return int32_t(std::lround(double(Size) * ReadSettingFloat(*Margins, Key, 0)));
  };
  R.ScreenMargins = TRect(Margin(u"Left", WindowWidth), Margin(u"Top", WindowHeight), Margin(u"Right", WindowWidth),
                          Margin(u"Bottom", WindowHeight));
  R.AlphaMonitor = ReadOutputMonitorSettings(*Monitor, u"Alpha_", u"Monitor_Number", 0).OutputMonitor;
  return R;
}

TForm_LiveOutput* TFormLumorasceneMain::CreateOutputWindow(TkvPresentation* GlobalTheme, const String& Caption,
                                                           const String& Name, TkvPresentationDisplayMode DisplayMode,
                                                           TkvPresentationDisplayType DisplayType,
                                                           TkvShowController* MasterShowController, int32_t Tag) {
  TForm_LiveOutput* W = TForm_LiveOutput::CreateWithTag(Application(), Tag);
  W->SetCaption(Caption);
  const TOutputWindowSettings S = ReadOutputWindowSettings(GlobalTheme, Name, W->Width(), W->Height());
  W->SetScreenMargins(S.ScreenMargins);
  W->SetCustomOutputRect(S.CustomOutputRect);
  W->SetOutputMonitor(S.OutputMonitor);
  W->SetDisplayMode(DisplayMode);
  W->Init(DisplayType, MasterShowController);
  W->WantHide();
  W->SetAlphaMonitor(S.AlphaMonitor);
  if (TkvPresentationWin* PW = W->Frame_LiveOutput ? W->Frame_LiveOutput->PresentationWin() : nullptr)
    if (TkvPresentationsRenderer* Renderer = PW->Renderer()) {
      Renderer->Lock();
      try {
        Renderer->SetAirSendFormat(S.Format);
        Renderer->SetEnableAirSend(S.NDI);
        // The remote stream goes to remote clients, and there are none without the remote
        // server.
        if (Name == u"Live") Renderer->SetEnableRemoteStream(false);
      } catch (...) {
        Renderer->UnLock();
        throw;
      }
      Renderer->UnLock();
    }
  return W;
}

void TFormLumorasceneMain::UpdateNurseryAlert(const String& AlertText) {
  if (!FFormLiveOutput || !FFormLiveOutput->Frame_LiveOutput) return;
  if (TkvPresentationWin* PW = FFormLiveOutput->Frame_LiveOutput->PresentationWin())
    if (TkvShowController* Nursery = PW->ShowControllerNursery()) Nursery->UpdateNurseryAlert(AlertText);
}

void TFormLumorasceneMain::SetPreventDVDSpinDown(bool Value) {
  FPreventDVDSpinDown = Value;
  GetDVDList()->SetAntiSpinDown(Value && GetLiveShowing());
}

void TFormLumorasceneMain::SaveMainWindowPosition() { GetOptions()->SaveWinPos(u"Main_Window", this); }

TkvProfileOptionChangeFlags TFormLumorasceneMain::StoreProfileOptions() {
  return TlmProfileThemes::SaveProfileOptions();
}

void TFormLumorasceneMain::SaveListSettings() {
  if (ScheduleSelector) GetOptions()->SaveScheduleSelectorSettings(*ScheduleSelector);
  for (TkvBaseSelector* List :
       {GetSongSelectorCtrl(), GetScriptureSelectorCtrl(), GetMediaSelectorCtrl(), GetPresentationSelectorCtrl(),
        GetThemeSelectorCtrl(), GetScriptureDownloadSelectorCtrl()})
    if (List) List->SaveSettings(nullptr);
}

void TFormLumorasceneMain::UpdateOptionsAction() {
  if (!Action_Options) return;
  Action_Options->SetCategory(u"Edit");
  Action_Options->SetCaption(u"&Options...");
  Action_Options->SetHint(u"Change the display and output options for the program");
  Action_Options->SetEnabled(TForm_Options::Available());
}
