#include "LM.Main.h"

#include "KVctrl.BaseSelector.FMX.h"
#include "LM.Presentations.Scopes.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.ShowController.h"

TlmMain::TlmMain(TComponent* AOwner) : TkvForm(AOwner) {}

bool TlmMain::UseContiguousSchedule(bool IgnoreCount) {
  if (!FContiguousScheduleEnabled || FInterfaceMode != imStacked || FGoLiveContext != glcSchedule) return false;
  if (IgnoreCount) return true;
  TkvBaseSelector* Schedule = GetScheduleSelectorCtrl();
  return Schedule && Schedule->GetCount() > 0;
}

TkvInterfaceMode TlmMain::InterfaceMode() {
  const TkvInterfaceMode Stored = FInterfaceMode == imStackedContiguous ? imStacked : FInterfaceMode;
  if (Stored == imStacked && UseContiguousSchedule(false)) return imStackedContiguous;
  return Stored;
}

void TlmMain::SetGoLiveContext(TkvGoLiveContext Value) {
  if (Value != FGoLiveContext) {
    FGoLiveContext = Value;
    GoLiveContextChanged(Value);
  }
  FWantNewGoLiveContext = false;
}

TControl* TlmMain::GetLibraryCtrl() {
  switch (GetResourceTab()) {
    case 0: return GetSongLibraryCtrl();
    case 1: return GetScriptureLibraryCtrl();
    case 2: return GetMediaLibraryCtrl();
    case 3: return GetPresentationLibraryCtrl();
    case 4: return GetThemeLibraryCtrl();
    default: return nullptr;
  }
}

void TlmMain::SetAltEnabled(bool Value) {
  if (Value == FAltEnabled) return;
  FAltEnabled = Value;
  AltEnabledChanged(Value);
}

void TlmMain::SetFoldBackEnabled(bool Value) {
  if (Value == FFoldBackEnabled) return;
  FFoldBackEnabled = Value;
  FoldBackEnabledChanged(Value);
}

TkvPresentation* CreateEmptyBlackPresentation(TkvShowController* ShowController, TkvPresentation* Template) {
  TkvPresentation* P = ShowController->CreatePresentation(ptPresentation);
  TkvPresentationLoadScope Load(P);
  P->SetUID(u"EMPTYBLACK");
  P->CreateSlide();
  if (Template) {
    TkvPresentation* Theme = P->Themes()->CreatePresentation(Template->PresentationType());
    if (TkvPresentationsLoader::UpdatePresentation(Theme, Template)) P->FixThemeConnection(false);
  }
  return P;
}
