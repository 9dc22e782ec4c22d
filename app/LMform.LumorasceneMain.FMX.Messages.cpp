// The main window's message handle, its reaction to activation, the black and logo state
// and the update status.
#include "LMform.LumorasceneMain.FMX.h"

#include "FMX.Forms.Activation.h"
#include "FMX.Forms.h"
#include "FMX.Types.h"
#include "KV.FileUtils.h"
#include "KV.MessageDlg.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.SearchLocator.FMX.h"
#include "LM.FileMgr.h"
#include "LM.HelperConnection.h"
#include "LM.Main.Fronts.h"
#include "LM.Onboarding.h"
#include "LM.ShowController.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "LMframe.LivePreview.FMX.h"
#include "System.Actions.h"
#include "System.SysUtils.h"

namespace {

constexpr const char16_t* cDownloadingUpdate =
    u"Downloading new version. You will be notified when the new version is ready for installation.";
constexpr const char16_t* cUpdateError = u"Error downloading update <%d>: %s";

// Whether a form of the program is being shown modally.
bool AnyModalForm() {
  TScreen* S = Screen();
  for (int32_t I = 0, N = S->FormCount(); I < N; ++I)
    if (S->Forms(I)->FormState().Contains(TFmxFormState::Modal)) return true;
  return false;
}

}  // namespace

void TFormLumorasceneMain::HandleAppMessage(const Ref<IkvMsgHandleMsg>& Msg) {
  switch (Msg->Msg()) {
    case LM_HELPER_MESSAGE:
      // Only a finished update download (4) is reported; progress (3) and the rest are not.
      if (Msg->wParam() == 4) {
        FPendingUpdateStatusLParam = int32_t(Msg->lParam());
        if (!FPendingUpdateStatusTimer) {
          FPendingUpdateStatusTimer = new TTimer(this);
          FPendingUpdateStatusTimer->SetEnabled(false);
          FPendingUpdateStatusTimer->SetInterval(250);
          FPendingUpdateStatusTimer->SetOnTimer([this](TObject* Sender) { UpdateStatusTimer(Sender); });
        }
        FPendingUpdateStatusTimer->SetEnabled(true);
      }
      break;
    case LM_CHECK_FOR_UPDATES:
      // A running check reports its result in full; without one a check starts.
      if (FIAppUpdateHelperInterface)
        FUpdatePartialSilence = false;
      else
        StartUpdateCheck();
      break;
    case LM_UPDATE_CHECK_DONE: UpdateCheckResult(); break;
    case LM_SHOW_PROFILE_MANAGER:
      if (Action_ProfileMgr) Action_ProfileMgr->Execute();
      break;
    case LM_OPEN_PENDING_FILE: OpenPendingFile(); break;
    case LM_MAIN_COMMAND: MainCommand(int32_t(Msg->wParam()), Msg->lParam()); break;
    case LM_RESET_SEARCH_FOCUS:
      if (TkvSearchLocator* L = LibrarySearchLocator()) L->ResetFocus();
      break;
    case LM_FOCUS_ACTIVE_ITEM_SELECTOR: FocusActiveItemSelector(); break;
    default: break;
  }
}

void TFormLumorasceneMain::MainCommand(int32_t SubCode, int64_t Value) {
  switch (SubCode) {
    case 1: RunCheckForDemoData(false); break;
    case 2:
      // The context asked for while the mouse was down (a drop in the schedule context has
      // reset it to glcSchedule).
      SetGoLiveContext(FWantGoLiveContext);
      break;
    case 3:
      if (Value != FRSLastChangedRev) RemoteServerChanged();
      break;
    case 5:
      // Show the live content again: clear text off, or black and logo off.
      if (Action_ClearTextOnLiveOutput->Checked()) {
        Action_ClearTextOnLiveOutput->Execute();
      } else if (Action_LogoOnLiveOutput->Checked() || Action_BackoutLiveOutput->Checked()) {
        Action_LogoOnLiveOutput->SetChecked(false);
        Action_BackoutLiveOutput->SetChecked(false);
        ApplyBlackLogoState();
      }
      break;
    case 4:
      // The library file builder changed the items' connections: the schedule preview again.
      SchedulePreviewChanged();
      break;
    case LM_MAIN_REFRESH_PREVIEW_MIRROR:
      // The web pane has gone: the live preview mirrors the output again.
      if (Frame_LivePreview) Frame_LivePreview->UpdateThumbnailPreviewProps(true, false);
      break;
    default: break;
  }
}

