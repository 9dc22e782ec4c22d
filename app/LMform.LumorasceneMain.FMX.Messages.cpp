// The main window's message handle, its reaction to activation, the black and logo state
// and the update status.
#include "LMform.LumorasceneMain.FMX.h"

#include "FMX.Forms.h"
#include "FMX.Types.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.SearchLocator.FMX.h"
#include "System.Actions.h"

void TFormLumorasceneMain::HandleAppMessage(const Ref<IkvMsgHandleMsg>& Msg) {
  switch (Msg->Msg()) {
    case LM_HELPER_MESSAGE:
      // Only a finished update download (4) is reported; progress (3) and the rest are not.
      if (Msg->wParam() == 4) {
        FPendingUpdateStatusLParam = int32_t(Msg->lParam());
        if (!FPendingUpdateStatusTimer) {
          FPendingUpdateStatusTimer = new TTimer(this);
          FPendingUpdateStatusTimer->SetInterval(250);
          FPendingUpdateStatusTimer->SetOnTimer([this](TObject* Sender) { UpdateStatusTimer(Sender); });
        }
        FPendingUpdateStatusTimer->SetEnabled(true);
      }
      break;
    case LM_OPEN_PENDING_FILE: OpenPendingFile(); break;
    case LM_SHOW_PROFILE_MANAGER:
      if (Action_ProfileMgr) Action_ProfileMgr->Execute();
      break;
    case LM_RESET_SEARCH_FOCUS: {
      TkvSearchLocator* L = nullptr;
      switch (LibraryResourceSelectorType()) {
        case rSong: L = SearchLocator_Songs; break;
        case rScripture: L = SearchLocator_Scriptures; break;
        case rMedia: L = SearchLocator_Media; break;
        case rPresentation: L = SearchLocator_Presentations; break;
        case rTheme: L = SearchLocator_Themes; break;
        case rSongOnline: L = SearchLocator_SongsOnline; break;
        case rMediaOnline: L = SearchLocator_MediaOnline; break;
        default: break;
      }
      if (L) L->ResetFocus();
      break;
    }
    default: break;
  }
}

void TFormLumorasceneMain::UpdateStatusTimer(TObject*) {}

bool TFormLumorasceneMain::IsLogoScreen() { return Action_LogoOnLiveOutput->Checked(); }
void TFormLumorasceneMain::SetIsLogoScreen(bool Value) { Action_LogoOnLiveOutput->SetChecked(Value); }
bool TFormLumorasceneMain::IsBlackScreen() { return Action_BackoutLiveOutput->Checked(); }
void TFormLumorasceneMain::SetIsBlackScreen(bool Value) { Action_BackoutLiveOutput->SetChecked(Value); }

void TFormLumorasceneMain::SetMainCanLogoScreen(bool Value) {
  FMainCanLogoScreen = Value;
  UpdateLogoAvailability();
}

bool TFormLumorasceneMain::AltCanLogoScreen() { return AltEnabled() && FAltCanLogoScreen; }

void TFormLumorasceneMain::SetAltCanLogoScreen(bool Value) {
  FAltCanLogoScreen = Value;
  UpdateLogoAvailability();
}

void TFormLumorasceneMain::UpdateLogoAvailability() {
  const bool CanLogo = FMainCanLogoScreen || AltCanLogoScreen();
  if (CanLogo)
    ToolButton_Logo->Position()->SetX(ToolButton_BlackScreen->Position()->X() - 1);
  else
    SetIsLogoScreen(false);
  ToolButton_Logo->SetVisible(CanLogo);
  Action_ResourceMediaSetAsLogoBK->SetVisible(CanLogo);
  Action_ResourcePresentationSetAsLogoBK->SetVisible(CanLogo);
}

void TFormLumorasceneMain::FormActivationHandler(const TObject*, const TMessageBase*) {}
void TFormLumorasceneMain::DownloadFilesDone() { StartUpdateCheck(); }
void TFormLumorasceneMain::StartUpdateCheck() {}
void TFormLumorasceneMain::DisconnectDevicePlayers(const TObject*, const TMessageBase*) {}
