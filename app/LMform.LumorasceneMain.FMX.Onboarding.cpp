// The main window's getting-started check.
#include "LMform.LumorasceneMain.FMX.h"

#include "FMX.Forms.h"
#include "LM.FileMgr.h"
#include "LM.Main.Fronts.h"
#include "LM.Onboarding.h"

// Shows the onboarding window at most once per request: while a precondition fails or a modal form
// is open, the request flag stays set for a later call, and the don't-show setting also uses the
// request up.
void TFormLumorasceneMain::OnboardingCheck() {
  if (!FWantOnboardingCheck || !FInitialShownMain || FIAppUpdateHelperInterface || !FDidCheckUpdate) return;
  if (!TkvOnboardingFormController::WelcomePageRefreshed()) return;
  TScreen* S = Screen();
  for (int32_t I = 0, N = S->FormCount(); I < N; ++I)
    if (S->Forms(I)->FormState().Contains(TFmxFormState::Modal)) return;
  if (!GetFileMgr()->ActiveProfile()) return;
  FWantOnboardingCheck = false;
  if (!TkvOnboardingFormController::GetDontShowOnStartup()) ShellFormsFront().ShowOnboarding(this, false);
}