void TFormLumorasceneMain::FormActivationHandler(const TObject*, const TMessageBase* Msg) {
  if (ComponentState().Contains(csDestroying) || FClosed) return;
  const auto* Activated = dynamic_cast<const TFormActivateMessage*>(Msg);
  if (!Activated) return;
  TkvShowController::SetApplicationActive(true);
  if (FFormLiveOutput && FFormLiveOutput->Frame_LiveOutput)
    if (TkvPresentationWin* W = FFormLiveOutput->Frame_LiveOutput->PresentationWin())
      if (TkvShowController* SC = W->ShowController()) SC->AppActivated();
  // The outputs go above the main window when one of them is activated, below it when the
  // main window is.
  if (FBlockZOrderCheck) return;
  TCommonCustomForm* F = Activated->Value();
  if (F && F == FZOrderActivating) {
    // The activation the last restack asked for.
    FZOrderActivating = nullptr;
    return;
  }
  const bool Output =
      F && (F == FFormLiveOutput || F == FFormAltOutput || F == FFormFoldBackOutput || F == FFormLivePreview);
  if (F == this)
    FLiveOutputOnTop = false;
  else if (Output)
    FLiveOutputOnTop = true;
  // A form that takes no part in the stacking (the splash) would be answered by activating
  // the main window, and activate itself again.
  if (F != this && !Output && !(F && F->FormState().Contains(TFmxFormState::Modal))) return;
  if (TCustomPopupForm::OpenPopupForms().empty()) UpdateLiveOutputZOrder();
}

void TFormLumorasceneMain::DownloadFilesDone() {
  StartUpdateCheck();
  // The refresh may end after the window has gone.
  TkvOnboardingFormController::Init([this, Alive = FAlive] {
    if (*Alive) OnboardingCheck();
  });
  CloudFront().InitWebBrowser();
}

void TFormLumorasceneMain::StartUpdateCheck() {
  if (CloudFront().WebBaseAddress().empty() || FIAppUpdateHelperInterface) return;
  FUpdatePartialSilence = true;
  FIAppUpdateHelperInterface = UpdateFront().CreateVersionInfoNoWait(FMsgHandle, LM_UPDATE_CHECK_DONE);
}

void TFormLumorasceneMain::UpdateCheckResult() {
  if (FIAppUpdateHelperInterface) {
    // The first profile is still loading: the message comes again when it has.
    if (FLockUpdate) {
      FWantUpdate = true;
      return;
    }
    const int32_t Result = UpdateFront().CheckForUpdates(FIAppUpdateHelperInterface.get(), FUpdatePartialSilence);
    FUpdatePartialSilence = true;
    if (Result == 1) {
      GetHelperConnection().DataChanged(String(), ptNone, 0);
      TkvMessageDlg::kvMessageDlg(cDownloadingUpdate, mtInformation, TMsgDlgButtons{mbOK}, 0, mrOk);
    } else if (Result == 2) {
      FWantOnboardingCheck = false;
      Close();
    }
  }
  FIAppUpdateHelperInterface = nullptr;
  FWantUpdate = false;
  FDidCheckUpdate = true;
  OnboardingCheck();
}

void TFormLumorasceneMain::UpdateStatusTimer(TObject*) {
  if (AnyModalForm() || TkvOnboardingFormController::IsOpen()) return;
  FPendingUpdateStatusTimer->SetEnabled(false);
  if (FPendingUpdateStatusLParam != 0) {
    const String ErrorFile = IncludeTrailingPathDelimiter(GetFileMgr()->UpdatesPath()) + u"update_error.txt";
    String Text;
    if (FileExists(ErrorFile)) {
      try {
        Text = Trim(LoadTextFile(ErrorFile));
      } catch (const Exception&) {
      }
      DeleteFile(ErrorFile);
    }
    if (Text.empty()) Text = SysErrorMessage(FPendingUpdateStatusLParam);
    TkvMessageDlg::kvMessageDlg(Format(cUpdateError, {FPendingUpdateStatusLParam, Text}), mtWarning,
                                TMsgDlgButtons{mbOK}, 0, mrOk);
    return;
  }
  if (UpdateFront().CheckForUpdates(nullptr, true) == 2) Close();
}

bool TFormLumorasceneMain::IsLogoScreen() { return Action_LogoOnLiveOutput->Checked(); }
void TFormLumorasceneMain::SetIsLogoScreen(bool Value) {
  Action_LogoOnLiveOutput->SetChecked(Value);
  ApplyBlackLogoState();
}
bool TFormLumorasceneMain::IsBlackScreen() { return Action_BackoutLiveOutput->Checked(); }
void TFormLumorasceneMain::SetIsBlackScreen(bool Value) {
  Action_BackoutLiveOutput->SetChecked(Value);
  ApplyBlackLogoState();
}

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
    // Right-aligned: the logo button sits just left of the black-screen button.
    ToolButton_Logo->Position()->SetX(ToolButton_BlackScreen->Position()->X() - 1);
  else
    SetIsLogoScreen(false);
  ToolButton_Logo->SetVisible(CanLogo);
  Action_ResourceMediaSetAsLogoBK->SetVisible(CanLogo);
  Action_ResourcePresentationSetAsLogoBK->SetVisible(CanLogo);
}

void TFormLumorasceneMain::DisconnectDevicePlayers() { DevicesFront().DisconnectAllDevicePlayers(); }
