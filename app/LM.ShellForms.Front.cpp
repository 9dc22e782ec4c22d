/*
 * Answers the main window's requests for shell windows, either by showing a modal form itself or
 * by handing the request to another unit's dialog function. A troubleshooting request registers
 * the classes of the chosen form first, then creates, shows and frees that form before returning.
 * True therefore means that the window has already been shown and closed.
 */
#include "LM.ShellForms.Front.h"

#include <memory>

#include "FMX.Forms.h"
#include "LM.Onboarding.h"
#include "LMform.AutoReportTroubleshooting.FMX.h"
#include "LMform.ProfileMgr.FMX.h"
#include "LMform.PowerPointTroubleshooting.FMX.h"
#include "LMform.Troubleshooting.FMX.h"
#include "LMform.VideoCodecTroubleshooting.FMX.h"

namespace {

template <class TForm>
void ShowModalForm(TComponent* Owner) {
  // ShowModal blocks until the window closes, so the unique_ptr frees the form only afterwards,
  // and also when ShowModal raises.
  std::unique_ptr<TForm> Form(TCommonCustomForm::Create<TForm>(Owner));
  Form->ShowModal();
}

}  // namespace

bool TlmShellFormsFront::NavigateWebContext(TkvWebContext) { return false; }

bool TlmShellFormsFront::WebGoLive() { return false; }

bool TlmShellFormsFront::ShowOnboarding(TComponent* Owner, bool SkipPrompt) {
  return TkvOnboardingFormController::ShowOnboarding(Owner, SkipPrompt);
}

bool TlmShellFormsFront::ShowTroubleshooting(TComponent* Owner, TlmTroubleshootingWindow Window) {
  switch (Window) {
    case twGeneral:
      RegisterLMformTroubleshootingClasses();
      ShowModalForm<TForm_Troubleshooting>(Owner);
      return true;
    case twVideoCodec:
      RegisterLMformVideoCodecTroubleshootingClasses();
      ShowModalForm<TForm_VideoCodecTroubleshooting>(Owner);
      return true;
    case twPowerPoint:
      RegisterLMformPowerPointTroubleshootingClasses();
      ShowModalForm<TForm_PowerPointTroubleshooting>(Owner);
      return true;
    case twAutoReport:
      RegisterLMformAutoReportTroubleshootingClasses();
      ShowModalForm<TForm_AutoReportTroubleshooting>(Owner);
      return true;
  }
  // Reached only with a value outside the four cases, when no window was shown.
  return false;
}

bool TlmShellFormsFront::ShowProfileManager(TComponent* Owner) { return ShowProfileManagerDialog(Owner); }

void RegisterShellWindowsFront() { RegisterShellFormsFront(std::make_unique<TlmShellFormsFront>()); }
